// The system tray through QSystemTrayIcon (a StatusNotifierItem over D-Bus
// on current Linux desktops) and QMenu.
#include "internal/platform/tray.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "internal/base/format.h"

#include "internal/platform/quit.h"
#include "internal/platform/window.h"

namespace vf::platform {

// Either part stands alone without the separator, so "42" with an empty tooltip gives "42", and
// two empty strings give an empty tooltip.
std::string TrayTooltipText(const std::string& title, const std::string& tooltip) {
  if (title.empty()) return tooltip;
  if (tooltip.empty()) return title;
  return title + " · " + tooltip;
}

namespace {

// Works on a copy, so type, tick, quit role and handler survive the folding. The subtitle goes in
// before the badge: "A" with "sub" and "3" becomes "A · sub  3". Children are folded with top
// false, which ends the recursion at the second level and drops anything deeper.
TrayMenuItem folded(const TrayMenuItem& in, bool top) {
  TrayMenuItem out = in;
  if (!in.subtitle.empty()) out.label += " · " + in.subtitle;
  if (!in.badge.empty()) out.label += "  " + in.badge;
  out.subtitle.clear();
  out.badge.clear();
  out.submenu.clear();
  if (top) {
    for (const TrayMenuItem& sub : in.submenu) out.submenu.push_back(folded(sub, false));
  }
  return out;
}

QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Bytes that do not decode as PNG give a null icon. The dark check happens only here, so a theme
// change shows at the next SetIcon.
QIcon iconOf(const std::string& png, bool templateIcon) {
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
  if (img.isNull()) return {};
  if (templateIcon && SystemDark()) {
    // A template icon is drawn black; on a dark panel the system would
    // recolour it, which Linux hosts do not, so it is tinted here.
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Only the colour is replaced; the alpha carries the shape. ARGB32 is not premultiplied, so a
    // half-transparent black 0x80000000 can simply become 0x80EEEEEE.
    for (int y = 0; y < img.height(); y++) {
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); x++) row[x] = qRgba(0xEE, 0xEE, 0xEE, qAlpha(row[x]));
    }
  }
  return QIcon(QPixmap::fromImage(img));
}

// The order of the tests decides what an entry is: separator, then submenu, then quit, then plain
// or checkbox. An entry with a submenu therefore never gets its own onClick connected.
void fill(QMenu* m, const TrayMenu& items) {
  for (const TrayMenuItem& it : items) {
    if (it.type == TrayMenuItem::Type::Separator) {
      m->addSeparator();
      continue;
    }
    if (!it.submenu.empty()) {
      QMenu* sub = m->addMenu(qstr(it.label));
      sub->setEnabled(!it.disabled);
      fill(sub, it.submenu);
      continue;
    }
    QAction* a = m->addAction(it.quitRole ? QMenu::tr("Quit") : qstr(it.label));
    if (it.quitRole) {
      a->setMenuRole(QAction::QuitRole);
      QObject::connect(a, &QAction::triggered, [] {
        // Read at click time, so a quitApp replaced after the menu was built is the one called.
        if (quitApp) quitApp();
      });
      continue;
    }
    a->setEnabled(!it.disabled);
    if (it.type == TrayMenuItem::Type::Checkbox) {
      a->setCheckable(true);
      a->setChecked(it.checked);
    }
    // The handler is copied into the connection because the items come from a temporary menu that
    // is gone once rebuild returns.
    if (it.onClick) QObject::connect(a, &QAction::triggered, [fn = it.onClick] { fn(); });
  }
}

// opts_ and menu_ hold what the caller set; the tooltip and shown_ are derived from them and must
// be refreshed whenever they change.
class qtItem : public TrayItem {
 public:
  explicit qtItem(const TrayItemOptions& o) : opts_(o) {
    icon_.setIcon(iconOf(o.iconPNG, o.templateIcon));
    icon_.setToolTip(qstr(TrayTooltipText(o.title, o.tooltip)));
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) {
        if (!menu_.empty()) {
          PopUpMenu();
        } else if (onClick_) {
          onClick_();
        }
      } else if (r == QSystemTrayIcon::Context && menu_.empty() && onRightClick_) {
        // With a menu set, the context menu given to the icon serves the right click, so the
        // handler runs only without one.
        onRightClick_();
      }
    });
    icon_.show();
  }
  ~qtItem() override {
    icon_.hide();
    // The icon does not own its menu, so it is detached first. The menu is deleted later because
    // the item may be destroyed from one of its entries' handlers.
    icon_.setContextMenu(nullptr);
    if (shown_) shown_->deleteLater();
  }

  void SetIcon(const std::string& png, bool templateIcon) override {
    opts_.iconPNG = png;
    opts_.templateIcon = templateIcon;
    icon_.setIcon(iconOf(png, templateIcon));
  }
  void SetTitle(const std::string& title) override {
    opts_.title = title;
    icon_.setToolTip(qstr(TrayTooltipText(opts_.title, opts_.tooltip)));
    // The title is also the menu's first entry, so the menu is built again; a tooltip change needs
    // no rebuild.
    rebuild();
  }
  void SetTooltip(const std::string& tooltip) override {
    opts_.tooltip = tooltip;
    icon_.setToolTip(qstr(TrayTooltipText(opts_.title, opts_.tooltip)));
  }
  void SetMenu(TrayMenu menu) override {
    menu_ = std::move(menu);
    rebuild();
  }
  void OnClick(std::function<void()> fn) override { onClick_ = std::move(fn); }
  void OnRightClick(std::function<void()> fn) override { onRightClick_ = std::move(fn); }
  void PopUpMenu() override {
    if (shown_) shown_->exec(QCursor::pos());
  }

 private:
  // A menu may be replaced from inside one of its own entries' handlers, so
  // the old one is deleted later, never under its own signal.
  void rebuild() {
    if (shown_) shown_->deleteLater();
    // The old menu lives until the event loop deletes it, so the icon's pointer to it stays valid
    // until setContextMenu below replaces it.
    shown_ = nullptr;
    // Tests the caller's menu, not the shown one: a title alone would add two header entries and
    // keep clicks from reaching the handlers.
    if (menu_.empty()) {
      icon_.setContextMenu(nullptr);
      return;
    }
    shown_ = new QMenu();  // owned here: deleted by rebuild or the destructor
    fill(shown_, TrayShownMenu(opts_.title, menu_));
    icon_.setContextMenu(shown_);
  }

  TrayItemOptions opts_;
  TrayMenu menu_;
  QSystemTrayIcon icon_;
  QPointer<QMenu> shown_;
  std::function<void()> onClick_, onRightClick_;
};

class qtTray : public Tray {
 public:
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  Result<std::unique_ptr<TrayItem>> NewItem(const TrayItemOptions& o) override {
    // Checked on each call, so a tray host that appears later is found by trying again.
    if (!Available()) return Errorf("tray: no system tray on this desktop");
    return std::unique_ptr<TrayItem>(std::make_unique<qtItem>(o));
  }
};

}  // namespace

// Title "42" over two entries gives four: the disabled header, a separator and the two folded
// entries.
TrayMenu TrayShownMenu(const std::string& title, const TrayMenu& menu) {
  TrayMenu out;
  if (!title.empty()) {
    out.push_back({.label = title, .disabled = true});
    out.push_back({.type = TrayMenuItem::Type::Separator});
  }
  for (const TrayMenuItem& it : menu) out.push_back(folded(it, true));
  return out;
}

std::unique_ptr<Tray> NewQtTray() { return std::make_unique<qtTray>(); }

}  // namespace vf::platform

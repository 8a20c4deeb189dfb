#include "internal/platform/window.h"
#include "internal/platform/access_bridge.h"

#include "internal/base/format.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QCursor>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>


#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <vector>

namespace vf::platform {

namespace {

constexpr int ResizeEdge = 6;

std::atomic<uint64_t> framesShown{0};

uint8_t modsOf(Qt::KeyboardModifiers m) {
  uint8_t out = 0;
  if (m & Qt::ShiftModifier) out |= ui::ModShift;
  if (m & Qt::ControlModifier) out |= ui::ModCtrl;
  if (m & Qt::AltModifier) out |= ui::ModAlt;
  if (m & Qt::MetaModifier) out |= ui::ModMeta;
  return out;
}

int buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
  }
}

Qt::CursorShape shapeOf(ui::Cursor c) {
  switch (c) {
    case ui::Cursor::Pointer: return Qt::PointingHandCursor;
    case ui::Cursor::Text: return Qt::IBeamCursor;
    case ui::Cursor::Grab: return Qt::OpenHandCursor;
    case ui::Cursor::ResizeH: return Qt::SizeHorCursor;
    case ui::Cursor::ResizeV: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

class Window::Widget : public QWidget {
 public:
  Widget(const WindowOptions& o, ui::View view) : view_(std::move(view)) {
    setWindowTitle(QString::fromStdString(o.title));
    if (o.frameless) setWindowFlag(Qt::FramelessWindowHint, true);
    if (o.skipTaskbar) setWindowFlag(Qt::Tool, true);
    if (o.alwaysOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    frameless_ = o.frameless;
    resizable_ = o.resizable;
    closeOnEscape_ = o.closeOnEscape;
    closeOnFocusLoss_ = o.closeOnFocusLoss;
    if (closeOnFocusLoss_) panels().push_back(this);
    ownMove_ = o.ownMove;
    radius_ = o.radius;
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    resize(o.width, o.height);
    if (o.minWidth > 0 || o.minHeight > 0) setMinimumSize(o.minWidth, o.minHeight);
    if (!o.resizable) setFixedSize(o.width, o.height);
    if (o.position) move(o.position->first, o.position->second);
    stateFile_ = o.stateFile;
    stateKey_ = o.stateKey;
    WindowPlace place{pos().x(), pos().y(), width(), height()};
    const bool stored = !stateKey_.empty() && [&] {
      auto p = LoadWindowPlace(stateFile_, stateKey_);
      if (p) place = *p;
      return p.has_value();
    }();
    if (o.resizable && (stored || !o.position)) {
      const QRect r(place.x, place.y, place.width, place.height);
      const QScreen* s = QGuiApplication::screenAt(r.center());
      if (!s) s = QGuiApplication::primaryScreen();
      if (s) {
        const QRect a = s->availableGeometry();
        place = FitPlace(place, {a.x(), a.y(), a.width(), a.height()}, o.minWidth, o.minHeight);
      }
      move(place.x, place.y);
      resize(place.width, place.height);
    } else if (stored) {
      move(place.x, place.y);
    }
    timer_.setSingleShot(true);
    // A coarse timer may fire a few per cent early: the frame of a clock's
    // next minute would find nothing changed and ask again.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { requestFrame(); });
    soon_.setSingleShot(true);
    QObject::connect(&soon_, &QTimer::timeout, this, [this] { render(); });
    access_ = std::make_unique<AccessBridge>(this, host_, [this] { requestFrame(); });
  }

  ui::Host host_;
  std::function<bool()> onCloseRequest_;
  std::function<void()> onClosed_;
  std::function<void(int, int)> onMoveEnded_;
  std::function<void()> onContextMenu_;
  std::unique_ptr<AccessBridge> access_;  // after host_: it goes first
  std::filesystem::path stateFile_;
  std::string stateKey_;

  // Frames are built when asked for and painted straight into the window's
  // backing store, only where they look different from the frame before;
  // the store keeps the rest. A frame that changes nothing paints nothing and
  // reaches no display.
  //
  // A frame asked for while the event loop runs is built just before the
  // loop next waits, in the same wake-up as what asked for it (an answer, a
  // tick, input); a zero timer stands in where the loop does not say it is
  // about to wait (another toolkit's loop, events processed by hand), and
  // is stopped unfired otherwise.
  void requestFrame() {
    if (queued_) return;
    queued_ = true;
    soon_.start(0);
    beforeWait(this);
  }

  // Windows with a frame asked for, built when the event loop of the
  // interface thread is about to wait.
  static void beforeWait(Widget* w) {
    static auto* pending = [] {
      auto* v = new std::vector<QPointer<Widget>>;  // lives as long as the loop
      if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) {
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, [v] {
          std::vector<QPointer<Widget>> now;
          now.swap(*v);
          for (const QPointer<Widget>& p : now) {
            if (p && p->queued_) p->render();
          }
        });
      }
      return v;
    }();
    if (std::find(pending->begin(), pending->end(), w) == pending->end()) pending->push_back(w);
  }

  ~Widget() override { std::erase(panels(), this); }

  // Runs fn on the event loop after the current frame.
  void later(std::function<void()> fn) {
    QTimer::singleShot(0, this, [fn = std::move(fn)] { fn(); });
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    const QRegion asked = e->region();
    // Shown again or resized: build the frame now; where it differs beyond
    // what is painted here comes next. A frame asked for and not yet built
    // comes after this paint, which paints the frame marked last: the one
    // the backing store holds elsewhere.
    QRegion more;
    if (stale_) {
      more = draw() - asked;
      if (!more.isEmpty()) update(more);
    }
    parts_.clear();
    for (const QRect& r : asked) parts_.push_back({float(r.x()), float(r.y()), float(r.width()), float(r.height())});
    {
      QPainter p(this);
      // (the paint check compares the whole store, so only once it is whole)
      const auto* store = backingStore() && more.isEmpty() ? dynamic_cast<const QImage*>(backingStore()->paintDevice()) : nullptr;
      host_.Paint(p, parts_, true, store);
    }
    // (painters may ask for frames as they paint)
    schedule();
  }

  bool event(QEvent* e) override {
    // Tab goes to the view, not to Qt's focus chain.
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        keyPressEvent(k);
        return true;
      }
    }
    if (e->type() == QEvent::WindowStateChange || e->type() == QEvent::ActivationChange) requestFrame();
    if (e->type() == QEvent::WindowActivate) hadFocus_ = true;
    if (e->type() == QEvent::WindowDeactivate && closeOnFocusLoss_ && hadFocus_ &&
        std::find(panels().begin(), panels().end(), this) != panels().end()) {
      panelLeftAt() = std::chrono::steady_clock::now();  // (not when closing made it lose the focus)
      later([this] { close(); });
    }
    return QWidget::event(e);
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    const QPointF p = e->position();
    if (moving_) {
      const QPoint d = e->globalPosition().toPoint() - moveFrom_;
      if (!moved_ && d.manhattanLength() < 3) return;
      moved_ = true;
      move(windowFrom_ + d);
      return;
    }
    if (frameless_ && !(e->buttons() & Qt::LeftButton)) {
      Qt::Edges edges = edgesAt(p);
      if (edges) {
        setCursor(edges == Qt::LeftEdge || edges == Qt::RightEdge ? Qt::SizeHorCursor
                  : edges == Qt::TopEdge || edges == Qt::BottomEdge ? Qt::SizeVerCursor
                  : (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
        edgeCursor_ = true;
      } else if (edgeCursor_) {
        edgeCursor_ = false;
        setCursor(shapeOf(host_.CurrentCursor()));
      }
    }
    host_.PointerMove({float(p.x()), float(p.y())}, modsOf(e->modifiers()));
    requestFrame();
  }

  void mousePressEvent(QMouseEvent* e) override { press(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { press(e, 2); }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (moving_) {
      moving_ = false;
      if (moved_ && onMoveEnded_) later([this] { onMoveEnded_(x(), y()); });
      // A press that never moved is a click on the region.
      if (moved_) return;
      host_.PointerDown(pressAt_, 1, modsOf(e->modifiers()), 1);
    }
    const QPointF p = e->position();
    host_.PointerUp({float(p.x()), float(p.y())}, buttonOf(e->button()), modsOf(e->modifiers()));
    requestFrame();
  }

  void leaveEvent(QEvent*) override {
    host_.PointerLeave();
    requestFrame();
  }

  void wheelEvent(QWheelEvent* e) override {
    QPointF d = e->pixelDelta();
    if (d.isNull()) d = QPointF(e->angleDelta()) / 120.0 * 48.0;
    const QPointF p = e->position();
    host_.Wheel({float(p.x()), float(p.y())}, float(-d.x()), float(-d.y()), modsOf(e->modifiers()));
    requestFrame();
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (closeOnEscape_ && e->key() == Qt::Key_Escape && modsOf(e->modifiers()) == 0) later([this] { close(); });
    host_.KeyDown(ui::Key(uint32_t(e->key())), modsOf(e->modifiers()), e->text().toStdString(),
                  e->isAutoRepeat());
    requestFrame();
  }

  void contextMenuEvent(QContextMenuEvent* e) override {
    if (!onContextMenu_) return QWidget::contextMenuEvent(e);
    e->accept();
    later(onContextMenu_);
  }

  void inputMethodEvent(QInputMethodEvent* e) override {
    int cursor = -1;
    for (const auto& a : e->attributes())
      if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
    host_.InputMethod(e->commitString().toStdString(), e->preeditString().toStdString(), cursor,
                      e->replacementStart(), e->replacementLength());
    e->accept();
    requestFrame();
  }

  QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
    const ui::ImeState s = host_.Ime();
    switch (q) {
      case Qt::ImEnabled: return s.enabled;
      case Qt::ImCursorRectangle: return QRectF(s.caret.x, s.caret.y, s.caret.w, s.caret.h);
      case Qt::ImSurroundingText: return QString::fromStdString(s.surrounding);
      case Qt::ImCursorPosition: return s.cursor;
      case Qt::ImAnchorPosition: return s.anchor;
      case Qt::ImHints: return int(Qt::ImhNone);
      default: return QWidget::inputMethodQuery(q);
    }
  }

  void focusOutEvent(QFocusEvent* e) override {
    host_.FocusOut();
    requestFrame();
    QWidget::focusOutEvent(e);
  }

  void resizeEvent(QResizeEvent*) override {
    if (radius_ > 0) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()), radius_, radius_);
      setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    stale_ = true;
    update();
  }

  void closeEvent(QCloseEvent* e) override {
    if (onCloseRequest_ && !onCloseRequest_()) {
      e->ignore();
      return;
    }
    e->accept();
    if (!stateKey_.empty() && !isMaximized() && !isMinimized()) {
      const QRect g = geometry();
      // Losing the place is no reason to keep the window open.
      (void)SaveWindowPlace(stateFile_, stateKey_, {g.x(), g.y(), g.width(), g.height()});
    }
    std::erase(panels(), this);
    if (onClosed_) later(onClosed_);
  }

 private:
  // The panels open now (windows that close when they lose the focus), and
  // when one last lost it.
  static std::vector<Widget*>& panels() {
    static std::vector<Widget*> open;
    return open;
  }
  static std::chrono::steady_clock::time_point& panelLeftAt() {
    static std::chrono::steady_clock::time_point at;
    return at;
  }
  // A press in another window of the program while a panel is open closes
  // the panel and reaches nothing there, as a press outside a menu does in
  // a window; also when the system told the panel of the lost focus first
  // and it closed just before the press came.
  static bool pressClosesPanel() {
    const bool open = !panels().empty();
    for (Widget* p : panels()) p->later([p] { p->close(); });
    return open || std::chrono::steady_clock::now() - panelLeftAt() < std::chrono::milliseconds(300);
  }

  Qt::Edges edgesAt(QPointF p) const {
    if (!resizable_ || isMaximized() || isFullScreen()) return {};
    Qt::Edges edges;
    if (p.x() < ResizeEdge) edges |= Qt::LeftEdge;
    if (p.x() > width() - ResizeEdge) edges |= Qt::RightEdge;
    if (p.y() < ResizeEdge) edges |= Qt::TopEdge;
    if (p.y() > height() - ResizeEdge) edges |= Qt::BottomEdge;
    // A page's scroll bar runs along the right edge: there a press drags the bar.
    if (edges == Qt::RightEdge && host_.IsScrollBar({float(p.x()), float(p.y())})) return {};
    return edges;
  }

  void press(QMouseEvent* e, int clicks) {
    if (!closeOnFocusLoss_ && pressClosesPanel()) return;
    const QPointF p = e->position();
    if (frameless_ && e->button() == Qt::LeftButton && windowHandle()) {
      if (Qt::Edges edges = edgesAt(p)) {
        windowHandle()->startSystemResize(edges);
        return;
      }
      if (host_.IsDragRegion({float(p.x()), float(p.y())})) {
        if (ownMove_ || !windowHandle()->startSystemMove()) {
          moving_ = true;
          moved_ = false;
          moveFrom_ = e->globalPosition().toPoint();
          windowFrom_ = pos();
          pressAt_ = {float(p.x()), float(p.y())};
        }
        return;
      }
    }
    host_.PointerDown({float(p.x()), float(p.y())}, buttonOf(e->button()), modsOf(e->modifiers()), clicks);
    requestFrame();
  }

  QSize pixelSize() const {
    const qreal dpr = devicePixelRatioF();
    return {std::max(1, int(std::lround(width() * dpr))), std::max(1, int(std::lround(height() * dpr)))};
  }

  void render() {
    queued_ = false;
    soon_.stop();
    // A window off the screen draws when it is shown again.
    if (!isVisible() || !windowHandle() || !windowHandle()->isExposed()) {
      stale_ = true;
      return;
    }
    if (const QRegion changed = draw(); !changed.isEmpty()) update(changed);
  }

  // Builds a frame and marks it against the one before; returns the part of
  // the window that looks different (all of it when the backing store may
  // no longer hold the frame before), which the caller has painted: from
  // then on the marks tell what the backing store holds.
  QRegion draw() {
    queued_ = false;
    soon_.stop();
    host_.RunFrame({.size = {float(width()), float(height())},
                    .scale = float(devicePixelRatioF()),
                    .systemDark = SystemDark(),
                    .clear = true,
                    .kept = !stale_,
                    .mark = true},
                   view_, nullptr);
    stale_ = false;
    QRegion changed;
    for (const ui::Rect& r : host_.Repainted()) {
      const int l = int(std::floor(r.x)), t = int(std::floor(r.y));
      changed += QRect(QPoint(l, t), QPoint(int(std::ceil(r.Right())) - 1, int(std::ceil(r.Bottom())) - 1));
    }
    changed &= rect();
    afterFrame();
    if (!changed.isEmpty()) framesShown.fetch_add(1, std::memory_order_relaxed);
    return changed;
  }

  void afterFrame() {
    if (!edgeCursor_) {
      Qt::CursorShape shape = shapeOf(host_.CurrentCursor());
      if (cursor().shape() != shape) setCursor(shape);
    }
    host_.TakeWindowDrag();  // moves start from the press itself (see press)
    access_->AfterFrame();
    const ui::ImeState ime = host_.Ime();
    if (ime.enabled != imeEnabled_) {
      imeEnabled_ = ime.enabled;
      setAttribute(Qt::WA_InputMethodEnabled, ime.enabled);
      if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
    if (ime.enabled && (ime.caret.x != lastCaret_.x || ime.caret.y != lastCaret_.y)) {
      lastCaret_ = ime.caret;
      if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    }
    schedule();
  }

  // The next frame the view (or a painter) asked for.
  void schedule() {
    const double delay = host_.NextFrameDelay();
    if (delay == 0) {
      requestFrame();
    } else if (delay > 0) {
      const int ms = std::max(1, int(std::ceil(delay * 1000)));
      if (!timer_.isActive() || timer_.remainingTime() > ms) timer_.start(ms);
    }
  }

  ui::View view_;
  bool queued_ = false;  // a frame is asked for
  QTimer soon_;          // builds it if the loop does not first say it waits
  bool stale_ = true;    // the backing store may not hold the last frame marked
  std::vector<ui::Rect> parts_;  // kept: a paint allocates nothing for them
  QTimer timer_;
  bool frameless_ = true;
  bool resizable_ = true;
  bool closeOnEscape_ = false, closeOnFocusLoss_ = false, hadFocus_ = false;
  bool ownMove_ = false, moving_ = false, moved_ = false;
  QPoint moveFrom_, windowFrom_;
  ui::Point pressAt_;
  float radius_ = 0;
  bool edgeCursor_ = false;
  bool imeEnabled_ = false;
  ui::Rect lastCaret_;
};

Window::Window(WindowOptions o, ui::View view) : w_(std::make_unique<Widget>(o, std::move(view))) {}
Window::~Window() = default;

void Window::Show() { w_->show(); }
void Window::Minimize() {
  w_->later([w = w_.get()] { w->showMinimized(); });
}
void Window::ToggleMaximize() {
  w_->later([w = w_.get()] { w->isMaximized() ? w->showNormal() : w->showMaximized(); });
}
bool Window::IsMaximized() const { return w_->isMaximized(); }
bool Window::Shown() const { return w_->isVisible() && !w_->isMinimized(); }
void Window::Close() {
  w_->later([w = w_.get()] { w->close(); });
}
void Window::ShowAndFocus() {
  w_->later([w = w_.get()] {
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
  });
}
void Window::SetTitle(const std::string& title) { w_->setWindowTitle(QString::fromStdString(title)); }
void Window::RequestFrame() { w_->requestFrame(); }
void Window::OnCloseRequest(std::function<bool()> handler) { w_->onCloseRequest_ = std::move(handler); }
void Window::OnClosed(std::function<void()> handler) { w_->onClosed_ = std::move(handler); }
void Window::OnMoveEnded(std::function<void(int, int)> handler) { w_->onMoveEnded_ = std::move(handler); }
void Window::OnContextMenu(std::function<void()> handler) { w_->onContextMenu_ = std::move(handler); }
void Window::Move(int x, int y) { w_->move(x, y); }
void Window::Resize(int width, int height) {
  if (w_->minimumSize() == w_->maximumSize()) w_->setFixedSize(width, height);
  else w_->resize(width, height);
}
WindowPlace Window::Geometry() const {
  const QRect g = w_->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}
ui::Host& Window::host() { return w_->host_; }
uint64_t FramesShown() { return framesShown.load(std::memory_order_relaxed); }
QWidget* Window::widget() { return w_.get(); }

bool InternalConnector(std::string_view name) {
  for (std::string_view prefix : {"edp", "lvds", "dsi"}) {
    if (name.size() < prefix.size()) continue;
    bool same = true;
    for (size_t i = 0; i < prefix.size() && same; i++) same = std::tolower(uint8_t(name[i])) == prefix[i];
    if (same) return true;
  }
  return false;
}

std::vector<Display> Displays() {
  std::vector<Display> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* s : QGuiApplication::screens()) {
    const std::string name = s->name().toStdString();
    const QRect b = s->geometry(), w = s->availableGeometry();
    // FNV-1a of the connector name: the same display keeps its id across runs.
    uint64_t id = 1469598103934665603ull;
    for (char c : name) id = (id ^ uint8_t(c)) * 1099511628211ull;
    out.push_back({.ID = int64_t(id >> 1),
                   .Label = name,
                   .Internal = InternalConnector(name),
                   .Primary = s == primary,
                   .Bounds = {b.x(), b.y(), b.width(), b.height()},
                   .WorkArea = {w.x(), w.y(), w.width(), w.height()}});
  }
  return out;
}

std::pair<int, int> CursorPos() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void DeleteLater(Window* w) {
  QTimer::singleShot(0, QCoreApplication::instance(), [w] { delete w; });
}

void PopupMenu(std::vector<MenuEntry> entries) {
  QTimer::singleShot(0, QCoreApplication::instance(), [entries = std::move(entries)] {
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& e : entries) {
      if (e.text.empty()) {
        menu->addSeparator();
        continue;
      }
      QAction* act = menu->addAction(QString::fromStdString(e.text));
      if (e.onClick) QObject::connect(act, &QAction::triggered, menu, [fn = e.onClick] { fn(); });
    }
    menu->popup(QCursor::pos());
  });
}

bool SystemDark() {
  // Qt 6.4 has no colour-scheme query; the window colour of the desktop's
  // palette tells the same.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

vf::Result<std::string> RegisterFont(const unsigned char* data, size_t size) {
  // A copy would hold the whole font in the heap and touch every page of the
  // embedded one; the font engine reads only the tables and glyphs in use.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  int id = QFontDatabase::addApplicationFontFromData(bytes);
  if (id < 0) return vf::Errorf("platform: font does not load");
  QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return vf::Errorf("platform: font has no family");
  return families.front().toStdString();
}

void AliasFont(const std::string& alias, const std::string& family) {
  QFont::insertSubstitution(QString::fromStdString(alias), QString::fromStdString(family));
}

}  // namespace vf::platform

#pragma once
// System tray items with native menus. A Tray makes items; an item shows a
// PNG icon, a title, a tooltip and optionally a menu, and reports left and
// right clicks. The Qt backend sits on QSystemTrayIcon and QMenu; a fake
// backend records every call for tests.
//
// Linux tray hosts draw no title beside the icon: the Qt backend shows the
// title ahead of the tooltip ("<title> · <tooltip>") and as the first,
// disabled entry of the menu. Subtitles and badges of entries become plain
// text. Template icons are tinted light on a dark desktop.
//
// THREAD SAFETY: interface thread only (Qt's GUI thread).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace vf::platform {

struct TrayMenuItem {
  enum class Type { Plain, Separator, Checkbox };
  Type type = Type::Plain;
  std::string label, subtitle, badge;
  bool checked = false;
  bool disabled = false;
  bool quitRole = false;  // the platform's own quit entry: its label and action are the platform's
  std::vector<TrayMenuItem> submenu;  // one level deep; entries of a submenu's submenu are not shown
  std::function<void()> onClick;
};
using TrayMenu = std::vector<TrayMenuItem>;

struct TrayItemOptions {
  std::string id;
  std::string iconPNG;
  bool templateIcon = true;  // a monochrome icon the system may recolour
  std::string title;
  bool mono = false;  // monospaced title
  std::string tooltip;
};

class TrayItem {
 public:
  virtual ~TrayItem() = default;  // removes the item from the tray
  virtual void SetIcon(const std::string& png, bool templateIcon) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetTooltip(const std::string& tooltip) = 0;
  // The menu shown on a click; an empty menu means none, and clicks go to
  // the handlers.
  virtual void SetMenu(TrayMenu menu) = 0;
  virtual void OnClick(std::function<void()> fn) = 0;
  virtual void OnRightClick(std::function<void()> fn) = 0;
  // Shows the current menu at the pointer; returns once it has closed.
  virtual void PopUpMenu() = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Whether the desktop has a tray host at all.
  virtual bool Available() const = 0;
  virtual Result<std::unique_ptr<TrayItem>> NewItem(const TrayItemOptions& o) = 0;
};

// The system tray through Qt. Requires a QApplication.
std::unique_ptr<Tray> NewQtTray();

// What the Qt backend shows as tooltip: the title ahead of the tooltip.
std::string TrayTooltipText(const std::string& title, const std::string& tooltip);
// The menu as the Qt backend shows it: headed by the title (disabled, then
// a separator) when there is one, subtitles and badges folded into labels.
TrayMenu TrayShownMenu(const std::string& title, const TrayMenu& menu);

}  // namespace vf::platform

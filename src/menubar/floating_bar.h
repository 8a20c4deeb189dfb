#pragma once
// The floating bar: an always-on-top pill window with one chip per item
// placed in the menu bar (components first, then widget scripts), and the
// 300 x 340 flyout that a chip opens under the bar, or above it near the
// bottom of the screen. Its place is saved once when a drag of it ends; a
// save of the place alone runs no card again. Interface thread only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/window.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "menubar/bar_display.h"

namespace vf {

class app;

struct floatingBarItem {
  store::Script Script;
  std::string Title;
  std::string Tooltip;
  std::string Icon;
  bool Degraded = false;
  bool IsBar = false;
  std::string Material;
};

inline constexpr int floatingBarHeight = 38;
inline constexpr int floatingBarFlyoutW = 300, floatingBarFlyoutH = 340;

// The bar's items, computed afresh (builds missing instances, starts missing runs).
std::vector<floatingBarItem> floatingBarItems(app& a);
// The bar's width for the items; limit outside 1..860 counts as 860.
int floatingBarDesiredWidth(const std::vector<floatingBarItem>& items, int limit);
// The width limit that the first display's work area sets.
int floatingBarWidthLimit(const std::vector<displayInfo>& displays);
// The bar's top-left corner: the saved one while some work area takes it in
// loosely, else centred at the top of the primary work area.
std::pair<int, int> resolveFloatingBarPos(const std::vector<displayInfo>& displays, int width, int height,
                                          std::optional<std::pair<int, int>> saved);
// The flyout's top-left corner for the bar's place on the desktop.
std::pair<int, int> floatingBarFlyoutPos(const std::vector<displayInfo>& displays, const screenRect& bar);

// Whether a system tray shows one of the app's items, whose menus end with Quit.
bool trayOffersQuit(const app& a);
// Whether the floating bar's window is open.
bool floatingBarShown(const app& a);
// The bar's context menu; where no tray item offers Quit, it ends with Quit.
std::vector<platform::MenuEntry> floatingBarMenu(app& a);

// Creates, resizes, redraws or closes the bar after the settings and items.
void syncFloatingBar(app& a);
void setFloatingBarEnabled(app& a, bool on);
void resetFloatingBarPosition(app& a);
// Closes the flyout and the bar.
void closeFloatingBar(app& a);
// The bar's content, every frame.
void floatingBarView(ui::Frame& f, app& a);
// Opens the item's flyout, or closes it when it is open.
void toggleFloatingBarFlyout(app& a, const floatingBarItem& item);
// Hooks the bar into the menubar surfaces: the bar follows each resync of the
// tray items (when nothing else syncs them), closes at quit, and its flyout
// redraws with every new snapshot. Once, when the main window is attached.
void installFloatingBar(app& a);
// A drag of the bar ended at (x, y): stores the place when it differs from
// the saved one (or none is saved). Runs no card again.
void floatingBarMoved(app& a, int x, int y);

}  // namespace vf

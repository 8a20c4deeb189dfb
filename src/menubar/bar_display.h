#pragma once
// Displays and the panel windows that tray items open: which display a panel
// opens on and where, the display list and its summary, window materials,
// and the flyout windows themselves with their 250 ms reopen guard.
// Interface thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/window.h"
#include "internal/ui/host.h"

namespace vf {

class app;

using displayInfo = platform::Display;
using screenRect = platform::WindowPlace;

// The displays of the desktop, in the windowing system's order.
std::vector<displayInfo> connectedDisplays();
// "内接" for a built-in display, else "外接", in the interface language.
std::string displayKindLabel(bool internal);
// "<kind>: <label>" per display (the label trimmed, "#<id>" when empty), joined with " · ".
std::string displaysSummary(const std::vector<displayInfo>& displays);
// The display closest to the point; none only for an empty list.
std::optional<displayInfo> nearestDisplay(const std::vector<displayInfo>& displays, int x, int y);
// The display that overlaps r most; none when nothing overlaps.
std::optional<displayInfo> matchingDisplay(const std::vector<displayInfo>& displays, const screenRect& r);

struct panelTarget {
  displayInfo display;  // empty without displays
  bool onTray = false;  // the chosen display holds the tray item
  int x = 0, y = 0;
};
// Where a panel of width x height opens. preference: "internal", "external"
// or anything else (follow the click), compared trimmed and lower-cased. A
// width or height not above 0 is placed as 300 x 320.
panelTarget resolveTargetDisplay(const std::vector<displayInfo>& displays, std::string_view preference, int pointerX,
                                 int pointerY, int width, int height, const screenRect& tray);

// The window material of a component material: "hud", "glass", "" for
// "solid", else "popover". Windows here are drawn opaque whatever it says.
std::string barMaterialVibrancy(std::string_view material);

// The options of a small frameless, always-on-top window off the task bar
// at (x, y) that cannot be resized.
platform::WindowOptions panelWindowOptions(int x, int y, int width, int height, float radius);
// A frameless, always-on-top panel window off the task bar at (x, y), given
// the focus: Escape and the loss of the focus close it. The view draws on the
// panel colours of the app's mode. onClosed runs once it has closed; the
// window then deletes itself.
platform::Window* openPanelWindow(app& a, int x, int y, int width, int height, ui::View view,
                                  std::function<void(platform::Window*)> onClosed);
// Stamps the close of id's panel (the reopen guard).
void markFlyoutClosed(app& a, const std::string& id);
// The flyout of id closed less than 250 ms ago.
bool recentlyClosedFlyout(app& a, const std::string& id);
// Opens the panel of id on the display that the preference and the pointer
// give, below the tray rectangle when that display holds it: a frameless,
// always-on-top window off the task bar that closes on Escape and when it
// loses the focus. Closing it, whatever the cause, removes it from the open
// flyouts and stamps its close time. The caller keeps the returned window
// under id in the open flyouts.
platform::Window* openTrayPanelWindowWithMaterial(app& a, const std::string& id, const screenRect& tray,
                                                  std::string_view display, int width, int height, ui::View view,
                                                  std::string_view material);

}  // namespace vf

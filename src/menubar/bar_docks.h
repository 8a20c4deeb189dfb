#pragma once
// Items of the menu bar shown inside the main window: in the left, right and
// bottom docks, and in the overlay that Alt+W opens. Also the content every
// surface draws for an item (docks, overlay, the floating bar's flyout).
// Interface thread only.

#include <functional>
#include <string_view>
#include <vector>

#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// A component's panel, or a widget script's menu card, on the panel colours
// of the app's mode. material goes to the component panel; transparent
// draws a script card without a background of its own.
void renderBarItemContent(ui::Frame& f, app& a, const store::Script& s, std::string_view material, bool transparent);

// Components, then menu-bar widget scripts, whose effective placement is
// enabled and passes test.
std::vector<store::Script> dockedBarComponents(app& a, const std::function<bool(const store::BarPlacement&)>& test);
// The items of the main window's three docks, listed in one pass over the
// scripts (a frame needs all three).
struct barDocks {
  std::vector<store::Script> left, right, bottom;
};
barDocks dockedBarSides(app& a);
// One docked panel: a header with the item's icon and title, "open details"
// and close buttons, then its content.
void renderDockedBarPanel(ui::Frame& f, app& a, const std::function<void()>& close, const store::Script& s,
                          const palette& p);
// The overlay over the whole window while app::mainWindow.barOverlayID names a
// stored, enabled item; closes itself (clears the id) otherwise.
void barShortcutOverlay(ui::Frame& f, app& a, const palette& p);
// Alt+W: closes the overlay, or opens it on the first item with the shortcut
// placement. True when the key was taken.
bool toggleBarOverlay(ui::Frame& f, app& a);

}  // namespace vf

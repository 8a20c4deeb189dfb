#pragma once
// The root view of the main window: skin and palette, the compact decision,
// window shortcuts, the frame (top bar, navigation, docks, tab bar) and the
// route table that picks the page of the current path.

#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

struct shellState;

// The main window's content, every frame.
void view(ui::Frame& f, shellState& s);
// Draws the page of the router's current path and names its history entry.
void routeTable(ui::Frame& f, shellState& s);
// Navigates: "/settings" opens the settings window on the desktop (when the
// program has one); any other path is pushed on the router.
void goTo(shellState& s, const std::string& path);
void renderBarDockSide(ui::Frame& f, shellState& s, const std::vector<std::string>& components, bool right,
                       const palette& p);
void renderBarDockBottom(ui::Frame& f, shellState& s, const std::vector<std::string>& components, const palette& p);
// The selection haptic of phones; nothing on the desktop.
void hapticSelection(shellState& s);

}  // namespace vf

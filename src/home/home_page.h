#pragma once
// The home board page ("/") and the home part of the main window's top bar.
// Views: interface thread, every frame.

#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// The page of the route "/".
void home(ui::Frame& f, app& a, bool compact);
// The top bar's content on "/" in the default skin: view tabs, card count,
// size preset, scale, refresh and the edit-layout buttons.
void homeTopBarContent(ui::Frame& f, app& a, const palette& p);
// The card scale button with its popover.
void homeScaleControl(ui::Frame& f, app& a);

}  // namespace vf

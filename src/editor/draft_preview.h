#pragma once
// The live preview of the draft: it runs the draft itself (never the stored
// record) through the cards' run pipeline under keys that begin with
// "draft", and draws the result as a home card would. Interface thread only.

#include "internal/ui/ui.h"

namespace vf {

class app;

// The header with the size choice, the dimension and variable rows, and the
// card of the draft's current run (or its compile or run error); for a
// script that declares a menu also its tray item, card panel and menu.
void previewContent(ui::Frame& f, app& a, bool compact);

}  // namespace vf

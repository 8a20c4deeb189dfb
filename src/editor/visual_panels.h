#pragma once
// The panels of the visual editor's content and style tabs: one per widget
// type, each bound straight to the record (app::visual.cfg) and ending with
// one regeneration of the draft when anything changed. Interface thread.

#include <functional>
#include <string>

#include "internal/ui/ui.h"

namespace vf {

class app;

// The panel of the record's type in the content tab (a frame even for a
// type without one).
void visualComponentContent(ui::Frame& f, app& a, bool compact);
// The style panel of the record's type; nothing for kv, checklist, countdown
// and bento.
void visualComponentStyle(ui::Frame& f, app& a, bool compact);

// Eight round swatches; a click writes the swatch's text and runs picked.
void colorSwatchRow(ui::Frame& f, std::string& color, const std::function<void()>& picked);

}  // namespace vf

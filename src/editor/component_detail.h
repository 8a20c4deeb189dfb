#pragma once
// The page of one component at "/edit/{id}": the table form for data
// tables, else the script form (toolbar, further actions, mode choice and
// the source). Edits go to the draft only. Interface thread only.

#include "internal/ui/ui.h"

namespace vf {

class app;

// Rows of the source area in a window this high.
int sourceRows(float windowHeight, bool compact);

// The table form's width beside the split's form share (percent).
float tableFormWidth(float windowWidth, bool sidebarCollapsed, float formPercent, bool compact);

void componentDetailPage(ui::Frame& f, app& a, bool compact);

}  // namespace vf

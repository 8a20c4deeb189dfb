#pragma once
// The component list in the phone layout: every stored component in its
// category group as full-width rows that open the editor. Interface thread.

#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

void phoneList(ui::Frame& f, app& a);
// One row of the list; separator draws a hairline under it.
void phoneRow(ui::Frame& f, app& a, bool separator, const palette& p, const store::Script& s);

}  // namespace vf

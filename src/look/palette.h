#pragma once
// The colours of the frame by role, built afresh for every frame from the
// token set that applySkin activated.

#include "internal/ui/ui.h"

namespace vf {

struct palette {
  bool dark = false;
  ui::Color canvas, sidebar, card, hover, border, hairline, text, muted, faint, chip, rowSel, rowSelBorder, accent,
      accentSoft, up, down, warn, shadow, shadow2;
};

// The palette of the window being built; f may be absent (no vibrancy test).
// Interface thread; never fails.
palette pal(const ui::Frame* f);
inline palette pal(const ui::Frame& f) { return pal(&f); }

}  // namespace vf

#pragma once
// The kit's slider: a horizontal track bound to a number, drawn in the
// current skin. A press on the track puts the value under the pointer and
// holding the button drags it (also past the ends); the press also takes the
// keyboard focus, and then Left/Down and Right/Up move by the step (a
// hundredth of the range when the slider is continuous), Home and End go to
// the ends. changed is true in the frame the value moved. Interface thread.

#include <string_view>
#include <vector>

#include "internal/ui/components.h"
#include "internal/ui/ui.h"

namespace vf {

struct sliderOpts {
  float width = 120;
  double step = 0;  // 0: continuous
};

ui::Control slider(ui::Frame& f, std::string_view key, double& v, double min, double max, sliderOpts o = {});

// The value under window x on a track drawn in rect (clamped to the range,
// snapped to the step when there is one).
double sliderValueAt(float x, const ui::Rect& rect, double min, double max, double step);
// The value after the keys, in order; the range clamps every move.
double sliderAfterKeys(double v, const std::vector<ui::Key>& keys, double min, double max, double step);

}  // namespace vf

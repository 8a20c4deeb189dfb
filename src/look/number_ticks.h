#pragma once
// Number ticks: a changed number runs from the value on screen to its new
// value in 350 ms (ease-out cubic). A tick key's state is kept by the
// toolkit under the element being built, so it is released when the key is
// not drawn in a frame; a value seen for the first time is shown at once.
// Interface thread only.

#include <string>
#include <string_view>

#include "internal/ui/ui.h"

namespace vf {

// The animation of one tick key.
struct tickState {
  bool seen = false;  // a value was shown
  double from = 0, to = 0, shown = 0;
  double start = 0;  // frame time (seconds) the current animation began
};

// The value to show this frame for a number under a tick key; asks f for
// frames while it moves.
double tickNumber(ui::Frame& f, std::string_view key, double v);
// The text with its first number ticking (its grouping commas dropped); a
// text without a readable number is returned as it is.
std::string tickText(ui::Frame& f, std::string_view key, std::string_view text);

// The same on a given state at frame time now (seconds); *again is set
// while the number moves.
double tickNumberAt(double now, tickState& t, double v, bool* again);
std::string tickTextAt(double now, tickState& t, std::string_view text, bool* again);

}  // namespace vf

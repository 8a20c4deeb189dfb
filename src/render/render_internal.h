#pragma once
// Helpers shared by the renderers of this folder; no other package includes it.

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "internal/ui/painter.h"

namespace vf::render_internal {

// The greater of v and lo, then the smaller of that and hi: hi wins when lo
// exceeds hi. The app's clampF is the same rule; it belongs in base.
inline float clampF(double v, double lo, double hi) {
  const double up = v < lo ? lo : v;
  return static_cast<float>(hi < up ? hi : up);
}

// Half away from zero, as the percent texts want (printf rounds halves to even).
inline double roundHalfAway(double x) { return std::round(x); }

// The text is "#" and six hexadecimal digits.
inline bool isHexColour(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char c : s.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A disc of radius q: a square of side 2q centred on (cx, cy), corner radius q.
void disc(ui::Painter& p, float cx, float cy, float q, ui::Color c);

// Animated painters ask the toolkit for at least this many frames a second.
inline constexpr float AnimationFps = 30;

}  // namespace vf::render_internal

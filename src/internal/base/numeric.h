#pragma once
// Small numeric rules shared by the interface code. Pure; any thread.

namespace vf {

// The greater of v and lo, then the smaller of that and hi, computed in
// double precision: hi when lo exceeds hi; a NaN stays NaN.
inline float clampF(double v, double lo, double hi) {
  const double up = v < lo ? lo : v;  // NaN compares false and passes through
  return static_cast<float>(hi < up ? hi : up);
}

}  // namespace vf

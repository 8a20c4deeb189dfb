// Status lights: small animated drawings painted straight onto the painter.
// Stateless: every frame is computed from the frame time, so all dots on
// screen move in step.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/barui/barui.h"
#include "internal/base/text.h"

namespace vf::barui {

using namespace vf::text;

namespace {

using ui::Color;
constexpr double pi = std::numbers::pi;
const Color white = Color::Hex(0xFFFFFF);

// Draws the circle as a square of side 2r whose corner radius is r, centred on x, y.
void disc(ui::Painter& p, float x, float y, float r, Color c) {
  p.Fill(ui::Path().AddRoundedRect({x - r, y - r, 2 * r, 2 * r}, ui::Corners(r)), ui::Brush::Solid(c));
}

void ring(ui::Painter& p, float x, float y, float r, float width, Color c) {
  p.StrokePath(ui::Path().AddCircle(x, y, r), {.width = width}, ui::Brush::Solid(c));
}

// A size below 4, zero and negatives included, becomes the default 7 rather than the lower bound,
// while one above 16 is cut to 16.
float clampSize(float s) { return s < 4 ? 7 : s > 16 ? 16 : s; }

// Expects a normalized name. Zero or less picks the animation's own default; then the limits
// apply, so 1 becomes 2 and 20 becomes 12.
int countFor(std::string_view name, int count) {
  if (count <= 0) count = name == "orbit" ? 3 : name == "matrix" ? 5 : 4;
  return std::clamp(count, 2, 12);
}

// The remainder of a / 1 with the sign of a.
double frac(double a) { return std::fmod(a, 1.0); }

}  // namespace

// The pulse flag decides just for names not in the list: an explicit "none" stays "none" even when
// it is set.
std::string NormalizeDotAnimation(std::string_view name, bool pulse) {
  const std::string n = ToLower(TrimSpace(name));
  for (std::string_view known : {"none", "dots", "wave", "blink", "orbit", "pulse", "matrix", "ripple"})
    if (n == known) return n;
  return pulse ? "pulse" : "none";
}

// Applies the same clamping and count rules as PaintDotAnimation, so a box of this size suits what
// is painted. For matrix with size 7 and 5 columns the width is (3 + 5.95) * 5 + 8 = 52.75. Count
// matters just for dots, wave and matrix.
ui::Size DotAnimationBoxSize(std::string_view name, int count, float s) {
  s = clampSize(s);
  const std::string n = NormalizeDotAnimation(name, false);
  const float c = float(countFor(n, count));
  if (n == "dots" || n == "wave") return {c * (3 + s) + 2, s + 6};
  if (n == "pulse") return {s + 8, s + 8};
  if (n == "orbit" || n == "ripple") return {s + 14, s + 14};
  if (n == "matrix") return {(3 + 0.85f * s) * c + 8, 8 + 1.8f * s};
  return {s + 2, s + 2};
}

// Layers a glow, a body and a highlight, in that order. Level drives opacity, and just the body's
// is capped at 1. Shine whitens the body: 0.5 mixes in 37.5 percent white.
void paintLED(ui::Painter& p, float x, float y, float radius, float level, float shine, Color c) {
  disc(p, x, y, 1.65f * radius, c.Alpha(0.22f * level));
  const float t = std::clamp(0.75f * shine, 0.f, 1.f);
  disc(p, x, y, radius, c.Mix(white, t).Alpha(std::min(level, 1.f)));
  if (shine > 0.25f) disc(p, x, y, 0.48f * radius, white.Alpha(0.75f));
}

void PaintDotAnimation(ui::Painter& p, std::string_view name, int count, bool animate, ui::Rect rc, float s,
                       float speed, Color c) {
  const float x = rc.x, y = rc.y, w = rc.w, h = rc.h;
  // Leaves before RequestFrames, so an empty box causes no repaints.
  if (w <= 0 || h <= 0) return;
  s = clampSize(s);
  // Must come before the clamp, which would otherwise turn an unset speed of 0 into 0.25.
  if (speed <= 0) speed = 1;
  speed = std::clamp(speed, 0.25f, 4.f);
  const std::string n = NormalizeDotAnimation(name, false);
  // Fixed phase for still drawings, so they look the same at any time. The phase is a double
  // because near a frame time of 1.7 billion a float moves in steps of 128.
  double g = 0.35;
  if (animate) {
    if (n == "none") {
      g = 0;
    } else {
      p.RequestFrames(24);
      g = p.FrameTime() * speed;
    }
  }
  const float cx = x + w / 2, cy = y + h / 2, r = s / 2;
  const int cnt = countFor(n, count);
  const float fn = float(cnt);

  if (n == "dots") {
    // The radius is limited by the size and by the cell less a 2 px gap: at width 42 with 4 dots
    // and size 7, min(3.5, 4.25) gives 3.5.
    const float v = std::clamp(std::min(r, (w / fn - 2) / 2), 1.6f, 5.5f);
    const float amp = std::clamp(0.42f * (h - 2 * v), 0.f, 3.5f);
    for (int i = 0; i < cnt; i++) {
      // Each dot lags its left neighbour by 0.65 radians, which makes the bounce travel to the
      // right.
      const float q = float(std::sin(4.2 * g - 0.65 * i));
      const float k = 0.5f * q + 0.5f;
      const float px = x + w / fn * (float(i) + 0.5f), py = cy - q * amp;
      const float R = (0.82f + 0.24f * k) * v;
      if (k > 0.55f) disc(p, px, py, 1.45f * R, c.Alpha(0.18f * k));
      disc(p, px, py, R, c.Alpha(0.35f + 0.65f * k));
    }
    return;
  }
  if (n == "wave") {
    const float v = std::clamp(std::min(r, (w / fn - 2) / 2), 1.5f, 5.f);
    for (int i = 0; i < cnt; i++) {
      const float k = float(0.5 * std::sin(3.8 * g - 0.75 * i) + 0.5);
      // Shine passes the 0.25 highlight threshold of paintLED once k exceeds about 0.31, so dim
      // lamps have no white spot.
      paintLED(p, x + w / fn * (float(i) + 0.5f), cy, (0.85f + 0.2f * k) * v, 0.4f + 0.6f * k, 0.36f * k + 0.14f, c);
    }
    return;
  }
  if (n == "blink") {
    const double m = frac(1.15 * g);
    // Two short flashes open each cycle, at 0 to 0.16 and 0.26 to 0.42; the rest is dim.
    if (!animate || m < 0.16 || (m >= 0.26 && m < 0.42)) {
      disc(p, cx, cy, 1.75f * r, c.Alpha(0.28f));
      disc(p, cx, cy, r, c);
      disc(p, cx, cy, 0.42f * r, white.Alpha(0.65f));
    } else {
      disc(p, cx, cy, 0.9f * r, c.Alpha(0.26f));
    }
    return;
  }
  if (n == "orbit") {
    float R = std::min(w, h) / 2 - 2.2f;
    // In a box too small for the track, the orbit is kept clear of the centre and may reach past
    // the box.
    if (2 + r > R) R = 3 + r;
    ring(p, cx, cy, R, 1, c.Alpha(0.16f));
    disc(p, cx, cy, std::clamp(0.72f * r, 1.8f, 4.5f), c.Alpha(0.72f));
    const int sats = std::min(cnt, 6);
    const float E = std::clamp(0.48f * r, 1.4f, 3.2f);
    for (int i = 0; i < sats; i++) {
      const double a = 2 * pi / sats * i + 2.6 * g;
      const float sx = cx + R * float(std::cos(a)), sy = cy + R * float(std::sin(a));
      const float b = float(0.55 + 0.45 * (0.5 * std::sin(g + a) + 0.5));
      disc(p, sx, sy, 1.4f * E, c.Alpha(0.18f * b));
      disc(p, sx, sy, E, c.Alpha(b));
    }
    return;
  }
  if (n == "pulse") {
    const float b = float(0.5 * std::sin(3.2 * g) + 0.5);
    // The halo fades as it grows, from alpha 0.38 at its smallest to 0.16 at its largest.
    disc(p, cx, cy, 2 + r + 2.6f * b, c.Alpha(0.16f + 0.22f * (1 - b)));
    disc(p, cx, cy, r * (0.92f + 0.14f * b), c);
    return;
  }
  if (n == "matrix") {
    const ui::Path panel = ui::Path().AddRoundedRect(rc, ui::Corners(std::min(h / 2, 6.f)));
    p.Fill(panel, ui::Brush::Solid(Color{0x0C, 0x10, 0x18, 0xD1}));
    p.StrokePath(panel, {.width = 1}, ui::Brush::Solid(Color::Hex(0xFFFFFF, 0x17)));
    // The panel is already painted here; a box too small for lamps stops at that.
    if (w - 6 <= 2 || h - 5 <= 2) return;
    const float cw = (w - 6) / fn, ch = (h - 5) / 2;
    const float R = std::clamp(0.3f * std::min(cw, ch), 1.2f, 2.8f);
    for (int i = 0; i < cnt; i++)
      for (int j = 0; j < 2; j++) {
        const float k = float(0.5 * std::sin(3.4 * g - 0.6 * i - 0.45 * j) + 0.5);
        paintLED(p, x + 3 + (float(i) + 0.5f) * cw, y + 2.5f + (float(j) + 0.5f) * ch, R, 0.55f + 0.45f * k,
                 0.36f * k + 0.16f, c);
      }
    return;
  }
  if (n == "ripple") {
    const float v = std::min(w, h) / 2;
    // Rings grow from the core's edge to 1 px inside the box, or by 3 px when there is no room.
    const float spread = 2 + r > v - 1 ? 3 : v - 1 - r;
    for (int i = 0; i < 2; i++) {
      const float m = float(frac(0.75 * g + 0.5 * i));
      const float strength = 0.65f * (1 - m);
      // Strength falls to zero as m nears 1, which hides the ring's jump back to the start.
      if (strength > 0.02f) ring(p, cx, cy, m * spread + r, 1.4f, c.Alpha(strength));
    }
    disc(p, cx, cy, 1.3f * r, c.Alpha(0.22f));
    disc(p, cx, cy, r, c);
    return;
  }
  disc(p, cx, cy, r, c);
}

}  // namespace vf::barui

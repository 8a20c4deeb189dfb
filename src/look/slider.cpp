/*
 * Draws a slider and turns pointer, key and accessibility input into a new value for the caller's
 * number. The pure helpers map a position or a list of keys to a value, and slider() chains them
 * on a local copy: pointer first, then keys, then a requested value, which wins over both. The
 * caller's variable is written once at the end, and only when the result differs.
 */
#include "look/slider.h"

#include <algorithm>
#include <cmath>

#include "look/palette.h"
#include "look/row_label.h"
#include "look/skin.h"

namespace vf {

namespace {

// Half of this width is kept free at either end of the track. The classic thumb is narrower but
// uses the same track, so one pointer mapping serves both skins.
constexpr float knob = 14;

// Steps are counted from min, and the clamp comes last, so an end off the grid stays reachable:
// for 0 to 10 by 4, 10 rounds to 12 and is cut back to 10. Ordering the bounds keeps std::clamp
// valid when min exceeds max.
double snap(double v, double min, double max, double step) {
  if (step > 0) v = min + std::round((v - min) / step) * step;
  return std::clamp(v, std::min(min, max), std::max(min, max));
}

}  // namespace

double sliderValueAt(float x, const ui::Rect& rect, double min, double max, double step) {
  const float usable = rect.w - knob;
  if (usable <= 0) return min;
  // For a track at x = 10 and 114 wide, x = 67 gives (67 - 10 - 7) / 100 = 0.5, which is 66 in a
  // range of 36 to 96.
  const double frac = std::clamp((x - rect.x - knob / 2) / usable, 0.f, 1.f);
  return snap(min + frac * (max - min), min, max, step);
}

double sliderAfterKeys(double v, const std::vector<ui::Key>& keys, double min, double max, double step) {
  const double by = step > 0 ? step : (max - min) / 100;
  for (ui::Key k : keys) {
    switch (k) {
      case ui::Key::Left:
      case ui::Key::Down: v = snap(v - by, min, max, step); break;
      case ui::Key::Right:
      case ui::Key::Up: v = snap(v + by, min, max, step); break;
      case ui::Key::Home: v = min; break;
      case ui::Key::End: v = max; break;
      default: break;
    }
  }
  return v;
}

ui::Control slider(ui::Frame& f, std::string_view key, double& v, double min, double max, sliderOpts o) {
  const palette p = pal(f);
  const bool classic = classicSkin();
  // An empty or reversed range would divide by zero or turn the fraction round, so the span
  // becomes 1.
  const double span = max > min ? max - min : 1;
  const float frac = float(std::clamp((v - min) / span, 0.0, 1.0));
  ui::El el = ui::Canvas(f, {.key = key, .width = o.width, .height = 20, .shrink = 0, .cursor = ui::Cursor::Pointer,
                             .sense = ui::Sense::Focus},
                         [frac, p, classic](ui::Painter& pt, ui::Rect rc) {
                           const float x0 = rc.x + knob / 2, w = rc.w - knob, cy = rc.y + rc.h / 2;
                           ui::Path track, done, k;
                           if (classic) {
                             // A sunken groove and a square thumb, as the classic controls draw.
                             track.AddRect({x0, cy - 2, w, 4});
                             pt.Fill(track, ui::Brush::Solid(p.card));
                             pt.StrokePath(track, {.width = 1}, ui::Brush::Solid(p.text));
                             k.AddRect({x0 + w * frac - 5, cy - 7, 10, 14});
                             pt.Fill(k, ui::Brush::Solid(p.chip));
                             pt.StrokePath(k, {.width = 1}, ui::Brush::Solid(p.text));
                             return;
                           }
                           track.AddRoundedRect({x0, cy - 2, w, 4}, 2);
                           pt.Fill(track, ui::Brush::Solid(p.border));
                           done.AddRoundedRect({x0, cy - 2, w * frac, 4}, 2);
                           pt.Fill(done, ui::Brush::Solid(p.accent));
                           k.AddCircle(x0 + w * frac, cy, knob / 2);
                           pt.Fill(k, ui::Brush::Solid(p.dark ? p.text : ui::Color::Hex(0xFFFFFF)));
                           pt.StrokePath(k, {.width = 1.5f}, ui::Brush::Solid(p.accent));
                         });
  if (el.Focused()) el.Border(1, p.accent.Alpha(0.5f)).Radius(4);
  el.Access(ui::Role::Slider, rowLabel::current()).AccessRange(v, min, max);
  ui::Control r{.el = el};
  // Without input nv stays equal to v, even when v is off the grid or out of range, so drawing
  // alone changes nothing.
  double nv = v;
  // Held or clicked: the value follows the pointer anywhere in the window.
  if (el.Pressed() || el.Clicked()) {
    if (std::optional<ui::Point> at = f.Pointer()) nv = sliderValueAt(at->x, el.LastRect(), min, max, o.step);
  }
  nv = sliderAfterKeys(nv, el.FocusKeys(), min, max, o.step);
  // A requested value is clamped but not snapped to the step.
  if (std::optional<double> asked = el.ValueRequested()) nv = std::clamp(*asked, min, max);
  if (nv != v) {
    v = nv;
    r.changed = true;
  }
  return r;
}

}  // namespace vf

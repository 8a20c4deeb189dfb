/*
 * Each override first passes the call to the base painter, so its own recording stays complete,
 * and then appends to shapes or clips in drawing order. fills and strokes return filtered copies
 * of shapes. Nothing here clears the lists, so they cover all drawing since the painter was made.
 */
#pragma once
// A painter for tests that keeps what each fill and stroke covered: the
// bounds of its path (control points included), its brush and its stroke.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "internal/ui/painter.h"

namespace vf::testing_shapes {

struct shape {
  bool stroke = false;
  ui::Rect bounds;
  ui::Brush brush;
  ui::Stroke line;
  float cx() const { return bounds.x + bounds.w / 2; }
  float cy() const { return bounds.y + bounds.h / 2; }
  // Gives the brush's plain colour whatever its kind; look in brush for gradient details.
  ui::Color color() const { return brush.color; }
};

class ShapeRecorder : public ui::RecordingPainter {
 public:
  using ui::RecordingPainter::RecordingPainter;
  void Fill(const ui::Path& p, const ui::Brush& b) override {
    ui::RecordingPainter::Fill(p, b);
    shapes.push_back({false, boundsOf(p), b, {}});
  }
  void StrokePath(const ui::Path& p, const ui::Stroke& s, const ui::Brush& b) override {
    ui::RecordingPainter::StrokePath(p, s, b);
    shapes.push_back({true, boundsOf(p), b, s});
  }
  void ClipRect(const ui::Rect& r) override {
    ui::RecordingPainter::ClipRect(r);
    clips.push_back(r);
  }
  std::vector<shape> fills() const {
    std::vector<shape> out;
    for (const shape& s : shapes)
      if (!s.stroke) out.push_back(s);
    return out;
  }
  std::vector<shape> strokes() const {
    std::vector<shape> out;
    for (const shape& s : shapes)
      if (s.stroke) out.push_back(s);
    return out;
  }

  std::vector<shape> shapes;
  std::vector<ui::Rect> clips;

 private:
  // The box covers path points only, so a stroke's width is not added.
  static ui::Rect boundsOf(const ui::Path& p) {
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const auto& e : p.Elems()) {
      // A cubic carries three points, a close none, and other operations one.
      const int n = e.op == ui::Path::Op::Cubic ? 3 : e.op == ui::Path::Op::Close ? 0 : 1;
      for (int k = 0; k < n; k++) {
        x0 = std::min(x0, e.p[k].x), y0 = std::min(y0, e.p[k].y);
        x1 = std::max(x1, e.p[k].x), y1 = std::max(y1, e.p[k].y);
      }
    }
    // Without points the limits keep their inverted start values, which gives an empty rectangle.
    if (x0 > x1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace vf::testing_shapes

#pragma once
// Small chart builders shared by the renderer tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "internal/base/json.h"
#include "internal/engine/result.h"
#include "internal/ui/painter.h"

namespace vf::render {

// Records what was drawn with its bounds, for painter tests.
struct shape {
  std::string kind;  // "fill", "stroke", "rect"
  ui::Rect bounds;
  ui::Color color;   // solid colour, or the first gradient stop
  float width = 0;   // strokes
  bool gradient = false;
  size_t subpaths = 0;
};

class ShapePainter : public ui::RecordingPainter {
 public:
  void Fill(const ui::Path& p, const ui::Brush& b) override { add("fill", p, b, 0); }
  void StrokePath(const ui::Path& p, const ui::Stroke& s, const ui::Brush& b) override { add("stroke", p, b, s.width); }
  void FillRect(const ui::Rect& r, ui::Color c) override { shapes.push_back({"rect", r, c, 0, false, 1}); }
  std::vector<shape> of(std::string_view kind) const {
    std::vector<shape> out;
    for (const shape& s : shapes)
      if (s.kind == kind) out.push_back(s);
    return out;
  }
  std::vector<shape> shapes;

 private:
  void add(const char* kind, const ui::Path& p, const ui::Brush& b, float width) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    size_t moves = 0;
    for (const auto& e : p.Elems()) {
      if (e.op == ui::Path::Op::Move) moves++;
      const int pts = e.op == ui::Path::Op::Cubic ? 3 : e.op == ui::Path::Op::Close ? 0 : 1;
      for (int k = 0; k < pts; k++) {
        x0 = std::min(x0, e.p[k].x), y0 = std::min(y0, e.p[k].y);
        x1 = std::max(x1, e.p[k].x), y1 = std::max(y1, e.p[k].y);
      }
    }
    const bool grad = b.kind != ui::Brush::Kind::Solid;
    shapes.push_back({kind, {x0, y0, x1 - x0, y1 - y0}, grad && !b.stops.empty() ? b.stops[0].color : b.color, width,
                      grad, moves});
  }
};

inline engine::Chart lineChart(std::initializer_list<std::vector<double>> series, std::string type = "line") {
  engine::Chart c;
  c.Type = std::move(type);
  for (const auto& pts : series) c.Series.push_back({.Points = pts});
  return c;
}

// A chart from its JSON form; an invalid text fails the calling test.
inline engine::Chart chartOf(std::string_view text) {
  auto j = json::Parse(text);
  if (!j) {
    ADD_FAILURE() << "bad json: " << text;
    return {};
  }
  auto c = engine::Chart::fromJson(*j);
  if (!c) {
    ADD_FAILURE() << c.error().Message() << ": " << text;
    return {};
  }
  return *c;
}

}  // namespace vf::render

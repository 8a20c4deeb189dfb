#pragma once
// Small chart builders shared by the renderer tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "internal/base/json.h"
#include "internal/engine/result.h"
#include "internal/ui/headless.h"
#include "internal/ui/painter.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf::render {

// Records what was drawn with its bounds (control points included), its
// brush and stroke, and the clip rectangles, for painter tests.
struct shape {
  std::string kind;  // "fill", "stroke", "rect"
  ui::Rect bounds;
  ui::Color color;   // solid colour, or the first gradient stop
  float width = 0;   // strokes
  bool gradient = false;
  size_t subpaths = 0;
  ui::Brush brush;
  ui::Stroke line;
  bool stroke() const { return kind == "stroke"; }
  float cx() const { return bounds.x + bounds.w / 2; }
  float cy() const { return bounds.y + bounds.h / 2; }
};

class ShapePainter : public ui::RecordingPainter {
 public:
  using ui::RecordingPainter::RecordingPainter;
  void Fill(const ui::Path& p, const ui::Brush& b) override {
    ui::RecordingPainter::Fill(p, b);
    add("fill", p, b, {});
  }
  void StrokePath(const ui::Path& p, const ui::Stroke& s, const ui::Brush& b) override {
    ui::RecordingPainter::StrokePath(p, s, b);
    add("stroke", p, b, s);
  }
  void FillRect(const ui::Rect& r, ui::Color c) override {
    ui::RecordingPainter::FillRect(r, c);
    shapes.push_back({"rect", r, c, 0, false, 1, ui::Brush::Solid(c), {}});
  }
  void ClipRect(const ui::Rect& r) override {
    ui::RecordingPainter::ClipRect(r);
    clips.push_back(r);
  }
  std::vector<shape> of(std::string_view kind) const {
    std::vector<shape> out;
    for (const shape& s : shapes)
      if (s.kind == kind) out.push_back(s);
    return out;
  }
  std::vector<shape> fills() const { return of("fill"); }
  std::vector<shape> strokes() const { return of("stroke"); }
  std::vector<shape> shapes;
  std::vector<ui::Rect> clips;

 private:
  void add(const char* kind, const ui::Path& p, const ui::Brush& b, const ui::Stroke& s) {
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
    const ui::Rect box = x0 > x1 ? ui::Rect{} : ui::Rect{x0, y0, x1 - x0, y1 - y0};
    const bool grad = b.kind != ui::Brush::Kind::Solid;
    shapes.push_back({kind, box, grad && !b.stops.empty() ? b.stops[0].color : b.color,
                      std::string_view(kind) == "stroke" ? s.width : 0, grad, moves, b, s});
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

// The set-up of headless view tests: a GUI application, the default skin in
// light mode and Chinese texts; the process-wide look is restored afterwards.
struct ViewTest : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    setSkin("");
    setThemeMode("light");
    setLang("zh");
  }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
    setLang("zh");
  }
};

}  // namespace vf::render

// Progress, ring and chart geometry, recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/barui/test_util.h"

namespace vf::barui {
namespace {

renderState lightState() {
  const Theme t = ThemeFor(false, false);
  return {.theme = t, .pal = t.Palette()};
}

TEST(Progress, LitCounts) {
  struct Case {
    double ratio;
    int n, lit;
  };
  for (const Case& c : std::vector<Case>{{0.25, 10, 3}, {0.5, 10, 5}, {0, 10, 0}, {1, 24, 24}, {0.3, 8, 2}})
    EXPECT_EQ(litOf(c.ratio, c.n), c.lit) << c.ratio << " of " << c.n;
}

TEST(Progress, LEDRowsAndColumnsByPlate) {
  struct Case {
    float w, h;
    int rows, cols;  // 0: nothing painted
  };
  for (const Case& c : std::vector<Case>{
           {16, 16, 0, 0}, {300, 10, 0, 0}, {300, 15, 1, 44}, {300, 16, 2, 44}, {300, 26, 3, 44}, {40, 16, 2, 8},
       }) {
    auto g = ledBarGrid(c.w, c.h);
    EXPECT_EQ(g ? g->rows : 0, c.rows) << c.w << "x" << c.h;
    EXPECT_EQ(g ? g->cols : 0, c.cols) << c.w << "x" << c.h;
  }
  // lit lamps carry a glow, a body and a shine; unlit ones are one square
  ui::RecordingPainter p;
  paintLEDBar(p, {0, 0, 77, 16}, 0.5, ui::Color::Hex(0x00FFFF), false);  // 10 columns, 2 rows
  EXPECT_EQ(p.calls.size(), size_t(5 * 2 * 3 + 5 * 2));
}

TEST(Ring, MatrixLampsAtHalf) {
  ringSpec s{.ratio = 0.5, .matrix = true, .arc = ui::Color::Hex(0x00FFFF)};
  ui::RecordingPainter p;
  paintRing(p, {0, 0, 76, 76}, s);
  // plate and outline, then 11 lit positions (0..10) of 3 discs and 11 unlit
  // squares, on each of the two circles
  EXPECT_EQ(p.calls.size(), size_t(2 + 2 * (11 * 3 + 11)));
}

TEST(Ring, ArcStyles) {
  const ui::Color a = ui::Color::Hex(0x3366CC), b = ui::Color::Hex(0xCC6633);
  auto rec = [](const ringSpec& s, ui::Rect r = {0, 0, 74, 74}) {
    ui::RecordingPainter p;
    paintRing(p, r, s);
    return p.calls;
  };
  auto plain = rec({.ratio = 0.5, .arc = a, .end = a});
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_NE(plain[1].find("stroke path 49"), std::string::npos) << plain[1];
  EXPECT_EQ(plain[1].find("linear"), std::string::npos);
  EXPECT_NE(rec({.ratio = 0.5, .arc = a, .end = b})[1].find("linear"), std::string::npos);
  EXPECT_NE(rec({.ratio = 0.5, .gradient = true, .arc = a, .end = a})[1].find("linear"), std::string::npos);
  EXPECT_EQ(rec({.ratio = 0.005, .arc = a, .end = a}).size(), 1u);  // track only
  EXPECT_TRUE(rec({.ratio = 1, .thickness = 7, .arc = a, .end = a}, {0, 0, 17, 17}).empty());  // c <= 4
}

// Paths recorded with their operations, to tell curves from lines.
struct PathRecorder : ui::RecordingPainter {
  std::vector<ui::Path> strokes, fills;
  void StrokePath(const ui::Path& p, const ui::Stroke& s, const ui::Brush& b) override {
    strokes.push_back(p);
    RecordingPainter::StrokePath(p, s, b);
  }
  void Fill(const ui::Path& p, const ui::Brush& b) override {
    fills.push_back(p);
    RecordingPainter::Fill(p, b);
  }
};

bool hasCubic(const ui::Path& p) {
  return std::any_of(p.Elems().begin(), p.Elems().end(), [](const auto& e) { return e.op == ui::Path::Op::Cubic; });
}

TEST(Chart, Scales) {
  const renderState st = lightState();
  auto chart = [&](const char* props) { return parseChart(Json::parse(props), st); };
  // flat data: y - 1 .. y + 1
  auto flat = chart(R"({"series":[{"points":[{"x":0,"y":5},{"x":1,"y":5}]}]})");
  EXPECT_EQ(flat.ymin, 4);
  EXPECT_EQ(flat.yrange, 2);
  // bars start at 0 and get no bottom pad
  auto bars = chart(R"({"type":"bar","series":[{"points":[{"x":0,"y":10},{"x":1,"y":20}]}]})");
  EXPECT_EQ(bars.ymin, 0);
  EXPECT_DOUBLE_EQ(bars.yrange, 20 + 0.14 * 20);
  // a reference line above the data raises the top
  auto ref = chart(R"({"referenceLine":50,"series":[{"points":[{"x":0,"y":0},{"x":1,"y":10}]}]})");
  ASSERT_TRUE(ref.ref);
  EXPECT_DOUBLE_EQ(ref.ymin + ref.yrange, 50 + 0.14 * 50);
  // xDomain needs two elements; non-numeric ones keep the data's range
  auto dom = chart(R"({"xDomain":[-0.5,"x"],"series":[{"points":[{"x":0,"y":0},{"x":6,"y":1}]}]})");
  EXPECT_EQ(dom.xmin, -0.5);
  EXPECT_EQ(dom.xrange, 6.5);
  EXPECT_EQ(chart(R"({"xDomain":[-3],"series":[{"points":[{"x":0,"y":0},{"x":6,"y":1}]}]})").xmin, 0);
  // unusable points and empty series are dropped
  auto bad = chart(R"({"series":[{"points":[{"x":"1","y":2},3,{"x":1}]},"s",{"points":[{"x":1,"y":2}]}]})");
  ASSERT_EQ(bad.series.size(), 1u);
  EXPECT_EQ(bad.series[0].pts.size(), 1u);
  // area and sparkline fill by default
  EXPECT_TRUE(chart(R"({"type":" Area ","series":[{"points":[{"x":0,"y":1}]}]})").series[0].hasFill);
  EXPECT_FALSE(chart(R"({"type":5,"series":[{"points":[{"x":0,"y":1}]}]})").series[0].hasFill);
}

TEST(Chart, Painting) {
  const renderState st = lightState();
  const ui::Rect r{0, 0, 200, 40};
  auto paint = [&](const char* props) {
    PathRecorder p;
    paintChart(p, r, parseChart(Json::parse(props), st));
    return p;
  };
  const char* three = R"([{"x":0,"y":1},{"x":1,"y":3},{"x":2,"y":2}])";
  auto curve = [&](const char* c) {
    return paint((std::string(R"({"curve":)") + c + R"(,"series":[{"points":)" + three + "}]}").c_str());
  };
  EXPECT_TRUE(hasCubic(curve(R"("monotone")").strokes.at(0)));
  EXPECT_FALSE(hasCubic(curve(R"("Monotone")").strokes.at(0)));
  EXPECT_FALSE(hasCubic(curve(R"(" monotone ")").strokes.at(0)));
  // sparkline: smoothed, filled, and an end dot (halo then dot)
  auto spark = paint((std::string(R"({"type":"sparkline","series":[{"points":)") + three + "}]}").c_str());
  EXPECT_TRUE(hasCubic(spark.strokes.at(0)));
  EXPECT_EQ(spark.fills.size(), 3u);
  // a single bar is centred in the full width
  auto one = paint(R"({"type":"bar","series":[{"points":[{"x":0,"y":4}]}]})");
  ASSERT_EQ(one.fills.size(), 1u);
  const auto& e = one.fills[0].Elems();
  float minX = 1e9, maxX = -1e9;
  for (const auto& el : e)
    for (int k = 0; k < 3; k++)
      if (el.op != ui::Path::Op::Close && (k == 0 || el.op == ui::Path::Op::Cubic)) {
        minX = std::min(minX, el.p[k].x);
        maxX = std::max(maxX, el.p[k].x);
      }
  EXPECT_NEAR((minX + maxX) / 2, 100, 0.01);
  EXPECT_NEAR(maxX - minX, 28, 0.01);  // 0.64 x 200 capped at 28
  // a bar chart draws only its first series; a one-point line draws nothing
  auto two = paint(R"({"type":"bar","series":[{"points":[{"x":0,"y":1},{"x":1,"y":2}]},{"points":[{"x":0,"y":9}]}]})");
  EXPECT_EQ(two.fills.size(), 2u);
  EXPECT_TRUE(paint(R"({"series":[{"points":[{"x":0,"y":1}]}]})").strokes.empty());
  // the reference line is dashed, at the top of the data range
  auto ref = paint(R"({"referenceLine":{"value":3,"color":"danger"},"series":[{"points":[{"x":0,"y":0},{"x":1,"y":3}]}]})");
  ASSERT_GE(ref.strokes.size(), 1u);
  EXPECT_NEAR(ref.strokes[0].Elems()[0].p[0].y, 40 * (1 - 3.42 / 3.84), 0.01);
}

}  // namespace
}  // namespace vf::barui

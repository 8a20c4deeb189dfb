// The plot style painters, through a painter that records shapes.
#include "render/plot_paint.h"

#include <gtest/gtest.h>

#include "render/render_test_util.h"

namespace vf::render {
namespace {

const ui::Rect box{10, 20, 300, 100};

palette lightPalette() {
  palette p;
  p.muted = ui::Color::Hex(0x625F59);
  return p;
}

ShapePainter painted(const engine::Chart& c, std::string_view style, bool spark = false, ui::Rect r = box) {
  ShapePainter p;
  const scaled s = scale(&c, false);
  paint(p, c, normStyle(&c, style), xsFor(&c, normStyle(&c, style), s), spark, r, s, ui::Color::Hex(0x23537A),
        lightPalette());
  return p;
}

TEST(PlotPaint, BarsStandOnTheDomainBottomInSlots) {
  // 10 and 12 scale to the domain 9..13: the bars reach the bottom edge, not zero
  engine::Chart one = lineChart({{10, 12}});
  ASSERT_EQ(scale(&one, false).y.low, 9);
  auto bars = painted(one, "bar").of("fill");
  ASSERT_EQ(bars.size(), 2u);
  for (const shape& b : bars) EXPECT_FLOAT_EQ(b.bounds.Bottom(), box.Bottom());
  EXPECT_FLOAT_EQ(bars[0].bounds.y, box.y + 0.75f * box.h);  // 10 is a quarter up
  EXPECT_EQ(bars[0].color.a, 217);                           // alpha x 0.85

  // three series: each band holds three slots, each bar 1 px short on both sides
  engine::Chart three = lineChart({{1, 2}, {2, 3}, {3, 4}});
  auto slots = painted(three, "bar").of("fill");
  ASSERT_EQ(slots.size(), 6u);
  const float band = 0.7f / 2 * box.w, slot = band / 3;
  const float left = box.x + 0.15f / 2 * box.w;
  for (int i = 0; i < 3; i++) {
    const shape& b = slots[size_t(i) * 2];  // point 0 of series i
    EXPECT_NEAR(b.bounds.x, left + float(i) * slot + 1, 1e-3) << i;
    EXPECT_NEAR(b.bounds.w, slot - 2, 1e-3) << i;
  }
}

TEST(PlotPaint, StripesStartTwoAndEightPixelsDown) {
  ShapePainter p;
  seriesLine l{.color = ui::Color::Hex(0x2A7B62), .xs = {0.5f}, .ys = {0.1f}};
  drawBars(p, box, {l}, 1, BarLook::Striped);
  auto rects = p.of("rect");
  ASSERT_EQ(rects.size(), 3u);  // the bar and two stripes
  const float top = rects[0].bounds.y;
  EXPECT_FLOAT_EQ(rects[0].bounds.h, 10);
  EXPECT_FLOAT_EQ(rects[1].bounds.y - top, 2);
  EXPECT_FLOAT_EQ(rects[2].bounds.y - top, 8);
  EXPECT_FLOAT_EQ(rects[2].bounds.Bottom(), box.Bottom());  // clipped to the bar
  EXPECT_EQ(rects[1].color, ui::Color::Hex(0xFFFFFF, 115));
}

TEST(PlotPaint, AreaFillsOnlyAnUndashedFirstSeries) {
  engine::Chart c = lineChart({{1, 3, 2}, {2, 1, 3}});
  auto filled = painted(c, "area");
  ASSERT_EQ(filled.of("fill").size(), 1u);
  EXPECT_TRUE(filled.of("fill")[0].gradient);
  EXPECT_EQ(filled.of("stroke").size(), 2u);

  c.Series[0].Dashed = true;
  auto dashed = painted(c, "area");
  EXPECT_TRUE(dashed.of("fill").empty());  // no series gets the fill
  auto strokes = dashed.of("stroke");
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_FLOAT_EQ(strokes[0].width, 1.6f);
  EXPECT_GT(strokes[0].subpaths, 10u);  // dashes
}

TEST(PlotPaint, GridStyleMarksLastPointPastTwenty) {
  auto markers = [](size_t n, bool spark) {
    std::vector<double> v;
    for (size_t i = 0; i < n; i++) v.push_back(double(i % 7));
    engine::Chart c = lineChart({v});
    size_t dots = 0;
    for (const shape& s : painted(c, "grid", spark).of("fill"))
      if (!s.gradient) dots++;
    return dots;
  };
  EXPECT_EQ(markers(25, false), 2u);  // halo and dot on the last point
  EXPECT_EQ(markers(20, false), 20u);
  EXPECT_EQ(markers(10, true), 3u);  // the spark background, halo and dot
}

TEST(PlotPaint, DotsAndSinglePoints) {
  engine::Chart one = lineChart({{5}}, "dot");
  auto p = painted(one, "");
  EXPECT_TRUE(p.of("stroke").empty());
  ASSERT_EQ(p.of("fill").size(), 1u);
  EXPECT_FLOAT_EQ(p.of("fill")[0].bounds.w, 8);
  // a line of one point draws nothing
  engine::Chart single = lineChart({{5}});
  EXPECT_TRUE(painted(single, "line").shapes.empty());
}

TEST(PlotPaint, Candles) {
  engine::Chart c;
  c.Type = "candle";
  c.Candles = {{10, 12, 9, 11}, {11, 11.5, 8, 9}, {10, 10.5, 9.5, 10}};
  auto p = painted(c, "candle");
  auto bodies = p.of("fill");
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0].color, candleUp);
  EXPECT_EQ(bodies[1].color, candleDown);
  EXPECT_NEAR(bodies[2].bounds.h, 1.5, 1e-3);  // open = close
  // a rising hollow candle is four edges and its wick
  auto hollow = painted(c, "hollow");
  EXPECT_EQ(hollow.of("fill").size(), 1u);
  EXPECT_EQ(hollow.of("stroke").size(), 3u + 8u);
  // the close line runs through the closes in the accent colour
  auto close = painted(c, "close").of("stroke");
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].color, ui::Color::Hex(0x23537A));
}

TEST(PlotPaint, LastPriceLine) {
  engine::Chart c = lineChart({{1, 2, 3}});
  const scaled s = scale(&c, false);
  ShapePainter p;
  lastPriceLine(p, c, box, s);
  auto st = p.of("stroke");
  ASSERT_EQ(st.size(), 1u);
  EXPECT_FLOAT_EQ(st[0].bounds.w, 300 - 4);  // dashes of 6 every 10: the last ends at 296
  EXPECT_FLOAT_EQ(st[0].bounds.y, box.y + (1 - s.series[0].ys.back()) * box.h);
  engine::Chart candle;
  candle.Type = "candle";
  candle.Candles = {{1, 2, 0, 1}};
  ShapePainter none;
  lastPriceLine(none, candle, box, scale(&candle, false));
  EXPECT_TRUE(none.shapes.empty());
}

}  // namespace
}  // namespace vf::render

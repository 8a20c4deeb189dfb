// Chart scaling: nice domains, tick labels, x positions and axis ticks.
#include "render/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/render_test_util.h"

namespace vf::render {
namespace {

// Joins the labels with single spaces, so a whole axis compares as one string.
std::string labelsOf(const std::vector<tick>& ts) {
  std::string out;
  for (const tick& t : ts) out += (out.empty() ? "" : " ") + t.label;
  return out;
}

TEST(Scale, DomainsAndTickLabels) {
  struct Case {
    std::vector<double> vals;
    double low, high;
    const char* labels;
  };
  // Each row runs the full path of padding, widening and ticks. For 0 and 10 the pad is 0.8, so
  // -0.8..10.8 widens by step 2 to -2..12 and then by step 5 to -5..15, where it settles. The last
  // row shows that only -3 and 5 set the range.
  for (const Case& c : std::vector<Case>{
           {{100, 100}, 99, 101, "99.0 99.5 100.0 100.5 101.0"},
           {{0, 0}, -0.6, 0.6, "-0.6 -0.4 -0.2 0.0 0.2 0.4 0.6"},
           {{0, 10}, -5, 15, "-5 0 5 10 15"},
           {{0, 100}, -50, 150, "-50 0 50 100 150"},
           {{3, 7}, 2, 8, "2 4 6 8"},
           {{1000, 1234}, 900, 1300, "900 1000 1100 1200 1300"},
           {{0.001, 0.004}, 0, 0.005, "0.000 0.001 0.002 0.003 0.004 0.005"},
           {{-3, NAN, 5, INFINITY}, -4, 6, "-4 -2 0 2 4 6"},
       }) {
    engine::Chart ch = lineChart({c.vals});
    scaled s = scale(&ch, false);
    ASSERT_FALSE(s.empty);
    EXPECT_NEAR(s.y.low, c.low, 1e-12) << c.labels;
    EXPECT_NEAR(s.y.high, c.high, 1e-12) << c.labels;
    EXPECT_EQ(labelsOf(s.ticks), c.labels);
    // The widened bounds are multiples of the step, so the outer ticks sit exactly on the plot's
    // edges.
    EXPECT_FLOAT_EQ(s.ticks.front().pos, 0);
    EXPECT_FLOAT_EQ(s.ticks.back().pos, 1);
  }
}

// The step factor turns at sqrt(2), sqrt(10) and sqrt(50) of a power of ten:
// a step just past each turn takes the larger factor, one just short of it
// the smaller.
TEST(Scale, TickStepsTurnAtTheNiceFactorThresholds) {
  struct Case {
    double high;  // domain 0..high; four ticks wanted, so the raw step is high / 4
    const char* labels;
  };
  // These domains go straight to ticksOf without niceDomain, so the last tick may stop short of
  // the top: 5.7 takes step 2 and ends at 4.
  for (const Case& c : std::vector<Case>{
           {5.6, "0 1 2 3 4 5"},              // step 1.40
           {5.7, "0 2 4"},                    // 1.425
           {5.9, "0 2 4"},                    // 1.475
           {0.59, "0.0 0.2 0.4"},             // 0.1475
           {590, "0 200 400"},                // 147.5
           {12.6, "0 2 4 6 8 10 12"},         // 3.15
           {12.7, "0 5 10"},                  // 3.175
           {28.2, "0 5 10 15 20 25"},         // 7.05
           {28.4, "0 10 20"},                 // 7.1
       }) {
    EXPECT_EQ(labelsOf(ticksOf({0, c.high})), c.labels) << c.high;
  }
}

TEST(Scale, EmptyCharts) {
  EXPECT_TRUE(scale(nullptr, false).empty);
  engine::Chart none;
  EXPECT_TRUE(scale(&none, false).empty);
  engine::Chart blank = lineChart({{}, {}});
  EXPECT_TRUE(scale(&blank, false).empty);
  // Unlike the cases above, this chart has a point count of 3 and is found empty only after no
  // finite value has set the range.
  engine::Chart nan = lineChart({{NAN, INFINITY, -INFINITY}});
  EXPECT_TRUE(scale(&nan, false).empty);
}

TEST(Scale, PositionsSeriesAndBands) {
  // A lone point sits in the middle, since spreading over n - 1 would divide by zero.
  engine::Chart one = lineChart({{4}});
  EXPECT_EQ(scale(&one, false).xs, std::vector<float>{0.5f});
  engine::Chart mixed = lineChart({{1, 2}, {}, {1, 2, 3, 4, 5}});
  // An unreadable colour must fall back to the palette. The chart is scaled for the light theme,
  // where the palette colours are expected unchanged.
  mixed.Series[0].Color = "not a colour";
  mixed.Series[2].Dashed = true;
  scaled s = scale(&mixed, false);
  ASSERT_EQ(s.series.size(), 2u);  // the empty series is skipped
  EXPECT_EQ(s.series[0].xs, (std::vector<float>{0, 1}));
  EXPECT_EQ(s.series[1].xs.back(), 1.f);
  EXPECT_TRUE(s.series[1].dashed);
  // colours follow the chart's series index, the empty one included
  EXPECT_EQ(s.series[0].color, seriesPalette[0]);
  EXPECT_EQ(s.series[1].color, seriesPalette[2]);

  engine::Chart candles;
  candles.Type = "candle";
  for (int i = 0; i < 5; i++) candles.Candles.push_back({10, 12, 9, 11});
  s = scale(&candles, false);
  ASSERT_EQ(s.bands.size(), 5u);
  // Slot 0 of 5 runs from 0.15 / 5 to 0.85 / 5, and slot 1 starts at 1.15 / 5.
  EXPECT_NEAR(s.bands[0].lo, 0.03, 1e-6);
  EXPECT_NEAR(s.bands[0].hi, 0.17, 1e-6);
  EXPECT_NEAR(s.bands[1].lo, 0.23, 1e-6);
  for (int i = 0; i < 5; i++) EXPECT_NEAR(s.xs[size_t(i)], 0.1 + 0.2 * i, 1e-6);
  // Candle charts return before the series are built.
  EXPECT_TRUE(s.series.empty());

  engine::Chart bars = lineChart({{1, 2, 3, 4}});
  scaled b = scale(&bars, false);
  // Eighths are exact in float, so these centres can be compared for equality; the thirds of the
  // line style below need a tolerance.
  EXPECT_EQ(xsFor(&bars, "bar", b), (std::vector<float>{0.125f, 0.375f, 0.625f, 0.875f}));
  EXPECT_EQ(xsFor(&bars, "stripe", b), xsFor(&bars, "bar", b));
  EXPECT_NEAR(xsFor(&bars, "line", b)[1], 1.0 / 3, 1e-6);
}

TEST(Scale, AxisTicksPickEvenIndexes) {
  // Labels are the indexes themselves, so the result shows which positions were picked. The label
  // count is separate to allow a mismatch.
  auto indexes = [](size_t n, size_t labels) {
    std::vector<float> xs;
    std::vector<std::string> ls;
    for (size_t i = 0; i < n; i++) xs.push_back(float(i));
    for (size_t i = 0; i < labels; i++) ls.push_back(std::to_string(i));
    std::string out;
    for (const tick& t : axisTicks(xs, ls, 6)) out += (out.empty() ? "" : " ") + t.label;
    return out;
  };
  // The step is 11 / 5 = 2, which ends at 10; that is one short of the end, within half a step, so
  // 11 replaces it.
  EXPECT_EQ(indexes(12, 12), "0 2 4 6 8 11");
  // The step is 29 / 5 = 5, which ends at 25; 29 is four further, more than half a step, so it is
  // added as a seventh tick.
  EXPECT_EQ(indexes(30, 30), "0 5 10 15 20 25 29");
  EXPECT_EQ(indexes(3, 3), "0 1 2");
  EXPECT_EQ(indexes(1, 1), "0");
  EXPECT_EQ(indexes(6, 5), "");
  EXPECT_EQ(indexes(0, 0), "");
}

TEST(Scale, FormatValueAndStyles) {
  EXPECT_EQ(formatValue(3.14159, {0, 5}), "3.1416");
  EXPECT_EQ(formatValue(12.3456, {0, 50}), "12.35");
  // The width of the domain is checked before the size of the value, so the same number loses its
  // decimals here.
  EXPECT_EQ(formatValue(12.3456, {0, 200}), "12");
  engine::Chart line = lineChart({{1}}), dot = line, candle;
  dot.Type = "dot";
  candle.Type = "candle";
  // A style that belongs only to the other kind of chart falls back to the chart's own default.
  EXPECT_EQ(normStyle(&line, "candle"), "line");
  EXPECT_EQ(normStyle(&candle, "area"), "candle");
  EXPECT_EQ(normStyle(&candle, "ohlc"), "ohlc");
  EXPECT_EQ(normStyle(&dot, ""), "dot");
  EXPECT_EQ(normStyle(&line, "stripe"), "stripe");
  EXPECT_EQ(normStyle(nullptr, ""), "line");
}

}  // namespace
}  // namespace vf::render

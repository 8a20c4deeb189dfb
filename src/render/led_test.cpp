// The LED painters: the hash, the dot rows of rings, donut and gauge, the
// matrix progress bar's stacking and grid, the clock's glyph columns and the
// contribution grid's cells and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <set>
#include <string>

#include "look/theme_adapt.h"
#include "render/led.h"
#include "render/led_bar.h"
#include "render/led_clock.h"
#include "render/led_contrib.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {


using ui::Color;

// One fixed time for every painter here, so two paints with the same arguments can be compared
// call by call.
constexpr double FrameTime = 1'700'000'000.25;

// Leaves alpha out, because the painters express brightness partly through it; tests that care
// about alpha compare it apart.
bool sameRgb(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
// Unlit dots are white discs at the given alpha.
bool isUnlit(const shape& s, float alpha) {
  // The expected alpha goes through Alpha() as well, so both sides are rounded alike and exact
  // equality holds.
  return !s.stroke() && s.brush.kind == ui::Brush::Kind::Solid && sameRgb(s.color, Color::Hex(0xFFFFFF)) &&
         s.color.a == Color::Hex(0xFFFFFF).Alpha(alpha).a;
}

// ledHash keeps the low 24 bits of the 64-bit output and divides by 2^24 (16777216), which gives a
// double in [0, 1) without rounding. The expected values are therefore compared exactly.
TEST(Led, HashMatchesSplitMix64) {
  // SplitMix64's published first outputs for the states 0 and 1234567, and
  // values computed apart with arbitrary-precision integers for seeds past 2^32.
  EXPECT_EQ(ledHash(0), double(0xE220A8397B1DCDAFULL & 0xFFFFFF) / 16777216);
  EXPECT_EQ(ledHash(1234567), double(6457827717110365317ULL & 0xFFFFFF) / 16777216);
  // SplitMix64 adds this constant to its state at each step, so the seed here yields the second
  // output of the sequence that starts at 1234567.
  EXPECT_EQ(ledHash(1234567 + 0x9E3779B97F4A7C15ULL), double(3203168211198807973ULL & 0xFFFFFF) / 16777216);
  EXPECT_EQ(ledHash((3ULL * 221568279 + 7681033672) ^ (5ULL * 135447641 + 2863750124)), 0.8442845344543457);
  EXPECT_EQ(ledHash((6ULL * 221568279 + 5908487440) ^ (9ULL * 135447641 + 2321959560)), 0.9869823455810547);
  // The seed is 2^63 + 5: its top bit is set, so a signed shift or conversion inside the hash
  // would show here.
  EXPECT_EQ(ledHash(9223372036854775813ULL), 0.3254270553588867);

  // The distance is taken the shorter way round: from 0 to 2π - 0.1 it is 0.1, not 6.18. No result
  // can pass π, the case on the next line.
  EXPECT_NEAR(angularDist(0, 2 * std::numbers::pi - 0.1), 0.1, 1e-12);
  EXPECT_NEAR(angularDist(std::numbers::pi, 0), std::numbers::pi, 1e-12);
  EXPECT_NEAR(angularDist(0.2, 0.5), 0.3, 1e-12);
}

TEST(Led, RingArcRowsAndLaps) {
  const Color c = Color::Hex(0x22C55E);
  // The stroke's thickness decides how many concentric rows of dots fit: 5 gives one, 8 two and 12
  // three.
  for (auto [thick, rows] : {std::pair{5.f, 1}, std::pair{8.f, 2}, std::pair{12.f, 3}}) {
    ShapePainter p(FrameTime);
    paintMatrixRingArc(p, 0, 100, 100, 40, thick, 0, c);
    EXPECT_GE(p.requestedFps, 30) << "an empty ring still animates";
    std::set<int> radii;
    for (const shape& s : p.shapes) {
      ASSERT_TRUE(isUnlit(s, 0.065f));
      // Distances from the centre are rounded to tenths of a pixel, so float error doesn't split
      // one row into several radii. At 0 % each shape is a single unlit dot, so counting radii
      // counts rows.
      radii.insert(int(std::lround(std::hypot(s.cx() - 100, s.cy() - 100) * 10)));
    }
    EXPECT_EQ(radii.size(), size_t(rows)) << thick;
  }
  ShapePainter none(FrameTime);
  // A radius of 4 can't hold a stroke 12 thick: nothing is painted, and no frames are asked for
  // either, although the value is 50 %.
  paintMatrixRingArc(none, 0, 100, 100, 4, 12, 50, c);
  EXPECT_TRUE(none.shapes.empty());
  EXPECT_EQ(none.requestedFps, 0);

  // 150 %: every dot lit; the half that the second lap covers (12 to 6
  // o'clock) brighter than at 100 %, the other half unchanged.
  auto half = [&](double pct, bool right) {
    ShapePainter p(FrameTime);
    paintMatrixRingArc(p, 0, 100, 100, 40, 12, pct, c);
    std::vector<std::string> calls;
    double alpha = 0;
    for (size_t k = 0; k < p.shapes.size(); k++) {
      // Checked before the filter below, so it covers both halves of the ring at 100 % as well as
      // at 150 %.
      EXPECT_FALSE(isUnlit(p.shapes[k], 0.065f));
      if ((p.shapes[k].cx() > 99.99f) != right) continue;  // 12 and 6 o'clock belong to the covered half
      // calls[k] is the recorded call for shapes[k]; the two lists run in parallel.
      calls.push_back(p.calls[k]);
      alpha += p.shapes[k].color.a;
    }
    return std::pair{calls, alpha};
  };
  // Both paints use the same frame time, so wave and flicker are equal and the uncovered half must
  // match call for call.
  EXPECT_EQ(half(150, false).first, half(100, false).first);
  // Brightness is judged by the sum of alpha, which grows with brighter dots and with added halos
  // alike.
  EXPECT_GT(half(150, true).second, half(100, true).second);
}

TEST(Led, DonutSlicesAndSelection) {
  const std::vector<Color> colors = {Color::Hex(0xFF0000), Color::Hex(0x0000FF)};
  auto paint = [&](std::vector<double> values, int selected) {
    ShapePainter p(FrameTime);
    paintMatrixDonut(p, values, colors, selected, 0, 0, 200, 200, 0.3f);
    return p;
  };
  EXPECT_EQ(paint({0, 0}, -1).shapes.size(), 2u);  // the housing alone
  // The box is 200 x 200, so its centre is (100, 100); an unlit dot at x = 100 with a smaller y
  // lies on the 12 o'clock ray, where the first slice begins and the last one ends.
  auto unlitAtTop = [](const ShapePainter& p) {
    for (const shape& s : p.shapes)
      if (isUnlit(s, 0.06f) && std::fabs(s.cx() - 100) < 0.01f && s.cy() < 100) return true;
    return false;
  };
  auto anyUnlit = [](const ShapePainter& p) {
    for (const shape& s : p.shapes)
      if (isUnlit(s, 0.06f)) return true;
    return false;
  };
  EXPECT_FALSE(anyUnlit(paint({5}, -1)));     // one slice: no gaps
  EXPECT_TRUE(unlitAtTop(paint({1, 3}, -1)));  // two: a gap where they meet at 12 o'clock

  // Selecting slice 1 dims slice 0 and brightens slice 1.
  auto alphaOf = [](const ShapePainter& p, Color c) {
    double sum = 0;
    for (const shape& s : p.shapes)
      if (sameRgb(s.color, c)) sum += s.color.a;
    return sum;
  };
  const auto none = paint({1, 3}, -1), one = paint({1, 3}, 1);
  // Each slice is compared with itself in the unselected picture, never with the other slice:
  // values 1 and 3 cover a quarter and three quarters, so their sums differ anyway.
  EXPECT_LT(alphaOf(one, colors[0]), 0.5 * alphaOf(none, colors[0]));
  EXPECT_GT(alphaOf(one, colors[1]), alphaOf(none, colors[1]));
}

TEST(Led, GaugeLightsItsFraction) {
  ShapePainter p(FrameTime);
  paintMatrixGauge(p, 0, 0, 200, 200, 0.5, Color::Hex(0xF97316));
  int lit = 0, unlit = 0;
  for (const shape& s : p.shapes) {
    // Skips edge lines and the opaque housing, leaving only what belongs to dots.
    if (s.stroke() || s.color == Color::Hex(0x05070B)) continue;
    if (isUnlit(s, 0.065f)) {
      unlit++;
      EXPECT_GE(s.cx(), 100 - 0.01f);  // past the top: the second half of the arc
    } else if (sameRgb(s.color, Color::Hex(0xF97316))) {
      lit++;
      // Lit shapes may reach 4 px past the centre line, which leaves room for a dot at the very
      // top; unlit ones on the other side get only float tolerance.
      EXPECT_LE(s.cx(), 100 + 4.f);
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_GT(unlit, 0);
  ShapePainter empty(FrameTime);
  paintMatrixGauge(empty, 0, 0, 200, 200, 0, Color::Hex(0xF97316));
  // At 0 the arc must still be drawn, but with unlit dots alone, so a wave or flicker can't light
  // anything by itself.
  for (const shape& s : empty.shapes)
    if (!s.stroke() && s.color != Color::Hex(0x05070B)) {
      EXPECT_TRUE(isUnlit(s, 0.065f));
    }
}

engine::Progress item(double v, double max, std::string unit = "") {
  return {.Value = v, .Max = max, .Unit = std::move(unit)};
}

TEST(LedBar, Stacking) {
  // One table row feeds three functions: matrixIsStacked, matrixTotal and matrixSegments.
  struct Case {
    engine::BarStyle st;
    std::vector<engine::Progress> items;
    bool stacked;
    // The value that fills the whole bar. An explicit Total wins; otherwise the rows show 100 for
    // shared maxima, percentages and zero values, and the sum once the items exceed their maximum
    // (60 + 50 = 110).
    double total;
    // Start and end of each run as fractions of the total, each run starting where the one before
    // ended. With a total of 500, items 100 and 200 give 0 to 0.2 and 0.2 to 0.6. Items that are
    // all zero give no runs.
    std::vector<std::pair<float, float>> runs;
  };
  // Stacking and geometry are separate answers. Different units (GB and TB) or Stacked = false
  // turn the flag off, yet the runs stay the same as in the stacked case; a sum above the common
  // maximum turns it off too.
  for (const Case& c : std::vector<Case>{
           {{}, {item(30, 100, "GB"), item(70, 100, "GB")}, true, 100, {{0, 0.3f}, {0.3f, 1}}},
           {{}, {item(30, 100, "GB"), item(70, 100, "TB")}, false, 100, {{0, 0.3f}, {0.3f, 1}}},
           {{}, {item(20, 0, "%"), item(30, 0, "%")}, true, 100, {{0, 0.2f}, {0.2f, 0.5f}}},
           {{}, {item(20, 0), item(30, 0), item(50, 0)}, true, 100, {{0, 0.2f}, {0.2f, 0.5f}, {0.5f, 1}}},
           {{.Total = 500}, {item(100, 0), item(200, 0)}, true, 500, {{0, 0.2f}, {0.2f, 0.6f}}},
           {{.Total = 500, .Stacked = false}, {item(100, 0), item(200, 0)}, false, 500, {{0, 0.2f}, {0.2f, 0.6f}}},
           {{}, {item(60, 100), item(50, 100)}, false, 110, {{0, 60 / 110.f}, {60 / 110.f, 1}}},
           {{}, {item(60, 0)}, false, 100, {{0, 0.6f}}},
           {{}, {item(0, 0), item(0, 0)}, false, 100, {}},
       }) {
    EXPECT_EQ(matrixIsStacked(c.st, c.items), c.stacked) << c.items.size();
    const double total = matrixTotal(c.st, c.items);
    EXPECT_EQ(total, c.total);
    const auto runs = matrixSegments(c.items, total);
    // Must stop the test on a mismatch, because the loop below indexes the expected runs by the
    // actual count.
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
      EXPECT_FLOAT_EQ(runs[i].startFrac, c.runs[i].first);
      EXPECT_FLOAT_EQ(runs[i].endFrac, c.runs[i].second);
      // The items carry no colour of their own, so each run takes the palette entry at its index.
      EXPECT_EQ(runs[i].color, matrixPalette[i]);
    }
  }
  palette p;
  // Only chip is set, since it is the one palette entry the checks below compare with; the tint
  // comes from ref and the default panel is a fixed dark colour.
  p.chip = Color::Hex(0x123456);
  const Color ref = Color::Hex(0xFF0000);
  EXPECT_FALSE(matrixTrackStyle("none", p, ref).hasPanel);
  EXPECT_EQ(matrixTrackStyle("tint", p, ref).panel, ref.Alpha(0.1f));
  EXPECT_EQ(matrixTrackStyle("neutral", p, ref).panel, p.chip);
  EXPECT_FALSE(matrixTrackStyle("neutral", p, ref).darkPanel);
  EXPECT_EQ(matrixTrackStyle("", p, ref).panel, Color::Hex(0x05070B));
  EXPECT_TRUE(matrixTrackStyle("", p, ref).darkPanel);
}

TEST(LedBar, GridColumnsAndSegments) {
  const Color muted = Color::Hex(0x777777);
  {
    ShapePainter p(FrameTime);  // 300 x 60, 7 rows: pitch 48 / 7, round(284 / 6.86) = 41 columns
    paintMatrixBar(p, 7, 0, {}, false, true, true, 0, 0, 300, 60, 1, {}, muted);
    // Without a panel and without runs each dot is one shape, so the count is exactly rows times
    // columns.
    EXPECT_EQ(p.shapes.size(), 7u * 41);
    EXPECT_EQ(p.requestedFps, 0);  // nothing lit, nothing to animate
  }
  const Color a = Color::Hex(0xFF0000), b = Color::Hex(0x0000FF);
  const std::vector<matrixSegment> runs = {{a, 0, 0.25f}, {b, 0.25f, 1}};
  // 10 columns: the centre of column 2 lies on 0.25 and belongs to the earlier run.
  ShapePainter p(FrameTime);
  paintMatrixBar(p, 5, 10, runs, true, true, false, 0, 0, 216, 60, 1, Color::Hex(0x05070B), muted);
  EXPECT_EQ(p.requestedFps, 0);  // not animated
  // 216 less 8 on either side leaves 200 for 10 columns, 20 each. Column 2 is centred at 2.5 x 20
  // + 8 = 58, and 2.5 / 10 is 0.25, exactly where the two runs meet.
  const float colX = (float(2) + 0.5f) * 20 + 8;
  // Guards against a loop that matches no shape at all and would pass without having checked
  // anything.
  bool sawA = false;
  for (const shape& s : p.fills()) {
    if (std::fabs(s.cx() - colX) > 0.01f) continue;
    sawA = sawA || sameRgb(s.color, a);
    EXPECT_FALSE(sameRgb(s.color, b));
  }
  EXPECT_TRUE(sawA);

  // Animated with lit dots: frames wanted; the picture follows the frame time.
  auto shapesAt = [&](double t, bool animate) {
    ShapePainter r(t);
    paintMatrixBar(r, 5, 10, runs, true, true, animate, 0, 0, 216, 60, 1, Color::Hex(0x05070B), muted);
    EXPECT_EQ(r.requestedFps, animate ? 30 : 0);
    return r.calls;
  };
  // Equal times must give equal calls: the animation is a function of the frame time and keeps no
  // state between paints.
  EXPECT_EQ(shapesAt(FrameTime, true), shapesAt(FrameTime, true));
  EXPECT_NE(shapesAt(FrameTime, true), shapesAt(FrameTime + 0.5, true));
  EXPECT_EQ(shapesAt(FrameTime, false), shapesAt(FrameTime + 0.5, false));
  // A run too short to light any column asks for nothing.
  ShapePainter tiny(FrameTime);
  // With 41 columns the first centre lies at 0.5 / 41 = 0.0122, beyond the run's end at 0.01, so
  // no column is lit despite animate being true.
  const std::vector<matrixSegment> sliver = {{a, 0, 0.01f}};
  paintMatrixBar(tiny, 5, 41, sliver, true, true, true, 0, 0, 300, 60, 1, Color::Hex(0x05070B), muted);
  EXPECT_EQ(tiny.requestedFps, 0);
}

TEST(LedClock, ColumnsAndSize) {
  std::tm t{};
  t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
  EXPECT_EQ(matrixClockText(t, false), "09:05");
  EXPECT_EQ(matrixClockText(t, true), "09:05:07");
  const matrixClockColumns c = matrixClockColumnsOf("09:05");
  // One leading blank, six columns per digit and two per colon account for both counts: 1 + 4 x 6
  // + 2 = 27 here and 1 + 6 x 6 + 2 x 2 = 41 with seconds.
  EXPECT_EQ(c.bits.size(), 27u);
  EXPECT_EQ(matrixClockColumnsOf("12:34:56").bits.size(), 41u);
  // "0" starts after the blank column: its left column has rows 1 to 5 lit.
  EXPECT_EQ(c.bits[0], 0);
  EXPECT_EQ(c.bits[1], 0b0111110);
  EXPECT_EQ(c.bits[13], 0b0110110);  // the colon's middle column: rows 1, 2, 4, 5
  // The colon's dots are marked apart from the digits'. Index 13 follows the leading blank and two
  // digits (1 + 2 x 6); the column before it is only a gap.
  EXPECT_TRUE(c.colon[13]);
  EXPECT_FALSE(c.colon[12]);
  // A character without a glyph gives seven empty rows rather than an error.
  EXPECT_EQ(matrixGlyph('x'), (std::array<uint8_t, 7>{}));

  struct Case {
    size_t columns;
    bool full;
    // The space on offer, not a hard limit: 27 columns offered a width of 80 still take 96. A
    // width of 0 leaves the choice to the function, and the full page ignores 150 and takes 348.
    float width, height;
    ui::Size want;
  };
  for (const Case& k : std::vector<Case>{
           {27, false, 150, 150, {150, 62}},
           {27, false, 80, 150, {96, 48}},
           {27, true, 150, 150, {348, 128}},
           {27, false, 0, 100, {180, 72}},
           {41, false, 600, 300, {516, 128}},
           {60, false, 0, 300, {540, 128}},
       }) {
    const ui::Size s = matrixClockSize(k.columns, k.full, k.width, k.height);
    EXPECT_NEAR(s.w, k.want.w, 0.01) << k.columns << " " << k.width;
    EXPECT_NEAR(s.h, k.want.h, 0.01) << k.columns << " " << k.width;
  }
}

engine::ContribSpec cells(size_t n, double value, std::string color = "") {
  engine::ContribSpec s;
  // The dates are bare indexes, not calendar days, so these tests depend on cell positions alone.
  for (size_t i = 0; i < n; i++) s.Cells.push_back({.Date = std::to_string(i), .Value = value});
  s.Color = std::move(color);
  return s;
}

TEST(LedContrib, WeeksAndCells) {
  const engine::ContribSpec many = cells(400, 1);
  // A card keeps 20 weeks and the page 52, both from the end of the record: 20 x 7 = 140 cells, so
  // the first kept one is 400 - 140 = 260.
  const matrixContribGrid card = matrixContribGridOf(many, false), page = matrixContribGridOf(many, true);
  EXPECT_EQ(card.columns, 20);
  EXPECT_EQ(card.values.size(), 140u);
  EXPECT_EQ(card.first, 260u);
  EXPECT_EQ(page.columns, 52);
  EXPECT_EQ(page.values.size(), 364u);
  engine::ContribSpec few = cells(30, 2);
  // Weeks is an upper bound: 30 cells fill only five columns (30 / 7 rounded up), the last of them
  // partly.
  few.Weeks = 10;
  few.Cells[3].Value = 8;
  EXPECT_EQ(matrixContribGridOf(few, false).columns, 5);
  EXPECT_EQ(matrixContribGridOf(few, false).max, 8);
  few.Max = 20;
  // A Max in the spec replaces the largest value found, here 20 instead of 8.
  EXPECT_EQ(matrixContribGridOf(few, false).max, 20);
  // All-zero values still give 1, so max can serve as a divisor.
  EXPECT_EQ(matrixContribGridOf(cells(7, 0), false).max, 1);

  struct Case {
    ui::Point at;
    size_t cells;
    // Cells count down each column first: (40, 30) is column 30 / 28 = 1 and row 22 / 16 = 1,
    // hence 1 x 7 + 1 = 8. The index must also be below the number of kept cells, which rules out
    // 69 when there are 65.
    std::optional<int> want;
  };
  // 300 x 128, 10 columns: cells 28 x 16 from (10, 8).
  for (const Case& c : std::vector<Case>{
           {{10, 8}, 70, 0},
           {{5, 4}, 70, 0},  // up to one cell left of or above the grid counts as the first
           {{-30, 8}, 70, std::nullopt},
           {{289, 119}, 70, 69},
           {{289, 119}, 65, std::nullopt},  // past the last cell of a short week
           {{40, 30}, 70, 8},
           {{295, 60}, 70, std::nullopt},
       })
    EXPECT_EQ(contribCellAt(c.at, {300, 128}, 10, c.cells), c.want) << c.at.x << "," << c.at.y;
  // Less the margins, a width of 24 leaves 4 px for 10 columns. Such a box yields no cell, even at
  // the grid's own corner.
  EXPECT_EQ(contribCellAt({10, 8}, {24, 128}, 10, 70), std::nullopt);
}

TEST(LedContrib, ColoursEveryFourWeeks) {
  // A name that is not a hex colour: from 8 columns on, a new colour every four weeks.
  auto columnColours = [](const engine::ContribSpec& spec) {
    ShapePainter p(FrameTime);
    const matrixContribGrid g = matrixContribGridOf(spec, true);
    paintMatrixContrib(p, g, {0, 0, 300, 128});
    std::vector<std::set<uint32_t>> out(size_t(g.columns));
    const float px = 280.f / float(g.columns);
    for (const shape& s : p.fills()) {
      const int col = int((s.cx() - 10) / px);
      // Drops the wide fills, such as a panel, whose centre would otherwise count as part of a
      // middle column, and shapes beyond the last column.
      if (col < 0 || col >= g.columns || s.bounds.w > 60) continue;
      out[size_t(col)].insert(uint32_t(s.color.r) << 16 | uint32_t(s.color.g) << 8 | s.color.b);
    }
    return out;
  };
  auto has = [](const std::set<uint32_t>& s, uint32_t rgb) { return s.contains(rgb); };
  // The grid stores its colour adapted, so the expected value has to pass through the same
  // function.
  auto adapted = [](uint32_t rgb) {
    const Color c = adaptAccentColor(true, Color::Hex(rgb));
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  };
  const uint32_t red = adapted(0xEF4444);
  const auto named = columnColours(cells(70, 1, "red"));
  ASSERT_EQ(named.size(), 10u);
  for (int i = 0; i < 10; i++) {
    // Columns 0 to 3 are blue, 4 to 7 green and 8 to 9 cyan. These are compared as they stand,
    // without adapting.
    const uint32_t want = i < 4 ? 0x3B82F6 : i < 8 ? 0x22C55E : 0x06B6D4;
    EXPECT_TRUE(has(named[size_t(i)], want)) << i;
    EXPECT_FALSE(has(named[size_t(i)], red)) << i;
  }
  const Color scale = matrixContribGridOf(cells(70, 1, "red"), true).color;  // the scale's swatches keep red
  EXPECT_EQ(uint32_t(scale.r) << 16 | uint32_t(scale.g) << 8 | scale.b, red);
  // 49 cells make seven columns, one short of the eight from which colours change, so red stays
  // throughout.
  for (const auto& col : columnColours(cells(49, 1, "red"))) EXPECT_TRUE(has(col, red));
  for (const auto& col : columnColours(cells(70, 1, "#FF0000"))) EXPECT_TRUE(has(col, adapted(0xFF0000)));
}

}  // namespace
}  // namespace vf::render

// Summaries, stat tiles, tile rows and the legend.
#include "render/stats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

// Up and down must differ, so that a falling change shown in the rising colour fails the check
// below.
palette testPalette() {
  palette p;
  p.text = ui::Color::Hex(0x111111);
  p.up = ui::Color::Hex(0xC53D3D);
  p.down = ui::Color::Hex(0x1F7A5A);
  return p;
}

TEST(Summarize, TiesLabelsAndChange) {
  // The language is process-wide and the expected texts are Chinese, so it is set here rather than
  // taken from an earlier test.
  setLang("zh");
  engine::Chart c = lineChart({{5, 9, 9, 2}});
  c.Labels = {"a", "b", "c", "d"};
  seriesSummary s = summarize(&c);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.max, 9);
  EXPECT_EQ(s.maxLabel, "b");  // the first occurrence wins
  EXPECT_EQ(s.min, 2);
  EXPECT_EQ(s.minLabel, "d");
  EXPECT_DOUBLE_EQ(s.avg, 6.25);
  // Last point minus first: 2 - 5 = -3, and -3 / 5 gives -60%.
  EXPECT_EQ(s.change, -3);
  EXPECT_EQ(s.changePct, -60.0);
  auto tiles = statTileList(s, testPalette());
  ASSERT_EQ(tiles.size(), 6u);
  EXPECT_EQ(tiles[1].value, "-3.0000");
  EXPECT_EQ(tiles[1].sub, "-60.00% · 自 a");
  EXPECT_EQ(tiles[1].color, testPalette().down);
  EXPECT_EQ(tiles[4].sub, "共 4 个点");
  // The spread of the series: 9 - 2.
  EXPECT_EQ(tiles[5].value, "7.0000");
}

TEST(Summarize, EdgeCases) {
  setLang("zh");
  struct Case {
    engine::Chart c;
    bool ok;
    const char* latest;  // value of the latest tile
    const char* change;  // value and sub of the change tile
  };
  engine::Chart nan = lineChart({{1, NAN, 3}});
  engine::Chart candles;
  // A candle chart is summed up from Candles alone: points in Series without candles give no
  // summary.
  candles.Type = "candle";
  candles.Series = {{.Points = {1, 2}}};
  engine::Chart withCandles = candles;
  withCandles.Candles = {{10, 15, 8, 12}, {12, 13, 6, 11}};
  engine::Chart panels;
  panels.Type = "panels";
  // The only panel has no data, so the expected 6 and +2 come from the chart's own Series.
  panels.Panels = {{.Title = "empty"}};
  panels.Series = {{.Points = {4, 6}}};
  // Latest values from 10 upwards in size get two decimals, smaller ones four. The change takes
  // the decimals of the latest value, not its own: from 1 to 10 it reads +9.00, from 1 to 9.99 it
  // reads +8.9900.
  for (const Case& k : std::vector<Case>{
           {lineChart({{7}}), true, "7.0000", "+0.0000 +0.00% · 自 第 1 个"},
           {lineChart({{12}}), true, "12.00", "+0.00 +0.00% · 自 第 1 个"},
           {lineChart({{1, 10}}), true, "10.00", "+9.00 +900.00% · 自 第 1 个"},
           {lineChart({{1, -10}}), true, "-10.00", "-11.00 -1100.00% · 自 第 1 个"},
           {lineChart({{1, 9.99}}), true, "9.9900", "+8.9900 +899.00% · 自 第 1 个"},
           // from a base at or below zero there is no percentage
           {lineChart({{0, 5}}), true, "5.0000", "+5.0000 自 第 1 个"},
           {lineChart({{-0.5, 0.9}}), true, "0.9000", "+1.4000 自 第 1 个"},
           {lineChart({{-5, -3}}), true, "-3.0000", "+2.0000 自 第 1 个"},
           {candles, false, "", ""},
           {withCandles, true, "11.00", "-1.00 -8.33% · 自 第 1 个"},
           {panels, true, "6.0000", "+2.0000 +50.00% · 自 第 1 个"},
           {nan, true, "3.0000", "+2.0000 +200.00% · 自 第 1 个"},
       }) {
    seriesSummary s = summarize(&k.c);
    EXPECT_EQ(s.ok, k.ok) << k.latest;
    auto tiles = statTileList(s, testPalette());
    if (!k.ok) {
      EXPECT_TRUE(tiles.empty());
      continue;
    }
    EXPECT_EQ(tiles[0].value, k.latest);
    EXPECT_EQ(tiles[1].value + " " + tiles[1].sub, k.change) << k.latest;
  }
  // Candles are open, high, low, close. Change and average use the closes: 12 to 11 is -1, or
  // -8.33% of 12, and (12 + 11) / 2 = 11.5.
  seriesSummary c = summarize(&withCandles);
  EXPECT_EQ(c.max, 15);  // highest high
  EXPECT_EQ(c.min, 6);   // lowest low
  EXPECT_DOUBLE_EQ(c.avg, 11.5);
  // A gap spoils the average but not the extremes, nor the change, which runs from 1 to 3.
  seriesSummary n = summarize(&nan);
  EXPECT_TRUE(std::isnan(n.avg));
  EXPECT_EQ(n.max, 3);
  EXPECT_EQ(n.min, 1);
  EXPECT_FALSE(summarize(nullptr).ok);
}

TEST(Summarize, LabelOf) {
  engine::Chart c = lineChart({{1, 2, 3, 4}});
  // Shorter than the series and with an empty entry: both kinds of missing label fall back to the
  // position, counted from 1, so index 3 reads as number 4.
  c.Labels = {"a", "", "c"};
  setLang("zh");
  EXPECT_EQ(labelOf(&c, 0), "a");
  EXPECT_EQ(labelOf(&c, 1), "第 2 个");
  EXPECT_EQ(labelOf(&c, 3), "第 4 个");
  setLang("en");
  EXPECT_EQ(labelOf(&c, 3), "No. 4");
  // Puts Chinese back, as the setting outlives this test.
  setLang("zh");
}

struct Rows : ::testing::Test {
  void SetUp() override { ui::EnsureGuiApp(); }
  ui::Headless h{{.size = {900, 400}}};
  // Runs fn within a single skinned frame; the laid-out texts are read from h afterwards.
  void draw(const std::function<void(ui::Frame&)>& fn) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 10, .align = ui::Align::Start});
      fn(f);
    });
  }
};

TEST_F(Rows, TileRowWrapsAtEqualWidths) {
  std::vector<tileData> tiles;
  for (const char* n : {"one", "two", "three", "four"}) tiles.push_back({n, "1234567890123456789", "", {}});
  draw([&](ui::Frame& f) { tileRow(f, 600, 3, tiles); });
  auto one = h.FindText("one"), three = h.FindText("three"), four = h.FindText("four");
  ASSERT_TRUE(one && three && four);
  EXPECT_EQ(four->rect.x, one->rect.x);  // a second line
  EXPECT_GT(four->rect.y, one->rect.y);
  // Two gaps of 12 leave (600 - 24) / 3 = 192 for a tile, so the third starts 2 * 192 + 24 = 408
  // to the right of the first.
  EXPECT_NEAR(three->rect.x - one->rect.x, 2 * (600 - 24) / 3.f + 24, 0.5);
  // the long figure stays on one line, cut at its tile
  for (const ui::LaidText& t : h.Texts()) {
    // All four tiles carry this figure, so the loop checks each laid-out copy instead of a single
    // match.
    if (t.text == "1234567890123456789") {
      EXPECT_LT(t.rect.h, 40);
    }
  }
}

TEST_F(Rows, StatStripAndLegend) {
  const std::vector<engine::Stat> stats = {{"L1", "V1", ""}, {"L2", "V2", "S2"}};
  engine::Chart three = lineChart({{1}, {2}, {3}});
  three.Series[0].Name = "first";
  three.Series[2].Name = "third";
  engine::Chart one = lineChart({{1}});
  one.Series[0].Name = "alone";
  draw([&](ui::Frame& f) {
    statStrip(f, stats);
    legendRow(f, &three);
    legendRow(f, &one);
  });
  EXPECT_TRUE(h.FindText("V1"));
  EXPECT_TRUE(h.FindText("S2"));
  EXPECT_TRUE(h.FindText("first"));
  EXPECT_TRUE(h.FindText("third"));
  // A chart with one series draws no legend, even when the series has a name.
  EXPECT_FALSE(h.FindText("alone"));
  EXPECT_EQ(h.FindText("S2")->color, pal(nullptr).faint);
}

}  // namespace
}  // namespace vf::render

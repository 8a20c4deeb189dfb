// Gauge arithmetic, amounts, bar list, heat grid, panels and their tiles.
#include "render/kinds.h"

#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/chart.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

// The three state colours get distinct dummy values, so the test checks which one is chosen and
// not how it looks.
TEST(Kinds, RemainingAndColour) {
  palette p;
  p.up = ui::Color::Hex(1);
  p.warn = ui::Color::Hex(2);
  p.down = ui::Color::Hex(3);
  struct Case {
    double used, limit, left, frac;
    ui::Color colour;
  };
  // The rows at 0.1 and 0.3 sit exactly on the inclusive bounds: 10 / 100 and 30 / 100 round to
  // the same doubles as the literals in gaugeColor. 69.9 used leaves 0.301, just past the second
  // bound. The last row has no limit, and its fraction of 0 selects the up colour.
  for (const Case& c : std::vector<Case>{{30, 100, 70, 0.7, p.down},
                                         {95, 100, 5, 0.05, p.up},
                                         {120, 100, -20, 0, p.up},
                                         {90, 100, 10, 0.1, p.up},
                                         {70, 100, 30, 0.3, p.warn},
                                         {69.9, 100, 30.1, 0.301, p.down},
                                         {1, 0, 0, 0, p.up}}) {
    engine::Gauge g{.Used = c.used, .Limit = c.limit};
    const remainingAmount r = remaining(&g);
    EXPECT_NEAR(r.left, c.left, 1e-9) << c.used;
    EXPECT_NEAR(r.fraction, c.frac, 1e-9) << c.used;
    EXPECT_EQ(gaugeColor(r.fraction, p), c.colour) << c.used;
  }
  EXPECT_EQ(remaining(nullptr).left, 0);
}

// The cases sit around the changes of unit and precision. 99.999 is below 100 and so keeps two
// decimals, although they round to 100.00; 1234 is too small for K.
TEST(Kinds, FormatAmount) {
  struct Case {
    double v;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{1234, "1234"},
                                         {12345, "12.3K"},
                                         {999999, "1000.0K"},
                                         {1500000, "1.5M"},
                                         {2.5e9, "2.5B"},
                                         {99.999, "100.00"},
                                         {-12345, "-12.3K"},
                                         {0, "0.00"}})
    EXPECT_EQ(formatAmount(c.v), c.want) << c.v;
}

TEST(Kinds, TilesOfGaugeAndBarList) {
  // The expected tile texts contain translated words, so the language has to be fixed first.
  setLang("zh");
  palette p;
  p.text = ui::Color::Hex(0x111111);
  p.accent = ui::Color::Hex(0x23537A);
  // The two nines test the tie: the largest tile must name b, the first of them. The sum is 5 + 9
  // + 9 + 1 = 24.
  engine::Chart barh = lineChart({{5, 9, 9, 1}}, "barh");
  barh.Labels = {"a", "b", "c", "d"};
  auto tiles = kindTileList(&barh, p);
  ASSERT_TRUE(tiles);
  ASSERT_EQ(tiles->size(), 3u);
  EXPECT_EQ((*tiles)[0].value + "|" + (*tiles)[0].sub, "24.00|4 项");
  EXPECT_EQ((*tiles)[1].value + "|" + (*tiles)[1].sub, "9.00|b");
  EXPECT_EQ((*tiles)[1].color, p.accent);
  EXPECT_EQ((*tiles)[2].value + "|" + (*tiles)[2].sub, "1.00|d");

  engine::Chart gauge;
  gauge.Type = "gauge";
  gauge.Gauge = engine::Gauge{.Used = 30, .Limit = 100, .Label = "quota"};
  tiles = kindTileList(&gauge, p);
  ASSERT_EQ(tiles->size(), 3u);  // no reset text, no reset tile
  EXPECT_EQ((*tiles)[0].value + "|" + (*tiles)[0].sub, "70.00 |70.0%");  // the space stays without a unit
  EXPECT_EQ((*tiles)[2].sub, "quota");
  // The reset tile depends only on this text being non-empty.
  gauge.Gauge->Reset = "tomorrow";
  EXPECT_EQ(kindTileList(&gauge, p)->size(), 4u);
  // Another chart type and a null chart both give no value at all, which differs from an empty
  // list.
  engine::Chart line = lineChart({{1}});
  EXPECT_FALSE(kindTileList(&line, p));
  EXPECT_FALSE(kindTileList(nullptr, p));
}

// Draws charts into a headless 700 by 700 surface and carries the selection from one draw to the
// next, as a page would. A click sent between draws is handled by the following draw.
struct View : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    setLang("zh");
  }
  ui::Headless h{{.size = {700, 700}}};
  // The optional holds -1, meaning that there is a selection to change but no cell is chosen yet.
  std::optional<int> sel = -1;
  void draw(const engine::Chart& c, float height, bool interactive = true) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 10});
      outcome o = Chart(f, &c, {.height = height, .sel = sel, .interactive = interactive});
      // The outcome has a selection only when there is something to store; otherwise the earlier
      // one stays.
      if (o.sel) sel = *o.sel;
    });
  }
  // Counts laid-out texts, so rows that were never built do not count.
  int count(std::string_view prefix) {
    int n = 0;
    for (const ui::LaidText& t : h.Texts()) n += t.text.starts_with(prefix);
    return n;
  }
};

// The chart is given no labels here, so each row is named by its number and counting texts that
// start with # counts the rows.
TEST_F(View, BarListRowLimit) {
  std::vector<double> v(12, 3);
  engine::Chart c = lineChart({v}, "barh");
  struct Case {
    float height;
    int rows;
  };
  // 200 / 26 is 7.69 and gives 7 rows. 240 is no longer below the cut, so all 12 appear. 20 / 26
  // rounds down to 0 and is raised to 1.
  for (const Case& k : std::vector<Case>{{200, 7}, {240, 12}, {20, 1}}) {
    draw(c, k.height);
    EXPECT_EQ(count("#"), k.rows) << k.height;
  }
}

// The matrix look of the gauge is the animated LED dial; the ring is still.
TEST_F(View, GaugeMatrixLookAnimates) {
  engine::Chart c;
  c.Type = "gauge";
  c.Gauge = engine::Gauge{.Used = 30, .Limit = 100};
  for (auto [style, animated] : {std::pair{"matrix", true}, std::pair{"", false}}) {
    c.Gauge->Style = style;
    draw(c, 200);
    draw(c, 200);
    EXPECT_EQ(h.host().NextFrameDelay() >= 0, animated) << style;
    // The ring look has 70% only within its longer line of remaining quota, so a text of just 70%
    // identifies the dial.
    EXPECT_EQ(h.FindText("70%").has_value(), animated) << style;  // the dial's centre
  }
}

TEST_F(View, HeatAlphaClickAndFooter) {
  engine::Chart c = chartOf(R"({"type":"heat","grid":{"columns":["Mon","Tue"],
      "rows":[{"label":"r1","cells":[60,50]},{"label":"r2","cells":[0]}],"average":[30,-1],"footer":"own footer"}})");
  draw(c, 200);
  ASSERT_TRUE(h.FindText("60"));
  // 60 is above half and gets white text; 50 is exactly half and keeps the normal text colour.
  EXPECT_EQ(h.FindText("60")->color, ui::Color::Hex(0xFFFFFF));
  EXPECT_EQ(h.FindText("50")->color, pal(nullptr).text);
  EXPECT_TRUE(h.FindText("own footer"));
  // The number is centred in its cell, so the middle of its rect is a point inside the cell. The
  // rect is kept because the second click uses the same place.
  const ui::Rect cell = h.FindText("50")->rect;
  h.Click({cell.x + cell.w / 2, cell.y + cell.h / 2});
  draw(c, 200);
  EXPECT_EQ(sel, 1);
  // The draw that handles the click still shows the old selection. This further draw is needed
  // before the footer names the cell.
  draw(c, 200);
  EXPECT_TRUE(h.FindText("r1 · Tue · 50.0%"));
  h.Click({cell.x + cell.w / 2, cell.y + cell.h / 2});
  draw(c, 200);
  EXPECT_EQ(sel, -1);
  // a selected cell without a value keeps the grid's own footer
  sel = 3;
  // Index 3 in a grid of two columns is the second row and second column, and that row has only
  // one cell.
  draw(c, 200);
  EXPECT_TRUE(h.FindText("own footer"));
  // averages: 30 shown, the negative one blank
  EXPECT_TRUE(h.FindText("30"));
  // the small card shows only the header, averages and footer
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f);
    SparkStyled(f, &c, "", 72);
  });
  EXPECT_FALSE(h.FindText("r1"));
  EXPECT_TRUE(h.FindText("Mon"));
  EXPECT_TRUE(h.FindText("own footer"));
}

TEST_F(View, PanelHeights) {
  struct Case {
    double w1, w2;
    float height, h1, h2;
  };
  // In the second case 0.5 counts as 1, so 300 splits into 100 and 200. In the third the first
  // share is 100 / 21, about 4.8, which would be negative after taking off 18 and becomes 0.
  for (const Case& k : std::vector<Case>{{1, 3, 400, 82, 282}, {0.5, 2, 300, 82, 182}, {1, 20, 100, 0, 77.238f}}) {
    engine::Chart c;
    c.Type = "panels";
    c.Panels = {{.Title = "a", .Weight = k.w1, .Series = {{.Points = {1, 2}}}},
                {.Title = "b", .Weight = k.w2, .Series = {{.Points = {3, 1}}}}};
    draw(c, k.height, false);
    // The titles are given in lower case and drawn in upper case, hence the search for A and B.
    const ui::Rect t1 = h.FindText("A")->rect, t2 = h.FindText("B")->rect;
    // each panel is its title, then a sparkline of its share less 18; gap 8
    EXPECT_NEAR(t2.y - t1.y, t1.h + k.h1 + 8, 0.6) << k.w1 << " " << k.w2;
    (void)k.h2;
  }
}

}  // namespace
}  // namespace vf::render

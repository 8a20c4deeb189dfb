// The plotted chart headless: hover, keys, pin, readout and detail texts.
#include "render/chart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

// Fixture that draws one chart of three points and plays the caller's part for the sel and pin
// holders. Pointer and key calls on h take effect in the next frame(), so each test sends input,
// draws a frame and then checks the holders. RectOf("plot") needs a laid-out frame, so plot() and
// at() may only be used after the first frame().
struct PlotPage : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    setLang("zh");
  }
  engine::Chart chart = lineChart({{1, 4, 2}});
  // -1 means nothing selected or pinned while a holder exists; an empty optional means the caller
  // has no holder at all.
  std::optional<int> sel = -1, pin = -1;
  bool interactive = true;
  outcome last;
  ui::Headless h{{.size = {600, 340}}};

  void frame() {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 20});
      last = Chart(f, &chart, {.height = 300, .sel = sel, .pin = pin, .interactive = interactive});
      // The outcome carries a value only when it changed, so an absent one leaves the holder as it
      // was.
      if (last.sel) sel = *last.sel;
      if (last.pin) pin = *last.pin;
    });
  }
  ui::Rect plot() { return *h.RectOf("plot"); }
  // a point at a fraction of the plot's width, half-way down
  ui::Point at(float fx) { return {plot().x + fx * plot().w, plot().y + plot().h / 2}; }
};

TEST_F(PlotPage, HoverPicksNearestWithTheLeftOnATie) {
  frame();
  // Three points lie at 0, 0.5 and 1 of the width, so 0.25 is equally far from the first two and
  // the left one wins.
  h.Move(at(0.25f));  // midway between points 0 and 1
  frame();
  EXPECT_EQ(sel, 0);
  // 0.3 is 0.2 from point 1 but 0.3 from point 0.
  h.Move(at(0.3f));
  frame();
  EXPECT_EQ(sel, 1);
  // The change is against the previous point: 4 - 1 = +3, and 3 / 1 gives 300%.
  EXPECT_EQ(last.readout, "第 2 个    4.00（+3.00 · +300.00%）");
  h.host().PointerLeave();
  frame();
  EXPECT_EQ(sel, -1);
}

TEST_F(PlotPage, KeysMoveTheSelectionWhileFocused) {
  // Without a pin holder the click below takes the focus but pins nothing, so leaving the plot can
  // clear the selection to -1.
  pin.reset();
  frame();
  h.Click(at(0.9f));  // takes the focus
  frame();
  EXPECT_EQ(sel, 2);
  h.host().PointerLeave();
  frame();
  ASSERT_EQ(sel, -1);
  struct Step {
    ui::Key key;
    int want;
  };
  // Keys stop at the ends instead of wrapping: Right at 2 stays 2 and Left at 0 stays 0. With
  // nothing selected, Right enters at the first point and Left at the last, which the first and
  // last steps show. Each step starts from the selection of the one before, so their order
  // matters.
  for (const Step& s : std::vector<Step>{{ui::Key::Right, 0},
                                         {ui::Key::Right, 1},
                                         {ui::Key::End, 2},
                                         {ui::Key::Right, 2},
                                         {ui::Key::Home, 0},
                                         {ui::Key::Left, 0},
                                         {ui::Key::Escape, -1},
                                         {ui::Key::Left, 2}}) {
    h.KeyPress(s.key);
    frame();
    EXPECT_EQ(sel, s.want) << int(s.key);
  }
  // The last key moved the selection from none to point 2, which counts as a move to another
  // point.
  EXPECT_TRUE(last.announce);
  EXPECT_EQ(last.readout, "第 3 个    2.00（-2.00 · -50.00%）");
}

TEST_F(PlotPage, ClickPinsAndLeavingReturnsToThePin) {
  frame();
  // The middle of the plot is point 1, the one the pin must hold.
  h.Click(at(0.5f));
  frame();
  EXPECT_EQ(pin, 1);
  // Hovering moves only the selection; the pin stays at 1, which is what leaving falls back to.
  h.Move(at(0.95f));
  frame();
  EXPECT_EQ(sel, 2);  // inspecting another point
  h.host().PointerLeave();
  frame();
  EXPECT_EQ(sel, 1);  // back to the pin
  h.Click(at(0.5f));
  frame();
  EXPECT_EQ(pin, -1);  // the same point again unpins
}

TEST_F(PlotPage, PinPastTheLastPointIsNotCopied) {
  // The chart has points 0 to 2. A stale pin, such as one kept from longer data, must not become a
  // selection outside them.
  pin = 7;
  frame();
  EXPECT_EQ(sel, -1);
  pin = 2;
  frame();
  EXPECT_EQ(sel, 2);
}

TEST_F(PlotPage, CardPinsNothing) {
  // A card is drawn with interactive off and no pin holder, so the outcome must not bring a pin
  // into being.
  interactive = false;
  pin.reset();
  frame();
  h.Click(at(0.5f));
  frame();
  EXPECT_EQ(sel, 1);  // the pointer still selects on a card
  EXPECT_FALSE(pin);
  EXPECT_FALSE(h.FindText("暂无曲线数据"));
}

TEST(Readout, Texts) {
  setLang("zh");
  engine::Chart two = lineChart({{1, 10, 12}, {3, 0, 5}});
  two.Series[0].Name = "A";
  two.Series[1].Name = "B";
  // Series A goes from 10 to 12, which is +2 and 20%. Series B starts from 0, where a percentage
  // would divide by zero, so only the difference is shown.
  EXPECT_EQ(readout(&two, 2), "第 3 个    A 12.00（+2.00 · +20.00%）    B 5.00（+5.00）");
  // The first point has no predecessor, hence no change in brackets.
  EXPECT_EQ(readout(&two, 0), "第 1 个    A 1.00    B 3.00");
  EXPECT_EQ(readout(&two, 3), "");
  // from a base below zero the change has no percentage, either way
  const engine::Chart cold = lineChart({{-0.5, 0.9, -1.2}});
  EXPECT_EQ(readout(&cold, 1), "第 2 个    0.90（+1.40）");
  // Here the base is 0.9, above zero, so the percentage returns although the value itself is
  // negative: -2.1 / 0.9 = -233.33%.
  EXPECT_EQ(readout(&cold, 2), "第 3 个    -1.20（-2.10 · -233.33%）");
  EXPECT_EQ(readout(nullptr, 0), "");
  engine::Chart candle;
  candle.Type = "candle";
  candle.Labels = {"1/2"};
  // The values are open, high, low and close; the change shown is 11 - 10.
  candle.Candles = {{10, 12, 9, 11}};
  EXPECT_EQ(readout(&candle, 0), "1/2    开 10.00   高 12.00   低 9.00   收 11.00   涨跌 +1.00");
  setLang("en");
  EXPECT_EQ(readout(&candle, 0), "1/2    O 10.00   H 12.00   L 9.00   C 11.00   Chg +1.00");
  EXPECT_EQ(readout(&two, 0), "No. 1    A 1.00    B 3.00");
  // The language is shared by the whole process, so it is set back for the tests that follow.
  setLang("zh");
}

TEST(Detail, HintSelectionAndOtherTypes) {
  ui::EnsureGuiApp();
  setLang("zh");
  engine::Chart c = lineChart({{1, 2}});
  engine::Chart gauge;
  gauge.Type = "gauge";
  auto textOf = [](const engine::Chart* ch, std::optional<int> sel, Platform pl) {
    ui::Headless h({.size = {600, 40}});
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f);
      Detail(f, ch, sel, pl);
    });
    return h.Texts().empty() ? std::string("<none>") : h.Texts()[0].text;
  };
  EXPECT_EQ(textOf(&c, std::nullopt, Platform::Desktop), "第 2 个    2.00（+1.00 · +100.00%）    · 悬浮图表查看详情");
  // No holder and a holder of -1 both fall back to the last point with the hint; only the wording
  // of the hint depends on the platform.
  EXPECT_EQ(textOf(&c, -1, Platform::Mobile), "第 2 个    2.00（+1.00 · +100.00%）    · 点按图表查看详情");
  // A real selection drops the hint.
  EXPECT_EQ(textOf(&c, 0, Platform::Desktop), "第 1 个    1.00");
  EXPECT_EQ(textOf(&gauge, std::nullopt, Platform::Desktop), "");  // an empty line
}

// On a page the readout's parts and the hint wrap to the next line of a
// narrow row whole, where a card's one line cuts them.
TEST(Detail, ApartEveryPartWrapsWhole) {
  ui::EnsureGuiApp();
  setLang("en");
  engine::Chart c = lineChart({{1, 10, 12}, {3, 0, 5}});
  c.Series[0].Name = "High";
  c.Series[1].Name = "Low";
  ui::Headless h({.size = {260, 200}});
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f);
    ui::Row row(f, {.gap = 10, .wrap = true});
    Detail(f, &c, std::nullopt, Platform::Desktop, /*apart=*/true);
  });
  std::vector<std::string> texts;
  for (const ui::LaidText& t : h.Texts()) {
    texts.push_back(t.text);
    // No part may reach past the 260 wide window, which shows that parts moved to a new line
    // rather than ran over the edge.
    EXPECT_LE(t.rect.x + t.rect.w, 260.f) << t.text;
  }
  EXPECT_THAT(texts, ::testing::ElementsAre("No. 3", "High 12.00 (+2.00 · +20.00%)", "Low 5.00 (+5.00)",
                                 "· Hover the chart for details"));
  const auto hint = h.FindText("· Hover the chart for details");
  const auto first = h.FindText("No. 3");
  // A lower position than the first part proves that the row did wrap at this width.
  EXPECT_GT(hint->rect.y, first->rect.y);
  // the hint is one more part of the line: its size and colour
  EXPECT_EQ(hint->size, first->size);
  EXPECT_EQ(hint->color, first->color);
  setLang("zh");
}

TEST(StylesFor, Lists) {
  auto values = [](const engine::Chart* c) {
    std::string out;
    for (const auto& s : stylesFor(c)) out += s.value + " ";
    return out;
  };
  engine::Chart line = lineChart({{1}}), dot, combo, candle, panels;
  dot.Type = "dot";
  combo.Type = "combo";
  candle.Type = "candle";
  panels.Type = "panels";
  // A null chart gets the same list as a line chart.
  EXPECT_EQ(values(nullptr), "line area bar dot ");
  EXPECT_EQ(values(&line), "line area bar dot ");
  EXPECT_EQ(values(&dot), "dot line area ");
  EXPECT_EQ(values(&combo), "line area ");
  EXPECT_EQ(values(&candle), "candle hollow close ");
  EXPECT_EQ(values(&panels), "");
  // This skin appends three styles to the line chart's list and leaves the order of the others
  // alone.
  setSkin("mac9");
  EXPECT_EQ(values(&line), "line area bar dot stripe pixel grid ");
  setSkin("");
}

}  // namespace
}  // namespace vf::render

namespace vf::render {
namespace {

// Reusing the pictures of plot painters changes no pixel, at fractional
// positions too: changed data is repainted and markers stay live.
TEST(PaintCache, CachedFramesArePixelIdentical) {
  ui::EnsureGuiApp();
  engine::Chart line = lineChart({{3, 9, 4, 12, 7}, {5, 6, 8, 5, 9}});
  line.Series[1].Dashed = true;
  // One rising candle (10 to 11) and one falling (11 to 9), so both directions are compared.
  engine::Chart candle = chartOf(R"({"type":"candle","candles":[{"o":10,"h":12,"l":9,"c":11},{"o":11,"h":11.5,"l":8,"c":9}]})");
  // Draws the same three frames with the cache on or off and returns the final picture. Each call
  // has its own Headless but shares line, so the data must be put back before it returns.
  auto draw = [&](bool cached) {
    setPaintCache(cached);
    ui::Headless h({.size = {700, 420}});
    int sel = 2;
    auto view = [&](ui::Frame& f) {
      applySkin(f);
      // Fractional padding, gaps and widths place the plots off whole pixels, where a reused
      // picture could differ from a direct painting.
      ui::Column root(f, {.padding = ui::Insets(10.5f, 13.25f), .gap = 7.5f});
      Chart(f, &line, {.style = "area", .height = 150, .sel = sel});
      ui::Row row(f, {.gap = 9.3f});
      Chart(f, &candle, {.height = 120, .sel = -1}).applyTo(&sel, nullptr);
      SparkStyled(f, &line, "grid", 60).Width(181.7f);
    };
    h.Frame(view);
    line.Series[0].Points[2] = 11;  // new data: painted afresh
    sel = 3;                        // another marker over the same plot
    h.Frame(view);
    h.Frame(view);  // from the cache when on
    // Back to the starting value 4, so that the second draw also begins with old data and changes
    // it to 11 midway.
    line.Series[0].Points[2] = 4;
    return h.Picture();
  };
  const ui::Image plain = draw(false), cached = draw(true);
  // The switch outlives this test, so it returns to its default of on.
  setPaintCache(true);
  ASSERT_EQ(plain.Width(), cached.Width());
  int differing = 0, worst = 0;
  for (int y = 0; y < plain.Height(); y++)
    for (int x = 0; x < plain.Width(); x++) {
      const ui::Color a = plain.Pixel(x, y), b = cached.Pixel(x, y);
      if (a == b) continue;
      differing++;
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      // Only the first four differing pixels are reported one by one; the count and the worst
      // difference cover them all.
      if (differing < 5) ADD_FAILURE() << x << "," << y;
    }
  EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
}

}  // namespace
}  // namespace vf::render

// Progress bars: derived values, texts, colours, painters and the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/ui/headless.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/progress_bar.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {


using ui::Color;

// The unit comes before the name here, the other way round than in the record, and swapped strings
// would still compile: a name without a unit needs an empty third argument.
engine::Progress item(double value, double max, std::string unit = "", std::string name = "") {
  return {.Name = std::move(name), .Value = value, .Max = max, .Unit = std::move(unit)};
}

// Sets accent, the default fill of an item that is not neon, and chip, the neutral track. The
// other fields keep their defaults, so a test that wants the dark theme sets dark itself.
palette accentPalette() {
  palette p;
  p.accent = Color::Hex(0x23537A);
  p.chip = Color::Hex(0x1C1917, 0x0E);
  return p;
}

TEST(ProgressBar, LabelsAndNumbers) {
  struct Case {
    engine::Progress it;
    const char* label;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : std::vector<Case>{
           {item(3, 10, "GB"), "3 / 10GB · 30%"},
           {item(1.5, 2), "1.50 / 2 · 75%"},
           {item(42.5, 0), "43%"},         // half away from zero, not to even
           {item(0.5, 0), "1%"},
           {item(150, 100), "150 / 100 · 100%"},
           {item(250, 0), "100%"},         // Max 0: the value is a percent, capped
           {item(-5, 10), "-5 / 10 · 0%"},
           {item(nan, 0), "0%"},
           {item(50, 200), "50 / 200 · 25%"},
       }) {
    // Goes the way of the view: progressItemLookOf supplies the capped percent and progressLabel
    // rounds it. The count is not capped with it, so 150 of 100 reads "150 / 100" next to 100%,
    // and -5 of 10 keeps its sign next to 0%.
    const progressItemLook l = progressItemLookOf(c.it, 0, progressBarValuesOf({}, 0), "", accentPalette());
    EXPECT_EQ(progressLabel(c.it, l.shownPct), c.label) << c.it.Value << "/" << c.it.Max;
  }
  EXPECT_EQ(trimNum(3), "3");
  EXPECT_EQ(trimNum(3.14159), "3.14");
  EXPECT_EQ(trimNum(0.5), "0.50");
  EXPECT_EQ(trimNum(-2), "-2");
  EXPECT_EQ(trimNum(nan), "NaN");
}

// A row gives the style, the item count and the limit, then the expected height, glow, segments,
// shown and hidden. The first rows separate unset from too small: Segments 0 falls back to 10,
// while 2 is raised to 4. The last three put the limit below, at and above the item count; only
// the first of them hides items.
TEST(ProgressBar, DerivedValues) {
  struct Case {
    engine::BarStyle st;
    int items, limit;
    float height, glow;
    int segments;
    size_t shown, hidden;
  };
  for (const Case& c : std::vector<Case>{
           {{.Segments = 2}, 1, 0, 8, 0, 4, 1, 0},
           {{.Segments = 0}, 1, 0, 8, 0, 10, 1, 0},
           {{.Segments = 50}, 1, 0, 8, 0, 30, 1, 0},
           {{.Style = "neon"}, 1, 0, 10, 1, 10, 1, 0},        // neon always glows
           {{.Style = "neon", .Glow = 3}, 1, 0, 10, 1.5f, 10, 1, 0},
           {{.Height = 40, .Glow = 0.5f}, 1, 0, 24, 0.5f, 10, 1, 0},
           {{.Height = 2, .Glow = 0.1f}, 1, 0, 4, 0.2f, 10, 1, 0},
           {{}, 5, 3, 8, 0, 10, 3, 2},
           {{}, 5, 5, 8, 0, 10, 5, 0},
           {{}, 5, 9, 8, 0, 10, 5, 0},
       }) {
    // The items are identical because only their number plays a part in the derived values.
    engine::ProgressBar bar{.Items = std::vector<engine::Progress>(size_t(c.items), item(1, 2)), .Style = c.st};
    const progressBarValues v = progressBarValuesOf(bar, c.limit);
    EXPECT_EQ(v.height, c.height);
    EXPECT_FLOAT_EQ(v.glow, c.glow);
    EXPECT_EQ(v.segments, c.segments);
    EXPECT_EQ(v.shown, c.shown);
    EXPECT_EQ(v.hidden, c.hidden);
  }
}

TEST(ProgressBar, ColoursAndTracks) {
  // Both palettes share one chip colour, so light.chip is also the expected value of the rows that
  // use the dark palette.
  palette light = accentPalette(), dark = accentPalette();
  dark.dark = true;
  const Color half = Color::Hex(0x336699, 128);
  struct Case {
    const char* track;
    bool neon;
    const palette* p;
    std::optional<Color> want;
  };
  // The expected alphas are the factor times 255, rounded: 0.9 gives 229.5 and so 230, 0.95 gives
  // 242 and 0.86 gives 219. The name "odd" is unknown and must end at the neon default.
  for (const Case& c : std::vector<Case>{
           {"dark", false, &light, Color::Hex(0x0F172A, 230)},
           {"none", true, &light, std::nullopt},
           {"tint", false, &light, Color::Hex(0x336699, 20)},  // 0.16 of the fill's own alpha
           {"neutral", true, &dark, light.chip},
           {"", false, &light, light.chip},
           {"", true, &dark, Color::Hex(0x0B1120, 242)},
           {"odd", true, &light, Color::Hex(0x0F172A, 219)},
       })
    EXPECT_EQ(barTrackColor(c.track, c.neon, *c.p, half), c.want) << c.track;

  // Neon items take the neon colours in order, the seventh the first again;
  // a gradient ends 28 % towards white unless To names a colour.
  const progressBarValues neon = progressBarValuesOf({.Style = {.Style = "neon"}}, 0);
  // Holds only as long as adapting for a dark ground leaves the first neon colour unchanged.
  EXPECT_EQ(progressItemLookOf(item(1, 2), 6, neon, "", light).fill, neonPalette[0]);
  engine::Progress rose = item(1, 2);
  rose.Color = "rose";
  const progressItemLook l = progressItemLookOf(rose, 0, neon, "", light);
  // The palette is light, but a neon item is adapted as on dark; this rose must come through
  // unchanged.
  EXPECT_EQ(l.fill, Color::Hex(0xF43F5E));
  EXPECT_EQ(l.end, Color::Hex(0xF43F5E).Mix(Color::Hex(0xFFFFFF), 0.28f));
  engine::Progress black = item(1, 2);
  black.Color = "#000000";
  black.To = "transparent";  // counts as no end colour
  // 28 % of the way from black to white is 0.28 x 255 = 71.4, which rounds to 71 or 0x47 in each
  // channel.
  EXPECT_EQ(progressItemLookOf(black, 0, progressBarValuesOf({.Style = {.Style = "gradient"}}, 0), "", light).end,
            Color::Hex(0x474747));
  // The same item in the solid style: without a usable To the end is simply the fill.
  EXPECT_EQ(progressItemLookOf(black, 0, progressBarValuesOf({}, 0), "", light).end, Color::Hex(0x000000));
  black.To = "#00FF00";
  // the named end colour is adapted for contrast like the fill
  EXPECT_EQ(progressItemLookOf(black, 0, progressBarValuesOf({}, 0), "", light).end,
            adaptAccentColor(false, Color::Hex(0x00FF00)));
}

TEST(ProgressBar, SolidAndNeonPainters) {
  const Color fill = Color::Hex(0x3366FF), end = Color::Hex(0x99BBFF), track = Color::Hex(0x000000, 20);
  {
    ShapePainter p;  // a tiny value still shows a round dot as wide as the bar is high
    paintSolidBar(p, true, 0, 0, 300, 8, 4, 0.01f, fill, track);
    ASSERT_EQ(p.fills().size(), 2u);
    // 1 % of 300 is 3 px, raised to the bar's height of 8.
    EXPECT_FLOAT_EQ(p.fills()[1].bounds.w, 8);
  }
  {
    ShapePainter p;
    paintSolidBar(p, true, 0, 0, 300, 8, 4, 0, fill, track);
    EXPECT_EQ(p.fills().size(), 1u);  // the track only
  }
  struct Case {
    float frac;
    bool head;
    float coreWidth;
  };
  // 0.995 and 0.02 are the very bounds of the head, and both comparisons are strict, so neither
  // shows it. The widths are frac x 300, but at least the height: 0.02 gives 6 px and 0.01 gives 3
  // px, both raised to 10.
  for (const Case& c : std::vector<Case>{{1, false, 300}, {0.995f, false, 298.5f}, {0.5f, true, 150},
                                         {0.02f, false, 10}, {0.01f, false, 10}}) {
    ShapePainter p;
    paintNeonBar(p, true, 0, 0, 300, 10, 5, c.frac, 1, fill, end, track);
    const auto fills = p.fills();
    // track, four glow layers, the core, the highlight line, then the head's two discs
    ASSERT_EQ(fills.size(), c.head ? 9u : 7u) << c.frac;
    // Index 0 is the track and 1 to 4 are the glow layers, the widest first, so the gradient core
    // is at 5. The outline of the track is a stroke and not among the fills.
    EXPECT_EQ(fills[5].brush.kind, ui::Brush::Kind::Linear);
    EXPECT_FLOAT_EQ(fills[5].bounds.w, c.coreWidth) << c.frac;
    EXPECT_EQ(fills[1].color, fill.Mix(end, 0.5f).Alpha(0.08f));
  }
}

TEST(ProgressBar, SegmentedPainter) {
  const Color fill = Color::Hex(0x3366FF), end = Color::Hex(0x99BBFF), track = Color::Hex(0x000000, 20);
  {
    ShapePainter p;  // 10 cells at 0.55: five full, the sixth pale with glow, four tracks
    paintSegmentedBar(p, 10, true, 0, 0, 300, 8, 0.55f, 1, fill, end, track);
    const auto f = p.fills();
    // Ten tracks, a halo and a cell for each of the five full cells, and the same two for the half
    // lit one: 22 fills.
    ASSERT_EQ(f.size(), 10u + 5 * 2 + 2);
    // A lit cell adds its track, its halo and then itself, which puts cell 0 at index 2.
    EXPECT_EQ(f[2].color.a, 255);           // cell 0 itself
    // The tracks of cells 6 to 9 are the last four fills, so the fifth from the end is cell 5
    // itself, with alpha 0.25 + 0.75 x 0.5 = 0.625.
    EXPECT_EQ(f[f.size() - 5].color, fill.Mix(end, 5.f / 9).Alpha(0.625f));  // cell 5
  }
  {
    ShapePainter p;  // without glow the partly lit cell has no halo
    paintSegmentedBar(p, 10, true, 0, 0, 300, 8, 0.55f, 0, fill, end, track);
    EXPECT_EQ(p.fills().size(), 10u + 6);
  }
  // 19 and 18 cells lie on the two sides of the change from 2 to 3 px gaps. At frac 0 only tracks
  // are drawn, so neighbouring fills are neighbouring cells.
  for (auto [cells, gap] : {std::pair{19, 2.f}, std::pair{18, 3.f}}) {
    ShapePainter p;
    paintSegmentedBar(p, cells, true, 0, 0, 300, 8, 0, 0, fill, end, track);
    const auto f = p.fills();
    ASSERT_EQ(f.size(), size_t(cells));
    EXPECT_NEAR(f[1].bounds.x - f[0].bounds.Right(), gap, 1e-3) << cells;
  }
  {
    ShapePainter p;  // 30 cells of the 2 px minimum do not fit in 40 px: nothing beside the bar
    paintSegmentedBar(p, 30, true, 10, 0, 40, 8, 1, 1, fill, end, track);
    ASSERT_EQ(p.clips.size(), 1u);
    EXPECT_FLOAT_EQ(p.clips[0].x, 10);
    EXPECT_FLOAT_EQ(p.clips[0].w, 40);
    // Cells start every 4 px from 10, the tenth at 46, and the loop stops before one at 50. A halo
    // begins 1.25 px left of its cell; adding that back compares the cell's own start with the end
    // of the bar.
    for (const auto& s : p.fills()) EXPECT_LT(s.bounds.x + 1.25f, 50) << s.bounds.x;
  }
}

TEST(ProgressBar, RecordAndCardForms) {
  engine::Result r;
  r.Chart = engine::Chart{.Type = "progress"};
  r.Chart->Progress = {item(1, 2, "", "a")};
  r.Chart->Bar = engine::BarStyle{.Style = "neon"};
  auto b = progressBarOf(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Items.size(), 1u);
  EXPECT_EQ(b->Style.Style, "neon");
  // The chart still holds its items and bar style; its type alone decides that they no longer
  // count.
  r.Chart->Type = "line";
  EXPECT_FALSE(progressBarOf(r));
  r.ProgressBar = engine::ProgressBar{.Items = {item(1, 2), item(2, 3)}};
  // Two items show that the result's own bar was returned and not the chart's single item.
  EXPECT_EQ(progressBarOf(r)->Items.size(), 2u);

  struct Case {
    const char* style;
    float height;
    std::string wantStyle;
    float wantHeight;
  };
  // The bar starts as "gradient" with the given height. 40 is too high for neon and 20 too low for
  // matrix, so both are cleared, while the unknown "fancy" must change neither style nor height.
  for (const Case& c : std::vector<Case>{{"neon", 40, "neon", 0},
                                         {"solid", 20, "solid", 20},
                                         {"matrix", 20, "matrix", 0},
                                         {"matrix", 40, "matrix", 40},
                                         {"fancy", 40, "gradient", 40}}) {
    engine::ProgressBar bar{.Style = {.Style = "gradient", .Height = c.height}};
    const engine::ProgressBar out = applyBarStyleOverride(bar, c.style);
    EXPECT_EQ(out.Style.Style, c.wantStyle) << c.style;
    EXPECT_EQ(out.Style.Height, c.wantHeight) << c.style;
  }

  // The smallest card: the first item's bar alone, no label, 6 px unless 1..7 given.
  engine::ProgressBar two{.Items = {item(3, 10, "GB", "disk"), item(1, 2, "", "b")}};
  two.Items[0].Color = "#FF0000";
  for (auto [given, want] : {std::pair{0.f, 6.f}, std::pair{12.f, 6.f}, std::pair{5.f, 5.f}, std::pair{2.f, 2.f}}) {
    two.Style.Height = given;
    // The empty style keeps the record's own, and size 0 replaces the limit of 3 by 1.
    const progressCard c = progressBarCard(two, "", 0, 3);
    EXPECT_EQ(c.limit, 1);
    ASSERT_EQ(c.bar.Items.size(), 1u);
    EXPECT_EQ(c.bar.Items[0].Name, "");
    EXPECT_EQ(c.bar.Items[0].Unit, "");
    EXPECT_EQ(c.bar.Items[0].Value, 3);
    EXPECT_EQ(c.bar.Items[0].Color, "#FF0000");
    EXPECT_TRUE(c.bar.Style.HideLabel);
    EXPECT_EQ(c.bar.Style.Height, want);
  }
  // The loop left the height at 2: the card form keeps it, and only progressBarValuesOf raises it
  // to 4.
  EXPECT_EQ(progressBarValuesOf(progressBarCard(two, "", 0, 3).bar, 1).height, 4);  // 2 raised by the clamp
  const progressCard medium = progressBarCard(two, "neon", 1, 3);
  EXPECT_EQ(medium.limit, 3);
  EXPECT_EQ(medium.bar.Items.size(), 2u);
  EXPECT_EQ(medium.bar.Style.Style, "neon");
}

// One call draws one frame into the Headless given, so a test can change the bar, the language or
// the theme and render again to see the effect.
struct BarView : ViewTest {
  // Renders the view inside a keyed root column; returns the root's height.
  float render(ui::Headless& h, const engine::ProgressBar* bar, int limit) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column page(f);
      ui::Column root(f, {.key = "root", .width = 300});
      progressBarView(f, bar, limit);
    });
    return h.RectOf("root")->h;
  }
};

TEST_F(BarView, ItemsLimitsAndLabels) {
  ui::Headless h({.size = {320, 400}});
  engine::ProgressBar five;
  for (int i = 0; i < 5; i++) five.Items.push_back(item(i, 4, "", "item" + std::to_string(i)));
  render(h, &five, 3);
  EXPECT_TRUE(h.FindText("item2"));
  EXPECT_FALSE(h.FindText("item3"));
  EXPECT_TRUE(h.FindText("另外 2 项"));
  render(h, &five, 0);
  EXPECT_TRUE(h.FindText("item4"));
  // With nothing left out the closing line must be missing, not read as zero more.
  EXPECT_FALSE(h.FindText("另外 0 项"));
  setLang("en");
  render(h, &five, 3);
  EXPECT_TRUE(h.FindText("2 more"));
  engine::ProgressBar none;
  render(h, &none, 0);
  EXPECT_TRUE(h.FindText("No progress yet"));
  // A null bar returns early, while the empty one above goes through the list; both must end in
  // the same text.
  render(h, nullptr, 0);
  EXPECT_TRUE(h.FindText("No progress yet"));

  // HideLabel keeps a name alone and drops the row of a nameless item.
  engine::ProgressBar hidden{.Items = {item(1, 4, "", "named"), item(2, 4)}, .Style = {.HideLabel = true}};
  // Still in English from setLang above, but neither text checked here depends on the language.
  render(h, &hidden, 0);
  EXPECT_TRUE(h.FindText("named"));
  EXPECT_FALSE(h.FindText("1 / 4 · 25%"));
}

TEST_F(BarView, InsetsAndValueColours) {
  ui::Headless h({.size = {320, 200}});
  engine::ProgressBar one{.Items = {item(1, 4)}, .Style = {.HideLabel = true}};
  // Nameless and with HideLabel, the item has no label row, so the root is as high as the canvas
  // alone.
  EXPECT_EQ(render(h, &one, 2), 8);  // a solid bar has no inset
  one.Style.Style = "neon";
  // A limit narrows the glow inset from 6 to 3 px on each side, even though this one hides no
  // item.
  EXPECT_EQ(render(h, &one, 2), 10 + 2 * 3);
  EXPECT_EQ(render(h, &one, 0), 10 + 2 * 6);
  // Replaces the whole style, so neon and its height of 10 are gone and the default 8 applies.
  one.Style = {.Glow = 0.5f, .HideLabel = true};  // glow pads even the solid bar
  EXPECT_EQ(render(h, &one, 0), 8 + 2 * 6);

  engine::ProgressBar neon{.Items = {item(1, 4, "", "n")}, .Style = {.Style = "neon"}};
  render(h, &neon, 0);
  EXPECT_NE(h.FindText("1 / 4 · 25%")->color, neonPalette[0]);  // the default text colour
  setThemeMode("dark");
  render(h, &neon, 0);
  // In the dark theme the value takes the item's fill adapted for text, and that must leave the
  // first neon colour as it is.
  EXPECT_EQ(h.FindText("1 / 4 · 25%")->color, neonPalette[0]);
}

}  // namespace
}  // namespace vf::render

// The bento board's pure rules: masking, latency texts and dots, brand keys
// and marks, colour sets, layout choices, card height and painted flags.
#include "render/bento.h"

#include <gtest/gtest.h>

#include "look/tr.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

using ui::Color;

// Records painted texts beside the shapes.
struct Recorder : ShapePainter {
  // Keeps the position and size as passed to DrawText, so tests can check text placement without
  // measuring glyphs.
  struct text {
    std::string s;
    ui::Point at;
    float size;
    Color color;
  };
  // In drawing order. The override doesn't forward to ShapePainter, so text is found here and
  // shapes through of().
  std::vector<text> texts;
  void DrawText(std::string_view s, ui::Point at, const ui::PaintText& t) override {
    texts.push_back({std::string(s), at, t.size, t.color});
  }
};

// A fixed light set on a default palette. The probe tests compare with its members rather than
// with hex values, so they check which colour is chosen, not its shade.
bentoColors colours() { return bentoPalette(palette{}, false, "light"); }

// The rows go in pairs that differ by one detail. A dotted address needs four numeric parts of at
// most three digits and keeps the first two; a colon address keeps its first two groups; an
// ellipsis form is cut after its last "…". Text that fits none of these comes back trimmed but
// otherwise unchanged.
TEST(BentoMask, Texts) {
  struct Case {
    const char *in, *want;
  };
  for (const Case& c : std::vector<Case>{
           {" 203.0.113.7 ", "203.0.*.*"},
           {"999.1.2.3", "999.1.*.*"},  // parts are not range-checked
           {"1.2.3", "1.2.3"},
           {"1.2.x.4", "1.2.x.4"},
           {"1.2.3.4567", "1.2.3.4567"},
           {"2001:db8::1", "2001:db8:*"},
           {"240e:3b7…a1b2", "240e:3b7…*"},  // "…" before ":"
           {"a…b…c", "a…b…*"},
           {"v4 1.2.3.4", "v4 1.2.*.*"},
           {"Exit 1.2.3.4", "Exit 1.2.*.*"},
           {"exits 1.2.3.4", "exits 1.2.3.4"},  // a word of 5 bytes stays in the whole text
           {"出口 1.2.3.4", "出口 1.2.3.4"},      // two Chinese characters are 6 bytes
           {"出口 2001:db8::1", "出口 2001:db8:*"},
           {"home router", "home router"},
           {"   ", ""},
       }) {
    EXPECT_EQ(maskIP(c.in), c.want) << c.in;
  }
  EXPECT_EQ(maskRawIP("v4 1.2.3.4"), "v4 1.2.3.4");  // no leading word handling
}

// The title match ignores case and outer spaces, so " ip " counts as the IP column. The last check
// on orig shows that masking works on a copy and leaves the source table readable.
TEST(BentoMask, DetailTableCopy) {
  engine::TableSpec t;
  t.Columns = {{.Title = "Site"}, {.Title = " ip "}, {.Title = "IP"}};
  t.Rows = {{"a", "1.2.3.4", "5.6.7.8"}, {"b"}};
  const std::optional<engine::TableSpec> orig = t;
  const auto m = maskDetailTableIPs(orig);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Rows[0], (std::vector<std::string>{"a", "1.2.*.*", "5.6.7.8"}));  // the first IP column only
  EXPECT_EQ(m->Rows[1], std::vector<std::string>{"b"});                           // too short: copied
  EXPECT_EQ(orig->Rows[0][1], "1.2.3.4");

  // The title has to be the bare word: "IP 地址" doesn't count, so its column stays as it was. No
  // table in gives no table out.
  engine::TableSpec plain;
  plain.Columns = {{.Title = "IP 地址"}};
  plain.Rows = {{"1.2.3.4"}};
  EXPECT_EQ(maskDetailTableIPs(plain)->Rows[0][0], "1.2.3.4");
  EXPECT_FALSE(maskDetailTableIPs(std::nullopt));
}

// The language is set first because the expected timeout word passes through tr, and a language
// left by another test would change it.
TEST(BentoProbes, LatencyText) {
  setLang("zh");
  const bentoColors c = colours();
  struct Case {
    int64_t latency;
    const char *status, *text, *want;
    Color colour;
  };
  // The first rows sit on both sides of each limit, 99/100 and 399/400. The later ones set the
  // status against the latency on purpose: 500 with "ok" is good and 20 with "err" is a failure,
  // which the latency alone would never give.
  for (const Case& k : std::vector<Case>{
           {0, "", "", "0ms", c.good},
           {99, "", "", "99ms", c.good},
           {100, "", "", "100ms", c.warn},
           {399, "", "", "399ms", c.warn},
           {400, "", "", "400ms", c.slow},
           {999, "", "", "999ms", c.slow},
           {1500, "", "", "999ms", c.slow},
           {-1, "", "", "超时", c.failText},
           {-1, "ok", "断开", "断开", c.failText},
           {20, "warn", "", "20ms", c.warn},
           {20, "OK", "", "20ms", c.good},  // not the exact word: the latency decides
           {500, "ok", "", "500ms", c.good},
           {20, "err", "", "20ms", c.failText},
           {20, "slow", "fast?", "fast?", c.slow},
       }) {
    const latencyText got = probeLatencyDisplay({.Latency = k.latency, .Status = k.status, .Text = k.text}, c);
    EXPECT_EQ(got.text, k.want) << k.latency << " " << k.status;
    EXPECT_EQ(got.color, k.colour) << k.latency << " " << k.status;
  }
}

// Covers colour by reading, the size and spacing at several widths, and the highlight ring,
// through the fills that ShapePainter records in drawing order.
TEST(BentoProbes, Dots) {
  const bentoColors c = colours();
  const std::vector<int64_t> five = {20, -1, -2, 250, 600};
  {
    ShapePainter p;
    // Plenty of room: (120 - 8) / 5 = 22.4 is clamped to 5.8, and with the gap of 2 each dot
    // starts 7.8 after the one before. The box starts at x = 10 so that a lost origin would show.
    paintLatencyDots(p, five, -1, {10, 0, 120, 9}, c);
    const auto fills = p.of("fill");
    ASSERT_EQ(fills.size(), 5u);
    // One reading for each colour, in the order of five: 20, -1, -2, 250, 600.
    const Color want[] = {c.good, c.failDot, c.pendingDot, c.warn, c.slow};
    for (size_t i = 0; i < 5; i++) {
      EXPECT_EQ(fills[i].color, want[i]) << i;
      EXPECT_NEAR(fills[i].bounds.w, 5.8f, 1e-3);
      EXPECT_NEAR(fills[i].bounds.x, 10 + float(i) * 7.8f, 1e-3);
      EXPECT_NEAR(fills[i].bounds.y, (9 - 5.8f) / 2, 1e-3);
    }
  }
  struct Case {
    std::vector<int64_t> dots;
    float width, size, step;
    size_t drawn;
  };
  // Thirty dots in 40 can't fit even at the minimum: with a step of 3.7, dot index 10 ends at 39.5
  // and index 11 would end at 43.2, so 11 are drawn. The empty list gives the 12 placeholders.
  for (const Case& k : std::vector<Case>{{five, 20, 3.04f, 4.24f, 5},  // tight: gap 1.2
                                         {std::vector<int64_t>(30, 5), 40, 2.5f, 3.7f, 11},
                                         {{}, 120, 5.8f, 7.8f, 12}}) {
    ShapePainter p;
    paintLatencyDots(p, k.dots, -1, {0, 0, k.width, 9}, c);
    const auto fills = p.of("fill");
    ASSERT_EQ(fills.size(), k.drawn) << k.width;
    EXPECT_NEAR(fills[0].bounds.w, k.size, 1e-3) << k.width;
    EXPECT_NEAR(fills[1].bounds.x, k.step, 1e-3) << k.width;
    EXPECT_LE(fills.back().bounds.Right(), k.width + 0.5f);
    if (k.dots.empty()) {
      EXPECT_EQ(fills[0].color, c.pendingDot);
    }
  }
  // the highlighted dot gets a faint ring first
  ShapePainter p;
  paintLatencyDots(p, five, 3, {0, 0, 120, 9}, c);
  const auto fills = p.of("fill");
  // Five dots and one ring. The ring for index 3 becomes fills[3] and pushes its own dot to
  // fills[4], so the dot is painted over the ring. Its width is 5.8 + 3 = 8.8, 1.5 more on each
  // side.
  ASSERT_EQ(fills.size(), 6u);
  EXPECT_EQ(fills[3].color, c.warn.Alpha(0.32f));
  EXPECT_NEAR(fills[3].bounds.w, 8.8f, 1e-3);
  EXPECT_NEAR(fills[3].bounds.x, fills[4].bounds.x - 1.5f, 1e-3);
}

// The rows with an icon show that it is normalised and then kept; the others leave it empty so
// that the name search runs. "ByteDance on GitHub" matches two brands and pins the order of the
// checks.
TEST(BentoProbes, BrandKeys) {
  struct Case {
    const char *icon, *name, *want;
  };
  for (const Case& c : std::vector<Case>{{"GitHub ", "x", "github"},
                                         {"git", "GitHub", "git"},  // a key is never guessed over
                                         {"", "字节跳动", "bytedance"},
                                         {"", "ByteDance on GitHub", "bytedance"},  // first match wins
                                         {"", "淘宝", "taobao"},
                                         {"", "WeChat", "weixin"},
                                         {"", "Cloudflare DNS", "cloudflare"},
                                         {"", "YouTube", "youtube"},
                                         {"", "Local", ""}})
    EXPECT_EQ(probeBrandKey(c.icon, c.name), c.want) << c.icon << "/" << c.name;
}

// Marks are checked through a few telling shapes rather than whole pictures, so small changes to
// the drawings don't break the test. The box is off the origin to catch coordinates that forget
// r.x or r.y.
TEST(BentoProbes, BrandMarks) {
  const ui::Rect r{10, 20, 20, 20};
  const Color tint = Color::Hex(0x1677FF);
  {
    Recorder p;
    // "git" has no drawing, and the painter doesn't look for a brand in the name, so this must
    // give the letter mark. The leading spaces are skipped, and the letter sits at (15.2, 22.8)
    // with size 11.6.
    paintProbeBrandIcon(p, "git", "  github", false, r, tint);
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0].s, "G");
    EXPECT_NEAR(p.texts[0].at.x, 10 + 0.26f * 20, 1e-4);
    EXPECT_NEAR(p.texts[0].at.y, 20 + 0.14f * 20, 1e-4);
    EXPECT_NEAR(p.texts[0].size, 0.58f * 20, 1e-4);
    EXPECT_EQ(p.of("fill").at(0).color, tint.Alpha(0.18f));
  }
  {
    Recorder p;
    // A name of spaces only counts as empty.
    paintProbeBrandIcon(p, "", " ", false, r, tint);
    EXPECT_EQ(p.texts.at(0).s, "?");
  }
  for (bool dark : {false, true}) {
    Recorder p;
    paintProbeBrandIcon(p, "github", "x", dark, r, tint);
    // No text means the brand drawing was used and not the letter mark. The first fill is the
    // round plate, whose colour follows the dark flag.
    EXPECT_TRUE(p.texts.empty());
    EXPECT_EQ(p.of("fill").at(0).color, Color::Hex(dark ? 0xE6EDF3 : 0x24292F));
  }
  Recorder bars;
  paintProbeBrandIcon(bars, "bytedance", "", false, {0, 0, 20, 20}, tint);
  const auto fills = bars.of("fill");
  // One fill per bar, left to right. The fourth bar is 0.9 of the box height, so 18 of 20.
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].color, Color::Hex(0x325BFF));
  EXPECT_NEAR(fills[3].bounds.Right(), 20, 1e-3);  // the bars span the box
  EXPECT_NEAR(fills[3].bounds.h, 18, 1e-3);
}

// Checks who decides between light and dark: a theme named by the board wins over the app's
// palette, whatever its case or outer spaces, while an empty one follows the app. The unknown
// "sepia" on a light app stays light.
TEST(BentoBoard, Palettes) {
  palette light, dark;
  dark.dark = true;
  // Set to a value of its own so that the classic check below can tell that the text colour is
  // taken from the app's palette.
  light.text = Color::Hex(0x111111);
  struct Case {
    const palette* app;
    bool classic;
    const char* theme;
    bool wantDark;
    Color subBg;
  };
  // The last three rows separate the classic set from the rest: only a truly empty theme gives its
  // white subBg. A single space already counts as a theme here and gives the same value as
  // "light".
  for (const Case& c : std::vector<Case>{{&light, false, " DARK ", true, Color::Hex(0x15181F)},
                                         {&dark, false, "", true, Color::Hex(0x15181F)},
                                         {&dark, false, "Light", false, Color::Hex(0xF5F6F9)},
                                         {&light, false, "sepia", false, Color::Hex(0xF5F6F9)},
                                         {&light, true, "", false, Color::Hex(0xFFFFFF)},
                                         {&light, true, "light", false, Color::Hex(0xF5F6F9)},
                                         {&light, true, " ", false, Color::Hex(0xF5F6F9)}}) {
    const bentoColors b = bentoPalette(*c.app, c.classic, c.theme);
    EXPECT_EQ(b.dark, c.wantDark) << c.theme;
    EXPECT_EQ(b.subBg, c.subBg) << c.theme;
  }
  const bentoColors classic = bentoPalette(light, true, "");
  EXPECT_EQ(classic.text, light.text);
  EXPECT_EQ(classic.failText, Color::Hex(0xCF222E));
  // The faint border is told apart by its alpha, 0x13 in light and 0x14 over white in dark.
  EXPECT_EQ(bentoPalette(light, false, "").subBorder.a, 0x13);
  EXPECT_EQ(bentoPalette(dark, false, "").subBorder, Color::Hex(0xFFFFFF, 0x14));
}

// Thresholds for the layout, the top row and the column counts, each as a plain function of
// numbers, so no frame is needed.
TEST(BentoBoard, LayoutRules) {
  struct Case {
    int size;
    bool full;
    float width;
    bentoLayout want;
  };
  // A full page is wide whatever its size and width. Otherwise size 0 is small and 1 is medium
  // even at 1000, while 2 and 3 turn wide from 520 on; a width of 0 counts as wide enough.
  for (const Case& c : std::vector<Case>{{0, false, 1000, bentoLayout::Small},
                                         {0, true, 300, bentoLayout::Wide},
                                         {1, false, 1000, bentoLayout::Medium},
                                         {2, false, 500, bentoLayout::Medium},
                                         {2, false, 520, bentoLayout::Wide},
                                         {2, false, 0, bentoLayout::Wide},
                                         {3, false, 519, bentoLayout::Medium},
                                         {1, true, 300, bentoLayout::Wide}})
    EXPECT_EQ(bentoLayoutFor(c.size, c.full, c.width), c.want) << c.size << " " << c.width;

  // Side by side, hero and probes leave 22 between them: 1000 - 268 - 710 and 700 - 210 - 468. At
  // 639 they are stacked and the probes get the full width.
  const bentoTop w1000 = bentoTopWidths(1000), w700 = bentoTopWidths(700), w639 = bentoTopWidths(639);
  EXPECT_FLOAT_EQ(w1000.hero, 268);
  EXPECT_FLOAT_EQ(w1000.probes, 710);
  EXPECT_FLOAT_EQ(w700.hero, 210);
  EXPECT_FLOAT_EQ(w700.probes, 468);
  EXPECT_TRUE(w639.stacked);
  EXPECT_FLOAT_EQ(w639.probes, 639);

  struct Cols {
    int64_t columns;
    float width;
    int probes, pills;
  };
  // A column count of 0 means none was asked for, and gives three probe columns in these rows. A
  // narrow board overrides the request: 3 at width 240 becomes 1, and 4 at 419 becomes 2. Pills
  // follow rules of their own, so the two results may differ, as in 5 and 3 at 700.
  for (const Cols& c : std::vector<Cols>{{0, 710, 3, 3},
                                         {0, 900, 3, 4},
                                         {3, 240, 1, 2},
                                         {1, 300, 1, 1},
                                         {2, 300, 2, 2},
                                         {4, 419, 2, 2},
                                         {0, 500, 3, 2},
                                         {5, 700, 5, 3}}) {
    EXPECT_EQ(bentoProbeColumns(c.columns, c.width), c.probes) << c.columns << " " << c.width;
    EXPECT_EQ(bentoPillColumns(c.columns, c.width), c.pills) << c.columns << " " << c.width;
  }
}

// The items are left at their defaults, since the expected height comes from how many there are,
// not from their contents.
TEST(BentoBoard, WideHeight) {
  engine::BentoSpec s;
  s.Hero = engine::BentoHero{.Value = "1.2.3.4"};
  EXPECT_FLOAT_EQ(bentoWideHeight(&s, 880, 1), 260);
  s.Probes = engine::BentoProbeGroup{.Items = std::vector<engine::BentoProbe>(5)};
  s.Pills = engine::BentoPillGroup{.Items = std::vector<engine::BentoPill>(6)};
  s.Cells.resize(4);
  EXPECT_FLOAT_EQ(bentoWideHeight(&s, 880, 1), 444);
  // The last argument scales the result: 2 x 444 = 888. A null spec still gets a height, 1.5 x 208
  // = 312.
  EXPECT_FLOAT_EQ(bentoWideHeight(&s, 0, 2), 888);  // 880 when unknown
  EXPECT_FLOAT_EQ(bentoWideHeight(nullptr, 880, 1.5f), 312);
  // narrow: two probe columns (3 rows) and two pill columns (3 rows)
  EXPECT_FLOAT_EQ(bentoWideHeight(&s, 500, 1), 46 + (22 + 150 + 16) + (38 + 114 + 16) + 146);
}

// The fills are counted before they are indexed, because their order is the drawing order and a
// shape added in front would shift every later check.
TEST(BentoFlags, Drawings) {
  {
    Recorder p;
    paintCountryFlag(p, "cn", {0, 0, 22, 15});
    const auto fills = p.of("fill");
    // The red field and five stars. The big star is centred at 0.28 of the height with a radius of
    // 0.16, so its top is at 4.2 - 2.4 = 1.8.
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(fills[0].color, Color::Hex(0xDE2910));
    for (size_t i = 1; i < 6; i++) EXPECT_EQ(fills[i].color, Color::Hex(0xFFDE00));
    EXPECT_NEAR(fills[1].bounds.y, 0.28f * 15 - 0.16f * 15, 1e-3);  // the big star's top point
    const auto strokes = p.of("stroke");
    ASSERT_EQ(strokes.size(), 1u);  // the outline, after the clipped drawing
    EXPECT_EQ(strokes[0].color, Color::Hex(0x94A3B8, 82));
    EXPECT_TRUE(p.texts.empty());
  }
  {
    Recorder p;
    paintCountryFlag(p, "us", {0, 0, 20, 14});
    const auto fills = p.of("fill");
    // Field, seven stripes, canton and twelve dots, 21 in all: the canton is therefore index 8 and
    // the last dot index 20. Each stripe is half a unit taller than its thirteenth of the height.
    ASSERT_EQ(fills.size(), 1u + 7 + 1 + 12);
    EXPECT_NEAR(fills[1].bounds.h, 14.f / 13 + 0.5f, 1e-4);
    EXPECT_NEAR(fills[8].bounds.w, 8.8f, 1e-4);
    EXPECT_NEAR(fills[8].bounds.h, 7 * 14.f / 13, 1e-3);
    EXPECT_NEAR(fills[20].bounds.y, 2.5f * 7 * 14.f / 13 / 3 - 0.8f, 1e-3);  // third row of dots
  }
  struct Case {
    const char* code;
    const char* letters;
  };
  // Codes without a drawing get a badge with at most two upper-case letters, and "IP" when there
  // is no code. Drawings are looked up by the exact lower-case code, so "CN" gets letters although
  // "cn" has a flag.
  for (const Case& c : std::vector<Case>{{"CN", "CN"}, {"usa", "US"}, {"x", "X"}, {"", "IP"}}) {
    Recorder p;
    paintCountryFlag(p, c.code, {4, 6, 30, 20});
    ASSERT_EQ(p.texts.size(), 1u) << c.code;
    EXPECT_EQ(p.texts[0].s, c.letters);
    EXPECT_EQ(p.of("fill").at(0).color, Color::Hex(0x334155));
    EXPECT_EQ(p.texts[0].color, Color::Hex(0xF8FAFC));
    EXPECT_NEAR(p.texts[0].at.x, 4 + 0.22f * 30, 1e-4);
    EXPECT_NEAR(p.texts[0].at.y, 6 + 0.18f * 20, 1e-4);
    EXPECT_FLOAT_EQ(p.texts[0].size, 10);  // 0.55 x 20 capped
  }
  Recorder none;
  // A box only 2 wide is too small to draw in. Both records are checked, so that neither a shape
  // nor any other recorded painter call, such as one for clipping, slips through.
  paintCountryFlag(none, "cn", {0, 0, 2, 12});
  EXPECT_TRUE(none.calls.empty());
  EXPECT_TRUE(none.shapes.empty());
}

}  // namespace
}  // namespace vf::render

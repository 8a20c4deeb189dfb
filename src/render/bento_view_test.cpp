// The bento board drawn headless: what the user's clicks do on the full
// page, the layouts chosen by size and width, the own-theme panel and the
// painted flags as they reach the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/bento.h"
#include "render/chart.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

// The probes cover a full answer, a timeout (-1 among the dots) and an item without range or
// counts. The first pill has an https URL and details, the second its own masked text, an
// upper-case scheme and a copy text that differs from its value, and the third is a bare IPv6
// value. Tests address items by index, so reordering them changes what the tests check.
constexpr const char* boardJSON = R"({
  "maskable": true,
  "hero": {"label": "出口 IP", "flag": "cn", "value": "203.0.113.7", "location": "中国 北京", "meta": "家庭宽带",
           "badge": "低风险", "badgeColor": "#22C55E",
           "details": [{"label": "运营商", "value": "China Telecom"}, {"label": "IP 地址", "value": "203.0.113.7"},
                       {"label": "ASN", "value": "AS4134", "status": "ok"}]},
  "probes": {"title": "连通性", "actionText": "全部", "columns": 3, "items": [
    {"name": "GitHub", "icon": "github", "latency": 12, "minMs": 10, "maxMs": 30, "success": 2, "total": 2, "dots": [12, 30]},
    {"name": "字节跳动", "latency": -1, "text": "超时", "minMs": 12, "maxMs": 12, "success": 1, "total": 2, "dots": [12, -1]},
    {"name": "Local", "latency": 150, "dots": [150]}]},
  "pills": {"title": "分流出口", "columns": 2, "items": [
    {"flag": "us", "value": "198.51.100.9", "sub": "美国 · 2 个站点", "url": "https://example.test/198.51.100.9", "mono": true,
     "details": [{"label": "站点", "value": "GitHub"}]},
    {"flag": "jp", "value": "192.0.2.5", "masked": "192.0.…", "url": "HTTP://EXAMPLE.TEST/x", "copy": "192.0.2.5/32"},
    {"value": "2001:db8::1"}]},
  "detailTitle": "分流明细",
  "detailTable": {"columns": [{"title": "站点"}, {"title": "IP"}], "rows": [["GitHub", "198.51.100.9"], ["字节", "203.0.113.7"]]}
})";

// The real addresses on the board. While the mask is on, none of them may show, not even inside a
// longer text.
const char* addresses[] = {"203.0.113.7", "198.51.100.9", "192.0.2.5", "2001:db8::1"};

// EXPECT is used because gtest's ASSERT works only in void functions. A spec that does not convert
// is recorded as a failure and the test goes on with an empty one.
engine::BentoSpec boardSpec() {
  auto j = json::Parse(boardJSON);
  EXPECT_TRUE(j.has_value());
  auto s = engine::BentoSpec::fromJson(*j);
  EXPECT_TRUE(s.has_value());
  return s ? *s : engine::BentoSpec{};
}

// gtest builds a new fixture for each test, so a test may edit spec, args and withState between
// frames without affecting the next one. The widget's state lives in st, and what it asks its
// caller to copy or open is gathered in copies and opens.
struct BentoView : ::testing::Test {
  void SetUp() override {
    ui::EnsureGuiApp();
    setLang("zh");
  }
  // Skin and theme mode are set without a frame or fixture, so a change would outlast the test
  // that made it.
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
  }

  engine::BentoSpec spec = boardSpec();
  bentoViewState st;
  bool withState = true;
  bentoArgs args{.key = "full:ip", .size = -1, .full = true, .width = 960};
  std::vector<std::string> copies, opens;
  std::optional<engine::TableSpec> tableShown;

  // The lambda holds the fixture's pointer, so each frame sees the current spec and args. The
  // state pointer is set on a copy, which lets a test replace args as a whole without losing it.
  ui::View view() {
    return [this](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 20, .background = pal(f).canvas});
      bentoArgs a = args;
      a.state = withState ? &st : nullptr;
      // Copy and open requests come back in the outcome of the frame that handled the click, so
      // they have to be collected on each frame.
      const bentoOutcome o = bentoWidgetView(f, &spec, a);
      if (o.copy) copies.push_back(*o.copy);
      if (o.open) opens.push_back(*o.open);
    };
  }

  // Clicks the middle of the keyed element and lets the answer show.
  void click(ui::Headless& h, std::string_view key) {
    // The rectangle comes from a frame already drawn, so a test must draw once before its first
    // click. ASSERT leaves only this helper when the key is missing; the calling test carries on.
    const auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click({r->x + r->w / 2, r->y + r->h / 2});
    // The view reads input while it is being built. The first frame takes the click into the
    // state, the second is built from the changed state throughout.
    h.Frame(view());
    h.Frame(view());
  }

  static bool shows(const ui::Headless& h, std::string_view text) {
    for (const ui::LaidText& t : h.Texts())
      if (t.text.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(BentoView, HideIPMasksEveryAddress) {
  ui::Headless h({.size = {1000, 1100}});
  h.Frame(view());
  EXPECT_TRUE(h.FindText("203.0.113.7"));
  // The inspector is opened before masking, so that its copy of the address is on screen for the
  // checks below.
  click(h, "bento-pill:full:ip:0");
  click(h, "bento-mask:full:ip");
  ASSERT_TRUE(st.masked);
  EXPECT_TRUE(h.FindText("203.0.*.*"));        // hero
  EXPECT_TRUE(h.FindText("192.0.…"));           // a pill's own masked text
  EXPECT_TRUE(h.FindText("2001:db8:*"));        // IPv6 pill
  // Counts exact matches, because finding the text once would not prove that all three places mask
  // it.
  EXPECT_GE(std::count_if(h.Texts().begin(), h.Texts().end(), [](const auto& t) { return t.text == "198.51.*.*"; }),
            3);  // pill, inspector and detail table
  for (const char* ip : addresses) EXPECT_FALSE(shows(h, ip)) << ip;

  // the hero's inspector masks its "IP 地址" detail too
  click(h, "bento-hero");
  // -2 stands for the hero; pills use their index from 0, and -1 means nothing is selected.
  ASSERT_EQ(st.selectedPill, -2);
  for (const char* ip : addresses) EXPECT_FALSE(shows(h, ip)) << ip;

  // the label flips it back; a table widget gets the plain table then
  engine::TableSpec got;
  // The callback writes to a local by reference while args lives on in the fixture, so frames
  // using it must stay within this test body.
  args.table = [&](ui::Frame&, std::string_view key, const engine::TableSpec& t) {
    EXPECT_EQ(key, "bento-detail:full:ip");
    got = t;
  };
  h.Frame(view());
  EXPECT_EQ(got.Rows.at(0).at(1), "198.51.*.*");
  click(h, "bento-mask-label");
  EXPECT_FALSE(st.masked);
  EXPECT_EQ(got.Rows.at(0).at(1), "198.51.100.9");
  // The callback saw masked rows earlier, yet the spec still holds the real address: masking must
  // not write to the caller's spec.
  EXPECT_EQ(spec.DetailTable->Rows[0][1], "198.51.100.9");
}

// A selection can be closed in two ways, by a second click on the same pill or by the close
// button, and both must return to -1.
TEST_F(BentoView, PillsAndHeroOpenTheInspector) {
  ui::Headless h({.size = {1000, 1100}});
  h.Frame(view());
  EXPECT_FALSE(h.RectOf("bento-inspector"));
  click(h, "bento-pill:full:ip:0");
  EXPECT_EQ(st.selectedPill, 0);
  ASSERT_TRUE(h.RectOf("bento-inspector"));
  EXPECT_TRUE(h.FindText("美国 · 2 个站点"));
  EXPECT_TRUE(h.FindText("GitHub"));  // its details
  click(h, "bento-pill:full:ip:0");
  EXPECT_EQ(st.selectedPill, -1);
  EXPECT_FALSE(h.RectOf("bento-inspector"));

  click(h, "bento-pill:full:ip:1");
  ASSERT_TRUE(h.RectOf("bento-inspector"));
  click(h, "bento-close-ip:full:ip");
  EXPECT_EQ(st.selectedPill, -1);
  EXPECT_FALSE(h.RectOf("bento-inspector"));

  // the hero: its location as the sub line, no URL so no open button
  click(h, "bento-hero");
  ASSERT_TRUE(h.RectOf("bento-inspector"));
  // Two matches are needed: one in the hero itself and one as the inspector's sub line.
  EXPECT_GE(std::count_if(h.Texts().begin(), h.Texts().end(), [](const auto& t) { return t.text == "中国 北京"; }), 2);
  EXPECT_FALSE(h.RectOf("bento-open-ip:full:ip"));
  click(h, "bento-hero");
  EXPECT_EQ(st.selectedPill, -1);

  // without details the hero is no button
  spec.Hero->Details.clear();
  h.Frame(view());
  // The hero keeps its key without details, so click still finds a rectangle and the test shows
  // that the click has no effect.
  click(h, "bento-hero");
  EXPECT_EQ(st.selectedPill, -1);
}

TEST_F(BentoView, CopyAndOpen) {
  ui::Headless h({.size = {1000, 1100}});
  h.Frame(view());
  click(h, "bento-pill:full:ip:1");
  click(h, "bento-mask:full:ip");
  EXPECT_FALSE(h.RectOf("bento-open-ip:full:ip"));  // "HTTP://" is not the exact scheme
  click(h, "bento-copy-ip:full:ip");
  EXPECT_EQ(copies, std::vector<std::string>{"192.0.2.5/32"});  // the real copy text
  // The note is stored with the real text and masked when drawn. That is why switching the mask
  // off below brings back the full note without a second copy.
  EXPECT_EQ(st.copiedNote, "已复制：192.0.2.5/32");
  EXPECT_TRUE(h.FindText("已复制：192.0.…"));                 // shown masked while hidden
  for (const char* ip : addresses) EXPECT_FALSE(shows(h, ip)) << ip;
  click(h, "bento-mask:full:ip");
  EXPECT_TRUE(h.FindText("已复制：192.0.2.5/32"));

  click(h, "bento-pill:full:ip:0");
  click(h, "bento-copy-ip:full:ip");
  // The list already holds the copy made above, so only its last entry belongs to this click.
  EXPECT_EQ(copies.back(), "198.51.100.9");  // no copy text: the value
  click(h, "bento-open-ip:full:ip");
  EXPECT_EQ(opens, std::vector<std::string>{"https://example.test/198.51.100.9"});
}

TEST_F(BentoView, ProbeBreakdown) {
  ui::Headless h({.size = {1000, 1100}});
  h.Frame(view());
  EXPECT_FALSE(h.RectOf("bento-breakdown"));
  click(h, "bento-probe:full:ip:1");
  EXPECT_EQ(st.selectedProbe, 1);
  ASSERT_TRUE(h.RectOf("bento-breakdown"));
  EXPECT_TRUE(h.FindText("中位 超时"));
  // The dots are 12 and -1: a negative dot is written as a timeout instead of milliseconds.
  EXPECT_TRUE(h.FindText("#1:12ms  #2:超时"));
  EXPECT_TRUE(h.FindText("成功 1/2"));
  EXPECT_FALSE(h.FindText("#1:12ms  #2:30ms"));  // only the selected probe
  click(h, "bento-hide-breakdown");
  EXPECT_EQ(st.selectedProbe, -1);
  EXPECT_FALSE(h.RectOf("bento-breakdown"));

  click(h, "bento-probe-action");
  EXPECT_TRUE(st.showAllProbes);
  EXPECT_TRUE(h.FindText("#1:12ms  #2:30ms"));
  EXPECT_TRUE(h.FindText("#1:150ms"));
  click(h, "bento-probe-action");
  EXPECT_FALSE(h.RectOf("bento-breakdown"));

  // The second click on the same probe clears the selection, as it does for pills.
  click(h, "bento-probe:full:ip:2");
  click(h, "bento-probe:full:ip:2");
  EXPECT_EQ(st.selectedProbe, -1);
}

// With a null state the clicks still land on their elements, but there is nowhere to keep the
// result. The hero's address stays readable, which shows that the mask did not switch on either.
TEST_F(BentoView, WithoutAStateNothingSticks) {
  withState = false;
  ui::Headless h({.size = {1000, 1100}});
  h.Frame(view());
  click(h, "bento-pill:full:ip:0");
  click(h, "bento-probe:full:ip:0");
  click(h, "bento-mask:full:ip");
  EXPECT_FALSE(h.RectOf("bento-inspector"));
  EXPECT_FALSE(h.RectOf("bento-breakdown"));
  EXPECT_TRUE(h.FindText("203.0.113.7"));
}

TEST_F(BentoView, CardsAreNotInteractive) {
  args = {.key = "card:ip", .size = 2, .full = false, .width = 960};
  ui::Headless h({.size = {1000, 700}});
  h.Frame(view());
  EXPECT_FALSE(h.RectOf("bento-mask:card:ip"));  // no mask row off the full page
  EXPECT_FALSE(h.FindText("分流明细"));           // nor the detail table
  // The state is passed in here, so an unchanged selection comes from the card being inert and not
  // from a missing state.
  click(h, "bento-pill:card:ip:0");
  EXPECT_EQ(st.selectedPill, -1);
}

TEST_F(BentoView, LayoutsBySizeAndWidth) {
  // One layout and what it must show. A medium board draws some pills and a "+N" for the rest, and
  // compact is the narrower form of medium.
  struct Case {
    int size;
    float width;
    const char* theme;
    bool panel, medium, compact;
  };
  // The first two rows differ only in theme, so the change to the medium layout comes from the
  // panel's own space: 540 - 24 = 516, which is under 520. The odd spacing and capitals check that
  // the theme name is normalised.
  for (const Case& c : std::vector<Case>{{2, 540, "", false, false, false},
                                         {2, 540, " DARK ", true, true, false},  // 540 - 24 < 520
                                         {1, 200, "", false, true, true},
                                         {1, 400, "", false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + c.theme);
    // The app is set to light so that a dark pixel in the panel can only come from the board's own
    // theme.
    setThemeMode("light");
    spec.Theme = c.theme;
    args = {.key = "card:ip", .size = c.size, .full = false, .width = c.width};
    // The 40 extra pixels are the root column's padding of 20 on both sides, leaving the board
    // exactly c.width.
    ui::Headless h({.size = {c.width + 40, 700}});
    h.Frame(view());
    const auto panel = h.RectOf("bento-panel");
    EXPECT_EQ(panel.has_value(), c.panel);
    if (panel) {
      EXPECT_EQ(h.Picture().Pixel(int(panel->x + 6), int(panel->y + 6)), ui::Color::Hex(0x1A1D24));
    }
    EXPECT_EQ(h.RectOf("bento-pill:card:ip:0").has_value(), !c.medium);
    // The board has three pills: compact shows one and "+2", medium shows two and "+1".
    EXPECT_EQ(h.FindText(c.compact ? "+2" : "+1").has_value(), c.medium);
    EXPECT_EQ(h.FindText("家庭宽带").has_value(), !c.compact);  // the meta chip
    EXPECT_EQ(h.FindText("Local").has_value(), true);
  }
  // small: the hero and the count of reachable probes
  args = {.key = "card:ip", .size = 0, .full = false, .width = 900};
  ui::Headless h({.size = {400, 200}});
  h.Frame(view());
  EXPECT_TRUE(h.FindText("连通 2/3"));
  EXPECT_FALSE(h.FindText("Local"));
}

TEST_F(BentoView, ThroughTheChartRenderer) {
  engine::Chart c;
  c.Type = "bento";
  c.Bento = spec;
  ui::Headless h({.size = {1000, 1100}});
  auto page = [&](ui::Frame& f) {
    applySkin(f);
    Chart(f, &c, {.interactive = true});
  };
  h.Frame(page);
  EXPECT_TRUE(h.RectOf("bento-pill:chart:0"));  // the wide layout of the full page, keyed "chart"
  const ui::Rect pill = *h.RectOf("bento-pill:chart:0");
  h.Click({pill.x + 5, pill.y + 5});
  h.Frame(page);
  h.Frame(page);
  EXPECT_FALSE(h.RectOf("bento-inspector"));  // no state to keep the selection in
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    // SparkStyled asks for size 1, so this card gets the medium board, not the wide one.
    ui::Column card(f, {.width = 400});
    SparkStyled(f, &c, "", 120);
  });
  EXPECT_TRUE(h.FindText("+1"));  // the medium layout
}

TEST_F(BentoView, CellsGrid) {
  spec.Cells = {{.Title = "c0", .Value = "v0", .Sub = "s0", .Badge = "b", .Color = "#FFFF00", .Dots = {10, 500}},
                {.Title = "c1", .Value = "v1"},
                {.Title = "c2", .Value = "v2"},
                {.Title = "c3", .Value = "v3"}};
  // At 960 three cells fit in a row and the fourth wraps; at 600 the third and fourth wrap.
  for (auto [width, perRow] : {std::pair{960.f, 3}, {600.f, 2}}) {
    args.width = width;
    ui::Headless h({.size = {width + 40, 1400}});
    h.Frame(view());
    std::vector<float> ys;
    for (const char* t : {"c0", "c1", "c2", "c3"}) {
      const auto text = h.FindText(t);
      ASSERT_TRUE(text) << t;
      ys.push_back(text->rect.y);
    }
    // Cells share a row when their titles lie within 10 px of the first title's height, so cell i
    // must do so exactly when i is below perRow.
    for (int i = 1; i < 4; i++)
      EXPECT_EQ(std::fabs(ys[size_t(i)] - ys[0]) < 10, i < perRow) << width << " cell " << i;
    // a colour too faint for the board is adapted before it reaches the badge
    EXPECT_NE(h.FindText("b")->color, ui::Color::Hex(0xFFFF00));
  }
}

TEST_F(BentoView, NoSpec) {
  ui::Headless h({.size = {300, 100}});
  h.Frame([](ui::Frame& f) { bentoWidgetView(f, nullptr, {}); });
  EXPECT_TRUE(h.FindText("暂无看板数据"));
}

TEST_F(BentoView, FlagsOnScreen) {
  ui::Headless h({.size = {200, 120}});
  h.Frame([](ui::Frame& f) {
    ui::Row r(f, {.padding = 10, .gap = 10, .align = ui::Align::Start});
    // Padding puts this flag at (10, 10). Its width of 22 and the gap of 10 put the second one at
    // x = 42, the origin used in the sums below.
    flagIcon(f, " CN ", 22, 15);
    flagIcon(f, "zz", 100, 60);
  });
  // trimmed and lower-cased: the red of the "cn" flag, not the slate badge
  EXPECT_EQ(h.Picture().Pixel(10 + 18, 10 + 12), ui::Color::Hex(0xDE2910));
  // painter text hangs from the top-left of its line box at (0.22w, 0.18h)
  const ui::Image pic = h.Picture();
  // The scan finds the bounds of the bright pixels, which belong to the badge's letters. The start
  // values lie outside the scanned area, and bottom stays -1 if nothing bright was found, which
  // the ASSERT catches before the bounds are compared.
  int top = 1000, left = 1000, bottom = -1;
  for (int y = 12; y < 68; y++)  // inside the outline
    for (int x = 44; x < 140; x++)
      if (pic.Pixel(x, y).r > 200) top = std::min(top, y), left = std::min(left, x), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0);
  EXPECT_GE(left, 42 + 22);
  EXPECT_LE(left, 42 + 22 + 3);
  EXPECT_GE(top, 10 + 10.8f);
  EXPECT_LE(bottom, 10 + 10.8f + 15);  // within one 10 px line box below the point
}

}  // namespace
}  // namespace vf::render

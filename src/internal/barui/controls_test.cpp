// Buttons, badges and the value controls: colours by table, and clicks,
// typing and Enter through a headless frame reaching the action callbacks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/barui/test_util.h"
#include "internal/ui/headless.h"

namespace vf::barui {
namespace {

using testing::fn;
using testing::hex;
using testing::nodeOf;

// Pairs a theme with its own unmodified palette. Tests that need a different surface overwrite pal
// afterwards, and theme then still holds the original colours to compare against.
renderState stateOf(bool dark) {
  const Theme t = ThemeFor(dark, false);
  return {.theme = t, .pal = t.Palette()};
}

TEST(Button, ColoursAndTint) {
  const renderState st = stateOf(false);
  const Theme& T = st.theme;
  const ui::Color red = ui::Color::Hex(0xFF0000);
  struct Case {
    const char* props;
    std::string bg, fg;
    bool tinted;
  };
  // "Primary" with a capital gets the same colours as no variant, so variants match by exact case.
  // The last two rows differ in the background colour: red counts as tinted while the neutral grey
  // #777777 does not, although both get a foreground from OnColor.
  for (const Case& c : std::vector<Case>{
           {R"({})", hex(T.AccentSurface), hex(T.Accent), false},
           {R"({"variant":"Primary"})", hex(T.AccentSurface), hex(T.Accent), false},
           {R"({"variant":"ghost"})", "#00000000", hex(st.pal.TextMuted), false},
           {R"({"variant":"danger"})", hex(T.DangerSurface), hex(T.Danger), false},
           {R"({"variant":"primary"})", hex(T.Accent), hex(colortheme::OnColor(T.Accent)), true},
           {R"({"variant":"primary","textColor":"#123456","rawColor":true})", hex(T.Accent), "#123456FF", true},
           {R"({"background":"#FF0000","rawColor":true})", hex(red), hex(colortheme::OnColor(red)), true},
           {R"({"background":"#777777","rawColor":true})", "#777777FF",
            hex(colortheme::OnColor(ui::Color::Hex(0x777777))), false},
       }) {
    const Json p = Json::parse(c.props);
    const buttonLook b = buttonColors(p, st.withProps(p));
    // Colours are compared as hex text, alpha included, so a failure prints readable values next
    // to the props that caused it.
    EXPECT_EQ(hex(b.background), c.bg) << c.props;
    EXPECT_EQ(hex(b.foreground), c.fg) << c.props;
    EXPECT_EQ(b.tinted, c.tinted) << c.props;
  }
  // a tinted button fades on hover and press; others take the theme's fills
  const buttonLook tinted = buttonColors(Json::parse(R"({"background":"#FF0000","rawColor":true})"), st);
  // The third argument is the pressed flag and the fourth the hover flag. A red tint drops from
  // alpha 255 to 230 on hover, about 90 percent, and to 209 when pressed, about 82 percent.
  EXPECT_EQ(buttonBackground(tinted, T, false, true).a, 230);
  EXPECT_EQ(buttonBackground(tinted, T, true, true).a, 209);
  // Grey has a background of its own but is not tinted, so hover and press replace it with the
  // theme's fills instead of fading it.
  const buttonLook grey = buttonColors(Json::parse(R"({"background":"#777777"})"), st);
  EXPECT_EQ(buttonBackground(grey, T, false, true), T.SurfaceHover);
  // Both flags are set here, as they are when the pointer holds a button down, and pressed must
  // win over hover.
  EXPECT_EQ(buttonBackground(grey, T, true, true), T.SurfacePressed);
}

TEST(Button, LightSurfaceInDarkPanelTakesLightTokens) {
  renderState st = stateOf(true);
  // The theme stays dark and just the palette moves to a white surface. The expected light
  // AccentSurface shows that the button follows the surface it sits on, not the theme's mode.
  st.pal = colortheme::WithSurface(st.pal, ui::Color::Hex(0xFFFFFF));
  EXPECT_EQ(buttonColors(Json::object(), st).background, ThemeFor(false, false).AccentSurface);
}

TEST(Badge, Tones) {
  const renderState st = stateOf(false);
  const Theme& T = st.theme;
  // These two palettes rebuild the surfaces of the last two cases, so the expected text colours
  // are derived from the badge's own background.
  const Palette white = colortheme::WithSurface(st.pal, ui::Color::Hex(0xFFFFFF));
  const Palette navy = colortheme::WithSurface(st.pal, ui::Color::Hex(0x101830));
  struct Case {
    const char* props;
    std::string bg, fg;
  };
  // An unknown tone such as "gold" falls back to the accent pair. A background of "warning"
  // without a tone acts as a tone name and gives the soft surface, while a hex background is used
  // as it is, with text chosen to be readable on it: on navy that is the accent adjusted to a
  // contrast of 4.5.
  for (const Case& c : std::vector<Case>{
           {R"({"tone":"success"})", hex(T.SuccessSurface), hex(T.Success)},
           {R"({"tone":"gold"})", hex(T.AccentSurface), hex(T.Accent)},
           {R"({"background":"warning"})", hex(T.WarningSurface), hex(T.Warning)},
           {R"({"background":"#FFFFFF","rawColor":true})", "#FFFFFFFF", hex(colortheme::OnColor(white.Surface))},
           {R"({"background":"#101830","rawColor":true})", "#101830FF",
            hex(colortheme::EnsureContrast(T.Accent, navy.Surface, 4.5))},
       }) {
    const Json p = Json::parse(c.props);
    const badgeLook b = badgeColors(p, st.withProps(p));
    EXPECT_EQ(hex(b.background), c.bg) << c.props;
    EXPECT_EQ(hex(b.foreground), c.fg) << c.props;
  }
  // with a tone, the same word is a colour text
  const badgeLook b = badgeColors(Json::parse(R"({"tone":"danger","background":"warning"})"), st);
  // The expected value is the full Warning colour, not the WarningSurface that the same word gives
  // without a tone.
  EXPECT_EQ(b.background, T.Warning);
}

TEST(Segmented, Options) {
  // An object without a value keeps its label and gets an empty value. The last three entries, 3,
  // {} and the empty string, yield one empty pair between them, so six options become four items.
  auto items = segItems(Json::parse(R"({"options":["a",{"value":"b","label":"Bee"},{"label":"c"},3,{},""]})"));
  std::vector<std::pair<std::string, std::string>> got;
  for (const segItem& s : items) got.emplace_back(s.val, s.lbl);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"a", "a"}, {"b", "Bee"}, {"", "c"}, {"", ""}}));
  // Options that are not an array give no items at all.
  EXPECT_TRUE(segItems(Json::parse(R"({"options":"a"})")).empty());
}

// A node drawn alone in a headless window, with the actions it sent.
struct harness {
  // Held as a member because every frame() call passes its address to RenderNode.
  bar::Node node;
  std::vector<std::pair<std::string, Json>> sent;
  ui::Headless h{{.size = {240, 120}}};
  // The callback captures this, so a harness must stay where it was built: a copy would still
  // append to the first one's sent list.
  RenderOptions opts{.OnActionArg = [this](const std::string& id, const Json& v) { sent.emplace_back(id, v); }};

  // Draws once at construction, since centreOf can find text just in a frame that has already been
  // drawn.
  explicit harness(const Json& v) : node(nodeOf(v)) { frame(); }
  void frame() {
    h.Frame([&](ui::Frame& f) {
      ui::Column root(f, {.width = 240});
      RenderNode(f, &node, ThemeFor(false, false), opts);
    });
  }
  // A text at x 10 with width 20 gives x 20. If the text is missing the point is (-1, -1), outside
  // the window, so a test expecting an action fails on its count.
  ui::Point centreOf(std::string_view text) {
    auto t = h.FindText(text);
    return t ? ui::Point{t->rect.x + t->rect.w / 2, t->rect.y + t->rect.h / 2} : ui::Point{-1, -1};
  }
  // The frame after the click gives the controls a chance to handle it before the test looks at
  // sent.
  void click(ui::Point p) {
    h.Click(p);
    frame();
  }
};

TEST(Controls, ClicksReachTheCallbacks) {
  {
    // The handler fn(0) shows up as the id "act-1" and fn(1) as "act-2", which is how the tests
    // below tell handlers apart.
    harness b(Json{{"type", "Button"}, {"props", {{"onClick", fn(0)}}}, {"children", {"Go"}}});
    b.click(b.centreOf("Go"));
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].first, "act-1");
    EXPECT_TRUE(b.sent[0].second.is_null());  // a click has no value
  }
  {
    harness b(Json{{"type", "Button"}, {"props", {{"onClick", fn(0)}, {"disabled", true}}}, {"children", {"Go"}}});
    b.click(b.centreOf("Go"));
    EXPECT_TRUE(b.sent.empty());
  }
  {
    harness s(Json{{"type", "Segmented"},
                   {"props", {{"value", "a"}, {"options", Json::array({"a", "b"})}, {"onChange", fn(0)}}}});
    s.click(s.centreOf("a"));  // the selected one sends nothing
    s.click(s.centreOf("b"));
    // Two clicks but one entry: "a" was already the value, so just the move to "b" is reported.
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0], std::make_pair(std::string("act-1"), Json("b")));
  }
  {
    // without onChange the value goes out through the click id
    harness s(Json{{"type", "Segmented"}, {"props", {{"options", Json::array({"x", "y"})}, {"onClick", fn(0)}}}});
    // No value is set, so nothing is selected and clicking the first option counts as a change.
    s.click(s.centreOf("x"));
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].second, Json("x"));
  }
  {
    harness sw(Json{{"type", "Switch"}, {"props", {{"checked", true}, {"onChange", fn(0)}}}});
    // A switch draws no text to search for, so the click goes to a fixed point near the window's
    // top left corner, where the switch lies.
    sw.click({18, 10});
    ASSERT_EQ(sw.sent.size(), 1u);
    // The action carries the new state, the opposite of checked, which was true.
    EXPECT_EQ(sw.sent[0].second, Json(false));
  }
  {
    harness sw(Json{{"type", "Switch"}, {"props", {{"disabled", true}, {"onChange", fn(0)}}}});
    sw.click({18, 10});
    EXPECT_TRUE(sw.sent.empty());
  }
}

TEST(Controls, InputSendsChangeThenSubmit) {
  harness in(Json{{"type", "Input"},
                  {"props", {{"placeholder", "Search"}, {"onChange", fn(0)}, {"onSubmit", fn(1)}}}});
  // The field has to be clicked first so that it has focus when the typing arrives.
  in.click({100, 14});
  in.h.Type("hi");
  // No frame is drawn between the typing and Return, so this also checks that the change is sent
  // before the submit, and that the submit carries the text just typed.
  in.h.KeyPress(ui::Key::Return);
  in.frame();
  ASSERT_EQ(in.sent.size(), 2u);
  EXPECT_EQ(in.sent[0], std::make_pair(std::string("act-1"), Json("hi")));
  EXPECT_EQ(in.sent[1], std::make_pair(std::string("act-2"), Json("hi")));
  // the component did not store the text: the field shows value again
  in.frame();
  EXPECT_FALSE(in.h.FindText("hi"));
}

TEST(Controls, ListRowClicksUnlessDisabled) {
  harness row(Json{{"type", "ListRow"}, {"props", {{"title", "Alpha"}, {"onClick", fn(0)}}}});
  row.click(row.centreOf("Alpha"));
  EXPECT_EQ(row.sent.size(), 1u);
  harness off(Json{{"type", "ListRow"}, {"props", {{"title", "Alpha"}, {"disabled", true}, {"onClick", fn(0)}}}});
  off.click(off.centreOf("Alpha"));
  EXPECT_TRUE(off.sent.empty());
}

TEST(Controls, ContainerClicksAndShortcuts) {
  harness row(Json{{"type", "Row"},
                   {"props", {{"onClick", fn(0)}, {"shortcuts", {{"Ctrl+R", fn(1)}, {"Ctrl+5", fn(2)}}}}},
                   {"children", {"Tap"}}});
  row.click(row.centreOf("Tap"));
  row.h.KeyPress(ui::KeyOf('R'), ui::ModCtrl);
  row.frame();
  // Ctrl+5 is bound to fn(2) but must send nothing, so the three inputs leave two actions. The
  // frame after each key press keeps the inputs apart.
  row.h.KeyPress(ui::KeyOf('5'), ui::ModCtrl);
  row.frame();
  ASSERT_EQ(row.sent.size(), 2u);
  EXPECT_EQ(row.sent[0].first, "act-1");
  EXPECT_EQ(row.sent[1].first, "act-2");
}

}  // namespace
}  // namespace vf::barui

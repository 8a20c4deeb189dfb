// Prop readers, box props and shortcut texts.
#include <gtest/gtest.h>

#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/barui/test_util.h"
#include "internal/ui/headless.h"

namespace vf::barui {
namespace {

using testing::hex;

// One object holds a value of each JSON kind, so the readers can be compared on the same keys. The
// float and bool readers want the exact kind, while PropString also turns numbers and booleans
// into text.
TEST(Props, Readers) {
  const Json p = Json::parse(R"({"f": 2.5, "i": 10, "big": 1e21, "s": "14", "b": true, "n": null,
    "list": [1, "a", 2], "strs": ["a"], "mixed": [" x ", 2.5, "", 3], "one": "  solo ", "m": {"k": 1}})");
  EXPECT_EQ(PropFloat(p, "f"), 2.5f);
  EXPECT_EQ(PropFloat(p, "i"), 10.f);
  EXPECT_EQ(PropFloat(p, "s"), std::nullopt);  // a numeric string is no number
  EXPECT_EQ(PropFloat(Json(), "f"), std::nullopt);
  EXPECT_EQ(propBool(p, "b"), true);
  EXPECT_EQ(propBool(p, "i"), std::nullopt);
  EXPECT_EQ(PropString(p, "f"), "2.5");
  EXPECT_EQ(PropString(p, "i"), "10");
  // Large whole numbers are written out without an exponent: 1e21 becomes a 1 with 21 zeros.
  EXPECT_EQ(PropString(p, "big"), "1000000000000000000000");
  EXPECT_EQ(PropString(p, "b"), "true");
  EXPECT_EQ(PropString(p, "n"), std::nullopt);
  EXPECT_EQ(PropString(p, "missing"), std::nullopt);
  // Entries of another kind are skipped, so [1, "a", 2] gives {1, 2}. A list without a single
  // number gives nullopt, not an empty vector, and a bare number counts as a list of one.
  EXPECT_EQ(PropFloatSlice(p, "list"), (std::vector<float>{1, 2}));
  EXPECT_EQ(PropFloatSlice(p, "strs"), std::nullopt);
  EXPECT_EQ(PropFloatSlice(p, "i"), (std::vector<float>{10}));
  // Strings are trimmed, numbers become text and the empty entry is dropped, so four entries give
  // three strings. An object gives an empty vector.
  EXPECT_EQ(propStringSlice(p, "mixed"), (std::vector<std::string>{"x", "2.5", "3"}));
  EXPECT_EQ(propStringSlice(p, "one"), (std::vector<std::string>{"solo"}));
  EXPECT_TRUE(propStringSlice(p, "m").empty());
}

TEST(Props, InsetsCornersAlign) {
  struct Case {
    std::vector<float> in;
    // Decides whether a list of more than four values is cut to its first four or refused as a
    // whole.
    bool allowMore;
    std::optional<ui::Insets> want;
  };
  // Values expand as in CSS, in the order top, right, bottom, left. With three values the left
  // side repeats the second, so {1, 2, 3} becomes 1, 2, 3, 2.
  for (const Case& c : std::vector<Case>{
           {{4, 8}, true, ui::Insets(4, 8, 4, 8)},
           {{1, 2, 3}, true, ui::Insets(1, 2, 3, 2)},
           {{1, 2, 3, 4, 5}, true, ui::Insets(1, 2, 3, 4)},
           {{1, 2, 3, 4, 5}, false, std::nullopt},  // border widths
           {{2}, false, ui::Insets(2)},
           {{}, true, std::nullopt},
       })
    EXPECT_EQ(insetsOf(c.in, c.allowMore), c.want) << c.in.size() << " values";
  EXPECT_EQ(cornersOf({12}), ui::Corners(12));
  // Unlike insets, two radii have no meaning here and are refused; the accepted lists hold one
  // radius for all corners or four.
  EXPECT_EQ(cornersOf({8, 8}), std::nullopt);
  EXPECT_EQ(cornersOf({1, 2, 3, 4}), ui::Corners(1, 2, 3, 4));
  EXPECT_EQ(parseAlign("flex-end"), ui::Align::End);
  EXPECT_EQ(parseAlign("end"), ui::Align::End);
  // Case and spaces count: a name that does not match exactly gives Auto, not an error.
  EXPECT_EQ(parseAlign("Center"), ui::Align::Auto);
  EXPECT_EQ(parseAlign("center "), ui::Align::Auto);
  EXPECT_EQ(parseAlign("space-between"), ui::Align::SpaceBetween);
}

TEST(Props, ShortcutSpecs) {
  struct Case {
    const char* in;
    bool ok;
    uint8_t mods;
    char key;
  };
  // Spaces around the plus and letter case do not matter, and two names for one modifier set the
  // same flag once. An unknown modifier is ignored, so "Hyper+K" is K with no modifier. The key
  // has to be a single letter: a digit, "F5", "AB" or nothing at all refuses the whole spec.
  for (const Case& c : std::vector<Case>{
           {"CmdOrCtrl+Shift+K", true, ui::ModPrimary | ui::ModShift, 'K'},
           {"Alt + p", true, ui::ModAlt, 'P'},
           {"opt+option+a", true, ui::ModAlt, 'A'},
           {"Hyper+K", true, ui::ModNone, 'K'},
           {"Ctrl+R", true, ui::ModPrimary, 'R'},
           {"Ctrl+5", false, 0, 0},
           {"F5", false, 0, 0},
           {"Ctrl+", false, 0, 0},
           {"", false, 0, 0},
           {"Ctrl+AB", false, 0, 0},
       }) {
    auto got = parseShortcutSpec(c.in);
    ASSERT_EQ(got.has_value(), c.ok) << c.in;
    // A refused spec has no value to read; the zeros in its table row only fill the fields.
    if (!got) continue;
    EXPECT_EQ(got->Mods, c.mods) << c.in;
    EXPECT_EQ(got->Key, ui::KeyOf(c.key)) << c.in;
  }
}

TEST(Props, ShadowsGradientsTransitions) {
  const Theme t = ThemeFor(false, false);
  // The preset name is trimmed and matched without regard to case. An unknown name or a bare
  // number gives no shadow.
  auto sm = parseShadow(Json(" SM "), t);
  ASSERT_TRUE(sm);
  EXPECT_EQ(sm->y, 1);
  EXPECT_EQ(sm->blur, 4);
  EXPECT_EQ(sm->color.a, 36);
  EXPECT_FALSE(parseShadow(Json("lg"), t));
  EXPECT_FALSE(parseShadow(Json(3), t));
  // An object may be partial: with only blur given, x stays 0 and the colour is black at alpha
  // 0x33, or 51 of 255.
  auto m = parseShadow(Json::parse(R"({"blur": 20})"), t);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->x, 0);
  EXPECT_EQ(m->blur, 20);
  EXPECT_EQ(hex(m->color), "#00000033");
  EXPECT_EQ(parseShadow(Json::parse(R"({"color": "accent"})"), t)->color, t.Accent);

  const renderState st{.theme = t, .pal = t.Palette()};
  ui::Color mid;
  // An empty object is already a full gradient, from accent to cyan at 135 degrees. The last
  // argument receives the colour halfway between the stops, and may be null when the caller has no
  // use for it.
  auto g = parseGradient(Json::object(), st, &mid);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->angleDeg, 135);
  EXPECT_TRUE(g->oklab);
  ASSERT_EQ(g->stops.size(), 2u);
  EXPECT_EQ(g->stops.front().color, t.Accent);
  EXPECT_EQ(g->stops.back().color, t.Cyan);
  EXPECT_EQ(mid, t.Accent.Mix(t.Cyan, 0.5f));
  EXPECT_FALSE(parseGradient(Json::parse(R"({"oklab": false})"), st, nullptr)->oklab);
  EXPECT_FALSE(parseGradient(Json("accent"), st, nullptr));

  EXPECT_FALSE(parseContentTransition(Json(false)));
  EXPECT_TRUE(parseContentTransition(Json(true)));
  // The number 1 is not a boolean, so down stays false while numeric is taken.
  auto ct = parseContentTransition(Json::parse(R"({"numeric": true, "down": 1})"));
  ASSERT_TRUE(ct);
  EXPECT_TRUE(ct->numeric);
  EXPECT_FALSE(ct->down);
  EXPECT_FALSE(ct->morph);
}

// Where a fixed child lands inside a box shows its padding, safe-area
// insets and border widths.
ui::Rect childRect(const Json& props, ui::Insets safe = {}) {
  // The outer column gets its insets only from props and the safe area, so the child's x is the
  // left inset and its y the top one.
  ui::Headless h({.size = {200, 200}, .safeArea = safe});
  const Theme t = ThemeFor(false, false);
  const renderState st{.theme = t, .pal = t.Palette()};
  auto view = [&](ui::Frame& f) {
    ui::Column outer(f, {.key = "outer"});
    applyBoxProps(&f, outer, props, false, st);
    ui::Box(f, {.key = "child", .width = 10, .height = 10});
  };
  h.Frame(view);
  h.Frame(view);
  // A child that was not found lands at -1, which no case expects; a zero rectangle would pass the
  // cases that want 0, 0.
  return h.RectOf("child").value_or(ui::Rect{-1, -1, 0, 0});
}

TEST(Props, BoxPaddingBorderSafeArea) {
  struct Case {
    const char* props;
    ui::Insets safe;
    float x, y;
  };
  // Safe-area insets add to the padding: 28 on top and 3 on the left with padding 5 put the child
  // at x = 3 + 5 = 8 and y = 28 + 5 = 33. Five border widths are refused as a whole and leave 0,
  // 0. Props of the wrong kind are ignored one by one, so the last case still gets its padding of
  // 3.
  for (const Case& c : std::vector<Case>{
           {R"({"padding": [4, 8]})", {}, 8, 4},
           {R"({"padding": [1, 2, 3]})", {}, 2, 1},
           {R"({"padding": ["a", "b"]})", {}, 0, 0},
           {R"({"safeArea": true})", ui::Insets(28, 0, 0, 0), 0, 28},
           {R"({"safeArea": true, "padding": 5})", ui::Insets(28, 0, 0, 3), 8, 33},
           {R"({"safeArea": true})", {}, 0, 0},
           {R"({"borderWidth": [2]})", {}, 2, 2},
           {R"({"borderWidth": [1, 2, 3, 4, 5]})", {}, 0, 0},
           {R"({"borderWidth": [1, 2, 3, 4]})", {}, 4, 1},
           {R"({"fill": "yes", "width": "120", "padding": 3})", {}, 3, 3},
       }) {
    const ui::Rect r = childRect(Json::parse(c.props), c.safe);
    EXPECT_EQ(r.x, c.x) << c.props;
    EXPECT_EQ(r.y, c.y) << c.props;
  }
}

TEST(Props, BackgroundHandsChildrenItsPalette) {
  const Theme dark = ThemeFor(true, false);
  // All three boxes start from this state, not from the palette returned by the box before, so
  // their results are independent.
  const renderState st{.theme = dark, .pal = dark.Palette()};
  ui::Headless h({.size = {100, 100}});
  Palette light, clear, grad;
  h.Frame([&](ui::Frame& f) {
    ui::Column a(f);
    // unadapted: white as it is (adapted, white on a dark surface becomes a dark tint)
    light = applyBoxProps(&f, a, Json::parse(R"({"background": "#FFFFFF"})"), false, st.withProps(Json{{"rawColor", true}}));
    ui::Column b(f);
    clear = applyBoxProps(&f, b, Json::parse(R"({"background": "transparent"})"), false, st);
    ui::Column c(f);
    // The gradient wins over the white background beside it: the children's palette is built on
    // the gradient's midpoint.
    grad = applyBoxProps(&f, c, Json::parse(R"({"gradient": {}, "background": "#FFFFFF"})"), false, st);
  });
  EXPECT_FALSE(light.Dark);
  // The role name resolves against the palette handed in, so text on the white box gets the light
  // palette's colour although the theme is dark.
  EXPECT_EQ(dark.Resolve("text", colortheme::RoleText, false, light, {}), light.Text);
  EXPECT_NE(light.Text, dark.Text);
  EXPECT_TRUE(clear.Dark);
  EXPECT_EQ(clear.Surface, st.pal.Surface);
  EXPECT_EQ(grad.Surface, colortheme::WithSurface(st.pal, dark.Accent.Mix(dark.Cyan, 0.5f)).Surface);
}

TEST(Props, RawColorIsInheritedAndNeverCleared) {
  const Theme t = ThemeFor(false, false);
  const renderState st{.theme = t, .pal = t.Palette()};
  const renderState raw = st.withProps(Json::parse(R"({"rawColor": true})"));
  EXPECT_TRUE(raw.raw);
  // Asking for adapted colours below a raw node has no effect, since withProps can only switch raw
  // on.
  EXPECT_TRUE(raw.withProps(Json::parse(R"({"adaptColors": true})")).raw);
  EXPECT_TRUE(st.withProps(Json::parse(R"({"adaptColors": false})")).raw);
  // The string "yes" reads as no boolean at all, so the flag stays as it was.
  EXPECT_FALSE(st.withProps(Json::parse(R"({"rawColor": "yes"})")).raw);
  EXPECT_EQ(hex(raw.resolve("#777777", colortheme::RoleText, {})), "#777777FF");
}

}  // namespace
}  // namespace vf::barui

namespace vf::barui {
namespace {

// The colour at the middle of a 40 x 40 box node, idle and hovered.
std::pair<ui::Color, ui::Color> idleAndHovered(const Json& v) {
  bar::Node n = testing::nodeOf(v);
  ui::Headless h({.size = {100, 100}});
  auto view = [&](ui::Frame& f) {
    // Start alignment keeps the box at its own width in the top left corner, so (20, 20) is its
    // middle.
    ui::Column root(f, {.align = ui::Align::Start});
    RenderNode(f, &n, ThemeFor(false, false), {});
  };
  h.Frame(view);
  // The idle pixel has to be read before the pointer moves onto the box; the later frames replace
  // the picture.
  const ui::Color idle = h.Picture().Pixel(20, 20);
  h.Move({20, 20});
  h.Frame(view);
  h.Frame(view);
  return {idle, h.Picture().Pixel(20, 20)};
}

TEST(Props, HoverBackgrounds) {
  // With rawColor the backgrounds are painted as written, so the pixels can be compared with the
  // exact hex values.
  const Json hoverOnly = Json::parse(R"({"type":"Box","props":{"width":40,"height":40,"rawColor":true,
    "background":"#0000FF","hover":{"background":"#FF0000"}}})");
  auto [idle, hovered] = idleAndHovered(hoverOnly);
  EXPECT_EQ(hex(idle), "#0000FFFF");
  EXPECT_EQ(hex(hovered), "#FF0000FF");  // not clickable, still hovered
  Json clickable = Json::parse(R"({"type":"Box","props":{"width":40,"height":40,"rawColor":true,
    "background":"#0000FF"}})");
  clickable["props"]["onClick"] = testing::fn(0);
  auto [idle2, hovered2] = idleAndHovered(clickable);
  EXPECT_EQ(hex(hovered2), "#0000FFFF");  // clickable without hover keeps its background
}

}  // namespace
}  // namespace vf::barui

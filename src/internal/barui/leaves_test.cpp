// Text, Icon and Image nodes drawn alone, and the icon spin.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/barui/test_util.h"
#include "internal/ui/headless.h"

namespace vf::barui {
namespace {

using testing::hex;
using testing::nodeOf;

// The picture and texts of one node drawn in the light panel theme.
struct drawn {
  ui::Image pic;
  std::vector<ui::LaidText> texts;
};
// Start alignment lets the node keep its own size at the top left of a w by h window, so the tests
// can probe fixed pixels and x positions. The result holds its own copies, because the Headless is
// gone once draw returns.
drawn draw(const Json& v, float w = 200, float h = 80) {
  bar::Node n = nodeOf(v);
  ui::Headless hl({.size = {w, h}});
  auto view = [&](ui::Frame& f) {
    ui::Column root(f, {.align = ui::Align::Start});
    RenderNode(f, &n, ThemeFor(false, false), {});
  };
  hl.Frame(view);
  // The picture and texts are read after the second pass over the same view, not after the first.
  hl.Frame(view);
  return {hl.Picture(), hl.Texts()};
}

TEST(Text, SizesColoursAndContent) {
  const Theme t = ThemeFor(false, false);
  struct Case {
    const char* node;
    std::string text;
    float size;
    std::string color;
  };
  // The children strings are joined without a separator, so "A", "", "B" gives "AB". A size of 0,
  // a negative size and the string "14" all fall back to 13, while a plain 20 is kept.
  for (const Case& c : std::vector<Case>{
           {R"({"type":"Text","children":["A","","B"]})", "AB", 13, hex(t.Text)},
           {R"({"type":"Text","props":{"fontSize":0},"children":["x"]})", "x", 13, hex(t.Text)},
           {R"({"type":"Text","props":{"fontSize":-3},"children":["x"]})", "x", 13, hex(t.Text)},
           {R"({"type":"Text","props":{"fontSize":"14"},"children":["x"]})", "x", 13, hex(t.Text)},
           {R"({"type":"Text","props":{"fontSize":20,"textColor":"accent"},"children":["x"]})", "x", 20, hex(t.Accent)},
           {R"({"type":"Text","props":{"textColor":"#777777","rawColor":true},"children":["x"]})", "x", 13,
            "#777777FF"},
       }) {
    const drawn d = draw(Json::parse(c.node));
    // This has to be an ASSERT, since the lines below index texts[0].
    ASSERT_EQ(d.texts.size(), 1u) << c.node;
    EXPECT_EQ(d.texts[0].text, c.text) << c.node;
    EXPECT_EQ(d.texts[0].size, c.size) << c.node;
    EXPECT_EQ(hex(d.texts[0].color), c.color) << c.node;
  }
}

TEST(Text, OneLineCutWithEllipsis) {
  const std::string longText = "a long line of text that cannot fit in the narrow window at all";
  Json node{{"type", "Text"}, {"props", {{"singleLine", true}, {"wrap", false}, {"width", 120}}}, {"children", {longText}}};
  const drawn d = draw(node);
  ASSERT_EQ(d.texts.size(), 1u);
  // A height of at most 20 shows that the text did not wrap. The 120 below comes from the width
  // prop, as the window itself is 200 wide.
  EXPECT_LE(d.texts[0].rect.h, 20);  // one line
  EXPECT_LE(d.texts[0].rect.w, 120);
}

TEST(Icon, NoDrawingNoElement) {
  // an icon with neither svg nor name adds nothing, whatever its size props
  const drawn none = draw(Json::parse(R"({"type":"Row","children":[{"type":"Icon","props":{"width":40,"height":40}},
    {"type":"Text","children":["after"]}]})"));
  ASSERT_EQ(none.texts.size(), 1u);
  // The text starts at x 0, so the 40 by 40 icon took no room in the row.
  EXPECT_EQ(none.texts[0].rect.x, 0);
  // a broken svg falls back to the name, at 16 pixels
  const drawn check = draw(Json::parse(R"({"type":"Row","children":[{"type":"Icon","props":{"svg":"<svg","name":"lucide:check"}},
    {"type":"Text","children":["after"]}]})"));
  ASSERT_EQ(check.texts.size(), 1u);
  EXPECT_EQ(check.texts[0].rect.x, 16);
}

TEST(Icon, Spin) {
  struct Case {
    const char* props;
    bool spins;
    int64_t ms;
    int repeat;
  };
  // Any object under keyframes is enough to spin, even an empty one, but a string is not.
  // Fractions are cut off (1500.9 to 1500, 2.7 to 2), a duration of 0 becomes 900, and a negative
  // repeat such as -3 becomes -1, which means endless.
  for (const Case& c : std::vector<Case>{
           {R"({"keyframes":{}})", true, 900, 1},
           {R"({"keyframes":{"repeat":-3}})", true, 900, -1},
           {R"({"keyframes":{"duration":1500.9,"repeat":2.7}})", true, 1500, 2},
           {R"({"keyframes":{"duration":0}})", true, 900, 1},
           {R"({"keyframes":"spin"})", false, 0, 0},
           {R"({})", false, 0, 0},
       }) {
    auto s = parseSpin(Json::parse(c.props));
    ASSERT_EQ(s.has_value(), c.spins) << c.props;
    // The cases that do not spin end here, so their zero ms and repeat are never compared.
    if (!s) continue;
    EXPECT_EQ(s->durationMs, c.ms) << c.props;
    EXPECT_EQ(s->repeat, c.repeat) << c.props;
  }
  const spinSpec twice{.durationMs = 1000, .repeat = 2};
  // With a turn of 1000 ms, 0.25 is a quarter turn, so 90 degrees. At 1.5 the first full turn
  // drops out and the remaining half gives 180.
  EXPECT_EQ(spinAngle(twice, 0.25), 90.f);
  EXPECT_EQ(spinAngle(twice, 1.5), 180.f);
  EXPECT_EQ(spinAngle(twice, 2.0), std::nullopt);  // done after two turns
  // An endless spin still has an angle after 100 turns, whereas a repeat of 0 has none even at the
  // very start.
  EXPECT_EQ(spinAngle({.durationMs = 1000, .repeat = -1}, 100.5), 180.f);
  EXPECT_EQ(spinAngle({.durationMs = 1000, .repeat = 0}, 0.1), std::nullopt);
}

TEST(Image, Placeholder) {
  struct Case {
    const char* props;
    int w, h;
    bool cornerFilled;
  };
  // A missing or negative side becomes 36. A radius of 0 is respected and fills the corner, but a
  // negative one counts as unset and gives the rounded default.
  for (const Case& c : std::vector<Case>{
           {R"({"src":"https://example.com/a.png"})", 36, 36, false},
           {R"({"src":"https://example.com/a.png","width":50,"height":-2,"radius":0})", 50, 36, true},
           {R"({"radius":-1})", 36, 36, false},
       }) {
    const drawn d = draw(Json{{"type", "Image"}, {"props", Json::parse(c.props)}});
    auto filled = [&](int x, int y) { return d.pic.Pixel(x, y).a != 0; };
    // The probes sit at the middle of the right and bottom edges, where rounded corners cannot
    // reach. For 36 wide, column 35 must be filled and column 37 empty; column 36 is left
    // unchecked.
    EXPECT_TRUE(filled(c.w / 2, c.h - 1)) << c.props;
    EXPECT_TRUE(filled(c.w - 1, c.h / 2)) << c.props;
    EXPECT_FALSE(filled(c.w + 1, c.h / 2)) << c.props;
    EXPECT_FALSE(filled(c.w / 2, c.h + 1)) << c.props;
    EXPECT_EQ(filled(0, 0), c.cornerFilled) << c.props;  // radius 8 leaves the corner empty
  }
}

}  // namespace
}  // namespace vf::barui

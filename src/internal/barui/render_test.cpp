// The panel frame, actions, built-in icons and inline pictures.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <thread>
#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/barui/test_util.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"

namespace vf::barui {
namespace {

using testing::hex;

bar::Snapshot panelWith(const char* props) {
  bar::Snapshot s;
  s.Panel = std::make_shared<const bar::Node>(bar::Node{.Type = "Column", .Props = Json::parse(props)});
  return s;
}

TEST(Panel, Width) {
  struct Case {
    const char* props;
    float option, want;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"preferredWidth":420})", 0, 420},
           {R"({"preferredWidth":420})", 360, 360},
           {R"({})", 0, 300},
           {R"({"preferredWidth":0})", 0, 300},
           {R"({"preferredWidth":"420"})", 0, 300},
       })
    EXPECT_EQ(panelWidth(panelWith(c.props), {.Width = c.option}), c.want) << c.props << " " << c.option;
}

TEST(Panel, BackgroundByMaterial) {
  const Theme darkVib = ThemeFor(true, true), lightVib = ThemeFor(false, true), plain = ThemeFor(true, false);
  struct Case {
    const Theme* t;
    const char* material;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {&darkVib, "glass", "#181B22B8"},
           {&darkVib, "hud", "#181B22B8"},
           {&darkVib, "", "#181B22B8"},
           {&darkVib, "SOLID ", hex(darkVib.Surface)},
           {&lightVib, "popover", "#FFFFFFC7"},
           {&plain, "glass", hex(plain.Surface)},
       })
    EXPECT_EQ(hex(panelBackground(*c.t, c.material)), c.want) << c.material;
}

TEST(Panel, ErrorAndLoadingLines) {
  ui::Headless h({.size = {332, 200}});
  const Theme t = ThemeFor(false, false);
  bar::Snapshot err;
  err.Error = "boom";
  h.Frame([&](ui::Frame& f) { RenderPanel(f, err, t, {}); });
  auto line = h.FindText("boom");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->color, t.Danger);
  EXPECT_EQ(line->size, 12);
  EXPECT_EQ(line->rect.x, 1 + 16);  // inside the border and padding 16
  h.Frame([&](ui::Frame& f) { RenderPanel(f, bar::Snapshot{}, t, {}); });
  ASSERT_TRUE(h.FindText("Loading..."));
  EXPECT_EQ(h.FindText("Loading...")->color, t.TextMuted);
  // a panel beside an error shows the panel only
  bar::Snapshot both = panelWith("{}");
  both.Error = "boom";
  h.Frame([&](ui::Frame& f) { RenderPanel(f, both, t, {}); });
  EXPECT_FALSE(h.FindText("boom"));
}

// A panel asking for more height than its window has keeps to the window,
// and its Scroll part takes what is left: the last row can be scrolled to.
TEST(Panel, ATallPanelKeepsToItsWindowAndScrolls) {
  ui::Headless h({.size = {300, 340}});
  const Theme t = ThemeFor(false, false);
  bar::Node list{.Type = "Column", .Props = Json::parse(R"({"fillWidth":true,"gap":6})")};
  for (int i = 0; i < 30; i++)
    list.Children.push_back(bar::Node{.Type = "Text", .Props = Json::object(), .Text = "run " + std::to_string(i)});
  bar::Node scroll{.Type = "Scroll", .Props = Json::parse(R"({"grow":1,"minHeight":0})"), .Children = {list}};
  bar::Snapshot s = panelWith(R"({"preferredWidth":300,"preferredHeight":440,"padding":12,"gap":8})");
  bar::Node root = *s.Panel;
  root.Children = {bar::Node{.Type = "Text", .Props = Json::object(), .Text = "Header"}, scroll};
  s.Panel = std::make_shared<const bar::Node>(root);
  auto view = [&](ui::Frame& f) { RenderPanel(f, s, t, {}); };
  h.Frame(view);
  h.Frame(view);
  ASSERT_TRUE(h.FindText("Header"));
  auto last = h.FindText("run 29");
  EXPECT_TRUE(!last || last->rect.y > 340.f);  // out of sight before scrolling
  h.host().Wheel({150, 200}, 0, 5000);  // clamped to the end of the list
  h.Frame(view);
  h.Frame(view);
  last = h.FindText("run 29");
  ASSERT_TRUE(last);
  EXPECT_LE(last->rect.Bottom(), 340.f);
  EXPECT_GE(h.FindText("Header")->rect.y, 0.f);  // the header stays put
}

TEST(Panel, UnknownTypesAreColumns) {
  ui::Headless h({.size = {300, 200}});
  bar::Node n = testing::nodeOf(Json::parse(R"({"type":"text","children":[{"type":"Text","children":["A"]},
    {"type":"Text","children":["B"]}]})"));
  h.Frame([&](ui::Frame& f) { RenderNode(f, &n, ThemeFor(false, false), {}); });
  auto a = h.FindText("A"), b = h.FindText("B");
  ASSERT_TRUE(a && b);
  EXPECT_GT(b->rect.y, a->rect.y);  // stacked, not dropped
}

TEST(Actions, FireFallsBack) {
  std::vector<std::string> got;
  RenderOptions argOnly{.OnActionArg = [&](const std::string& id, const Json& v) { got.push_back(id + "=" + v.dump()); }};
  argOnly.fireAction("a");
  argOnly.fireAction("");
  RenderOptions plainOnly{.OnAction = [&](const std::string& id) { got.push_back(id); }};
  plainOnly.fireActionArg("b", Json("dropped"));
  RenderOptions{}.fireAction("c");
  EXPECT_EQ(got, (std::vector<std::string>{"a=null", "b"}));
}

TEST(Icons, DefaultIcons) {
  EXPECT_EQ(DefaultIconNames().size(), 56u);
  const ui::Svg check = DefaultIcon("check");
  ASSERT_FALSE(check.Empty());
  for (const char* same : {"lucide:check", " check ", "check\n"})
    EXPECT_EQ(DefaultIcon(same).impl(), check.impl()) << same;  // one cached drawing
  for (const char* none : {"lucide:", "lucide", "Check", "", "nope"}) EXPECT_TRUE(DefaultIcon(none).Empty()) << none;
  EXPECT_EQ(DefaultIcon("arrow.up.right").impl(), DefaultIcon("arrow-up-right").impl());
  for (const std::string& n : DefaultIconNames()) EXPECT_FALSE(DefaultIcon(n).Empty()) << n;
}

TEST(Icons, LookupOrder) {
  int asked = 0;
  std::string askedFor;
  RenderOptions o{.IconLookup = [&](std::string_view n) {
    asked++;
    askedFor = n;
    return DefaultIcon("star");
  }};
  EXPECT_FALSE(o.lookupIcon("lucide:arrow.up").Empty());
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(o.lookupIcon("lucide:rocket.launch").Empty());
  EXPECT_EQ(askedFor, "rocket-launch");
  EXPECT_TRUE(o.lookupIcon("lucide:").Empty());
  EXPECT_TRUE(RenderOptions{}.lookupIcon("rocket").Empty());
}

TEST(Icons, ParseCache) {
  EXPECT_TRUE(ParseSVG("not svg").Empty());
  EXPECT_TRUE(ParseSVG("").Empty());
  // component drawings never reach outside themselves
  for (const char* outside : {
           R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><image href="/etc/passwd" width="4" height="4"/></svg>)svg",
           R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4"><image xlink:href="http://x/y.png"/></svg>)svg",
           R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect fill="url(http://x/#p)" width="4" height="4"/></svg>)svg",
           R"svg(<!DOCTYPE svg [<!ENTITY e SYSTEM "file:///etc/hostname">]><svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><text>&e;</text></svg>)svg",
       })
    EXPECT_TRUE(ParseSVG(outside).Empty()) << outside;
  EXPECT_FALSE(ParseSVG(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><defs><linearGradient id="g"/></defs><rect fill="url(#g)" width="4" height="4"/></svg>)svg").Empty());
  // the cache is emptied once it has grown past 256 drawings
  for (int i = 0; i < 300; i++) {
    ParseSVG("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(i + 1) + "\" height=\"1\"/>");
    EXPECT_LE(svgCacheSize(), 257u);
  }
}

std::string dataURL(const ui::Image& img) {
  return "data:image/png;base64," + text::Base64Encode(vf::Must(img.EncodePNG()));
}

TEST(Images, InlinePictures) {
  const ui::Image red = ui::Image::Filled(3, 2, ui::Color::Hex(0xFF0000));
  const std::string url = dataURL(red);
  const ui::Image a = decodeDataURLImage(url);
  ASSERT_FALSE(a.Empty());
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(decodeDataURLImage(url).impl(), a.impl());  // decoded once
  for (std::string bad : {std::string("https://x/y.png"), std::string("data:image/"),
                          std::string("DATA:image/png;base64,") + url.substr(22), std::string("data:image/png,abc"),
                          std::string("data:image/png;base64,!!!")})
    EXPECT_TRUE(decodeDataURLImage(bad).Empty()) << bad;
  // the 66th distinct picture empties the cache before it is stored
  for (int i = 0; i < 70; i++) {
    decodeDataURLImage(dataURL(ui::Image::Filled(1, i + 1, ui::Color::Hex(0x00FF00))));
    EXPECT_LE(imageCacheSize(), 65u);
  }
}

// The decoded pixels the process keeps are bounded in bytes, not only in
// pictures: a few large ones no longer pin hundreds of megabytes for good.
TEST(Images, InlinePictureCacheIsBoundedInBytes) {
  for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    const ui::Image big = decodeDataURLImage(dataURL(ui::Image::Filled(3000, 3000, ui::Color::Hex(c))));
    ASSERT_FALSE(big.Empty());  // every picture is still drawn
    EXPECT_LE(imageCacheBytes(), MaxInlineCacheBytes);
  }
  EXPECT_GT(imageCacheBytes(), 0u);

  auto weight = [](const std::string& v) { return v.size(); };
  boundedCache<std::string> c(100, 10, +weight);
  c.Put("a", "123456");
  c.Put("b", "1234");  // exactly at the bound
  EXPECT_EQ(c.Bytes(), 10u);
  c.Put("a", "12");  // a replaced value no longer counts
  EXPECT_EQ(c.Bytes(), 6u);
  c.Put("c", "12345");  // past the bound: emptied, then kept
  EXPECT_EQ(c.Size(), 1u);
  EXPECT_EQ(c.Bytes(), 5u);
  c.Put("d", std::string(11, 'x'));  // heavier than the bound alone: never kept
  EXPECT_FALSE(c.Get("d"));
  EXPECT_TRUE(c.Get("c"));
}

// A PNG header that claims 10000 x 10000 pixels, with no pixel data: it must
// be refused from its header, never decoded.
std::string hugePNG() {
  std::string png = "\x89PNG\r\n\x1a\n";
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  std::string ihdr = "IHDR" + be32(10000) + be32(10000) + std::string("\x08\x06\x00\x00\x00", 5);
  png += be32(13) + ihdr + be32(0);  // crc left wrong: only the size is read
  return png;
}

TEST(Images, HugePictureShowsThePlaceholder) {
  const std::string url = "data:image/png;base64," + text::Base64Encode(hugePNG());
  EXPECT_TRUE(decodeDataURLImage(url).Empty());
  ui::Headless h({.size = {200, 100}});
  bar::Node n{.Type = "Image", .Props = Json{{"src", url}}};
  h.Frame([&](ui::Frame& f) { RenderNode(f, &n, ThemeFor(false, false), {}); });
  // the placeholder: a 36 x 36 box in the subtle fill
  const ui::Image pic = h.Picture();
  EXPECT_NE(pic.Pixel(18, 18), ui::Color{});
  EXPECT_EQ(pic.Pixel(60, 18), ui::Color{});
}

}  // namespace
}  // namespace vf::barui

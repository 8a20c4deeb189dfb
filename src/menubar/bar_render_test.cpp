// Component panels as the application draws them.
#include "menubar/bar_render.h"

#include <gtest/gtest.h>

#include <memory>

#include "internal/ui/headless.h"
#include "look/skin.h"

namespace vf {
namespace {

// barThemeFor needs a frame, so each case draws one, with the skin applied before the palette's
// dark flag is read.
TEST(BarRender, ThemeFollowsOnlyTheDarkFlag) {
  struct Case {
    const char* mode;
    int barMode;
    bool dark;
  };
  // In the first two cases barMode contradicts the application's mode and must win; in the last
  // two barMode is 0 and the application's mode decides.
  for (const Case& c : std::vector<Case>{{"light", 2, true}, {"dark", 1, false}, {"dark", 0, true}, {"light", 0, false}}) {
    setThemeMode(c.mode);
    ui::Headless h({.size = {100, 100}});
    barTheme got;
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      got = barThemeFor(f, c.barMode);
    });
    EXPECT_EQ(got.dark, c.dark) << c.mode << " " << c.barMode;
    const barui::Theme want = barui::ThemeFor(c.dark, false);
    EXPECT_EQ(got.surface, want.Surface);
    EXPECT_EQ(got.hover, want.SurfaceHover);
    EXPECT_EQ(got.border, want.Border);
    // made from the app's colours, the panel theme is the plain variant
    const barui::Theme back = got.toBarUI(false);
    EXPECT_EQ(back.SurfaceHover, want.SurfaceHover);
    EXPECT_EQ(back.Text, want.Text);
  }
  // The theme mode is set without a frame or an app, so it outlasts the loop and is put back here.
  // The rest asks for mode 1 and does not depend on it.
  setThemeMode("system");
  ui::Headless h({.size = {10, 10}});
  barTheme light;
  h.Frame([&](ui::Frame& f) { light = barThemeFor(f, 1); });
  const barui::Theme vib = light.toBarUI(true);
  EXPECT_EQ(vib.SurfaceHover, ui::Color::Hex(0x1C1917, 0x12));
  EXPECT_EQ(vib.SurfacePressed, ui::Color::Hex(0x1C1917, 0x1F));
  EXPECT_EQ(vib.Border, ui::Color::Hex(0x1C1917, 0x16));
}

// The panel prefers 420, so widths 300 and 0 must both give 420, while 320 is taken as it is.
TEST(BarRender, WidthRuleAndIcons) {
  bar::Snapshot s;
  s.Panel = std::make_shared<const bar::Node>(bar::Node{
      .Type = "Column",
      .Props = Json{{"preferredWidth", 420}},
      .Children = {{.Type = "Icon", .Props = Json{{"name", "no-such-icon"}, {"width", 16}}}}});
  struct Case {
    float width, want;
  };
  for (const Case& c : std::vector<Case>{{300, 420}, {0, 420}, {320, 320}}) {
    ui::Headless h({.size = {700, 200}});
    auto view = [&](ui::Frame& f) {
      ui::Column root(f);
      renderBarPanelInteractive(f, "glass", nullptr, nullptr, c.width, s, barThemeFor(f, 1));
    };
    h.Frame(view);
    h.Frame(view);
    const ui::Image pic = h.Picture();
    // Walks row 9 from the left edge to the first fully transparent pixel. The canvas is 700 wide,
    // so a 420 panel leaves clear pixels to its right and the count is the panel's width.
    int w = 0;
    while (w < pic.Width() && pic.Pixel(w, 9).a != 0) w++;
    EXPECT_EQ(w, c.want) << c.width;
    // an unknown icon falls back to the app's chart-line icon, so it draws
    bool drawn = false;
    // x = 100 lies to the right of the 16 wide icon, so this is bare surface; one differing pixel
    // in the icon's area shows that something was drawn there.
    const ui::Color surface = pic.Pixel(100, 9);
    for (int y = 2; y < 16 && !drawn; y++)
      for (int x = 2; x < 16 && !drawn; x++) drawn = pic.Pixel(x, y) != surface;
    EXPECT_TRUE(drawn);
  }
}

}  // namespace
}  // namespace vf

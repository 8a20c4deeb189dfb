// The glyph icons of script tray items, pixel by pixel.
#include "menubar/tray_icons.h"

#include <array>

#include <gtest/gtest.h>

#include "internal/ui/image.h"

namespace vf {
namespace {

TEST(trayIcons, GlyphPixels) {
  // Goes through the public function and decodes the PNG again, so drawing, encoding and the cache
  // are all covered.
  auto pixels = [](const std::string& glyph, const std::string& color = "") {
    const trayIconImage img = menuBarIconFor(engine::MenuBar{.Icon = glyph, .Color = color});
    const std::string& png = img.png;
    return Must(ui::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size())));
  };
  // Only fully opaque pixels count, so a half-transparent edge would show up as a shorter row.
  auto rowCount = [](const ui::Image& img, int y) {
    int n = 0;
    for (int x = 0; x < 32; x++) n += img.Pixel(x, y).a == 255;
    return n;
  };
  const ui::Image up = pixels("up"), down = pixels("down");
  EXPECT_EQ(rowCount(up, 5), 0);
  EXPECT_EQ(rowCount(up, 6), 1);
  EXPECT_EQ(up.Pixel(16, 6).a, 255);
  // The widest row has half-width 10 on both sides of column 16, so 2 * 10 + 1 = 21 pixels.
  EXPECT_EQ(rowCount(up, 24), 21);
  EXPECT_EQ(rowCount(down, 8), 21);
  EXPECT_EQ(rowCount(down, 26), 1);
  EXPECT_EQ(rowCount(down, 27), 0);

  const ui::Image bars = pixels("bars");
  // All three bars reach row 27, 6 pixels each. Row 8 meets only the middle bar, whose top is 28 -
  // 20 = 8.
  EXPECT_EQ(rowCount(bars, 27), 18);
  EXPECT_EQ(rowCount(bars, 8), 6);
  EXPECT_EQ(rowCount(bars, 28), 0);

  EXPECT_EQ(pixels("ring").Pixel(15, 15).a, 0);
  EXPECT_EQ(pixels("dot").Pixel(15, 15).a, 255);
  const ui::Color red = pixels("dot", "#ff0000").Pixel(15, 15);
  EXPECT_EQ((std::array{red.r, red.g, red.b, red.a}), (std::array<uint8_t, 4>{255, 0, 0, 255}));

  struct tc {
    std::optional<engine::MenuBar> mb;
    std::string glyph, color;
  };
  // Names are matched by exact case, and a colour needs "#" and exactly six digits: five, eight or
  // a missing "#" give none, while the glyph is kept.
  const std::vector<tc> specs = {
      {std::nullopt, "bars", ""},
      {engine::MenuBar{.Icon = "Up"}, "bars", ""},
      {engine::MenuBar{.Icon = "pulse", .Color = "#a1b2c3"}, "pulse", "#A1B2C3"},
      {engine::MenuBar{.Icon = "dot", .Color = "a1b2c3"}, "dot", ""},
      {engine::MenuBar{.Icon = "dot", .Color = "#a1b2c"}, "dot", ""},
      {engine::MenuBar{.Icon = "dot", .Color = "#a1b2c3d4"}, "dot", ""},
  };
  for (const tc& c : specs) {
    const menuBarIcon s = menuBarIconSpec(c.mb);
    EXPECT_EQ(s.glyph + " " + s.color, c.glyph + " " + c.color);
  }
  EXPECT_TRUE(menuBarIconFor(engine::MenuBar{.Icon = "dot", .Color = "#a1b2c"}).templateIcon);
  EXPECT_FALSE(menuBarIconFor(engine::MenuBar{.Icon = "dot", .Color = "#a1b2c3"}).templateIcon);
  // Both spellings normalise to the same colour and so give the same image.
  EXPECT_EQ(menuBarIconFor(engine::MenuBar{.Icon = "dot", .Color = "#a1b2c3"}).png,
            menuBarIconFor(engine::MenuBar{.Icon = "dot", .Color = "#A1B2C3"}).png);
  EXPECT_EQ(menuBarIconFor(std::nullopt).png, defaultTrayIconPNG());
}

}  // namespace
}  // namespace vf

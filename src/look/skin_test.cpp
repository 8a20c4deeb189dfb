// Skins, theme mode, the palette and the classic skin's drawings.
#include <gtest/gtest.h>

#include <cmath>

#include <QFont>
#include <QFontMetricsF>

#include "internal/ui/headless.h"
#include "look/palette.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/skin_mac9.h"

namespace vf {
namespace {

using ui::Color;

// Skin and theme mode are settings that outlive a test, so TearDown puts both back to their
// defaults and no case inherits the choice of the one before. The GUI application has to exist
// before a frame is drawn.
struct Look : ::testing::Test {
  void SetUp() override { ui::EnsureGuiApp(); }
  void TearDown() override {
    setSkin("");
    setThemeMode("system");
  }
  // The palette of one frame in the given skin, mode and system appearance.
  palette paletteOf(std::string_view skin, std::string_view mode, bool systemDark = false, bool vibrancy = false) {
    setSkin(skin);
    setThemeMode(mode);
    palette out;
    ui::Headless h({.size = {100, 100}, .dark = systemDark});
    // RunFrame is called on the host directly because the vibrancy flag is part of its frame
    // input.
    h.host().RunFrame({.size = {100, 100}, .systemDark = systemDark, .vibrancy = vibrancy},
                      [&](ui::Frame& f) {
                        // applySkin goes first, so that pal reads the frame with the chosen skin
                        // and mode in place. The palette is copied out, as the frame ends with the
                        // callback.
                        applySkin(f);
                        out = pal(f);
                      },
                      nullptr);
    return out;
  }
};

// The same string goes to both setters, which shows that neither takes the other's values: "dark"
// is no skin and "mac9" is no mode.
TEST_F(Look, SkinAndThemeModeValues) {
  struct Case {
    const char* in;
    const char* skin;
    const char* mode;
  };
  // The order matters too: "MAC9" follows "mac9" and "Dark" follows "light", so an unknown or
  // wrongly cased value is seen to reset the setting rather than keep the earlier one.
  for (const Case& c : std::vector<Case>{{"mac9", "mac9", "system"},
                                         {"MAC9", "", "system"},
                                         {"", "", "system"},
                                         {"dark", "", "dark"},
                                         {"light", "", "light"},
                                         {"Dark", "", "system"}}) {
    setSkin(c.in);
    setThemeMode(c.in);
    EXPECT_EQ(currentSkin(), c.skin) << c.in;
    EXPECT_EQ(currentThemeMode(), c.mode) << c.in;
  }
  // The classic skin reports a light native theme whatever the mode. The mode itself is kept: once
  // the skin is cleared, "dark" shows again without being set a second time.
  setSkin("mac9");
  setThemeMode("dark");
  EXPECT_EQ(nativeThemeSource(), "light");
  setSkin("");
  EXPECT_EQ(nativeThemeSource(), "dark");
  setThemeMode("whatever");
  EXPECT_EQ(nativeThemeSource(), "system");
}

// The classic palette is taken in dark mode on purpose: its colours and its dark flag must not
// follow the mode.
TEST_F(Look, PaletteOfTheThreeThemes) {
  const palette light = paletteOf("", "light");
  const palette dark = paletteOf("", "dark");
  const palette classic = paletteOf("mac9", "dark");
  // The pointer to member lets one row check the same field in all three palettes; the name serves
  // only the failure message.
  struct Case {
    const char* field;
    Color palette::*member;
    Color l, d, c;
  };
  // The second argument of Hex is the alpha, so accentSoft is in each column the accent at alpha
  // 0x1F. In the classic column sidebar and rowSel equal the light theme's values.
  const std::vector<Case> cases{
      {"canvas", &palette::canvas, Color::Hex(0xF5F4F0), Color::Hex(0x131314), Color::Hex(0xCCCCCC)},
      {"sidebar", &palette::sidebar, Color::Hex(0xECEAE4), Color::Hex(0x18181A), Color::Hex(0xECEAE4)},
      {"card", &palette::card, Color::Hex(0xFFFFFF), Color::Hex(0x1C1C1F), Color::Hex(0xEEEEEE)},
      {"hover", &palette::hover, Color::Hex(0x1C1917, 0x0B), Color::Hex(0xFFFFFF, 0x0C), Color::Hex(0xEEEEEE)},
      {"border", &palette::border, Color::Hex(0x1C1917, 0x16), Color::Hex(0xFFFFFF, 0x13), Color::Hex(0x888888)},
      {"text", &palette::text, Color::Hex(0x181715), Color::Hex(0xF0EFEA), Color::Hex(0x111111)},
      {"muted", &palette::muted, Color::Hex(0x625F59), Color::Hex(0x9D9A93), Color::Hex(0x444444)},
      {"faint", &palette::faint, Color::Hex(0x8F8B82), Color::Hex(0x6E6B65), Color::Hex(0x777777)},
      {"chip", &palette::chip, Color::Hex(0x1C1917, 0x0E), Color::Hex(0xFFFFFF, 0x13), Color::Hex(0xDDDDDD)},
      {"rowSel", &palette::rowSel, Color::Hex(0xFFFFFF, 0xE6), Color::Hex(0xFFFFFF, 0x16), Color::Hex(0xFFFFFF, 0xE6)},
      {"accent", &palette::accent, Color::Hex(0x23537A), Color::Hex(0x3F76AD), Color::Hex(0x3D4E80)},
      {"accentSoft", &palette::accentSoft, Color::Hex(0x23537A, 0x1F), Color::Hex(0x3F76AD, 0x1F),
       Color::Hex(0x3D4E80, 0x1F)},
      {"up", &palette::up, Color::Hex(0xC53D3D), Color::Hex(0xDC6B6B), Color::Hex(0xF35837)},
      {"down", &palette::down, Color::Hex(0x1F7A5A), Color::Hex(0x4AA884), Color::Hex(0x00A03F)},
      {"warn", &palette::warn, Color::Hex(0xB46914), Color::Hex(0xD99B43), Color::Hex(0xFEB400)},
      {"shadow", &palette::shadow, Color{}, Color{}, Color{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(light.*c.member, c.l) << c.field;
    EXPECT_EQ(dark.*c.member, c.d) << c.field;
    EXPECT_EQ(classic.*c.member, c.c) << c.field;
  }
  EXPECT_FALSE(light.dark);
  EXPECT_TRUE(dark.dark);
  EXPECT_FALSE(classic.dark);
  for (const palette& p : {light, dark, classic}) {
    // These two fields have no rows in the table because they must equal border in each theme.
    EXPECT_EQ(p.border, p.hairline);
    EXPECT_EQ(p.border, p.rowSelBorder);
  }
}

// Only the system mode looks at the system's appearance. Vibrancy clears the sidebar colour in the
// light and dark themes, while the classic skin keeps its opaque one.
TEST_F(Look, SystemModeAndVibrancy) {
  EXPECT_TRUE(paletteOf("", "system", /*systemDark=*/true).dark);
  EXPECT_FALSE(paletteOf("", "system", false).dark);
  EXPECT_TRUE(paletteOf("", "light", false, /*vibrancy=*/true).sidebar.Transparent());
  EXPECT_TRUE(paletteOf("", "dark", false, true).sidebar.Transparent());
  EXPECT_EQ(paletteOf("mac9", "light", false, true).sidebar, Color::Hex(0xECEAE4));
}

// The sizes depend on the skin alone, so light and dark expect the same numbers. The classic skin
// uses 12 throughout except for display, which is exactly double.
TEST_F(Look, TypeScaleFollowsTheSkin) {
  struct Case {
    const char* skin;
    const char* mode;
    float body, pageTitle, subPageTitle, caption, display;
  };
  for (const Case& c : std::vector<Case>{{"mac9", "dark", 12, 12, 12, 12, 24},
                                         {"", "light", 13.5f, 22, 18, 11, 20},
                                         {"", "dark", 13.5f, 22, 18, 11, 20}}) {
    setSkin(c.skin);
    setThemeMode(c.mode);
    ui::Theme t;
    ui::Headless h({.size = {100, 100}});
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      // The theme is copied, since f is gone by the time the sizes are compared.
      t = f.Theme();
    });
    EXPECT_EQ(t.sizeBody, c.body) << c.skin << c.mode;
    EXPECT_EQ(t.sizePageTitle, c.pageTitle) << c.skin << c.mode;
    EXPECT_EQ(t.sizeSubPageTitle, c.subPageTitle) << c.skin << c.mode;
    EXPECT_EQ(t.sizeCaption, c.caption) << c.skin << c.mode;
    EXPECT_EQ(t.sizeDisplay, c.display) << c.skin << c.mode;
  }
}

TEST_F(Look, CardShadowsAndBevels) {
  for (const char* mode : {"light", "dark"}) {
    setSkin("");
    setThemeMode(mode);
    ui::Headless h({.size = {200, 200}});
    h.Frame([](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 40, .background = Color::Hex(0xFFFFFF)});
      // With a padding of 40 the card covers 40 to 139 in both directions, so y = 140 is the first
      // row below it and y = 39 the last one above.
      skinCard card(f, {.key = "card", .width = 100, .height = 100});
    });
    ui::Image img = h.Picture();
    // the shadow falls below the card, not above it
    const Color below = img.Pixel(90, 140), above = img.Pixel(90, 39);
    EXPECT_NE(below, Color::Hex(0xFFFFFF)) << mode;
    EXPECT_EQ(above, Color::Hex(0xFFFFFF)) << mode;
  }
  // a raised bevel: white along the inner top-left, grey along the inner bottom-right
  ui::Headless h({.size = {60, 60}});
  h.Frame([](ui::Frame& f) {
    ui::Column root(f, {.padding = 10, .background = Color::Hex(0xFFFFFF)});
    // The box covers 10 to 49: the ink border takes 10 and 49, which leaves the bevel's lines at
    // 11 and 48.
    ui::El b = ui::Box(f, {.width = 40, .height = 40, .background = macButtonFace});
    macBevel(b, false);
  });
  ui::Image img = h.Picture();
  EXPECT_EQ(img.Pixel(10, 30), macInk);
  EXPECT_EQ(img.Pixel(11, 30), macWhite);
  EXPECT_EQ(img.Pixel(48, 30), macShadow);
  EXPECT_EQ(img.Pixel(30, 11), macWhite);
  EXPECT_EQ(img.Pixel(30, 48), macShadow);
  EXPECT_EQ(img.Pixel(30, 30), macButtonFace);
}

// A classic field shows its text whole: the line it clips to holds a "y"
// down to the end of its descender, which in the pixel font lies a whole
// pixel row below the font's fractional descent.
TEST_F(Look, ClassicFieldsKeepTheirDescenders) {
  // The static makes the registration run once per process, even when the test is repeated.
  // Without the font the metrics below would describe another face, so the test stops there.
  static const bool font = registerPixelFont().has_value();
  ASSERT_TRUE(font);
  setSkin("mac9");
  std::string typed = "yyyy db-activity";
  float size = 0;
  ui::Headless h({.size = {300, 60}});
  h.Frame([&](ui::Frame& f) {
    applySkin(f);
    size = f.Theme().sizeBody;
    ui::Column root(f, {.padding = 10, .background = macWhite});
    root.FontFamily(pixelFontFamilies);
    ui::Row box(f, {.width = 200});
    // Grow acts on the bevelled box that macField returns, not on the input in it; the input is
    // found below by the key "field" that macField gives it.
    macField(f, "in", typed, "", false).el.Grow();
  });
  ASSERT_TRUE(h.Picture().SavePNG(::testing::TempDir() + "classic-field.png"));
  const auto field = h.RectOf("field");  // the input inside the bevel
  ASSERT_TRUE(field);
  // The family list is separated by commas, and QFont takes one name here, so the text before the
  // first comma is used.
  QFont pixel(QString::fromUtf8(pixelFontFamilies.data(), qsizetype(pixelFontFamilies.find(','))));
  pixel.setPixelSize(int(size));
  const QFontMetricsF m(pixel);
  // the line is centred in the field, its baseline an ascent below its top
  const float baseline = field->y + (field->h - float(m.ascent() + m.descent())) / 2 + float(m.ascent());
  // The tight rectangles are relative to the baseline: the bottom of "y" is positive and lies
  // below it, the top of "d" is negative and lies above. The margin of 0.01 only absorbs float
  // rounding.
  EXPECT_LE(baseline + float(m.tightBoundingRect("y").bottom()), field->Bottom() + 0.01f);
  EXPECT_GE(baseline + float(m.tightBoundingRect("d").top()), field->y - 0.01f);
}

TEST_F(Look, DesktopPatternAndPinstripes) {
  ui::RecordingPainter p;
  macDesktop(p, {0, 0, 9, 9});
  // The first recorded call is the grey ground, which is skipped. A 9 px square holds the rows 0,
  // 4 and 8 with 3, 2 and 3 dots.
  std::vector<std::string> dots(p.calls.begin() + 1, p.calls.end());
  EXPECT_EQ(dots, (std::vector<std::string>{"rect 0,0 1x1 #AAAAAAFF", "rect 4,0 1x1 #AAAAAAFF",
                                            "rect 8,0 1x1 #AAAAAAFF", "rect 2,4 1x1 #AAAAAAFF",
                                            "rect 6,4 1x1 #AAAAAAFF", "rect 0,8 1x1 #AAAAAAFF",
                                            "rect 4,8 1x1 #AAAAAAFF", "rect 8,8 1x1 #AAAAAAFF"}));
  // the offset follows the absolute row: a rectangle starting at y = 4
  ui::RecordingPainter q;
  // At a width of 3 only the dot at x = 2 fits, so the last call is the only dot of this row.
  macDesktop(q, {0, 4, 3, 1});
  EXPECT_EQ(q.calls.back(), "rect 2,4 1x1 #AAAAAAFF");

  ui::Headless h({.size = {200, 40}});
  h.Frame([](ui::Frame& f) {
    ui::Column root(f, {.background = Color::Hex(0xFFFFFF)});
    macWindowBar(f, "标题");
  });
  ui::Image img = h.Picture();
  int lines = 0;
  // Rows 0 and 21 are left out because the bar's border has the same ink colour as the stripes.
  // The column x = 190 lies right of the title and inside the 2 px side margin.
  for (int y = 1; y < 21; y++)
    if (img.Pixel(190, y) == macInk) lines++;
  EXPECT_EQ(lines, 8);  // at 3, 5, ..., 17
}

}  // namespace
}  // namespace vf

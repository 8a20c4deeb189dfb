// The panel theme: variants, colour resolution, tones and the toolkit theme.
#include <gtest/gtest.h>

#include <vector>

#include "internal/barui/barui.h"
#include "internal/barui/test_util.h"

namespace vf::barui {
namespace {

using testing::hex;

// The expected colours are literals in RRGGBBAA form, so a changed table value fails here. Reading
// the rows in pairs shows what vibrancy changes: the light pair keeps its border, the dark pair
// its subtle fill, and both keep text and accent surface.
TEST(Theme, VariantsDifferOnlyWhereVibrancyAsks) {
  struct Case {
    bool dark, vib;
    const char *card, *subtle, *hover, *pressed, *border, *text, *accentSurface;
  };
  for (const Case& c : std::vector<Case>{
           {false, false, "#1C191708", "#1C19170C", "#ECEAE4FF", "#E0DDD5FF", "#1C191716", "#181715FF", "#23537A1C"},
           {false, true, "#FFFFFF8F", "#1C19170A", "#1C191712", "#1C19171F", "#1C191716", "#181715FF", "#23537A1C"},
           {true, false, "#FFFFFF0E", "#FFFFFF0B", "#27272BFF", "#323238FF", "#FFFFFF16", "#F0EFEAFF", "#3F76AD2B"},
           {true, true, "#FFFFFF0D", "#FFFFFF0B", "#FFFFFF17", "#FFFFFF24", "#FFFFFF1A", "#F0EFEAFF", "#3F76AD2B"},
       }) {
    const Theme t = ThemeFor(c.dark, c.vib);
    // Adds the variant to each failure message, since the checks below are the same lines for all
    // four rows.
    SCOPED_TRACE(::testing::Message() << "dark " << c.dark << " vibrant " << c.vib);
    EXPECT_EQ(t.Dark, c.dark);
    EXPECT_EQ(t.Vibrancy, c.vib);
    EXPECT_EQ(hex(t.SurfaceCard), c.card);
    EXPECT_EQ(hex(t.SurfaceSubtle), c.subtle);
    EXPECT_EQ(hex(t.SurfaceHover), c.hover);
    EXPECT_EQ(hex(t.SurfacePressed), c.pressed);
    EXPECT_EQ(hex(t.Border), c.border);
    EXPECT_EQ(hex(t.Text), c.text);
    EXPECT_EQ(hex(t.AccentSurface), c.accentSurface);
    // every variant's surface is opaque, so the palette keeps it
    EXPECT_EQ(t.Palette().Surface, t.Surface);
  }
}

// Theme and palette are separate columns, so a row can put a dark theme on a light surface and
// reach the branch of Resolve that takes text and border colours from the palette.
TEST(Theme, ResolveTable) {
  const Theme light = ThemeFor(false, false), dark = ThemeFor(true, false);
  const Palette lightPal = light.Palette(), darkPal = dark.Palette();
  // An arbitrary colour that no theme field holds, so a result equal to it can only have come from
  // the fallback.
  const ui::Color fb = ui::Color::Hex(0x123456);
  const ui::Color red = ui::Color::Hex(0xFF0000);
  struct Case {
    const char* name;
    const Theme* theme;
    const Palette* pal;
    colortheme::Role role;
    bool raw;
    std::string want;
  };
  // The first rows cover trimming and case: " accent " is found, "Accent" is neither a semantic
  // name nor a parsed colour and falls back, and "Cyan" misses the semantic table but parses and
  // is adapted. The raw row shows that a grey is then left as written.
  const std::vector<Case> cases{
      {" accent ", &light, &lightPal, colortheme::RoleText, false, hex(light.Accent)},
      {"Accent", &light, &lightPal, colortheme::RoleText, false, hex(fb)},
      {"", &light, &lightPal, colortheme::RoleText, false, hex(fb)},
      {"nonsense", &light, &lightPal, colortheme::RoleText, false, hex(fb)},
      {"Cyan", &dark, &darkPal, colortheme::RoleGraphic, false,
       hex(colortheme::Adapt(*colortheme::Parse("cyan"), colortheme::RoleGraphic, darkPal))},
      {"transparent", &dark, &darkPal, colortheme::RoleText, false, "#00000000"},
      {"#FF000000", &dark, &darkPal, colortheme::RoleText, false, "#FF000000"},
      {"#FF0000", &dark, &darkPal, colortheme::RoleText, false, hex(colortheme::Adapt(red, colortheme::RoleText, darkPal))},
      {"#777777", &dark, &darkPal, colortheme::RoleText, true, "#777777FF"},
      // a light surface under a dark theme reads text colours from the surface
      {"textFaint", &dark, &lightPal, colortheme::RoleText, false, hex(lightPal.TextMuted.Alpha(0.72f))},
      {"text", &dark, &lightPal, colortheme::RoleText, false, hex(lightPal.Text)},
      {"divider", &dark, &lightPal, colortheme::RoleBorder, false, hex(lightPal.Border)},
      {"neutral", &dark, &lightPal, colortheme::RoleText, false, hex(dark.TextMuted)},
      {"accent", &dark, &lightPal, colortheme::RoleText, false, hex(dark.Accent)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(c.theme->Resolve(c.name, c.role, c.raw, *c.pal, fb)), c.want) << "'" << c.name << "'";
  // the faint colour of an opaque muted text is at alpha 184
  EXPECT_EQ(dark.Resolve("faint", colortheme::RoleText, false, lightPal, fb).a, 184);
  // Gives the "#FF0000" row its meaning: if Adapt left red as it is, that row would pass even
  // without adapting.
  EXPECT_NE(hex(colortheme::Adapt(red, colortheme::RoleText, darkPal)), hex(red));
}

// A near-black on a dark theme is a colour that adapting would be expected to change, yet Color
// must hand it back as written.
TEST(Theme, ColorIsNeverAdapted) {
  const Theme t = ThemeFor(true, false);
  EXPECT_EQ(t.Color(" accent ", {}), t.Accent);
  EXPECT_EQ(hex(t.Color("#010101", {})), "#010101FF");
  // An unknown name returns the fallback with its alpha intact; 51 is 0x33.
  EXPECT_EQ(hex(t.Color("nope", ui::Color::Hex(0, 51))), "#00000033");
}

// The names vary in case and trailing space because lookupTone normalises both.
TEST(Theme, Tones) {
  const Theme t = ThemeFor(false, false);
  struct Case {
    const char* name;
    ui::Color fg, surface;
    bool known;
  };
  // "gold" is no tone, so its row expects default colours along with Known false.
  for (const Case& c : std::vector<Case>{
           {"Success ", t.Success, t.SuccessSurface, true},
           {"primary", t.Accent, t.AccentSurface, true},
           {"ERROR", t.Danger, t.DangerSurface, true},
           {"neutral", t.TextMuted, t.SurfaceSubtle, true},
           {"cyan", t.Cyan, t.CyanSurface, true},
           {"gold", {}, {}, false},
       }) {
    const Tone got = t.lookupTone(c.name);
    EXPECT_EQ(got.Known, c.known) << c.name;
    EXPECT_EQ(hex(got.Foreground), hex(c.fg)) << c.name;
    EXPECT_EQ(hex(got.Surface), hex(c.surface)) << c.name;
  }
}

// Runs both variants, because a token that barUITheme forgot to set could still match the
// toolkit's default in one of them.
TEST(Theme, ToolkitTheme) {
  for (bool dark : {false, true}) {
    const Theme t = ThemeFor(dark, false);
    const ui::Theme u = barUITheme(t);
    EXPECT_EQ(u.dark, dark);
    EXPECT_EQ(u.containerBg, t.Surface);
    EXPECT_EQ(u.fillTertiary, t.SurfaceSubtle);
    EXPECT_EQ(u.text, t.Text);
    EXPECT_EQ(u.primary, t.Accent);
    EXPECT_EQ(u.primaryHover, t.Accent.Mix(t.Text, 0.12f));
    EXPECT_EQ(u.primaryActive, t.Accent.Mix(t.Surface, 0.14f));
    EXPECT_EQ(u.textOnPrimary, colortheme::OnColor(t.Accent));
    EXPECT_EQ(u.error, t.Danger);
  }
}

TEST(Theme, TranslucentSurfaceIsComposited) {
  Theme t = ThemeFor(false, false);
  // Set by hand, since ThemeFor yields only opaque surfaces and would never reach the compositing
  // branch of Palette().
  t.Surface = ui::Color::Hex(0x000000, 0x80);
  const Palette p = t.Palette();
  EXPECT_EQ(p.Surface.a, 255);
  EXPECT_EQ(p.Surface, colortheme::CompositeOver(t.Surface, colortheme::DefaultPalette(false).Surface));
}

}  // namespace
}  // namespace vf::barui

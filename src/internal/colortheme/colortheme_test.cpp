// Colour parsing, contrast and adaptation against the golden values.
#include "internal/colortheme/colortheme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vf::colortheme {
namespace {

// Prints alpha even when it is FF, so a comparison of two texts also catches a wrong alpha.
std::string hex(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}
// An empty result becomes "none", which lets the parse table hold failures and colours in one
// column.
std::string hex(std::optional<Color> c) { return c ? hex(*c) : "none"; }

TEST(Colortheme, ParseTable) {
  struct Case {
    const char* in;
    const char* want;  // #RRGGBBAA or none
  };
  // Short hex doubles each digit, so #abc is AABBCC. Function channels are limited and rounded:
  // 300 becomes FF, -5 becomes 00 and 12.5 becomes 13, or 0D. An alpha of 0.5 gives 127.5, rounded
  // to 128, or 80, while 2 is limited to FF. The fourth number of rgb() is accepted but has no
  // effect, and a missing one in rgba() means opaque.
  for (const Case& c : std::vector<Case>{
           {"transparent", "#00000000"},
           {" TransParent ", "#00000000"},
           {"#abc", "#AABBCCFF"},
           {"#AbCd", "#AABBCCDD"},
           {"#112233", "#112233FF"},
           {"#11223344", "#11223344"},
           {"#12345", "none"},
           {"#", "none"},
           {"##abc", "none"},
           {"#GG0000", "none"},
           {"#red", "none"},  // a failed hex text is not looked up by name
           {"rgb(300, -5, 12.5)", "#FF000DFF"},
           {"rgba(0,0,0,0.5)", "#00000080"},
           {"RGBA(1, 2, 3, 2)", "#010203FF"},
           {"rgb(1,2,3,0.5)", "#010203FF"},
           {"rgba(1,2,3)", "#010203FF"},
           {"rgb(1e2, 0, 0)", "#640000FF"},
           {"rgb(1,2)", "none"},
           {"rgb(50%,0,0)", "none"},
           {"rgba(0,0,0,x)", "none"},
           {"hsl(0,0%,0%)", "none"},
           {"  Slate  ", "#64748BFF"},
           {"RED", "#EF4444FF"},
           {"grey", "#808080FF"},
           {"amber", "#F59E0BFF"},
           {"", "none"},
           {"   ", "none"},
           {"notacolour", "none"},
       }) {
    EXPECT_EQ(hex(Parse(c.in)), c.want) << c.in;
  }
}

TEST(Colortheme, ContrastAndComposite) {
  const Color white = Color::Hex(0xFFFFFF), black = Color::Hex(0x000000);
  // White has luminance 1 and black 0, so the WCAG ratio is (1 + 0.05) / (0 + 0.05) = 21, the
  // largest there is.
  EXPECT_DOUBLE_EQ(ContrastRatio(white, black), 21);
  EXPECT_DOUBLE_EQ(ContrastRatio(Color::Hex(0x3377AA), Color::Hex(0x3377AA)), 1);
  // the background's alpha never changes the ratio
  EXPECT_DOUBLE_EQ(ContrastRatio(black, Color::Hex(0xFFFFFF, 0x10)), 21);
  // a half-transparent foreground is judged by what shows on the surface
  EXPECT_NEAR(ContrastRatio(Color::Hex(0x000000, 128), white), ContrastRatio(Color::Hex(0x7F7F7F), white), 0.05);
  EXPECT_EQ(CompositeOver(Color::Hex(0xFF0000, 0), white), white);
  // Black at alpha 128 leaves 255 - 128 = 127 of the white, which is 7F.
  EXPECT_EQ(CompositeOver(Color::Hex(0x000000, 128), white), Color::Hex(0x7F7F7F));
  EXPECT_EQ(hex(OnColor(white)), "#141821FF");
  EXPECT_EQ(hex(OnColor(black)), "#FFFFFFFF");
}

// Equality is exact, so the conversion through doubles must round back to the same bytes. The
// greys matter because they have no hue of their own.
TEST(Colortheme, HSLRoundTrip) {
  for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0xEF4444u, 0x10B981u, 0x2563EBu, 0x808080u, 0x8B5CF6u}) {
    const Color c = Color::Hex(rgb);
    const HSL x = ToHSL(c);
    EXPECT_EQ(FromHSL(x.h, x.s, x.l, 255), c) << hex(c);
  }
  // Hues wrap around the circle, -120 + 360 = 240, and the alpha of 7 must come out the same on
  // both sides.
  EXPECT_EQ(FromHSL(-120, 1, 0.5, 7), FromHSL(240, 1, 0.5, 7));
}

TEST(Colortheme, AdaptGoldens) {
  const Palette light = DefaultPalette(false), dark = DefaultPalette(true);
  struct Case {
    Color in;
    Role role;
    Palette p;
    const char* want;
  };
  // With no surface given, the dark flag alone must lead to the same result as the full dark
  // palette in the first row.
  Palette noSurface = dark;
  noSurface.Surface = {};
  // Role 5 is none of the known roles and alpha 0 shows nothing, so both rows expect the input
  // unchanged. The border row changes the alpha too, from 33 to 2B.
  for (const Case& c : std::vector<Case>{
           {Color::Hex(0x000000), RoleText, dark, "#F3F4F6FF"},
           {Color::Hex(0x9CA3AF), RoleText, light, "#4B5568FF"},
           {Color::Hex(0x1E3A8A), RoleText, light, "#1E3A8AFF"},  // already passes
           {Color::Hex(0x000000), 5, dark, "#000000FF"},
           {Color::Hex(0x000000, 0), RoleText, dark, "#00000000"},
           {Color::Hex(0x000000), RoleText, noSurface, "#F3F4F6FF"},  // default surface of its Dark flag
           {Color::Hex(0xFFFFFF), RoleSurface, dark, "#1C1F26FF"},
           {Color::Hex(0xFFFFFF, 0x33), RoleBorder, light, "#0F172A2B"},
           {Color::Hex(0xEF4444), RoleSurface, light, "#EF4444FF"},  // chromatic fills stay in light
       }) {
    EXPECT_EQ(hex(Adapt(c.in, c.role, c.p)), c.want) << hex(c.in) << " role " << c.role;
  }
  // Ties the first golden row to the contrast function: the near-white that replaced black reads
  // at about 15.4 on the dark surface.
  EXPECT_NEAR(ContrastRatio(Color::Hex(0xF3F4F6), dark.Surface), 15.4, 0.1);
}

TEST(Colortheme, EnsureContrastReachesOrStopsAtBound) {
  const Color white = Color::Hex(0xFFFFFF);
  const Color yellow = EnsureContrast(Color::Hex(0xFACC15), white, 3.0);
  EXPECT_GE(ContrastRatio(yellow, white), 3.0);
  EXPECT_LT(ContrastRatio(yellow, white), 3.1);  // as near the original as the search allows
  // a translucent colour gets its alpha raised when lightness alone is not enough
  const Color faint = EnsureContrast(Color::Hex(0x2563EB, 0x20), white, 4.5);
  // At alpha 0x20 even black over white shows as grey 223, a contrast of only about 1.3, so 4.5 is
  // out of reach without more alpha.
  EXPECT_GE(ContrastRatio(faint, white), 4.5);
  EXPECT_GT(faint.a, 0x20);
  // an impossible minimum ends at the passing bound, never loops
  const Color best = EnsureContrast(Color::Hex(0x808080), white, 30);
  // No pair of colours exceeds 21, so 30 cannot be met; the check is that the call returns and the
  // colour is still opaque.
  EXPECT_EQ(best.a, 255);
}

TEST(Colortheme, WithSurfaceAndHazards) {
  // A black surface turns the light palette dark, so the text colour must come from the dark
  // defaults while the given surface is kept.
  const Palette p = WithSurface(DefaultPalette(false), Color::Hex(0x000000));
  EXPECT_TRUE(p.Dark);
  EXPECT_EQ(p.Surface, Color::Hex(0x000000));
  EXPECT_EQ(p.Text, DefaultPalette(true).Text);
  const Palette same = WithSurface(DefaultPalette(false), Color::Hex(0xF0F0F0));
  EXPECT_FALSE(same.Dark);
  EXPECT_EQ(same.Surface, Color::Hex(0xF0F0F0));
  EXPECT_EQ(WithSurface(DefaultPalette(true), Color{}).Surface, DefaultPalette(true).Surface);
  // a translucent surface is composited over the palette's own
  EXPECT_EQ(WithSurface(DefaultPalette(false), Color::Hex(0x000000, 128)).Surface, Color::Hex(0x7F7F7F));

  for (const char* yes : {"#333", "white", "rgba(0,0,0,0.1)", " Grey "}) EXPECT_TRUE(IsHardcodedAdaptiveHazard(yes)) << yes;
  // A chromatic colour, texts that do not parse and fully transparent ones are no hazard; #0000 is
  // black with alpha 0.
  for (const char* no : {"#EF4444", "", "transparent", "TRANSPARENT", "#0000", "bogus"})
    EXPECT_FALSE(IsHardcodedAdaptiveHazard(no)) << no;
}

TEST(Colortheme, SafeFromManyThreads) {
  std::vector<std::thread> ts;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> got(4);
  for (int i = 0; i < 4; i++)
    ts.emplace_back([&got, i] {
      for (int k = 0; k < 200; k++) got[size_t(i)] = hex(Adapt(*Parse("gray"), RoleText, DefaultPalette(true)));
    });
  // The joins must come before the results are read.
  for (auto& t : ts) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
}

}  // namespace
}  // namespace vf::colortheme

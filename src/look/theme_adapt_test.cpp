// The app's colour layer: adapt-and-parse calls and the accent of a result.
#include "look/theme_adapt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vf {
namespace {

using ui::Color;

// Writes all four channels with alpha last, so a comparison also catches a wrong alpha. The text
// takes nine characters and the terminator, which fits the buffer.
std::string hex(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

// Going through the JSON reader lets a case state its result as a script would send it. A text
// that does not convert fails the test and yields an empty Result.
engine::Result resultOf(const char* json) {
  auto j = json::Parse(json);
  EXPECT_TRUE(j.has_value()) << json;
  auto r = engine::Result::fromJson(*j);
  EXPECT_TRUE(r.has_value()) << json;
  return r ? *r : engine::Result{};
}

TEST(ThemeAdapt, AdaptAndParse) {
  // This yellow is too pale for a graphic on white, so it must come back darker, yet on the dark
  // surface it already has enough contrast and must stay as it is.
  const Color yellow = Color::Hex(0xFACC15);
  const Color onLight = adaptAccentColor(false, yellow);
  EXPECT_GE(colortheme::ContrastRatio(onLight, Color::Hex(0xFFFFFF)), 3.0);
  EXPECT_LT(colortheme::ToHSL(onLight).l, colortheme::ToHSL(yellow).l);
  EXPECT_EQ(adaptAccentColor(true, yellow), yellow);
  // Black text cannot be read on the dark surface and turns nearly white, while on the light one
  // it passes unchanged.
  EXPECT_EQ(hex(adaptTextColor(true, Color::Hex(0x000000))), "#F3F4F6FF");
  EXPECT_EQ(adaptTextColor(false, Color::Hex(0x000000)), Color::Hex(0x000000));

  // Three spellings of a colour with alpha 0, a name, a short hex and a function; "#000" without
  // alpha is opaque black and counts as a colour.
  EXPECT_FALSE(parseCustomColor("transparent"));
  EXPECT_FALSE(parseCustomColor("#0000"));
  EXPECT_FALSE(parseCustomColor("rgba(1,2,3,0)"));
  EXPECT_EQ(parseCustomColor("#000"), Color::Hex(0x000000));

  palette p;
  p.dark = false;
  p.card = Color::Hex(0xFFFFFF);
  const Color fallback = Color::Hex(0xF0F0F0);  // fails contrast, yet comes back exactly
  EXPECT_EQ(parseColorRole("nope", colortheme::RoleText, p, fallback), fallback);
  EXPECT_EQ(hex(parseColorRole("#9CA3AF", colortheme::RoleText, p, fallback)), "#4B5568FF");

  // A fresh palette has a clear card, so the dark flag alone decides which default surface is
  // used.
  palette clear;
  EXPECT_EQ(paletteToColorTheme(clear).Surface, Color::Hex(0xFFFFFF));
  clear.dark = true;
  EXPECT_EQ(paletteToColorTheme(clear).Surface, Color::Hex(0x1C1C1F));
  palette half;
  // Black at alpha 128 lets 127 of 255 parts of the white through, hence 0x7F in each channel.
  half.card = Color::Hex(0x000000, 128);
  EXPECT_EQ(paletteToColorTheme(half).Surface, Color::Hex(0x7F7F7F));
}

TEST(ThemeAdapt, AccentOfRules) {
  // No case names this colour in its JSON and no rule has it as a default, so #123456FF in the
  // table means that the caller's fallback came back.
  const Color fb = Color::Hex(0x123456);
  struct Case {
    const char* json;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{
           // progress: own bar first, neon needs a six-digit hex
           {R"({"progressBar":{"items":[{"name":"a","value":1,"color":"red"}],"style":"neon"}})", "#00F5D4FF"},
           {R"({"progressBar":{"items":[{"name":"a","value":1,"color":"#FF0000"}],"style":"neon"}})", "#FF0000FF"},
           {R"({"progressBar":{"items":[{"name":"a","value":1,"color":"blue"}]}})", "#2563EBFF"},
           {R"({"progressBar":{"items":[{"name":"a","value":1,"color":"??"}]}})", "#123456FF"},
           {R"({"chart":{"type":"progress","progress":[{"name":"a","value":1,"color":"lime"}],"bar":{"style":"neon"}}})",
            "#00F5D4FF"},
           // an empty progress list falls through to the chart rules
           {R"({"progressBar":{"items":[]},"chart":{"type":"line","series":[{"name":"s","color":"teal","points":[1]}]}})",
            "#14B8A6FF"},
           {R"({"chart":{"type":"donut","slices":[{"name":"a","value":1,"color":"nope"}]}})", "#23537AFF"},
           {R"({"chart":{"type":"donut"}})", "#123456FF"},
           {R"({"chart":{"type":"candle","series":[{"name":"s","color":"red","points":[1]}]}})", "#123456FF"},
           {R"({"chart":{"type":"contrib","contrib":{"cells":[],"color":"nope"}}})", "#2A7B62FF"},
           {R"({"chart":{"type":"contrib"}})", "#123456FF"},
           {R"({"chart":{"type":"clock","clock":{"color":"pink"}}})", "#EC4899FF"},
           {R"({"chart":{"type":"clock"}})", "#123456FF"},
           {R"({"chart":{"type":"countdown","countdown":[{"label":"x","target":"2030-01-01","color":"gold"}]}})",
            "#F59E0BFF"},
           {R"({"chart":{"type":"line","series":[{"name":"s","color":"","points":[1]}]}})", "#123456FF"},
           {R"({"chart":{"type":"line"}})", "#123456FF"},
           {R"({"big":"1"})", "#123456FF"},
       }) {
    // The colours are compared before any adaptation, which is why a pale one is expected exactly
    // as parsed.
    EXPECT_EQ(hex(accentOf(resultOf(c.json), fb)), c.want) << c.json;
  }
  // accentFor adapts what accentOf picked for the theme
  const engine::Result yellow = resultOf(R"({"chart":{"type":"line","series":[{"name":"s","color":"#FACC15","points":[1]}]}})");
  EXPECT_EQ(accentFor(false, yellow, fb), adaptAccentColor(false, Color::Hex(0xFACC15)));
}

}  // namespace
}  // namespace vf

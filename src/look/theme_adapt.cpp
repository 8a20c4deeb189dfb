/*
 * Links the app's palette and script results to the colour theme library. Colours are parsed, then
 * adapted for contrast either against the frame's palette or against the library's default one for
 * light or dark. The accent of a result is picked first by accentOf, unadapted, and accentFor then
 * adapts it.
 */
#include "look/theme_adapt.h"

#include <vector>

namespace vf {

using colortheme::Parse;
using ui::Color;

namespace {

// The first colour of the neon progress palette and of the donut and
// contribution defaults.
constexpr Color neonFirst = Color::Hex(0x00F5D4);
constexpr Color donutFirst = Color::Hex(0x23537A);
constexpr Color contribDefault = Color::Hex(0x2A7B62);

// Accepts only "#" and six hex digits, which is narrower than Parse: names such as "red" and the
// short form "#F00" fail here.
bool sixDigitHex(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char ch : s.substr(1))
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) return false;
  return true;
}

Color parsedOr(std::string_view text, Color fallback) { return Parse(text).value_or(fallback); }

}  // namespace

colortheme::Palette paletteToColorTheme(const palette& p) {
  const Color base = colortheme::DefaultPalette(p.dark).Surface;
  // The surface handed on has to be opaque. A clear card is replaced by the default surface, and a
  // translucent one is blended over it: black at alpha 128 on white becomes #7F7F7F.
  Color surface = p.card;
  if (surface.a == 0) surface = base;
  else if (surface.a != 255) surface = colortheme::CompositeOver(surface, base);
  return {.Dark = p.dark, .Surface = surface, .Background = p.canvas, .Text = p.text, .TextMuted = p.muted,
          .Border = p.border};
}

Color adaptColor(Color c, colortheme::Role role, const palette& p) {
  return colortheme::Adapt(c, role, paletteToColorTheme(p));
}

Color adaptTextColor(bool dark, Color c) {
  return colortheme::Adapt(c, colortheme::RoleText, colortheme::DefaultPalette(dark));
}

Color adaptAccentColor(bool dark, Color c) {
  return colortheme::Adapt(c, colortheme::RoleGraphic, colortheme::DefaultPalette(dark));
}

std::optional<Color> parseCustomColor(std::string_view text) {
  auto c = Parse(text);
  if (!c || c->a == 0) return std::nullopt;
  return c;
}

Color parseColorRole(std::string_view text, colortheme::Role role, const palette& p, Color fallback) {
  auto c = parseCustomColor(text);
  return c ? adaptColor(*c, role, p) : fallback;
}

// A result's own progress bar goes before its chart. An empty item list does not end the search
// but falls through to the chart rules, where a missing chart gives the fallback.
Color accentOf(const engine::Result& r, Color fallback) {
  const engine::Chart* ch = r.Chart ? &*r.Chart : nullptr;
  const std::vector<engine::Progress>* items = nullptr;
  std::string_view barStyle;
  if (r.ProgressBar) {
    items = &r.ProgressBar->Items;
    barStyle = r.ProgressBar->Style.Style;
  } else if (ch && (ch->Type == "progress" || ch->Type == "progressBar")) {
    items = &ch->Progress;
    if (ch->Bar) barStyle = ch->Bar->Style;
  }
  if (items && !items->empty()) {
    const std::string& first = items->front().Color;
    // In the neon style even a readable name such as "red" gives way to the neon colour.
    if (barStyle == "neon" && !sixDigitHex(first)) return neonFirst;
    return parsedOr(first, fallback);
  }
  if (!ch) return fallback;
  const std::string& t = ch->Type;
  if (t == "clock") return ch->Clock ? parsedOr(ch->Clock->Color, fallback) : fallback;
  // Two defaults apply: no slices gives the caller's fallback, while a first slice with an
  // unreadable colour gives donutFirst.
  if (t == "donut") return ch->Slices.empty() ? fallback : parsedOr(ch->Slices.front().Color, donutFirst);
  if (t == "candle") return fallback;
  if (t == "contrib") return ch->Contrib ? parsedOr(ch->Contrib->Color, contribDefault) : fallback;
  if (t == "countdown") return ch->Countdown.empty() ? fallback : parsedOr(ch->Countdown.front().Color, fallback);
  return ch->Series.empty() ? fallback : parsedOr(ch->Series.front().Color, fallback);
}

Color accentFor(bool dark, const engine::Result& r, Color fallback) {
  return adaptAccentColor(dark, accentOf(r, fallback));
}

}  // namespace vf

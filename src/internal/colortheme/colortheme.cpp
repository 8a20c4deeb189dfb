/*
 * Parses colour text and adapts colours so that they stay readable on a light or dark palette.
 * Parse accepts hex, rgb()/rgba() and names; Adapt then picks a treatment by role, either a
 * contrast target met by EnsureContrast or the separate rules for surfaces and borders. An alpha
 * of 0 on a palette's surface means unset, and the default palette's surface stands in for it. The
 * functions depend only on their arguments; the one shared object is the name table, built on
 * first use and only read afterwards.
 */
#include "internal/colortheme/colortheme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/base/text.h"

namespace vf::colortheme {

namespace {

double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
double clampRange(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }
// Adding 0.5 before the cut to int rounds half up, so 0.5 gives 128. NaN passes through clamp01
// unchanged and has no valid int value, so callers must rule it out first.
uint8_t floatToByte(double x) { return uint8_t(int(clamp01(x) * 255 + 0.5)); }
// An alpha byte built from a fraction: the ends exact, else rounded half up.
uint8_t alphaOf(double t) { return t <= 0 ? 0 : t >= 1 ? 255 : uint8_t(int(t * 255 + 0.5)); }

Color withAlpha(Color c, uint8_t a) { return {c.r, c.g, c.b, a}; }

// Changes ASCII letters only, whatever the locale, and keeps the length, so offsets found in the
// result also hold in the original text.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return out;
}

// Keys are lower case, so look up lowered text. Several common names hold softer shades than their
// CSS values: "red" is EF4444, not FF0000. If a name is put twice, emplace keeps the first entry.
const std::unordered_map<std::string, Color>& namedColors() {
  static const std::unordered_map<std::string, Color> table = [] {
    std::unordered_map<std::string, Color> m;
    auto put = [&m](std::initializer_list<const char*> names, uint32_t rgb) {
      for (const char* n : names) m.emplace(n, Color::Hex(rgb));
    };
    put({"black"}, 0x000000);
    put({"white"}, 0xFFFFFF);
    put({"gray", "grey"}, 0x808080);
    put({"darkgray", "darkgrey"}, 0xA9A9A9);
    put({"lightgray", "lightgrey"}, 0xD3D3D3);
    put({"dimgray", "dimgrey"}, 0x696969);
    put({"silver"}, 0xC0C0C0);
    put({"slategray", "slategrey"}, 0x708090);
    put({"whitesmoke"}, 0xF5F5F5);
    put({"gainsboro"}, 0xDCDCDC);
    put({"snow"}, 0xFFFAFA);
    put({"ivory"}, 0xFFFFF0);
    put({"red"}, 0xEF4444);
    put({"green", "emerald"}, 0x10B981);
    put({"blue"}, 0x2563EB);
    put({"yellow"}, 0xEAB308);
    put({"orange"}, 0xF97316);
    put({"purple", "violet"}, 0x8B5CF6);
    put({"pink"}, 0xEC4899);
    put({"cyan"}, 0x06B6D4);
    put({"aqua"}, 0x00FFFF);
    put({"teal"}, 0x14B8A6);
    put({"indigo"}, 0x6366F1);
    put({"navy"}, 0x000080);
    put({"maroon"}, 0x800000);
    put({"olive"}, 0x808000);
    put({"lime"}, 0x22C55E);
    put({"gold", "amber"}, 0xF59E0B);
    put({"coral"}, 0xFF7F50);
    put({"crimson"}, 0xDC143C);
    put({"brown"}, 0xA52A2A);
    put({"rose"}, 0xF43F5E);
    put({"slate"}, 0x64748B);
    return m;
  }();
  return table;
}

std::optional<uint8_t> parseHexByte(std::string_view s) {
  unsigned v = 0;
  for (char ch : s) {
    int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + unsigned(d);
  }
  if (s.empty() || v > 255) return std::nullopt;
  return uint8_t(v);
}

// Short forms double each digit, so "#f80" reads as ff, 88, 00. Without alpha digits the preset
// 255 stays, making the colour opaque.
std::optional<Color> parseHexColor(std::string_view s) {
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  uint8_t ch[4] = {0, 0, 0, 255};
  if (s.size() == 3 || s.size() == 4) {
    for (size_t i = 0; i < s.size(); i++) {
      const char twice[2] = {s[i], s[i]};
      auto b = parseHexByte(std::string_view(twice, 2));
      if (!b) return std::nullopt;
      ch[i] = *b;
    }
  } else if (s.size() == 6 || s.size() == 8) {
    for (size_t i = 0; i < s.size() / 2; i++) {
      auto b = parseHexByte(s.substr(i * 2, 2));
      if (!b) return std::nullopt;
      ch[i] = *b;
    }
  } else {
    return std::nullopt;
  }
  return Color{ch[0], ch[1], ch[2], ch[3]};
}

// A decimal real number filling the whole text (fractions and exponents).
std::optional<double> parseReal(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  // from_chars takes no leading plus, hence the strip above, but it does accept "nan" and "inf",
  // which callers have to handle. Comparing the end pointer rejects trailing text such as "12px".
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<Color> parseRGBFunc(std::string_view text) {
  const std::string low = lower(text);
  std::string_view inner;
  bool rgba = false;
  if (low.starts_with("rgba(") && low.ends_with(")")) {
    // Cuts five characters for "rgba(" and one for the closing bracket. The prefix was matched on
    // the lowered copy, whose offsets are the same.
    inner = text.substr(5, text.size() - 6);
    rgba = true;
  } else if (low.starts_with("rgb(") && low.ends_with(")")) {
    inner = text.substr(4, text.size() - 5);
  } else {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  // Empty pieces are kept, so "1,,2" yields three parts and fails on the middle one instead of
  // shifting the channels.
  for (size_t start = 0;;) {
    size_t comma = inner.find(',', start);
    parts.push_back(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  uint8_t ch[3];
  for (int i = 0; i < 3; i++) {
    auto v = parseReal(text::TrimSpace(parts[size_t(i)]));
    if (!v) return std::nullopt;
    // The negated comparison sends NaN to 0 along with negatives, and large values are capped
    // before the cast to int, which could not hold them.
    ch[i] = !(*v >= 0) ? 0 : *v > 255 ? 255 : uint8_t(int(*v + 0.5));
  }
  uint8_t a = 255;
  if (rgba && parts.size() >= 4) {
    auto v = parseReal(text::TrimSpace(parts[3]));
    if (!v) return std::nullopt;
    a = floatToByte(std::isnan(*v) ? 0 : *v);
  }
  return Color{ch[0], ch[1], ch[2], a};
}

// Undoes the sRGB transfer curve, because luminance has to be summed from linear light.
double linear(uint8_t ch) {
  const double v = ch / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// One correction by 1 is enough because FromHSL passes a hue from 0 up to 1, shifted by at most a
// third.
double hueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Color referenceSurface(const Palette& p) {
  return p.Surface.a == 0 ? DefaultPalette(p.Dark).Surface : p.Surface;
}

Color adaptSurface(Color c, const Palette& p) {
  const HSL x = ToHSL(c);
  const double a = c.a / 255.0;
  if (!p.Dark) {
    // A faint white wash would vanish on a light surface, so it turns into a dark one of similar
    // strength: alpha 26 becomes 0.85 * 26, or 22.
    if (IsNeutral(c) && x.l >= 0.85 && a > 0 && a <= 0.25)
      return withAlpha(Color::Hex(0x0F172A), alphaOf(clampRange(0.85 * a, 0.035, 0.14)));
    return c;
  }
  if (IsNeutral(c)) {
    if (x.l >= 0.7 && a >= 0.45) {
      // Lightness is inverted within a narrow dark band: 0.7 maps to 0.22 and pure white to 0.13,
      // so the palest panels become the darkest.
      const double k = clampRange((x.l - 0.7) / 0.3, 0, 1);
      return FromHSL(222, 0.16, 0.22 - 0.09 * k, c.a);
    }
    // The dark counterpart: a faint black wash turns white and a little stronger, alpha 26
    // becoming 35, with a cap at 0.24.
    if (x.l <= 0.35 && a < 0.75) return withAlpha(Color::Hex(0xFFFFFF), alphaOf(clampRange(1.35 * a, 0.05, 0.24)));
    return c;
  }
  // Pale coloured fills keep their hue as a one-fifth tint over the surface. A surface channel of
  // 28 and a tint channel of 200 give 22.4 + 40, or 62.
  if (x.l >= 0.8 && a >= 0.75) {
    const Color s = p.Surface.a == 0 ? DefaultPalette(true).Surface : p.Surface;
    const Color tint = FromHSL(x.h, clampRange(x.s, 0.45, 0.78), 0.56, 255);
    auto mix = [](uint8_t a0, uint8_t b0) { return uint8_t(int(a0 * 0.8 + b0 * 0.2 + 0.5)); };
    return {mix(s.r, tint.r), mix(s.g, tint.g), mix(s.b, tint.b), c.a};
  }
  return c;
}

Color adaptBorder(Color c, const Palette& p) {
  const HSL x = ToHSL(c);
  const double a = c.a / 255.0;
  const bool neutral = IsNeutral(c);
  if (!p.Dark) {
    if (neutral && x.l >= 0.85 && a <= 0.35)
      return withAlpha(Color::Hex(0x0F172A), alphaOf(clampRange(0.85 * a, 0.07, 0.2)));
    return c;
  }
  // Lighter borders get a weaker white line: lightness 1 gives 0.1 and lightness 0.8 gives 0.15.
  if (neutral && x.l >= 0.65 && a >= 0.45)
    return withAlpha(Color::Hex(0xFFFFFF), alphaOf(clampRange(0.1 + 0.25 * (1 - x.l), 0.09, 0.22)));
  if (neutral && x.l <= 0.35)
    return withAlpha(Color::Hex(0xFFFFFF), alphaOf(clampRange(std::max(1.2 * a, 0.1), 0.08, 0.26)));
  const Color s = p.Surface.a == 0 ? DefaultPalette(true).Surface : p.Surface;
  // Coloured borders, and neutrals that neither rule above takes, need only be discernible, so the
  // target is far below the one for text.
  return EnsureContrast(c, s, 1.8);
}

}  // namespace

std::optional<Color> Parse(std::string_view text) {
  const std::string_view t = text::TrimSpace(text);
  if (t.empty()) return std::nullopt;
  const std::string low = lower(t);
  if (low == "transparent") return Color{};
  // Text starting with "#" is decided here and never tried as a name. Hex digits without the "#"
  // don't reach parseHexColor and give nullopt.
  if (t[0] == '#') return parseHexColor(t);
  if (auto c = parseRGBFunc(t)) return c;
  const auto& names = namedColors();
  if (auto it = names.find(low); it != names.end()) return it->second;
  return std::nullopt;
}

Palette DefaultPalette(bool dark) {
  if (dark)
    return {.Dark = true, .Surface = Color::Hex(0x1C1C1F), .Background = Color::Hex(0x242428),
            .Text = Color::Hex(0xF0EFEA), .TextMuted = Color::Hex(0x9D9A93), .Border = Color::Hex(0xFFFFFF, 0x1A)};
  return {.Dark = false, .Surface = Color::Hex(0xFFFFFF), .Background = Color::Hex(0xF5F4F0),
          .Text = Color::Hex(0x181715), .TextMuted = Color::Hex(0x625F59), .Border = Color::Hex(0x1C1917, 0x1A)};
}

// Flattens the new surface to an opaque colour and keeps the palette's other colours only while
// its darkness is unchanged. Crossing the 0.18 limit, which for greys lies between 0x75 and 0x76,
// swaps in the other default palette so that text doesn't stay dark on dark.
Palette WithSurface(const Palette& p, Color s) {
  if (s.a == 0) return p;
  const Color fallback = DefaultPalette(p.Dark).Surface;
  Color next = CompositeOver(s, referenceSurface(p));
  if (next.a != 255) next = CompositeOver(next, fallback);
  const bool dark = RelativeLuminance(next) < 0.18;
  Palette out = dark == p.Dark ? p : DefaultPalette(dark);
  out.Surface = next;
  return out;
}

double RelativeLuminance(Color c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Source-over blending with alpha not premultiplied, which is why the sum is divided by the
// resulting alpha. White at alpha 51 over opaque black gives 51 in each channel.
Color CompositeOver(Color fg, Color bg) {
  const double a = fg.a / 255.0, b = bg.a / 255.0;
  if (a >= 1) return fg;
  if (a <= 0) return bg;
  const double o = (1 - a) * b + a;
  if (o <= 0) return {};
  auto ch = [&](uint8_t f, uint8_t k) { return floatToByte((k * b * (1 - a) + f * a) / o / 255); };
  return {ch(fg.r, bg.r), ch(fg.g, bg.g), ch(fg.b, bg.b), floatToByte(o)};
}

// Ranges from 1 to 21 and doesn't depend on which colour is lighter. A translucent foreground is
// blended first, so lowering its alpha lowers the ratio; the background counts as opaque.
double ContrastRatio(Color fg, Color bg) {
  const Color opaque = withAlpha(bg, 255);
  const double l1 = RelativeLuminance(CompositeOver(fg, opaque)), l2 = RelativeLuminance(opaque);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

HSL ToHSL(Color c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  HSL out;
  out.l = (mx + mn) / 2;
  // Greys have no hue, and going on would divide by zero.
  if (d == 0) return out;
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // Adding 6 keeps the hue from going negative when blue exceeds green: red 1, green 0, blue 0.5
  // gives 5.5, or 330 degrees.
  if (mx == r) out.h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) out.h = (b - r) / d + 2;
  else out.h = (r - g) / d + 4;
  out.h *= 60;
  return out;
}

Color FromHSL(double h, double s, double l, uint8_t alpha) {
  s = clamp01(s);
  l = clamp01(l);
  if (s == 0) {
    const uint8_t v = uint8_t(int(255 * l + 0.5));
    return {v, v, v, alpha};
  }
  h = std::fmod(h, 360);
  if (h < 0) h += 360;
  h /= 360;
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  return {floatToByte(hueToChannel(p, q, h + 1.0 / 3)), floatToByte(hueToChannel(p, q, h)),
          floatToByte(hueToChannel(p, q, h - 1.0 / 3)), alpha};
}

Color OnColor(Color bg) {
  const Color white = Color::Hex(0xFFFFFF), ink = Color::Hex(0x141821);
  return ContrastRatio(ink, bg) > ContrastRatio(white, bg) ? ink : white;
}

// Measures channel spread, not HSL saturation, so up to 40 steps of 255 count as neutral. The dark
// ink 0F172A, with a spread of 27, is neutral although its saturation is near 0.47.
bool IsNeutral(Color c) {
  const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  return (mx - mn) / 255.0 <= 0.16;
}

// Returns the colour untouched if it already passes or is fully transparent. Otherwise it moves
// lightness away from the surface, and raises alpha only if that isn't enough. This is best
// effort: when even the end lightness at full alpha misses the minimum, the result misses it too.
Color EnsureContrast(Color c, Color surface, double minimum) {
  if (c.a == 0 || ContrastRatio(c, surface) >= minimum) return c;
  const bool dark = RelativeLuminance(surface) < 0.18;
  HSL x = ToHSL(c);
  double failing, passing;
  bool search = true;
  Color cand;
  if (IsNeutral(c)) {
    // Neutrals flip instead of creeping: on a dark surface lightness 0.2 starts at 0.8. If that
    // already passes when opaque, it is kept and the search is skipped.
    failing = dark ? clampRange(1 - x.l, 0.62, 0.96) : clampRange(1 - x.l, 0.08, 0.44);
    if (x.s <= 0.18) {
      x.h = 220;
      x.s = dark ? 0.14 : 0.16;
    }
    passing = dark ? 0.98 : 0.04;
    cand = FromHSL(x.h, x.s, failing, c.a);
    search = ContrastRatio(FromHSL(x.h, x.s, failing, 255), surface) < minimum;
  } else if (dark) {
    x.s = std::min(x.s, 0.85);
    failing = std::min(x.l, 0.92);
    passing = 0.92;
  } else {
    failing = std::max(x.l, 0.12);
    passing = 0.12;
  }
  if (search) {
    // Halving the span 16 times homes in on the lightness nearest to the start that still passes.
    // The passing end is used afterwards because the other one falls short.
    for (int round = 0; round < 16; round++) {
      const double mid = (passing + failing) / 2;
      if (ContrastRatio(FromHSL(x.h, x.s, mid, 255), surface) >= minimum) passing = mid;
      else failing = mid;
    }
    cand = FromHSL(x.h, x.s, passing, c.a);
  }
  if (cand.a < 255 && ContrastRatio(cand, surface) < minimum) {
    // Finds the smallest alpha that passes, keeping as much translucency as possible; if none
    // does, it ends at 255.
    int lo = cand.a, hi = 255;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (ContrastRatio(withAlpha(cand, uint8_t(mid)), surface) >= minimum) hi = mid;
      else lo = mid + 1;
    }
    cand.a = uint8_t(hi);
  }
  return cand;
}

Color Adapt(Color c, Role role, const Palette& p) {
  if (c.a == 0) return c;
  const Color surface = referenceSurface(p);
  switch (role) {
    case RoleText: return EnsureContrast(c, surface, 4.5);
    case RoleAccent: return EnsureContrast(c, surface, 3.2);
    case RoleGraphic: return EnsureContrast(c, surface, 3.0);
    case RoleSurface: return adaptSurface(c, p);
    case RoleBorder: return adaptBorder(c, p);
    default: return c;
  }
}

// Tells whether a fixed colour is a visible neutral, the kind that tends to disappear when the
// theme flips: "white" is, "red" isn't. Text that can't be parsed gives false.
bool IsHardcodedAdaptiveHazard(std::string_view text) {
  const std::string_view t = text::TrimSpace(text);
  if (t.empty() || lower(t) == "transparent") return false;
  auto c = Parse(t);
  return c && c->a != 0 && IsNeutral(*c);
}

}  // namespace vf::colortheme

#pragma once
// Colour texts written by scripts and components, WCAG 2 contrast, and the
// adaptation of colours chosen for one appearance to a light or dark surface.
//
// THREAD SAFETY: every function is a pure computation over plain values; the
// table of colour names is built before first use and only read. Any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/ui/types.h"

namespace vf::colortheme {

using Color = ui::Color;

// The appearance colours are adapted against. Only Dark and Surface take part
// in the operations here; the rest is carried for callers.
struct Palette {
  bool Dark = false;
  Color Surface;  // alpha 0: not given
  Color Background;
  Color Text;
  Color TextMuted;
  Color Border;
};

// What an adapted colour is used for; any other value leaves it alone.
using Role = int;
inline constexpr Role RoleText = 0;
inline constexpr Role RoleAccent = 1;
inline constexpr Role RoleSurface = 2;
inline constexpr Role RoleBorder = 3;
inline constexpr Role RoleGraphic = 4;

// The colour a text names: "transparent", #rgb, #rgba, #rrggbb, #rrggbbaa,
// rgb(...), rgba(...) or a name of the table (case and outer blanks ignored).
std::optional<Color> Parse(std::string_view text);  // none: not a colour

Palette DefaultPalette(bool dark);
// The palette re-derived for a caller's own surface colour.
Palette WithSurface(const Palette& p, Color surface);

double RelativeLuminance(Color c);
Color CompositeOver(Color fg, Color bg);
// 1 to 21; a translucent foreground is judged over the opaque background.
double ContrastRatio(Color fg, Color bg);

struct HSL {
  double h = 0, s = 0, l = 0;  // degrees 0..360, 0..1, 0..1
};
HSL ToHSL(Color c);
Color FromHSL(double h, double s, double l, uint8_t alpha);

// The text colour for a filled background: white or #141821.
Color OnColor(Color bg);
// c, or a colour near it whose contrast against surface reaches minimum.
// Bounded work, no allocation.
Color EnsureContrast(Color c, Color surface, double minimum);
// Near-grey: the channel spread is at most 0.16.
bool IsNeutral(Color c);
Color Adapt(Color c, Role role, const Palette& p);
// The text names a fixed grey that will not follow a light/dark switch.
bool IsHardcodedAdaptiveHazard(std::string_view text);

}  // namespace vf::colortheme

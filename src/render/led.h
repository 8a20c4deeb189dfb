#pragma once
// The LED dot-matrix look: glowing dots on a near-black housing. The dot
// primitive, the hash that fixes each dot's level and flicker, and the
// painters of the LED ring, donut and gauge. Animated painters ask their
// painter for at least 30 frames a second while they are painted and read
// the time from the painter's frame time, so a fixed frame time always gives
// the same picture. Interface thread only.

#include <cstdint>
#include <span>

#include "internal/ui/painter.h"
#include "internal/ui/ui.h"

namespace vf::render {

inline constexpr ui::Color matrixHousing = ui::Color::Hex(0x05070B);

// SplitMix64's finalizer of seed + 0x9E3779B97F4A7C15 (unsigned 64-bit
// arithmetic), its low 24 bits divided by 2^24: a value in [0, 1).
double ledHash(uint64_t seed);

// One lit dot of radius R: brightness b, whiteness m, glow strength g and
// highlight wave w (which widens the halo).
void paintMatrixLED(ui::Painter& p, float cx, float cy, float R, float b, float m, float g, float w, ui::Color c);
// One unlit dot: a white disc of 0.85 R at alpha a.
void paintMatrixUnlit(ui::Painter& p, float cx, float cy, float R, float a);
// |((a - b + 3π) mod 2π) - π|: the angular distance of two angles in radians.
double angularDist(double a, double b);

// The housing disc with its edge line.
void paintMatrixRingHousing(ui::Painter& p, float cx, float cy, float radius);
// An LED progress ring of 1 to 3 dot rows across the thickness; pct above 100
// brightens the dots a second lap covers.
void paintMatrixRingArc(ui::Painter& p, int index, float cx, float cy, float radius, float thickness, double pct,
                        ui::Color c);
// An LED donut of the values above 0; selected is -1 for none; thickness is
// the band as a fraction of the radius.
void paintMatrixDonut(ui::Painter& p, std::span<const double> values, std::span<const ui::Color> colors,
                      int selected, float x, float y, float w, float h, float thickness);
// An LED gauge: a 270° arc of dots lit up to the fraction.
void paintMatrixGauge(ui::Painter& p, float x, float y, float w, float h, double fraction, ui::Color c);

// The gauge chart's LED dial: a size x size box that never shrinks, painted
// by paintMatrixGauge, with the rounded percent in its centre.
ui::El matrixGaugeDial(ui::Frame& f, float size, double fraction, ui::Color c);

}  // namespace vf::render

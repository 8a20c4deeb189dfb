#pragma once
// Colour adaptation in the app: the palette of the frame as a colour theme
// palette, the adapt-and-parse calls of renderers and pages, and the colour
// that characterises a script result (the card accent). Pure; any thread.

#include <optional>
#include <string_view>

#include "internal/colortheme/colortheme.h"
#include "internal/engine/result.h"
#include "look/palette.h"

namespace vf {

colortheme::Palette paletteToColorTheme(const palette& p);
ui::Color adaptColor(ui::Color c, colortheme::Role role, const palette& p);
// Against the default surfaces (#FFFFFF, #1C1C1F), not the skin's card colour.
ui::Color adaptTextColor(bool dark, ui::Color c);     // 4.5 to 1
ui::Color adaptAccentColor(bool dark, ui::Color c);   // 3 to 1 (graphic role)
// A colour with alpha 0 counts as no colour.
std::optional<ui::Color> parseCustomColor(std::string_view text);
// The adapted custom colour, else the fallback unchanged.
ui::Color parseColorRole(std::string_view text, colortheme::Role role, const palette& p, ui::Color fallback);
// The colour of a result's first progress item, series, slice, ...; else fallback.
ui::Color accentOf(const engine::Result& r, ui::Color fallback);
ui::Color accentFor(bool dark, const engine::Result& r, ui::Color fallback);

}  // namespace vf

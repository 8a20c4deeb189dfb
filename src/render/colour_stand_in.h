#pragma once
// Stand-ins for the colour parsing and contrast adaptation of the colour
// theme package, which is not in this branch yet. Every renderer here reaches
// those operations only through these four names: when the package lands,
// switch them over (Parse, parseCustomColor, adaptAccentColor, adaptTextColor)
// and delete this file. Until then colours are parsed from hex texts and a
// few names, and adaptation leaves a colour as it is.

#include <optional>
#include <string_view>

#include "internal/ui/types.h"

namespace vf::colourStandIn {

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA", "transparent" and a few colour names.
std::optional<ui::Color> Parse(std::string_view text);
// Parse, where a colour with alpha 0 counts as none.
std::optional<ui::Color> parseCustomColor(std::string_view text);
// Switch-over point: contrast for graphic marks (3:1) on the default surface.
inline ui::Color adaptAccentColor(bool /*dark*/, ui::Color c) { return c; }
// Switch-over point: contrast for text (4.5:1) on the default surface.
inline ui::Color adaptTextColor(bool /*dark*/, ui::Color c) { return c; }

}  // namespace vf::colourStandIn

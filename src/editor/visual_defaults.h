#pragma once
// The eleven widget templates of the visual editor, the starting record of
// each type in the interface language, and the conversion of a record to a
// related type that keeps the user's items. Interface thread for the app
// operations; the rest is pure.

#include <span>
#include <string>
#include <string_view>

#include "editor/visual_config.h"
#include "internal/base/clock.h"

namespace vf {

class app;

struct visualTemplate {
  std::string_view type;
  std::string_view icon;
  std::string_view name;    // Chinese
  std::string_view nameEn;
  std::string_view desc;    // Chinese; English from the catalogue
  std::string_view color;   // "#RRGGBB", adapted to the theme where shown
};
// In the order of the template grid.
std::span<const visualTemplate> visualTemplates();
// The row of a type; nullptr for a type outside the eleven.
const visualTemplate* templateOf(std::string_view type);

// The starting record of type (unknown types start as "line") in lang ("en"
// or Chinese); the dates of countdown and contrib come from now, local time.
visualConfig defaultVisualConfig(std::string_view type, std::string_view lang, Clock::time_point now);
// The same in the interface language and by the app's clock.
visualConfig defaultVisualConfig(app& a, std::string_view type);

// The record of type target made from old: target's starting record with
// old's texts, flags, platform and layout, and old's items converted where
// the pair allows. The caller checks that target differs from old's type.
visualConfig swappedVisualConfig(const visualConfig& old, visualConfig fresh);

// Replaces the draft by the starting record of type.
void applyTemplate(app& a, std::string_view type);
// Converts the record being edited to target in place; nothing without a
// record or when target is its type.
void swapVisualType(app& a, std::string_view target);

}  // namespace vf

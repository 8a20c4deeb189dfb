#pragma once
// The reference components the program carries: complete bundles, one per
// panel style, offered as starting points and as design references.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/json.h"

namespace vf::bar {

struct Template {
  std::string ID;
  std::string Name;
  std::string Style;
  std::string Category;
  std::string Icon;
  std::string Description;
  int64_t RecommendedWidth = 0;
  std::vector<std::string> Tags;
  std::vector<std::string> Features;
  std::string DesignNotes;
  std::string Source;  // the bundle text

  Json toJson() const;
};

// The ids in byte order.
std::vector<std::string> TemplateIDs();
// A copy of the table, in table order.
std::vector<Template> Templates();
// The template whose id equals id exactly (no trimming, no case folding).
std::optional<Template> TemplateByID(std::string_view id);

}  // namespace vf::bar

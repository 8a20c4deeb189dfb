#pragma once
// The twenty widget types a result's chart can name, and the types one
// particular result can be switched to. The table is a constant built once;
// everything here is safe from any thread.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/json.h"
#include "internal/engine/result.h"

namespace vf::engine {

// "plot", "progress", "data", "layout" or "time".
using WidgetCategory = std::string;

struct WidgetCapabilities {
  bool Plot = false;           // plotted over an x axis; single series can be hidden
  bool HasDetail = false;      // has a detail readout
  bool SelfHero = false;       // shows its own headline instead of the result's big value
  bool TopAligned = false;     // content aligned to the top of the card
  bool Interactive = false;    // reacts to the pointer
  bool SupportsTable = false;  // can be shown as a table
  Json toJson() const;
};

struct WidgetSpec {
  std::string Type;
  WidgetCategory Category;
  std::string Icon;
  std::string ZhName;
  std::string EnName;
  std::string DescZh;
  std::string DescEn;
  std::string DefaultColor;  // #RRGGBB; omitted when empty
  WidgetCapabilities Capabilities;
  std::vector<std::string> Swappable;  // offering order; omitted when empty
  std::string SchemaHint;              // omitted when empty
  Json toJson() const;
};

// The twenty type names in table order.
const std::vector<std::string>& WidgetTypes();

// Type name to its row; a type not in the table is not found.
const std::map<std::string, WidgetSpec, std::less<>>& WidgetSpecs();

// EnName for "en", ZhName otherwise; a type not in the table is its own name.
std::string WidgetTypeName(std::string_view type, std::string_view lang);

// The types r can be shown as without losing what it shows, in offering
// order: empty without a chart or progress bar, the current type alone when
// it is not in the table or nothing else fits.
std::vector<std::string> SwappableTypes(const Result& r);

}  // namespace vf::engine

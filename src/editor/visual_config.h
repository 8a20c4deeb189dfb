#pragma once
// The record of a no-code widget and the widget script written from it. The
// script embeds the record as the constant CONFIG after a marker line; its
// meta and render read nothing else, so the same text reads back into the
// record. Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/json.h"
#include "internal/engine/result.h"

namespace vf {

// Every widget block rides along whatever the type; only the block of Type
// reaches the result, the rest keep what a type swap may read.
struct visualConfig {
  std::string Type;  // "progressBar" ... "bento"; any other text draws a line
  std::string Name;
  std::string Description;
  std::string Icon;
  std::string Big;
  std::string Sub;
  bool Menubar = false;
  std::optional<engine::MenuBar> MenuBarCfg;  // kv, table and bento only
  std::string Platform;                       // "desktop", "mobile" or "" for both
  engine::Layout Layout;
  engine::BarStyle Bar;
  engine::RingStyle Ring;
  std::vector<engine::Progress> Progress;
  engine::DonutStyle Donut;
  std::vector<engine::Slice> Slices;
  std::vector<engine::CheckItem> Checklist;
  std::vector<engine::KVItem> KV;
  std::vector<engine::CountdownItem> Countdown;
  engine::ClockSpec Clock;
  engine::ContribSpec Contrib;
  engine::TableSpec Table;
  engine::BentoSpec Bento;
  std::string LineLabel;
  std::string LineColor;
  std::string LinePts;  // free text: numbers between commas and blanks

  Json toJson() const;
  static vf::Result<visualConfig> fromJson(const Json& j);
};

// The line that marks a script as written from a record.
inline constexpr std::string_view visualMarker = "// @visual-config";

// The whole module for the record. Never fails.
std::string renderVisualScript(const visualConfig& cfg);
// The record embedded in a script text; nullopt when the text lacks the
// marker or the constant, the constant does not decode, or its type is empty.
std::optional<visualConfig> parseVisualConfig(std::string_view text);

}  // namespace vf

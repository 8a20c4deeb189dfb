#pragma once
// Display styles of command tasks: how the fields extracted from a run are
// shown (main field, variant, animation, colours, units, number format, value
// labels, fill scale, thresholds), their presets and merging, and the
// resolution of a run record into display-ready fields.
//
// All of it is plain values and pure functions: safe from any thread as long
// as nobody changes the style being read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::cmdrun {

struct Record;

using StringMap = std::map<std::string, std::string>;

// One threshold rule; the first rule that matches a value sets its colour,
// status label and animation.
struct StyleThreshold {
  std::optional<double> Min;
  std::optional<double> Max;
  std::string Equals;  // when set, the rule matches by text instead of by number
  std::string Color;
  std::string Label;
  std::string Animation;

  StyleThreshold Clone() const { return *this; }
  Json toJson() const;
  static Result<StyleThreshold> fromJson(const Json& j);
};

// The style of one extracted field. Absent (nullopt) and present-but-empty
// maps and lists differ: a present one replaces the base's in a merge.
struct FieldStyle {
  std::string Label;
  std::string Variant;
  std::string Animation;
  std::string Color;
  std::string Unit;
  std::string Prefix;
  std::string Suffix;
  std::string Format;
  std::optional<StringMap> ValueMap;
  std::string Fallback;
  std::optional<int64_t> Decimals;
  int64_t DotCount = 0;
  double DotSize = 0;
  double Speed = 0;
  std::optional<double> Min;
  std::optional<double> Max;
  bool Hidden = false;
  std::optional<std::vector<StyleThreshold>> Thresholds;

  FieldStyle Clone() const { return *this; }
  Json toJson() const;
  static Result<FieldStyle> fromJson(const Json& j);
};

// The style of one command.
struct DisplayStyle {
  std::string PrimaryField;
  std::string Variant;
  std::string Animation;
  std::string Color;
  std::string Unit;
  std::string Prefix;
  std::string Suffix;
  std::string Format;
  std::optional<StringMap> ValueMap;
  std::string Fallback;
  std::optional<int64_t> Decimals;
  int64_t DotCount = 0;
  double DotSize = 0;
  double Speed = 0;
  std::optional<double> Min;
  std::optional<double> Max;
  std::optional<std::vector<StyleThreshold>> Thresholds;
  std::optional<std::map<std::string, FieldStyle>> Fields;

  // A deep copy (the members are values, so a copy shares nothing).
  DisplayStyle Clone() const { return *this; }

  // Normalises the style in place (trimmed and lower-cased variants and
  // animations, trimmed colours and field names) and returns the first rule
  // violation. On failure the style may be partly normalised; treat it as
  // rejected.
  Result<void> NormalizeAndValidate();

  Json toJson() const;
  static Result<DisplayStyle> fromJson(const Json& j);
};

// A fresh style for a preset name (trimmed, any case), or nullopt.
std::optional<DisplayStyle> PresetDisplayStyle(std::string_view name);

// The base with the overlay laid over it; nullopt only when both are absent.
// The result is not validated.
std::optional<DisplayStyle> MergeDisplayStyle(const DisplayStyle* base, const DisplayStyle* overlay);

// One field of a record, ready for display.
struct ResolvedFieldStyle {
  std::string Field;
  std::string Label;
  std::optional<Json> Raw;  // absent when the value is missing (or null)
  std::string Value;
  std::string FormattedValue;
  std::string Variant = "default";
  std::string Animation = "none";
  std::string Color;
  std::string Unit;
  std::string Prefix;
  std::string Suffix;
  std::string StatusLabel;
  int64_t DotCount = 4;
  double DotSize = 7;
  double Speed = 1;
  double FillFrac = 0;
  bool HasFill = false;
  bool Hidden = false;

  Json toJson() const;
};

// A whole record, ready for display.
struct ResolvedCommand {
  std::string CommandID;
  bool OK = false;
  std::string PrimaryField;
  std::optional<ResolvedFieldStyle> Primary;
  std::map<std::string, ResolvedFieldStyle> Fields;  // hidden ones included
  std::vector<std::string> Order;                    // visible fields in display order

  Json toJson() const;
};

// Resolves a run record under a style (nullptr: no style). Cannot fail.
ResolvedCommand ResolveRecord(const DisplayStyle* style, const Record& rec);

// Resolves one field as ResolveRecord would, without the other extracted
// values or the run's parameters. value nullptr (or JSON null) is missing.
ResolvedFieldStyle ResolveField(const DisplayStyle* style, std::string_view field, const Json* value, bool ok);

}  // namespace vf::cmdrun

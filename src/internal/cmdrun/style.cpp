/*
 * Checks, merges and serialises the styles that say how a command's results are shown. A display
 * style carries settings of its own plus optional styles per field, and both levels go through the
 * same validator and share most of their JSON fields. Presets supply ready-made styles, and
 * merging lays one style over another. Throughout, an empty text and a zero count, size or speed
 * mean "not set", while optional numbers can carry a real zero.
 */
#include "internal/cmdrun/style.h"

#include <algorithm>
#include <array>

#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::cmdrun {
namespace {

// The order of the words is the order in which error messages list them. "dots" and "matrix" occur
// in both lists with separate roles, so a word must be checked against the right one.
constexpr std::array<std::string_view, 6> variantWords = {"default", "dot", "dots", "badge", "matrix", "bar"};
constexpr std::array<std::string_view, 8> animationWords = {"none", "pulse", "ripple", "dots",
                                                            "wave", "orbit", "blink", "matrix"};

template <size_t N>
bool isWord(const std::array<std::string_view, N>& words, std::string_view w) {
  // An empty word passes because it means that nothing was chosen.
  return w.empty() || std::find(words.begin(), words.end(), w) != words.end();
}

template <size_t N>
std::string joinWords(const std::array<std::string_view, N>& words) {
  std::vector<std::string> v(words.begin(), words.end());
  return text::Join(v, "/");
}

std::string normalizedWord(std::string_view s) { return text::ToLower(text::TrimSpace(s)); }

// The fields that the top level and every field style share.
struct CommonFields {
  // References mark what validation writes back; the numbers are copies because they are only
  // read. Both callers fill this struct by position, so the order of the members matters: swapping
  // Variant and Animation would still compile.
  std::string& Variant;
  std::string& Animation;
  std::string& Color;
  int64_t DotCount;
  std::optional<int64_t> Decimals;
  std::optional<double> Min;
  std::optional<double> Max;
  double DotSize;
  double Speed;
  std::optional<std::vector<StyleThreshold>>& Thresholds;
};

// The prefix names the place in messages, such as display or display.fields.lossPct. Variant,
// Animation and Color are written back only after all checks have passed, but thresholds are
// rewritten one by one, so an error in the second leaves the first already normalised.
Result<void> normalizeAndValidateStyleCommon(CommonFields f, std::string_view prefix) {
  std::string variant = normalizedWord(f.Variant);
  if (!isWord(variantWords, variant)) {
    return Errorf("%s.variant 无效：%q（可选 %s）", prefix, f.Variant, joinWords(variantWords));
  }
  std::string animation = normalizedWord(f.Animation);
  if (!isWord(animationWords, animation)) {
    return Errorf("%s.animation 无效：%q（可选 %s）", prefix, f.Animation, joinWords(animationWords));
  }
  // Zero means unset and is let through; a negative count is refused here by the lower bound.
  if (f.DotCount != 0 && (f.DotCount < 1 || f.DotCount > 12)) {
    return Errorf("%s.dotCount 需在 1 到 12 之间（当前 %d）", prefix, f.DotCount);
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well. The
  // speed check works the same way.
  if (f.DotSize != 0 && !(f.DotSize >= 4 && f.DotSize <= 16)) {
    return Errorf("%s.dotSize 需在 4 到 16 之间（当前 %g）", prefix, f.DotSize);
  }
  if (f.Speed != 0 && !(f.Speed >= 0.25 && f.Speed <= 4)) {
    return Errorf("%s.speed 需在 0.25 到 4.0 之间（当前 %g）", prefix, f.Speed);
  }
  if (f.Decimals && (*f.Decimals < 0 || *f.Decimals > 6)) {
    return Errorf("%s.decimals 需在 0 到 6 之间（当前 %d）", prefix, *f.Decimals);
  }
  // Both bounds must be present to be compared, and equal ones are refused.
  if (f.Min && f.Max && !(*f.Min < *f.Max)) return Errorf("%s 的 min(%g) 必须小于 max(%g)", prefix, *f.Min, *f.Max);
  if (f.Thresholds) {
    for (size_t i = 0; i < f.Thresholds->size(); ++i) {
      StyleThreshold& t = (*f.Thresholds)[i];
      std::string anim = normalizedWord(t.Animation);
      if (!isWord(animationWords, anim)) return Errorf("%s.thresholds[%d].animation 无效：%q", prefix, i, t.Animation);
      // Must follow the check, whose message quotes the text as it was entered.
      t.Animation = std::move(anim);
      t.Color = std::string(text::TrimSpace(t.Color));
      // A threshold may have equal bounds, unlike the style's own range.
      if (t.Min && t.Max && *t.Min > *t.Max) return Errorf("%s.thresholds[%d] 的 min 大于 max", prefix, i);
    }
  }
  f.Variant = std::move(variant);
  f.Animation = std::move(animation);
  f.Color = std::string(text::TrimSpace(f.Color));
  return Ok();
}

// An overlay can replace a text but cannot clear one, since empty means "not set".
void overText(std::string& dst, const std::string& src) {
  if (!src.empty()) dst = src;
}
template <class T>
void overPositive(T& dst, T src) {
  // Zero and negative numbers keep the base value.
  if (src > 0) dst = src;
}
template <class T>
void overPresent(std::optional<T>& dst, const std::optional<T>& src) {
  // Presence decides, so an overlay with 0 decimals does replace a base with 2.
  if (src) dst = src;
}

// Builds on a clone, so neither input changes. A field added to FieldStyle needs a line here, or
// the overlay's value for it is ignored.
FieldStyle mergeFieldStyle(const FieldStyle& base, const FieldStyle& over) {
  FieldStyle out = base.Clone();
  overText(out.Label, over.Label);
  overText(out.Variant, over.Variant);
  overText(out.Animation, over.Animation);
  overText(out.Color, over.Color);
  overText(out.Unit, over.Unit);
  overText(out.Prefix, over.Prefix);
  overText(out.Suffix, over.Suffix);
  overText(out.Format, over.Format);
  overText(out.Fallback, over.Fallback);
  // The map is replaced as a whole, not merged key by key: a base with entries a and b under an
  // overlay with only c ends up with just c. Thresholds behave the same way.
  overPresent(out.ValueMap, over.ValueMap);
  overPresent(out.Thresholds, over.Thresholds);
  overPresent(out.Decimals, over.Decimals);
  overPresent(out.Min, over.Min);
  overPresent(out.Max, over.Max);
  overPositive(out.DotCount, over.DotCount);
  overPositive(out.DotSize, over.DotSize);
  overPositive(out.Speed, over.Speed);
  // An overlay can hide a field but not show one that the base hides, as false cannot be told from
  // unset.
  if (over.Hidden) out.Hidden = true;
  return out;
}

// JSON. Optional numbers are written whenever present, even at 0; optional
// maps and lists only when they hold something.
using json::OmitEmpty;

constexpr auto thresholdFields = [](auto& c, auto& x) {
  c.Field("min", x.Min, OmitEmpty).Field("max", x.Max, OmitEmpty).Field("equals", x.Equals, OmitEmpty)
      .Field("color", x.Color, OmitEmpty).Field("label", x.Label, OmitEmpty)
      .Field("animation", x.Animation, OmitEmpty);
};

// The fields a field style shares with the top level, in their JSON order.
constexpr auto sharedFields = [](auto& c, auto& x) {
  c.Field("variant", x.Variant, OmitEmpty)
      .Field("animation", x.Animation, OmitEmpty)
      .Field("color", x.Color, OmitEmpty)
      .Field("unit", x.Unit, OmitEmpty)
      .Field("prefix", x.Prefix, OmitEmpty)
      .Field("suffix", x.Suffix, OmitEmpty)
      .Field("format", x.Format, OmitEmpty)
      .Field("valueMap", x.ValueMap, OmitEmpty)
      .Field("fallback", x.Fallback, OmitEmpty)
      .Field("decimals", x.Decimals, OmitEmpty)
      .Field("dotCount", x.DotCount, OmitEmpty)
      .Field("dotSize", x.DotSize, OmitEmpty)
      .Field("speed", x.Speed, OmitEmpty)
      .Field("min", x.Min, OmitEmpty)
      .Field("max", x.Max, OmitEmpty);
};

constexpr auto fieldStyleFields = [](auto& c, auto& x) {
  c.Field("label", x.Label, OmitEmpty);
  sharedFields(c, x);
  c.Field("hidden", x.Hidden, OmitEmpty).Field("thresholds", x.Thresholds, OmitEmpty);
};

constexpr auto displayStyleFields = [](auto& c, auto& x) {
  c.Field("primaryField", x.PrimaryField, OmitEmpty);
  sharedFields(c, x);
  c.Field("thresholds", x.Thresholds, OmitEmpty).Field("fields", x.Fields, OmitEmpty);
};

}  // namespace

// Normalises in place and stops at the first error, top level first. Field names are trimmed, and
// since map keys cannot be edited in place, the entries are collected in a new map.
Result<void> DisplayStyle::NormalizeAndValidate() {
  PrimaryField = std::string(text::TrimSpace(PrimaryField));
  VF_TRY(normalizeAndValidateStyleCommon(
      {Variant, Animation, Color, DotCount, Decimals, Min, Max, DotSize, Speed, Thresholds}, "display"));
  // Absent fields stay absent instead of turning into an empty map.
  if (!Fields) return Ok();
  std::map<std::string, FieldStyle> fields;
  for (auto& [rawName, f] : *Fields) {
    std::string name(text::TrimSpace(rawName));
    if (name.empty()) return Error("display.fields 中的字段名不能为空");
    // The entry is normalised where it stands and copied afterwards, so the new map receives the
    // cleaned values.
    VF_TRY(normalizeAndValidateStyleCommon(
        {f.Variant, f.Animation, f.Color, f.DotCount, f.Decimals, f.Min, f.Max, f.DotSize, f.Speed, f.Thresholds},
        "display.fields." + name));
    // If two names are equal after trimming, the entry visited later replaces the earlier one.
    fields[name] = f;
  }
  // Reached only when all entries passed, so after an error the names are still the original ones.
  Fields = std::move(fields);
  return Ok();
}

// Looks a name up by its full form or its short alias, ignoring case and outer blanks. " Pulse "
// becomes "pulse", matches the alias of dot-pulse and yields variant dot, animation pulse, size 8
// and speed 1. Unknown names give no style.
std::optional<DisplayStyle> PresetDisplayStyle(std::string_view name) {
  struct Preset {
    // The second name is empty for presets without an alias.
    std::string_view names[2];
    std::string_view variant, animation;
    // Zeros leave the setting unset, so merging such a preset over a style does not touch that
    // style's value.
    int64_t dotCount;
    double dotSize, speed;
  };
  static constexpr Preset presets[] = {
      {{"default", ""}, "default", "none", 0, 0, 0},
      {{"bar", ""}, "bar", "none", 0, 0, 0},
      {{"badge", ""}, "badge", "pulse", 0, 6, 1},
      {{"dot-pulse", "pulse"}, "dot", "pulse", 0, 8, 1},
      {{"dot-ripple", "ripple"}, "dot", "ripple", 0, 8, 1},
      {{"dot-blink", "blink"}, "dot", "blink", 0, 8, 1},
      {{"dot-orbit", "orbit"}, "dot", "orbit", 3, 6, 1},
      {{"dot-dots", "dots"}, "dots", "dots", 4, 6, 1},
      {{"dot-wave", "wave"}, "dots", "wave", 5, 6, 1},
      {{"dot-matrix", "matrix"}, "matrix", "matrix", 6, 5, 1},
  };
  std::string key = normalizedWord(name);
  // Has to come before the search, where an empty key would match the empty alias of the first
  // preset.
  if (key.empty()) return std::nullopt;
  for (const Preset& p : presets) {
    if (key != p.names[0] && key != p.names[1]) continue;
    DisplayStyle s;
    s.Variant = std::string(p.variant);
    s.Animation = std::string(p.animation);
    s.DotCount = p.dotCount;
    s.DotSize = p.dotSize;
    s.Speed = p.speed;
    return s;
  }
  return std::nullopt;
}

// Either pointer may be null: with both null there is no style, and with one the result is a clone
// of the other. The inputs are not modified.
std::optional<DisplayStyle> MergeDisplayStyle(const DisplayStyle* base, const DisplayStyle* over) {
  if (!base) {
    if (!over) return std::nullopt;
    return over->Clone();
  }
  DisplayStyle out = base->Clone();
  if (!over) return out;
  overText(out.PrimaryField, over->PrimaryField);
  overText(out.Variant, over->Variant);
  overText(out.Animation, over->Animation);
  overText(out.Color, over->Color);
  overText(out.Unit, over->Unit);
  overText(out.Prefix, over->Prefix);
  overText(out.Suffix, over->Suffix);
  overText(out.Format, over->Format);
  overText(out.Fallback, over->Fallback);
  overPresent(out.ValueMap, over->ValueMap);
  overPresent(out.Decimals, over->Decimals);
  overPresent(out.Min, over->Min);
  overPresent(out.Max, over->Max);
  overPositive(out.DotCount, over->DotCount);
  overPositive(out.DotSize, over->DotSize);
  overPositive(out.Speed, over->Speed);
  overPresent(out.Thresholds, over->Thresholds);
  // Unlike thresholds, fields merge by name: those found only in the base survive, those in both
  // are merged setting by setting, and new ones are added.
  if (over->Fields) {
    // The base may have no map at all, and the lookup below needs one.
    if (!out.Fields) out.Fields.emplace();
    for (const auto& [name, f] : *over->Fields) {
      auto it = out.Fields->find(name);
      if (it != out.Fields->end()) {
        // The merge returns a separate object, so assigning it over its own base is fine.
        it->second = mergeFieldStyle(it->second, f);
      } else {
        out.Fields->emplace(name, f.Clone());
      }
    }
  }
  return out;
}

// JSON forms.

Json StyleThreshold::toJson() const { return json::Write(*this, thresholdFields); }

Result<StyleThreshold> StyleThreshold::fromJson(const Json& j) {
  return json::Read<StyleThreshold>(j, "style threshold", thresholdFields);
}

Json FieldStyle::toJson() const { return json::Write(*this, fieldStyleFields); }

Result<FieldStyle> FieldStyle::fromJson(const Json& j) {
  return json::Read<FieldStyle>(j, "field style", fieldStyleFields);
}

Json DisplayStyle::toJson() const { return json::Write(*this, displayStyleFields); }

Result<DisplayStyle> DisplayStyle::fromJson(const Json& j) {
  return json::Read<DisplayStyle>(j, "display style", displayStyleFields);
}

}  // namespace vf::cmdrun

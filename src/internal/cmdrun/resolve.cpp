// Resolving a run record under a display style into display-ready fields.

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"
#include "internal/cmdrun/style.h"

namespace vf::cmdrun {
namespace {

using ValueMap = std::map<std::string, Json>;

// An absent field and a JSON null count as the same thing throughout, so both end up showing the
// fallback.
bool missing(const Json* v) { return !v || v->is_null(); }

// Integers of any width, finite floats, and text that reads as a finite
// decimal number.
std::optional<double> asFloat64(const Json* v) {
  if (missing(v)) return std::nullopt;
  if (v->is_number_integer()) return static_cast<double>(v->get<int64_t>());
  if (v->is_number_unsigned()) return static_cast<double>(v->get<uint64_t>());
  if (v->is_number_float()) {
    double d = v->get<double>();
    // NaN and infinity give no number, which keeps them out of the threshold and fill arithmetic;
    // they are then shown as text.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (v->is_string()) {
    // Text such as " 42 " counts as 42, so numeric thresholds, decimals and fill also work on
    // values captured as strings.
    std::string_view t = text::TrimSpace(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    auto d = parseDecimal(t);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
  }
  // Booleans, arrays and objects have no numeric reading and go on as text.
  return std::nullopt;
}

// Text before any rounding or mapping; thresholds, value maps and {{raw}} work on this form.
std::string rawText(const Json* v) { return missing(v) ? std::string() : defaultText(*v); }

// Whole numbers without digits after the point, others with one.
std::string plainNumber(double n) { return FormatFloatF(n, n == std::trunc(n) ? 0 : 1); }

std::string formatCoreValue(const Json* v, const std::optional<double>& number, const std::optional<int64_t>& decimals,
                            const std::string& fallback) {
  // Decimals affect numbers only: 12 with two decimals gives "12.00", 12.34 with none set gives
  // "12.3", and "abc" stays as it is.
  if (missing(v)) return fallback;
  if (number) {
    if (decimals) return FormatFloatF(*number, static_cast<int>(*decimals));
    return plainNumber(*number);
  }
  return defaultText(*v);
}

std::optional<std::string> lookupValueMap(const StringMap& m, const std::string& raw, const std::string& core) {
  // Exact keys win, first on the raw text and then on the formatted one. Only after that does a
  // scan ignore case and outer blanks, so a key " OK " still catches "ok"; the first such key in
  // map order is taken.
  if (auto it = m.find(raw); it != m.end()) return it->second;
  if (auto it = m.find(core); it != m.end()) return it->second;
  std::string_view r = text::TrimSpace(raw), c = text::TrimSpace(core);
  for (const auto& [k, v] : m) {
    std::string_view key = text::TrimSpace(k);
    if (text::EqualFold(key, r) || text::EqualFold(key, c)) return v;
  }
  return std::nullopt;
}

bool matchThreshold(const std::optional<double>& number, const std::string& raw, const StyleThreshold& t) {
  // Equals takes over the whole test: bounds in the same entry are then ignored. It looks at the
  // raw text, not at the rounded value.
  if (!t.Equals.empty()) return text::EqualFold(text::TrimSpace(raw), text::TrimSpace(t.Equals));
  if (t.Min || t.Max) {
    // A bounded entry never matches text or a missing value. Both bounds are inclusive.
    if (!number) return false;
    if (t.Min && *number < *t.Min) return false;
    if (t.Max && *number > *t.Max) return false;
    return true;
  }
  // An entry without conditions matches everything, missing values included, and so serves as the
  // final "else" of a list.
  return true;
}

std::string wrapPrefixUnitSuffix(const std::string& value, const std::string& prefix, const std::string& unit,
                                 const std::string& suffix) {
  // A percent sign sits against the number and other units get a space: "50%" but "12 ms".
  std::string unitPart;
  if (unit == "%") {
    unitPart = "%";
  } else if (!unit.empty()) {
    unitPart = " " + unit;
  }
  return prefix + value + unitPart + suffix;
}

// Borrowed views for one template expansion; the object must not outlive the resolve call. field
// is the result still being built, so its Value, Label and StatusLabel must be filled in before
// this is used. extracted and params may be null.
struct TemplateContext {
  const ResolvedFieldStyle& field;
  const std::string& raw;
  const ValueMap* extracted;
  const StringMap* params;
};

std::string placeholder(std::string_view name, const TemplateContext& c) {
  // The fixed names come first, so an extracted field called "value" or "unit" cannot be reached
  // from a template.
  if (name == "raw") return c.raw;
  if (name == "value") return c.field.Value;
  if (name == "label") return c.field.Label;
  if (name == "field") return c.field.Field;
  if (name == "unit") return c.field.Unit;
  if (name == "status") return c.field.StatusLabel;
  if (name.starts_with("param.")) {
    if (!c.params) return "";
    // 6 is the length of "param.", so "param.host" looks up "host".
    auto it = c.params->find(std::string(name.substr(6)));
    return it == c.params->end() ? "" : it->second;
  }
  if (!c.extracted) return "";
  auto it = c.extracted->find(std::string(name));
  if (it == c.extracted->end() || it->second.is_null()) return "";
  // Other fields are shown with the plain number form, not with their own decimals or unit: 7.0
  // becomes "7".
  if (auto n = asFloat64(&it->second)) return plainNumber(*n);
  return defaultText(it->second);
}

std::string expandFormatTemplate(const std::string& format, const TemplateContext& c) {
  // Compiled once and reused. A name with a space inside does not match, so "{{bad name}}" stays
  // in the output as written.
  static const re2::RE2 placeholderRE(R"(\{\{\s*([A-Za-z0-9_.\-]+)\s*\}\})");
  const re2::StringPiece in(format);
  std::string out;
  size_t pos = 0;
  re2::StringPiece m[2];
  // One pass from left to right. Inserted text is not scanned again, so a value that itself
  // contains "{{x}}" appears literally. A match is at least five characters long, so pos always
  // advances and the loop ends.
  while (placeholderRE.Match(in, pos, in.size(), re2::RE2::UNANCHORED, m, 2)) {
    // m[0] points into the format itself, so the difference is an offset from its start, not from
    // pos.
    const size_t at = static_cast<size_t>(m[0].data() - in.data());
    out.append(format, pos, at - pos);
    out += placeholder(std::string_view(m[1].data(), m[1].size()), c);
    pos = at + m[0].size();
  }
  out.append(format, pos);
  return out;
}

ResolvedFieldStyle resolveFieldWithContext(const DisplayStyle* style, std::string_view name, const Json* v, bool ok,
                                           const ValueMap* extracted, const StringMap* params) {
  // Settings are layered from weak to strong: built-in defaults, the style, the field's own entry,
  // then the matching threshold. The order of the later steps matters. Thresholds can set the
  // animation, the animation can decide the variant, and the variant can decide the fill; the
  // template needs the status label and the mapped value. Moving a step up would make it read
  // unfinished settings.
  ResolvedFieldStyle r;
  r.Field = std::string(name);
  r.Label = r.Field;
  if (!missing(v)) r.Raw = *v;

  std::string format;
  std::string fallback = "--";
  std::optional<int64_t> decimals;
  // This pointer and thresholds below refer into the style and are used only during this call.
  const StringMap* valueMap = nullptr;
  std::optional<double> min, max;
  const std::vector<StyleThreshold>* thresholds = nullptr;

  // Empty text means "not set", so a field entry can replace the style's unit or prefix but cannot
  // blank it.
  auto over = [](std::string& dst, const std::string& src) {
    if (!src.empty()) dst = src;
  };
  if (style) {
    // With a primary field chosen, only that field takes the style's own look.
    if (style->PrimaryField.empty() || style->PrimaryField == name) {
      over(r.Variant, style->Variant);
      over(r.Animation, style->Animation);
      over(r.Color, style->Color);
      over(r.Unit, style->Unit);
      over(r.Prefix, style->Prefix);
      over(r.Suffix, style->Suffix);
      format = style->Format;
      fallback = style->Fallback.empty() ? "--" : style->Fallback;
      decimals = style->Decimals;
      valueMap = style->ValueMap ? &*style->ValueMap : nullptr;
      min = style->Min;
      max = style->Max;
      thresholds = style->Thresholds ? &*style->Thresholds : nullptr;
    }
    // These three apply to every field, primary or not; zero or less means "not set".
    if (style->DotCount > 0) r.DotCount = style->DotCount;
    if (style->DotSize > 0) r.DotSize = style->DotSize;
    if (style->Speed > 0) r.Speed = style->Speed;

    if (style->Fields) {
      if (auto it = style->Fields->find(r.Field); it != style->Fields->end()) {
        const FieldStyle& f = it->second;
        over(r.Label, f.Label);
        over(r.Variant, f.Variant);
        over(r.Animation, f.Animation);
        over(r.Color, f.Color);
        over(r.Unit, f.Unit);
        over(r.Prefix, f.Prefix);
        over(r.Suffix, f.Suffix);
        if (f.DotCount > 0) r.DotCount = f.DotCount;
        if (f.DotSize > 0) r.DotSize = f.DotSize;
        if (f.Speed > 0) r.Speed = f.Speed;
        // Each bound is replaced separately: a style Min of 0 and a field Max of 200 combine into
        // 0 to 200.
        if (f.Min) min = f.Min;
        if (f.Max) max = f.Max;
        if (f.Hidden) r.Hidden = true;
        if (f.Decimals) decimals = f.Decimals;
        // Replaces the style's map as a whole, without merging. Even an empty map does so, which
        // turns mapping off for this field, whereas an empty threshold list below leaves the
        // style's list in force.
        if (f.ValueMap) valueMap = &*f.ValueMap;
        over(format, f.Format);
        over(fallback, f.Fallback);
        if (f.Thresholds && !f.Thresholds->empty()) thresholds = &*f.Thresholds;
      }
    }
  }

  const std::string raw = rawText(v);
  const std::optional<double> number = asFloat64(v);

  if (thresholds) {
    for (const StyleThreshold& t : *thresholds) {
      // First match wins, so narrower entries must come before wider ones. Parts the entry leaves
      // empty keep their earlier setting.
      if (!matchThreshold(number, raw, t)) continue;
      over(r.Color, t.Color);
      over(r.StatusLabel, t.Label);
      over(r.Animation, t.Animation);
      break;
    }
  }
  // A failed run turns red only if neither the style nor a threshold has chosen a colour.
  if (!ok && r.Color.empty()) r.Color = "danger";

  const bool animated = !r.Animation.empty() && r.Animation != "none";
  // Variant and animation are brought into agreement. Only "default" is replaced to suit an
  // animation, so "wave" gives "dots"; an explicit "badge" with "blink" stays a badge. The other
  // way round, a "dot" without animation gets "pulse".
  if (r.Variant == "default" && animated) {
    if (r.Animation == "dots" || r.Animation == "wave") {
      r.Variant = "dots";
    } else if (r.Animation == "matrix") {
      r.Variant = "matrix";
    } else {
      r.Variant = "dot";
    }
  } else if (!animated) {
    if (r.Variant == "dot") r.Animation = "pulse";
    else if (r.Variant == "dots") r.Animation = "dots";
    else if (r.Variant == "matrix") r.Animation = "matrix";
  }

  const std::string core = formatCoreValue(v, number, decimals, fallback);
  bool mapped = false;
  r.Value = core;
  // A missing value skips the map, so the fallback text is never translated by it.
  if (!missing(v) && valueMap && !valueMap->empty()) {
    if (auto hit = lookupValueMap(*valueMap, raw, core)) {
      r.Value = *hit;
      mapped = true;
    }
  }

  if (missing(v)) {
    // A missing value shows the bare fallback: no template, prefix, unit or suffix.
    r.FormattedValue = fallback;
  } else if (!format.empty()) {
    r.FormattedValue = expandFormatTemplate(format, {r, raw, extracted, params});
  } else {
    // A mapped word drops the unit, so 0 mapped to "idle" does not read "idle ms"; prefix and
    // suffix stay.
    r.FormattedValue = wrapPrefixUnitSuffix(r.Value, r.Prefix, mapped ? "" : r.Unit, r.Suffix);
  }

  if (number) {
    std::optional<double> frac;
    // A full range is preferred: 50 in 0 to 200 gives 0.25. A Max alone must be positive and is
    // measured from 0. Failing both, a bar or matrix reads the number as a percentage, so 42 gives
    // 0.42. The conditions also rule out dividing by zero.
    if (min && max && *max > *min) {
      frac = (*number - *min) / (*max - *min);
    } else if (max && *max > 0) {
      frac = *number / *max;
    } else if (r.Variant == "bar" || r.Variant == "matrix") {
      frac = *number / 100;
    }
    if (frac) {
      r.FillFrac = std::clamp(*frac, 0.0, 1.0);
      // Tells a real fill of 0 from having no fill at all.
      r.HasFill = true;
    }
  }
  return r;
}

}  // namespace

ResolvedCommand ResolveRecord(const DisplayStyle* style, const Record& rec) {
  ResolvedCommand out;
  out.CommandID = rec.CommandID;
  out.OK = rec.OK;
  const std::string primary = style ? style->PrimaryField : std::string();

  // The set removes duplicates between extracted and configured names and sorts them, which gives
  // a stable order.
  std::set<std::string> names;
  for (const auto& [name, v] : rec.Extracted) {
    if (!name.empty()) names.insert(name);
  }
  if (style && style->Fields) {
    for (const auto& [name, f] : *style->Fields) {
      // Only a configured field with a fallback appears without a value; others would add rows
      // with nothing to say.
      if (!name.empty() && !f.Fallback.empty()) names.insert(name);
    }
  }
  std::vector<std::string> order;
  // The primary field leads and is resolved even if the run did not produce it, so its absence
  // shows as a fallback.
  if (!primary.empty()) order.push_back(primary);
  for (const std::string& n : names) {
    if (n != primary) order.push_back(n);
  }

  for (const std::string& name : order) {
    auto it = rec.Extracted.find(name);
    const Json* v = it == rec.Extracted.end() ? nullptr : &it->second;
    ResolvedFieldStyle f = resolveFieldWithContext(style, name, v, rec.OK, &rec.Extracted, &rec.Params);
    // Hidden fields are left out of Order but kept in Fields, where callers can still look them
    // up.
    if (!f.Hidden) out.Order.push_back(name);
    out.Fields[name] = std::move(f);
  }

  // The chosen primary field counts only when visible; otherwise the first visible field steps in.
  // With none visible, Primary stays unset and just the name is passed on.
  if (auto it = out.Fields.find(primary); !primary.empty() && it != out.Fields.end() && !it->second.Hidden) {
    out.PrimaryField = primary;
    out.Primary = it->second;
  } else if (!out.Order.empty()) {
    out.PrimaryField = out.Order.front();
    out.Primary = out.Fields[out.PrimaryField];
  } else {
    out.PrimaryField = primary;
  }
  return out;
}

ResolvedFieldStyle ResolveField(const DisplayStyle* style, std::string_view field, const Json* value, bool ok) {
  // Without a record there are no other fields or parameters, so template placeholders for them
  // expand to nothing.
  return resolveFieldWithContext(style, field, value, ok, nullptr, nullptr);
}

// JSON forms.

Json ResolvedFieldStyle::toJson() const {
  json::Writer w;
  w.Put("field", Field).Put("label", Label);
  // Left out for a missing value, so a reader can tell "no value" from a fallback text.
  if (Raw) w.Put("raw", *Raw);
  w.Put("value", Value)
      .Put("formattedValue", FormattedValue)
      .Put("variant", Variant)
      .Put("animation", Animation)
      .PutOmitEmpty("color", Color)
      .PutOmitEmpty("unit", Unit)
      .PutOmitEmpty("prefix", Prefix)
      .PutOmitEmpty("suffix", Suffix)
      .PutOmitEmpty("statusLabel", StatusLabel)
      .Put("dotCount", DotCount)
      .Put("dotSize", DotSize)
      .Put("speed", Speed)
      .Put("fillFrac", FillFrac)
      .PutOmitEmpty("hasFill", HasFill)
      .PutOmitEmpty("hidden", Hidden);
  return std::move(w).Done();
}

Json ResolvedCommand::toJson() const {
  json::Writer w;
  w.Put("commandId", CommandID).Put("ok", OK).PutOmitEmpty("primaryField", PrimaryField);
  if (Primary) w.Put("primary", Primary->toJson());
  if (!Fields.empty()) {
    Json fields = Json::object();
    for (const auto& [name, f] : Fields) fields[name] = f.toJson();
    w.Put("fields", fields);
  }
  // Written separately because the keys of the "fields" object do not carry the display order.
  w.PutOmitEmpty("order", Order);
  return std::move(w).Done();
}

}  // namespace vf::cmdrun

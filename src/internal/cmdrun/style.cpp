#include "internal/cmdrun/style.h"

#include <algorithm>
#include <array>

#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::cmdrun {
namespace {

constexpr std::array<std::string_view, 6> variantWords = {"default", "dot", "dots", "badge", "matrix", "bar"};
constexpr std::array<std::string_view, 8> animationWords = {"none", "pulse", "ripple", "dots",
                                                            "wave", "orbit", "blink", "matrix"};

template <size_t N>
bool isWord(const std::array<std::string_view, N>& words, std::string_view w) {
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

Result<void> normalizeAndValidateStyleCommon(CommonFields f, std::string_view prefix) {
  std::string variant = normalizedWord(f.Variant);
  if (!isWord(variantWords, variant)) {
    return Errorf("%s.variant 无效：%q（可选 %s）", prefix, f.Variant, joinWords(variantWords));
  }
  std::string animation = normalizedWord(f.Animation);
  if (!isWord(animationWords, animation)) {
    return Errorf("%s.animation 无效：%q（可选 %s）", prefix, f.Animation, joinWords(animationWords));
  }
  if (f.DotCount != 0 && (f.DotCount < 1 || f.DotCount > 12)) {
    return Errorf("%s.dotCount 需在 1 到 12 之间（当前 %d）", prefix, f.DotCount);
  }
  if (f.DotSize != 0 && !(f.DotSize >= 4 && f.DotSize <= 16)) {
    return Errorf("%s.dotSize 需在 4 到 16 之间（当前 %g）", prefix, f.DotSize);
  }
  if (f.Speed != 0 && !(f.Speed >= 0.25 && f.Speed <= 4)) {
    return Errorf("%s.speed 需在 0.25 到 4.0 之间（当前 %g）", prefix, f.Speed);
  }
  if (f.Decimals && (*f.Decimals < 0 || *f.Decimals > 6)) {
    return Errorf("%s.decimals 需在 0 到 6 之间（当前 %d）", prefix, *f.Decimals);
  }
  if (f.Min && f.Max && !(*f.Min < *f.Max)) return Errorf("%s 的 min(%g) 必须小于 max(%g)", prefix, *f.Min, *f.Max);
  if (f.Thresholds) {
    for (size_t i = 0; i < f.Thresholds->size(); ++i) {
      StyleThreshold& t = (*f.Thresholds)[i];
      std::string anim = normalizedWord(t.Animation);
      if (!isWord(animationWords, anim)) return Errorf("%s.thresholds[%d].animation 无效：%q", prefix, i, t.Animation);
      t.Animation = std::move(anim);
      t.Color = std::string(text::TrimSpace(t.Color));
      if (t.Min && t.Max && *t.Min > *t.Max) return Errorf("%s.thresholds[%d] 的 min 大于 max", prefix, i);
    }
  }
  f.Variant = std::move(variant);
  f.Animation = std::move(animation);
  f.Color = std::string(text::TrimSpace(f.Color));
  return Ok();
}

void overText(std::string& dst, const std::string& src) {
  if (!src.empty()) dst = src;
}
template <class T>
void overPositive(T& dst, T src) {
  if (src > 0) dst = src;
}
template <class T>
void overPresent(std::optional<T>& dst, const std::optional<T>& src) {
  if (src) dst = src;
}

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
  overPresent(out.ValueMap, over.ValueMap);
  overPresent(out.Thresholds, over.Thresholds);
  overPresent(out.Decimals, over.Decimals);
  overPresent(out.Min, over.Min);
  overPresent(out.Max, over.Max);
  overPositive(out.DotCount, over.DotCount);
  overPositive(out.DotSize, over.DotSize);
  overPositive(out.Speed, over.Speed);
  if (over.Hidden) out.Hidden = true;
  return out;
}

// JSON: optional numbers are written whenever present, even at 0.
template <class T>
void putOptional(json::Writer& w, std::string_view key, const std::optional<T>& v) {
  if (v) w.Put(key, *v);
}

void putThresholds(json::Writer& w, const std::optional<std::vector<StyleThreshold>>& t) {
  if (t && !t->empty()) w.PutArray("thresholds", *t);
}

Result<void> readThresholds(const json::Reader& r, std::optional<std::vector<StyleThreshold>>& out) {
  const Json* v = r.Raw("thresholds");
  if (!v || v->is_null()) return Ok();
  if (!v->is_array()) return Error("display style: thresholds is not a list");
  std::vector<StyleThreshold> list;
  for (const Json& e : *v) list.push_back(VF_TRY(StyleThreshold::fromJson(e)));
  out = std::move(list);
  return Ok();
}

// The fields a field style shares with the top level, in their JSON order.
template <class S>
void putShared(json::Writer& w, const S& s) {
  w.PutOmitEmpty("variant", s.Variant)
      .PutOmitEmpty("animation", s.Animation)
      .PutOmitEmpty("color", s.Color)
      .PutOmitEmpty("unit", s.Unit)
      .PutOmitEmpty("prefix", s.Prefix)
      .PutOmitEmpty("suffix", s.Suffix)
      .PutOmitEmpty("format", s.Format);
  if (s.ValueMap && !s.ValueMap->empty()) w.Put("valueMap", *s.ValueMap);
  w.PutOmitEmpty("fallback", s.Fallback);
  putOptional(w, "decimals", s.Decimals);
  w.PutOmitEmpty("dotCount", s.DotCount).PutOmitEmpty("dotSize", s.DotSize).PutOmitEmpty("speed", s.Speed);
  putOptional(w, "min", s.Min);
  putOptional(w, "max", s.Max);
}

template <class S>
Result<void> readShared(json::Reader& r, S& s) {
  r.Get("variant", s.Variant)
      .Get("animation", s.Animation)
      .Get("color", s.Color)
      .Get("unit", s.Unit)
      .Get("prefix", s.Prefix)
      .Get("suffix", s.Suffix)
      .Get("format", s.Format)
      .Get("valueMap", s.ValueMap)
      .Get("fallback", s.Fallback)
      .Get("decimals", s.Decimals)
      .Get("dotCount", s.DotCount)
      .Get("dotSize", s.DotSize)
      .Get("speed", s.Speed)
      .Get("min", s.Min)
      .Get("max", s.Max);
  VF_TRY(r.Status());
  return readThresholds(r, s.Thresholds);
}

}  // namespace

Result<void> DisplayStyle::NormalizeAndValidate() {
  PrimaryField = std::string(text::TrimSpace(PrimaryField));
  VF_TRY(normalizeAndValidateStyleCommon(
      {Variant, Animation, Color, DotCount, Decimals, Min, Max, DotSize, Speed, Thresholds}, "display"));
  if (!Fields) return Ok();
  std::map<std::string, FieldStyle> fields;
  for (auto& [rawName, f] : *Fields) {
    std::string name(text::TrimSpace(rawName));
    if (name.empty()) return Error("display.fields 中的字段名不能为空");
    VF_TRY(normalizeAndValidateStyleCommon(
        {f.Variant, f.Animation, f.Color, f.DotCount, f.Decimals, f.Min, f.Max, f.DotSize, f.Speed, f.Thresholds},
        "display.fields." + name));
    fields[name] = f;
  }
  Fields = std::move(fields);
  return Ok();
}

std::optional<DisplayStyle> PresetDisplayStyle(std::string_view name) {
  struct Preset {
    std::string_view names[2];
    std::string_view variant, animation;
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
  if (over->Fields) {
    if (!out.Fields) out.Fields.emplace();
    for (const auto& [name, f] : *over->Fields) {
      auto it = out.Fields->find(name);
      if (it != out.Fields->end()) {
        it->second = mergeFieldStyle(it->second, f);
      } else {
        out.Fields->emplace(name, f.Clone());
      }
    }
  }
  return out;
}

// JSON forms.

Json StyleThreshold::toJson() const {
  json::Writer w;
  putOptional(w, "min", Min);
  putOptional(w, "max", Max);
  w.PutOmitEmpty("equals", Equals)
      .PutOmitEmpty("color", Color)
      .PutOmitEmpty("label", Label)
      .PutOmitEmpty("animation", Animation);
  return std::move(w).Done();
}

Result<StyleThreshold> StyleThreshold::fromJson(const Json& j) {
  if (!j.is_object()) return Error("display style: threshold is not an object");
  StyleThreshold t;
  json::Reader r(j, "style threshold");
  r.Get("min", t.Min)
      .Get("max", t.Max)
      .Get("equals", t.Equals)
      .Get("color", t.Color)
      .Get("label", t.Label)
      .Get("animation", t.Animation);
  VF_TRY(r.Status());
  return t;
}

Json FieldStyle::toJson() const {
  json::Writer w;
  w.PutOmitEmpty("label", Label);
  putShared(w, *this);
  w.PutOmitEmpty("hidden", Hidden);
  putThresholds(w, Thresholds);
  return std::move(w).Done();
}

Result<FieldStyle> FieldStyle::fromJson(const Json& j) {
  if (!j.is_object()) return Error("display style: field style is not an object");
  FieldStyle f;
  json::Reader r(j, "field style");
  r.Get("label", f.Label).Get("hidden", f.Hidden);
  VF_TRY(readShared(r, f));
  return f;
}

Json DisplayStyle::toJson() const {
  json::Writer w;
  w.PutOmitEmpty("primaryField", PrimaryField);
  putShared(w, *this);
  putThresholds(w, Thresholds);
  if (Fields && !Fields->empty()) {
    Json fields = Json::object();
    for (const auto& [name, f] : *Fields) fields[name] = f.toJson();
    w.Put("fields", fields);
  }
  return std::move(w).Done();
}

Result<DisplayStyle> DisplayStyle::fromJson(const Json& j) {
  if (!j.is_object()) return Error("display style: not an object");
  DisplayStyle s;
  json::Reader r(j, "display style");
  r.Get("primaryField", s.PrimaryField);
  VF_TRY(readShared(r, s));
  if (const Json* v = r.Raw("fields"); v && !v->is_null()) {
    if (!v->is_object()) return Error("display style: fields is not an object");
    std::map<std::string, FieldStyle> fields;
    for (auto it = v->begin(); it != v->end(); ++it) fields[it.key()] = VF_TRY(FieldStyle::fromJson(it.value()));
    s.Fields = std::move(fields);
  }
  return s;
}

}  // namespace vf::cmdrun

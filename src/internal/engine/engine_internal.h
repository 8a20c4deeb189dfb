#pragma once
// JSON helpers shared by the engine's records: strict decoding in the shape
// of Go's decoder (a value of the wrong type fails the whole record) for the
// kinds base's Reader does not cover, and float32 output.

#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "internal/base/json.h"

namespace vf::engine {

// Go's word for the kind of a JSON value in a type error.
inline std::string jsonKind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number " + json::Dump(v);
    default: return "null";
  }
}

inline Error typeError(const Json& got, std::string_view what, std::string_view key, std::string_view want) {
  return Error(format("json: cannot unmarshal %s into %s field %s of type %s", jsonKind(got), what, key, want));
}

// Decodes j into a record with fill(reader): null leaves the record as it is,
// anything but an object fails.
template <class F>
vf::Result<void> readObject(const Json& j, std::string_view what, F&& fill) {
  if (j.is_null()) return Ok();
  if (!j.is_object()) return Error(format("json: cannot unmarshal %s into %s", jsonKind(j), what));
  json::Reader r(j, what);
  fill(r);
  return r.Status();
}

// A field that is a map from text to a record (T::fromJson) or a list of
// records.
template <class T>
vf::Result<void> getRecordMap(const Json& obj, std::string_view what, std::string_view key,
                              std::map<std::string, T>& out) {
  const Json* v = json::Field(obj, key);
  if (!v || v->is_null()) return Ok();
  if (!v->is_object()) return typeError(*v, what, key, "map");
  std::map<std::string, T> tmp;
  for (const auto& [k, e] : v->items()) tmp[k] = VF_TRY(T::fromJson(e));
  out = std::move(tmp);
  return Ok();
}

// A field that is a map from text to a map of texts.
inline vf::Result<void> getTextMaps(const Json& obj, std::string_view what, std::string_view key,
                                std::map<std::string, std::map<std::string, std::string>>& out) {
  const Json* v = json::Field(obj, key);
  if (!v || v->is_null()) return Ok();
  if (!v->is_object()) return typeError(*v, what, key, "map");
  std::map<std::string, std::map<std::string, std::string>> tmp;
  for (const auto& [k, e] : v->items()) {
    auto& inner = tmp[k];
    if (e.is_null()) continue;
    if (!e.is_object()) return typeError(e, what, key, "map[string]string");
    for (const auto& [hk, hv] : e.items()) {
      if (hv.is_null()) {
        inner[hk];
      } else if (hv.is_string()) {
        inner[hk] = hv.get<std::string>();
      } else {
        return typeError(hv, what, key, "string");
      }
    }
  }
  out = std::move(tmp);
  return Ok();
}

// A field that is a map from text to any JSON value.
inline vf::Result<void> getAnyMap(const Json& obj, std::string_view what, std::string_view key,
                              std::map<std::string, Json>& out) {
  const Json* v = json::Field(obj, key);
  if (!v || v->is_null()) return Ok();
  if (!v->is_object()) return typeError(*v, what, key, "map");
  std::map<std::string, Json> tmp;
  for (const auto& [k, e] : v->items()) tmp[k] = e;
  out = std::move(tmp);
  return Ok();
}

// A field that is a list of lists of texts.
inline vf::Result<void> getTextRows(const Json& obj, std::string_view what, std::string_view key,
                                std::vector<std::vector<std::string>>& out) {
  const Json* v = json::Field(obj, key);
  if (!v || v->is_null()) return Ok();
  if (!v->is_array()) return typeError(*v, what, key, "[][]string");
  std::vector<std::vector<std::string>> tmp;
  for (const Json& row : *v) {
    const Json wrap = Json::object({{"v", row}});  // the Reader keeps a reference
    json::Reader r(wrap, what);
    std::vector<std::string> cells;
    r.Get("v", cells);
    if (r.Err()) return typeError(row, what, key, "[]string");
    tmp.push_back(std::move(cells));
  }
  out = std::move(tmp);
  return Ok();
}

// A 32-bit float field read from JSON (a number; null leaves it).
inline vf::Result<void> getFloat32(const Json& obj, std::string_view what, std::string_view key, float& out) {
  const Json* v = json::Field(obj, key);
  if (!v || v->is_null()) return Ok();
  if (!v->is_number()) return typeError(*v, what, key, "float32");
  out = static_cast<float>(v->get<double>());
  return Ok();
}

// A 32-bit float as JSON: the shortest text that reads back as the same
// float32, so 0.1f is written 0.1 and not 0.10000000149011612.
inline Json f32(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return Json(d);
}

// A list of records, always as an array (never null).
template <class T>
Json recordList(const std::vector<T>& v) {
  Json a = Json::array();
  for (const T& x : v) a.push_back(x.toJson());
  return a;
}

}  // namespace vf::engine

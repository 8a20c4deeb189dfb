#pragma once
// The JSON conventions of every stored file and record:
// - fields are written in declared order (ordered_json);
// - a field marked "omit empty" is left out when it is "", 0, false, null, or
//   an empty list or map; an unmarked empty list is written as null;
// - reading ignores unknown keys, and a key without an exact match matches a
//   field regardless of letter case (Unicode simple case folding);
// - floats print in their shortest form; integers print without a fraction;
// - Dump escapes <, > and & as \u003c, \u003e, \u0026 and U+2028/U+2029, as
//   files read by other tools expect.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"

namespace vf {

using Json = nlohmann::ordered_json;

namespace json {

// Parses text; the error says where it broke. Never throws.
Result<Json> Parse(std::string_view text);

// Writes compact JSON with the escaping and float rules above.
std::string Dump(const Json& j);
// Indented form (two spaces), same rules.
std::string DumpIndent(const Json& j, int indent = 2);

// Scanning raw JSON text without decoding it, for callers that must keep
// values byte for byte. They assume valid JSON and never read past the end.
// JSON white space: space, tab, newline, carriage return.
bool IsSpace(char c);
// The first index at or after i that is not JSON white space.
size_t SkipSpace(std::string_view s, size_t i);
// Just past the closing quote of the string that opens at i.
size_t SkipString(std::string_view s, size_t i);
// Just past the value (string, object, array, number, literal) that starts at i.
size_t SkipValue(std::string_view s, size_t i);

// The value under key: the exact key first, else the first key that matches
// it under simple case folding; nullptr when absent or when obj is not an object.
const Json* Field(const Json& obj, std::string_view key);

// Builds an object field by field.
class Writer {
 public:
  Writer() : j_(Json::object()) {}

  template <class T>
  Writer& Put(std::string_view key, const T& v) {
    j_[std::string(key)] = toJsonValue(v);
    return *this;
  }
  // Lists: an empty list is written as null.
  template <class T>
  Writer& Put(std::string_view key, const std::vector<T>& v) {
    if (v.empty()) {
      j_[std::string(key)] = nullptr;
    } else {
      Json a = Json::array();
      for (const auto& x : v) a.push_back(toJsonValue(x));
      j_[std::string(key)] = std::move(a);
    }
    return *this;
  }
  // Lists that must be written as [] when empty.
  template <class T>
  Writer& PutArray(std::string_view key, const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& x : v) a.push_back(toJsonValue(x));
    j_[std::string(key)] = std::move(a);
    return *this;
  }
  // Left out when empty.
  template <class T>
  Writer& PutOmitEmpty(std::string_view key, const T& v) {
    Json x = toJsonValue(v);
    if (!IsEmpty(x)) j_[std::string(key)] = std::move(x);
    return *this;
  }
  // An optional is left out only when it holds nothing: a set 0 or "" is kept.
  template <class T>
  Writer& PutOmitEmpty(std::string_view key, const std::optional<T>& v) {
    if (v.has_value()) j_[std::string(key)] = toJsonValue(*v);
    return *this;
  }
  template <class T>
  Writer& PutOmitEmpty(std::string_view key, const std::vector<T>& v) {
    if (!v.empty()) PutArray(key, v);
    return *this;
  }

  // Takes the object out; the lvalue form serves chains (`Writer().Put(..).Done()`).
  Json Done() && { return std::move(j_); }
  Json Done() & { return std::move(j_); }
  const Json& json() const { return j_; }

  static bool IsEmpty(const Json& v);

 private:
  template <class T>
  static Json toJsonValue(const T& v) {
    if constexpr (requires { v.toJson(); }) {
      return v.toJson();
    } else if constexpr (requires { toJson(v); }) {
      return toJson(v);
    } else if constexpr (requires { v.has_value(); *v; }) {
      return v.has_value() ? toJsonValue(*v) : Json(nullptr);
    } else {
      return Json(v);
    }
  }

  Json j_;
};

// Reads an object field by field. Absent keys and nulls leave the target as it
// was; a value of the wrong type records an error (the first one is kept) and
// leaves the target as it was.
class Reader {
 public:
  explicit Reader(const Json& obj, std::string_view what = "") : obj_(obj), what_(what) {}

  Reader& Get(std::string_view key, std::string& out);
  Reader& Get(std::string_view key, bool& out);
  Reader& Get(std::string_view key, int& out);
  Reader& Get(std::string_view key, int64_t& out);
  Reader& Get(std::string_view key, uint64_t& out);
  Reader& Get(std::string_view key, double& out);
  Reader& Get(std::string_view key, Json& out);
  Reader& Get(std::string_view key, std::vector<std::string>& out);
  Reader& Get(std::string_view key, std::vector<int64_t>& out);
  Reader& Get(std::string_view key, std::vector<double>& out);
  Reader& Get(std::string_view key, std::map<std::string, std::string>& out);
  template <class T>
  Reader& Get(std::string_view key, std::optional<T>& out) {
    const Json* v = Field(obj_, key);
    if (!v || v->is_null()) return *this;
    T tmp{};
    Reader sub(obj_, what_);  // same object and key, so errors name the real field
    sub.Get(key, tmp);
    if (sub.Err()) {
      if (!err_) err_ = sub.Err();
    } else {
      out = std::move(tmp);
    }
    return *this;
  }
  // Records with their own fromJson(const Json&) -> Result<T>.
  template <class T>
    requires requires(const Json& j) { T::fromJson(j); }
  Reader& Get(std::string_view key, T& out) {
    const Json* v = Field(obj_, key);
    if (!v || v->is_null()) return *this;
    auto r = T::fromJson(*v);
    if (r) out = std::move(*r);
    else if (!err_) err_ = r.error();
    return *this;
  }
  template <class T>
    requires requires(const Json& j) { T::fromJson(j); }
  Reader& Get(std::string_view key, std::vector<T>& out) {
    const Json* v = Field(obj_, key);
    if (!v || v->is_null()) return *this;
    if (!v->is_array()) return fail(key, "array");
    std::vector<T> tmp;
    for (const auto& e : *v) {
      auto r = T::fromJson(e);
      if (!r) {
        if (!err_) err_ = r.error();
        return *this;
      }
      tmp.push_back(std::move(*r));
    }
    out = std::move(tmp);
    return *this;
  }

  const Json* Raw(std::string_view key) const { return Field(obj_, key); }
  const std::optional<Error>& Err() const { return err_; }
  Result<void> Status() const {
    if (err_) return *err_;
    return Ok();
  }

 private:
  Reader& fail(std::string_view key, std::string_view want);
  // For a list element or map value `got` of the wrong type.
  Reader& fail(std::string_view key, std::string_view want, const Json& got);

  const Json& obj_;
  std::string what_;
  std::optional<Error> err_;
};

}  // namespace json
}  // namespace vf

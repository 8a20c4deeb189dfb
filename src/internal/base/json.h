#pragma once
// The JSON conventions of every stored file and record:
// - fields are written in declared order (ordered_json);
// - a field marked "omit empty" is left out when it is "", 0, false, null, or
//   an empty list or map; an unmarked empty list or map is written as null;
// - reading ignores unknown keys, and a key without an exact match matches a
//   field regardless of letter case (Unicode simple case folding);
// - reading is strict, as Go's decoder: a value of the wrong type at any depth
//   fails the whole record, and the error names the record, field and type;
// - floats print in their shortest form; integers print without a fraction;
// - Dump escapes <, > and & as \u003c, \u003e, \u0026 and U+2028/U+2029, as
//   files read by other tools expect.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"

namespace vf {

using Json = nlohmann::ordered_json;

namespace json {

// Parses text; the error says where it broke; over 10,000 levels deep fails, as in Go. Never throws.
Result<Json> Parse(std::string_view text);

// Writes compact JSON with the escaping and float rules above.
std::string Dump(const Json& j);
// Indented form (two spaces), same rules.
std::string DumpIndent(const Json& j, int indent = 2);
// Turns the writer's escapes of "<", ">" and "&" back into the characters,
// and only those (an escaped backslash before "u003c" stays): for JSON that
// people read rather than pages embed.
std::string UnescapeMarkup(std::string_view j);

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

// The record check of every decoder: an object passes, and so does null
// (which leaves a record as it is); anything else fails with
// "json: cannot unmarshal <kind> into <what>".
Result<void> WantObject(const Json& j, std::string_view what);

// How a field is written when it is empty: "", 0, false, null, an empty list
// or map, an absent optional.
enum class Empty {
  Write,  // written as it is: an empty list or map as null, an absent optional as null
  Omit,   // left out; an optional only when absent (holding a list or map, also when that is
          // empty), a raw Json value only when null
  Array,  // a list written as [] even when empty
};
inline constexpr Empty OmitEmpty = Empty::Omit;
inline constexpr Empty EmptyArray = Empty::Array;

namespace detail {

template <class T>
concept Record = requires(const Json& j) { T::fromJson(j); };
template <class T>
concept Encodable = requires(const T& v) { v.toJson(); };
template <class T>
inline constexpr bool isList = false;
template <class T, class A>
inline constexpr bool isList<std::vector<T, A>> = true;
template <class T>
inline constexpr bool isMap = false;
template <class T, class C, class A>
inline constexpr bool isMap<std::map<std::string, T, C, A>> = true;
template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// A float32 as the shortest text that reads back as the same float32, so 0.1f
// is written 0.1 and not 0.10000000149011612.
Json float32(float f);

template <class T>
Json encode(const T& v);

// A list or map as an array or object even when empty.
template <class T>
Json encodePresent(const T& v) {
  if constexpr (isList<T>) {
    Json a = Json::array();
    for (const auto& x : v) a.push_back(encode(x));
    return a;
  } else if constexpr (isMap<T>) {
    Json o = Json::object();
    for (const auto& [k, x] : v) o[k] = encode(x);
    return o;
  } else {
    return encode(v);
  }
}

template <class T>
Json encode(const T& v) {
  if constexpr (Encodable<T>) {
    return v.toJson();
  } else if constexpr (std::is_same_v<T, float>) {
    return float32(v);
  } else if constexpr (isList<T> || isMap<T>) {
    return v.empty() ? Json(nullptr) : encodePresent(v);
  } else if constexpr (isOptional<T>) {
    return v.has_value() ? encodePresent(*v) : Json(nullptr);
  } else {
    return Json(v);
  }
}

// Where a value is decoded, for errors: the record and its field, either may
// be empty.
struct Where {
  std::string_view what;
  std::string_view key;
};
Error typeError(const Json& got, const Where& w, std::string_view want);

// Go's name of a type in decoding errors; empty for records and raw JSON.
template <class T>
std::string typeName() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, int>) {
    return "int";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "int64";
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return "uint64";
  } else if constexpr (std::is_same_v<T, double>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (isList<T>) {
    std::string w = typeName<typename T::value_type>();
    return w.empty() ? "array" : "[]" + w;
  } else if constexpr (isMap<T>) {
    std::string w = typeName<typename T::mapped_type>();
    return w.empty() ? "map" : "map[string]" + w;
  } else {
    return "";
  }
}

// Decoders of one value that is not null; a value of the wrong type fails
// and leaves out as it was.
Result<void> decode(const Json& v, std::string& out, const Where& w);
Result<void> decode(const Json& v, bool& out, const Where& w);
Result<void> decode(const Json& v, int& out, const Where& w);
Result<void> decode(const Json& v, int64_t& out, const Where& w);
Result<void> decode(const Json& v, uint64_t& out, const Where& w);
Result<void> decode(const Json& v, double& out, const Where& w);
Result<void> decode(const Json& v, float& out, const Where& w);
Result<void> decode(const Json& v, Json& out, const Where& w);

template <Record T>
Result<void> decode(const Json& v, T& out, const Where&) {
  auto r = T::fromJson(v);
  if (!r) return r.error();  // the record names itself
  out = std::move(*r);
  return Ok();
}

template <class T>
Result<void> decodeOrNull(const Json& v, T& out, const Where& w);

template <class T, class A>
Result<void> decode(const Json& v, std::vector<T, A>& out, const Where& w) {
  if (!v.is_array()) return typeError(v, w, typeName<std::vector<T, A>>());
  std::vector<T, A> tmp;
  tmp.reserve(v.size());
  for (const Json& e : v) {
    T x{};  // a null element stays zero
    if (auto r = decodeOrNull(e, x, w); !r) return r;
    tmp.push_back(std::move(x));
  }
  out = std::move(tmp);
  return Ok();
}

template <class T, class C, class A>
Result<void> decode(const Json& v, std::map<std::string, T, C, A>& out, const Where& w) {
  if (!v.is_object()) return typeError(v, w, typeName<std::map<std::string, T, C, A>>());
  std::map<std::string, T, C, A> tmp;
  for (auto it = v.begin(); it != v.end(); ++it) {
    T x{};
    if (auto r = decodeOrNull(it.value(), x, w); !r) return r;
    tmp[it.key()] = std::move(x);
  }
  out = std::move(tmp);
  return Ok();
}

template <class T>
Result<void> decode(const Json& v, std::optional<T>& out, const Where& w) {
  T x{};
  if (auto r = decode(v, x, w); !r) return r;
  out = std::move(x);
  return Ok();
}

template <class T>
Result<void> decodeOrNull(const Json& v, T& out, const Where& w) {
  if (v.is_null()) return Ok();
  return decode(v, out, w);
}

}  // namespace detail

// Encodes a value as the records' fields are written: records by toJson,
// float as float32 text, an empty list or map as null, an absent optional as
// null (a present one holding an empty list as []).
template <class T>
Json Encode(const T& v) {
  return detail::encode(v);
}

// Decodes v into out with Go's strictness: a value of the wrong type, at any
// depth, fails and leaves out as it was; null leaves out as it is; a null list
// element or map value reads as zero. Errors read "json: cannot unmarshal
// <kind> into <what> of type <type>"; records report their own.
template <class T>
Result<void> Decode(const Json& v, T& out, std::string_view what) {
  return detail::decodeOrNull(v, out, detail::Where{what, {}});
}

// Builds an object field by field.
class Writer {
 public:
  Writer() : j_(Json::object()) {}

  // Lists and maps: empty ones are written as null.
  template <class T>
  Writer& Put(std::string_view key, const T& v) {
    j_[std::string(key)] = detail::encode(v);
    return *this;
  }
  // Lists that must be written as [] when empty.
  template <class T>
  Writer& PutArray(std::string_view key, const std::vector<T>& v) {
    j_[std::string(key)] = detail::encodePresent(v);
    return *this;
  }
  // Left out when empty. An optional scalar or record is left out only when
  // absent (a set 0 or "" is kept), a raw Json value only when null.
  template <class T>
  Writer& PutOmitEmpty(std::string_view key, const T& v) {
    if constexpr (std::is_same_v<T, Json>) {
      if (!v.is_null()) j_[std::string(key)] = v;
    } else if constexpr (detail::isOptional<T>) {
      using V = typename T::value_type;
      if constexpr (detail::isList<V> || detail::isMap<V>) {
        if (v.has_value() && !v->empty()) j_[std::string(key)] = detail::encodePresent(*v);
      } else {
        if (v.has_value()) j_[std::string(key)] = detail::encodePresent(*v);
      }
    } else {
      Json x = detail::encode(v);
      if (!IsEmpty(x)) j_[std::string(key)] = std::move(x);
    }
    return *this;
  }
  // One field of a field list (see Write).
  template <class T>
  Writer& Field(std::string_view key, const T& v, Empty empty = Empty::Write) {
    switch (empty) {
      case Empty::Write: return Put(key, v);
      case Empty::Omit: return PutOmitEmpty(key, v);
      case Empty::Array:
        if constexpr (detail::isList<T>) return PutArray(key, v);
        return Put(key, v);
    }
    return *this;
  }

  // Takes the object out; the lvalue form serves chains (`Writer().Put(..).Done()`).
  Json Done() && { return std::move(j_); }
  Json Done() & { return std::move(j_); }
  const Json& json() const { return j_; }

  static bool IsEmpty(const Json& v);

 private:
  Json j_;
};

// Reads an object field by field. Absent keys and nulls leave the target as it
// was; a value of the wrong type records an error (the first one is kept) and
// leaves the target as it was (see Decode).
class Reader {
 public:
  explicit Reader(const Json& obj, std::string_view what = "") : obj_(obj), what_(what) {}

  template <class T>
  Reader& Get(std::string_view key, T& out) {
    const Json* v = json::Field(obj_, key);
    if (!v) return *this;
    // Later fields still read after a failure; the first error stands.
    if (auto r = detail::decodeOrNull(*v, out, detail::Where{what_, key}); !r && !err_) err_ = r.error();
    return *this;
  }
  // One field of a field list (see Read); how it is written does not matter.
  template <class T>
  Reader& Field(std::string_view key, T& out, Empty = Empty::Write) {
    return Get(key, out);
  }

  const Json* Raw(std::string_view key) const { return json::Field(obj_, key); }
  const std::optional<Error>& Err() const { return err_; }
  Result<void> Status() const {
    if (err_) return *err_;
    return Ok();
  }

 private:
  const Json& obj_;
  std::string what_;
  std::optional<Error> err_;
};

// A record's fields listed once for both directions, as a generic callable
// that takes a Writer and the const record, or a Reader and the record:
//
//   constexpr auto scriptFields = [](auto& c, auto& s) {
//     c.Field("id", s.ID).Field("origin", s.Origin, json::OmitEmpty);
//   };
//   Json Script::toJson() const { return json::Write(*this, scriptFields); }
//   Result<Script> Script::fromJson(const Json& j) { return json::Read<Script>(j, "Script", scriptFields); }
template <class T, class F>
Json Write(const T& rec, const F& fields) {
  Writer w;
  fields(w, rec);
  return std::move(w).Done();
}

// Reads the fields into rec after the record check (WantObject); null leaves
// rec as it is.
template <class T, class F>
Result<void> ReadInto(const Json& j, std::string_view what, T& rec, const F& fields) {
  VF_TRY(WantObject(j, what));
  Reader r(j, what);
  fields(r, rec);
  return r.Status();
}

template <class T, class F>
Result<T> Read(const Json& j, std::string_view what, const F& fields) {
  T rec{};
  VF_TRY(ReadInto(j, what, rec, fields));
  return rec;
}

}  // namespace json
}  // namespace vf

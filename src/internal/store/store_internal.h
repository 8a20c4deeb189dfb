#pragma once
// JSON helpers of the store's records (Go's decoding rules: a value of the
// wrong type fails the whole file; absent keys and nulls leave zero values;
// empty lists and maps are written as null) and the secret keeping of the
// settings.

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/cred/vault.h"
#include "internal/store/settings.h"

namespace vf::store {

// ---- decoding ----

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

inline Error typeError(const Json& got, std::string_view where, std::string_view want) {
  return Error(format("json: cannot unmarshal %s into %s of type %s", jsonKind(got), where, want));
}

template <class T>
Result<void> decode(const Json& v, T& out, std::string_view where);
template <class T>
Result<void> decode(const Json& v, std::vector<T>& out, std::string_view where);
template <class T>
Result<void> decode(const Json& v, std::map<std::string, T>& out, std::string_view where);
template <class T>
Result<void> decode(const Json& v, std::optional<T>& out, std::string_view where);

inline Result<void> decodeScalar(const Json& v, std::string& out, std::string_view where) {
  if (!v.is_string()) return typeError(v, where, "string");
  out = v.get<std::string>();
  return Ok();
}
inline Result<void> decodeScalar(const Json& v, bool& out, std::string_view where) {
  if (!v.is_boolean()) return typeError(v, where, "bool");
  out = v.get<bool>();
  return Ok();
}
inline Result<void> decodeScalar(const Json& v, int64_t& out, std::string_view where) {
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return Ok();
  }
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return Ok();
  }
  return typeError(v, where, "int");
}
inline Result<void> decodeScalar(const Json& v, double& out, std::string_view where) {
  if (!v.is_number()) return typeError(v, where, "float64");
  out = v.get<double>();
  return Ok();
}
inline Result<void> decodeScalar(const Json& v, float& out, std::string_view where) {
  if (!v.is_number()) return typeError(v, where, "float32");
  out = static_cast<float>(v.get<double>());
  return Ok();
}

template <class T>
Result<void> decode(const Json& v, std::vector<T>& out, std::string_view where) {
  if (v.is_null()) return Ok();
  if (!v.is_array()) return typeError(v, where, "array");
  std::vector<T> tmp;
  tmp.reserve(v.size());
  for (const Json& e : v) {
    T x{};
    VF_TRY(decode(e, x, where));
    tmp.push_back(std::move(x));
  }
  out = std::move(tmp);
  return Ok();
}

template <class T>
Result<void> decode(const Json& v, std::map<std::string, T>& out, std::string_view where) {
  if (v.is_null()) return Ok();
  if (!v.is_object()) return typeError(v, where, "object");
  std::map<std::string, T> tmp;
  for (auto it = v.begin(); it != v.end(); ++it) {
    T x{};
    VF_TRY(decode(it.value(), x, where));
    tmp[it.key()] = std::move(x);
  }
  out = std::move(tmp);
  return Ok();
}

template <class T>
Result<void> decode(const Json& v, std::optional<T>& out, std::string_view where) {
  if (v.is_null()) return Ok();
  T x{};
  VF_TRY(decode(v, x, where));
  out = std::move(x);
  return Ok();
}

template <class T>
Result<void> decode(const Json& v, T& out, std::string_view where) {
  if constexpr (requires { T::fromJson(v); }) {
    if (v.is_null()) return Ok();
    out = VF_TRY(T::fromJson(v));
    return Ok();
  } else {
    if (v.is_null()) return Ok();
    return decodeScalar(v, out, where);
  }
}

// Reads the fields of one object in order and keeps the first error.
class fieldReader {
 public:
  fieldReader(const Json& obj, std::string_view record) : obj_(obj), record_(record) {
    if (!obj.is_null() && !obj.is_object()) err_ = typeError(obj, record_, record_);
  }
  template <class T>
  fieldReader& Get(std::string_view key, T& out) {
    if (err_ || !obj_.is_object()) return *this;
    const Json* v = json::Field(obj_, key);
    if (!v) return *this;
    auto r = decode(*v, out, std::string(record_) + "." + std::string(key));
    if (!r) err_ = r.error();
    return *this;
  }
  Result<void> Status() const {
    if (err_) return *err_;
    return Ok();
  }

 private:
  const Json& obj_;
  std::string record_;
  std::optional<Error> err_;
};

// ---- encoding ----

// Shortest float32 text, as the reader of the file writes float32 fields.
inline Json f32(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return Json(std::strtod(std::string(buf, r.ptr).c_str(), nullptr));
}

template <class T>
Json encode(const T& v);
template <class T>
Json encode(const std::vector<T>& v);
template <class T>
Json encode(const std::map<std::string, T>& m);
template <class T>
Json encode(const std::optional<T>& o);

template <class T>
Json encode(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  Json a = Json::array();
  for (const T& x : v) a.push_back(encode(x));
  return a;
}

template <class T>
Json encode(const std::map<std::string, T>& m) {
  if (m.empty()) return nullptr;
  Json o = Json::object();
  for (const auto& [k, x] : m) o[k] = encode(x);
  return o;
}

template <class T>
Json encode(const std::optional<T>& o) {
  return o ? encode(*o) : Json(nullptr);
}

template <class T>
Json encode(const T& v) {
  if constexpr (requires { v.toJson(); }) {
    return v.toJson();
  } else if constexpr (std::is_same_v<T, float>) {
    return f32(v);
  } else {
    return Json(v);
  }
}

// Sets key to the encoded value; with omitEmpty, leaves it out when the value
// is "", 0, false, absent, or an empty list or map.
class fieldWriter {
 public:
  template <class T>
  fieldWriter& Put(std::string_view key, const T& v) {
    j_[std::string(key)] = encode(v);
    return *this;
  }
  template <class T>
  fieldWriter& PutOmitEmpty(std::string_view key, const T& v) {
    if constexpr (requires { v.has_value(); }) {
      if (v.has_value()) j_[std::string(key)] = encode(*v);
    } else {
      Json x = encode(v);
      if (!json::Writer::IsEmpty(x)) j_[std::string(key)] = std::move(x);
    }
    return *this;
  }
  Json Done() { return std::move(j_); }

 private:
  Json j_ = Json::object();
};

// ---- secrets ----

inline constexpr std::string_view secretToken = "settings.token";
inline constexpr std::string_view secretMCPKey = "settings.mcp.key";
inline constexpr std::string_view secretUsagePrefix = "settings.usage.";
inline constexpr std::string_view secretScriptVars = "settings.scriptVars";

// The JSON of the settings as data.json holds them: the token and every key
// blank, password variables left out of "scriptVars".
Json settingsForFile(const Settings& s);

// Keeps the secret-bearing settings in a secret backend, falling back for
// good to a 0600 file when the backend reports ErrUnsupportedOperation.
// Remembers what the backend is known to hold, so that a write touches only
// entries that changed and never deletes an entry it could not read.
// Not thread-safe: the store calls it under its lock.
class secretStore {
 public:
  secretStore(std::shared_ptr<cred::SecretBackend> backend, std::filesystem::path fallbackFile);

  // Fills the secret fields of s that data.json held blank from the backend
  // (one that cannot be read stays empty), then moves values that data.json
  // held in the clear into the backend (a failure is left to the next write).
  void Fill(Settings& s);
  // Stores every secret of s that differs from what the backend holds; an
  // emptied value deletes its entry. Fails with the first backend error.
  Result<void> Sync(const Settings& s);

 private:
  Result<std::string> get(std::string_view name);
  Result<void> set(std::string_view name, std::string_view value);
  Result<void> del(std::string_view name);
  bool fallBack(const Error& err);

  Result<std::map<std::string, std::string>> readFallback();
  Result<void> writeFallback(const std::map<std::string, std::string>& all);

  std::shared_ptr<cred::SecretBackend> backend_;  // null: the file alone
  std::filesystem::path fallbackFile_;
  bool usingFallback_ = false;
  std::map<std::string, std::string, std::less<>> known_;  // entry name to the value it holds ("" absent)
};

}  // namespace vf::store

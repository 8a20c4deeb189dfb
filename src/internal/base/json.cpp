#include "internal/base/json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/base/base_internal.h"

namespace vf::json {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendString(std::string& dst, std::string_view s) {
  dst.push_back('"');
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        ++i;
        continue;
      }
      dst.append(s, start, i - start);
      switch (b) {
        case '"': dst += "\\\""; break;
        case '\\': dst += "\\\\"; break;
        case '\b': dst += "\\b"; break;
        case '\f': dst += "\\f"; break;
        case '\n': dst += "\\n"; break;
        case '\r': dst += "\\r"; break;
        case '\t': dst += "\\t"; break;
        default:
          // Other control bytes, and <, >, & so the text is safe inside HTML.
          dst += "\\u00";
          dst.push_back(hexDigits[b >> 4]);
          dst.push_back(hexDigits[b & 0xF]);
      }
      start = ++i;
      continue;
    }
    auto [r, width] = text::decodeRune(s.substr(i));
    if (width == 1) {  // invalid UTF-8
      dst.append(s, start, i - start);
      dst += "\\ufffd";
      start = ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript.
    if (r == 0x2028 || r == 0x2029) {
      dst.append(s, start, i - start);
      dst += "\\u202";
      dst.push_back(hexDigits[r & 0xF]);
      i += width;
      start = i;
      continue;
    }
    i += width;
  }
  dst.append(s, start, s.size() - start);
  dst.push_back('"');
}

// Go's float64 encoding: like %g but with ES6 cut-offs and the exponent not
// padded ("1e-7", "1e+21").
void appendFloat(std::string& dst, double f) {
  if (!std::isfinite(f)) {
    dst += "null";  // JSON has no NaN or infinity
    return;
  }
  double a = std::fabs(f);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
      s[n - 2] = s[n - 1];
      s.pop_back();
    }
    dst += s;
    return;
  }
  dst += FormatFloatF(f, -1);
}

void appendNewline(std::string& dst, int indent, int depth) {
  dst.push_back('\n');
  dst.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

void write(std::string& dst, const Json& j, int indent, int depth) {
  switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      dst += "null";
      return;
    case Json::value_t::boolean:
      dst += j.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      dst += std::to_string(j.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      dst += std::to_string(j.get<uint64_t>());
      return;
    case Json::value_t::number_float:
      appendFloat(dst, j.get<double>());
      return;
    case Json::value_t::string:
      appendString(dst, j.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
      dst += "null";
      return;
    case Json::value_t::array: {
      if (j.empty()) {
        dst += "[]";
        return;
      }
      dst.push_back('[');
      bool first = true;
      for (const auto& e : j) {
        if (!first) dst.push_back(',');
        first = false;
        if (indent > 0) appendNewline(dst, indent, depth + 1);
        write(dst, e, indent, depth + 1);
      }
      if (indent > 0) appendNewline(dst, indent, depth);
      dst.push_back(']');
      return;
    }
    case Json::value_t::object: {
      if (j.empty()) {
        dst += "{}";
        return;
      }
      dst.push_back('{');
      bool first = true;
      for (const auto& [k, v] : j.items()) {
        if (!first) dst.push_back(',');
        first = false;
        if (indent > 0) appendNewline(dst, indent, depth + 1);
        appendString(dst, k);
        dst += indent > 0 ? ": " : ":";
        write(dst, v, indent, depth + 1);
      }
      if (indent > 0) appendNewline(dst, indent, depth);
      dst.push_back('}');
      return;
    }
  }
}

// Go's name for the kind of JSON value in a type error.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number " + Dump(v);
    default: return "null";
  }
}

// A JSON number as an integer in [lo, hi]; floats count when integral.
template <class I>
bool toInteger(const Json& v, I& out) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return false;
    out = static_cast<I>(u);
    return true;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<I>) {
      if (i < 0) return false;
      out = static_cast<I>(i);
      return true;
    } else {
      if (i < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
          i > static_cast<int64_t>(std::numeric_limits<I>::max())) {
        return false;
      }
      out = static_cast<I>(i);
      return true;
    }
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    // The bounds as doubles: 2^63 and 2^64 are exact, so ">=" is the test.
    const double lo = static_cast<double>(std::numeric_limits<I>::min());
    const double hiExclusive = std::ldexp(1.0, std::numeric_limits<I>::digits);
    if (d < lo || d >= hiExclusive) return false;
    out = static_cast<I>(d);
    return true;
  }
  return false;
}

}  // namespace

Result<Json> Parse(std::string_view text) {
  // Go reads invalid UTF-8 in strings as U+FFFD; nlohmann would reject it.
  std::string fixed;
  if (!text::ValidUTF8(text)) {
    fixed.reserve(text.size() + 8);
    std::string_view s = text;
    while (!s.empty()) {
      auto [r, w] = text::decodeRune(s);
      if (w == 1 && static_cast<unsigned char>(s[0]) >= 0x80) {
        text::appendRune(fixed, 0xFFFD);
      } else {
        fixed.append(s.substr(0, w));
      }
      s.remove_prefix(w);
    }
    text = fixed;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error(std::string("json: ") + e.what());
  }
}

std::string Dump(const Json& j) {
  std::string out;
  write(out, j, 0, 0);
  return out;
}

std::string DumpIndent(const Json& j, int indent) {
  std::string out;
  write(out, j, indent < 0 ? 0 : indent, 0);
  return out;
}

const Json* Field(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(std::string(key));
  if (it != obj.end()) return &*it;
  for (auto i = obj.begin(); i != obj.end(); ++i) {
    if (text::EqualFold(i.key(), key)) return &*i;
  }
  return nullptr;
}

bool Writer::IsEmpty(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return true;
    case Json::value_t::string: return v.get_ref<const std::string&>().empty();
    case Json::value_t::boolean: return !v.get<bool>();
    case Json::value_t::number_integer: return v.get<int64_t>() == 0;
    case Json::value_t::number_unsigned: return v.get<uint64_t>() == 0;
    case Json::value_t::number_float: return v.get<double>() == 0;
    case Json::value_t::array:
    case Json::value_t::object: return v.empty();
    default: return false;
  }
}

Reader& Reader::fail(std::string_view key, std::string_view want) {
  const Json* v = Field(obj_, key);
  return fail(key, want, v ? *v : Json());
}

Reader& Reader::fail(std::string_view key, std::string_view want, const Json& value) {
  if (err_) return *this;
  std::string got = describe(value);
  std::string where = what_.empty() ? "field " : what_ + " field ";
  err_ = Error("json: cannot unmarshal " + got + " into " + where + std::string(key) +
               " of type " + std::string(want));
  return *this;
}

namespace {

// Runs read(value) on the field unless it is absent or null; a false result
// records a type error naming `want`.
template <class F>
Reader& readField(Reader& r, const Json& obj, std::string_view key, F read) {
  const Json* v = Field(obj, key);
  if (!v || v->is_null()) return r;
  read(*v);
  return r;
}

}  // namespace

Reader& Reader::Get(std::string_view key, std::string& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_string()) return fail(key, "string");
  out = v->get<std::string>();
  return *this;
}

Reader& Reader::Get(std::string_view key, bool& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_boolean()) return fail(key, "bool");
  out = v->get<bool>();
  return *this;
}

Reader& Reader::Get(std::string_view key, int& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  int tmp = 0;
  if (!toInteger(*v, tmp)) return fail(key, "int");
  out = tmp;
  return *this;
}

Reader& Reader::Get(std::string_view key, int64_t& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  int64_t tmp = 0;
  if (!toInteger(*v, tmp)) return fail(key, "int64");
  out = tmp;
  return *this;
}

Reader& Reader::Get(std::string_view key, uint64_t& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  uint64_t tmp = 0;
  if (!toInteger(*v, tmp)) return fail(key, "uint64");
  out = tmp;
  return *this;
}

Reader& Reader::Get(std::string_view key, double& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_number()) return fail(key, "float64");
  out = v->get<double>();
  return *this;
}

Reader& Reader::Get(std::string_view key, Json& out) {
  return readField(*this, obj_, key, [&](const Json& v) { out = v; });
}

Reader& Reader::Get(std::string_view key, std::vector<std::string>& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_array()) return fail(key, "[]string");
  std::vector<std::string> tmp;
  tmp.reserve(v->size());
  for (const auto& e : *v) {
    if (e.is_null()) {
      tmp.emplace_back();
    } else if (e.is_string()) {
      tmp.push_back(e.get<std::string>());
    } else {
      return fail(key, "string", e);
    }
  }
  out = std::move(tmp);
  return *this;
}

Reader& Reader::Get(std::string_view key, std::vector<int64_t>& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_array()) return fail(key, "[]int64");
  std::vector<int64_t> tmp;
  tmp.reserve(v->size());
  for (const auto& e : *v) {
    int64_t x = 0;
    if (!e.is_null() && !toInteger(e, x)) return fail(key, "int64", e);
    tmp.push_back(x);
  }
  out = std::move(tmp);
  return *this;
}

Reader& Reader::Get(std::string_view key, std::vector<double>& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_array()) return fail(key, "[]float64");
  std::vector<double> tmp;
  tmp.reserve(v->size());
  for (const auto& e : *v) {
    if (e.is_null()) {
      tmp.push_back(0);
    } else if (e.is_number()) {
      tmp.push_back(e.get<double>());
    } else {
      return fail(key, "float64", e);
    }
  }
  out = std::move(tmp);
  return *this;
}

Reader& Reader::Get(std::string_view key, std::map<std::string, std::string>& out) {
  const Json* v = Field(obj_, key);
  if (!v || v->is_null()) return *this;
  if (!v->is_object()) return fail(key, "map[string]string");
  std::map<std::string, std::string> tmp;
  for (const auto& [k, e] : v->items()) {
    if (e.is_null()) {
      tmp[k];
    } else if (e.is_string()) {
      tmp[k] = e.get<std::string>();
    } else {
      return fail(key, "string", e);
    }
  }
  out = std::move(tmp);
  return *this;
}


bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) i++;
  return i;
}

size_t SkipString(std::string_view s, size_t i) {
  for (i++; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

size_t SkipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return SkipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        i = SkipString(s, i);
        continue;
      }
      i++;
      if (c == '{' || c == '[') depth++;
      if ((c == '}' || c == ']') && --depth == 0) return i;
    }
    return i;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !IsSpace(s[i])) i++;
  return i;
}

}  // namespace vf::json

/*
 * Converts between JSON text and Json values, and holds the scalar half of record decoding. Parse
 * checks the nesting, repairs invalid UTF-8 and then lets nlohmann parse, turning its exceptions
 * into Errors. Dump and DumpIndent share the recursive write, which appends everything to one
 * string. The decode overloads for scalars go through decodeScalar to readScalar, and a mismatch
 * becomes a typeError. The Skip functions work on raw text by index and build no values.
 */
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
          // The two hex digits of the byte: '<' is 0x3C, so '3' and then 'c'.
          dst.push_back(hexDigits[b >> 4]);
          dst.push_back(hexDigits[b & 0xF]);
      }
      start = ++i;
      continue;
    }
    auto [r, width] = text::DecodeRune(s.substr(i));
    // A U+FFFD that is really in the text is three bytes wide, so the width tells it from a
    // decoding failure. Just one byte is skipped, and decoding resumes at the next.
    if (r == 0xFFFD && width == 1) {  // invalid UTF-8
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
  // Zero is tested apart because it is below 1e-6 yet must print without an exponent.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    size_t n = s.size();
    // to_chars pads the exponent to two digits: "1e-07" becomes "1e-7", while "1e-10" has no zero
    // to drop. Positive exponents start at 21 here and need no such step.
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

// depth is the level of j itself: its elements are indented one level deeper and its closing
// bracket returns to depth. With indent 2, the object {"a":[1]} puts "a" at two spaces, 1 at four,
// the "]" at two and the "}" at none. An indent of 0 adds no white space at all.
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

// Go's word for the kind of a JSON value in decoding errors.
std::string kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    // The number's own text is included, as in "number 1.5".
    case Json::value_t::number_float: return "number " + Dump(v);
    default: return "null";
  }
}

// A JSON number as an integer in [lo, hi]; floats count when integral.
template <class I>
bool toInteger(const Json& v, I& out) {
  // Must come before the next test, because is_number_integer is also true for unsigned values.
  // Read as int64_t, a number above 2^63-1 would turn negative.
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
    // digits leaves out the sign bit: for int it is 31, so 2147483647.0 passes and 2147483648.0
    // fails. The check has to precede the cast, which is undefined for a double out of range.
    const double hiExclusive = std::ldexp(1.0, std::numeric_limits<I>::digits);
    if (d < lo || d >= hiExclusive) return false;
    out = static_cast<I>(d);
    return true;
  }
  return false;
}

// write recurses once per level, so this also bounds its stack use for values that came from
// Parse.
constexpr int maxDepth = 10000;

// Whether arrays and objects nest deeper than maxDepth outside strings.
bool tooDeep(std::string_view s) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      // Steps over the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if (c == ']' || c == '}') {
      // May fall below zero on unbalanced text; that is left for the parser to reject.
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> Parse(std::string_view text) {
  if (tooDeep(text)) return Error("json: exceeded max depth");
  // Go reads invalid UTF-8 in strings as U+FFFD; nlohmann would reject it.
  std::string fixed;
  // Valid text is parsed in place; a copy is made just when something must be replaced.
  if (!text::ValidUTF8(text)) {
    fixed.reserve(text.size() + 8);
    std::string_view s = text;
    while (!s.empty()) {
      auto d = text::DecodeRune(s);
      if (d.Valid()) {
        fixed.append(s.substr(0, d.width));
      } else {
        text::appendRune(fixed, 0xFFFD);
      }
      s.remove_prefix(d.width);
    }
    // From here text views fixed, which is declared outside this block so that it lives until the
    // parse is done.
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
  // A negative indent counts as 0 and gives the compact form.
  write(out, j, indent < 0 ? 0 : indent, 0);
  return out;
}

std::string UnescapeMarkup(std::string_view j) {
  std::string out;
  out.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    if (j[i] == '\\' && i + 1 < j.size()) {
      if (j[i + 1] == 'u' && i + 5 < j.size()) {
        const std::string_view code = j.substr(i + 2, 4);
        // Lower-case digits are enough, as appendString writes its escapes with them.
        if (code == "003c" || code == "003e" || code == "0026") {
          out += code == "003c" ? '<' : code == "003e" ? '>' : '&';
          i += 5;
          continue;
        }
      }
      out += j[i];
      out += j[i + 1];
      ++i;
      continue;
    }
    out += j[i];
  }
  return out;
}

// The result points into obj, so it is good only while obj lives and is not changed.
const Json* Field(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(std::string(key));
  if (it != obj.end()) return &*it;
  // Reached only without an exact match, so with both "ID" and "id" present, looking up "id" never
  // yields "ID".
  for (auto i = obj.begin(); i != obj.end(); ++i) {
    if (text::EqualFold(i.key(), key)) return &*i;
  }
  return nullptr;
}

// Works on the encoded value, so an empty list that encode turned into null counts as empty too. A
// negative zero equals 0 and is also empty.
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

Result<void> WantObject(const Json& j, std::string_view what) {
  if (j.is_object() || j.is_null()) return Ok();
  return Error("json: cannot unmarshal " + kind(j) + " into " + std::string(what));
}

namespace detail {

// The float's shortest text is read back as a double, so 0.1f passes through "0.1" and later
// prints that way. A plain cast would carry over the float's rounding error.
Json float32(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return Json(d);
}

// With what "Script" and key "id", a 5 where a string belongs gives "json: cannot unmarshal number
// 5 into Script field id of type string". Without a key, just what is named.
Error typeError(const Json& got, const Where& w, std::string_view want) {
  std::string into;
  if (w.key.empty()) {
    into = std::string(w.what);
  } else {
    into = w.what.empty() ? "field " : std::string(w.what) + " field ";
    into += w.key;
  }
  return Error("json: cannot unmarshal " + kind(got) + " into " + into + " of type " + std::string(want));
}

namespace {

// Nothing is coerced: "1" is not a number and 1 is not a bool, though an integer is accepted for a
// floating-point target. On false, out has not been touched, which the decoders rely on.
template <class T>
bool readScalar(const Json& v, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return false;
    out = static_cast<T>(v.get<double>());
  } else {
    return toInteger(v, out);
  }
  return true;
}

template <class T>
Result<void> decodeScalar(const Json& v, T& out, const Where& w) {
  if (!readScalar(v, out)) return typeError(v, w, typeName<T>());
  return Ok();
}

}  // namespace

// Plain overloads, so that the templates in the header can call them while decodeScalar stays
// local to this file.
Result<void> decode(const Json& v, std::string& out, const Where& w) { return decodeScalar(v, out, w); }
Result<void> decode(const Json& v, bool& out, const Where& w) { return decodeScalar(v, out, w); }
Result<void> decode(const Json& v, int& out, const Where& w) { return decodeScalar(v, out, w); }
Result<void> decode(const Json& v, int64_t& out, const Where& w) { return decodeScalar(v, out, w); }
Result<void> decode(const Json& v, uint64_t& out, const Where& w) { return decodeScalar(v, out, w); }
Result<void> decode(const Json& v, double& out, const Where& w) { return decodeScalar(v, out, w); }
Result<void> decode(const Json& v, float& out, const Where& w) { return decodeScalar(v, out, w); }

// Any kind of value fits, so this cannot fail and needs no place for an error.
Result<void> decode(const Json& v, Json& out, const Where&) {
  out = v;
  return Ok();
}

}  // namespace detail

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) i++;
  return i;
}

// i must be at the opening quote, which the loop steps past first. An unclosed string yields
// s.size(), even when the text ends in a backslash.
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

// Dispatches on the first character. For {"a":[1]},2 the depth goes 1, 2, 1, 0 and the result is
// the index of the comma after the object. Numbers and literals have no closing mark and run up to
// a comma, a closing bracket or white space.
size_t SkipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return SkipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      // Strings are skipped whole, so brackets inside them do not change the depth.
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

// Output extraction: the whole output as JSON, and rules that pick one value
// each by JSON path, regular expression, line number or the raw text.

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"

namespace vf::cmdrun {
namespace {

// Numbers of parsed output are floats, whatever their notation.
void numbersToFloat(Json& j) {
  // Rewrites the tree in place, recursing through arrays and objects. ExtractAll runs it before
  // the first rule, so a path lookup on {"x": 7} yields 7.0.
  if (j.is_number_integer() || j.is_number_unsigned()) {
    j = j.get<double>();
  } else if (j.is_structured()) {
    for (auto& e : j) numbersToFloat(e);
  }
}

// Consumes one segment per call and recurses on the rest. A null at the end of the path counts as
// not found, and so does a segment applied to a string or a number.
std::optional<Json> walk(const Json& cur, std::span<const std::string_view> path) {
  if (path.empty()) {
    if (cur.is_null()) return std::nullopt;
    return cur;
  }
  std::string_view seg = text::TrimSpace(path.front());
  auto rest = path.subspan(1);
  // Blank segments are skipped: "a..b" equals "a.b", and a path of dots alone returns the whole
  // document.
  if (seg.empty()) return walk(cur, rest);
  if (cur.is_array()) {
    // Applies the rest of the path to each element and drops those without a result: "#.c" over
    // [{"c":1},{"c":2},{"d":3}] gives [1,2]. No hit at all is not found, not an empty array.
    if (seg == "#") {
      Json found = Json::array();
      for (const Json& e : cur) {
        if (auto v = walk(e, rest)) found.push_back(std::move(*v));
      }
      if (found.empty()) return std::nullopt;
      return found;
    }
    // A decimal index with an optional sign.
    std::string_view num = seg;
    bool negative = false;
    if (num.front() == '+' || num.front() == '-') {
      negative = num.front() == '-';
      num.remove_prefix(1);
    }
    uint64_t idx = 0;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), idx);
    // from_chars stops at the first non-digit, so comparing p with the end is what refuses "1x".
    // An index too large for 64 bits shows up in ec.
    if (num.empty() || ec != std::errc() || p != num.data() + num.size()) return std::nullopt;
    // "-0" passes as 0, but "-1" is refused: array indexes do not count from the end, unlike
    // negative line numbers.
    if ((negative && idx != 0) || idx >= cur.size()) return std::nullopt;
    return walk(cur[static_cast<size_t>(idx)], rest);
  }
  if (cur.is_object()) {
    auto it = cur.find(std::string(seg));
    if (it == cur.end()) return std::nullopt;
    return walk(*it, rest);
  }
  return std::nullopt;
}

std::vector<std::string> normalizedLines(std::string_view s) {
  // Pairs must go first; replacing '\r' alone would turn "\r\n" into two line ends and shift the
  // line numbers.
  std::string t = text::ReplaceAll(s, "\r\n", "\n");
  std::replace(t.begin(), t.end(), '\r', '\n');
  std::vector<std::string> out;
  for (std::string_view l : text::Split(t, "\n")) out.emplace_back(l);
  return out;
}

// Positive n counts every line from 1, blank ones included; negative n counts back over the
// non-blank lines; 0 finds nothing. For "a\n\nb\n", 2 gives "" and -1 gives "b".
std::optional<Json> lineValue(std::string_view output, int64_t n) {
  std::vector<std::string> lines = normalizedLines(output);
  if (n > 0) {
    if (static_cast<uint64_t>(n) > lines.size()) return std::nullopt;
    return Json(std::string(text::TrimSpace(lines[static_cast<size_t>(n - 1)])));
  }
  if (n < 0) {
    // These views point into lines, which must stay alive and unchanged until the result is copied
    // out.
    std::vector<std::string_view> filled;
    for (const std::string& l : lines) {
      if (!text::TrimSpace(l).empty()) filled.push_back(l);
    }
    int64_t idx = static_cast<int64_t>(filled.size()) + n;
    if (idx < 0) return std::nullopt;
    return Json(std::string(text::TrimSpace(filled[static_cast<size_t>(idx)])));
  }
  return std::nullopt;
}

}  // namespace

// Checks the spelling by hand before converting, because from_chars also accepts "inf" and "nan".
// ".5" and "5." pass since one digit on either side of the point is enough; "1e" fails for want of
// exponent digits.
std::optional<double> parseDecimal(std::string_view s) {
  size_t i = 0, n = s.size();
  auto digits = [&] {
    size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < n && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars refuses a leading '+'. front() is valid here because a non-zero mantissa count
  // means s is not empty.
  std::string_view body = s.front() == '+' ? s.substr(1) : s;
  double d = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
  // A well-formed number can still fail here: "1e400" does not fit a double.
  if (ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
  return d;
}

std::optional<double> toFloat(const Json& v) {
  if (v.is_number_float()) return v.get<double>();
  if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
  if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) {
    // Commas are removed wherever they stand, so "1,234.5" becomes 1234.5.
    std::string t = text::ReplaceAll(text::TrimSpace(v.get_ref<const std::string&>()), ",", "");
    if (t.empty()) return std::nullopt;
    return parseDecimal(t);
  }
  return std::nullopt;
}

// Arrays print as "[1 a]" and objects as "map[k:v k2:v2]", recursively. Strings inside them are
// neither quoted nor escaped, so the text cannot be parsed back.
std::string defaultText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(v.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(v.get<uint64_t>());
    case Json::value_t::number_float:
      return FormatFloatG(v.get<double>());
    case Json::value_t::null:
      return "<nil>";
    case Json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ' ';
        out += defaultText(v[i]);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::vector<std::pair<std::string, const Json*>> items;
      for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(it.key(), &it.value());
      // Sorting by key makes the text independent of the member order in v.
      std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::string out = "map[";
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ' ';
        out += items[i].first + ":" + defaultText(*items[i].second);
      }
      return out + "]";
    }
    default:
      return "";
  }
}

// Type names are trimmed and compared in lower case; an empty or unknown one passes the value
// through unchanged. nullopt means no value of that type can be made, and ExtractAll then stores
// nothing.
std::optional<Json> coerceValue(const Json& v, std::string_view type) {
  if (v.is_null()) return std::nullopt;
  std::string t = text::ToLower(text::TrimSpace(type));
  if (t == "bool") {
    if (v.is_boolean()) return v;
    if (v.is_number()) return Json(v.get<double>() != 0);
    if (v.is_string()) {
      std::string s = text::ToLower(text::TrimSpace(v.get_ref<const std::string&>()));
      if (s == "1" || s == "ok" || s == "on" || s == "yes" || s == "true") return Json(true);
      if (s == "0" || s == "no" || s == "off" || s == "false") return Json(false);
    }
    return std::nullopt;
  }
  if (t == "number") {
    if (v.is_array()) {
      Json out = Json::array();
      // Elements that are no number are dropped, not fatal: ["1","x",2] gives [1.0,2.0]. Nested
      // arrays are dropped too, as toFloat does not look inside them.
      for (const Json& e : v) {
        if (auto f = toFloat(e)) out.push_back(*f);
      }
      if (out.empty()) return std::nullopt;
      return out;
    }
    if (auto f = toFloat(v)) return Json(*f);
    return std::nullopt;
  }
  if (t == "string") {
    if (v.is_string()) return v;
    if (v.is_number()) return Json(FormatFloatF(v.get<double>(), -1));
    return Json(defaultText(v));
  }
  return v;
}

std::optional<Json> walkJSON(const Json& v, const std::vector<std::string_view>& path) {
  return walk(v, std::span<const std::string_view>(path));
}

// JSON has no notation for NaN or infinity. Stops at the first such number at any depth;
// history.cpp runs it on a record before writing it.
Result<void> checkEncodable(const Json& v) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isnan(d)) return Error("json: unsupported value: NaN");
    if (std::isinf(d)) return Error(d > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
  } else if (v.is_structured()) {
    for (const Json& e : v) VF_TRY(checkEncodable(e));
  }
  return Ok();
}

// Rules run in order and are independent: one that finds nothing leaves its name out of Values,
// and a later hit under the same name overwrites the earlier one. A bad pattern ends the run but
// keeps what earlier rules stored.
Extraction ExtractAll(std::string_view output, const std::vector<ExtractRule>& rules) {
  Extraction out;
  std::string_view trimmedOut = text::TrimSpace(output);
  // The first character decides, so a bare scalar such as 42 never becomes out.JSON.
  if (!trimmedOut.empty() && (trimmedOut.front() == '{' || trimmedOut.front() == '[')) {
    if (auto parsed = json::Parse(trimmedOut); parsed && parsed->is_structured()) {
      numbersToFloat(*parsed);
      // Numbers out of range are no JSON (they could never be written back).
      if (checkEncodable(*parsed)) out.JSON = std::move(*parsed);
    }
  }

  // Invalid bytes read as U+FFFD, so "." and classes still step over them.
  std::optional<std::string> regexInput;

  for (const ExtractRule& r : rules) {
    std::optional<Json> found;
    if (r.Kind == "json") {
      if (!out.JSON) continue;
      found = walkJSON(*out.JSON, text::Split(r.Path, "."));
    } else if (r.Kind == "line") {
      found = lineValue(output, r.Line);
    } else if (r.Kind == "regex") {
      auto re = compileRegex(r.Pattern);
      if (!re) {
        out.Err = Errorf("提取规则 %q 正则错误：%w", r.Name, re.error());
        return out;
      }
      re2::StringPiece subs[2];
      // With a capturing group the value is group 1, otherwise the whole match (group 0). Further
      // groups are ignored.
      int groups = std::min((*re)->NumberOfCapturingGroups(), 1);
      // Converted at the first regex rule and reused by the later ones.
      if (!regexInput) {
        regexInput = text::ValidUTF8(output) ? std::string(output) : text::Encode(text::Decode(output));
      }
      re2::StringPiece in(*regexInput);
      if (!(*re)->Match(in, 0, in.size(), re2::RE2::UNANCHORED, subs, groups + 1)) continue;
      const re2::StringPiece& hit = subs[groups];
      // A group that took no part in the match has null data and gives an empty string: "a(x)?" on
      // "abc" finds "". The copy is needed because hit points into regexInput.
      found = Json(hit.data() ? std::string(hit.data(), hit.size()) : std::string());
    } else if (r.Kind == "raw") {
      found = Json(std::string(trimmedOut));
    } else {
      continue;
    }
    if (!found) continue;
    if (auto v = coerceValue(*found, r.Type)) out.Values[r.Name] = std::move(*v);
  }
  return out;
}

}  // namespace vf::cmdrun

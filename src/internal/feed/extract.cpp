// Reducing a response to numbers.

#include "internal/feed/feed.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>

#include <re2/re2.h>

#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/feed/feed_internal.h"

namespace vf::feed {

namespace {

// The result is a pointer because an RE2 object can be neither copied nor moved. Logging is off
// since a bad pattern is reported through the returned error.
Result<std::unique_ptr<re2::RE2>> compile(const std::string& pattern) {
  re2::RE2::Options opts;  // UTF-8, leftmost-first
  opts.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(pattern, opts);
  if (!re->ok()) return Errorf("error parsing regexp: %s: %q", re->error(), pattern);
  return re;
}

// Appends every number under v reached by the path segments [seg, end).
void walk(const Json& v, const std::vector<std::string_view>& segs, size_t seg,
          std::vector<double>& out) {
  // The path is used up, so v itself must be the number. Numeric strings count; objects, arrays,
  // booleans and null add nothing.
  if (seg == segs.size()) {
    if (v.is_number()) {
      out.push_back(v.get<double>());
    } else if (v.is_string()) {
      if (auto n = parseNumber(v.get_ref<const std::string&>())) out.push_back(*n);
    }
    return;
  }
  std::string_view name = text::TrimSpace(segs[seg]);
  // "#" fans out over an array. With data.#.price, {"data":[{"price":"1,200"},{"price":3}]} gives
  // 1200 and 3. Elements without the key are passed over silently.
  if (name == "#") {
    if (!v.is_array()) return;
    for (const Json& e : v) walk(e, segs, seg + 1, out);
    return;
  }
  if (!v.is_object()) return;
  auto it = v.find(std::string(name));
  if (it != v.end()) walk(*it, segs, seg + 1, out);
}

// Collects a number from each match, taking group 1 if the pattern has groups and the whole match
// otherwise. Matches that don't read as numbers are skipped, and it is an error only if none is
// left.
Result<std::vector<double>> regexNumbers(const std::string& pattern, std::string_view response) {
  auto re = VF_TRY(compile(pattern));
  const int groups = re->NumberOfCapturingGroups();
  const int want = groups > 0 ? 2 : 1;  // the whole match, and group 1 when there is one
  re2::StringPiece input(response.data(), response.size());
  re2::StringPiece m[2];
  std::vector<double> out;
  size_t pos = 0;
  ptrdiff_t prevEnd = -1;
  // Successive non-overlapping matches; an empty match right after the
  // previous match is skipped, and an empty match moves on by one character.
  while (pos <= response.size()) {
    // The whole response is passed with a start offset, not a cut-off rest, so ^ does not match
    // again at each new position.
    if (!re->Match(input, pos, response.size(), re2::RE2::UNANCHORED, m, want)) break;
    const size_t start = static_cast<size_t>(m[0].data() - response.data());
    const size_t end = start + m[0].size();
    bool accept = true;
    // The search must move on after an empty match or it would never end. For \d* on "a12", the
    // empty match at 0 moves pos to 1, "12" moves it to 3, and the empty match at 3 is dropped
    // because it touches the previous one.
    if (end == pos) {
      if (static_cast<ptrdiff_t>(start) == prevEnd) accept = false;
      pos = pos < response.size() ? pos + text::DecodeRune(response.substr(pos)).width : response.size() + 1;
    } else {
      pos = end;
    }
    prevEnd = static_cast<ptrdiff_t>(end);
    if (!accept) continue;
    const re2::StringPiece& cand = groups > 0 ? m[1] : m[0];
    if (cand.data() == nullptr) continue;  // group took no part in the match
    if (auto n = parseNumber(std::string_view(cand.data(), cand.size()))) out.push_back(*n);
  }
  if (out.empty()) return Error("正则没有匹配到数字");
  return out;
}

}  // namespace

// Reads the entire text as one decimal number, or nothing. Commas are dropped wherever they stand,
// so "1,234.5" gives 1234.5, while "12 abc" is refused for its tail.
std::optional<double> parseNumber(std::string_view s) {
  std::string t;
  for (char c : text::TrimSpace(s)) {
    if (c != ',') t.push_back(c);
  }
  if (t.empty()) return std::nullopt;
  // from_chars takes no "+" and no hexadecimal here, as a decimal reading wants.
  std::string_view body = t;
  bool neg = false;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
    // A second sign is refused here, as from_chars would accept a minus itself and read "+-5" as a
    // number.
    if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow is no number; underflow reads as 0 (or the nearest subnormal).
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminated string, and the fixed C locale keeps the decimal point
    // independent of the process locale. "1e999" becomes infinite and is refused; "1e-400" gives
    // 0.
    std::string z(body);
    v = strtod_l(z.c_str(), nullptr, c);
    if (std::isinf(v)) return std::nullopt;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}

Result<void> Extract::Validate() const {
  if (Kind == "json") {
    if (text::TrimSpace(Path).empty()) return Error("JSON 路径不能为空，例如 data.price");
    return Ok();
  }
  if (Kind == "regex") {
    // Compiled only to test the pattern; Numbers compiles it again for each call.
    auto re = compile(Pattern);
    if (!re) return Errorf("正则表达式不对：%w", re.error());
    return Ok();
  }
  return Error("取数方式只能是 json 或 regex");
}

// On success the list holds at least one number, because both ways of reading turn an empty result
// into an error.
Result<std::vector<double>> Extract::Numbers(std::string_view response) const {
  if (Kind == "json") {
    auto parsed = json::Parse(response);
    if (!parsed) return Errorf("响应不是 JSON：%w", parsed.error());
    std::vector<std::string_view> segs = text::Split(Path, ".");
    std::vector<double> out;
    walk(*parsed, segs, 0, out);
    if (out.empty()) return Errorf("路径 %s 里没有数字", Path);
    return out;
  }
  if (Kind == "regex") return regexNumbers(Pattern, response);
  return Error("未知的取数方式");
}

}  // namespace vf::feed

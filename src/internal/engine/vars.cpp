/*
 * Settles the values of script variables and puts them, with the dates of a run, into texts.
 * ResolveVars makes the map that ExpandVars takes; ExpandVars runs the shared replacer once for
 * the variables and again, through Expand, for the dates. Combinations is independent of both and
 * builds value maps from the options alone.
 */
#include "internal/engine/vars.h"

#include <algorithm>

#include "internal/base/format.h"

namespace vf::engine {

namespace {

bool hasOption(const Var& v, const std::string& value) {
  return std::ranges::any_of(v.Options, [&](const VarOption& o) { return o.Value == value; });
}

std::string dateText(std::chrono::year_month_day d) {
  return format("%04d-%02d-%02d", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
}

// Replaces, in one left-to-right pass, "{" + key + "}" for every key of
// values. Where two keys match at one place, the longer wins.
std::string replaceTemplates(std::string_view text, const std::map<std::string, std::string>& values) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      size_t next = text.find('{', i);
      if (next == std::string_view::npos) next = text.size();
      out.append(text.substr(i, next - i));
      i = next;
      continue;
    }
    // Two keys can match at one place only when the longer contains a brace: "{a}b}" fits both "a"
    // and "a}b".
    const std::pair<const std::string, std::string>* best = nullptr;
    for (const auto& kv : values) {
      const std::string& key = kv.first;
      // The length test comes first because it keeps the index of the closing brace inside the
      // text.
      if (text.size() - i >= key.size() + 2 && text.compare(i + 1, key.size(), key) == 0 &&
          text[i + 1 + key.size()] == '}' && (!best || key.size() > best->first.size()))
        best = &kv;
    }
    if (best) {
      // The value goes straight to the output and i jumps past the placeholder, so braces inside a
      // value are not looked at in this pass.
      out += best->second;
      i += best->first.size() + 2;
    } else {
      // Only the brace is consumed, so a template right behind it still matches: "{{a}" with a=1
      // gives "{1".
      out += '{';
      i++;
    }
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> ResolveVars(const std::vector<Var>& vars,
                                               const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> out;
  for (const Var& v : vars) {
    auto o = overrides.find(v.Key);
    if (!v.Options.empty()) {
      if (o != overrides.end() && hasOption(v, o->second)) {
        out[v.Key] = o->second;
      } else if (hasOption(v, v.Default)) {
        out[v.Key] = v.Default;
      } else {
        out[v.Key] = v.Options.front().Value;
      }
    } else {
      // Assignment rather than insertion: when a key is declared twice, the later declaration
      // wins.
      out[v.Key] = o != overrides.end() ? o->second : v.Default;
    }
  }
  return out;
}

std::string ExpandVars(std::string_view text, const ZonedTime& now, const std::map<std::string, std::string>& values) {
  if (values.empty()) return Expand(text, now);
  // Variables go first, so a date template inside a value is still filled in, and a variable named
  // "start" hides the built-in date.
  return Expand(replaceTemplates(text, values), now);
}

std::string Expand(std::string_view text, const ZonedTime& now) {
  if (text.find('{') == std::string_view::npos) return std::string(text);
  auto today = now.LocalDate();
  // Going through sys_days makes the subtraction count real days across months and leap years:
  // 2024-03-15 gives 2024-02-14.
  auto start = std::chrono::year_month_day(std::chrono::sys_days(today) - std::chrono::days(30));
  return replaceTemplates(text, {{"start", dateText(start)}, {"end", dateText(today)}});
}

std::vector<std::map<std::string, std::string>> Combinations(const std::vector<Var>& vars) {
  constexpr size_t limit = 256;
  // Starts from one empty map, the seed each choice multiplies; without choices the result is that
  // single empty combination, not an empty list.
  std::vector<std::map<std::string, std::string>> list(1);
  for (const Var& v : vars) {
    if (v.Options.empty()) continue;
    std::vector<std::map<std::string, std::string>> next;
    for (const auto& combo : list) {
      for (const VarOption& o : v.Options) {
        auto c = combo;
        c[v.Key] = o.Value;
        next.push_back(std::move(c));
        if (next.size() == limit) return next;
      }
    }
    list = std::move(next);
  }
  return list;
}

}  // namespace vf::engine

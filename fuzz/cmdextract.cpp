// A command's standard output under a task's extraction rules. The first
// line may hold the rules as the task stores them (a JSON list); otherwise a
// fixed set of every kind applies. The rest is the output.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"

using namespace vf;

namespace {

std::vector<cmdrun::ExtractRule> defaultRules() {
  return {
      {.Name = "n", .Kind = "json", .Path = "data.items.0.value", .Type = "number"},
      {.Name = "s", .Kind = "json", .Path = "status"},
      {.Name = "ms", .Kind = "regex", .Pattern = R"(time[=<]([0-9.]+) ?ms)", .Type = "number"},
      {.Name = "ok", .Kind = "regex", .Pattern = "(?i)(up|down)", .Type = "bool"},
      {.Name = "l2", .Kind = "line", .Line = 2},
      {.Name = "last", .Kind = "line", .Line = -1, .Type = "number"},
      {.Name = "raw", .Kind = "raw", .Type = "string"},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  static const std::vector<cmdrun::ExtractRule> fixed = defaultRules();
  std::vector<cmdrun::ExtractRule> rules;
  const size_t nl = output.find('\n');
  if (nl != std::string_view::npos) {
    if (auto j = json::Parse(output.substr(0, nl))) {
      if (json::Decode(*j, rules, "rules") && !rules.empty()) output.remove_prefix(nl + 1);
    }
  }
  auto ex = cmdrun::ExtractAll(output, rules.empty() ? fixed : rules);
  // The record of the run stores what was found.
  for (const auto& [name, v] : ex.Values) (void)json::Dump(v);
  return 0;
}

#pragma once
// Meta: what a widget script's meta returns (name, presentation, claimed
// platforms and needs, view dimensions, inputs, variables, the data to
// gather, menu-bar and live settings), and the records through which
// gathered data reaches render (FeedData, CommandData, ...). Reading is
// strict: a value of the wrong type fails the whole record.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/engine/result.h"
#include "internal/engine/source.h"

namespace vf::engine {

struct DimOption {
  double Value = 0;
  std::string Label;
  Json toJson() const;
  static vf::Result<DimOption> fromJson(const Json& j);
};

// A view dimension the user can switch; its value reaches ctx.view.
struct Dim {
  std::string Key;
  std::string Label;
  std::vector<DimOption> Options;
  Json toJson() const;
  static vf::Result<Dim> fromJson(const Json& j);
};

struct VarOption {
  std::string Value;
  std::string Label;
  Json toJson() const;
  static vf::Result<VarOption> fromJson(const Json& j);
};

// A user-set variable; with options it is a choice among them.
struct Var {
  std::string Key;
  std::string Label;
  std::string Type;  // omitted when empty; "password" is kept secret
  std::string Default;
  std::string Placeholder;  // omitted when empty
  std::string Help;         // omitted when empty
  std::vector<VarOption> Options;
  Json toJson() const;
  static vf::Result<Var> fromJson(const Json& j);
};

// A metric the user enters by hand.
struct ManualInput {
  std::string Metric;
  std::string Label;
  std::string Unit;
  double Step = 0;
  Json toJson() const;
  static vf::Result<ManualInput> fromJson(const Json& j);
};

struct Live {
  std::vector<std::string> Sources;
  int64_t Every = 0;  // seconds
  Json toJson() const;
  static vf::Result<Live> fromJson(const Json& j);
};

struct NetProbeConfig {
  int64_t Rounds = 0;                // omitted when 0
  std::optional<bool> IncludeRisk;   // omitted when unset
  std::optional<bool> IncludeSplit;  // omitted when unset
  bool WantRisk() const { return IncludeRisk.value_or(true); }
  bool WantSplit() const { return IncludeSplit.value_or(true); }
  Json toJson() const;
  // true asks for 12 rounds with risk and split; an object reads its keys.
  // (false and null, which ask for nothing, are handled by the caller.)
  static vf::Result<NetProbeConfig> fromJson(const Json& j);
};

struct Meta {
  std::string Name;
  std::string Description;
  std::string Version;
  std::optional<std::vector<std::string>> Platforms;  // absent and empty differ
  std::optional<std::vector<std::string>> Needs;
  std::string Icon;
  std::string Category;     // omitted when empty
  std::string DefaultSize;  // omitted when empty
  std::vector<Dim> Dims;
  std::vector<ManualInput> Inputs;
  std::vector<std::string> Usage;
  std::vector<std::string> Feeds;
  std::vector<std::string> Commands;  // omitted when empty
  // Credential specs as the script declared them (omitted when empty); the
  // engine reads none of their fields.
  std::vector<Json> Credentials;
  std::map<std::string, Source> Sources;
  std::map<std::string, std::map<std::string, std::string>> SourceHeaders;
  std::vector<std::string> History;
  int64_t HistoryLimit = 0;
  std::vector<Var> Vars;
  bool Menubar = false;
  std::optional<engine::Live> Live;
  std::optional<NetProbeConfig> NetProbe;  // omitted when absent

  Json toJson() const;
  static vf::Result<Meta> fromJson(const Json& j);
};

// The live refresh interval: 0 without a live setting, else Every seconds but
// never less than 5 s.
std::chrono::seconds LiveEvery(const Meta& m);
// Freshness limits for the live sources that are declared sources: LiveEvery
// minus 1 s each. Empty when there are none.
std::map<std::string, std::chrono::seconds> LiveTTL(const Meta& m);

// Records of gathered data that render receives.

// A feed's samples aggregated into buckets.
struct FeedBuckets {
  std::vector<std::string> Labels;
  std::vector<engine::Series> Series;
  std::vector<int64_t> Counts;
  Json toJson() const;
  static vf::Result<FeedBuckets> fromJson(const Json& j);
};

struct FeedData {
  std::string Name;
  std::vector<std::string> Names;
  std::vector<double> Latest;
  int64_t LatestAt = 0;
  FeedBuckets Hour;
  FeedBuckets Day;
  std::string Error;  // omitted when empty
  bool Stale = false;
  int64_t Fails = 0;
  Json toJson() const;
  static vf::Result<FeedData> fromJson(const Json& j);
};

struct CommandRun {
  std::string ID;
  int64_t T = 0;
  std::string Trigger;
  std::map<std::string, std::string> Params;  // omitted when empty
  bool OK = false;
  int64_t ExitCode = 0;
  int64_t DurationMs = 0;
  std::map<std::string, Json> Extracted;  // omitted when empty
  Json JSON;                              // omitted when absent (null)
  std::string Stdout;                     // omitted when empty
  std::string Stderr;                     // omitted when empty
  std::string Error;                      // omitted when empty
  Json toJson() const;
  static vf::Result<CommandRun> fromJson(const Json& j);
};

struct CommandData {
  std::string ID;
  std::string Name;
  // The command task's display style and its latest run resolved for
  // display, carried as their JSON forms; omitted when absent (null).
  Json Display;
  Json Resolved;
  std::optional<CommandRun> Latest;  // omitted when absent
  std::vector<CommandRun> History;
  bool OK = false;
  std::string Error;  // omitted when empty
  Json toJson() const;
  static vf::Result<CommandData> fromJson(const Json& j);
};

}  // namespace vf::engine

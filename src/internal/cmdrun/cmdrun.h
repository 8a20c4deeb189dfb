#pragma once
// Command tasks: named local commands with typed parameters, environment,
// time limit and rules that pick fields out of their output. This header holds
// the task definition (Spec) and run record, the checks that run before any process
// starts, one execution (Execute), output extraction, and the built-in ping
// task. The runner and history live in runner.h and history.h; display styles
// in style.h.
//
// Parameter values reach a process only as environment variables or as
// single arguments after "--"; they are never spliced into a command line.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/cmdrun/style.h"

namespace vf::cmdrun {

// One declared parameter.
struct Param {
  std::string Key;
  std::string Label;
  std::string Type;  // "", "string", "number", "select", "password"
  std::string Default;
  std::string Placeholder;
  std::vector<std::string> Options;
  bool Required = false;

  Json toJson() const;
  static Result<Param> fromJson(const Json& j);
};

// One field taken from a run's output.
struct ExtractRule {
  std::string Name;
  std::string Kind;  // "json", "regex", "line", "raw"
  std::string Path;
  std::string Pattern;
  int64_t Line = 0;
  std::string Type;  // "", "string", "number", "bool"

  Json toJson() const;
  static Result<ExtractRule> fromJson(const Json& j);
};

// One command task.
struct Spec {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Shell;
  std::string Command;
  std::string WorkDir;
  StringMap Env;
  std::vector<Param> Params;
  std::vector<ExtractRule> Extract;
  int64_t Every = 0;       // seconds; 0: manual runs only
  int64_t Timeout = 0;     // seconds; 0: 15, capped at 120
  int64_t MaxHistory = 0;  // 0 or less: 200
  std::optional<DisplayStyle> Display;
  bool Builtin = false;

  // The first rule violation. Changes nothing except that it normalises the
  // display style in place.
  Result<void> Validate();
  // A deep copy (the members are values, so a copy shares nothing).
  Spec Clone() const { return *this; }
  std::chrono::seconds TimeoutDuration() const;
  int64_t MaxHistoryOrDefault() const;

  Json toJson() const;
  static Result<Spec> fromJson(const Json& j);
};

// The result of one run; also one line of a history file.
struct Record {
  std::string ID;
  std::string CommandID;
  int64_t T = 0;  // start, Unix milliseconds
  std::string Trigger;
  StringMap Params;  // password values shown as "***"
  bool OK = false;
  int64_t ExitCode = 0;  // -1 when the run ended without an exit status
  int64_t DurationMs = 0;
  std::string Stdout;
  std::string Stderr;
  std::optional<Json> JSON;
  std::map<std::string, Json> Extracted;
  std::string Error;

  // Text may hold any bytes a program printed; json::Dump writes invalid
  // UTF-8 as U+FFFD, so a history line always parses.
  Json toJson() const;
  static Result<Record> fromJson(const Json& j);
};

// The environment variable name of a parameter: "VF_PARAM_" and the key in
// upper case with separators folded to "_" ("ARG" when nothing is left).
std::string ParamEnvKey(std::string_view key);

struct ResolvedParams {
  StringMap Values;                    // what the process gets
  StringMap Display;                   // what the record shows (passwords masked)
  std::vector<std::string> Positional; // declared values in declaration order
};

// Values for the declared parameters (given value, else the default) plus any
// given value under an undeclared, non-blank key. Fails on a select value
// outside its options or a blank required value.
Result<ResolvedParams> ResolveParams(const std::vector<Param>& params, const StringMap& given);

// A copy with secret-looking env values and password defaults shown as "***".
Spec MaskSpecSecrets(const Spec& spec);

// Runs the task once and reports every outcome inside the record (never an
// error). Blocks until the process ends, its time limit passes or ctx ends;
// safe from any thread.
Record Execute(const Context& ctx, const StringMap& given, std::string_view trigger,
               Clock::time_point start, const Spec& spec);

struct Extraction {
  std::optional<Json> JSON;             // the whole output parsed, when it is an object or array
  std::map<std::string, Json> Values;   // by rule name
  std::optional<vf::Error> Err;         // a regex that did not compile; later rules not applied
};

// Applies the rules to a run's (untrimmed) standard output.
Extraction ExtractAll(std::string_view output, const std::vector<ExtractRule>& rules);

// The ping task's outside hosts: the default target, and the presets offered
// beside it (three public resolvers and a well-known web host).
std::string_view DefaultPingHost();
const std::vector<std::string_view>& PresetPingHosts();
// The built-in ping task, new on every call.
Spec BuiltinPingSpec();
DisplayStyle builtinPingDisplayStyle();
// True for the unaltered built-in ping task: its script, shell, working folder
// and environment are exactly the built-in ones.
bool IsTrustedBuiltin(const Spec& spec);
// The extra check of the ping task's resolved "host" and "count" values.
Result<void> ValidateBuiltinPingParams(const StringMap& values);

// The permission gate that the runner asks before executing a task.
using AllowExecFunc = std::function<bool(const Spec&)>;

// The application's rule for that gate: the trusted built-in task always runs,
// any other only when local command execution is switched on in the settings
// ("allowExec"). The caller reads the setting afresh for every call and must
// not call back into the runner (the runner may hold its lock).
bool AllowCommandExec(const Spec& spec, bool allowExecSetting);

}  // namespace vf::cmdrun

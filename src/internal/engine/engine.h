#pragma once
// The widget script engine: compiles a widget script, reads its metadata and
// runs its render on a context built from the data the program gathered.
//
// Scripts are pure functions of their argument. Each call of meta or render
// runs in a fresh script runtime (16 MiB of memory, no network, timers or
// imports; the one host function is the global log, capped per call as
// js::Log says), so nothing a script keeps in module variables survives from
// one call to the next. Compiling, the module's top-level code, meta and
// render each stop 3 s after the call began. meta and render must return a
// plain object; a promise is an error.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/engine/source.h"
#include "internal/engine/zoned_time.h"

namespace vf::engine {

inline constexpr size_t MemoryLimit = 16u << 20;
inline constexpr std::chrono::seconds CallTimeout{3};

// The values from which Run builds render's context.
struct RenderInput {
  ZonedTime Now;
  std::string Lang;   // "zh" or "en"; empty reads as "zh"
  std::string Theme;  // exactly "dark" selects the dark theme
  std::string OS;
  std::string Kind;  // "desktop" or "mobile"
  std::vector<std::string> Granted;
  int64_t TZOffset = 0;  // seconds east of UTC of Now's zone
  std::map<std::string, double> View;
  int64_t Page = 0;
  std::map<std::string, Json> Usage;
  std::map<std::string, FeedData> Feeds;
  std::map<std::string, CommandData> Commands;
  // Credential id to its runtime data, as JSON.
  std::map<std::string, Json> Credentials;
  std::map<std::string, std::vector<Point>> Metrics;
  std::map<std::string, Json> Settings;
  std::map<std::string, std::string> Sources;  // raw JSON answers
  std::map<std::string, engine::SourceInfo> SourceInfo;
  std::map<std::string, std::vector<HistoryPoint>> History;
  std::map<std::string, std::string> Vars;
  Json NetProbe;  // null when there is no reading
};

// What Run gives back: the result, whose Logs hold the script's log lines
// also when the call failed, and the error, if any.
struct RunOutput {
  engine::Result Result;
  std::optional<vf::Error> Err;
};

// One compiled widget script. It holds no runtime: every call starts afresh.
class Script {
 public:
  engine::Meta Meta;

  // The module exports a name "render" (whatever its value).
  bool HasRender() const { return hasRender_; }

  // Builds ctx from in, calls render(ctx) in a fresh runtime, decodes and
  // finishes the result. Stops the script 3 s after the call began or when
  // ctx ends ("interrupted: ..."). Blocks; safe from any thread.
  RunOutput Run(const vf::Context& ctx, const RenderInput& in) const;

 private:
  friend vf::Result<Script> CompileLang(const vf::Context& ctx, std::string_view name, std::string_view source,
                                        std::string_view lang);
  friend Script WithMeta(std::string_view name, std::string_view source, engine::Meta meta);
  std::string name_;
  std::string source_;
  bool hasRender_ = false;
};

// Compiles the module under name (used in errors) and calls meta({lang}).
// A syntax error comes back unchanged ("<name>:<line>:<col>: SyntaxError:
// <msg>"); any other failure as "meta(): %w". Stops 3 s after the call began
// or when ctx ends. Blocks; safe from any thread.
vf::Result<Script> CompileLang(const vf::Context& ctx, std::string_view name, std::string_view source,
                               std::string_view lang);

// The script of source whose meta was read before (by CompileLang, from the
// same source and language): its runs start with no call of meta. HasRender
// is not known and reads false.
Script WithMeta(std::string_view name, std::string_view source, engine::Meta meta);

// The JSON text of render's context: exactly the twenty keys, absent maps as
// {}. Fails when a raw source or history answer is not JSON.
vf::Result<std::string> RenderContext(const RenderInput& in);

}  // namespace vf::engine

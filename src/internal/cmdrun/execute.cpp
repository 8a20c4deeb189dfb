// One execution of a task: parameters, process description, environment,
// limits, and the record of what happened.

#include <string.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"
#include "internal/proc/proc.h"

extern char** environ;

namespace vf::cmdrun {
namespace {

constexpr size_t maxStdout = 64 << 10;
constexpr size_t maxStderr = 16 << 10;
constexpr size_t maxErrorTail = 240;

// Lower-cases the first letter of the system's description, so SIGTERM's "Terminated" becomes
// "signal: terminated". A signal without a description is shown by its number.
std::string signalText(int sig) {
  const char* d = ::sigdescr_np(sig);
  if (!d || !*d) return format("signal: signal %d", sig);
  std::string s(d);
  s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return "signal: " + s;
}

// Why a process that ran did not succeed, in the words a shell user knows.
std::string failureText(const proc::Output& out) {
  // The order ranks the causes: a signal or a positive exit code is reported even when the cancel
  // or time-limit flag is also set.
  if (out.Signal != 0) return signalText(out.Signal);
  if (out.ExitCode > 0) return format("exit status %d", out.ExitCode);
  if (out.Canceled) return Canceled.Message();
  if (out.TimedOut) return DeadlineExceeded.Message();
  return format("exit status %d", out.ExitCode);
}

}  // namespace

Result<std::vector<std::string>> splitArgs(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  char quote = 0;
  // inWord is kept apart from cur so that an empty quoted word survives: a "" b gives three words,
  // the middle one empty.
  bool escaped = false, inWord = false;
  for (size_t i = 0; i < line.size();) {
    // Steps by whole characters so that multi-byte white space is recognised; the bytes themselves
    // are copied unchanged.
    const text::DecodedRune d = text::DecodeRune(line.substr(i));
    std::string_view piece = line.substr(i, d.width);
    i += d.width;
    if (escaped) {
      cur += piece;
      escaped = false;
      inWord = true;
    } else if (piece == "\\" && quote != '\'') {
      escaped = true;
      inWord = true;
    } else if (quote) {
      if (piece.size() == 1 && piece[0] == quote) {
        quote = 0;
      } else {
        cur += piece;
      }
    } else if (piece == "'" || piece == "\"") {
      quote = piece[0];
      inWord = true;
    } else if (d.Valid() && text::IsSpace(d.r)) {
      if (inWord) words.push_back(std::exchange(cur, {}));
      inWord = false;
    } else {
      cur += piece;
      inWord = true;
    }
  }
  if (escaped || quote) return Error("引号或转义符未闭合");
  if (inWord) words.push_back(std::move(cur));
  return words;
}

Result<std::vector<std::string>> buildCmd(const std::vector<std::string>& positional, const Spec& spec) {
  std::string shell(text::TrimSpace(spec.Shell));
  // The lower-cased name serves only for comparison; any other shell is started under the name as
  // given, trimmed.
  std::string lower = text::ToLower(shell);
  if (lower == "exec") {
    auto words = VF_TRY(splitArgs(spec.Command));
    if (words.empty()) return Error("exec 命令不能为空");
    return words;
  }
  // Like "exec", this branch ignores the positional values; scripts here read parameters from the
  // environment.
  if (lower == "pwsh") return std::vector<std::string>{"pwsh", "-NoProfile", "-NonInteractive", "-Command", spec.Command};
  // The script is one argument and the values follow "--" as $1, $2, ...:
  // a value never becomes part of the script text.
  std::vector<std::string> argv{shell.empty() ? "sh" : shell, "-c", spec.Command, "--"};
  // After -c and the script, a shell takes the next argument as $0. The "--" fills that place, so
  // the first value is $1.
  argv.insert(argv.end(), positional.begin(), positional.end());
  return argv;
}

const std::string& loginPath() {
  // The static is initialised once, even with several threads calling, so later changes to PATH
  // are not seen. The first of repeated entries stays: "/a:/b:/a" becomes "/a:/b".
  static const std::string path = [] {
    const char* raw = ::getenv("PATH");
    if (!raw || !*raw) return std::string();
    std::vector<std::string> kept;
    for (std::string_view entry : text::Split(raw, ":")) {
      std::string e(text::TrimSpace(entry));
      if (e.empty() || std::find(kept.begin(), kept.end(), e) != kept.end()) continue;
      kept.push_back(std::move(e));
    }
    return text::Join(kept, ":");
  }();
  return path;
}

// Later sources replace earlier ones, so the order of the steps is the precedence: a task's own
// PATH beats the cleaned one, and parameters beat the task's env. A replaced name keeps its first
// position and appears once.
std::vector<std::pair<std::string, std::string>> buildEnv(const StringMap& specEnv, const StringMap& values) {
  std::vector<std::pair<std::string, std::string>> table;
  std::unordered_map<std::string, size_t> at;
  auto set = [&](const std::string& name, const std::string& value) {
    // table.size() is the index the new pair will get; for a known name, emplace leaves the stored
    // index alone.
    auto [it, fresh] = at.emplace(name, table.size());
    if (fresh) {
      table.emplace_back(name, value);
    } else {
      table[it->second].second = value;
    }
  };
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    set(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  if (!loginPath().empty()) set("PATH", loginPath());
  for (const auto& [name, value] : specEnv) {
    if (!text::TrimSpace(name).empty()) set(name, value);
  }
  for (const auto& [key, value] : values) {
    // Dropping the first three characters turns VF_PARAM_HOST into PARAM_HOST, and both names
    // carry the value.
    std::string name = ParamEnvKey(key);
    set(name, value);
    set(name.substr(3), value);  // PARAM_X
  }
  return table;
}

Record Execute(const Context& ctx, const StringMap& given, std::string_view trigger, Clock::time_point start,
               const Spec& original) {
  Record rec;
  rec.ID = newRecordID(start);
  rec.CommandID = original.ID;
  rec.T = UnixMs(start);
  rec.Trigger = std::string(trigger);
  // Stays -1 on every return before the process starts, and also when the time limit passes.
  rec.ExitCode = -1;

  // Validate rewrites the display style in place, so it works on a copy and the caller's task
  // stays unchanged.
  Spec spec = original.Clone();
  if (auto v = spec.Validate(); !v) {
    rec.Error = v.error().Message();
    return rec;
  }
  auto params = ResolveParams(spec.Params, given);
  if (!params) {
    rec.Error = params.error().Message();
    return rec;
  }
  // Only the masked values enter the record; the real ones go to the process. Earlier returns
  // leave Params empty.
  rec.Params = params->Display;
  if (IsTrustedBuiltin(spec)) {
    if (auto v = ValidateBuiltinPingParams(params->Values); !v) {
      rec.Error = v.error().Message();
      return rec;
    }
  }

  const auto limit = spec.TimeoutDuration();
  auto [limitCtx, cancel] = WithTimeoutCancel(ctx, limit);
  // Releases the limit context on every return path below.
  CancelGuard release(cancel);

  auto argv = buildCmd(params->Positional, spec);
  if (!argv) {
    rec.Error = argv.error().Message();
    return rec;
  }
  proc::Command cmd;
  cmd.Argv = std::move(*argv);
  cmd.Env = buildEnv(spec.Env, params->Values);
  // buildEnv has already merged in this process's environment, with its overrides applied.
  cmd.InheritEnv = false;
  if (!text::TrimSpace(spec.WorkDir).empty()) cmd.Dir = spec.WorkDir;
  cmd.MaxStdout = maxStdout;
  cmd.MaxStderr = maxStderr;

  const auto t0 = std::chrono::steady_clock::now();
  auto out = proc::Run(limitCtx, cmd);
  rec.DurationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();

  std::string_view stdoutBytes = out ? std::string_view(out->Stdout) : std::string_view();
  if (out) {
    rec.Stdout = std::string(text::TrimSpace(out->Stdout));
    rec.Stderr = std::string(text::TrimSpace(out->Stderr));
  }
  // Runs before success is judged, so a failed or timed-out run keeps the fields found in its
  // partial output. Without any process output the rules see empty text.
  Extraction ex = ExtractAll(stdoutBytes, spec.Extract);
  rec.JSON = std::move(ex.JSON);
  rec.Extracted = std::move(ex.Values);

  const bool failed = !out || out->ExitCode != 0 || out->Signal != 0 || out->TimedOut || out->Canceled;
  if (!failed) {
    rec.OK = true;
    rec.ExitCode = 0;
    // A rule's bad regex does not fail the run: OK stays true and the message is only noted.
    if (ex.Err) rec.Error = ex.Err->Message();
    return rec;
  }
  // Comes before the exit code is copied and stderr is consulted, so a timed-out run keeps -1 and
  // shows the limit.
  if (auto e = limitCtx.Err(); e && Is(*e, DeadlineExceeded)) {
    rec.Error = format("执行超时（>%ds）", static_cast<int64_t>(limit.count()));
    return rec;
  }
  if (out) rec.ExitCode = out->ExitCode;
  if (!rec.Stderr.empty()) {
    // Keeps the end of stderr, counted in bytes: with 300 bytes the message starts at offset 60.
    rec.Error = rec.Stderr.size() > maxErrorTail ? rec.Stderr.substr(rec.Stderr.size() - maxErrorTail) : rec.Stderr;
  } else {
    rec.Error = out ? failureText(*out) : out.error().Message();
  }
  return rec;
}

}  // namespace vf::cmdrun

#pragma once
// Inside the usage package: the provider types, the balance request and the
// log reader, shared by its .cpp files and tests.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "internal/usage/usage.h"

namespace vf::usage {

class claudeCode : public Provider, public Capable {
 public:
  // Never fails: unreadable folders, files and lines are skipped.
  Result<Report> Fetch(const Context& ctx, const Options& opts) const override;
  std::string ID() const override { return "claude-code"; }
  std::string Name() const override { return "Claude Code（本机日志）"; }
  bool NeedsKey() const override { return false; }
  std::vector<std::string> Needs() const override { return {"files"}; }
  std::vector<std::string> Platforms() const override { return {"desktop"}; }
};

class deepseek : public Provider {
 public:
  Result<Report> Fetch(const Context& ctx, const Options& opts) const override;
  std::string ID() const override { return "deepseek-balance"; }
  std::string Name() const override { return "DeepSeek 余额"; }
  bool NeedsKey() const override { return true; }
};

class openrouter : public Provider {
 public:
  Result<Report> Fetch(const Context& ctx, const Options& opts) const override;
  std::string ID() const override { return "openrouter-credits"; }
  std::string Name() const override { return "OpenRouter 额度"; }
  bool NeedsKey() const override { return true; }
};

class moonshot : public Provider {
 public:
  Result<Report> Fetch(const Context& ctx, const Options& opts) const override;
  std::string ID() const override { return "moonshot-balance"; }
  std::string Name() const override { return "Moonshot 余额"; }
  bool NeedsKey() const override { return true; }
};

class siliconflow : public Provider {
 public:
  Result<Report> Fetch(const Context& ctx, const Options& opts) const override;
  std::string ID() const override { return "siliconflow-balance"; }
  std::string Name() const override { return "SiliconFlow 余额"; }
  bool NeedsKey() const override { return true; }
};

// One GET of a balance address with the key as a bearer token, 15 s at most.
// Returns the decoded JSON body of a 2xx answer (cut at 1 MiB); fails with
// "请求失败：%w", "密钥不对或没有权限（HTTP <n>）", "HTTP %d" or the JSON
// reader's error.
Result<Json> getJSON(const Context& ctx, std::string_view address, std::string_view key,
                     const Options& opts);

// An amount: a number as is, a text without its "," read as a decimal float
// (0 when it is none), anything else 0.
double num(const Json* v);

// One usable log line.
struct claudeEntry {
  TimePoint Time;
  std::string Model;
  double Total = 0;
};

// The folders searched for logs when Options.Dir is empty, without repeats.
std::vector<std::string> claudeDirs();

// Reads one log file, appending the usable lines at or after cutoff whose
// message and request ids were not seen before.
void readClaudeFile(const std::filesystem::path& path, TimePoint cutoff,
                    std::unordered_set<std::string>& seen, std::vector<claudeEntry>& entries);

Report buildClaudeReport(const std::vector<claudeEntry>& entries, const Options& opts);

// Token total of the five-hour block that is open at now, else 0.
double activeBlock(const std::vector<claudeEntry>& entries, TimePoint now);

// "2006-01-02T15:04:05[.frac](Z|±hh:mm)"; false when the text is none.
bool parseRFC3339(std::string_view s, TimePoint& out);

}  // namespace vf::usage

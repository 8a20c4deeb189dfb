#pragma once
// Usage providers: how much of an AI service the user has used or has left.
// Four providers read an account balance from a vendor's REST API with the
// user's key; "claude-code" sums token usage from the coding assistant's local
// JSON-line logs. A process-wide registry, filled with the five providers on
// first use, maps ids to providers.
//
// Everything here is safe from any thread: providers are stateless and the
// registry is guarded by a reader-writer lock. Errors are Chinese texts that
// the caller translates; no key ever appears in an error.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/net/http.h"

namespace vf::usage {

using TimePoint = std::chrono::system_clock::time_point;

// The default balance addresses, HTTPS on each vendor's API host. A fetch's
// BaseURL replaces the scheme and host and keeps the path.
inline constexpr std::string_view DeepSeekBalanceURL = "https://api.deepseek.com/user/balance";
inline constexpr std::string_view OpenRouterCreditsURL = "https://openrouter.ai/api/v1/credits";
inline constexpr std::string_view MoonshotBalanceURL = "https://api.moonshot.cn/v1/users/me/balance";
inline constexpr std::string_view SiliconFlowInfoURL = "https://api.siliconflow.cn/v1/user/info";

// The inputs of one fetch; built by the caller, never stored.
struct Options {
  std::string Key;          // the user's API key
  double Budget = 0;        // in the report's unit; 0: none
  double BlockBudget = 0;   // for one five-hour block (log provider); 0: none
  TimePoint Now{};          // the report's moment; the epoch (zero) means now.
                            // Calendar windows use the process's local zone.
  std::shared_ptr<net::RoundTripper> HTTP;  // null: the process's default client
  std::string BaseURL;      // replaces scheme and host of a balance address
  std::string Dir;          // when set, the only folder searched for logs
};

struct Item {
  std::string Name;
  double Value = 0;

  Json toJson() const;
  bool operator==(const Item&) const = default;
};

struct Report {
  std::string Provider;
  std::string Name;
  std::string Unit;
  double Used = 0;
  double Limit = 0;
  double BlockLimit = 0;
  double Balance = 0;
  bool HasBalance = false;
  std::map<std::string, double> Windows;
  std::vector<Item> Models;  // empty: written as null
  std::vector<Item> Daily;   // oldest first; empty: written as null
  int64_t FetchedAt = 0;     // Unix milliseconds
  std::string Note;          // left out when empty

  Json toJson() const;
};

class Provider {
 public:
  virtual ~Provider() = default;
  // Blocks for the provider's requests or file reads; bounded by ctx.
  virtual Result<Report> Fetch(const Context& ctx, const Options& opts) const = 0;
  virtual std::string ID() const = 0;
  virtual std::string Name() const = 0;
  virtual bool NeedsKey() const = 0;
};

// A provider whose requirements are other than the network and perhaps a key.
class Capable {
 public:
  virtual ~Capable() = default;
  virtual std::vector<std::string> Needs() const = 0;
  virtual std::vector<std::string> Platforms() const = 0;
};

// Stores the provider under its ID, replacing one of the same id.
void Register(std::shared_ptr<const Provider> p);
// The provider registered under id, or null.
std::shared_ptr<const Provider> Get(std::string_view id);

// Fetches the report of the provider registered under id, stamped with the
// provider's id, name and the report's moment. Fails with
// "没有这个用量来源：<id>", "还没有填写密钥" (before any request) or the
// provider's own error. Blocks up to the provider's time limits.
Result<Report> Fetch(const Context& ctx, std::string_view id, Options opts);

// What a provider adds to a script that declares it. Both empty for an id that
// is not registered.
struct Caps {
  std::vector<std::string> Platforms;
  std::vector<std::string> Needs;
};
Caps CapsOf(std::string_view id);

}  // namespace vf::usage

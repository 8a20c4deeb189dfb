#pragma once
// Fetching the sources of a run: every source at once, answered from the
// source cache while fresh or when offline, else the main request and its
// fallbacks in order (passing over JSON error payloads while another attempt
// remains), falling back to the last good answer when all fail. Each new
// answer goes into the cache. Also the histories of past answers.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/engine/request.h"
#include "internal/engine/source.h"
#include "internal/engine/zoned_time.h"

namespace vf::engine {

// An answer as the cache holds it: when it was received and its JSON bytes.
struct CachedBody {
  Clock::time_point At;
  std::string Body;
};

// Where answers are remembered. Called from several fetch tasks at once:
// implementations must be thread-safe.
class SourceCache {
 public:
  virtual ~SourceCache() = default;
  // The latest answer under key.
  virtual std::optional<CachedBody> Get(std::string_view key) = 0;
  // Past answers under key, oldest first, at most n.
  virtual std::vector<CachedBody> History(std::string_view key, int64_t n) = 0;
  // Stores a new answer; failures are not reported. Which answers also
  // enter the history is the cache's decision.
  virtual void Put(std::string_view key, std::string_view body, Clock::time_point at) = 0;
};

struct FetchOptions {
  SourceCache* Cache = nullptr;  // none: nothing is read or stored
  // A cached answer younger than this is fresh; 0 or less: never fresh.
  std::chrono::milliseconds TTL{0};
  bool Offline = false;  // answer from the cache only
  bool Force = false;    // never take a fresh cached answer (Offline still wins)
  // Extra headers per source name, laid over every attempt of that source.
  std::map<std::string, std::map<std::string, std::string>> Headers;
  // Per source name, a freshness limit in place of TTL.
  std::map<std::string, std::chrono::seconds> LiveTTL;
  std::string Lang;       // "zh" gives Chinese offline texts, else English
  std::string CacheSalt;  // appended to every cache key when not empty
};

// The answers of a run by source name: the raw JSON answer (an object with
// the single key "error" when a source failed with nothing cached) and how
// it was obtained.
struct FetchOutcome {
  std::map<std::string, std::string> Sources;
  std::map<std::string, engine::SourceInfo> SourceInfo;
  // The sources whose fetch failed, with the error whose text their
  // SourceInfo holds (its kind tags say what failed).
  std::map<std::string, vf::Error> Failures;
};

// Fetches every request in parallel, one task per source, and returns when
// all are done. Never fails as a whole: both maps hold every requested name.
// ctx bounds every exchange; each exchange also gets 8 s unless the client
// bounds attempts itself. Blocks; safe from any thread.
FetchOutcome FetchRequests(const vf::Context& ctx, const HTTPClient& client,
                           const std::map<std::string, Request>& requests, const ZonedTime& now,
                           const FetchOptions& opts);

// The past answers of the named sources, oldest first and at most n each
// (the current answer last when it is newer than the history). keys holds
// the unsalted cache keys by source name; date templates in them are
// expanded with now. Answers are stored under the salted key, so the same
// salt must be given here as to FetchRequests. Names without a key get no
// entry; without a cache the map is empty. Blocks on the cache.
std::map<std::string, std::vector<HistoryPoint>> HistoryOf(SourceCache* cache,
                                                           const std::map<std::string, std::string>& keys,
                                                           const std::vector<std::string>& names, int64_t n,
                                                           const ZonedTime& now, std::string_view salt = "");

// The cache key of a request under a salt ("\n#salt=" and the salt).
std::string SaltedKey(std::string_view key, std::string_view salt);

}  // namespace vf::engine

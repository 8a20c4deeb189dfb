#pragma once
// Polling feeds: the retry policy of one request, and the Runner that polls a
// feed's requests in order, stores a sample per success, and keeps a health
// record per feed with a circuit breaker that pauses a failing feed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/feed/feed.h"
#include "internal/feed/mux.h"
#include "internal/feed/store.h"

namespace vf::feed {

// Waits d or until the context ends (then returns the context's error).
using SleepFunc = std::function<Result<void>(const Context& ctx, std::chrono::nanoseconds d)>;

// How one request is tried.
struct Policy {
  int64_t Attempts = 0;  // tries in all; 0 or less counts as 1
  std::chrono::nanoseconds Timeout{0};  // per try; 0 or less: none of its own
  std::chrono::nanoseconds Base{0};     // first wait, before jitter
  std::chrono::nanoseconds Max{0};      // longest wait, before jitter
  SleepFunc Sleep;                      // empty: wait on the context's clock
  std::function<double()> Rand;         // [0, 1); empty: a process-wide source

  // The wait before try n + 1 (n from 1): Base doubled per try up to Max,
  // then jittered into [d/2, d).
  std::chrono::nanoseconds Wait(int64_t n) const;

  using TryFunc = std::function<Result<std::string>(const Context& ctx)>;
  // Runs try up to Attempts times while IsRetryable allows, each under its own
  // Timeout. Blocks through the waits. When ctx ends, returns ctx's error.
  Result<std::string> Do(const Context& ctx, const TryFunc& try_) const;
};

// 3 tries of 10 s, waits from 500 ms up to 8 s.
Policy DefaultPolicy();

// Whether another try may cure err: never for a permanent mark; by status for
// an HTTP answer (5xx, 429, 408); yes for network failures and deadlines; no
// for anything else, a cancellation and file system errors included.
bool IsRetryable(const Error& err);

enum State : int64_t {
  StateNone = 0,      // never polled
  StateOK = 1,        // the last poll succeeded
  StateRetrying = 2,  // failing, the breaker not yet tripped
  StatePaused = 3,    // the breaker tripped: waiting out a growing pause
};

// The health of one feed; memory only.
struct Health {
  feed::State State = StateNone;
  int64_t Fails = 0;  // failed polls in a row
  std::string Err;    // text of the last failure
  Clock::time_point LastTry{};
  Clock::time_point LastOK{};
  Clock::time_point Next{};  // due again
  int64_t Used = 0;          // request of the last success: 0 primary, k k-th fallback
};

// "这个数据源正在获取": the feed has a poll under way.
inline const Error ErrFeedBusy = Sentinel("这个数据源正在获取");

// The breaker's pause after fails failures in a row (before jitter): the
// interval, doubled per failure past breakAfter, up to most.
std::chrono::nanoseconds BreakerPause(std::chrono::nanoseconds interval, int64_t fails, int64_t breakAfter,
                                      std::chrono::nanoseconds most);

struct RunnerOptions {
  feed::Fetcher* Fetcher = nullptr;  // borrowed; must outlive the Runner
  feed::Store* Store = nullptr;      // borrowed; must outlive the Runner
  Clock* Now = nullptr;              // borrowed; the clock of every timing rule
  int64_t BreakAfter = 0;            // failures in a row that trip the breaker; <= 0: 3
  std::chrono::nanoseconds MaxPause{0};  // longest pause before jitter; <= 0: 1 hour
  SleepFunc Sleep;                   // when set, replaces every policy's wait
};

// Polls feeds, one poll per feed at a time. All methods are safe from any
// thread; the lock is never held across a fetch, a wait or a store write.
class Runner {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Through NewRunner only.
  Runner(Key, RunnerOptions opts) : opts_(std::move(opts)) {}
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // The sources, in order, that have no health record or are due by now, and
  // are not being polled.
  std::vector<Source> Due(const std::vector<Source>& sources) const;

  // Polls one feed now: the primary request, then the fallbacks, each under
  // the feed's policy; appends the sample and records the feed's health.
  // Blocks for the whole poll. ErrFeedBusy when the feed is being polled
  // (nothing is recorded); an invalid feed is recorded as a failed poll.
  Result<Sample> Poll(const Context& ctx, const Source& src);

  using PollCallback = std::function<void(const Source&, const Result<Sample>&)>;
  // Polls every due source, at most limit at once (<= 0: one at a time), each
  // on a thread of its own; cb (may be empty) runs on that thread after the
  // poll. Returns when every poll and callback has finished.
  void PollDue(const Context& ctx, const std::vector<Source>& sources, int limit,
               const PollCallback& cb);

  // A copy of the feed's record, or the zero record.
  feed::Health Health(std::string_view id) const;
  std::string LastError(std::string_view id) const;
  // Drops the feed's health record and busy mark.
  void Forget(std::string_view id);
  // Whether the feed's data should be shown as old: it is failing, or its
  // newest sample (Unix ms, 0 for none) is more than 3 intervals old.
  bool Stale(const Source& src, int64_t newestMs) const;

 private:
  friend Result<std::unique_ptr<Runner>> NewRunner(RunnerOptions opts);

  bool begin(const std::string& id);
  void end(const std::string& id);
  void record(Clock::time_point now, int64_t used, const Result<void>& outcome,
              const Source& src);
  int64_t breakAfter() const;
  std::chrono::nanoseconds maxPause() const;

  const RunnerOptions opts_;
  mutable std::mutex mu_;  // guards health_ and busy_
  std::map<std::string, feed::Health, std::less<>> health_;
  std::set<std::string, std::less<>> busy_;
};

// A runner over opts; fails when Fetcher, Store or Now is missing.
Result<std::unique_ptr<Runner>> NewRunner(RunnerOptions opts);

}  // namespace vf::feed

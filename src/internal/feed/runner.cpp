/*
 * Turns a feed's settings into a retry policy, runs its requests under that policy and keeps the
 * outcome. Poll marks the feed busy, tries the requests in order until one yields numbers, stores
 * them and lets record set the health and the next due time. PollDue picks its feeds with Due and
 * runs Poll for them on a bounded number of threads. One mutex guards the health and busy maps,
 * held for short lookups and updates but not around a fetch or a store write.
 */
#include "internal/feed/runner.h"

#include <algorithm>
#include <random>
#include <semaphore>
#include <thread>

#include "internal/base/format.h"
#include "internal/feed/feed_internal.h"

namespace vf::feed {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// The process-wide uniform source of jitter, [0, 1).
double uniform() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

}  // namespace

Policy DefaultPolicy() {
  Policy p;
  p.Attempts = 3;
  p.Timeout = seconds(10);
  p.Base = std::chrono::milliseconds(500);
  p.Max = seconds(8);
  return p;
}

Policy Source::Policy() const {
  // Written feed::Policy because inside this member the plain name finds the function, not the
  // type.
  feed::Policy p = DefaultPolicy();
  if (Timeout > 0) p.Timeout = seconds(Timeout);
  if (Retries < 0) p.Attempts = 1;
  // Retries counts the tries after the first and is capped at 6: 2 gives 3 tries, 50 gives 7. Zero
  // keeps the default 3.
  if (Retries > 0) p.Attempts = std::min<int64_t>(Retries, 6) + 1;
  return p;
}

bool IsRetryable(const Error& err) {
  if (IsPermanent(err)) return false;
  if (int status = HTTPStatusOf(err); status != 0) {
    return status >= 500 || status == 429 || status == 408;
  }
  if (IsNetwork(err)) return true;
  return Is(err, DeadlineExceeded);
}

Result<void> sleep(const Context& ctx, nanoseconds d) {
  if (ctx.WaitFor(std::chrono::duration_cast<Context::Clock::duration>(d))) {
    return ctx.Err().value_or(Canceled);
  }
  return Ok();
}

nanoseconds Policy::Wait(int64_t n) const {
  nanoseconds d = Base;
  while (n > 1 && d < Max) {
    d *= 2;
    n--;
  }
  // Doubling can overshoot: Base 3 s with Max 8 s goes 3, 6, 12, and this brings it back to 8.
  // With Max at zero the loop does not run and the wait stays at Base.
  if (Max > nanoseconds::zero() && d > Max) d = Max;
  const nanoseconds half = d / 2;
  const double r = Rand ? Rand() : uniform();
  return half + nanoseconds(static_cast<int64_t>(r * static_cast<double>(half.count())));
}

Result<std::string> Policy::Do(const Context& ctx, const TryFunc& try_) const {
  const SleepFunc& wait = Sleep ? Sleep : SleepFunc(sleep);
  const int64_t tries = Attempts <= 0 ? 1 : Attempts;
  for (int64_t i = 1;; i++) {
    Result<std::string> r = [&] {
      if (Timeout <= nanoseconds::zero()) return try_(ctx);
      auto [tryCtx, cancel] = WithTimeoutCancel(ctx, Timeout);
      CancelGuard release(cancel);
      return try_(tryCtx);
    }();
    if (r) return r;
    // Must come before IsRetryable, which would take the caller's own expired deadline for one
    // worth another try.
    if (auto e = ctx.Err()) return *e;  // the caller's end, not the try's
    if (i >= tries || !IsRetryable(r.error())) return r.error();
    VF_TRY(wait(ctx, Wait(i)));
  }
}

Result<std::unique_ptr<Runner>> NewRunner(RunnerOptions opts) {
  if (!opts.Fetcher || !opts.Store || !opts.Now) {
    return Error("feed: runner needs a fetcher, a store and a clock");
  }
  return std::make_unique<Runner>(Runner::Key{}, std::move(opts));
}

std::vector<Source> Runner::Due(const std::vector<Source>& sources) const {
  const Clock::time_point now = opts_.Now->Now();
  std::vector<Source> out;
  std::lock_guard lock(mu_);
  for (const Source& s : sources) {
    if (busy_.contains(s.ID)) continue;
    auto it = health_.find(s.ID);
    if (it == health_.end() || it->second.Next <= now) out.push_back(s);
  }
  return out;
}

Result<Sample> Runner::Poll(const Context& ctx, const Source& src) {
  // Read once, before the fetch, so the sample's time and the next due time count from the start
  // of the poll however long the retries take.
  const Clock::time_point now = opts_.Now->Now();
  if (auto valid = src.Validate(); !valid) {
    record(now, 0, valid, src);
    return valid.error();
  }
  if (!begin(src.ID)) return ErrFeedBusy;
  // Made after begin has succeeded, so a refused poll cannot clear the mark of the one under way.
  // It fires after record has run, so Due does not see the feed free with its old Next.
  struct End {
    Runner* r;
    const std::string& id;
    ~End() { r->end(id); }
  } endGuard{this, src.ID};

  feed::Policy policy = src.Policy();
  if (opts_.Sleep) policy.Sleep = opts_.Sleep;
  const std::vector<feed::Request> reqs = src.Requests();
  std::optional<Error> last;
  for (size_t i = 0; i < reqs.size(); i++) {
    auto body = policy.Do(ctx, [&](const Context& tryCtx) { return opts_.Fetcher->Fetch(tryCtx, reqs[i]); });
    Result<std::vector<double>> nums =
        body ? src.Extract.Numbers(*body) : Result<std::vector<double>>(body.error());
    if (nums) {
      Sample s{UnixMs(now), std::move(*nums)};
      // A failed write ends the poll as a failure, without trying the fallbacks.
      auto stored = opts_.Store->Append(src.ID, s);
      record(now, static_cast<int64_t>(i), stored, src);
      if (!stored) return stored.error();
      return s;
    }
    if (ctx.Done()) {
      last = nums.error();
      break;
    }
    last = i == 0 ? nums.error() : Errorf("备用请求 %d：%w", i, nums.error());
  }
  record(now, 0, *last, src);
  return *last;
}

void Runner::PollDue(const Context& ctx, const std::vector<Source>& sources, int limit,
                     const PollCallback& cb) {
  // The threads hold references into due, so it must stay unchanged until they are joined. A feed
  // listed twice stays twice: polled at the same moment, one copy gets ErrFeedBusy.
  const std::vector<Source> due = Due(sources);
  std::counting_semaphore<> slots(limit <= 0 ? 1 : limit);
  std::vector<std::jthread> tasks;
  tasks.reserve(due.size());
  for (const Source& src : due) {
    // Blocks the caller until a slot is free. The slot comes back after the callback, so a slow
    // callback delays the next feed.
    slots.acquire();
    tasks.emplace_back([this, &ctx, &cb, &slots, &src] {
      Result<Sample> r = Poll(ctx, src);
      if (cb) cb(src, r);
      slots.release();
    });
  }
  tasks.clear();  // joins every task
}

feed::Health Runner::Health(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = health_.find(id);
  return it == health_.end() ? feed::Health{} : it->second;
}

std::string Runner::LastError(std::string_view id) const { return Health(id).Err; }

void Runner::Forget(std::string_view id) {
  std::lock_guard lock(mu_);
  if (auto it = health_.find(id); it != health_.end()) health_.erase(it);
  if (auto it = busy_.find(id); it != busy_.end()) busy_.erase(it);
}

bool Runner::Stale(const Source& src, int64_t newestMs) const {
  if (Health(src.ID).Fails > 0) return true;
  if (newestMs == 0) return false;
  return opts_.Now->Now() - FromUnixMs(newestMs) > seconds(3 * src.Interval());
}

bool Runner::begin(const std::string& id) {
  std::lock_guard lock(mu_);
  return busy_.insert(id).second;
}

void Runner::end(const std::string& id) {
  std::lock_guard lock(mu_);
  busy_.erase(id);
}

// With a 60 s interval and breakAfter 3, the third failure pauses 60 s and the fifth 240 s.
// Doubling stops once most is reached, so a long run of failures cannot overflow.
nanoseconds BreakerPause(nanoseconds interval, int64_t fails, int64_t breakAfter, nanoseconds most) {
  nanoseconds pause = interval;
  for (int64_t k = breakAfter; k < fails && pause < most; k++) pause *= 2;
  return std::min(pause, most);
}

int64_t Runner::breakAfter() const { return opts_.BreakAfter <= 0 ? 3 : opts_.BreakAfter; }

nanoseconds Runner::maxPause() const {
  return opts_.MaxPause <= nanoseconds::zero() ? nanoseconds(std::chrono::hours(1)) : opts_.MaxPause;
}

void Runner::record(Clock::time_point now, int64_t used, const Result<void>& outcome,
                    const Source& src) {
  const nanoseconds interval = seconds(src.Interval());
  std::lock_guard lock(mu_);
  feed::Health& h = health_[src.ID];
  h.LastTry = now;
  if (outcome) {
    h.State = StateOK;
    h.Fails = 0;
    h.Err.clear();
    h.LastOK = now;
    h.Used = used;
    h.Next = now + interval;
    return;
  }
  h.Fails++;
  h.Err = outcome.error().Message();
  h.State = StateRetrying;
  h.Next = now + interval;
  if (h.Fails < breakAfter()) return;
  // The breaker trips: the pause doubles with each failure past the count, up
  // to maxPause, plus up to a tenth of jitter so paused feeds spread out.
  h.State = StatePaused;
  nanoseconds pause = BreakerPause(interval, h.Fails, breakAfter(), maxPause());
  // Added after the cap, so a 3600 s pause can stretch to just under 3960 s.
  pause += nanoseconds(static_cast<int64_t>(uniform() * static_cast<double>(pause.count()) / 10));
  h.Next = now + pause;
}

}  // namespace vf::feed

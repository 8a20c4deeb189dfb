/*
 * Answers a script's requests for usage and network readings from two in-memory caches, and calls
 * a collector only when no usable reading is held. Both follow the same path: look up under the
 * mutex, collect with the mutex released, then lock again to store. They differ on failure: usage
 * stores the error in place of the old reading, while the probe falls back to an older good one
 * and marks it stale. Age is measured from the time passed in by the caller, not from when the
 * collector finished.
 */
#include "app/inputs.h"

#include "internal/base/format.h"
#include "look/tr.h"

namespace vf {
namespace {

using namespace std::chrono_literals;

// Failures expire sooner than good readings, so a provider that recovers is asked again after 20 s
// instead of 90 s.
constexpr auto usageTTL = 90s, usageErrTTL = 20s;
constexpr auto probeTTL = 60s, probeErrTTL = 15s;
constexpr auto usageDeadline = 25s, probeDeadline = 15s;

// The probe's clock: every reading is stamped with the time of the run.
class fixedClock : public Clock {
 public:
  explicit fixedClock(time_point at) : at_(at) {}
  time_point Now() const override { return at_; }

 private:
  time_point at_;
};

Json errorRecord(const std::string& text) { return Json{{"error", text}}; }

}  // namespace

usageCache::usageCache(store::Store& st, std::shared_ptr<net::RoundTripper> client, fetchFunc fetch)
    : store_(st), client_(std::move(client)), fetch_(std::move(fetch)) {}

// A repeated id is looked up once. The ids are read one after another, so several misses add up
// their waiting times.
std::map<std::string, Json> usageCache::usageInput(const Context& ctx, const std::vector<std::string>& ids,
                                                   Clock::time_point now) {
  std::map<std::string, Json> out;
  for (const std::string& id : ids) {
    if (!out.contains(id)) out[id] = usageReport(ctx, id, now);
  }
  return out;
}

// Translates a copy after the cache lookup, so a change of language shows at once without a new
// fetch.
Json usageCache::usageReport(const Context& ctx, std::string_view id, Clock::time_point now) {
  Json r = usageReportRaw(ctx, id, now);
  for (const char* key : {"note", "error"}) {
    if (r.is_object() && r.contains(key) && r[key].is_string()) r[key] = trMsg(r[key].get<std::string>());
  }
  return r;
}

Json usageCache::usageReportRaw(const Context& ctx, std::string_view id, Clock::time_point now) {
  {
    std::lock_guard lock(mu_);
    if (auto it = entries_.find(id); it != entries_.end()) {
      // The record itself tells a failure from a success: an "error" key selects the shorter
      // lifetime.
      const bool failed = it->second.report.is_object() && it->second.report.contains("error");
      if (now - it->second.at < (failed ? usageErrTTL : usageTTL)) return it->second.report;
    }
  }
  const store::Settings set = store_.Settings();
  store::UsageConfig cfg;
  if (auto it = set.Usage.find(std::string(id)); it != set.Usage.end()) cfg = it->second;
  Json record;
  // The local-log provider reads files, not the network, so offline mode
  // does not stop it.
  if (!set.Offline || id == "claude-code") {
    usage::Options opts{
        .Key = cfg.Key, .Budget = cfg.Budget, .BlockBudget = cfg.BlockBudget, .Now = now, .HTTP = client_};
    auto report = fetch_(WithTimeout(ctx, usageDeadline), id, std::move(opts));
    record = report ? report->toJson() : errorRecord(report.error().Message());
  } else {
    // Stored below like any other failure, so it can still be returned for up to 20 s after
    // offline mode ends.
    record = errorRecord(tr("离线模式：不请求网络"));
  }
  std::lock_guard lock(mu_);
  entries_[std::string(id)] = {now, record};
  return record;
}

void usageCache::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

std::string netProbeKey(const engine::NetProbeConfig& cfg) {
  // Zero or negative rounds become 12, so a block that omits them shares its reading with one that
  // asks for 12.
  return format("r=%d|risk=%v|split=%v", cfg.Rounds > 0 ? cfg.Rounds : int64_t(12), cfg.WantRisk(), cfg.WantSplit());
}

netProbeCache::netProbeCache(store::Store& st, runFunc run) : store_(st), run_(std::move(run)) {
  if (!run_) {
    run_ = [](const Context& ctx, const netprobe::Config& cfg, std::shared_ptr<net::RoundTripper> client,
              const Clock& clock) { return netprobe::Run(ctx, cfg, std::move(client), &clock, {}); };
  }
}

// Takes mu_ itself, and std::mutex is not recursive, so it must not be called with the lock held;
// netProbeInput calls it between its two locked blocks.
std::shared_ptr<net::RoundTripper> netProbeCache::probeClient() {
  std::lock_guard lock(mu_);
  if (!client_) {
    net::ClientOptions o;
    o.Timeout = 10s;
    o.UseEnvironmentProxy = true;  // loopback hosts never go through a proxy
    client_ = std::make_shared<net::Client>(o);
  }
  return client_;
}

runEnv::probeReading netProbeCache::netProbeInput(const Context& ctx, const engine::NetProbeConfig& cfg, bool forced,
                                                  Clock::time_point now) {
  const bool offline = store_.Settings().Offline;
  const std::string key = netProbeKey(cfg);
  std::optional<netProbeEntry> entry;
  {
    std::lock_guard lock(mu_);
    // Copied out, so the reading stays usable as a fallback after the lock is released, even if
    // the map is cleared during the probe.
    if (auto it = entries_.find(key); it != entries_.end()) entry = it->second;
  }
  const auto atMs = [](const netProbeEntry& e) { return UnixMs(e.at); };
  const auto good = [](const netProbeEntry& e) { return e.err.empty() && !e.data.empty() && !e.data.is_null(); };

  // Comes before the freshness test, so offline mode overrides forced and serves a good reading of
  // any age.
  if (offline) {
    if (entry && good(*entry)) return {entry->data, atMs(*entry), true};
    return {errorRecord(tr("离线模式")), 0, false};
  }
  if (!forced && entry && now - entry->at < (entry->err.empty() ? probeTTL : probeErrTTL)) {
    return {entry->err.empty() ? entry->data : errorRecord(entry->err), atMs(*entry), false};
  }

  netprobe::Config pc;
  pc.Rounds = cfg.Rounds;  // the collector reads 0 or less as 12 and caps at 20
  pc.IncludeRisk = cfg.WantRisk();
  pc.IncludeSplit = cfg.WantSplit();
  // Makes the report's FetchedAt equal the stored time, so a reading carries the same time when
  // fresh and when cached.
  const fixedClock clock(now);
  netprobe::Report report = run_(WithTimeout(ctx, probeDeadline), pc, probeClient(), clock);

  // Returns without storing, so the failure does not replace the good reading or renew its age.
  if (!report.Error.empty() && entry && good(*entry)) return {entry->data, atMs(*entry), true};
  Json data = report.toJson();
  {
    std::lock_guard lock(mu_);
    // The error text is kept beside the data because it selects the lifetime and the form of the
    // answer on later lookups.
    entries_[key] = {now, data, report.Error};
  }
  if (!report.Error.empty()) return {errorRecord(report.Error), report.FetchedAt, false};
  return {std::move(data), report.FetchedAt, false};
}

void netProbeCache::forgetNetProbe() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

}  // namespace vf

#pragma once
// The readings a script gets besides its sources: AI-API usage per provider
// id (ctx.usage) and the network probe (ctx.netprobe). Each is kept in a
// small cache with its own lifetime, so many cards and frequent runs cost one
// collector request: a usage reading 90 s (a failed one 20 s), a probe 60 s
// (a failed one 15 s). Offline mode asks no network.
//
// THREAD SAFETY: run workers call these several at once. Each cache's mutex
// guards only its map (and the probe's client) and is never held while a
// collector runs; two runs that miss at once both fetch and the later store
// wins. Records are handed out as copies.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/render_context.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/json.h"
#include "internal/engine/meta.h"
#include "internal/net/http.h"
#include "internal/netprobe/netprobe.h"
#include "internal/store/store.h"
#include "internal/usage/usage.h"

namespace vf {

class usageCache {
 public:
  using fetchFunc = std::function<Result<usage::Report>(const Context&, std::string_view id, usage::Options)>;

  // Reads the settings through st; fetches with client (the application's,
  // with its 10 s limit) through fetch (the usage collector).
  usageCache(store::Store& st, std::shared_ptr<net::RoundTripper> client, fetchFunc fetch = usage::Fetch);
  usageCache(const usageCache&) = delete;
  usageCache& operator=(const usageCache&) = delete;

  // The translated record of each provider id.
  std::map<std::string, Json> usageInput(const Context& ctx, const std::vector<std::string>& ids,
                                         Clock::time_point now);
  // The record with its "note" and "error" texts in the interface language.
  Json usageReport(const Context& ctx, std::string_view id, Clock::time_point now);
  // The record as cached: the report's JSON form, or {"error": text}.
  // Blocks up to 25 s on a miss.
  Json usageReportRaw(const Context& ctx, std::string_view id, Clock::time_point now);
  // Drops every reading (a manual refresh of a script that reads usage).
  void clear();

 private:
  struct usageEntry {
    Clock::time_point at;
    Json report;
  };

  store::Store& store_;
  std::shared_ptr<net::RoundTripper> client_;
  fetchFunc fetch_;
  std::mutex mu_;  // guards entries_
  std::map<std::string, usageEntry, std::less<>> entries_;
};

// "r=%d|risk=%v|split=%v": scripts whose probe blocks give one key share a reading.
std::string netProbeKey(const engine::NetProbeConfig& cfg);

class netProbeCache {
 public:
  using runFunc = std::function<netprobe::Report(const Context&, const netprobe::Config&,
                                                 std::shared_ptr<net::RoundTripper>, const Clock&)>;

  // Reads the settings through st; probes through run (the collector).
  explicit netProbeCache(store::Store& st, runFunc run = {});
  netProbeCache(const netProbeCache&) = delete;
  netProbeCache& operator=(const netProbeCache&) = delete;

  // The reading for the probe block: the record, its fetch time (Unix ms)
  // and whether it is an older reading shown in place of a failed or
  // offline one. forced probes even when a fresh reading exists. Blocks up
  // to 15 s on a miss.
  runEnv::probeReading netProbeInput(const Context& ctx, const engine::NetProbeConfig& cfg, bool forced,
                                     Clock::time_point now);
  // The probe's HTTP client, made on first use and kept: proxies from the
  // environment except for loopback hosts, 10 s per request.
  std::shared_ptr<net::RoundTripper> probeClient();
  // Drops every reading.
  void forgetNetProbe();

 private:
  struct netProbeEntry {
    Clock::time_point at;
    Json data;
    std::string err;
  };

  store::Store& store_;
  runFunc run_;
  std::mutex mu_;  // guards entries_ and client_
  std::map<std::string, netProbeEntry> entries_;
  std::shared_ptr<net::RoundTripper> client_;
};

}  // namespace vf

#pragma once
// The network probe: how this machine reaches the internet right now. One
// call to Run finds the exit IP that outside echo services see (the hero IP)
// with its location, network property and risk profile, measures a latency
// series to each probe target, optionally runs split-routing tests (which
// exit IP each of a list of sites sees), and lists the distinct exit IPs of
// those tests. Everything ends in one Report; nothing is kept between runs.
//
// Every outside address (echo pages, trace pages, geolocation and risk
// services, probe and split targets) comes from Endpoints and Config, whose
// empty fields take the public defaults named in lookup.cpp and probe.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/net/http.h"

namespace vf::netprobe {

// The addresses of one run. An empty field takes its default; a caller can
// replace any single service but cannot switch one off.
struct Endpoints {
  std::string EchoSecondary;   // secondary HTML IP-echo page
  std::string EchoPrimary;     // primary HTML IP-echo page
  std::string EchoJSON;        // JSON IP-echo service
  std::string GeoIPBase;       // primary geolocation; the IP is appended
  std::string IPRiskBase;      // risk service; the IP is appended
  std::string GeoFallback1;    // first geolocation fallback; the IP is appended
  std::string GeoFallback2;    // second geolocation fallback; the IP is appended
  std::string FallbackTrace;   // CDN trace page asked when no echo answered
  std::string NeteaseURL;      // default address of the "netease" split method
  std::string BytedanceURL;    // default address of the "bytedance" split method
  std::string CFTraceHostFmt;  // trace address of a domain, one %s for it
};

// The risk profile of an IP, under the risk service's own keys.
struct IPRisk {
  std::string IP;
  std::string CIDR;
  int64_t ASN = 0;
  std::string ASOrganization;
  std::string CompanyType;
  std::string CompanyName;
  std::optional<bool> IsResidential;
  bool IsDatacenter = false;
  bool IsVPN = false;
  bool IsProxy = false;
  bool IsTor = false;
  bool IsCrawler = false;
  bool IsAbuser = false;
  bool IsMobile = false;
  std::string AbuserScore;
  std::string DatacenterName;
  std::string Timezone;
  std::string RDNS;
  std::string Country;
  std::string CountryCode;
  std::string Region;
  std::string City;

  Json toJson() const;
  // Fails on any value of the wrong type.
  static Result<IPRisk> fromJson(const Json& j);
  bool operator==(const IPRisk&) const = default;
};

struct ProbeTarget {
  std::string Name;
  std::string EnName;
  std::string Icon;
  std::string Flag;  // lower-case country code
  std::string Tag;   // "domestic" or "international" in the defaults
  std::string URL;

  Json toJson() const;
  static Result<ProbeTarget> fromJson(const Json& j);
  bool operator==(const ProbeTarget&) const = default;
};

struct ProbeResult {
  std::string Name;
  std::string EnName;
  std::string Icon;
  std::string Flag;
  std::string Tag;
  std::string URL;
  int64_t MedianMs = -1;  // -1 when no round succeeded
  int64_t MinMs = -1;
  int64_t MaxMs = -1;
  int64_t Success = 0;
  int64_t Total = 0;           // the configured round count
  std::vector<int64_t> Dots;   // one per configured round; -1: failed or not run

  Json toJson() const;
  bool operator==(const ProbeResult&) const = default;
};

struct SplitTarget {
  std::string Name;
  std::string Icon;
  std::string Type;      // "domestic" or "international" in the defaults
  std::string Category;
  std::string Method;    // "netease", "bytedance", anything else: CDN trace
  std::string Domain;    // host whose trace page is read
  std::string URL;       // address asked by the header methods

  Json toJson() const;
  static Result<SplitTarget> fromJson(const Json& j);
  bool operator==(const SplitTarget&) const = default;
};

struct SplitResult {
  std::string Name;
  std::string Icon;
  std::string Type;
  std::string Category;
  std::string IP;
  std::string CountryCode;
  std::string GeoZH;
  std::string GeoEN;
  int64_t LatencyMs = -1;
  std::string Status;  // "ok" or "error"
  std::string Error;

  Json toJson() const;
  bool operator==(const SplitResult&) const = default;
};

struct HeroIP {
  std::string IP;
  std::string CountryCode;
  std::string Country;
  std::string Region;
  std::string City;
  std::string ISP;
  std::string GeoZH;
  std::string GeoEN;
  std::string Source;
  std::string PropertyZH;
  std::string PropertyEN;
  std::optional<IPRisk> Risk;

  Json toJson() const;
  bool operator==(const HeroIP&) const = default;
};

struct ExitIP {
  std::string IP;
  std::string CountryCode;
  std::string Country;
  std::string Region;
  std::string City;
  std::string ISP;
  std::string GeoZH;
  std::string GeoEN;
  std::string PropertyZH;
  std::string PropertyEN;
  int64_t Count = 0;
  std::vector<std::string> Sites;
  std::optional<IPRisk> Risk;

  Json toJson() const;
  bool operator==(const ExitIP&) const = default;
};

struct Config {
  int64_t Rounds = 0;  // below 1: 12; above 20: 20
  bool IncludeRisk = false;
  bool IncludeSplit = false;
  std::vector<ProbeTarget> Probes;  // empty: DefaultProbes()
  std::vector<SplitTarget> Splits;  // empty: DefaultSplits(), when IncludeSplit

  Json toJson() const;
  static Result<Config> fromJson(const Json& j);
};

struct Report {
  int64_t FetchedAt = 0;  // Unix milliseconds
  bool Stale = false;
  std::string Error;      // "network probe failed" when the run learned nothing
  HeroIP Hero;
  std::vector<ProbeResult> Probes;
  std::vector<ExitIP> Exits;                       // written as [] when empty
  std::optional<std::vector<SplitResult>> Splits;  // null when no split test ran

  Json toJson() const;
};

// The six default latency targets, a fresh list on every call.
std::vector<ProbeTarget> DefaultProbes();
// The eighteen default split targets, a fresh list on every call.
std::vector<SplitTarget> DefaultSplits();

// Runs one probe. client null: a new client with a 10 s limit per request
// that takes proxies from the environment (never for loopback); clock null:
// the system clock, which serves only for FetchedAt. Never fails: every
// failure is folded into the report. Blocks until all of its own tasks have
// ended, at most about as long as ctx allows; safe from many threads at once.
Report Run(const Context& ctx, const Config& cfg, std::shared_ptr<net::RoundTripper> client,
           const Clock* clock, const Endpoints& endpoints);

// The proxy for an outgoing request: none (direct) for an absent request, a
// request without an address or a loopback host; otherwise what the process
// environment names (HTTPS_PROXY, HTTP_PROXY, NO_PROXY and their lower-case
// forms), none when it names nothing, an error for an unusable proxy address.
Result<std::optional<std::string>> ProxyFunc(const net::Request* req);

}  // namespace vf::netprobe

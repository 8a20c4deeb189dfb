#pragma once
// Inside the netprobe package: the outside lookups, the text rules, the
// latency and split measurements, shared by its .cpp files and tests.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/netprobe/netprobe.h"

namespace vf::netprobe {

using std::chrono::milliseconds;

// Sent with every request of the probe.
inline constexpr std::string_view userAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/136.0.0.0 Safari/537.36";

// Labels of the services that a location text came from.
inline constexpr std::string_view primaryEchoLabel = "IP138";
inline constexpr std::string_view secondaryEchoLabel = "ToolLu";
inline constexpr std::string_view combinedEchoLabel = "IP138 / ToolLu";
inline constexpr std::string_view jsonEchoLabel = "IPIP";
inline constexpr std::string_view traceLabel = "Cloudflare CN";
inline constexpr std::string_view geoIPLabel = "GeoIP";

// The time rules of one run. Tests shrink them; Run uses the defaults.
struct Timing {
  milliseconds EchoLimit{5000};
  milliseconds LookupLimit{4000};  // trace page, HEAD answer, geolocation step, risk
  milliseconds ProbeBudget{4200};  // everything of one probe target
  milliseconds WarmupLimit{1800};
  milliseconds RoundLimit{1500};
  milliseconds RoundPace{45};      // least time from one round's start to the next
  milliseconds RetryPause{250};    // before the second pass of failed split tests
};

struct geoCandidate {
  std::string ip;
  std::string geo;  // as the service wrote it; may be empty
  std::string source;
  bool operator==(const geoCandidate&) const = default;
};

struct geoData {
  std::string Country;
  std::string Region;
  std::string City;
  std::string ISP;
  std::string CountryCode;  // lower case
  bool operator==(const geoData&) const = default;
};

Endpoints resolveEndpoints(Endpoints ep);
// The default of NeteaseURL, which decides whether a run replaced it.
std::string defaultNeteaseURL();
std::string defaultBytedanceURL();

// GET with the browser User-Agent within limit. The body of a 2xx answer, at
// most 256 KiB of it; "HTTP <status line>" for any other status; the
// transport's error when no answer came.
Result<std::string> fetchTextBody(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                  milliseconds limit);

// The first dotted quad in text that is an IPv4 address, or "".
std::string firstValidIPv4(std::string_view text);

std::optional<geoCandidate> fetchEchoPrimary(const Context& ctx, net::RoundTripper& client,
                                             std::string_view url, const Timing& t = {});
std::optional<geoCandidate> fetchEchoSecondary(const Context& ctx, net::RoundTripper& client,
                                               std::string_view url, const Timing& t = {});
std::optional<geoCandidate> fetchEchoJSON(const Context& ctx, net::RoundTripper& client,
                                          std::string_view url, const Timing& t = {});

struct traceAnswer {
  std::string ip;
  std::string loc;  // lower case; may be empty
};
// Reads "ip=" and "loc=" of a CDN trace page; "missing ip in trace" without ip.
Result<traceAnswer> fetchCFTraceURL(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                    const Timing& t = {});

// HEAD of url; the IP in the first of headerNames that holds one, whatever
// the status; "header missing IP" when none does.
Result<std::string> detectHeadIP(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                 const std::vector<std::string>& headerNames, const Timing& t = {});

std::optional<geoData> lookupGeo(const Context& ctx, net::RoundTripper& client, std::string_view ip,
                                 const Endpoints& ep, const Timing& t = {});
std::optional<IPRisk> lookupRisk(const Context& ctx, net::RoundTripper& client, std::string_view ip,
                                 const Endpoints& ep, const Timing& t = {});

bool matchesCCPrefix(const std::vector<std::string>& aliases, std::string_view text);
// The location text and its label.
std::pair<std::string, std::string> pickValidatedGeo(const std::optional<geoData>& geo,
                                                     const std::vector<geoCandidate>& candidates);
std::string buildZHGeoFromParts(std::string_view code, std::string_view country, std::string_view region,
                                std::string_view city, std::string_view isp);
std::string joinUniqueParts(std::string_view country, std::string_view region, std::string_view city,
                            std::string_view isp);
// The Chinese and the English property text.
std::pair<std::string, std::string> formatProperty(const std::optional<IPRisk>& risk);

// The aliases of a lower-case country code (empty for a code not in the table).
const std::vector<std::string>& countryAliases(std::string_view code);

// The three echo services at once, then the trace page when none answered.
struct exitIPAnswers {
  std::optional<geoCandidate> primary, secondary, json, trace;
};
exitIPAnswers runExitIPTask(const Context& ctx, net::RoundTripper& client, const Endpoints& ep,
                            const Timing& t);

// The same transport, never following redirects.
std::shared_ptr<net::RoundTripper> noRedirectClient(std::shared_ptr<net::RoundTripper> client);

// Milliseconds to any answer (at least 1), or -1.
int64_t singlePing(const Context& ctx, net::RoundTripper& client, std::string_view url, milliseconds limit);
ProbeResult runProbeTarget(const Context& ctx, net::RoundTripper& client, int rounds,
                           const ProbeTarget& target, const Timing& t = {});
ProbeResult finalizeProbe(std::vector<int64_t> latencies, ProbeResult r);
void runSplitTests(const Context& ctx, net::RoundTripper& client, const std::vector<SplitTarget>& targets,
                   std::vector<SplitResult>& results, const Endpoints& ep, const Timing& t = {});
SplitResult runOneSplit(const Context& ctx, net::RoundTripper& client, const Endpoints& ep,
                        const SplitTarget& target, const Timing& t = {});

// Run with its time rules given.
Report runWithTiming(const Context& ctx, const Config& cfg, std::shared_ptr<net::RoundTripper> client,
                     const Clock* clock, const Endpoints& endpoints, const Timing& t);

bool isLoopbackHost(std::string_view host);

}  // namespace vf::netprobe

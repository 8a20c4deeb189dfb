// One probe run: the tasks, the merging of their answers into the report,
// and the proxy choice of the probe's transports.

#include <arpa/inet.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/url.h"
#include "internal/netprobe/netprobe_internal.h"

namespace vf::netprobe {

namespace {

using namespace std::chrono_literals;

// The two lookups succeed or fail independently, so either part may be absent; risk is also absent
// when the run did not ask for it.
struct ipEnrichment {
  std::optional<geoData> geo;
  std::optional<IPRisk> risk;
};

// The address shown as the hero, with the answers that named that same address. An empty ip means
// that no source answered.
struct heroChoice {
  std::string ip;
  std::string label;
  std::vector<geoCandidate> candidates;
};

// Primary and secondary are preferred, then the json answer, then the trace. If the first two name
// the same address, the hero gets the combined label and both as candidates. If they differ, the
// primary wins and stands alone, because the location given by the secondary belongs to another
// address.
heroChoice chooseHero(const exitIPAnswers& a) {
  heroChoice h;
  if (a.primary && a.secondary) {
    h.ip = a.primary->ip;
    if (a.primary->ip == a.secondary->ip) {
      h.label = std::string(combinedEchoLabel);
      h.candidates = {*a.primary, *a.secondary};
    } else {
      h.label = a.primary->source;
      h.candidates = {*a.primary};
    }
  } else if (const auto* first = a.primary ? &*a.primary : a.secondary ? &*a.secondary : a.json ? &*a.json : nullptr) {
    h.ip = first->ip;
    h.label = first->source;
    h.candidates = {*first};
  } else if (a.trace) {
    // Reached only when the other three are absent. The trace adds no candidate, so its hero
    // relies on the later lookups for a location.
    h.ip = a.trace->ip;
    h.label = a.trace->source;
  }
  // The json answer supports a hero found by others if it names the same address. The label check
  // keeps it from being listed twice when it was itself the choice.
  if (a.json && !h.ip.empty() && a.json->ip == h.ip && h.label != jsonEchoLabel) {
    h.candidates.push_back(*a.json);
  }
  return h;
}

// Looks up every IP at once, geolocation and risk side by side.
std::map<std::string, ipEnrichment> enrich(const Context& ctx, net::RoundTripper& client,
                                           const std::vector<std::string>& ips, bool includeRisk,
                                           const Endpoints& ep, const Timing& t) {
  std::map<std::string, ipEnrichment> out;
  std::mutex mu;  // guards out
  {
    // Leaving this block joins the threads, so the map is complete and no longer shared when it is
    // returned.
    std::vector<std::jthread> tasks;
    tasks.reserve(ips.size());
    for (const auto& ip : ips) {
      tasks.emplace_back([&, ip] {
        ipEnrichment e;
        {
          // The risk thread writes e.risk while this one writes e.geo, two separate members. The
          // inner block joins it before e is moved into the map.
          std::jthread risk;
          if (includeRisk) risk = std::jthread([&] { e.risk = lookupRisk(ctx, client, ip, ep, t); });
          e.geo = lookupGeo(ctx, client, ip, ep, t);
        }
        std::lock_guard lock(mu);
        out[ip] = std::move(e);
      });
    }
  }
  return out;
}

// Geolocation data is preferred for the place, and risk data steps in only when there is none. The
// Chinese text comes from pickValidatedGeo, which may also supply a label that replaces the source
// of the address.
HeroIP buildHero(const heroChoice& choice, const ipEnrichment& en) {
  HeroIP h;
  auto [geoText, geoLabel] = pickValidatedGeo(en.geo, choice.candidates);
  auto [propZH, propEN] = formatProperty(en.risk);
  h.IP = choice.ip;
  h.Source = geoLabel.empty() ? choice.label : geoLabel;
  h.GeoZH = geoText;
  h.PropertyZH = propZH;
  h.PropertyEN = propEN;
  h.Risk = en.risk;
  if (en.geo) {
    const geoData& g = *en.geo;
    h.GeoEN = joinUniqueParts(g.Country, g.Region, g.City, g.ISP);
    h.CountryCode = g.CountryCode;
    h.Country = g.Country;
    h.Region = g.Region;
    h.City = g.City;
    h.ISP = g.ISP;
  } else if (en.risk) {
    const IPRisk& r = *en.risk;
    h.CountryCode = text::ToLower(r.CountryCode);
    h.Country = r.Country;
    h.Region = r.Region;
    h.City = r.City;
    h.ISP = r.ASOrganization;
    if (h.GeoEN.empty()) h.GeoEN = joinUniqueParts(r.Country, r.Region, r.City, r.ASOrganization);
    // A text picked from the candidates stays; the risk data only fills a gap.
    if (h.GeoZH.empty()) {
      h.GeoZH = buildZHGeoFromParts(h.CountryCode, r.Country, r.Region, r.City, r.ASOrganization);
    }
  }
  if (h.GeoEN.empty()) h.GeoEN = h.GeoZH;
  return h;
}

// Two empty texts stay empty, and two filled ones are left alone.
void fillEachOther(std::string& zh, std::string& en) {
  if (zh.empty()) zh = en;
  else if (en.empty()) en = zh;
}

// Helpers that decide whether an address goes through the environment's proxy.
std::string envAny(const char* upper, const char* lower) {
  // A variable that is set but empty counts as unset, so the lower-case name is still tried.
  if (const char* v = std::getenv(upper); v && *v) return v;
  if (const char* v = std::getenv(lower); v && *v) return v;
  return "";
}

// Fills 4 bytes of out for IPv4 and 16 for IPv6, so callers must look at v4 before they compare.
// Cutting the zone turns fe80::1%eth0 into fe80::1, which inet_pton can read.
bool parseIP(std::string_view s, unsigned char out[16], bool& v4) {
  std::string str(s);
  if (auto pct = str.find('%'); pct != std::string::npos) str.resize(pct);  // zone
  if (inet_pton(AF_INET, str.c_str(), out) == 1) {
    v4 = true;
    return true;
  }
  v4 = false;
  return inet_pton(AF_INET6, str.c_str(), out) == 1;
}

// Whether host:port is exempt from proxies under a NO_PROXY list.
bool exemptByNoProxy(std::string_view host, std::string_view port, std::string_view list) {
  // Expects host in lower case, as ProxyFunc passes it, because only the entries are lowered here.
  // The first matching entry decides.
  for (std::string_view raw : text::Split(list, ",")) {
    std::string entry = text::ToLower(text::TrimSpace(raw));
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // CIDR block.
    if (auto slash = entry.find('/'); slash != std::string::npos) {
      unsigned char net[16], addr[16];
      bool netV4 = false, addrV4 = false;
      int bits = std::atoi(entry.c_str() + slash + 1);
      // A host name cannot match a block, and IPv4 and IPv6 are not compared with each other; such
      // an entry is skipped and the next one tried.
      if (!parseIP(std::string_view(entry).substr(0, slash), net, netV4) || !parseIP(host, addr, addrV4) ||
          netV4 != addrV4) {
        continue;
      }
      const int total = netV4 ? 32 : 128;
      if (bits < 0 || bits > total) continue;
      bool match = true;
      for (int b = 0; b < bits && match; ++b) {
        const int mask = 0x80 >> (b % 8);
        match = (net[b / 8] & mask) == (addr[b / 8] & mask);
      }
      if (match) return true;
      continue;
    }
    std::string entryHost = entry;
    std::string entryPort;
    // Only a single colon separates a port; an entry with several is an IPv6 address and stays
    // whole.
    if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon) {
      entryHost = entry.substr(0, colon);
      entryPort = entry.substr(colon + 1);
    }
    unsigned char ipBuf[16];
    bool v4 = false;
    // Addresses are compared as bytes, so different spellings of one IPv6 address are equal. An
    // entry that is an address is not tried as a name suffix afterwards.
    if (parseIP(entryHost, ipBuf, v4)) {
      unsigned char hostBuf[16];
      bool hv4 = false;
      if (parseIP(host, hostBuf, hv4) && hv4 == v4 && std::equal(ipBuf, ipBuf + (v4 ? 4 : 16), hostBuf) &&
          (entryPort.empty() || entryPort == port)) {
        return true;
      }
      continue;
    }
    // Turns *.example.com into .example.com, which covers subdomains but not the name itself. A
    // plain example.com covers both. The leading dot keeps notexample.com from matching as a
    // suffix.
    if (entryHost.starts_with("*.")) entryHost.erase(0, 1);
    const bool matchHost = !entryHost.starts_with('.');
    if (matchHost) entryHost = "." + entryHost;
    const bool hostMatches = (matchHost && host == std::string_view(entryHost).substr(1)) ||
                             std::string_view(host).ends_with(entryHost);
    if (hostMatches && (entryPort.empty() || entryPort == port)) return true;
  }
  return false;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (host.empty()) return false;
  const std::string h = text::ToLower(host);
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  unsigned char buf[16];
  bool v4 = false;
  if (!parseIP(h, buf, v4)) return false;
  if (v4) return buf[0] == 127;
  static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(mappedPrefix, mappedPrefix + 12, buf)) return buf[12] == 127;
  for (int i = 0; i < 15; ++i) {
    if (buf[i] != 0) return false;
  }
  return buf[15] == 1;
}

// An empty optional means a direct connection, which is also the result for a null request, an
// unreadable URL, or a scheme other than http and https.
Result<std::optional<std::string>> ProxyFunc(const net::Request* req) {
  if (!req || req->URL.empty()) return std::optional<std::string>();
  auto u = net::ParseURL(req->URL);
  if (!u) return std::optional<std::string>();
  const std::string host = text::ToLower(text::TrimSpace(u->Hostname()));
  if (isLoopbackHost(host)) return std::optional<std::string>();

  std::string proxy;
  // The scheme's usual port is filled in below, so a NO_PROXY entry such as example.com:443 also
  // matches an https URL that names no port.
  std::string port = u->Port();
  if (u->Scheme == "https") {
    proxy = envAny("HTTPS_PROXY", "https_proxy");
    if (port.empty()) port = "443";
  } else if (u->Scheme == "http") {
    proxy = envAny("HTTP_PROXY", "http_proxy");
    if (port.empty()) port = "80";
  }
  if (proxy.empty()) return std::optional<std::string>();
  if (exemptByNoProxy(host, port, envAny("NO_PROXY", "no_proxy"))) return std::optional<std::string>();

  // A proxy written without a scheme is an http proxy.
  auto p = net::ParseURL(proxy);
  // The host is checked too, because a bare name:port may parse with the name taken for the
  // scheme.
  if (!p || p->Scheme.empty() || p->Host.empty()) {
    if (auto withScheme = net::ParseURL("http://" + proxy)) return std::optional<std::string>(withScheme->String());
  }
  if (!p) return Errorf("invalid proxy address %q: %w", proxy, p.error());
  return std::optional<std::string>(p->String());
}

Report Run(const Context& ctx, const Config& cfg, std::shared_ptr<net::RoundTripper> client,
           const Clock* clock, const Endpoints& endpoints) {
  return runWithTiming(ctx, cfg, std::move(client), clock, endpoints, Timing{});
}

// Collects answers in parallel first, then merges them on the calling thread. Looking up locations
// has to wait for the exit and split tasks, since only they reveal the addresses. A null clock or
// client is replaced by a default.
Report runWithTiming(const Context& ctx, const Config& cfg, std::shared_ptr<net::RoundTripper> client,
                     const Clock* clock, const Endpoints& endpoints, const Timing& t) {
  // 1. Defaults.
  const Clock& clk = clock ? *clock : SystemClock();
  if (!client) {
    net::ClientOptions o;
    o.Timeout = 10s;
    o.UseEnvironmentProxy = true;  // the same choice as ProxyFunc: never for loopback
    client = std::make_shared<net::Client>(o);
  }
  const Endpoints ep = resolveEndpoints(endpoints);
  const std::vector<ProbeTarget> probes = cfg.Probes.empty() ? DefaultProbes() : cfg.Probes;
  std::vector<SplitTarget> splits;
  if (cfg.IncludeSplit) splits = cfg.Splits.empty() ? DefaultSplits() : cfg.Splits;
  // For example, 0 gives 12, 5 stays 5 and 25 gives 20. The limits are tested before the cast, so
  // a huge value cannot overflow the int.
  const int rounds = cfg.Rounds < 1 ? 12 : cfg.Rounds > 20 ? 20 : static_cast<int>(cfg.Rounds);

  // 2. The report's slots.
  Report rep;
  rep.FetchedAt = clk.NowMs();
  // Sized before any task starts, so the threads can write by index without a lock and without the
  // vector moving.
  rep.Probes.resize(probes.size());
  if (cfg.IncludeSplit) rep.Splits.emplace(splits.size());

  // 3. Exit IP, probes and split tests side by side; every task writes only its own slots.
  exitIPAnswers answers;
  {
    // The closing brace joins both threads, and only then may answers and the report be read.
    std::jthread exitTask([&] { answers = runExitIPTask(ctx, *client, ep, t); });
    std::jthread probeTask([&] {
      // Declared before the threads that use it, so it is destroyed after they have been joined.
      auto direct = noRedirectClient(client);
      std::vector<std::jthread> targets;
      targets.reserve(probes.size());
      for (size_t i = 0; i < probes.size(); ++i) {
        targets.emplace_back([&, i] { rep.Probes[i] = runProbeTarget(ctx, *direct, rounds, probes[i], t); });
      }
    });
    // Runs on the calling thread while the two tasks above work beside it.
    if (cfg.IncludeSplit && !splits.empty()) runSplitTests(ctx, *client, splits, *rep.Splits, ep, t);
  }

  // 4. The hero.
  const heroChoice hero = chooseHero(answers);
  // The trimmed form is the key for lookups and comparisons; the hero itself shows the address as
  // it was received.
  const std::string heroKey = text::Trimmed(hero.ip);

  // 5. Distinct IPs, the hero's first.
  std::vector<std::string> ips;
  std::set<std::string> seen;
  auto addIP = [&](const std::string& ip) {
    if (!ip.empty() && seen.insert(ip).second) ips.push_back(ip);
  };
  addIP(heroKey);
  // A failed split gets an empty key, which keeps it out of both the lookups and the exits.
  auto splitKey = [](const SplitResult& s) { return s.Status == "ok" ? text::Trimmed(s.IP) : std::string(); };
  if (rep.Splits) {
    for (const auto& s : *rep.Splits) addIP(splitKey(s));
  }

  // 6. Geolocation and risk of every IP.
  std::map<std::string, ipEnrichment> found = enrich(ctx, *client, ips, cfg.IncludeRisk, ep, t);
  auto enrichmentOf = [&](const std::string& ip) {
    auto it = found.find(ip);
    return it == found.end() ? ipEnrichment{} : it->second;
  };

  // 7. The hero's texts.
  if (!hero.ip.empty()) rep.Hero = buildHero(hero, enrichmentOf(heroKey));

  // 8. The split results' locations, and the exits in order of first appearance.
  std::vector<std::string> exitOrder;
  std::map<std::string, std::vector<std::string>> sites;
  std::map<std::string, std::string> exitCountry;
  if (rep.Splits) {
    for (auto& s : *rep.Splits) {
      const std::string key = splitKey(s);
      if (key.empty()) continue;
      const ipEnrichment en = enrichmentOf(key);
      // This test has to come before the next line, because sites[key] creates the entry and the
      // address would no longer look new.
      if (!sites.contains(key)) exitOrder.push_back(key);
      sites[key].push_back(s.Name);
      std::string& cc = exitCountry[key];
      // Keeps the first country code reported by a split test, before geolocation may overwrite
      // the one in s.
      if (cc.empty() && !s.CountryCode.empty()) cc = s.CountryCode;
      if (en.geo) {
        const geoData& g = *en.geo;
        // Geolocation overrides the code from the split test, whereas risk data below only fills a
        // missing one.
        if (!g.CountryCode.empty()) {
          s.CountryCode = g.CountryCode;
          if (cc.empty()) cc = g.CountryCode;
        }
        s.GeoEN = joinUniqueParts(g.Country, g.Region, g.City, g.ISP);
        s.GeoZH = buildZHGeoFromParts(s.CountryCode, g.Country, g.Region, g.City, g.ISP);
      } else if (en.risk) {
        const IPRisk& r = *en.risk;
        if (s.CountryCode.empty()) s.CountryCode = text::ToLower(r.CountryCode);
        s.GeoEN = joinUniqueParts(r.Country, r.Region, r.City, r.ASOrganization);
        s.GeoZH = buildZHGeoFromParts(s.CountryCode, r.Country, r.Region, r.City, r.ASOrganization);
      }
      fillEachOther(s.GeoZH, s.GeoEN);
    }
  }

  // 9. One exit per distinct split IP.
  for (const auto& key : exitOrder) {
    const ipEnrichment en = enrichmentOf(key);
    ExitIP e;
    e.IP = key;
    e.CountryCode = exitCountry[key];
    std::tie(e.PropertyZH, e.PropertyEN) = formatProperty(en.risk);
    e.Sites = sites[key];
    e.Count = static_cast<int64_t>(e.Sites.size());
    e.Risk = en.risk;
    if (en.geo) {
      const geoData& g = *en.geo;
      if (!g.CountryCode.empty()) e.CountryCode = g.CountryCode;
      e.Country = g.Country;
      e.Region = g.Region;
      e.City = g.City;
      e.ISP = g.ISP;
    } else if (en.risk) {
      const IPRisk& r = *en.risk;
      if (e.CountryCode.empty()) e.CountryCode = text::ToLower(r.CountryCode);
      e.Country = r.Country;
      e.Region = r.Region;
      e.City = r.City;
      e.ISP = r.ASOrganization;
    }
    // With neither lookup there is no place to describe, though the country code from the split
    // test remains.
    if (en.geo || en.risk) {
      e.GeoEN = joinUniqueParts(e.Country, e.Region, e.City, e.ISP);
      e.GeoZH = buildZHGeoFromParts(e.CountryCode, e.Country, e.Region, e.City, e.ISP);
    }
    // The hero may have taken its text from a candidate answer, so an exit with the same address
    // borrows it when its own is empty.
    if (key == heroKey && !rep.Hero.GeoZH.empty() && e.GeoZH.empty()) e.GeoZH = rep.Hero.GeoZH;
    fillEachOther(e.GeoZH, e.GeoEN);
    rep.Exits.push_back(std::move(e));
  }

  // 10. Nothing learned at all.
  const bool anyRound = std::any_of(rep.Probes.begin(), rep.Probes.end(),
                                    [](const ProbeResult& p) { return p.Success > 0; });
  // One answered round, one exit or a hero is enough to leave the error empty; partial failures
  // show only in their own records.
  if (hero.ip.empty() && rep.Exits.empty() && !anyRound) rep.Error = "network probe failed";
  return rep;
}

}  // namespace vf::netprobe

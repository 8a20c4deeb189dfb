// JSON forms of the probe's records. Reports reach widget scripts as they
// are written here, so keys, order and null-versus-[] are part of the contract.

#include "internal/netprobe/netprobe.h"

namespace vf::netprobe {

namespace {

using json::OmitEmpty;

// One list of fields serves both directions: toJson passes it to Write and fromJson to Read, so a
// renamed key changes both at once. The parameters are generic because x is const when writing and
// mutable when reading. The keys mix camel case and underscores, and scripts depend on that
// spelling. Only ip is written even when empty.
constexpr auto ipRiskFields = [](auto& c, auto& x) {
  c.Field("ip", x.IP)
      .Field("cidr", x.CIDR, OmitEmpty)
      .Field("asn", x.ASN, OmitEmpty)
      .Field("asOrganization", x.ASOrganization, OmitEmpty)
      .Field("company_type", x.CompanyType, OmitEmpty)
      .Field("company_name", x.CompanyName, OmitEmpty)
      .Field("isResidential", x.IsResidential, OmitEmpty)
      .Field("is_datacenter", x.IsDatacenter, OmitEmpty)
      .Field("is_vpn", x.IsVPN, OmitEmpty)
      .Field("is_proxy", x.IsProxy, OmitEmpty)
      .Field("is_tor", x.IsTor, OmitEmpty)
      .Field("is_crawler", x.IsCrawler, OmitEmpty)
      .Field("is_abuser", x.IsAbuser, OmitEmpty)
      .Field("is_mobile", x.IsMobile, OmitEmpty)
      .Field("abuser_score", x.AbuserScore, OmitEmpty)
      .Field("datacenter_name", x.DatacenterName, OmitEmpty)
      .Field("timezone", x.Timezone, OmitEmpty)
      .Field("rdns", x.RDNS, OmitEmpty)
      .Field("country", x.Country, OmitEmpty)
      .Field("countryCode", x.CountryCode, OmitEmpty)
      .Field("region", x.Region, OmitEmpty)
      .Field("city", x.City, OmitEmpty);
};
// The name and url are written even when blank; the labels between them vanish when empty.
constexpr auto probeTargetFields = [](auto& c, auto& x) {
  c.Field("name", x.Name)
      .Field("enName", x.EnName, OmitEmpty)
      .Field("icon", x.Icon, OmitEmpty)
      .Field("flag", x.Flag, OmitEmpty)
      .Field("tag", x.Tag, OmitEmpty)
      .Field("url", x.URL);
};
// A target is described by a domain or by a url depending on its method, so both may be left out,
// while type and method are written in any case.
constexpr auto splitTargetFields = [](auto& c, auto& x) {
  c.Field("name", x.Name)
      .Field("icon", x.Icon, OmitEmpty)
      .Field("type", x.Type)
      .Field("category", x.Category, OmitEmpty)
      .Field("method", x.Method)
      .Field("domain", x.Domain, OmitEmpty)
      .Field("url", x.URL, OmitEmpty);
};
// Leaving out empty values loses nothing for a run: rounds below 1 become 12, and an empty list of
// probes or splits selects the defaults, just as an absent key would.
constexpr auto configFields = [](auto& c, auto& x) {
  c.Field("rounds", x.Rounds, OmitEmpty)
      .Field("includeRisk", x.IncludeRisk, OmitEmpty)
      .Field("includeSplit", x.IncludeSplit, OmitEmpty)
      .Field("probes", x.Probes, OmitEmpty)
      .Field("splits", x.Splits, OmitEmpty);
};

// Where an address is: the keys a hero and an exit address share, in order.
template <class T>
json::Writer& putPlace(json::Writer& w, const T& x) {
  // The ip is written even when blank, so a report without a hero still carries that key. The
  // caller's writer is returned by reference, which lets the caller chain its own keys after the
  // shared ones.
  return w.Put("ip", x.IP)
      .PutOmitEmpty("countryCode", x.CountryCode)
      .PutOmitEmpty("country", x.Country)
      .PutOmitEmpty("region", x.Region)
      .PutOmitEmpty("city", x.City)
      .PutOmitEmpty("isp", x.ISP)
      .PutOmitEmpty("geoZh", x.GeoZH)
      .PutOmitEmpty("geoEn", x.GeoEN);
}

}  // namespace

Json IPRisk::toJson() const { return json::Write(*this, ipRiskFields); }

// Uses the same field list as toJson, so what is written can be read back under the same keys.
Result<IPRisk> IPRisk::fromJson(const Json& j) { return json::Read<IPRisk>(j, "IPRisk", ipRiskFields); }

Json ProbeTarget::toJson() const { return json::Write(*this, probeTargetFields); }

Result<ProbeTarget> ProbeTarget::fromJson(const Json& j) {
  return json::Read<ProbeTarget>(j, "ProbeTarget", probeTargetFields);
}

// Starts with the keys of ProbeTarget in the same order and then adds the figures. Those are
// written unconditionally, because 0 successes and the -1 of a target without answers are
// meaningful values.
Json ProbeResult::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .PutOmitEmpty("enName", EnName)
      .PutOmitEmpty("icon", Icon)
      .PutOmitEmpty("flag", Flag)
      .PutOmitEmpty("tag", Tag)
      .Put("url", URL)
      .Put("medianMs", MedianMs)
      .Put("minMs", MinMs)
      .Put("maxMs", MaxMs)
      .Put("success", Success)
      .Put("total", Total)
      .Put("dots", Dots)
      .Done();
}

Json SplitTarget::toJson() const { return json::Write(*this, splitTargetFields); }

Result<SplitTarget> SplitTarget::fromJson(const Json& j) {
  return json::Read<SplitTarget>(j, "SplitTarget", splitTargetFields);
}

// The status and latency are present for failures too. A failed test has an error and no ip, and
// the empty ones among these keys are left out.
Json SplitResult::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .PutOmitEmpty("icon", Icon)
      .Put("type", Type)
      .PutOmitEmpty("category", Category)
      .PutOmitEmpty("ip", IP)
      .PutOmitEmpty("countryCode", CountryCode)
      .PutOmitEmpty("geoZh", GeoZH)
      .PutOmitEmpty("geoEn", GeoEN)
      .Put("latencyMs", LatencyMs)
      .Put("status", Status)
      .PutOmitEmpty("error", Error)
      .Done();
}

Json HeroIP::toJson() const {
  // The writer needs a name here, since putPlace takes a non-const reference and a temporary would
  // not bind to it.
  json::Writer w;
  return putPlace(w, *this)
      .PutOmitEmpty("source", Source)
      .PutOmitEmpty("propertyZh", PropertyZH)
      .PutOmitEmpty("propertyEn", PropertyEN)
      .PutOmitEmpty("risk", Risk)
      .Done();
}

// Shares the place keys with the hero but has no source. The count and sites are written in any
// case, and risk only if a lookup produced one.
Json ExitIP::toJson() const {
  json::Writer w;
  return putPlace(w, *this)
      .PutOmitEmpty("propertyZh", PropertyZH)
      .PutOmitEmpty("propertyEn", PropertyEN)
      .Put("count", Count)
      .Put("sites", Sites)
      .PutOmitEmpty("risk", Risk)
      .Done();
}

Json Config::toJson() const { return json::Write(*this, configFields); }

Result<Config> Config::fromJson(const Json& j) { return json::Read<Config>(j, "Config", configFields); }

// Hero, probes, exits and splits keep their keys even when nothing was found; only error is
// dropped when empty. Exits go through PutArray while the other lists use Put, and swapping the
// two could change null into [] or back for scripts.
Json Report::toJson() const {
  return json::Writer()
      .Put("fetchedAt", FetchedAt)
      .Put("stale", Stale)
      .PutOmitEmpty("error", Error)
      .Put("hero", Hero)
      .Put("probes", Probes)
      .PutArray("exits", Exits)
      .Put("splits", Splits)  // a test that ran and found nothing is [], one that did not run null
      .Done();
}

}  // namespace vf::netprobe

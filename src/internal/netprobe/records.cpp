// JSON forms of the probe's records. Reports reach widget scripts as they
// are written here, so keys, order and null-versus-[] are part of the contract.

#include "internal/netprobe/netprobe.h"

namespace vf::netprobe {

namespace {

Result<void> wantObject(const Json& j, std::string_view what) {
  if (j.is_object()) return Ok();
  return Error("json: cannot unmarshal " + std::string(j.type_name()) + " into " + std::string(what));
}

}  // namespace

Json IPRisk::toJson() const {
  json::Writer w;
  w.Put("ip", IP)
      .PutOmitEmpty("cidr", CIDR)
      .PutOmitEmpty("asn", ASN)
      .PutOmitEmpty("asOrganization", ASOrganization)
      .PutOmitEmpty("company_type", CompanyType)
      .PutOmitEmpty("company_name", CompanyName)
      .PutOmitEmpty("isResidential", IsResidential)
      .PutOmitEmpty("is_datacenter", IsDatacenter)
      .PutOmitEmpty("is_vpn", IsVPN)
      .PutOmitEmpty("is_proxy", IsProxy)
      .PutOmitEmpty("is_tor", IsTor)
      .PutOmitEmpty("is_crawler", IsCrawler)
      .PutOmitEmpty("is_abuser", IsAbuser)
      .PutOmitEmpty("is_mobile", IsMobile)
      .PutOmitEmpty("abuser_score", AbuserScore)
      .PutOmitEmpty("datacenter_name", DatacenterName)
      .PutOmitEmpty("timezone", Timezone)
      .PutOmitEmpty("rdns", RDNS)
      .PutOmitEmpty("country", Country)
      .PutOmitEmpty("countryCode", CountryCode)
      .PutOmitEmpty("region", Region)
      .PutOmitEmpty("city", City);
  return std::move(w).Done();
}

Result<IPRisk> IPRisk::fromJson(const Json& j) {
  VF_TRY(wantObject(j, "IPRisk"));
  IPRisk r;
  VF_TRY(json::Reader(j, "IPRisk")
             .Get("ip", r.IP)
             .Get("cidr", r.CIDR)
             .Get("asn", r.ASN)
             .Get("asOrganization", r.ASOrganization)
             .Get("company_type", r.CompanyType)
             .Get("company_name", r.CompanyName)
             .Get("isResidential", r.IsResidential)
             .Get("is_datacenter", r.IsDatacenter)
             .Get("is_vpn", r.IsVPN)
             .Get("is_proxy", r.IsProxy)
             .Get("is_tor", r.IsTor)
             .Get("is_crawler", r.IsCrawler)
             .Get("is_abuser", r.IsAbuser)
             .Get("is_mobile", r.IsMobile)
             .Get("abuser_score", r.AbuserScore)
             .Get("datacenter_name", r.DatacenterName)
             .Get("timezone", r.Timezone)
             .Get("rdns", r.RDNS)
             .Get("country", r.Country)
             .Get("countryCode", r.CountryCode)
             .Get("region", r.Region)
             .Get("city", r.City)
             .Status());
  return r;
}

Json ProbeTarget::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .PutOmitEmpty("enName", EnName)
      .PutOmitEmpty("icon", Icon)
      .PutOmitEmpty("flag", Flag)
      .PutOmitEmpty("tag", Tag)
      .Put("url", URL)
      .Done();
}

Result<ProbeTarget> ProbeTarget::fromJson(const Json& j) {
  VF_TRY(wantObject(j, "ProbeTarget"));
  ProbeTarget t;
  VF_TRY(json::Reader(j, "ProbeTarget")
             .Get("name", t.Name)
             .Get("enName", t.EnName)
             .Get("icon", t.Icon)
             .Get("flag", t.Flag)
             .Get("tag", t.Tag)
             .Get("url", t.URL)
             .Status());
  return t;
}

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

Json SplitTarget::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .PutOmitEmpty("icon", Icon)
      .Put("type", Type)
      .PutOmitEmpty("category", Category)
      .Put("method", Method)
      .PutOmitEmpty("domain", Domain)
      .PutOmitEmpty("url", URL)
      .Done();
}

Result<SplitTarget> SplitTarget::fromJson(const Json& j) {
  VF_TRY(wantObject(j, "SplitTarget"));
  SplitTarget t;
  VF_TRY(json::Reader(j, "SplitTarget")
             .Get("name", t.Name)
             .Get("icon", t.Icon)
             .Get("type", t.Type)
             .Get("category", t.Category)
             .Get("method", t.Method)
             .Get("domain", t.Domain)
             .Get("url", t.URL)
             .Status());
  return t;
}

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
  return json::Writer()
      .Put("ip", IP)
      .PutOmitEmpty("countryCode", CountryCode)
      .PutOmitEmpty("country", Country)
      .PutOmitEmpty("region", Region)
      .PutOmitEmpty("city", City)
      .PutOmitEmpty("isp", ISP)
      .PutOmitEmpty("geoZh", GeoZH)
      .PutOmitEmpty("geoEn", GeoEN)
      .PutOmitEmpty("source", Source)
      .PutOmitEmpty("propertyZh", PropertyZH)
      .PutOmitEmpty("propertyEn", PropertyEN)
      .PutOmitEmpty("risk", Risk)
      .Done();
}

Json ExitIP::toJson() const {
  return json::Writer()
      .Put("ip", IP)
      .PutOmitEmpty("countryCode", CountryCode)
      .PutOmitEmpty("country", Country)
      .PutOmitEmpty("region", Region)
      .PutOmitEmpty("city", City)
      .PutOmitEmpty("isp", ISP)
      .PutOmitEmpty("geoZh", GeoZH)
      .PutOmitEmpty("geoEn", GeoEN)
      .PutOmitEmpty("propertyZh", PropertyZH)
      .PutOmitEmpty("propertyEn", PropertyEN)
      .Put("count", Count)
      .Put("sites", Sites)
      .PutOmitEmpty("risk", Risk)
      .Done();
}

Json Config::toJson() const {
  return json::Writer()
      .PutOmitEmpty("rounds", Rounds)
      .PutOmitEmpty("includeRisk", IncludeRisk)
      .PutOmitEmpty("includeSplit", IncludeSplit)
      .PutOmitEmpty("probes", Probes)
      .PutOmitEmpty("splits", Splits)
      .Done();
}

Result<Config> Config::fromJson(const Json& j) {
  VF_TRY(wantObject(j, "Config"));
  Config c;
  VF_TRY(json::Reader(j, "Config")
             .Get("rounds", c.Rounds)
             .Get("includeRisk", c.IncludeRisk)
             .Get("includeSplit", c.IncludeSplit)
             .Get("probes", c.Probes)
             .Get("splits", c.Splits)
             .Status());
  return c;
}

Json Report::toJson() const {
  json::Writer w;
  w.Put("fetchedAt", FetchedAt)
      .Put("stale", Stale)
      .PutOmitEmpty("error", Error)
      .Put("hero", Hero)
      .Put("probes", Probes)
      .PutArray("exits", Exits);
  if (Splits) w.PutArray("splits", *Splits);
  else w.Put("splits", nullptr);
  return std::move(w).Done();
}

}  // namespace vf::netprobe

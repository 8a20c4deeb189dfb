// The probe's outside information services (IP echo, CDN trace, geolocation,
// risk) and the rules that turn their answers into report texts.

#include <arpa/inet.h>
#include <re2/re2.h>

#include <thread>
#include <unordered_map>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/url.h"
#include "internal/netprobe/netprobe_internal.h"

namespace vf::netprobe {

namespace {

// The default outside services, all in one place. Any of them can be
// replaced per run through Endpoints.
const Endpoints& defaultEndpoints() {
  static const Endpoints ep{
      .EchoSecondary = "https://ip.tool.lu/",
      .EchoPrimary = "https://2025.ip138.com/",
      .EchoJSON = "https://myip.ipip.net/json",
      .GeoIPBase = "https://ipcheck.ing/api/geoip/",
      .IPRiskBase = "https://ipcheck.ing/api/iprisk/",
      .GeoFallback1 = "https://api.ip.sb/geoip/",
      .GeoFallback2 = "https://ipwho.is/",
      .FallbackTrace = "https://www.cloudflare-cn.com/cdn-cgi/trace",
      .NeteaseURL = "https://static.ws.126.net/163/f2e/www/index20170701/images/sprite_tv.png",
      .BytedanceURL = "https://lf3-static.bytednsdoc.com/500b-bench.jpg",
      .CFTraceHostFmt = "https://%s/cdn-cgi/trace",
  };
  return ep;
}

constexpr size_t maxTextBody = 256 << 10;
// The transport fails a body beyond its cap instead of cutting it; it is
// allowed more than we keep so that a long page is cut, not lost.
constexpr int64_t transportTextCap = 4 << 20;
constexpr int64_t maxDiscardedBody = 4 << 10;

const RE2& dottedQuad() {
  static const RE2 re(R"(\b(\d{1,3}(?:\.\d{1,3}){3})\b)");
  return re;
}
const RE2& primaryLocation() {
  static const RE2 re("来自：([^<\r\n]+)");
  return re;
}
const RE2& secondaryLocation() {
  static const RE2 re("归属地：([^\r\n]+)");
  return re;
}

struct country {
  std::string code;
  std::vector<std::string> aliases;
  std::string zh;
};

const std::vector<country>& countryTable() {
  static const std::vector<country> table = {
      {"cn", {"中国"}, "中国"},
      {"hk", {"香港", "中国香港"}, "中国香港"},
      {"mo", {"澳门", "中国澳门"}, "中国澳门"},
      {"tw", {"台湾", "中国台湾"}, "中国台湾"},
      {"jp", {"日本"}, "日本"},
      {"kr", {"韩国"}, "韩国"},
      {"sg", {"新加坡"}, "新加坡"},
      {"my", {"马来西亚"}, "马来西亚"},
      {"th", {"泰国"}, "泰国"},
      {"vn", {"越南"}, "越南"},
      {"id", {"印度尼西亚", "印尼"}, "印度尼西亚"},
      {"ph", {"菲律宾"}, "菲律宾"},
      {"in", {"印度"}, "印度"},
      {"pk", {"巴基斯坦"}, "巴基斯坦"},
      {"bd", {"孟加拉"}, "孟加拉国"},
      {"ir", {"伊朗"}, "伊朗"},
      {"il", {"以色列"}, "以色列"},
      {"ae", {"阿联酋", "阿拉伯联合酋长国"}, "阿联酋"},
      {"sa", {"沙特"}, "沙特"},
      {"tr", {"土耳其"}, "土耳其"},
      {"us", {"美国"}, "美国"},
      {"ca", {"加拿大"}, "加拿大"},
      {"mx", {"墨西哥"}, "墨西哥"},
      {"br", {"巴西"}, "巴西"},
      {"ar", {"阿根廷"}, "阿根廷"},
      {"cl", {"智利"}, "智利"},
      {"gb", {"英国"}, "英国"},
      {"ie", {"爱尔兰"}, "爱尔兰"},
      {"fr", {"法国"}, "法国"},
      {"de", {"德国"}, "德国"},
      {"it", {"意大利"}, "意大利"},
      {"es", {"西班牙"}, "西班牙"},
      {"pt", {"葡萄牙"}, "葡萄牙"},
      {"nl", {"荷兰"}, "荷兰"},
      {"be", {"比利时"}, "比利时"},
      {"ch", {"瑞士"}, "瑞士"},
      {"at", {"奥地利"}, "奥地利"},
      {"se", {"瑞典"}, "瑞典"},
      {"no", {"挪威"}, "挪威"},
      {"dk", {"丹麦"}, "丹麦"},
      {"fi", {"芬兰"}, "芬兰"},
      {"pl", {"波兰"}, "波兰"},
      {"cz", {"捷克"}, "捷克"},
      {"ru", {"俄罗斯", "俄国"}, "俄罗斯"},
      {"ua", {"乌克兰"}, "乌克兰"},
      {"au", {"澳大利亚", "澳洲"}, "澳大利亚"},
      {"nz", {"新西兰"}, "新西兰"},
      {"za", {"南非"}, "南非"},
      {"eg", {"埃及"}, "埃及"},
      {"ng", {"尼日利亚"}, "尼日利亚"},
      {"ke", {"肯尼亚"}, "肯尼亚"},
  };
  return table;
}

const country* findCountry(std::string_view code) {
  static const auto index = [] {
    std::unordered_map<std::string, const country*> m;
    for (const auto& c : countryTable()) m[c.code] = &c;
    return m;
  }();
  auto it = index.find(std::string(code));
  return it == index.end() ? nullptr : it->second;
}

// Four decimal numbers 0..255, none with a leading zero.
bool isIPv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t start = i;
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) v = v * 10 + (s[i++] - '0');
    const size_t n = i - start;
    if (n == 0 || v > 255 || (n > 1 && s[start] == '0')) return false;
    ++parts;
    if (parts < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  return i == s.size();
}

bool isIP(std::string_view s) {
  if (isIPv4(s)) return true;
  std::string str(s);
  unsigned char buf[16];
  return inet_pton(AF_INET6, str.c_str(), buf) == 1;
}

// A body that decodes into a record: an object, or null for an empty record.
Result<Json> parseObject(std::string_view body) {
  Json j = VF_TRY(json::Parse(body));
  VF_TRY(json::WantObject(j, "object"));
  return j;
}

std::optional<geoCandidate> htmlEcho(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                     const Timing& t, const RE2& location, std::string_view label) {
  auto body = fetchTextBody(ctx, client, url, t.EchoLimit);
  if (!body) return std::nullopt;
  std::string ip = firstValidIPv4(*body);
  if (ip.empty()) return std::nullopt;
  std::string geo;
  if (std::string m; RE2::PartialMatch(*body, location, &m)) geo = text::Trimmed(m);
  return geoCandidate{ip, geo, std::string(label)};
}

}  // namespace

Endpoints resolveEndpoints(Endpoints ep) {
  const Endpoints& d = defaultEndpoints();
  auto fill = [](std::string& field, const std::string& def) {
    if (field.empty()) field = def;
  };
  fill(ep.EchoSecondary, d.EchoSecondary);
  fill(ep.EchoPrimary, d.EchoPrimary);
  fill(ep.EchoJSON, d.EchoJSON);
  fill(ep.GeoIPBase, d.GeoIPBase);
  fill(ep.IPRiskBase, d.IPRiskBase);
  fill(ep.GeoFallback1, d.GeoFallback1);
  fill(ep.GeoFallback2, d.GeoFallback2);
  fill(ep.FallbackTrace, d.FallbackTrace);
  fill(ep.NeteaseURL, d.NeteaseURL);
  fill(ep.BytedanceURL, d.BytedanceURL);
  fill(ep.CFTraceHostFmt, d.CFTraceHostFmt);
  return ep;
}

std::string defaultNeteaseURL() { return defaultEndpoints().NeteaseURL; }
std::string defaultBytedanceURL() { return defaultEndpoints().BytedanceURL; }

Result<std::string> fetchTextBody(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                  milliseconds limit) {
  auto [reqCtx, cancel] = WithTimeoutCancel(ctx, limit);
  CancelGuard guard(cancel);
  net::Request req;
  req.Method = "GET";
  req.URL = std::string(url);
  req.Header.Set("User-Agent", userAgent);
  req.MaxBody = transportTextCap;
  auto resp = client.RoundTrip(reqCtx, req);
  if (!resp) return resp.error();
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    return Errorf("HTTP %s", resp->Status).WithHTTPStatus(resp->StatusCode);
  }
  if (resp->Body.size() > maxTextBody) resp->Body.resize(maxTextBody);
  return std::move(resp->Body);
}

std::string firstValidIPv4(std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece m;
  while (RE2::FindAndConsume(&input, dottedQuad(), &m)) {
    std::string_view quad(m.data(), m.size());
    if (isIPv4(quad)) return std::string(quad);
  }
  return "";
}

std::optional<geoCandidate> fetchEchoPrimary(const Context& ctx, net::RoundTripper& client,
                                             std::string_view url, const Timing& t) {
  return htmlEcho(ctx, client, url, t, primaryLocation(), primaryEchoLabel);
}

std::optional<geoCandidate> fetchEchoSecondary(const Context& ctx, net::RoundTripper& client,
                                               std::string_view url, const Timing& t) {
  return htmlEcho(ctx, client, url, t, secondaryLocation(), secondaryEchoLabel);
}

std::optional<geoCandidate> fetchEchoJSON(const Context& ctx, net::RoundTripper& client,
                                          std::string_view url, const Timing& t) {
  auto body = fetchTextBody(ctx, client, url, t.EchoLimit);
  if (!body) return std::nullopt;
  auto j = parseObject(*body);
  if (!j) return std::nullopt;
  std::string ret, ip;
  std::vector<std::string> location;
  if (json::Reader(*j).Get("ret", ret).Err()) return std::nullopt;
  if (const Json* data = json::Field(*j, "data"); data && !data->is_null()) {
    if (!data->is_object()) return std::nullopt;
    if (json::Reader(*data).Get("ip", ip).Get("location", location).Err()) return std::nullopt;
  }
  if (ret != "ok") return std::nullopt;
  std::string found = firstValidIPv4(ip);
  if (found.empty()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& l : location) {
    if (std::string p = text::Trimmed(l); !p.empty()) parts.push_back(std::move(p));
  }
  return geoCandidate{found, text::Join(parts, " "), std::string(jsonEchoLabel)};
}

Result<traceAnswer> fetchCFTraceURL(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                    const Timing& t) {
  std::string body = VF_TRY(fetchTextBody(ctx, client, url, t.LookupLimit));
  traceAnswer a;
  for (std::string_view raw : text::Split(body, "\n")) {
    std::string_view l = text::TrimSpace(raw);
    auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = l.substr(0, eq);
    std::string_view value = text::TrimSpace(l.substr(eq + 1));
    if (key == "ip") a.ip = std::string(value);
    else if (key == "loc") a.loc = text::ToLower(value);
  }
  if (a.ip.empty()) return Error("missing ip in trace");
  return a;
}

Result<std::string> detectHeadIP(const Context& ctx, net::RoundTripper& client, std::string_view url,
                                 const std::vector<std::string>& headerNames, const Timing& t) {
  auto [reqCtx, cancel] = WithTimeoutCancel(ctx, t.LookupLimit);
  CancelGuard guard(cancel);
  net::Request req;
  req.Method = "HEAD";
  req.URL = std::string(url);
  req.Header.Set("User-Agent", userAgent);
  req.Header.Set("Cache-Control", "no-store");
  req.MaxBody = maxDiscardedBody;
  auto resp = client.RoundTrip(reqCtx, req);
  if (!resp) return resp.error();
  for (const auto& name : headerNames) {
    std::string value = text::Trimmed(resp->Header.Get(name));
    if (value.empty()) continue;
    if (std::string ip = firstValidIPv4(value); !ip.empty()) return ip;
    if (isIP(value)) return value;
  }
  return Error("header missing IP");
}

std::optional<geoData> lookupGeo(const Context& ctx, net::RoundTripper& client, std::string_view ip,
                                 const Endpoints& ep, const Timing& t) {
  if (ip.empty()) return std::nullopt;
  const std::string seg = net::PathEscape(ip);
  auto ask = [&](const std::string& base) -> std::optional<Json> {
    if (base.empty()) return std::nullopt;
    auto body = fetchTextBody(ctx, client, base + seg, t.LookupLimit);
    if (!body) return std::nullopt;
    auto j = parseObject(*body);
    if (!j) return std::nullopt;
    return std::move(*j);
  };
  auto finish = [](geoData g) {
    g.CountryCode = text::ToLower(g.CountryCode);
    return g;
  };

  if (auto j = ask(ep.GeoIPBase)) {
    geoData g;
    bool bad = json::Reader(*j)
                   .Get("country", g.Country)
                   .Get("region", g.Region)
                   .Get("city", g.City)
                   .Get("isp", g.ISP)
                   .Get("country_code", g.CountryCode)
                   .Err()
                   .has_value();
    if (!bad && (!g.Country.empty() || !g.CountryCode.empty())) return finish(g);
  }
  if (auto j = ask(ep.GeoFallback1)) {
    geoData g;
    std::string organization;
    bool bad = json::Reader(*j)
                   .Get("country", g.Country)
                   .Get("region", g.Region)
                   .Get("city", g.City)
                   .Get("isp", g.ISP)
                   .Get("organization", organization)
                   .Get("country_code", g.CountryCode)
                   .Err()
                   .has_value();
    if (!bad && !g.Country.empty()) {
      if (g.ISP.empty()) g.ISP = organization;
      return finish(g);
    }
  }
  if (auto j = ask(ep.GeoFallback2)) {
    geoData g;
    bool success = false;
    bool bad = json::Reader(*j)
                   .Get("success", success)
                   .Get("country", g.Country)
                   .Get("region", g.Region)
                   .Get("city", g.City)
                   .Get("country_code", g.CountryCode)
                   .Err()
                   .has_value();
    if (const Json* conn = json::Field(*j, "connection"); conn && !conn->is_null()) {
      if (!conn->is_object() || json::Reader(*conn).Get("isp", g.ISP).Err()) bad = true;
    }
    if (!bad && success) return finish(g);
  }
  return std::nullopt;
}

std::optional<IPRisk> lookupRisk(const Context& ctx, net::RoundTripper& client, std::string_view ip,
                                 const Endpoints& ep, const Timing& t) {
  if (ip.empty() || ep.IPRiskBase.empty()) return std::nullopt;
  auto body = fetchTextBody(ctx, client, ep.IPRiskBase + net::PathEscape(ip), t.LookupLimit);
  if (!body) return std::nullopt;
  auto j = json::Parse(*body);
  if (!j) return std::nullopt;
  auto r = IPRisk::fromJson(*j);  // null reads as an empty record
  if (!r) return std::nullopt;
  if (r->IP.empty()) r->IP = std::string(ip);
  return std::move(*r);
}

const std::vector<std::string>& countryAliases(std::string_view code) {
  static const std::vector<std::string> none;
  const country* c = findCountry(code);
  return c ? c->aliases : none;
}

bool matchesCCPrefix(const std::vector<std::string>& aliases, std::string_view text) {
  if (aliases.empty() || text.empty()) return false;
  for (const auto& alias : aliases) {
    if (!text.starts_with(alias)) continue;
    std::string_view rest = text.substr(alias.size());
    if (rest.empty() || rest.starts_with(' ') || rest.starts_with("\u3000")) return true;
  }
  return false;
}

std::pair<std::string, std::string> pickValidatedGeo(const std::optional<geoData>& geo,
                                                     const std::vector<geoCandidate>& candidates) {
  // The longest text, the earliest among equally long ones.
  auto longest = [](const std::vector<const geoCandidate*>& list) {
    const geoCandidate* best = nullptr;
    for (const auto* c : list) {
      if (!best || c->geo.size() > best->geo.size()) best = c;
    }
    return best;
  };
  if (geo && !geo->CountryCode.empty()) {
    const auto& aliases = countryAliases(text::ToLower(geo->CountryCode));
    std::vector<const geoCandidate*> passing;
    for (const auto& c : candidates) {
      if (!c.geo.empty() && matchesCCPrefix(aliases, c.geo)) passing.push_back(&c);
    }
    if (passing.empty()) {
      return {buildZHGeoFromParts(geo->CountryCode, geo->Country, geo->Region, geo->City, geo->ISP),
              std::string(geoIPLabel)};
    }
    const geoCandidate* best = longest(passing);
    return {best->geo, passing.size() == 1 ? best->source : std::string(combinedEchoLabel)};
  }
  std::vector<const geoCandidate*> all;
  for (const auto& c : candidates) all.push_back(&c);
  const geoCandidate* best = longest(all);
  if (best && !best->geo.empty()) return {best->geo, best->source};
  if (!candidates.empty()) return {"", candidates.front().source};
  return {"", ""};
}

std::string buildZHGeoFromParts(std::string_view code, std::string_view country, std::string_view region,
                                std::string_view city, std::string_view isp) {
  std::vector<std::string> parts;
  if (const auto* c = findCountry(text::ToLower(code))) parts.push_back(c->zh);
  else if (!country.empty()) parts.emplace_back(country);
  else parts.emplace_back("未知");
  if (!region.empty() && region != city) parts.emplace_back(region);
  if (!city.empty()) parts.emplace_back(city);
  if (!isp.empty()) parts.emplace_back(isp);
  return text::Join(parts, " ");
}

std::string joinUniqueParts(std::string_view country, std::string_view region, std::string_view city,
                            std::string_view isp) {
  std::vector<std::string> parts;
  if (!country.empty()) parts.emplace_back(country);
  if (!region.empty() && region != city && region != country) parts.emplace_back(region);
  if (!city.empty()) parts.emplace_back(city);
  if (!isp.empty()) parts.emplace_back(isp);
  return text::Join(parts, " ");
}

std::pair<std::string, std::string> formatProperty(const std::optional<IPRisk>& risk) {
  if (!risk) return {"", ""};
  const std::string type = text::ToLower(text::TrimSpace(risk->CompanyType));
  std::string label;
  if (type == "isp") label = "ISP";
  else if (type == "hosting") label = "Hosting";
  else if (type == "business") label = "Business";
  else if (type == "education") label = "Education";
  else label = risk->CompanyType;
  const std::string suffix = label.empty() ? "" : " (" + label + ")";

  if (risk->IsResidential.value_or(false)) {
    if (type == "business") return {"商业宽带 (Business)", "Business Broadband (Business)"};
    return {"家庭宽带" + suffix, "Residential" + suffix};
  }
  if (risk->IsDatacenter) {
    if (type == "business") return {"商业专线 (Business)", "Business Dedicated (Business)"};
    return {"机房 IP" + suffix, "Datacenter" + suffix};
  }
  if (type == "education") return {"专用 (Education)", "Education"};
  if (label.empty()) return {"未知", "Unknown"};
  return {"未知 (" + label + ")", "Unknown (" + label + ")"};
}

exitIPAnswers runExitIPTask(const Context& ctx, net::RoundTripper& client, const Endpoints& ep,
                            const Timing& t) {
  exitIPAnswers a;
  {
    std::jthread primary([&] { a.primary = fetchEchoPrimary(ctx, client, ep.EchoPrimary, t); });
    std::jthread secondary([&] { a.secondary = fetchEchoSecondary(ctx, client, ep.EchoSecondary, t); });
    a.json = fetchEchoJSON(ctx, client, ep.EchoJSON, t);
  }  // joins both
  if (!a.primary && !a.secondary && !a.json && !ep.FallbackTrace.empty()) {
    if (auto tr = fetchCFTraceURL(ctx, client, ep.FallbackTrace, t)) {
      a.trace = geoCandidate{tr->ip, "", std::string(traceLabel)};
    }
  }
  return a;
}

}  // namespace vf::netprobe

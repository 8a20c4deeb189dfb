#include <gtest/gtest.h>

#include "internal/netprobe/fakes_test.h"
#include "internal/netprobe/netprobe_internal.h"

namespace vf::netprobe {

void PrintTo(const geoCandidate& c, std::ostream* os) { *os << "{" << c.ip << ", " << c.geo << ", " << c.source << "}"; }

namespace {

using testing::serve;

net::Client& client() {
  static net::Client c;
  return c;
}
using testing::bg;

TEST(FirstValidIPv4, SkipsWhatIsNoAddress) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"a 999.1.1.1 then 10.0.0.1 and 8.8.8.8", "10.0.0.1"},
      {"01.2.3.4", ""},
      {"1.2.3.04 or 1.2.3.4", "1.2.3.4"},
      {"[203.0.113.7]", "203.0.113.7"},
      {"0.0.0.0", "0.0.0.0"},
      {"1.2.3.4.5", "1.2.3.4"},  // a word boundary follows the fourth part
      {"ip 256.1.1.1", ""},
      {"no address", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(firstValidIPv4(c.text), c.want) << c.text;
}

TEST(Echo, PagesAndJSON) {
  auto srv = serve([](httplib::Server& s) {
    s.Get("/primary", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent").starts_with("Mozilla/5.0 (Macintosh")
                          ? "<p>您的IP是：[999.0.0.1] [203.0.113.7] 来自：  中国 北京 电信 <br/>x</p>"
                          : "wrong agent",
                      "text/html");
    });
    s.Get("/secondary", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("当前IP：203.0.113.7\r\n归属地： 中国 北京<b>市</b> 电信 \r\nmore", "text/plain");
    });
    s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ret":"ok","data":{"ip":" 203.0.113.7","location":["中国",""," 北京 ","电信"]}})",
                      "application/json");
    });
    s.Get("/json-err", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ret":"err","data":{"ip":"203.0.113.7"}})", "application/json");
    });
    s.Get("/noip", [](const httplib::Request&, httplib::Response& res) { res.set_content("来自：中国", "text/html"); });
    s.Get("/nolocation", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("203.0.113.8", "text/html");
    });
    s.Get("/down", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("<html>203.0.113.9 来自：中国</html>", "text/html");
    });
  });
  const std::string base = srv->BaseURL();
  EXPECT_EQ(fetchEchoPrimary(bg, client(), base + "/primary"),
            (geoCandidate{"203.0.113.7", "中国 北京 电信", std::string(primaryEchoLabel)}));
  EXPECT_EQ(fetchEchoSecondary(bg, client(), base + "/secondary"),
            (geoCandidate{"203.0.113.7", "中国 北京<b>市</b> 电信", std::string(secondaryEchoLabel)}));
  EXPECT_EQ(fetchEchoJSON(bg, client(), base + "/json"),
            (geoCandidate{"203.0.113.7", "中国 北京 电信", std::string(jsonEchoLabel)}));
  EXPECT_EQ(fetchEchoPrimary(bg, client(), base + "/nolocation"),
            (geoCandidate{"203.0.113.8", "", std::string(primaryEchoLabel)}));
  EXPECT_EQ(fetchEchoJSON(bg, client(), base + "/json-err"), std::nullopt);
  EXPECT_EQ(fetchEchoJSON(bg, client(), base + "/secondary"), std::nullopt);
  EXPECT_EQ(fetchEchoPrimary(bg, client(), base + "/noip"), std::nullopt);
  EXPECT_EQ(fetchEchoPrimary(bg, client(), base + "/down"), std::nullopt);
}

TEST(FetchTextBody, StatusLineAndCap) {
  auto srv = serve([](httplib::Server& s) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300 << 10, 'a'), "text/plain");
    });
  });
  auto missing = fetchTextBody(bg, client(), srv->BaseURL() + "/missing", std::chrono::seconds(2));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "HTTP 404 Not Found");
  auto big = fetchTextBody(bg, client(), srv->BaseURL() + "/big", std::chrono::seconds(2));
  ASSERT_TRUE(big) << big.error().Message();
  EXPECT_EQ(big->size(), 256u << 10);
  EXPECT_FALSE(fetchTextBody(bg, client(), "::not a url", std::chrono::seconds(2)));
}

TEST(TraceAndHeaders, ReadTheExitIP) {
  auto srv = serve([](httplib::Server& s) {
    s.Get("/trace6", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("fl=1\r\nip= 2001:db8::1 \r\nloc=US\r\nip=2001:db8::2\r\nnoequals\n", "text/plain");
    });
    s.Get("/trace-noip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("loc=JP\nh=x\n", "text/plain");
    });
    s.Get("/trace-down", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    auto head = [](const httplib::Request& req, httplib::Response& res) {
      res.status = 403;
      if (req.get_header_value("Cache-Control") != "no-store") return;
      if (req.path == "/bytedance") res.set_header("x-response-cinfo", " 198.51.100.4 ");
      if (req.path == "/ipv6") res.set_header("cdn-user-ip", "2001:db8::7");
      if (req.path == "/netease") res.set_header("X-Request-IP", "client=198.51.100.3;");
    };
    s.Get(".*", head);  // HEAD is served by the GET routes
  });
  const std::string base = srv->BaseURL();
  auto v6 = fetchCFTraceURL(bg, client(), base + "/trace6");
  ASSERT_TRUE(v6) << v6.error().Message();
  EXPECT_EQ(v6->ip, "2001:db8::2");
  EXPECT_EQ(v6->loc, "us");
  auto noip = fetchCFTraceURL(bg, client(), base + "/trace-noip");
  ASSERT_FALSE(noip);
  EXPECT_EQ(noip.error().Message(), "missing ip in trace");
  auto down = fetchCFTraceURL(bg, client(), base + "/trace-down");
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().Message(), "HTTP 500 Internal Server Error");

  const std::vector<std::string> byteHeaders = {"x-request-ip", "x-response-cinfo"};
  EXPECT_EQ(detectHeadIP(bg, client(), base + "/netease", byteHeaders).value_or("?"), "198.51.100.3");
  EXPECT_EQ(detectHeadIP(bg, client(), base + "/bytedance", byteHeaders).value_or("?"), "198.51.100.4");
  EXPECT_EQ(detectHeadIP(bg, client(), base + "/ipv6", {"cdn-user-ip"}).value_or("?"), "2001:db8::7");
  auto none = detectHeadIP(bg, client(), base + "/other", byteHeaders);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "header missing IP");
}

TEST(Lookups, GeolocationFallbacksAndRisk) {
  auto srv = serve([](httplib::Server& s) {
    s.Get(R"(/geo/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string ip = req.matches[1];
      if (ip == "1.1.1.1") res.set_content(R"({"country":"Australia","country_code":"AU","isp":"X"})", "application/json");
      else if (ip == "2.2.2.2") res.set_content(R"({"country":"","country_code":""})", "application/json");
      else if (ip == "3.3.3.3") res.set_content(R"({"country":1})", "application/json");
      else res.status = 500;
    });
    s.Get(R"(/fb1/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[1] == "2.2.2.2") {
        res.set_content(R"({"country":"France","region":"IDF","city":"Paris","isp":"","organization":"Org","country_code":"FR"})",
                        "application/json");
      } else {
        res.set_content(R"({"country":""})", "application/json");
      }
    });
    s.Get(R"(/fb2/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[1] == "3.3.3.3") {
        res.set_content(R"({"success":true,"country":"Japan","region":"Tokyo","city":"Tokyo","country_code":"JP","connection":{"isp":"J"}})",
                        "application/json");
      } else {
        res.set_content(R"({"success":false})", "application/json");
      }
    });
    s.Get(R"(/risk/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[1] == "1.1.1.1") res.set_content(R"({"asn":13335,"isResidential":false,"company_type":"hosting"})", "application/json");
      else res.set_content(R"({"ip":"2.2.2.2","asn":"13335"})", "application/json");
    });
  });
  Endpoints ep;
  ep.GeoIPBase = srv->BaseURL() + "/geo/";
  ep.GeoFallback1 = srv->BaseURL() + "/fb1/";
  ep.GeoFallback2 = srv->BaseURL() + "/fb2/";
  ep.IPRiskBase = srv->BaseURL() + "/risk/";

  EXPECT_EQ(lookupGeo(bg, client(), "1.1.1.1", ep), (geoData{"Australia", "", "", "X", "au"}));
  EXPECT_EQ(lookupGeo(bg, client(), "2.2.2.2", ep), (geoData{"France", "IDF", "Paris", "Org", "fr"}));
  EXPECT_EQ(lookupGeo(bg, client(), "3.3.3.3", ep), (geoData{"Japan", "Tokyo", "Tokyo", "J", "jp"}));
  EXPECT_EQ(lookupGeo(bg, client(), "4.4.4.4", ep), std::nullopt);
  EXPECT_EQ(lookupGeo(bg, client(), "", ep), std::nullopt);
  Endpoints onlyFallback = ep;
  onlyFallback.GeoIPBase = "";
  EXPECT_EQ(lookupGeo(bg, client(), "2.2.2.2", onlyFallback)->Country, "France");

  auto risk = lookupRisk(bg, client(), "1.1.1.1", ep);
  ASSERT_TRUE(risk);
  EXPECT_EQ(risk->IP, "1.1.1.1");  // filled in from the question
  EXPECT_EQ(json::Dump(risk->toJson()), R"({"ip":"1.1.1.1","asn":13335,"company_type":"hosting","isResidential":false})");
  EXPECT_EQ(lookupRisk(bg, client(), "2.2.2.2", ep), std::nullopt);  // "asn" as text
  Endpoints noRisk = ep;
  noRisk.IPRiskBase = "";
  EXPECT_EQ(lookupRisk(bg, client(), "1.1.1.1", noRisk), std::nullopt);
}

TEST(Texts, CountryPrefixAndPick) {
  const geoCandidate p{"1.2.3.4", "中国 北京 电信", "P"};
  const geoCandidate s{"1.2.3.4", "中国 北京市 朝阳区", "S"};
  const geoCandidate j{"1.2.3.4", "中国香港 电讯", "J"};
  const geoCandidate empty{"1.2.3.4", "", "E"};
  const geoData cn{"China", "Beijing", "Beijing", "CT", "cn"};
  const geoData hk{"Hong Kong", "", "Hong Kong", "HKT", "hk"};
  const geoData xx{"Atlantis", "Deep", "", "Sea", "xx"};
  struct Case {
    std::optional<geoData> geo;
    std::vector<geoCandidate> candidates;
    std::string text, label;
  } cases[] = {
      {cn, {p, s, j}, "中国 北京市 朝阳区", std::string(combinedEchoLabel)},
      {cn, {j, p}, "中国 北京 电信", "P"},
      {cn, {j}, "中国 Beijing CT", "GeoIP"},
      {hk, {{"", "香港\u3000电讯", "H"}}, "香港\u3000电讯", "H"},
      {xx, {p}, "Atlantis Deep Sea", "GeoIP"},
      {std::nullopt, {p, s, j}, "中国 北京市 朝阳区", "S"},
      {geoData{}, {empty, p}, "中国 北京 电信", "P"},
      {std::nullopt, {empty}, "", "E"},
      {std::nullopt, {}, "", ""},
  };
  for (const auto& c : cases) {
    auto [text, label] = pickValidatedGeo(c.geo, c.candidates);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(label, c.label);
  }
  EXPECT_FALSE(matchesCCPrefix(countryAliases("cn"), "中国香港"));
  EXPECT_TRUE(matchesCCPrefix(countryAliases("cn"), "中国"));
  EXPECT_TRUE(matchesCCPrefix(countryAliases("hk"), "中国香港 电讯"));
  EXPECT_FALSE(matchesCCPrefix({}, "中国"));
  EXPECT_FALSE(matchesCCPrefix(countryAliases("cn"), ""));
  EXPECT_EQ(countryAliases("ae"), (std::vector<std::string>{"阿联酋", "阿拉伯联合酋长国"}));
}

TEST(Texts, LocationParts) {
  EXPECT_EQ(buildZHGeoFromParts("JP", "Japan", "Tokyo", "Tokyo", ""), "日本 Tokyo");
  EXPECT_EQ(buildZHGeoFromParts("", "", "", "", ""), "未知");
  EXPECT_EQ(buildZHGeoFromParts("zz", "Nowhere", "R", "C", "I"), "Nowhere R C I");
  EXPECT_EQ(buildZHGeoFromParts("bd", "Bangladesh", "", "Dhaka", "X"), "孟加拉国 Dhaka X");
  EXPECT_EQ(joinUniqueParts("Singapore", "Singapore", "", "Sing ISP"), "Singapore Sing ISP");
  EXPECT_EQ(joinUniqueParts("US", "California", "San Jose", ""), "US California San Jose");
  EXPECT_EQ(joinUniqueParts("US", "Tokyo", "Tokyo", ""), "US Tokyo");
  EXPECT_EQ(joinUniqueParts("", "", "", ""), "");
}

TEST(Texts, NetworkProperty) {
  auto risk = [](std::optional<bool> residential, bool dc, std::string type) {
    IPRisk r;
    r.IsResidential = residential;
    r.IsDatacenter = dc;
    r.CompanyType = std::move(type);
    return std::optional<IPRisk>(r);
  };
  struct Case {
    std::optional<IPRisk> risk;
    std::string zh, en;
  } cases[] = {
      {std::nullopt, "", ""},
      {risk(true, false, " ISP "), "家庭宽带 (ISP)", "Residential (ISP)"},
      {risk(true, true, "business"), "商业宽带 (Business)", "Business Broadband (Business)"},
      {risk(true, false, ""), "家庭宽带", "Residential"},
      {risk(false, true, "Business"), "商业专线 (Business)", "Business Dedicated (Business)"},
      {risk(std::nullopt, true, "hosting"), "机房 IP (Hosting)", "Datacenter (Hosting)"},
      {risk(false, false, "education"), "专用 (Education)", "Education"},
      {risk(std::nullopt, false, "hosting"), "未知 (Hosting)", "Unknown (Hosting)"},
      {risk(std::nullopt, false, "Government"), "未知 (Government)", "Unknown (Government)"},
      {risk(std::nullopt, false, ""), "未知", "Unknown"},
  };
  for (const auto& c : cases) {
    auto [zh, en] = formatProperty(c.risk);
    EXPECT_EQ(zh, c.zh);
    EXPECT_EQ(en, c.en);
  }
}

TEST(Endpoints, EmptyFieldsTakeDefaults) {
  Endpoints mine;
  mine.GeoIPBase = "http://127.0.0.1:1/geo/";
  Endpoints ep = resolveEndpoints(mine);
  EXPECT_EQ(ep.GeoIPBase, "http://127.0.0.1:1/geo/");
  EXPECT_EQ(ep.CFTraceHostFmt, "https://%s/cdn-cgi/trace");
  for (const std::string* f : {&ep.EchoSecondary, &ep.EchoPrimary, &ep.EchoJSON, &ep.IPRiskBase, &ep.GeoFallback1,
                               &ep.GeoFallback2, &ep.FallbackTrace, &ep.NeteaseURL, &ep.BytedanceURL}) {
    EXPECT_TRUE(f->starts_with("https://")) << *f;
  }
  EXPECT_TRUE(ep.GeoFallback1.ends_with("/geoip/"));
  EXPECT_TRUE(ep.FallbackTrace.ends_with("/cdn-cgi/trace"));
  EXPECT_TRUE(ep.BytedanceURL.ends_with("/500b-bench.jpg"));
  EXPECT_TRUE(resolveEndpoints(Endpoints{}).IPRiskBase.ends_with("/api/iprisk/"));
}

}  // namespace
}  // namespace vf::netprobe

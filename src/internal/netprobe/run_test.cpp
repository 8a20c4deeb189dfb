/*
 * Runs the whole probe, from Config to Report, against loopback HTTP servers, then checks proxy
 * choice, loopback host detection and the JSON form of the records. World plays the outside
 * services and passes their addresses to Run as Endpoints, while allAt points all endpoints at one
 * dead or hanging address. World's addresses exist once start has run, so the tests start it
 * before they fill in a Config. Much of a report is compared as dumped JSON text, so key order and
 * left-out fields count as much as values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/netprobe/fakes_test.h"
#include "internal/netprobe/netprobe_internal.h"

namespace vf::netprobe {
namespace {

using namespace std::chrono_literals;
using testing::RawServer;
using testing::serve;
using steady = std::chrono::steady_clock;

using testing::sharedClient;

// Every outside service of a run on one loopback server. The switches turn
// single services into failures.
struct World {
  bool echoes = true;      // the three echo services answer
  bool geo = true;         // the geolocation services answer
  bool risk = true;        // the risk service answers

  // Null until start; url and endpoints dereference it, so they must come after.
  std::unique_ptr<net::LoopbackServer> srv;

  // The handlers capture this and read the switches when a request arrives, so a World must stay
  // where it is while its server runs.
  void start() {
    srv = serve([this](httplib::Server& s) {
      // Captures nothing and is copied into the handlers that use it, because this local is gone
      // by the time a request arrives.
      auto json = [](httplib::Response& res, const char* body) { res.set_content(body, "application/json"); };
      s.Get("/echo/primary", [this](const httplib::Request&, httplib::Response& res) {
        if (!echoes) return void(res.status = 502);
        res.set_content("<p>您的IP是：[203.0.113.7] 来自：中国 北京 电信</p>", "text/html");
      });
      s.Get("/echo/secondary", [this](const httplib::Request&, httplib::Response& res) {
        if (!echoes) return void(res.status = 502);
        res.set_content("当前IP：203.0.113.7\n归属地：中国 北京市 电信\n", "text/plain");
      });
      s.Get("/echo/json", [this, json](const httplib::Request&, httplib::Response& res) {
        if (!echoes) return void(res.status = 502);
        json(res, R"({"ret":"ok","data":{"ip":"203.0.113.7","location":["中国","北京","电信"]}})");
      });
      // Looks at no switch: with echoes off this page is still there to give the hero's address,
      // which the last two cases of HeroTextsWhenLookupsFail need.
      s.Get("/fallback-trace", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("fl=1\nip=203.0.113.7\nloc=CN\n", "text/plain");
      });
      // The text after the base path arrives as matches[1]. An address not known here gets status
      // 200 with an empty object, a different failure from the 500 of a switched-off service.
      s.Get(R"(/geo/(.*))", [this, json](const httplib::Request& req, httplib::Response& res) {
        if (!geo) return void(res.status = 500);
        if (req.matches[1] == "203.0.113.7") {
          json(res, R"({"country":"China","region":"Beijing","city":"Beijing","isp":"China Telecom","country_code":"CN"})");
        } else {
          json(res, "{}");
        }
      });
      s.Get(R"(/fb1/(.*))", [this, json](const httplib::Request& req, httplib::Response& res) {
        if (!geo) return void(res.status = 500);
        // Among the geolocation routes this is the one place that knows the exit of the us hosts.
        // Its isp is empty, so the network's name can come from organization alone.
        if (req.matches[1] == "198.51.100.9") {
          json(res, R"({"country":"United States","region":"California","city":"San Jose","isp":"","organization":"Example Hosting","country_code":"US"})");
        } else {
          json(res, R"({"country":""})");
        }
      });
      // Refuses in the body while the status stays 200, so a caller that looks at the status alone
      // would take it for an answer.
      s.Get(R"(/fb2/(.*))", [this, json](const httplib::Request&, httplib::Response& res) {
        if (!geo) return void(res.status = 500);
        json(res, R"({"success":false})");
      });
      s.Get(R"(/risk/(.*))", [this, json](const httplib::Request& req, httplib::Response& res) {
        const std::string ip = req.matches[1];
        // The address that /split/ gives to hosts it does not know fails here even with risk on,
        // so one exit in a full run has no risk record.
        if (!risk || ip == "192.0.2.99") return void(res.status = 500);
        if (ip == "203.0.113.7") {
          json(res, R"({"ip":"203.0.113.7","asn":4134,"asOrganization":"Chinanet","company_type":"isp","isResidential":true,"countryCode":"CN","country":"China","region":"Beijing","city":"Beijing"})");
        } else if (ip == "198.51.100.9") {
          // Unlike the other two replies this one has no ip field, so the address has to come from
          // the request.
          json(res, R"({"asn":64500,"asOrganization":"Example Hosting","company_type":"hosting","is_datacenter":true,"isResidential":false,"countryCode":"US"})");
        } else {
          json(res, R"({"ip":"192.0.2.5","asOrganization":"Example JP","company_type":"hosting","is_datacenter":true,"countryCode":"JP","country":"Japan","city":"Osaka"})");
        }
      });
      // Hosts starting with "us" share one address, so us1.example and us2.example are two sites
      // behind one exit. A host that matches no branch gets an ip line without a loc line, which
      // leaves its country open.
      s.Get(R"(/split/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        const std::string domain = req.matches[1];
        if (domain == "down.example") return void(res.status = 500);
        if (domain.starts_with("us")) res.set_content("ip=198.51.100.9\nloc=US\n", "text/plain");
        else if (domain == "jp.example") res.set_content("ip=192.0.2.5\nloc=JP\n", "text/plain");
        else res.set_content("ip=192.0.2.99\n", "text/plain");
      });
      // The address is in the headers and the body stays empty. NeteaseURL and BytedanceURL both
      // lead here, so the reply carries both header names.
      s.Get("/head", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("cdn-user-ip", "203.0.113.7");
        res.set_header("x-request-ip", "203.0.113.7");
      });
      s.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    });
  }

  // The path brings its own leading slash. An empty path gives the bare base, which the golden
  // test uses as the text to replace.
  std::string url(std::string_view path) const { return srv->BaseURL() + std::string(path); }

  Endpoints endpoints() const {
    Endpoints ep;
    ep.EchoPrimary = url("/echo/primary");
    ep.EchoSecondary = url("/echo/secondary");
    ep.EchoJSON = url("/echo/json");
    ep.GeoIPBase = url("/geo/");
    ep.IPRiskBase = url("/risk/");
    ep.GeoFallback1 = url("/fb1/");
    ep.GeoFallback2 = url("/fb2/");
    ep.FallbackTrace = url("/fallback-trace");
    ep.NeteaseURL = url("/head");
    ep.BytedanceURL = url("/head");
    // The %s stays in the string as the place for a split's domain, which the /split/ route then
    // reads back as matches[1].
    ep.CFTraceHostFmt = url("/split/%s");
    return ep;
  }
};

// Every field of the run pointed at one address.
Endpoints allAt(const std::string& base) {
  // Filled by position, so the order must stay in step with the fields of Endpoints: the format
  // string has to land on the field that takes a host.
  return Endpoints{base, base, base, base, base, base, base, base, base, base, base + "/%s"};
}

// The URL outlives its server, which is destroyed on return, so callers get an address that had a
// real port but has no server of this test behind it.
std::string closedURL() {
  RawServer gone([](int) { return RawServer::Act::Close; });
  return gone.URL("/gone");
}

// Latencies vary from run to run; a measured one becomes 1.
Json steadyLatencies(Json j) {
  // Zero, negative numbers and null are left alone, so dots of 12, 0 and -1 become 1, 0 and -1 and
  // a mark for a failed round still shows in the golden text.
  auto norm = [](Json& v) {
    if (v.is_number_integer() && v.get<int64_t>() > 0) v = 1;
  };
  for (auto& p : j["probes"]) {
    for (const char* k : {"medianMs", "minMs", "maxMs"}) norm(p[k]);
    for (auto& d : p["dots"]) norm(d);
  }
  // splits is null when they were not asked for, and then there is nothing to walk.
  if (j["splits"].is_array()) {
    for (auto& s : j["splits"]) norm(s["latencyMs"]);
  }
  return j;
}

TEST(Run, ReportFromEveryServiceMatchesGolden) {
  World w;
  w.start();
  Config cfg;
  cfg.Rounds = 3;
  cfg.IncludeRisk = true;
  cfg.IncludeSplit = true;
  // Kept in a variable because the same text is probed and later searched for in the report.
  const std::string closed = closedURL();
  cfg.Probes = {{"本地", "Local", "zap", "cn", "domestic", w.url("/ping")},
                {"Gone", "Gone", "", "", "international", closed}};
  // The rows cover both header kinds, one with a URL that World does not serve and one with none,
  // two hosts behind one exit, a host that answers 500, an exit in a second country and an exit
  // without a country.
  cfg.Splits = {
      {"网易", "newspaper", "domestic", "", "netease", "", w.url("/ignored")},
      {"字节跳动", "zap", "domestic", "", "bytedance", "", ""},
      {"us-one", "", "international", "ai", "cftrace", "us1.example", ""},
      {"us-two", "", "international", "ai", "cftrace", "us2.example", ""},
      {"down", "", "international", "tools", "cftrace", "down.example", ""},
      {"jp", "", "international", "crypto", "cftrace", "jp.example", ""},
      {"nowhere", "", "international", "static", "cftrace", "nowhere.example", ""},
  };
  // Run stamps the report from the clock it is given, so a fake one keeps the time of day out of
  // the golden text.
  FakeClock clock;
  Report rep = netprobe::Run(Context::Background(), cfg, sharedClient(), &clock, w.endpoints());

  // Ports change from run to run.
  std::string got = json::DumpIndent(steadyLatencies(rep.toJson())) + "\n";
  // The longer address goes first. If both servers share a host, a world base ending in port 4321
  // would also match the front of a closed address on port 43210 and leave a stray 0 behind.
  got = text::ReplaceAll(got, closed, "http://closed/gone");
  got = text::ReplaceAll(got, w.url(""), "http://world");
  // A relative path, so the test has to run in the directory that holds testdata.
  const auto golden = std::filesystem::path("testdata") / "report.golden.json";
  // Any value of the variable, even an empty one, rewrites the golden before it is read back, so
  // such a run compares the text with itself and the change in the golden needs reading by eye.
  if (std::getenv("VF_UPDATE_GOLDEN")) Must(files::WriteFileAtomic(golden, got));
  EXPECT_EQ(got, Must(files::ReadFile(golden)));
}

// Takes sources away one at a time to show where the hero's texts come from. With echoes alone,
// the text is the one /echo/secondary sends, used for both languages though it is Chinese. With
// risk alone, the country code CN is lowered to cn in the hero but stays as sent inside the risk
// record.
TEST(Run, HeroTextsWhenLookupsFail) {
  struct Case {
    std::string name;
    bool echoes, geo, risk;
    std::string heroJSON;
    std::string exitJSON;  // the exit of the netease split (the hero's IP)
  } cases[] = {
      {"geolocation and risk fail",
       true, false, false,
       R"({"ip":"203.0.113.7","geoZh":"中国 北京市 电信","geoEn":"中国 北京市 电信","source":"ToolLu"})",
       R"({"ip":"203.0.113.7","geoZh":"中国 北京市 电信","geoEn":"中国 北京市 电信","count":1,"sites":["网易"]})"},
      {"geolocation fails, risk answers, only the trace page saw the IP",
       false, false, true,
       R"({"ip":"203.0.113.7","countryCode":"cn","country":"China","region":"Beijing","city":"Beijing","isp":"Chinanet",)"
       R"("geoZh":"中国 Beijing Chinanet","geoEn":"China Beijing Chinanet","source":"Cloudflare CN",)"
       R"j("propertyZh":"家庭宽带 (ISP)","propertyEn":"Residential (ISP)","risk":{"ip":"203.0.113.7","asn":4134,)j"
       R"("asOrganization":"Chinanet","company_type":"isp","isResidential":true,"country":"China","countryCode":"CN",)"
       R"("region":"Beijing","city":"Beijing"}})",
       ""},
      {"only the trace page saw the IP, geolocation answers",
       false, true, false,
       R"({"ip":"203.0.113.7","countryCode":"cn","country":"China","region":"Beijing","city":"Beijing",)"
       R"("isp":"China Telecom","geoZh":"中国 Beijing China Telecom","geoEn":"China Beijing China Telecom","source":"GeoIP"})",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.echoes = c.echoes;
    w.geo = c.geo;
    w.risk = c.risk;
    w.start();
    Config cfg;
    cfg.Rounds = 1;
    cfg.IncludeRisk = true;
    // An empty exitJSON also turns the splits off, so those cases look at the hero alone.
    cfg.IncludeSplit = !c.exitJSON.empty();
    cfg.Probes = {{"p", "", "", "", "", w.url("/ping")}};
    // /head names the hero's own address, so this single split yields one exit with a count of 1.
    cfg.Splits = {{"网易", "", "domestic", "", "netease", "", ""}};
    Report rep = netprobe::Run(Context::Background(), cfg, sharedClient(), nullptr, w.endpoints());
    EXPECT_EQ(json::Dump(rep.Hero.toJson()), c.heroJSON);
    if (!c.exitJSON.empty()) {
      // ASSERT leaves the test here if the list is empty, which protects the index below.
      ASSERT_EQ(rep.Exits.size(), 1u);
      EXPECT_EQ(json::Dump(rep.Exits[0].toJson()), c.exitJSON);
    }
    // Failed lookups are no error of the run as long as the probe is answered, and /ping does that
    // in each case.
    EXPECT_EQ(rep.Error, "");
  }
}

// A split is configured but IncludeSplit stays unset, so the flag decides and not the list.
TEST(Run, SplitsOffMeansNullSplitsAndEmptyExits) {
  World w;
  w.start();
  Config cfg;
  cfg.Rounds = 1;
  cfg.Probes = {{"p", "", "", "", "", w.url("/ping")}};
  cfg.Splits = {{"jp", "", "international", "", "cftrace", "jp.example", ""}};
  Report rep = netprobe::Run(Context::Background(), cfg, sharedClient(), nullptr, w.endpoints());
  const Json j = rep.toJson();
  // Null says that splits were not asked for, where an empty array would say that there were none.
  // The exits stay an array either way.
  EXPECT_TRUE(j["splits"].is_null());
  EXPECT_EQ(json::Dump(j["exits"]), "[]");
  EXPECT_FALSE(j.contains("error"));
  EXPECT_FALSE(j["hero"].contains("risk"));  // risk not asked for
}

TEST(Run, RoundCountsAndTheFailureMark) {
  const std::string dead = closedURL();
  struct Case {
    // Zero and negative counts fall back to 12, 25 is cut to 20 and 4 is taken as it is. In the
    // last case one answer in four rounds is enough for the run not to count as failed.
    int64_t rounds;
    size_t total;
    bool oneRoundAnswers;
    bool failed;
  } cases[] = {
      {0, 12, false, true},
      {-3, 12, false, true},
      {25, 20, false, true},
      {4, 4, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rounds);
    // Connection 0 is the warm-up; only the first measured round is answered.
    RawServer target([&](int n) {
      return c.oneRoundAnswers && n == 1 ? RawServer::Act::Answer : RawServer::Act::Close;
    });
    Config cfg;
    cfg.Rounds = c.rounds;
    cfg.IncludeRisk = true;
    cfg.IncludeSplit = true;
    cfg.Probes = {{"p", "", "", "", "", target.URL("/")}};
    cfg.Splits = {{"s", "", "international", "", "cftrace", "x.example", ""}};
    FakeClock clock;
    Report rep = netprobe::Run(Context::Background(), cfg, sharedClient(), &clock, allAt(dead));
    ASSERT_EQ(rep.Probes.size(), 1u);
    EXPECT_EQ(rep.Probes[0].Total, static_cast<int64_t>(c.total));
    // A failed round still takes its dot, so the dots match the rounds and not the successes.
    EXPECT_EQ(rep.Probes[0].Dots.size(), c.total);
    EXPECT_EQ(rep.Probes[0].Success, c.oneRoundAnswers ? 1 : 0);
    EXPECT_EQ(rep.FetchedAt, clock.NowMs());
    EXPECT_EQ(rep.Error, c.failed ? "network probe failed" : "");
    // The ip key is written even when empty, while the hero's other fields are left out when
    // nothing was found.
    EXPECT_EQ(json::Dump(rep.Hero.toJson()), R"({"ip":""})");
    EXPECT_TRUE(rep.Exits.empty());
    // Splits may be absent, so this guards the dereference below. The failed split stays in the
    // list with its status instead of being dropped.
    ASSERT_TRUE(rep.Splits);
    EXPECT_EQ((*rep.Splits)[0].Status, "error");
  }
}

TEST(Run, HangingServicesEndWithTheContext) {
  RawServer hang([](int) { return RawServer::Act::Hang; });
  Config cfg;
  cfg.IncludeRisk = true;
  cfg.IncludeSplit = true;
  cfg.Probes = {{"p", "", "", "", "", hang.URL("/p")}};
  cfg.Splits = {{"s", "", "international", "", "cftrace", "x.example", ""},
                {"n", "", "domestic", "", "netease", "", ""}};
  // One limit for the whole run, with 1.5 s to spare in the check below. Were it counted anew for
  // each request, hanging calls made one after another would go past that.
  auto [ctx, cancel] = WithTimeoutCancel(Context::Background(), 1s);
  CancelGuard guard(cancel);
  const auto start = steady::now();
  Report rep = netprobe::Run(ctx, cfg, sharedClient(), nullptr, allAt(hang.URL("")));
  const auto took = steady::now() - start;
  EXPECT_LT(took, 2500ms);
  EXPECT_EQ(rep.Error, "network probe failed");
  const Json j = rep.toJson();
  EXPECT_EQ(json::Dump(j["hero"]), R"({"ip":""})");
  EXPECT_EQ(json::Dump(j["exits"]), "[]");
  EXPECT_EQ(j["probes"][0]["success"], 0);
  EXPECT_EQ(j["splits"][0]["status"], "error");
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Keeps the name's pointer and not a copy, so the name must outlive the object; the literals
  // used here do. A null value unsets the variable for the scope. The old value is copied because
  // setenv may change or free what getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty old_ means the variable did not exist, so one that was set to an empty string comes
    // back as empty and is not removed.
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProxyFunc, LoopbackNeverProxiedOtherwiseTheEnvironment) {
  // The lower-case names are cleared as well, or settings of the machine that runs the test could
  // decide the result. HTTP_PROXY is given without a scheme, and the expected result has http put
  // in front.
  ScopedEnv https("HTTPS_PROXY", "http://proxy.test:3128");
  ScopedEnv http("HTTP_PROXY", "proxy.test:8080");
  ScopedEnv httpsLower("https_proxy", nullptr);
  ScopedEnv httpLower("http_proxy", nullptr);
  ScopedEnv noProxyLower("no_proxy", nullptr);
  // A plain name covers itself and its subdomains, a leading dot covers subdomains alone, a CIDR
  // range covers literal addresses, and a port limits the entry to that port. The space after the
  // first comma checks trimming.
  ScopedEnv noProxy("NO_PROXY", "skip.example, .sub.example,10.0.0.0/8,exact.example:8443");
  struct Case {
    std::string url;
    std::string want;  // "" for direct
  } cases[] = {
      {"https://localhost/x", ""},
      {"http://api.LOCALHOST:9/", ""},
      {"https://127.0.0.2/", ""},
      {"http://[::1]:8080/", ""},
      {"https://example.com/", "http://proxy.test:3128"},
      {"http://example.com/", "http://proxy.test:8080"},
      {"https://skip.example/", ""},
      {"https://a.skip.example/", ""},
      {"https://sub.example/", "http://proxy.test:3128"},
      {"https://a.sub.example/", ""},
      {"https://10.1.2.3/", ""},
      {"https://exact.example:8443/", ""},
      {"https://exact.example/", "http://proxy.test:3128"},
      {"ftp://example.com/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    net::Request req;
    req.URL = c.url;
    // The result has two layers: the outer one says whether the lookup worked, the inner one holds
    // a proxy or is empty for a direct connection.
    auto got = ProxyFunc(&req);
    ASSERT_TRUE(got) << c.url;
    EXPECT_EQ(got->value_or(""), c.want) << c.url;
  }
  // A failed lookup would turn into "x" and have a value, so this passes only when the call
  // succeeds and says direct.
  EXPECT_FALSE(ProxyFunc(nullptr).value_or("x").has_value());
}

TEST(IsLoopbackHost, Forms) {
  struct Case {
    std::string host;
    bool want;
  } cases[] = {
      {"", false},          {"localhost", true},        {"LocalHost", true},   {"a.b.localhost", true},
      {"localhost.example", false}, {"127.0.0.1", true}, {"127.255.0.9", true}, {"128.0.0.1", false},
      {"::1", true},        {"0:0:0:0:0:0:0:1", true},  {"::ffff:127.0.0.1", true}, {"::2", false},
      {"example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackHost(c.host), c.want) << c.host;
}

TEST(Records, ConfigAndRiskJSON) {
  Config cfg;
  // Fields at their defaults are left out, so an untouched Config is an empty object.
  EXPECT_EQ(json::Dump(cfg.toJson()), "{}");
  // Keys match without regard to case and unknown ones are dropped: "Rounds" is read and comes
  // back as "rounds", and "extra" is gone from the dump.
  auto parsed = Config::fromJson(Must(json::Parse(
      R"({"Rounds":5,"includeSplit":true,"probes":[{"name":"a","url":"https://a.example/"}],"extra":1})")));
  ASSERT_TRUE(parsed) << parsed.error().Message();
  EXPECT_EQ(parsed->Rounds, 5);
  EXPECT_TRUE(parsed->IncludeSplit);
  EXPECT_EQ(json::Dump(parsed->toJson()),
            R"({"rounds":5,"includeSplit":true,"probes":[{"name":"a","url":"https://a.example/"}]})");
  // A number given as a string is refused, not converted.
  EXPECT_FALSE(Config::fromJson(Must(json::Parse(R"({"rounds":"5"})"))));

  EXPECT_EQ(json::Dump(IPRisk{.IP = "1.2.3.4"}.toJson()), R"({"ip":"1.2.3.4"})");
  // An isResidential of false is written, since it says something other than an unset one.
  EXPECT_EQ(json::Dump(IPRisk{.IP = "", .IsResidential = false}.toJson()), R"({"ip":"","isResidential":false})");
}

}  // namespace
}  // namespace vf::netprobe

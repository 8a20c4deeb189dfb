// From the network probe to the screen: the probe runs against loopback
// stand-ins of its outside services, the built-in network script turns its
// report into a board in both detail views, and the board draws it. The
// result is kept in the artifacts folder for the preview program.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/files.h"
#include "internal/netprobe/fakes_test.h"
#include "internal/netprobe/netprobe.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/bento.h"
#include "render/bento_test_util.h"

namespace vf::render {
namespace {

using netprobe::testing::RawServer;
using netprobe::testing::serve;

// The echo, geolocation, risk, split and probe services on one server.
std::unique_ptr<net::LoopbackServer> world() {
  return serve([](httplib::Server& s) {
    auto json = [](httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); };
    s.Get("/echo/primary", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<p>您的IP是：[203.0.113.7] 来自：中国 北京 电信</p>", "text/html");
    });
    s.Get("/echo/secondary", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("当前IP：203.0.113.7\n归属地：中国 北京市 电信\n", "text/plain");
    });
    s.Get("/echo/json", [json](const httplib::Request&, httplib::Response& res) {
      json(res, R"({"ret":"ok","data":{"ip":"203.0.113.7","location":["中国","北京","电信"]}})");
    });
    s.Get("/fallback-trace", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ip=203.0.113.7\nloc=CN\n", "text/plain");
    });
    s.Get(R"(/geo/(.*))", [json](const httplib::Request& req, httplib::Response& res) {
      const std::string ip = req.matches[1];
      if (ip == "203.0.113.7")
        json(res, R"({"country":"China","region":"Beijing","city":"Beijing","isp":"China Telecom","country_code":"CN"})");
      else if (ip == "198.51.100.9")
        json(res, R"({"country":"United States","region":"California","city":"San Jose","isp":"Example Hosting","country_code":"US"})");
      else
        json(res, R"({"country":"Japan","city":"Osaka","isp":"Example JP","country_code":"JP"})");
    });
    // One digit is matched, so this answers both /fb1/ and /fb2/. The empty object gives the
    // fallback lookups a valid reply with no fields in it.
    s.Get(R"(/fb\d/(.*))", [json](const httplib::Request&, httplib::Response& res) { json(res, "{}"); });
    s.Get(R"(/risk/(.*))", [json](const httplib::Request& req, httplib::Response& res) {
      const std::string ip = req.matches[1];
      json(res, ip == "203.0.113.7"
                    ? R"({"ip":"203.0.113.7","asn":4134,"asOrganization":"Chinanet","company_type":"isp","isResidential":true,"countryCode":"CN"})"
                    : R"({"asOrganization":"Example Hosting","company_type":"hosting","is_datacenter":true})");
    });
    s.Get(R"(/split/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string domain = req.matches[1];
      res.set_content(domain.starts_with("us") ? "ip=198.51.100.9\nloc=US\n" : "ip=192.0.2.5\nloc=JP\n", "text/plain");
    });
    s.Get("/head", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("cdn-user-ip", "203.0.113.7");
      res.set_header("x-request-ip", "203.0.113.7");
    });
    s.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  });
}

// The returned string is built before the local server is destroyed, so the URL names a port that
// was really bound and then given up.
std::string closedURL() {
  RawServer gone([](int) { return RawServer::Act::Close; });
  return gone.URL("/gone");  // nothing listens there once it stops
}

TEST(BentoEndToEnd, ProbeScriptBoard) {
  ui::EnsureGuiApp();
  // Must come before the board is drawn, since the test searches for Chinese label text.
  setLang("zh");
  auto srv = world();
  const std::string base = srv->BaseURL();
  // The fields are filled by position: here the secondary echo comes before the primary one, and
  // /head is passed twice.
  netprobe::Endpoints ep{base + "/echo/secondary", base + "/echo/primary", base + "/echo/json",
                         base + "/geo/",           base + "/risk/",         base + "/fb1/",
                         base + "/fb2/",           base + "/fallback-trace", base + "/head",
                         base + "/head",           base + "/split/%s"};
  netprobe::Config cfg;
  cfg.Rounds = 3;
  cfg.IncludeRisk = true;
  cfg.IncludeSplit = true;
  // The two /ping probes can succeed in all three rounds, while the third aims at a closed port to
  // exercise the failure path.
  cfg.Probes = {{"GitHub", "GitHub", "github", "us", "international", base + "/ping"},
                {"字节跳动", "ByteDance", "zap", "cn", "domestic", base + "/ping"},
                {"关闭的端口", "Closed port", "", "", "international", closedURL()}};
  cfg.Splits = {{"网易", "newspaper", "domestic", "", "netease", "", ""},
                {"us-one", "", "international", "ai", "", "us-one.example", ""},
                {"jp", "", "international", "video", "", "jp.example", ""}};
  const netprobe::Report report = netprobe::Run(Context::Background(), cfg, nullptr, nullptr, ep);
  ASSERT_EQ(report.Hero.IP, "203.0.113.7");
  // Fatal on a mismatch, because the next checks index the list up to 2.
  ASSERT_EQ(report.Probes.size(), 3u);
  EXPECT_EQ(report.Probes[0].Success, 3);
  // -1 stands for no median: not one round to the closed port succeeded.
  EXPECT_EQ(report.Probes[2].MedianMs, -1);
  ASSERT_GE(report.Exits.size(), 2u);
  const Json rj = report.toJson();
  // At least three addresses are required, so the masked check further down cannot pass on an
  // empty list.
  const std::vector<std::string> ips = reportAddresses(rj);
  ASSERT_GE(ips.size(), 3u);

  Json saved = Json::object();
  for (int detail : {0, 1}) {
    SCOPED_TRACE(detail);
    const engine::Result r = ipDashboard(rj, "zh", detail);
    ASSERT_TRUE(r.Chart && r.Chart->Bento);
    const engine::BentoSpec& b = *r.Chart->Bento;
    ASSERT_TRUE(b.Probes && b.Pills && b.DetailTable);
    // The failure mark -1 has to survive the script, as the board words its timeout from it.
    EXPECT_EQ(b.Probes->Items[2].Latency, -1);
    saved[detail == 0 ? "ip-dashboard" : "ip-dashboard-latency"] = r.toJson();

    // The unmasked pass proves that the address does reach the screen, without which its absence
    // in the masked pass would show nothing.
    for (bool masked : {false, true}) {
      // A new state for each pass, with pill 1 opening the inspector and probe 2, the closed port,
      // opening the breakdown.
      bentoViewState st{.masked = masked, .selectedPill = 1, .selectedProbe = 2};
      ui::Headless h({.size = {1000, 1400}});
      h.Frame([&](ui::Frame& f) {
        applySkin(f);
        ui::Column root(f, {.padding = 20});
        bentoWidgetView(f, &b, {.key = "full:ip-dashboard", .size = -1, .full = true, .width = 960, .state = &st});
      });
      ASSERT_TRUE(h.RectOf("bento-inspector"));
      ASSERT_TRUE(h.RectOf("bento-breakdown"));
      EXPECT_TRUE(h.FindText("中位 超时"));
      std::string all;
      // The newline keeps two neighbouring texts from joining into something that looks like an
      // address.
      for (const ui::LaidText& t : h.Texts()) all += t.text + "\n";
      if (!masked) {
        EXPECT_NE(all.find("203.0.113.7"), std::string::npos);
        continue;
      }
      // Checks the addresses gathered from the report, not just the hero, and prints the whole
      // screen text on a failure.
      for (const std::string& ip : ips) EXPECT_EQ(all.find(ip), std::string::npos) << ip << " in\n" << all;
      EXPECT_NE(all.find("203.0.*.*"), std::string::npos);
    }
  }
  const std::filesystem::path dir = std::filesystem::path(VF_TEST_ARTIFACTS) / "render";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(files::WriteFileAtomic((dir / "bento-e2e.json").string(), saved.dump(1), 0644).has_value());
}

}  // namespace
}  // namespace vf::render

#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/cred/browser_testing.h"
#include "internal/cred/capture.h"
#include "internal/cred/cred_internal.h"
#include "internal/cred/manager.h"

namespace vf::cred {
namespace {

namespace fs = std::filesystem;
using testing::FakeDevTools;
using testing::HeadlessBrowser;

std::string reply(int id, const Json& cookies) {
  return json::Dump(Json{{"id", id}, {"result", Json{{"cookies", cookies}}}});
}

Json cookieJSON(std::string name, std::string domain, double expires = -1) {
  return Json{{"name", name}, {"value", name + "-v"}, {"domain", domain}, {"path", "/"},
              {"expires", expires}, {"secure", false}, {"httpOnly", true}, {"sameSite", "Lax"}};
}

Spec originSpec(std::string origin) {
  Spec s;
  s.ID = "site";
  s.Origin = std::move(origin);
  return s;
}

TEST(CDPCaptureTest, RejectsEndpointsThatAreNotHTTP) {
  for (std::string ep : {"ws://127.0.0.1:9222", "127.0.0.1:9222", "/json", "http://:9222"}) {
    auto r = FetchCDPCookies(Context::Background(), ep, originSpec(""));
    ASSERT_FALSE(r) << ep;
    EXPECT_EQ(r.error().Message(), "cred: invalid CDP endpoint " + Quote(ep));
  }
  Spec fromSpec = originSpec("");
  fromSpec.CDPURL = "wss://127.0.0.1:1///";
  EXPECT_EQ(FetchCDPCookies(Context::Background(), "  ", fromSpec).error().Message(),
            "cred: invalid CDP endpoint \"wss://127.0.0.1:1\"");
}

TEST(CDPCaptureTest, PageAtTheOriginIsAskedForItsCookies) {
  FakeDevTools dt;
  const std::string origin = "https://app.example.com";
  dt.SetList(200, json::Dump(Json::array({
                      Json{{"type", "page"}, {"url", "https://other.test/"}, {"webSocketDebuggerUrl", dt.WSURL("/devtools/page/OTHER")}},
                      Json{{"type", "page"}, {"url", "https://APP.example.com/home"}, {"webSocketDebuggerUrl", dt.WSURL("/devtools/page/APP")}},
                  })));
  // An event comes before the reply and is skipped.
  dt.SetReplies({R"({"method":"Network.dataReceived","params":{}})",
                 reply(1, Json::array({cookieJSON("sid", "app.example.com", 12.75),
                                       cookieJSON("pref", ".example.com", -1),
                                       cookieJSON("track", "ads.test", 99)}))});

  auto r = FetchCDPCookies(Context::Background(), dt.Endpoint() + "//", originSpec(origin));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(dt.Target(), "/devtools/page/APP");
  EXPECT_EQ(dt.Origin(), "http://127.0.0.1");
  auto q = Must(json::Parse(dt.WaitQuery()));
  EXPECT_EQ(q["id"], 1);
  EXPECT_EQ(q["method"], "Network.getCookies");
  EXPECT_EQ(q["params"]["urls"], Json::array({origin}));

  EXPECT_EQ(r->Type, "cookie");
  EXPECT_EQ(r->Provider, "cdp");
  EXPECT_GT(r->UpdatedAt, 0);
  ASSERT_EQ(r->Cookies.size(), 2u);  // the cookie of another site is not the credential's
  EXPECT_EQ(r->Cookies[0].Name, "sid");
  EXPECT_EQ(r->Cookies[0].Expires, 12);
  EXPECT_TRUE(r->Cookies[0].HTTPOnly);
  EXPECT_EQ(r->Cookies[0].SameSite, "Lax");
  EXPECT_EQ(r->Cookies[1].Name, "pref");
  EXPECT_EQ(r->Cookies[1].Expires, 0);
}

TEST(CDPCaptureTest, OtherTargetsAndTheBrowserChannelReadStorage) {
  struct Case {
    std::string name;
    int listStatus;
    std::string list;
    std::string wantTarget;
  };
  FakeDevTools* current = nullptr;
  auto worker = [&] {
    return json::Dump(Json::array({Json{{"type", "service_worker"}, {"url", "https://x/sw.js"},
                                        {"webSocketDebuggerUrl", current->WSURL("/devtools/worker/W")}},
                                   Json{{"type", "page"}, {"url", "https://x/"}, {"webSocketDebuggerUrl", ""}}}));
  };
  for (const Case& c : std::vector<Case>{{"service worker", 200, "", "/devtools/worker/W"},
                                         {"no target list", 404, "", "/devtools/browser/B"}}) {
    FakeDevTools dt;
    current = &dt;
    dt.SetList(c.listStatus, c.listStatus == 200 ? worker() : "not found");
    dt.SetVersion(json::Dump(Json{{"Browser", "x"}, {"webSocketDebuggerUrl", dt.WSURL("/devtools/browser/B")}}));
    dt.SetReplies({reply(1, Json::array({cookieJSON("sid", "x")}))});
    auto r = FetchCDPCookies(Context::Background(), dt.Endpoint(), originSpec("https://x"));
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    EXPECT_EQ(dt.Target(), c.wantTarget) << c.name;
    auto q = Must(json::Parse(dt.WaitQuery()));
    EXPECT_EQ(q["method"], "Storage.getCookies") << c.name;
    EXPECT_FALSE(q.contains("params")) << c.name;
  }
}

TEST(CDPCaptureTest, Failures) {
  {
    FakeDevTools dt;
    dt.SetVersion(json::Dump(Json{{"webSocketDebuggerUrl", dt.WSURL("/b")}}));
    dt.SetReplies({R"({"id":1,"error":{"code":-32000,"message":"not allowed"}})"});
    auto r = FetchCDPCookies(Context::Background(), dt.Endpoint(), originSpec("https://x"));
    EXPECT_EQ(r.error().Message(), "cred: CDP Storage.getCookies error -32000: not allowed");
  }
  {
    FakeDevTools dt;
    dt.SetVersion("{}");
    auto r = FetchCDPCookies(Context::Background(), dt.Endpoint(), originSpec("https://x"));
    EXPECT_EQ(r.error().Message(), "cred: no CDP webSocketDebuggerUrl returned by " + dt.Endpoint());
  }
  {
    const std::string ep = format("http://127.0.0.1:%d", testing::closedPort());
    auto r = FetchCDPCookies(Context::Background(), ep, originSpec("https://x"));
    EXPECT_TRUE(r.error().Message().starts_with(
        "cred: CDP endpoint unreachable at " + ep + " (start Chromium with --remote-debugging-port=9222): "))
        << r.error().Message();
  }
  {
    // The caller cancels while the query waits for its reply.
    FakeDevTools dt;
    dt.SetVersion(json::Dump(Json{{"webSocketDebuggerUrl", dt.WSURL("/b")}}));
    auto [ctx, cancel] = WithCancel(Context::Background());
    auto call = std::async(std::launch::async, [&, c = ctx] { return FetchCDPCookies(c, dt.Endpoint(), originSpec("https://x")); });
    ASSERT_FALSE(dt.WaitQuery().empty());
    cancel();
    auto r = call.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "cred: CDP cookie read cancelled: context canceled");
    EXPECT_TRUE(Is(r.error(), Canceled));
  }
}

TEST(CDPCaptureTest, FinalizeSelectsTheCredentialsCookies) {
  std::vector<cdpCookie> got(2);
  got[0].Name = "sid";
  got[0].Domain = "evil.test";
  got[0].Expires = -1;
  got[1].Name = "other";
  got[1].Domain = "example.com";

  Spec named = originSpec("https://example.com");
  named.Cookies = {"sid"};
  auto r = finalizeCDPCookies("cdp", got, named.Normalized());
  EXPECT_EQ(r.error().Message(),
            "cred: no matching cookies found in cdp for https://example.com (inspected 2 cookies)");

  Spec byDomains = originSpec("");
  byDomains.Domains = {"a.test", "b.test"};
  r = finalizeCDPCookies("ego", got, byDomains.Normalized());
  EXPECT_EQ(r.error().Message(), "cred: no matching cookies found in ego for a.test,b.test (inspected 2 cookies)");

  byDomains.Domains = {"example.com"};
  r = finalizeCDPCookies("ego", got, byDomains.Normalized());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Cookies.size(), 1u);
  EXPECT_EQ(r->Cookies[0].Name, "other");
  EXPECT_EQ(r->Provider, "ego");

  // Neither origin nor domains: nothing is kept, whatever the browser held.
  for (const std::vector<cdpCookie>& cookies : {got, std::vector<cdpCookie>{}}) {
    EXPECT_EQ(finalizeCDPCookies("cdp", cookies, originSpec("").Normalized()).error().Message(),
              "cred: credential \"site\" names no origin or domains: a browser cookie capture reads only its sites");
  }
}

// A browser's DevTools port hands out every cookie it holds: only one on a
// loopback address is asked, and only for a credential with sites.
TEST(CDPCaptureTest, OnlyABrowserOnThisMachineIsAskedForTheCredentialsSites) {
  FakeDevTools dt;
  const std::string elsewhere = "ws://192.0.2.1:9222/devtools/browser/B";
  dt.SetVersion(json::Dump(Json{{"webSocketDebuggerUrl", elsewhere}}));
  struct Case {
    const char* name;
    std::string endpoint;
    Spec spec;
    std::string want;
  };
  Spec byDomains = originSpec("");
  byDomains.Domains = {"a.test"};
  const std::vector<Case> cases = {
      {"an address elsewhere", "http://192.0.2.1:9222", originSpec("https://x"),
       "cred: CDP endpoint \"http://192.0.2.1:9222\" is not on this machine"},
      {"a name elsewhere", "https://devtools.example.com", originSpec("https://x"),
       "cred: CDP endpoint \"https://devtools.example.com\" is not on this machine"},
      {"no sites", dt.Endpoint(), originSpec(""),
       "cred: credential \"site\" names no origin or domains: a browser cookie capture reads only its sites"},
      {"a websocket elsewhere", dt.Endpoint(), originSpec("https://x"),
       "cred: CDP endpoint " + dt.Endpoint() + " offered a websocket that is not on this machine: \"" + elsewhere + "\""},
      {"domains only, a websocket elsewhere", dt.Endpoint(), byDomains,
       "cred: CDP endpoint " + dt.Endpoint() + " offered a websocket that is not on this machine: \"" + elsewhere + "\""},
  };
  for (const Case& c : cases) {
    auto r = FetchCDPCookies(Context::Background(), c.endpoint, c.spec);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.want) << c.name;
  }
  // The browser-command-line capture has the same rule about sites.
  auto ego = FetchEgoCookies(Context::Background(), originSpec(""));
  ASSERT_FALSE(ego);
  EXPECT_EQ(ego.error().Message(),
            "cred: credential \"site\" names no origin or domains: a browser cookie capture reads only its sites");
}

// Sites are what a program's capture needs; the user's own capture of their
// own credential that names none reads every cookie the browser holds, through
// the manager's login as the credentials page starts it.
TEST(CDPCaptureTest, TheUsersOwnCaptureOfACredentialWithoutSitesTakesEveryCookie) {
  struct Case {
    const char* name;
    StartedBy by;
    Json cookies;
    std::string err;  // empty: captured
    size_t kept;
    std::string owner;  // who declared the credential; empty: the user made it
  };
  const std::vector<Case> cases = {
      {"a component", StartedBy::Source, Json::array({cookieJSON("sid", "a.test")}),
       "cred: credential \"site\" names no origin or domains: a browser cookie capture reads only its sites", 0, ""},
      {"the user", StartedBy::User, Json::array({cookieJSON("sid", "a.test"), cookieJSON("other", ".b.test")}), "",
       2, ""},
      // Its code would hold every cookie of the browser.
      {"the user, a credential a component declared", StartedBy::User, Json::array({cookieJSON("sid", "a.test")}),
       "cred: credential \"site\" names no origin or domains: a browser cookie capture reads only its sites", 0,
       "comp"},
      {"the user, an empty browser", StartedBy::User, Json::array(),
       "cred: no matching cookies found in cdp for all (inspected 0 cookies)", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevTools dt;
    dt.SetList(200, json::Dump(Json::array({Json{{"type", "page"}, {"url", "https://a.test/"},
                                                 {"webSocketDebuggerUrl", dt.WSURL("/devtools/page/P")}}})));
    dt.SetReplies({reply(1, c.cookies)});
    files::TempDir tmp("vf-credcdp");
    auto m = Must(Manager::NewManager(tmp.path(), std::make_shared<MemoryBackend>(), {}));
    Spec spec = originSpec("");
    spec.Provider = "cdp";
    spec.CDPURL = dt.Endpoint();
    if (c.owner.empty()) Must(m->SaveSpec(spec));
    else m->RegisterSpecs(c.owner, {spec});
    auto r = m->Acquire(Context::Background(), spec, 0, Force::Yes, c.by);
    if (!c.err.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), c.err);
      EXPECT_FALSE(m->GetSecret("site"));
      continue;
    }
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(m->GetSecret("site")->Cookies.size(), c.kept);
    EXPECT_EQ(Must(json::Parse(dt.WaitQuery()))["method"], "Storage.getCookies");
  }
  // The browser-command-line capture follows the same rule.
  Spec viaEgo = originSpec("");
  viaEgo.CDPURL = format("http://127.0.0.1:%d", testing::closedPort());
  auto program = FetchEgoCookies(Context::Background(), viaEgo, WithoutSites::Refuse);
  EXPECT_NE(program.error().Message().find("names no origin or domains"), std::string::npos);
  auto user = FetchEgoCookies(Context::Background(), viaEgo, WithoutSites::ReadAll);
  ASSERT_FALSE(user);  // no browser answers there, but the capture was tried
  EXPECT_EQ(user.error().Message().find("names no origin or domains"), std::string::npos) << user.error().Message();
}

// A real browser: a page on a loopback server sets cookies on two hosts, and
// the capture stores exactly those of the credential's origin.
TEST(CDPCaptureTest, CapturesFromHeadlessChromium) {
  if (HeadlessBrowser::Find().empty()) GTEST_SKIP() << "chromium is not installed";

  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> seenCookies;
  auto srv = std::make_unique<httplib::Server>();
  srv->Get("/set", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Host").starts_with("127.0.0.1")) {
      res.set_header("Set-Cookie", "sid=a1; Path=/");
      res.headers.emplace("Set-Cookie", "theme=dark; Path=/");
    } else {
      res.set_header("Set-Cookie", "other=b1; Path=/");
    }
    // The follow-up request proves that the browser has stored the cookies.
    res.set_content("<!doctype html><script>fetch('/seen')</script>", "text/html");
  });
  srv->Get("/seen", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mu);
      seenCookies.push_back(req.get_header_value("Cookie"));
    }
    cv.notify_all();
    res.set_content("ok", "text/plain");
  });
  auto site = Must(net::LoopbackServer::Start(std::move(srv)));
  const std::string origin = site->BaseURL();
  const std::string otherHost = format("http://localhost:%d", site->Port());

  auto browser = HeadlessBrowser::Start({origin + "/set"});
  ASSERT_TRUE(browser) << browser.error().Message();
  ASSERT_TRUE((*browser)->OpenPage(otherHost + "/set"));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return seenCookies.size() >= 2; }));
  }

  files::TempDir tmp("vf-credcdp");
  const fs::path& dir = tmp.path();
  {
    auto m = Must(Manager::NewManager(dir, std::make_shared<MemoryBackend>(), {}));
    Spec spec = originSpec(origin);
    spec.Provider = "cdp";
    spec.CDPURL = (*browser)->Endpoint();
    auto r = m->Acquire(Context::Background(), spec, 0, Force::Yes);
    ASSERT_TRUE(r) << r.error().Message();
    auto stored = m->GetSecret("site");
    ASSERT_TRUE(stored);
    std::vector<std::string> names;
    for (const auto& c : stored->Cookies) {
      names.push_back(c.Name + "=" + c.Value + "@" + c.Domain);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sid=a1@127.0.0.1", "theme=dark@127.0.0.1"}));
    EXPECT_EQ(m->Get("site")->LastProvider, "cdp");
  }
}

}  // namespace
}  // namespace vf::cred

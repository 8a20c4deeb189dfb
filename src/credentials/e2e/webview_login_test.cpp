// The web-view login end to end under a real X server (ctest runs it through
// xvfb-run) with Qt WebEngine, against a loopback site: "/login" sets the
// cookie sid and redirects to "/bridge/", "/popup" opens "/login" in a
// pop-up, "/check" only records the cookies it is sent.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "app/drawn_test_fixture.h"
#include "credentials/credentials.h"
#include "credentials/credentials_page.h"
#include "internal/net/server.h"
#include "internal/platform/webview.h"
#include "look/tr.h"
#include "shell/routes.h"

namespace vf {
namespace {

using testing::artefactDir;

// The loopback site; remembers the Cookie header of each path's last request.
struct site {
  site() {
    auto s = std::make_unique<httplib::Server>();
    auto remember = [this](const httplib::Request& req) {
      std::lock_guard lock(mu);
      cookies[req.path] = req.get_header_value("Cookie");
      hits[req.path]++;
    };
    s->Get("/login", [remember](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_header("Set-Cookie", "sid=e2e-secret; Path=/");
      res.set_redirect("/bridge/");
    });
    s->Get("/bridge/", [remember](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content("<html><head><title>Bridge</title></head><body>signed in</body></html>", "text/html");
    });
    s->Get("/popup", [remember](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content("<html><head><title>Start</title></head><body>"
                      "<a id='go' href='/login' target='_blank'>sign in</a>"
                      "<script>setTimeout(function(){document.getElementById('go').click();},100);</script>"
                      "</body></html>",
                      "text/html");
    });
    s->Get("/check", [remember](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content("<html><head><title>Check</title></head><body>waiting</body></html>", "text/html");
    });
    s->Get("/api", [remember](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content(R"({"value": 7})", "application/json");
    });
    server = Must(net::LoopbackServer::Start(std::move(s)));
  }
  std::string url(const std::string& path) const { return server->BaseURL() + path; }
  std::string cookie(const std::string& path) {
    std::lock_guard lock(mu);
    return cookies[path];
  }
  int hit(const std::string& path) {
    std::lock_guard lock(mu);
    return hits[path];
  }
  std::mutex mu;
  std::map<std::string, std::string> cookies;
  std::map<std::string, int> hits;
  std::unique_ptr<net::LoopbackServer> server;
};

// Runs the event loop until done() holds; the web engine starts slowly on a
// loaded machine, so this waits up to a minute.
bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Found by class name: the test does not link the web engine, so the
// program's own loading of it on first use is what runs here.
QWidget* loginWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QWebEngineView") && w->isVisible() && w->windowTitle().startsWith("登录凭据 · ")) return w;
  }
  return nullptr;
}
QString pageTitle(QWidget* v) { return v->property("title").toString(); }

struct WebViewE2E : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    useLoop();
    a->mainWindow.router.Push("/credentials");
  }
  cred::Spec spec(const std::string& loginPath) {
    cred::Spec s{.ID = "site", .Name = "Loopback", .Type = "cookie", .Origin = web.server->BaseURL(),
                 .Provider = "webview", .LoginURL = web.url(loginPath)};
    s.Ready = cred::ReadyCondition{.URLIncludes = "/bridge/"};
    Must(a->credMgr->SaveSpec(s));
    return s;
  }
  site web;
  ui::View page = [this](ui::Frame& f) { view(f, *a); };
};

TEST_F(WebViewE2E, LoginCompletesAndTheCookieReachesADeclaringScript) {
  const cred::Spec s = spec("/login");
  const std::string script = "export function meta() { return {name: 'T', sources: {v: '" + web.url("/api") +
                             "'}, credentials: [{id: 'site', name: 'Loopback', origin: '" + web.server->BaseURL() +
                             "', loginUrl: '" + web.url("/login") +
                             "', ready: {urlIncludes: '/bridge/'}}]}; }\nexport function render(ctx) { return {big: String(ctx.sources.v.value)}; }\n";
  addScript("uses-site", script);
  a->syncDeclaredCredentials();

  acquireCredentialAsync(*a, "", s);
  ASSERT_TRUE(waitFor([&] { return !a->isRefreshing("cred:site"); }));
  ASSERT_TRUE(settle());
  auto r = a->credMgr->Get("site");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, "ready") << a->credForm.note;
  EXPECT_EQ(r->CookieNames, std::vector<std::string>{"sid"});
  EXPECT_EQ(a->credMgr->GetSecret("site")->Cookies.at(0).Expires, 0);  // a session cookie
  EXPECT_TRUE(waitFor([] { return loginWindow() == nullptr; }));

  ui::Headless h({.size = {1100, 800}});
  showPage(h, page);
  bool summary = false;
  for (const ui::LaidText& t : h.Texts()) summary = summary || t.text.find("已保存 1 条授权 Cookie（sid）") == 0;
  EXPECT_TRUE(summary);
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/credentials-after-login.png"));

  const auto st = a->store->Script("uses-site");
  ASSERT_TRUE(st);
  const runState* run = nullptr;
  ASSERT_TRUE(waitFor([&] {
    run = &ensureCard(*st);
    return !run->loading;
  }));
  EXPECT_NE(web.cookie("/api").find("sid=e2e-secret"), std::string::npos) << web.cookie("/api");

}

// Clear wipes the session: the next login page is asked for signed out.
TEST_F(WebViewE2E, ClearThenTheNextLoginStartsSignedOut) {
  ui::Headless h({.size = {1100, 900}});
  showPage(h, page);
  const cred::Spec s = spec("/login");
  acquireCredentialAsync(*a, "", s);
  ASSERT_TRUE(waitFor([&] { return !a->isRefreshing("cred:site"); }));
  ASSERT_TRUE(settle());
  h.Settle(page);
  clickKey(h, page, "cred-clear:site");
  EXPECT_EQ(a->credForm.note, "已清空凭据 site");
  const cred::Spec check = spec("/check");
  acquireCredentialAsync(*a, "", check);
  ASSERT_TRUE(waitFor([&] { return web.hit("/check") > 0 && loginWindow() != nullptr; }));
  EXPECT_EQ(web.cookie("/check").find("sid="), std::string::npos) << web.cookie("/check");
  // The screen as the user sees it, once the page has its title.
  ASSERT_TRUE(waitFor([] { return loginWindow() && pageTitle(loginWindow()) == "Check"; }))
      << (loginWindow() ? pageTitle(loginWindow()).toStdString() + " " +
                              loginWindow()->property("url").toUrl().toString().toStdString()
                        : std::string("no window"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  waitFor([&] { return std::chrono::steady_clock::now() > until; });
  const std::string shot = "import -window root '" + artefactDir() + "/credentials-login-window.png'";
  EXPECT_EQ(std::system(shot.c_str()), 0);
  loginWindow()->close();
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->credForm.note, "Loopback：用户取消了登录窗口");
}

TEST_F(WebViewE2E, APopUpSignInCountsInTheSameSession) {
  // A credential of its own: the web engine keeps a profile by name for the
  // whole process, so "site" would still be signed in from an earlier test.
  cred::Spec s = spec("/popup");
  s.ID = "popup-site";
  s.Ready = cred::ReadyCondition{.HasCookies = {"sid"}};
  Must(a->credMgr->SaveSpec(s));
  acquireCredentialAsync(*a, "", s);
  ASSERT_TRUE(waitFor([&] { return !a->isRefreshing("cred:popup-site"); }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->credMgr->Get("popup-site")->Status, "ready") << a->credForm.note;
  EXPECT_GT(web.hit("/login"), 0);
}

}  // namespace
}  // namespace vf

int main(int argc, char** argv) {
  vf::platform::PrepareWebView();
  QApplication qapp(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

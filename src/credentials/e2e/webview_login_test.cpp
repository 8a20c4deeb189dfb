// The web-view login end to end under a real X server (ctest runs it through
// xvfb-run) with Qt WebEngine, against a loopback site: "/login" sets the
// cookie sid and redirects to "/bridge/", "/popup" opens "/login" in a
// pop-up, "/check" only records the cookies it is sent. The login window is
// the helper program's, a child of this process: its buttons are clicked with
// xdotool, and this process must never map the web engine or the GL stack.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QClipboard>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "credentials/credentials.h"
#include "credentials/credentials_page.h"
#include "internal/net/server.h"
#include "internal/platform/webview.h"
#include "look/tr.h"
#include "shell/routes.h"
#include "shell/xvfb_fixture.h"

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

// The helper processes this process started, by id, until they are reaped.
std::vector<pid_t> helpers() {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: comm (cut at 15 bytes) may hold spaces, the last ')' ends it.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != ::getpid()) continue;
    if (line.compare(open + 1, close - open - 1, "vellumfield-web") == 0) out.push_back(std::stoi(name));
  }
  return out;
}

// Whether this process maps a library whose path holds one of names. The
// GL dispatch stubs libQt6Gui links (libEGL, libGLX, libGLdispatch) are no
// GL stack: the driver and the compiler it loads are.
bool maps(const std::vector<std::string>& names) {
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);) {
    for (const std::string& n : names) {
      if (line.find(n) != std::string::npos) return true;
    }
  }
  return false;
}
const std::vector<std::string> engineAndGL = {"libQt6WebEngine", "libGL.so", "libGLX_mesa", "libLLVM", "_dri.so"};

// The login window's X window, found by the helper's process id.
std::optional<QString> loginWindow() {
  const std::vector<pid_t> pids = helpers();
  if (pids.size() != 1) return std::nullopt;
  const auto found = testing::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pids[0])},
                                  QProcessEnvironment::systemEnvironment());
  if (!found) return std::nullopt;
  const QStringList ids = found->split('\n', Qt::SkipEmptyParts);
  if (ids.isEmpty()) return std::nullopt;
  return ids.front().trimmed();
}

// Clicks a button of the window's bottom row: Done is the last, Cancel the
// one before (fixed width 96, 8 apart, 12 from the right and 8 from the bottom).
enum class button { done, cancel };
bool press(const QString& window, button b) {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const auto geometry = testing::run("xdotool", {"getwindowgeometry", "--shell", window}, env);
  if (!geometry) return false;
  int w = 0, h = 0;
  for (const QString& line : geometry->split('\n')) {
    if (line.startsWith("WIDTH=")) w = line.mid(6).toInt();
    if (line.startsWith("HEIGHT=")) h = line.mid(7).toInt();
  }
  const int x = w - 12 - 48 - (b == button::cancel ? 96 + 8 : 0);
  return testing::run("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(h - 20),
                                  "click", "1"},
                      env)
      .has_value();
}

// The address the window shows above its page: selected and copied from the
// address line, then read from the clipboard.
std::string shownAddress(const QString& window) {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QGuiApplication::clipboard()->clear();
  if (!testing::run("xdotool", {"mousemove", "--window", window, "200", "10", "click", "1", "key", "--window", window,
                                "ctrl+a", "ctrl+c"},
                    env)) {
    return "";
  }
  std::string got;
  waitFor([&] {
    got = QGuiApplication::clipboard()->text().toStdString();
    return !got.empty();
  });
  return got;
}

void screenshot(const std::string& name) {
  const std::string shot = "import -window root '" + artefactDir() + "/" + name + "'";
  EXPECT_EQ(std::system(shot.c_str()), 0);
}

struct WebViewE2E : testing::drawnAppTest {
  void SetUp() override {
    drawnAppTest::SetUp();
    useLoop();
    a->mainWindow.router.Push("/credentials");
    // The real window, with its page titles noted on the way.
    saved = platform::newWebLoginWindow;
    platform::newWebLoginWindow = [this](platform::webLoginOptions o) {
      o.titleChanged = [this, next = std::move(o.titleChanged)](const std::string& t) {
        title = t;
        if (next) next(t);
      };
      return saved(std::move(o));
    };
  }
  void TearDown() override {
    platform::newWebLoginWindow = saved;
    drawnAppTest::TearDown();
  }
  cred::Spec spec(const std::string& loginPath) {
    cred::Spec s{.ID = "site", .Name = "Loopback", .Type = "cookie", .Origin = web.server->BaseURL(),
                 .Provider = "webview", .LoginURL = web.url(loginPath)};
    s.Ready = cred::ReadyCondition{.URLIncludes = "/bridge/"};
    Must(a->credMgr->SaveSpec(s));
    return s;
  }
  // Starts a login and waits for its window to show the page titled pageTitle.
  std::optional<QString> open(const cred::Spec& s, const std::string& pageTitle) {
    title.clear();
    acquireCredentialAsync(*a, "", s);
    std::optional<QString> w;
    if (!waitFor([&] { return title == pageTitle && (w = loginWindow()); })) return std::nullopt;
    // Give the page a moment to paint before anything looks at it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    waitFor([&] { return std::chrono::steady_clock::now() > until; });
    return w;
  }
  bool ended() {
    return waitFor([&] { return !a->isRefreshing("cred:site"); }) && settle() &&
           waitFor([] { return helpers().empty(); });
  }
  site web;
  std::string title;
  decltype(platform::newWebLoginWindow) saved;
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
  ASSERT_TRUE(ended());
  auto r = a->credMgr->Get("site");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, "ready") << a->credForm.note;
  EXPECT_EQ(r->CookieNames, std::vector<std::string>{"sid"});
  EXPECT_EQ(a->credMgr->GetSecret("site")->Cookies.at(0).Expires, 0);  // a session cookie
  EXPECT_FALSE(maps(engineAndGL));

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

// The session outlives each window's process: the next login starts signed
// in, until Clear wipes it. Cancel leaves the credential as it was.
TEST_F(WebViewE2E, TheSessionOutlivesTheWindowUntilCleared) {
  ui::Headless h({.size = {1100, 900}});
  showPage(h, page);
  acquireCredentialAsync(*a, "", spec("/login"));
  ASSERT_TRUE(ended());
  const auto before = a->credMgr->GetSecret("site");
  ASSERT_TRUE(before);

  auto w = open(spec("/check"), "Check");
  ASSERT_TRUE(w);
  EXPECT_NE(web.cookie("/check").find("sid=e2e-secret"), std::string::npos) << web.cookie("/check");
  ASSERT_TRUE(press(*w, button::cancel));
  ASSERT_TRUE(ended());
  EXPECT_EQ(a->credForm.note, "已终止获取凭据 Loopback");
  EXPECT_EQ(a->credMgr->Get("site")->Status, "ready");
  EXPECT_EQ(a->credMgr->GetSecret("site")->Cookies, before->Cookies);

  h.Settle(page);
  clickKey(h, page, "cred-clear:site");
  EXPECT_EQ(a->credForm.note, "已清空凭据 site");
  w = open(spec("/check"), "Check");
  ASSERT_TRUE(w);
  EXPECT_EQ(web.cookie("/check").find("sid="), std::string::npos) << web.cookie("/check");
  screenshot("credentials-login-window.png");
  // Done with nothing captured keeps nothing and changes nothing.
  ASSERT_TRUE(press(*w, button::done));
  ASSERT_TRUE(ended());
  EXPECT_EQ(a->credForm.note, "Loopback：登录窗口里还没有这个凭据站点的 Cookie，凭据保持原样");
  EXPECT_FALSE(a->credMgr->Get("site")->HasSecret);
  EXPECT_EQ(a->credMgr->Get("site")->Status, "missing");
}

// Done takes what the session holds though the ready page never comes.
TEST_F(WebViewE2E, DoneKeepsWhatTheWindowCaptured) {
  cred::Spec s = spec("/login");
  s.ID = "done-site";
  s.Ready = cred::ReadyCondition{.URLIncludes = "/never/"};
  Must(a->credMgr->SaveSpec(s));
  auto w = open(s, "Bridge");
  ASSERT_TRUE(w);
  screenshot("credentials-login-window-bridge.png");
  // The window says where the user is: the page the sign-in went on to.
  EXPECT_EQ(shownAddress(*w), web.url("/bridge/"));
  ASSERT_TRUE(press(*w, button::done));
  ASSERT_TRUE(waitFor([&] { return !a->isRefreshing("cred:done-site"); }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->credForm.note, "凭据 Loopback 已更新并加密保存");
  EXPECT_EQ(a->credMgr->Get("done-site")->CookieNames, std::vector<std::string>{"sid"});
  EXPECT_TRUE(waitFor([] { return helpers().empty(); }));
}

// The window names the sites whose cookies Done keeps, in the interface
// language; the pictures are looked at.
TEST_F(WebViewE2E, TheWindowNamesTheSitesItKeeps) {
  for (const char* lang : {"en", "zh"}) {
    setLang(lang);
    cred::Spec s = spec("/check");
    s.Domains = {"app.example.test"};
    Must(a->credMgr->SaveSpec(s));
    auto w = open(s, "Check");
    ASSERT_TRUE(w);
    screenshot(std::string("credentials-login-window-sites-") + lang + ".png");
    ASSERT_TRUE(press(*w, button::cancel));
    ASSERT_TRUE(ended());
  }
  setLang("zh");
}

// The window's process killed mid-login costs that login only: this process
// goes on, the credential keeps its secret, the note says what happened, and
// the next login works.
TEST_F(WebViewE2E, KillingTheWindowsProcessCostsOnlyThatLogin) {
  const cred::Spec s = spec("/check");
  ASSERT_TRUE(a->credMgr->ImportManual("site", "cookie", "sid=kept", "", "", "", ""));
  const auto before = a->credMgr->GetSecret("site");
  ASSERT_TRUE(open(s, "Check"));
  const std::vector<pid_t> pids = helpers();
  ASSERT_EQ(pids.size(), 1u);
  ASSERT_EQ(::kill(pids[0], SIGKILL), 0);
  ASSERT_TRUE(ended());
  EXPECT_EQ(a->credForm.note, "Loopback：登录窗口意外退出");
  EXPECT_EQ(a->credMgr->GetSecret("site")->Cookies, before->Cookies);
  EXPECT_FALSE(maps(engineAndGL));

  ui::Headless h({.size = {1100, 800}});
  showPage(h, page);
  EXPECT_TRUE(h.FindText("登录窗口意外退出"));
  acquireCredentialAsync(*a, "", spec("/login"));
  ASSERT_TRUE(ended());
  EXPECT_EQ(a->credMgr->Get("site")->Status, "ready") << a->credForm.note;
  EXPECT_EQ(a->credMgr->GetSecret("site")->Cookies.at(0).Value, "e2e-secret");
}

// Quitting with a login window open: the app goes without waiting for the
// login (which would wait for the user), and the window's process ends too.
TEST_F(WebViewE2E, QuittingWithALoginOpenEndsBoth) {
  ASSERT_TRUE(open(spec("/check"), "Check"));
  a.reset();
  EXPECT_TRUE(waitFor([] { return helpers().empty(); })) << "the login window's process outlived the app";
}

TEST_F(WebViewE2E, APopUpSignInCountsInTheSameSession) {
  cred::Spec s = spec("/popup");
  s.ID = "popup-site";
  s.Ready = cred::ReadyCondition{.HasCookies = {"sid"}};
  Must(a->credMgr->SaveSpec(s));
  acquireCredentialAsync(*a, "", s);
  ASSERT_TRUE(waitFor([&] { return !a->isRefreshing("cred:popup-site"); }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->credMgr->Get("popup-site")->Status, "ready") << a->credForm.note;
  EXPECT_GT(web.hit("/login"), 0);
  EXPECT_TRUE(waitFor([] { return helpers().empty(); }));
}

}  // namespace
}  // namespace vf

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

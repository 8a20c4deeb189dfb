#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/cred/cred_internal.h"
#include "internal/cred/eventually_test.h"
#include "internal/cred/manager.h"
#include "internal/cred/stored_cookie_test.h"

namespace vf::cred {
namespace {

using namespace std::chrono_literals;
using testing::cookie;
using testing::eventually;

// A login provider that records its calls and blocks until opened (or until
// its login context ends, whose error it then returns).
class Gate {
 public:
  LoginHandlers::Login Provider(Result<SecretPayload> answer) {
    return [this, answer](const Context& ctx, const Spec& spec) -> Result<SecretPayload> {
      {
        std::lock_guard lock(mu_);
        ++calls_;
        specs_.push_back(spec);
      }
      cv_.notify_all();
      const uint64_t hook = ctx.OnDone([this] {
        std::lock_guard lock(mu_);
        cv_.notify_all();
      });
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return open_ || ctx.Done(); });
      lock.unlock();
      ctx.RemoveHook(hook);
      if (auto e = ctx.Err()) return *e;
      return answer;
    };
  }
  // The same as a browser capture, which also records who started each login.
  LoginHandlers::Capture CaptureProvider(Result<SecretPayload> answer) {
    return [this, login = Provider(std::move(answer))](const Context& ctx, const Spec& spec, StartedBy by) {
      {
        std::lock_guard lock(mu_);
        starters_.push_back(by);
      }
      return login(ctx, spec);
    };
  }
  std::vector<StartedBy> Starters() {
    std::lock_guard lock(mu_);
    return starters_;
  }
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool WaitCalls(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return calls_ >= n; });
  }
  int Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  Spec LastSpec() {
    std::lock_guard lock(mu_);
    return specs_.back();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  int calls_ = 0;
  std::vector<Spec> specs_;
  std::vector<StartedBy> starters_;
};

SecretPayload cookieSecret(std::string name, std::string value) {
  SecretPayload p;
  p.Cookies = {cookie(std::move(name), std::move(value))};
  p.Provider = "webview";
  return p;
}

Spec loginSpec(std::string id = "site") {
  Spec s;
  s.ID = std::move(id);
  s.Origin = "https://example.com";
  return s;
}

class LoginTest : public ::testing::Test {
 protected:
  void TearDown() override {
    m_.reset();
  }
  Manager& open(LoginHandlers h) {
    h.OnChange = [this](const std::string& id) {
      std::lock_guard lock(changesMu_);
      changes_.push_back(id);
    };
    m_ = Must(Manager::NewManager(dir_.path(), std::make_shared<MemoryBackend>(), std::move(h)));
    m_->SetClock(clock_);
    return *m_;
  }
  size_t changes() {
    std::lock_guard lock(changesMu_);
    return changes_.size();
  }

  files::TempDir dir_{"vf-credlogin"};
  FakeClock clock_;
  std::unique_ptr<Manager> m_;
  std::mutex changesMu_;
  std::vector<std::string> changes_;
};

TEST_F(LoginTest, ConcurrentCallersJoinOneLogin) {
  Gate gate;
  LoginHandlers h;
  h.WebView = gate.CaptureProvider(cookieSecret("sid", "v1"));
  Manager& m = open(h);
  m.RegisterSpecs("script", {loginSpec()});

  auto first = std::async(std::launch::async, [&] { return m.Acquire(Context::Background(), loginSpec(), 401, Force::No); });
  ASSERT_TRUE(gate.WaitCalls(1));
  EXPECT_TRUE(m.IsAuthenticating(" site "));
  EXPECT_EQ(m.Get("site")->Status, "authenticating");
  EXPECT_EQ(m.Get("site")->LastStatusCode, 401);

  // A joiner whose own context ends gets that error; the login goes on.
  auto [shortCtx, cancelShort] = WithCancel(Context::Background());
  auto impatient = std::async(std::launch::async, [&, c = shortCtx] { return m.Acquire(c, loginSpec(), 0, Force::Yes); });
  auto second = std::async(std::launch::async, [&] { return m.Acquire(Context::Background(), loginSpec(), 0, Force::No); });
  ASSERT_TRUE(eventually([&] { return loginJoiners(m, "site") == 2; }));
  cancelShort();
  auto gaveUp = impatient.get();
  ASSERT_FALSE(gaveUp);
  EXPECT_TRUE(Is(gaveUp.error(), Canceled));
  EXPECT_TRUE(m.IsAuthenticating("site"));

  gate.Open();
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().Message();
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(a->Cookies, b->Cookies);
  EXPECT_EQ(gate.Calls(), 1);
  EXPECT_FALSE(m.IsAuthenticating("site"));
  auto rec = m.Get("site");
  EXPECT_EQ(rec->Status, "ready");
  EXPECT_EQ(rec->LastStatusCode, 0);
  EXPECT_EQ(rec->LastProvider, "webview");
  EXPECT_EQ(m.GetSecret("site")->Cookies[0].Domain, "example.com");
  EXPECT_EQ(changes(), 3u);  // start, the stored secret, end
}

// Who started a login reaches the provider of that login only: a call that
// joins it, whoever makes it, changes nothing, and a later call tells its own.
TEST_F(LoginTest, OnlyTheProviderACallStartsLearnsWhoStartedIt) {
  using enum StartedBy;
  struct Case {
    StartedBy first, joiner, later;
  };
  Manager& m = open({});
  int n = 0;
  for (const Case& c : {Case{User, Source, Source}, Case{Source, User, Source}, Case{Source, Source, User}}) {
    const std::string id = "cap" + std::to_string(++n);
    SCOPED_TRACE(id);
    Spec spec = loginSpec(id);
    spec.Provider = "cdp";
    m.RegisterSpecs("component", {spec});
    Gate capture;
    LoginHandlers h;
    h.CDP = capture.CaptureProvider(cookieSecret("sid", "v"));
    m.SetHandlers(h);
    auto acquire = [&](StartedBy by) {
      return std::async(std::launch::async, [&m, spec, by] { return m.Acquire(Context::Background(), spec, 0, Force::Yes, by); });
    };
    auto first = acquire(c.first);
    ASSERT_TRUE(capture.WaitCalls(1));
    auto joiner = acquire(c.joiner);
    ASSERT_TRUE(eventually([&] { return loginJoiners(m, id) == 1; }));
    capture.Open();
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(joiner.get());
    ASSERT_TRUE(acquire(c.later).get());
    EXPECT_EQ(capture.Starters(), (std::vector<StartedBy>{c.first, c.later}));
  }
}

TEST_F(LoginTest, FailedLoginStartsRefreshPause) {
  std::atomic<int> calls = 0;
  std::atomic<bool> succeed = false;
  LoginHandlers h;
  h.WebView = [&](const Context&, const Spec&, StartedBy) -> Result<SecretPayload> {
    ++calls;
    if (succeed) return cookieSecret("sid", "v2");
    return Error("login window failed");
  };
  Manager& m = open(h);
  m.RegisterSpecs("script", {loginSpec()});

  auto r = m.Acquire(Context::Background(), loginSpec(), 401, Force::No);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "login window failed");
  auto rec = m.Get("site");
  EXPECT_EQ(rec->Status, "error");
  EXPECT_EQ(rec->LastError, "login window failed");
  EXPECT_EQ(rec->LastStatusCode, 401);

  // Inside the pause an unforced login fails at once with the failure's text.
  clock_.Advance(2999ms);
  r = m.Acquire(Context::Background(), loginSpec(), 403, Force::No);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "login window failed");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.Get("site")->LastStatusCode, 401);

  // A forced one runs; with a stored secret a failure leaves "expired".
  ASSERT_TRUE(m.SaveSecret("site", cookieSecret("sid", "old")));
  r = m.Acquire(Context::Background(), loginSpec(), 0, Force::Yes);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(m.Get("site")->Status, "expired");

  // Once the pause is over the next unforced login starts.
  clock_.Advance(3001ms);
  succeed = true;
  r = m.Acquire(Context::Background(), loginSpec(), 401, Force::No);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(m.Get("site")->Status, "ready");
  EXPECT_EQ(m.Get("site")->LastError, "");

  // SaveSecret ends a running pause.
  succeed = false;
  ASSERT_FALSE(m.Acquire(Context::Background(), loginSpec(), 401, Force::Yes));
  ASSERT_TRUE(m.SaveSecret("site", cookieSecret("sid", "pasted")));
  succeed = true;
  ASSERT_TRUE(m.Acquire(Context::Background(), loginSpec(), 401, Force::No));
  EXPECT_EQ(calls, 5);
}

// A login the user finishes before signing in stores nothing and changes
// nothing: whatever the record showed before stays. The refresh pause starts
// as after a failure, so a refused request does not reopen the window at once.
TEST_F(LoginTest, ALoginThatCapturesNothingLeavesTheRecordAsItWas) {
  std::atomic<int> calls = 0;
  std::atomic<bool> fail = false;
  LoginHandlers h;
  h.WebView = [&](const Context&, const Spec&, StartedBy) -> Result<SecretPayload> {
    ++calls;
    if (fail) return Error("login window failed");
    return Wrap("nothing to keep yet", ErrNothingCaptured);
  };
  Manager& m = open(h);
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> before;
  };
  const std::vector<Case> cases = {
      {"ready with a secret", [&](const std::string& id) { ASSERT_TRUE(m.SaveSecret(id, cookieSecret("sid", "v"))); }},
      {"expired by a refusal",
       [&](const std::string& id) {
         ASSERT_TRUE(m.SaveSecret(id, cookieSecret("sid", "v")));
         fail = true;
         ASSERT_FALSE(m.Acquire(Context::Background(), loginSpec(id), 401, Force::Yes));
         fail = false;
         clock_.Advance(4s);  // past that failure's pause
       }},
      {"never logged in", [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("s") + std::to_string(&c - cases.data());
    m.RegisterSpecs("script", {loginSpec(id)});
    c.before(id);
    const Record was = *m.Get(id);
    const std::optional<SecretPayload> secret = m.GetSecret(id);
    const int before = calls;
    auto r = m.Acquire(Context::Background(), loginSpec(id), 0, Force::Yes, StartedBy::User);
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), ErrNothingCaptured)) << r.error().Message();
    const Record now = *m.Get(id);
    EXPECT_EQ(now.Status, was.Status);
    EXPECT_EQ(now.LastError, was.LastError);
    EXPECT_EQ(now.LastStatusCode, was.LastStatusCode);
    EXPECT_EQ(m.GetSecret(id), secret);
    EXPECT_EQ(calls, before + 1);
    auto paused = m.Acquire(Context::Background(), loginSpec(id), 401, Force::No);
    EXPECT_EQ(calls, before + 1) << paused.error().Message();
    EXPECT_EQ(m.Get(id)->Status, was.Status);
    clock_.Advance(4s);
  }
}

TEST_F(LoginTest, CancelTimeoutAndCancelAll) {
  Gate gate;
  LoginHandlers h;
  h.WebView = gate.CaptureProvider(cookieSecret("sid", "never"));
  Manager& m = open(h);
  EXPECT_FALSE(m.Cancel("site"));

  // A cancelled login leaves no pause and restores "missing" or "ready".
  auto login = std::async(std::launch::async, [&] { return m.Acquire(Context::Background(), loginSpec(), 401, Force::No); });
  ASSERT_TRUE(gate.WaitCalls(1));
  EXPECT_TRUE(m.Cancel("site"));
  auto r = login.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled)) << r.error().Message();
  EXPECT_EQ(m.Get("site")->Status, "missing");
  EXPECT_EQ(m.Get("site")->LastError, "");
  EXPECT_EQ(m.Get("site")->LastStatusCode, 401);

  // A provider that ignores the cause still ends as cancelled.
  std::promise<void> entered;
  LoginHandlers stubborn;
  stubborn.WebView = [&entered](const Context& ctx, const Spec&, StartedBy) -> Result<SecretPayload> {
    entered.set_value();
    ctx.Wait();
    return Error("window closed");
  };
  m.SetHandlers(stubborn);
  ASSERT_TRUE(m.SaveSecret("site", cookieSecret("sid", "old")));
  login = std::async(std::launch::async, [&] { return m.Acquire(Context::Background(), loginSpec(), 0, Force::No); });
  entered.get_future().wait();
  m.Cancel("site");
  r = login.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "cred: cancelled: context canceled");
  EXPECT_TRUE(Is(r.error(), Canceled));
  EXPECT_EQ(m.Get("site")->Status, "ready");

  // The login deadline is a failure, not a cancellation: it starts the pause.
  m.SetHandlers(h);
  m.SetInteractiveTimeout(20ms);
  r = m.Acquire(Context::Background(), loginSpec(), 401, Force::No);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), DeadlineExceeded));
  EXPECT_EQ(m.Get("site")->Status, "expired");
  r = m.Acquire(Context::Background(), loginSpec(), 401, Force::No);
  EXPECT_EQ(r.error().Message(), "context deadline exceeded");
  const int callsBefore = gate.Calls();

  // CancelAll stops every running login; ClearSecret cancels its id's login.
  m.SetInteractiveTimeout(300s);
  std::vector<std::future<Result<SecretPayload>>> runs;
  for (std::string id : {"a", "b", "c"}) {
    runs.push_back(std::async(std::launch::async, [&m, id] { return m.Acquire(Context::Background(), loginSpec(id), 0, Force::Yes); }));
  }
  ASSERT_TRUE(gate.WaitCalls(callsBefore + 3));
  EXPECT_EQ(m.CancelAll(), 3);
  for (auto& f : runs) EXPECT_TRUE(Is(f.get().error(), Canceled));

  login = std::async(std::launch::async, [&] { return m.Acquire(Context::Background(), loginSpec(), 0, Force::Yes); });
  ASSERT_TRUE(gate.WaitCalls(callsBefore + 4));
  ASSERT_TRUE(m.ClearSecret("site"));
  EXPECT_TRUE(Is(login.get().error(), Canceled));
  EXPECT_EQ(m.Get("site")->Status, "missing");
}

TEST_F(LoginTest, ProviderChoice) {
  Gate browser;
  browser.Open();
  LoginHandlers h;
  h.Browser = browser.Provider(cookieSecret("sid", "b"));
  Manager& m = open(h);

  // Without a web-view handler the browser login serves "webview"; a spec
  // without record is registered first.
  ASSERT_TRUE(m.Acquire(Context::Background(), loginSpec("fresh"), 0, Force::Yes));
  EXPECT_EQ(browser.Calls(), 1);
  EXPECT_EQ(m.Get("fresh")->Status, "ready");

  // A caller-named provider holds for this login only.
  Spec asBrowser = loginSpec("fresh");
  asBrowser.Provider = " Browser ";
  ASSERT_TRUE(m.Acquire(Context::Background(), asBrowser, 0, Force::Yes));
  EXPECT_EQ(browser.LastSpec().Provider, "browser");
  EXPECT_EQ(m.Get("fresh")->Spec.Provider, "webview");

  struct Case {
    std::string provider;
    std::string err;
  };
  m.SetHandlers({});
  for (const Case& c : std::vector<Case>{
           {"webview", "webview login is only available in desktop UI mode"},
           {"browser", "system browser login handler is unavailable"},
       }) {
    Spec s = loginSpec("p-" + c.provider);
    s.Provider = c.provider;
    auto r = m.Acquire(Context::Background(), s, 0, Force::Yes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.err);
    EXPECT_EQ(m.Get(s.ID)->Status, "error");
  }

  // Manual credentials are never logged in.
  Spec manual = loginSpec("pasted");
  manual.Provider = "manual";
  auto r = m.Acquire(Context::Background(), manual, 401, Force::Yes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "credential requires manual import");
  auto rec = m.Get("pasted");
  EXPECT_EQ(rec->Status, "expired");
  EXPECT_EQ(rec->LastError, "credential requires manual import in Credentials settings");
  EXPECT_EQ(rec->LastStatusCode, 401);

  // A login whose payload holds no wanted cookie fails.
  LoginHandlers wrongCookie;
  wrongCookie.WebView = [](const Context&, const Spec&, StartedBy) -> Result<SecretPayload> { return cookieSecret("other", "x"); };
  m.SetHandlers(wrongCookie);
  Spec picky = loginSpec("picky");
  picky.Cookies = {"sid"};
  r = m.Acquire(Context::Background(), picky, 0, Force::Yes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "cred: no matching cookies to save");
  EXPECT_EQ(m.Get("picky")->Status, "error");
}

TEST_F(LoginTest, SyncCookies) {
  Gate capture;
  capture.Open();
  LoginHandlers h;
  h.Ego = capture.CaptureProvider(cookieSecret("sid", "ego"));
  h.CDP = capture.CaptureProvider(cookieSecret("sid", "cdp"));
  Manager& m = open(h);
  m.RegisterSpecs("script", {loginSpec()});

  auto r = m.SyncCookies(Context::Background(), "nope", "", "");
  EXPECT_EQ(r.error().Message(), "cred: unknown credential \"nope\"");
  r = m.SyncCookies(Context::Background(), "site", "webview", "");
  EXPECT_EQ(r.error().Message(), "cred: SyncCookies supports only ego or cdp, got \"webview\"");
  EXPECT_EQ(capture.Calls(), 0);

  r = m.SyncCookies(Context::Background(), " site ", "", "");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(capture.LastSpec().Provider, "ego");
  EXPECT_EQ(r->Status, "ready");

  r = m.SyncCookies(Context::Background(), "site", "CDP", " http://127.0.0.1:9333/ ");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(capture.LastSpec().Provider, "cdp");
  EXPECT_EQ(capture.LastSpec().CDPURL, "http://127.0.0.1:9333");
  EXPECT_EQ(m.GetSecret("site")->Cookies[0].Value, "cdp");
  EXPECT_EQ(m.Get("site")->Spec.CDPURL, "");
}

TEST_F(LoginTest, ReloadKeepsARunningLoginAuthenticating) {
  Gate gate;
  LoginHandlers h;
  h.WebView = gate.CaptureProvider(cookieSecret("sid", "v"));
  Manager& m = open(h);
  m.RegisterSpecs("script", {loginSpec()});
  auto login = std::async(std::launch::async, [&] { return m.Acquire(Context::Background(), loginSpec(), 0, Force::No); });
  ASSERT_TRUE(gate.WaitCalls(1));
  ASSERT_TRUE(m.Reload());
  EXPECT_EQ(m.Get("site")->Status, "authenticating");
  gate.Open();
  ASSERT_TRUE(login.get());
  EXPECT_EQ(m.Get("site")->Status, "ready");
}

}  // namespace
}  // namespace vf::cred

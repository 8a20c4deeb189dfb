/*
 * Exercises credential injection and re-login end to end against a loopback HTTP server, and the
 * cookie and header helpers on their own. The fixture's server refuses /data until the new cookie
 * arrives, while a fake WebView login hands that cookie out, so a passing request has gone through
 * refusal, login and repeat. Atomic counters, written from server and login threads, show how
 * often each step ran. A fake clock moves the manager past refresh pauses without waiting.
 */
#include "internal/cred/transport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/cred/cred_internal.h"
#include "internal/cred/eventually_test.h"
#include "internal/cred/stored_cookie_test.h"
#include "internal/net/server.h"

namespace vf::cred {
namespace {

using namespace std::chrono_literals;
using testing::cookie;
using testing::eventually;

// A service that refuses (401) every request until it carries the cookie
// sid=new, and then echoes the request body.
class TransportTest : public ::testing::Test {
 protected:
  // The server handlers read the fixture's members when a request comes in, so a test can change
  // the refusal or the login result after setup.
  void SetUp() override {
    auto srv = std::make_unique<httplib::Server>();
    srv->Post("/data", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Cookie").find("sid=new") == std::string::npos) {
        ++refusals_;
        res.status = refusedStatus_;
        res.set_content(refusedBody_, "text/plain");
        return;
      }
      // Only a request with the new cookie gets here, so a count above zero shows that OnAcquired
      // ran before the repeat was sent.
      if (acquired_ > 0) ++retriesAfterCallback_;
      res.set_content(req.body, "text/plain");
    });
    srv->Get("/rotate", [](const httplib::Request& req, httplib::Response& res) {
      // The two calls add two separate Set-Cookie lines; the body echoes the Cookie header to show
      // what was injected.
      res.set_header("Set-Cookie", "sid=rotated; Path=/; HttpOnly");
      res.set_header("Set-Cookie", "theme=dark; Path=/");
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server_ = Must(net::LoopbackServer::Start(std::move(srv)));

    LoginHandlers h;
    // Uses m_, which is assigned only below; that works because the handler first runs during a
    // login.
    h.WebView = [this](const Context&, const Spec& spec, StartedBy) -> Result<SecretPayload> {
      ++logins_;
      loginSpecID_ = spec.ID;
      // Keeps the login open until enough other requests wait on it. If they never come, the error
      // makes the test fail instead of hang.
      if (waitForJoiners_ > 0 && !eventually([&] { return loginJoiners(*m_, spec.ID) >= waitForJoiners_; })) {
        return Error("joiners never came");
      }
      if (!loginWorks_) return Error("login refused");
      SecretPayload p;
      p.Cookies = {cookie("sid", "new")};
      p.Provider = "webview";
      return p;
    };
    m_ = Must(Manager::NewManager(dir_.path(), std::make_shared<MemoryBackend>(), std::move(h)));
    m_->SetClock(clock_);
  }
  void TearDown() override {
    server_.reset();
    m_.reset();
  }

  Spec apiSpec() const {
    Spec s;
    s.ID = "api";
    s.Origin = server_->BaseURL();
    return s;
  }
  // The callback only counts, so acquired_ is the number of requests that got a payload, not the
  // number of logins.
  std::shared_ptr<AuthTransport> wrap(std::vector<Spec> specs) {
    auto client = std::make_shared<net::Client>();
    return m_->WrapClient(client, specs, [this](const Spec&, const SecretPayload&) { ++acquired_; });
  }
  net::Request post(std::string body) const {
    net::Request r;
    r.Method = "POST";
    r.URL = server_->BaseURL() + "/data";
    r.Body = std::move(body);
    return r;
  }

  // Members are destroyed in reverse order, so the directory and the clock outlast the manager
  // that uses them.
  files::TempDir dir_{"vf-credtransport"};
  FakeClock clock_;
  std::unique_ptr<net::LoopbackServer> server_;
  std::unique_ptr<Manager> m_;
  std::atomic<int> refusals_ = 0;
  std::atomic<int> refusedStatus_ = 401;
  // A plain string read by server threads, so set it before the first request of a test.
  std::string refusedBody_ = "refused";
  std::atomic<int> logins_ = 0;
  std::atomic<int> acquired_ = 0;
  std::atomic<int> retriesAfterCallback_ = 0;
  std::atomic<size_t> waitForJoiners_ = 0;
  std::atomic<bool> loginWorks_ = true;
  // Written inside the login and read after RoundTrip has returned.
  std::string loginSpecID_;
};

// Follows one request through a refusal, a login, the callback and the repeat; each counter must
// stand at exactly 1.
TEST_F(TransportTest, RefusalLogsInOnceAndRepeatsWithBody) {
  auto t = wrap({apiSpec()});
  EXPECT_TRUE(t->HandlesPerAttemptTimeout());
  auto resp = t->RoundTrip(Context::Background(), post("payload-123"));
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(resp->Body, "payload-123");
  EXPECT_EQ(refusals_, 1);
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(acquired_, 1);
  EXPECT_EQ(retriesAfterCallback_, 1);

  // The next request carries the stored cookie at once.
  resp = t->RoundTrip(Context::Background(), post("again"));
  // Unchanged counters show that the cookie went out on the first attempt.
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->Body, "again");
  EXPECT_EQ(refusals_, 1);
  EXPECT_EQ(logins_, 1);
}

// Ten requests are refused before the one login ends, so refusals_ and acquired_ reach 10 while
// logins_ stays at 1. Without the wait for joiners a late request could find the new cookie and
// skip its refusal.
TEST_F(TransportTest, ParallelRefusalsShareOneLogin) {
  constexpr int n = 10;
  waitForJoiners_ = n - 1;  // the login ends only once every other request has joined it
  auto t = wrap({apiSpec()});
  // Declared after t, so on an early exit the futures, whose destructors wait for their threads,
  // go before the transport those threads use.
  std::vector<std::future<Result<net::Response>>> calls;
  for (int i = 0; i < n; ++i) {
    // launch::async gives each call its own thread. Deferred calls would run one by one inside
    // get(), and the first login would wait for joiners that cannot start.
    calls.push_back(std::async(std::launch::async, [&t, this, i] {
      return t->RoundTrip(Context::Background(), post("body-" + std::to_string(i)));
    }));
  }
  for (int i = 0; i < n; ++i) {
    auto resp = calls[i].get();
    ASSERT_TRUE(resp) << resp.error().Message();
    EXPECT_EQ(resp->StatusCode, 200);
    EXPECT_EQ(resp->Body, "body-" + std::to_string(i));
  }
  EXPECT_EQ(refusals_, n);
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(acquired_, n);
}

// A failed login is no error for the caller: the 401 comes back with its 102400-byte body cut to
// 65536, and the status is noted in the record.
TEST_F(TransportTest, FailedReloginReturnsTheRefusalAndPauses) {
  loginWorks_ = false;
  refusedBody_ = std::string(100 << 10, 'x');
  auto t = wrap({apiSpec()});
  auto resp = t->RoundTrip(Context::Background(), post("a"));
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->StatusCode, 401);
  EXPECT_EQ(resp->Body.size(), 65536u);
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(m_->Get("api")->LastStatusCode, 401);

  // Inside the refresh pause a refusal starts no login.
  clock_.Advance(2s);
  resp = t->RoundTrip(Context::Background(), post("b"));
  EXPECT_EQ(resp->StatusCode, 401);
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(acquired_, 0);

  // Now 4 s after the failure. The pause still held at 2 s and is over here, so the third request
  // logs in.
  clock_.Advance(2s);
  loginWorks_ = true;
  resp = t->RoundTrip(Context::Background(), post("c"));
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(logins_, 2);
}

// Tests both sides of the limit: 2097153 bytes are sent once, 2097152 are sent again after the
// login.
TEST_F(TransportTest, BodyLimitOfARepeat) {
  auto t = wrap({apiSpec()});
  // One byte over the limit: the refusal comes back as it is, no login.
  auto resp = t->RoundTrip(Context::Background(), post(std::string((2 << 20) + 1, 'b')));
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->StatusCode, 401);
  EXPECT_EQ(resp->Body, "refused");
  EXPECT_EQ(logins_, 0);
  // Exactly at the limit: repeated with the same body.
  const std::string body(2 << 20, 'a');
  resp = t->RoundTrip(Context::Background(), post(body));
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(resp->Body, body);
  EXPECT_EQ(logins_, 1);
}

// The spec matches the URL but lists only 403, so the server's 401 starts nothing.
TEST_F(TransportTest, RefusalNeedsAListedStatus) {
  Spec only403 = apiSpec();
  only403.RefreshOn = {403};
  auto t = wrap({only403});
  auto resp = t->RoundTrip(Context::Background(), post("x"));
  EXPECT_EQ(resp->StatusCode, 401);
  EXPECT_EQ(logins_, 0);

  // A later spec that matches the URL and lists 401 takes the refusal.
  Spec byDomain;
  // RefreshOn stays empty, which stands for 401 and 403, and the domain is the loopback server's
  // address.
  byDomain.ID = "by-domain";
  byDomain.Domains = {"127.0.0.1"};
  t = wrap({only403, byDomain});
  resp = t->RoundTrip(Context::Background(), post("x"));
  EXPECT_EQ(logins_, 1);
  // The login ran for the second spec, so the search went on past the first although that one also
  // matches the URL.
  EXPECT_EQ(loginSpecID_, "by-domain");
}

// A client's own timeout becomes the attempt limit; a zero timeout or no client at all gives 15 s.
TEST_F(TransportTest, WrapClientAttemptBounds) {
  net::ClientOptions thirty;
  thirty.Timeout = 30s;
  EXPECT_EQ(m_->WrapClient(std::make_shared<net::Client>(thirty), {apiSpec()})->AttemptTimeout, 30s);
  net::ClientOptions none;
  none.Timeout = 0ms;
  EXPECT_EQ(m_->WrapClient(std::make_shared<net::Client>(none), {apiSpec()})->AttemptTimeout, 15s);
  auto fromNothing = m_->WrapClient(nullptr, {apiSpec()});
  EXPECT_EQ(fromNothing->AttemptTimeout, 15s);
  // Without a client the transport gets the default one, so Base is set in any case.
  EXPECT_TRUE(fromNothing->Base);
  EXPECT_EQ(fromNothing->InteractiveTimeout, 300s);
  // The limit is copied while wrapping, so a new transport is needed to see the 20 s.
  m_->SetInteractiveTimeout(20s);
  EXPECT_EQ(m_->WrapClient(nullptr, {apiSpec()})->InteractiveTimeout, 20s);
}

TEST(CookieInjectionTest, MergeCookieHeader) {
  // a keeps its place with the new value, "junk" has no '=' and is dropped, and c goes to the end.
  EXPECT_EQ(mergeCookieHeader("a=1; b=2; junk", {cookie("a", "9"), cookie("c", "3")}), "a=9; b=2; c=3");
  // Names and values are trimmed before comparison, so the second a is a duplicate and the first
  // value stays.
  EXPECT_EQ(mergeCookieHeader(" a = 1 ;a=2", {}), "a=1");
  EXPECT_EQ(mergeCookieHeader("", {cookie("", "x")}), "");
}

// One list of four cookies is tried against several URLs; the expired one must not turn up
// anywhere, not even in the fallback results.
TEST(CookieInjectionTest, MatchingCookiesForURL) {
  const int64_t now = 1'700'000'000;
  StoredCookie api = cookie("api", "1", "example.com", "/api");
  StoredCookie expired = cookie("old", "1", "example.com");
  expired.Expires = now - 1;
  StoredCookie secure = cookie("sec", "1", ".example.com");
  secure.Secure = true;
  StoredCookie other = cookie("elsewhere", "1", "other.test");
  const std::vector<StoredCookie> all = {api, expired, secure, other};

  // Joins the names in result order, so a case checks the order as well as the choice.
  auto names = [](const std::vector<StoredCookie>& cs) {
    std::string out;
    for (const auto& c : cs) out += c.Name + ",";
    return out;
  };
  struct Case {
    std::string host, path;
    bool https;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"example.com", "/api/x", false, "api,"},
           {"EXAMPLE.com", "/apix", true, "api,sec,"},
           {"www.example.com", "/", true, "sec,"},
           {"example.com", "/", false, "api,elsewhere,"},  // nothing matches: every valid cookie for http
           {"nowhere.test", "/", true, "api,sec,elsewhere,"},
       }) {
    EXPECT_EQ(names(matchingCookiesForURL(all, c.host, c.path, c.https, now)), c.want) << c.host << c.path;
  }
}

TEST(CookieInjectionTest, ApplySecretToRequest) {
  Spec spec;
  spec.ID = "x";
  spec.Origin = "https://api.example.com";
  spec = spec.Normalized();
  // Takes its arguments by value, so no case sees changes made by another. The time passed is 0,
  // at which no cookie counts as expired.
  auto apply = [&](Spec s, SecretPayload p, net::Request r = {}) {
    if (r.URL.empty()) r.URL = "https://api.example.com/v1";
    applySecretToRequest(r, s, p, 0);
    return r;
  };

  SecretPayload bearer;
  bearer.Type = "bearer";
  bearer.Token = " tok ";
  net::Request own;
  // Written in lower case to show that the name is matched regardless of case: the line is
  // replaced, and Values finds one entry, not two.
  own.Header.Set("authorization", "Bearer script-set");
  own.URL = "https://api.example.com/v1";
  net::Request r = apply(spec, bearer, own);
  EXPECT_EQ(r.Header.Values("Authorization"), std::vector<std::string>{"Bearer tok"});

  SecretPayload basic;
  basic.Type = "basic";
  basic.Username = "ann";
  basic.Password = "p:w";
  // The encoded text is "ann:p:w"; a colon in the password is fine because the receiver splits at
  // the first one.
  EXPECT_EQ(apply(spec, basic).Header.Get("Authorization"), "Basic YW5uOnA6dw==");

  Spec header = spec;
  header.Type = "header";
  header.HeaderName = "x-api-key";
  header.HeaderPrefix = "Key ";
  SecretPayload token;
  // The payload has no Type, so the spec's "header" decides. The trailing space must survive, as
  // this kind of token is sent as stored.
  token.Token = "abc ";
  EXPECT_EQ(apply(header, token).Header.Get("X-Api-Key"), "Key abc ");

  Spec withKey = spec;
  withKey.CookieKey = "csrf";
  withKey.HeaderName = "X-Csrf";
  SecretPayload cookies;
  cookies.Type = "cookie";
  cookies.Cookies = {cookie("sid", "s1", "api.example.com"), cookie("csrf", "c1", "api.example.com")};
  net::Request withCookie;
  withCookie.URL = "https://api.example.com/v1";
  withCookie.Header.Set("Cookie", "theme=dark");
  r = apply(withKey, cookies, withCookie);
  // The caller's theme stays in front and both vault cookies follow. csrf is sent twice, here and
  // as X-Csrf.
  EXPECT_EQ(r.Header.Get("Cookie"), "theme=dark; sid=s1; csrf=c1");
  EXPECT_EQ(r.Header.Get("X-Csrf"), "c1");
}

// The order of the specs passed in decides which one is used, whether or not it has a secret.
TEST_F(TransportTest, ApplyRequestUsesTheFirstMatchingStoredSpec) {
  m_->RegisterSpecs("script", {apiSpec()});
  SecretPayload p;
  p.Type = "token";
  p.Token = "t0k";
  p.HeaderName = "X-Key";
  ASSERT_TRUE(m_->SaveSecret("api", p));

  net::Request elsewhere;
  elsewhere.URL = "http://other.test/x";
  auto [none, applied] = m_->ApplyRequest(elsewhere, {apiSpec()});
  EXPECT_FALSE(none);
  EXPECT_FALSE(applied);
  // With no match the request must stay untouched.
  EXPECT_TRUE(elsewhere.Header.Empty());

  Spec second;
  second.ID = "second";
  second.Domains = {"127.0.0.1"};
  net::Request here;
  here.URL = server_->BaseURL() + "/data";
  auto [spec, ok] = m_->ApplyRequest(here, {second, apiSpec()});
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->ID, "second");  // first match decides, though it has no secret
  EXPECT_FALSE(ok);
  EXPECT_FALSE(here.Header.Has("X-Key"));

  // The same request is used again, which works because the call before left it without X-Key.
  // Only the order of the specs differs.
  auto [first, ok2] = m_->ApplyRequest(here, {apiSpec(), second});
  EXPECT_TRUE(ok2);
  EXPECT_EQ(here.Header.Get("X-Key"), "t0k");
}

// Who may use the credential decides injection and re-login, afresh for
// every request: the owner and an approved consumer get both, anyone else
// sends the request bare and a refusal starts no login.
TEST_F(TransportTest, OnlyOwnerOrApprovedConsumersGetInjectionAndRelogin) {
  m_->RegisterSpecs("owner", {apiSpec()});
  bool approved = false;
  struct Case {
    const char* source;
    bool approve;
    bool served;
  };
  for (const Case& c : {Case{"other", false, false}, Case{"owner", false, true}, Case{"other", true, true}}) {
    // Each case starts without a secret, so the first attempt is refused and only a consumer with
    // the right goes on to a login.
    ASSERT_TRUE(m_->ClearSecret("api"));
    clock_.Advance(10s);  // past any refresh pause
    logins_ = 0;
    approved = c.approve;
    auto t = m_->WrapClient(std::make_shared<net::Client>(), {apiSpec()}, {},
                            {.Source = c.source, .Approved = [&](std::string_view) { return approved; }});
    auto resp = t->RoundTrip(Context::Background(), post("x"));
    ASSERT_TRUE(resp) << c.source;
    EXPECT_EQ(resp->StatusCode, c.served ? 200 : 401) << c.source << " approved=" << c.approve;
    EXPECT_EQ(logins_, c.served ? 1 : 0) << c.source;
    // With the secret stored now, a consumer without the right still sends bare.
    if (c.served) {
      // The stranger has no Approved callback and is not the owner. Its 401 shows that the stored
      // secret was not used, and logins_ still at 1 that no new login started.
      auto other = m_->WrapClient(std::make_shared<net::Client>(), {apiSpec()}, {}, {.Source = "stranger"});
      auto bare = other->RoundTrip(Context::Background(), post("y"));
      ASSERT_TRUE(bare);
      EXPECT_EQ(bare->StatusCode, 401);
      EXPECT_EQ(logins_, 1);
    }
  }
}

// A Set-Cookie for a cookie of the injected credential refreshes the vault and
// never reaches the caller (a component's jar would keep it in the clear).
TEST_F(TransportTest, SetCookieOfAnInjectedCredentialGoesToTheVault) {
  m_->RegisterSpecs("owner", {apiSpec()});
  SecretPayload p;
  // Stored without domain or path, so it goes with any URL; /rotate then answers with a new value
  // for sid.
  p.Cookies = {cookie("sid", "old")};
  ASSERT_TRUE(m_->SaveSecret("api", p));
  int changes = 0;
  LoginHandlers h;
  h.OnChange = [&](const std::string&) { ++changes; };
  // These handlers name no login, and none is needed because /rotate refuses nobody.
  m_->SetHandlers(h);

  net::Request get;
  get.URL = server_->BaseURL() + "/rotate";
  auto t = m_->WrapClient(std::make_shared<net::Client>(), {apiSpec()}, {}, {.Source = "owner"});
  auto resp = t->RoundTrip(Context::Background(), get);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->Body, "sid=old");
  // sid belongs to the credential and is taken out; theme does not and passes through unchanged.
  EXPECT_EQ(resp->Header.Values("Set-Cookie"), std::vector<std::string>{"theme=dark; Path=/"});
  auto stored = m_->GetSecret("api");
  ASSERT_TRUE(stored);
  // Still one cookie: the rotated value took the place of the old one and was not added next to
  // it.
  ASSERT_EQ(stored->Cookies.size(), 1u);
  EXPECT_EQ(stored->Cookies[0].Value, "rotated");
  EXPECT_EQ(changes, 0);  // the consumers already hold the session

  // Not injected (no right to it): the line is the caller's own business.
  auto other = m_->WrapClient(std::make_shared<net::Client>(), {apiSpec()}, {}, {.Source = "stranger"});
  auto bare = other->RoundTrip(Context::Background(), get);
  ASSERT_TRUE(bare);
  // Both lines arrive, since keepCookies runs only after an injection.
  EXPECT_EQ(bare->Header.Values("Set-Cookie").size(), 2u);
}

}  // namespace
}  // namespace vf::cred

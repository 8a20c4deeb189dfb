/*
 * Exercises the callback server over real loopback HTTP. A typical test starts a session, sends
 * requests to the addresses it publishes, checks the pages that come back and then collects the
 * outcome through Wait. Because a session keeps just its first result, the order of requests
 * within a test matters: attempts that must leave the login open come before the one that ends it.
 * The last test lets a headless browser run the relay script.
 */
#include "internal/cred/callback.h"

#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "internal/cred/browser_testing.h"
#include "internal/net/http.h"
#include "internal/net/url.h"

namespace vf::cred {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessBrowser;

// The name contains angle brackets so that the hand-off test can see them escaped. LoginURL stays
// unset, which makes LaunchURL fall back to Origin.
Spec cookieSpec() {
  Spec s;
  s.ID = "site";
  s.Name = "<My Site>";
  s.Origin = "https://example.com";
  return s;
}

net::Response send(std::string method, std::string url, std::string body = "") {
  net::Request r;
  r.Method = std::move(method);
  r.URL = std::move(url);
  r.Body = std::move(body);
  // parseForm ignores a body without this content type, so the fields sent by the tests would not
  // be seen.
  if (!r.Body.empty()) r.Header.Set("Content-Type", "application/x-www-form-urlencoded");
  return Must(net::DefaultClient()->RoundTrip(Context::Background(), r));
}

std::string base(const CallbackSession& s) { return s.CallbackURL.substr(0, s.CallbackURL.find("/callback")); }

// The limit turns a result that never arrives into a deadline error instead of a hanging test.
Result<SecretPayload> waitBriefly(CallbackSession& s) { return s.Wait(WithTimeout(Context::Background(), 10s)); }

TEST(CallbackServerTest, StateAndAddresses) {
  auto a = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  auto b = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  EXPECT_EQ(a->State.size(), 48u);
  EXPECT_EQ(a->State.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->State, b->State);
  EXPECT_TRUE(a->CallbackURL.starts_with("http://127.0.0.1:"));
  EXPECT_EQ(a->CallbackURL, base(*a) + "/callback?state=" + a->State);
  EXPECT_EQ(a->HandoffURL, base(*a) + "/handoff?state=" + a->State);
  EXPECT_EQ(a->LaunchURL, "https://example.com");

  struct Case {
    std::string loginURL, origin;
    // A function rather than a string, because the port and the state are known only once the
    // session has started.
    std::function<std::string(const CallbackSession&)> want;
  };
  // The cases are a login URL with both placeholders, one without any, which must come through
  // unchanged, and no URL at all, which leads to the hand-off page.
  for (const Case& c : std::vector<Case>{
           {"https://id.example.com/auth?redirect={callbackUrl}&s={state}", "",
            [](const CallbackSession& s) {
              // The callback URL is expected in escaped form; the state can be compared as it is,
              // since hex digits need no escaping.
              return "https://id.example.com/auth?redirect=" + net::QueryEscape(s.CallbackURL) + "&s=" + s.State;
            }},
           {"https://id.example.com/login", "", [](const CallbackSession&) { return std::string("https://id.example.com/login"); }},
           {"", "", [](const CallbackSession& s) { return s.HandoffURL; }},
       }) {
    Spec s = cookieSpec();
    s.LoginURL = c.loginURL;
    s.Origin = c.origin;
    auto session = Must(StartCallbackServer(Context::Background(), s));
    EXPECT_EQ(session->LaunchURL, c.want(*session)) << c.loginURL;
  }
}

TEST(CallbackServerTest, CallbackDeliversOnlyWithTheRightState) {
  auto s = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  std::string wrong = s->State;
  // Changes just the last digit, so length and the first 47 characters still match and the
  // comparison has to reach the end.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  // Covers a wrong state, a missing state, an unknown path and the hand-off page; the refusal must
  // be the same for all four.
  for (std::string url : {base(*s) + "/callback?state=" + wrong + "&access_token=t", base(*s) + "/callback?access_token=t",
                          base(*s) + "/favicon.ico", base(*s) + "/handoff?state=" + wrong}) {
    auto resp = send("GET", url);
    EXPECT_EQ(resp.StatusCode, 403) << url;
    EXPECT_EQ(resp.Body, "invalid state parameter\n");
    EXPECT_EQ(resp.Header.Get("X-Content-Type-Options"), "nosniff");
  }
  EXPECT_EQ(send("POST", base(*s) + "/callback", "state=" + wrong + "&token=t").StatusCode, 403);
  // The URL carries the right state, so the 405 is due to the method alone.
  EXPECT_EQ(send("PUT", s->CallbackURL).StatusCode, 405);

  // Nothing in the query: the relay page reads the fragment.
  auto relay = send("GET", s->CallbackURL);
  EXPECT_EQ(relay.StatusCode, 200);
  EXPECT_NE(relay.Body.find("Forwarding callback token to Vellumfield."), std::string::npos);
  EXPECT_EQ(relay.Header.Get("Content-Type"), "text/html; charset=utf-8");

  // The value is trimmed first and then loses its "Bearer " prefix, so the token expected below is
  // "tok-1".
  auto ok = send("GET", s->CallbackURL + "&access_token=" + net::QueryEscape(" Bearer tok-1 "));
  EXPECT_EQ(ok.StatusCode, 200);
  EXPECT_NE(ok.Body.find("Credential saved to Vellumfield Keychain vault."), std::string::npos);
  EXPECT_NE(ok.Body.find("ID: site &middot; Origin: https://example.com"), std::string::npos);
  // A second good callback still sees the success page; the first result stands.
  EXPECT_EQ(send("GET", s->CallbackURL + "&access_token=tok-2").StatusCode, 200);

  // Both callbacks came before this Wait, yet it must return the first token, because finish
  // ignores a second result.
  auto p = waitBriefly(*s);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->Type, "bearer");
  EXPECT_EQ(p->Token, "tok-1");
  EXPECT_EQ(p->HeaderName, "Authorization");
  EXPECT_EQ(p->HeaderPrefix, "Bearer ");
  EXPECT_EQ(p->Provider, "browser");
  EXPECT_GT(p->UpdatedAt, 0);
}

TEST(CallbackServerTest, CallbackFailures) {
  auto s = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  // The state in the URL is right, but the body's broken escape makes parseForm fail before the
  // state is checked.
  EXPECT_EQ(send("POST", s->CallbackURL, "%zz=1").Body, "bad form body\n");
  auto missing = send("POST", base(*s) + "/callback", "state=" + s->State + "&other=1");
  EXPECT_EQ(missing.StatusCode, 400);
  EXPECT_NE(missing.Body.find("missing credential payload"), std::string::npos);
  // "no pairs" has no '=', so the cookie import fails and its message must appear on the page.
  auto badCookie = send("POST", base(*s) + "/callback", "state=" + s->State + "&cookie=" + net::QueryEscape("no pairs"));
  EXPECT_EQ(badCookie.StatusCode, 400);
  EXPECT_NE(badCookie.Body.find("cred: no name=value cookies found"), std::string::npos);

  // The site reports an error: the login ends with it.
  auto denied = send("GET", s->CallbackURL + "&error=access_denied");
  EXPECT_EQ(denied.StatusCode, 400);
  EXPECT_NE(denied.Body.find("Authorization Failed"), std::string::npos);
  // The three failed posts above did not end the login; if one had, this would return its error
  // instead of the site's.
  auto p = waitBriefly(*s);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(), "browser callback error: access_denied");
}

TEST(CallbackServerTest, HandoffPasteCanBeRetried) {
  auto s = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  auto form = send("GET", s->HandoffURL);
  EXPECT_EQ(form.StatusCode, 200);
  EXPECT_NE(form.Body.find("<strong>&lt;My Site&gt;</strong>"), std::string::npos);
  EXPECT_NE(form.Body.find("value=\"" + s->State + "\""), std::string::npos);

  const std::string url = base(*s) + "/handoff";
  // A rejected paste must show the form again with the import's message and keep the same session
  // usable.
  auto bad = send("POST", url, "state=" + s->State + "&format=cookie&payload=nothing");
  EXPECT_EQ(bad.StatusCode, 400);
  EXPECT_NE(bad.Body.find("<div class=\"error\">cred: no name=value cookies found</div>"), std::string::npos);
  // "+Cookie+" decodes to " Cookie ", which checks that spaces around the format and its capital
  // letter are accepted.
  auto good = send("POST", url, "state=" + s->State + "&format=+Cookie+&payload=" + net::QueryEscape("sid=abc; theme=dark"));
  EXPECT_EQ(good.StatusCode, 200);
  EXPECT_NE(good.Body.find("Imported and encrypted in OS Keychain. You can close this tab."), std::string::npos);
  auto p = waitBriefly(*s);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->Provider, "browser");
  ASSERT_EQ(p->Cookies.size(), 2u);
  // The pasted header names no domain; the expected one is the host of the spec's origin.
  EXPECT_EQ(p->Cookies[0].Domain, "example.com");
}

TEST(CallbackServerTest, EndingTheLogin) {
  // The start context ends: Wait gets its error and the server stops.
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto s = Must(StartCallbackServer(ctx, cookieSpec()));
  const std::string url = s->HandoffURL;
  cancel();
  auto p = waitBriefly(*s);
  ASSERT_FALSE(p);
  // Canceled rather than "browser authorization closed" shows that the watcher recorded the
  // context's error before it closed the server.
  EXPECT_TRUE(Is(p.error(), Canceled));
  net::Request r;
  r.URL = url;
  // The watcher closes the server on its own thread; once closed, nothing answers.
  const auto end = std::chrono::steady_clock::now() + 10s;
  auto after = net::DefaultClient()->RoundTrip(Context::Background(), r);
  // Wait can return before the server has stopped, so requests are repeated until one fails or 10
  // seconds have passed.
  while (after && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
    after = net::DefaultClient()->RoundTrip(Context::Background(), r);
  }
  EXPECT_FALSE(after);

  // Close ends a pending login; a second Close does nothing.
  auto other = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  EXPECT_TRUE(other->Close());
  EXPECT_TRUE(other->Close());
  p = waitBriefly(*other);
  EXPECT_EQ(p.error().Message(), "browser authorization closed");
  // The result is handed out once.
  EXPECT_TRUE(Is(other->Wait(WithTimeout(Context::Background(), 10ms)).error(), DeadlineExceeded));
}

// A real browser runs the relay page: the token in the URL fragment reaches
// the waiting login.
TEST(CallbackServerTest, HeadlessBrowserCompletesTheRelay) {
  if (HeadlessBrowser::Find().empty()) GTEST_SKIP() << "chromium is not installed";
  auto s = Must(StartCallbackServer(Context::Background(), cookieSpec()));
  // The first request reaches the server without the fragment and gets the relay page, whose
  // script then posts the token. token_type is not a key the server looks for and has no effect.
  auto browser = HeadlessBrowser::Start({s->CallbackURL + "#access_token=tok-frag&token_type=bearer"});
  ASSERT_TRUE(browser) << browser.error().Message();
  // A longer limit than waitBriefly allows, since the browser has to start, load the page and run
  // the script.
  auto p = s->Wait(WithTimeout(Context::Background(), 60s));
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->Type, "bearer");
  EXPECT_EQ(p->Token, "tok-frag");
  EXPECT_EQ(p->Provider, "browser");
}

}  // namespace
}  // namespace vf::cred

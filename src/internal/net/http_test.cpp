#include "internal/net/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "internal/net/hop_server_test.h"
#include "internal/net/server.h"
#include "internal/net/stalled_lookup_test.h"
#include "internal/net/timeout.h"

namespace vf::net {
namespace {

using namespace std::chrono_literals;

// 'hello gzip ' twenty times, gzip-compressed.
const std::string kGzipBody("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca"
                            "\x2c\x50\xc8\x18\x6e\x4c\x00\xd9\x94\xfb\xac\xdc\x00\x00\x00",
                            34);

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Sets an environment variable for one scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class HTTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto svr = std::make_unique<httplib::Server>();
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("x-got-method", req.method);
      res.set_header("X-Got-Foo-Count", std::to_string(req.get_header_value_count("X-Foo")));
      res.set_header("X-Got-Foo", req.get_header_value("X-Foo"));
      res.set_header("X-Got-Content-Type", req.get_header_value("Content-Type"));
      res.set_header("X-Got-User-Agent", req.get_header_value("User-Agent"));
      res.set_header("X-Got-Cookie", req.get_header_value("Cookie"));
      res.set_header("x-multi", "one");
      res.set_header("x-multi", "two");
      res.set_content(req.body, "text/plain");
    };
    svr->Get("/echo", echo);
    svr->Post("/echo", echo);
    svr->Put("/echo", echo);
    svr->Delete("/echo", echo);
    svr->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      entered_ = true;
      cv_.notify_all();
      cv_.wait_for(lock, 30s, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    svr->Get("/port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    svr->Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100'000, 'x'), "text/plain");
    });
    svr->Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("failed", "text/plain");
    });
    svr->Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/echo", 302);
    });
    svr->Post("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/echo", 302);
    });
    svr->Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop", 302);
    });
    svr->Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      // Not a text type, so the server does not compress it a second time.
      res.set_content(kGzipBody, "application/octet-stream");
    });
    server_ = Must(LoopbackServer::Start(std::move(svr)));
  }

  void TearDown() override {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_->Stop();
  }

  std::string url(std::string_view path) const { return server_->BaseURL() + std::string(path); }

  void waitEntered() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return entered_; });
  }

  std::unique_ptr<LoopbackServer> server_;
  Client client_;
  std::mutex mu_;  // guards entered_ and released_
  std::condition_variable cv_;
  bool entered_ = false;
  bool released_ = false;
};

TEST_F(HTTPTest, GetAndPostEchoHeadersAndBody) {
  Request get{.URL = url("/echo")};
  get.Header.Add("x-foo", "a");
  get.Header.Add("X-FOO", "b");
  Response r = Must(client_.Do(Context::Background(), get));
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.Status, "200 OK");
  EXPECT_EQ(r.Proto, "HTTP/1.1");
  EXPECT_EQ(r.URL, url("/echo"));
  EXPECT_EQ(r.Header.Get("X-Got-Method"), "GET");
  EXPECT_EQ(r.Header.Get("X-Got-Foo-Count"), "2");
  EXPECT_EQ(r.Header.Get("X-Got-User-Agent"), "Vellumfield");
  // Names come back canonical, repeated headers keep every value.
  EXPECT_EQ(r.Header.Values("X-Multi"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.Header.Get("x-got-method"), "GET");
  bool canonical = false;
  for (const auto& [k, v] : r.Header.Entries()) canonical |= k == "X-Got-Method";
  EXPECT_TRUE(canonical);

  Request post{.Method = "POST", .URL = url("/echo"), .Body = std::string("a=1&b=\0two", 10)};
  post.Header.Set("User-Agent", "probe/1");
  r = Must(client_.Do(Context::Background(), post));
  EXPECT_EQ(r.Body, std::string("a=1&b=\0two", 10));
  EXPECT_EQ(r.Header.Get("X-Got-Method"), "POST");
  EXPECT_EQ(r.Header.Get("X-Got-User-Agent"), "probe/1");
  EXPECT_EQ(r.Header.Get("X-Got-Content-Type"), "");  // none added behind the caller's back

  Request put{.Method = "PUT", .URL = url("/echo"), .Body = "{}"};
  put.Header.Set("Content-Type", "application/json");
  r = Must(client_.Do(Context::Background(), put));
  EXPECT_EQ(r.Header.Get("X-Got-Method"), "PUT");
  EXPECT_EQ(r.Header.Get("X-Got-Content-Type"), "application/json");
  EXPECT_EQ(r.Body, "{}");

  r = Must(client_.Do(Context::Background(), {.Method = "DELETE", .URL = url("/echo")}));
  EXPECT_EQ(r.Header.Get("X-Got-Method"), "DELETE");

  r = Must(client_.Do(Context::Background(), {.Method = "HEAD", .URL = url("/big")}));
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.Body, "");
}

TEST_F(HTTPTest, RequestsOneAfterAnotherReuseAConnection) {
  auto port = [&] { return Must(client_.Do(Context::Background(), {.URL = url("/port")})).Body; };
  const std::string first = port();
  EXPECT_EQ(port(), first);
  std::string other;
  std::thread([&] { other = port(); }).join();
  EXPECT_EQ(other, first) << "the next request, from any thread, takes the connection left idle";
  // A transfer cut short takes its connection with it; the next one still goes through.
  auto cut = client_.Do(Context::Background(), {.URL = url("/big"), .MaxBody = 10});
  EXPECT_FALSE(cut);
  EXPECT_FALSE(port().empty());
}

TEST_F(HTTPTest, RequestTimeoutIsNetworkFailure) {
  auto r = client_.Do(Context::Background(), {.URL = url("/slow"), .Timeout = 200ms});
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsNetwork(r.error())) << r.error().Message();
  EXPECT_TRUE(IsTimeout(r.error())) << r.error().Message();
  EXPECT_FALSE(IsCancellation(r.error()));
  EXPECT_TRUE(r.error().Message().starts_with("Get \"" + url("/slow") + "\": request timed out after 200ms"))
      << r.error().Message();
}

TEST_F(HTTPTest, ContextEndsBlockedRequest) {
  // The deadline ends the request even though the client allows 30 s.
  auto r = client_.Do(WithTimeout(Context::Background(), 200ms), {.URL = url("/slow")});
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), DeadlineExceeded));
  EXPECT_TRUE(IsTimeout(r.error()));
  EXPECT_EQ(r.error().Message(), "Get \"" + url("/slow") + "\": context deadline exceeded");

  // Cancelling from another thread wakes the waiting request.
  {
    std::lock_guard lock(mu_);
    entered_ = false;
  }
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&, cancel = cancel] {
    waitEntered();
    cancel();
  });
  r = client_.Do(ctx, {.URL = url("/slow")});
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled));
  EXPECT_FALSE(IsNetwork(r.error()));
  EXPECT_FALSE(IsTimeout(r.error()));
  EXPECT_EQ(r.error().Message(), "Get \"" + url("/slow") + "\": context canceled");

  // A context that is already done sends nothing.
  r = client_.Do(ctx, {.URL = url("/echo")});
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled));
}

// A request that ends (its deadline, a cancel) while its host name is still
// being looked up returns at once, leaving the lookup to end by itself.
TEST(HTTPLookup, AnEndedRequestNeverWaitsForItsLookup) {
  testing::stalledLookups& stalled = testing::stalledLookups::Get();
  // A client that waits for its lookups fails here instead of hanging.
  std::jthread guard = stalled.ReleaseLater();
  Client client;
  auto r = client.Do(WithTimeout(Context::Background(), 100ms), {.URL = "http://deadline.stalled.test/"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), DeadlineExceeded)) << r.error().Message();
  EXPECT_EQ(stalled.Waiting(), 1) << "the request waited for its lookup";

  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&stalled, cancel = cancel] {
    while (stalled.Waiting() < 2 && !stalled.Released()) std::this_thread::yield();
    cancel();
  });
  r = client.Do(ctx, {.URL = "http://cancel.stalled.test/"});
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled)) << r.error().Message();
  EXPECT_EQ(stalled.Waiting(), 2) << "the request waited for its lookup";
}

TEST_F(HTTPTest, BodyCap) {
  auto r = client_.Do(Context::Background(), {.URL = url("/big"), .MaxBody = 1000});
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrBodyTooLarge));
  EXPECT_FALSE(IsNetwork(r.error()));

  Client small({.MaxBody = 99'999});
  EXPECT_TRUE(Is(small.Do(Context::Background(), {.URL = url("/big")}).error(), ErrBodyTooLarge));
  // A body of exactly the cap is fine.
  Response ok = Must(client_.Do(Context::Background(), {.URL = url("/big"), .MaxBody = 100'000}));
  EXPECT_EQ(ok.Body.size(), 100'000u);
}

TEST_F(HTTPTest, CheckStatusTagsTheStatus) {
  struct Case {
    int code;
    std::string message;
  };
  for (const Case& c : {Case{404, "http 404 Not Found"}, Case{503, "http 503 Service Unavailable"}}) {
    Response r = Must(client_.Do(Context::Background(), {.URL = url("/status/" + std::to_string(c.code))}));
    EXPECT_EQ(r.StatusCode, c.code);
    EXPECT_EQ(r.Body, "failed");
    auto checked = CheckStatus(r);
    ASSERT_FALSE(checked);
    EXPECT_EQ(HTTPStatusOf(checked.error()), c.code);
    EXPECT_EQ(checked.error().Message(), c.message);
    EXPECT_FALSE(IsPermanent(checked.error()));
  }
  EXPECT_TRUE(CheckStatus({.StatusCode = 204}));
  auto bare = CheckStatus({.StatusCode = 429});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().Message(), "http 429 Too Many Requests");
}

TEST_F(HTTPTest, RedirectsFollowedOrReturned) {
  Response r = Must(client_.Do(Context::Background(), {.URL = url("/redirect")}));
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.URL, url("/echo"));
  EXPECT_EQ(r.Header.Get("X-Got-Method"), "GET");

  // A 302 after a POST continues as a GET without the body.
  r = Must(client_.Do(Context::Background(), {.Method = "POST", .URL = url("/redirect"), .Body = "x"}));
  EXPECT_EQ(r.Header.Get("X-Got-Method"), "GET");
  EXPECT_EQ(r.Body, "");

  r = Must(client_.Do(Context::Background(), {.URL = url("/redirect"), .FollowRedirects = false}));
  EXPECT_EQ(r.StatusCode, 302);
  EXPECT_EQ(r.Status, "302 Found");
  EXPECT_EQ(r.Header.Get("Location"), "/echo");

  auto loop = client_.Do(Context::Background(), {.URL = url("/loop")});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Message(), "Get \"" + url("/loop") + "\": stopped after 10 redirects");
}

TEST_F(HTTPTest, GzipDecodedUnlessCallerAsks) {
  Response r = Must(client_.Do(Context::Background(), {.URL = url("/gzip")}));
  EXPECT_EQ(r.Body, repeat("hello gzip ", 20));
  EXPECT_FALSE(r.Header.Has("Content-Encoding"));
  EXPECT_FALSE(r.Header.Has("Content-Length"));

  Request raw{.URL = url("/gzip")};
  raw.Header.Set("Accept-Encoding", "gzip");
  r = Must(client_.Do(Context::Background(), raw));
  EXPECT_EQ(r.Body, kGzipBody);
  EXPECT_EQ(r.Header.Get("Content-Encoding"), "gzip");
}

TEST_F(HTTPTest, ProxyFromEnvironmentSkipsLoopback) {
  auto proxySvr = std::make_unique<httplib::Server>();
  proxySvr->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("via proxy " + req.path, "text/plain");
  });
  auto proxy = Must(LoopbackServer::Start(std::move(proxySvr)));
  EnvGuard env("http_proxy", proxy->BaseURL());
  EnvGuard noProxy("no_proxy", "");
  EnvGuard noProxyUpper("NO_PROXY", "");

  Client c;
  Response direct = Must(c.Do(Context::Background(), {.URL = url("/echo"), .Body = ""}));
  EXPECT_EQ(direct.Header.Get("X-Got-Method"), "GET");
  std::string localhostURL = "http://localhost:" + std::to_string(server_->Port()) + "/echo";
  direct = Must(c.Do(Context::Background(), {.URL = localhostURL}));
  EXPECT_EQ(direct.Header.Get("X-Got-Method"), "GET");

  // Other hosts go through the proxy; the name is never resolved here.
  Response proxied = Must(c.Do(Context::Background(), {.URL = "http://vf-test.invalid/x"}));
  EXPECT_EQ(proxied.Body, "via proxy http://vf-test.invalid/x");
}

TEST_F(HTTPTest, RefusedConnectionIsNetwork) {
  int port;
  {
    auto closed = Must(LoopbackServer::Start(std::make_unique<httplib::Server>()));
    port = closed->Port();
  }
  const std::string addr = "http://me:secret@127.0.0.1:" + std::to_string(port) + "/";
  auto r = client_.Do(Context::Background(), {.Method = "POST", .URL = addr});
  ASSERT_FALSE(r);
  // The password never shows in the message.
  EXPECT_TRUE(r.error().Message().starts_with("Post \"http://me:***@127.0.0.1:" + std::to_string(port) + "/\": "))
      << r.error().Message();
  EXPECT_TRUE(IsNetwork(r.error())) << r.error().Message();
  EXPECT_FALSE(IsTimeout(r.error())) << r.error().Message();
  EXPECT_FALSE(IsCancellation(r.error()));
}

TEST_F(HTTPTest, BadAddressesAreNotNetworkFailures) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ftp://127.0.0.1/x", R"(Get "ftp://127.0.0.1/x": unsupported protocol scheme "ftp")"},
      {"/relative", R"(Get "/relative": unsupported protocol scheme "")"},
      {"http:///nohost", R"(Get "http:///nohost": http: no Host in request URL)"},
      {"http://x:port/", R"(parse "http://x:port/": invalid port ":port" after host)"},
  };
  for (const auto& [u, want] : cases) {
    auto r = client_.Do(Context::Background(), {.URL = u});
    ASSERT_FALSE(r) << u;
    EXPECT_EQ(r.error().Message(), want);
    EXPECT_FALSE(IsNetwork(r.error()));
  }
}

TEST(Headers, CanonicalKeysAndCaseInsensitiveLookup) {
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"content-type", "Content-Type"}, {"x-api-KEY", "X-Api-Key"}, {"WWW-AUTHENTICATE", "Www-Authenticate"},
      {"foo bar", "foo bar"},           {"", ""},                   {"a--b", "A--B"},
  };
  for (const auto& [in, want] : keys) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;

  Headers h;
  h.Add("accept", "a");
  h.Add("ACCEPT", "b");
  h.Add("X-One", "1");
  EXPECT_EQ(h.Values("Accept"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(h.Get("aCCept"), "a");
  EXPECT_EQ(h.Entries().front().first, "Accept");
  h.Set("accept", "c");
  EXPECT_EQ(h.Values("Accept"), (std::vector<std::string>{"c"}));
  h.Del("x-one");
  EXPECT_FALSE(h.Has("X-One"));
  EXPECT_EQ(h.Get("missing"), "");
}

TEST(LoopbackServerTest, APortInUseIsNotShared) {
  auto first = vf::Must(LoopbackServer::Start(std::make_unique<httplib::Server>()));
  auto second = LoopbackServer::Start(std::make_unique<httplib::Server>(), first->Port());
  EXPECT_FALSE(second.has_value());
}

}  // namespace
}  // namespace vf::net

namespace vf::net {
namespace {

TEST(TestUpstream, OnlyLoopbackBasesRewriteOutsideURLs) {
  struct Case {
    const char* env;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
                                         {"http://localhost:9", "http://localhost:9"},
                                         {"http://[::1]:9", "http://[::1]:9"},
                                         {"http://example.com:9", ""},
                                         {"https://127.0.0.1:9", ""},
                                         {"127.0.0.1:9", ""},
                                         {"", ""}}) {
    ::setenv("VELLUMFIELD_TEST_UPSTREAM", c.env, 1);
    EXPECT_EQ(TestUpstream(), c.want) << c.env;
  }
  ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
  EXPECT_EQ(TestUpstream(), "");
  const std::string base = "http://127.0.0.1:9";
  EXPECT_EQ(ToUpstream(base, "https://api.example.com/v1/x?a=1&b=2"), base + "/api.example.com/v1/x?a=1&b=2");
  EXPECT_EQ(ToUpstream(base, "http://example.com:8080/p"), base + "/example.com:8080/p");
  EXPECT_EQ(ToUpstream(base, "http://127.0.0.1:5/p"), "http://127.0.0.1:5/p");
  EXPECT_EQ(ToUpstream(base, "file:///etc/hosts"), "file:///etc/hosts");
}

TEST(TestUpstream, AClientSendsToTheUpstream) {
  auto svr = std::make_unique<httplib::Server>();
  svr->Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.target, "text/plain");
  });
  auto server = Must(LoopbackServer::Start(std::move(svr)));
  ::setenv("VELLUMFIELD_TEST_UPSTREAM", server->BaseURL().c_str(), 1);
  Client c;
  ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
  Response r = Must(c.Do(Context::Background(), {.URL = "https://api.example.com/v1/x?q=1"}));
  EXPECT_EQ(r.Body, "/api.example.com/v1/x?q=1");
}

// Redirects followed hop by hop: a header bound to the request's origin
// goes on a hop within it and never on one to another host, however the
// request got there; a body bound to it is not repeated elsewhere; other
// headers go everywhere, and every hop passes the hook by its own URL.
TEST(FollowHopsTest, WhatIsBoundToAnOriginStaysThere) {
  HopServer other("127.0.0.2");
  HopServer site("127.0.0.1", &other);
  Client client;
  struct Case {
    std::string path, method;
    bool boundBody;
    std::string landing;  // what the landing request must carry; "" none came
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"/same/a", "GET", false, "X-Secret: s3", {}},
      {"/away/b", "GET", false, "X-Plain: p", {"s3"}},
      {"/away/c", "POST", true, "GET\n", {"X-Secret", "body-s3"}},  // 302 after a POST: a GET
      {"/away307/d", "POST", false, "body-s3", {"X-Secret"}},  // a body not bound goes on
      {"/away307/e", "POST", true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Request req{.Method = c.method, .URL = site.URL(c.path), .Body = c.method == "POST" ? "body-s3" : ""};
    req.Header.Set("X-Secret", "s3");
    req.Header.Set("X-Plain", "p");
    req.OriginBound = {"x-secret"};
    req.BodyOriginBound = c.boundBody;
    std::vector<std::string> hops;
    auto resp = FollowHops(Context::Background(), client, req,
                           {.Before = [&](Request& hop) -> Result<void> {
                             hops.push_back(hop.URL);
                             return Ok();
                           }});
    const std::string landing = "/landing/" + c.path.substr(c.path.rfind('/') + 1);
    const std::string seen = (c.path.starts_with("/same") ? site : other).Seen(landing);
    if (c.landing.empty()) {
      ASSERT_FALSE(resp);
      EXPECT_TRUE(Is(resp.error(), ErrSecretRedirect));
      EXPECT_EQ(seen, "");
      continue;
    }
    ASSERT_TRUE(resp) << resp.error().Message();
    EXPECT_TRUE(resp->Redirected);
    EXPECT_EQ(resp->Body, R"({"value": "landed"})");
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[1], resp->URL);
    EXPECT_THAT(site.Seen(c.path), ::testing::HasSubstr("X-Secret: s3"));
    EXPECT_THAT(seen, ::testing::HasSubstr(c.landing));
    for (const std::string& no : c.absent) EXPECT_THAT(seen, ::testing::Not(::testing::HasSubstr(no)));
  }
}

}  // namespace
}  // namespace vf::net

/*
 * Fetches through the real protocols against peers of its own: a loopback HTTP server, raw TCP
 * sockets, shell programs and files in a temporary directory. Besides the answers, the tests check
 * how each failure is classed (permanent, retryable, network or ended context), since the retry
 * policy decides by that. TCPPeer runs its handler on a second thread and joins it when destroyed,
 * so tests read what a handler recorded after the peer's scope has ended. The protocols must
 * already be registered, which another test file of the same binary does.
 */
#include "internal/feed/mux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "internal/base/files.h"
#include "internal/feed/feed_internal.h"
#include "internal/feed/runner.h"
#include "internal/net/server.h"
#include "internal/net/stalled_lookup_test.h"

namespace vf::feed {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One loopback TCP peer that accepts a single connection and hands it to
// handle, on a thread of its own.
class TCPPeer {
 public:
  // Binds to port 0, so the kernel picks a free port and tests running side by side do not
  // collide.
  explicit TCPPeer(std::function<void(int fd)> handle, int family = AF_INET) {
    lfd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    // Each step runs only if those before it succeeded. getsockname then overwrites ss with the
    // bound address, from which the chosen port is read.
    ok_ = lfd_ >= 0 && ::bind(lfd_, reinterpret_cast<sockaddr*>(&ss), len) == 0 && ::listen(lfd_, 4) == 0 &&
          ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0;
    // No thread is started in this case. The destructor copes with that, and a test can ask ok()
    // and skip.
    if (!ok_) return;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // The socket already listens, so a client that connects before this thread reaches accept
    // waits in the backlog.
    thread_ = std::jthread([this, handle = std::move(handle)] {
      int c = ::accept(lfd_, nullptr, nullptr);
      // Reached when the destructor shuts the listening socket down before a client came.
      if (c < 0) return;
      handle(c);
      ::close(c);
    });
  }
  // The order matters: the shutdown ends a pending accept, the join waits for the handler, and the
  // descriptor is closed last. Closed earlier, its number could be reused while the thread still
  // held it. The join waits for as long as the handler runs, so a handler must end once its client
  // is gone.
  ~TCPPeer() {
    if (lfd_ >= 0) ::shutdown(lfd_, SHUT_RDWR);  // wakes accept
    if (thread_.joinable()) thread_.join();
    if (lfd_ >= 0) ::close(lfd_);
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int lfd_ = -1;
  bool ok_ = false;
  int port_ = 0;
  std::jthread thread_;
};

// Reads until the client closes; returns what it sent.
std::string drain(int fd) {
  std::string got;
  char buf[512];
  // recv returns 0 when the client closes and a negative value on an error; both end the loop.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  return got;
}

std::string tcpURL(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

// ---- HTTP ----

class HTTPFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto svr = std::make_unique<httplib::Server>();
    svr->Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      // A 204 answer has no body, so none is set.
      if (res.status != 204) res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    svr->Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // 3 MiB, three times the limit, so the answer has to be cut.
      res.set_content(std::string(3 << 20, 'x'), "text/plain");
    });
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      // Method, body, cookie, content type and token joined by "|". A missing header leaves its
      // place empty, as in "POST|b|kept=1||".
      std::string out = req.method + "|" + req.body + "|" + req.get_header_value("Cookie") + "|" +
                        req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Token");
      res.set_content(out, "text/plain");
    };
    svr->Get("/echo", echo);
    svr->Post("/echo", echo);
    auto started = net::LoopbackServer::Start(std::move(svr));
    // A failure here keeps the test body from running, so the tests can rely on server_ and
    // fetcher_.
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    // The tests use a client of their own instead of the process's default one.
    fetcher_ = std::make_unique<HTTPFetcher>(std::make_shared<net::Client>());
  }
  std::string url(std::string_view path) const { return server_->BaseURL() + std::string(path); }

  std::unique_ptr<net::LoopbackServer> server_;
  std::unique_ptr<HTTPFetcher> fetcher_;
};

TEST_F(HTTPFetch, StatusesAndBodies) {
  auto ctx = Context::Background();
  auto ok = fetcher_->Fetch(ctx, {.URL = url("/status/200")});
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(*ok, "body of 200");

  auto empty = fetcher_->Fetch(ctx, {.URL = url("/status/204")});
  ASSERT_TRUE(empty) << empty.error().Message();
  // An empty answer with a 2xx status is a success, not an error.
  EXPECT_EQ(*empty, "");

  auto missing = fetcher_->Fetch(ctx, {.URL = url("/status/404")});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "HTTP 404");
  EXPECT_EQ(HTTPStatusOf(missing.error()), 404);
  // 404 and 503 take the same path and differ only in their status: the first is not worth another
  // try, the second is.
  EXPECT_FALSE(IsRetryable(missing.error()));
  EXPECT_TRUE(IsRetryable(fetcher_->Fetch(ctx, {.URL = url("/status/503")}).error()));

  auto big = fetcher_->Fetch(ctx, {.URL = url("/big")});
  ASSERT_TRUE(big) << big.error().Message();
  // Cut to exactly 1 << 20 bytes, without an error.
  EXPECT_EQ(big->size(), 1048576u);
}

TEST_F(HTTPFetch, RequestShape) {
  auto ctx = Context::Background();
  // A GET carries its body too; a raw peer shows the request as sent.
  std::string raw;
  {
    // The inner scope ends with the peer's destructor, which joins its thread, so raw is complete
    // and no longer written when it is checked below.
    TCPPeer peer([&](int fd) {
      char buf[4096];
      // The client keeps the connection open while it waits for the answer, so the loop ends on
      // the body's last word instead of on a close. The request may arrive in several pieces.
      for (ssize_t n; !raw.ends_with("payload") && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        raw.append(buf, static_cast<size_t>(n));
      }
      // The length and "Connection: close" tell the client where the answer ends.
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    });
    // Written in lower case and out of order on purpose: the method must be upper-cased, the
    // header names made canonical and the cookies sorted by name. The Cookie header competes with
    // Cookies and must lose.
    Request r{.Method = "get",
              .URL = "http://127.0.0.1:" + std::to_string(peer.port()) + "/q",
              .Headers = {{"content-type", "text/x"}, {"x-token", "t"}, {"Cookie", "dropped=1"}},
              .Cookies = {{"b", "2"}, {"a", "1"}},
              .Body = "payload"};
    auto got = fetcher_->Fetch(ctx, r);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, "ok");
  }
  EXPECT_TRUE(raw.starts_with("GET /q HTTP/1.1\r\n")) << raw;
  EXPECT_THAT(raw, ::testing::HasSubstr("\r\nContent-Type: text/x\r\n"));
  EXPECT_THAT(raw, ::testing::HasSubstr("\r\nX-Token: t\r\n"));
  EXPECT_THAT(raw, ::testing::HasSubstr("\r\nCookie: a=1; b=2\r\n"));
  EXPECT_THAT(raw, ::testing::Not(::testing::HasSubstr("dropped")));
  // The blank line ends the headers, and the body follows directly although the method is GET.
  EXPECT_TRUE(raw.ends_with("\r\n\r\npayload")) << raw;

  // Without cookies, a Cookie header goes out as written.
  Request post{.Method = "post", .URL = url("/echo"), .Headers = {{"Cookie", "kept=1"}}, .Body = "b"};
  auto got = fetcher_->Fetch(ctx, post);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "POST|b|kept=1||");
}

TEST_F(HTTPFetch, NoAnswerIsANetworkFailure) {
  // Read before the server goes away. Afterwards nothing listens on this port, so the connection
  // fails instead of giving a status.
  int port = server_->Port();
  server_.reset();
  auto r = fetcher_->Fetch(Context::Background(), {.URL = "http://127.0.0.1:" + std::to_string(port) + "/"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("请求失败：")) << r.error().Message();
  EXPECT_TRUE(IsRetryable(r.error()));
}

TEST(HTTPValidate, Table) {
  struct Case {
    Request req;
    std::string want;
  };
  const std::string addrMsg = "地址必须是完整的 http 或 https 地址";
  const std::vector<Case> cases = {
      {{.Method = "get", .URL = "http://example.com"}, ""},
      {{.Method = "HEAD", .URL = "http://example.com"}, "不支持的请求方法 HEAD"},
      {{.Method = "patch", .URL = "https://example.com"}, ""},
      {{.URL = "http:///path"}, addrMsg},
      {{.URL = "HTTP://Example"}, ""},
      {{.URL = "http//x"}, "不支持的协议 \"\"，可用：exec、file、http、https、tcp"},
  };
  for (const Case& c : cases) {
    auto r = c.req.Validate();
    if (c.want.empty()) {
      EXPECT_TRUE(r) << c.req.URL << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r) << c.req.URL;
      EXPECT_EQ(r.error().Message(), c.want);
    }
  }
  // The map sorts by name, so the order in which the cookies are given does not matter.
  EXPECT_EQ(cookieHeader({{"b", "2"}, {"a", "1"}}), "a=1; b=2");
  // An invalid request is refused before sending, for good.
  auto bad = HTTPFetcher().Fetch(Context::Background(), {.Method = "HEAD", .URL = "http://127.0.0.1:1/"});
  ASSERT_FALSE(bad);
  // The method is refused while the request is being built, and that is what makes the failure
  // permanent; a refused connection would be retryable.
  EXPECT_TRUE(IsPermanent(bad.error()));
}

// ---- Mux and exec ----

TEST(MuxExec, RefusedUntilAllowedAskedEveryTime) {
  // Atomic because the switch may be asked from any thread; here the test itself changes it
  // between two fetches.
  std::atomic<bool> allow = false;
  std::atomic<int> asked = 0;
  Mux mux(nullptr, [&] {
    asked++;
    return allow.load();
  });
  // printf writes no line feed, so the answer is exactly "ran".
  Request req{.URL = "exec:sh -c 'printf ran'"};
  auto ctx = Context::Background();

  auto refused = mux.Fetch(ctx, req);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "这个协议没有开启：exec 会运行本机程序，请先在「设置」里允许");
  // The refusal adds its own text but keeps the sentinel as its cause, so callers need not compare
  // messages.
  EXPECT_TRUE(Is(refused.error(), ErrProtocolDisabled));
  EXPECT_TRUE(IsPermanent(refused.error()));

  allow = true;
  auto ran = mux.Fetch(ctx, req);
  ASSERT_TRUE(ran) << ran.error().Message();
  EXPECT_EQ(*ran, "ran");
  // One question per fetch, the refused one included: the answer is not remembered, so a changed
  // setting counts at the next try.
  EXPECT_EQ(asked.load(), 2);

  Mux noSwitch;  // no AllowExec at all counts as no
  EXPECT_TRUE(Is(noSwitch.Fetch(ctx, req).error(), ErrProtocolDisabled));
}

TEST(MuxExec, FileAddressNeedsNoSwitchButUnknownSchemesFail) {
  Mux mux;
  // An unknown scheme fails in the lookup, before exec permission matters. The message is shorter
  // than the one from Validate, which also lists the known schemes.
  auto r = mux.Fetch(Context::Background(), {.URL = "ftp://x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "不支持的协议 \"ftp\"");
  EXPECT_TRUE(IsPermanent(r.error()));
  // http without an HTTP fetcher is validated by the protocol's own fetch.
  r = mux.Fetch(Context::Background(), {.URL = "http:///nohost"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsPermanent(r.error()));
}

TEST(ExecProtocol, Programs) {
  Mux mux(nullptr, [] { return true; });
  auto ctx = Context::Background();

  // cat copies its input and ends when that ends, so this shows that the body reaches stdin and
  // that stdin is then closed.
  auto in = mux.Fetch(ctx, {.URL = "exec:cat", .Body = "from stdin"});
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_EQ(*in, "from stdin");

  // The upper-case scheme must reach the same protocol. The line feed that echo adds to stderr is
  // trimmed from the message.
  auto failed = mux.Fetch(ctx, {.URL = "EXEC:sh -c 'echo oops >&2; exit 3'"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "命令失败：退出码 3 oops");
  EXPECT_TRUE(IsPermanent(failed.error()));

  // Writes 500 zeros and then "END", 503 bytes in all. The message keeps the last 200, which are
  // 197 zeros and "END".
  auto longErr = mux.Fetch(ctx, {.URL = "exec:sh -c 'printf \"%0500d\" 0 >&2; printf END >&2; exit 1'"});
  ASSERT_FALSE(longErr);
  const std::string& msg = longErr.error().Message();
  EXPECT_EQ(msg, "命令失败：退出码 1 " + std::string(197, '0') + "END");

  auto missing = mux.Fetch(ctx, {.URL = "exec:no-such-program-vf"});
  ASSERT_FALSE(missing);
  // Compares just the prefix, because the rest is the wording of the failed start.
  EXPECT_TRUE(missing.error().Message().starts_with("命令失败：")) << missing.error().Message();
  EXPECT_TRUE(IsPermanent(missing.error()));
}

TEST(ExecProtocol, DeadlineIsRetryable) {
  Mux mux(nullptr, [] { return true; });
  // The program would run for 5 s, so the 100 ms deadline ends it.
  auto r = mux.Fetch(WithTimeout(Context::Background(), 100ms), {.URL = "exec:sleep 5"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), DeadlineExceeded)) << r.error().Message();
  // The program did not end normally, which alone would be permanent. The protocol asks the
  // context first, so the deadline is reported and another try stays possible.
  EXPECT_FALSE(IsPermanent(r.error()));
  EXPECT_TRUE(IsRetryable(r.error()));
}

TEST(ExecProtocol, Addresses) {
  const std::string msg = "exec 地址应写成 exec:程序 参数…";
  for (std::string bad : {"exec:", "exec:   ", "exe:ls"}) {
    auto r = Request{.URL = bad}.Validate();
    ASSERT_FALSE(r) << bad;
    // "exe" is no registered scheme, so that address fails in the lookup with a different message.
    if (bad != "exe:ls") {
      EXPECT_EQ(r.error().Message(), msg) << bad;
    }
  }
  // Validate passes on the splitter's exact complaint, while Fetch below answers the same address
  // with the general message and marks it permanent.
  EXPECT_EQ(Request{.URL = "exec:echo \"a"}.Validate().error().Message(), "双引号没有配对");
  Mux mux(nullptr, [] { return true; });
  auto r = mux.Fetch(Context::Background(), {.URL = "exec:echo \"a"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), msg);
  EXPECT_TRUE(IsPermanent(r.error()));
  // The scheme matches in any case, runs of spaces separate words once, and quotes keep "a b"
  // together.
  EXPECT_THAT(*execArgs("Exec: ls  -l 'a b' "), ::testing::ElementsAre("ls", "-l", "a b"));
}

// ---- file ----

TEST(FileProtocol, ReadsLocalFilesOnly) {
  files::TempDir dir("feed");
  // The space in the name shows that the address is percent-decoded before the file is opened.
  const fs::path p = dir.path() / "a b.json";
  // Three times the limit, so the read must stop at 1048576 bytes.
  ASSERT_TRUE(files::WriteFileAtomic(p, std::string(3 << 20, '7')));
  Mux mux;
  auto ctx = Context::Background();
  const std::string url = "file://" + (dir.path() / "a%20b.json").string();
  auto r = mux.Fetch(ctx, {.URL = url});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->size(), 1048576u);
  // Here the space stands unescaped, and the host is localhost, the one name accepted besides an
  // empty host.
  auto local = mux.Fetch(ctx, {.URL = "file://localhost" + p.string()});
  EXPECT_TRUE(local) << local.error().Message();

  auto missing = mux.Fetch(ctx, {.URL = "file://" + (dir.path() / "none").string()});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), files::ErrNotExist));
  // A missing file is neither retryable nor permanent: it is left unmarked and carries just its
  // cause.
  EXPECT_FALSE(IsRetryable(missing.error()));
  EXPECT_FALSE(IsPermanent(missing.error()));

  const std::string msg = "文件地址应写成 file:///绝对路径";
  // A foreign host, a relative path and no path at all. Each is refused both by Validate and, for
  // good, by Fetch.
  for (std::string bad : {"file://server/x", "file:relative", "file://"}) {
    auto v = Request{.URL = bad}.Validate();
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().Message(), msg);
    EXPECT_TRUE(IsPermanent(mux.Fetch(ctx, {.URL = bad}).error()));
  }
  EXPECT_EQ(*filePath("file:///tmp/a.json"), "/tmp/a.json");
}

// ---- tcp ----

TEST(TCPProtocol, Addresses) {
  // The brackets stay in the result, so the colons of the IPv6 address remain distinct from the
  // one before the port.
  EXPECT_EQ(*tcpAddr("tcp://[::1]:7000"), "[::1]:7000");
  EXPECT_EQ(*tcpAddr("tcp://example.com:23"), "example.com:23");
  // A missing port, a missing host and a wrong scheme share one message.
  for (std::string bad : {"tcp://host", "tcp://:80", "http://a:1"}) {
    auto r = tcpAddr(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "TCP 地址应写成 tcp://主机:端口");
  }
}

TEST(TCPProtocol, WritesBodyReadsUntilClose) {
  std::string got;
  {
    // The handler returns after its answer, which closes the connection; that close ends the
    // client's read without waiting for silence.
    TCPPeer peer([&](int fd) {
      char buf[64];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      got.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
      ::send(fd, "pong 42", 7, MSG_NOSIGNAL);
    });
    ASSERT_TRUE(peer.ok());
    auto r = Mux().Fetch(Context::Background(), {.URL = tcpURL(peer.port()), .Body = "ping\n"});
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(*r, "pong 42");
  }
  // Read after the scope above has joined the peer's thread, so the handler has finished writing
  // got.
  EXPECT_EQ(got, "ping\n");

  // The peer closes without a byte, and that counts as an empty answer, not as a failure.
  TCPPeer closes([](int) {});
  auto r = Mux().Fetch(Context::Background(), {.URL = tcpURL(closes.port())});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "");
}

TEST(TCPProtocol, SilenceEndsAnAnswer) {
  TCPPeer peer([](int fd) {
    ::send(fd, "0123456789", 10, MSG_NOSIGNAL);
    drain(fd);  // keeps the connection open until the client gives up
  });
  // The peer holds the connection open after ten bytes, so the 50 ms of quiet end the answer; the
  // 2 s limit just the wait for the first byte.
  auto r = tcpExchange(Context::Background(), {.URL = tcpURL(peer.port())}, 2s, 50ms);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "0123456789");
}

// Nothing is ever sent, so the outcome does not depend on how long the
// deadlines take on a loaded machine: only which deadline ends the wait.
TEST(TCPProtocol, NothingArrivesTimesOut) {
  TCPPeer peer([](int fd) { drain(fd); });
  // The context has no deadline, so the wait for the first byte ends this exchange. That is a
  // network failure and must not look like an ended context.
  auto r = tcpExchange(Context::Background(), {.URL = tcpURL(peer.port())}, 50ms, 50ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsNetwork(r.error())) << r.error().Message();
  EXPECT_FALSE(Is(r.error(), DeadlineExceeded)) << r.error().Message();
  EXPECT_TRUE(IsRetryable(r.error()));

  // The context's deadline comes first, whichever step it meets (the lookup,
  // the connect or the read) and whether or not the context has marked
  // itself done when the read's wait ends.
  TCPPeer second([](int fd) { drain(fd); });
  // Both waits are 10 s, far beyond the context's 50 ms, so the context's deadline is the one that
  // ends the exchange.
  r = tcpExchange(WithTimeout(Context::Background(), 50ms), {.URL = tcpURL(second.port())}, 10s, 10s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), DeadlineExceeded)) << r.error().Message();
  EXPECT_TRUE(IsRetryable(r.error())) << r.error().Message();
}

TEST(TCPProtocol, CancelBreaksOffARead) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The peer cancels once it holds the connection; the waiting read wakes at
  // once instead of after its 10 s.
  TCPPeer peer([cancel = cancel](int fd) {
    cancel();
    drain(fd);
  });
  // Both waits are long, so an exchange that ignored the cancel would time out with a network
  // error, and the check for Canceled would fail.
  auto r = tcpExchange(ctx, {.URL = tcpURL(peer.port())}, 10s, 10s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled)) << r.error().Message();
}

TEST(TCPProtocol, CancelBreaksOffALookup) {
  testing::stalledLookups& stalled = testing::stalledLookups::Get();
  // An exchange that waits for its lookup fails here instead of hanging.
  std::jthread guard = stalled.ReleaseLater();
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&stalled, cancel = cancel] {
    while (stalled.Waiting() < 1 && !stalled.Released()) std::this_thread::yield();
    // Reached once the lookup is pending, so the cancel meets a waiting exchange. The loop also
    // stops when the lookups are released, so this thread cannot spin forever.
    cancel();
  });
  auto r = tcpExchange(ctx, {.URL = "tcp://peer.stalled.test:7000"}, 10s, 10s);
  // Joined before the first assertion: a failed ASSERT returns at once, and destroying a thread
  // that is still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled)) << r.error().Message();
  // The lookup is still pending although the exchange has returned, so the exchange gave up on it
  // instead of waiting for its result.
  EXPECT_EQ(stalled.Waiting(), 1) << "the exchange waited for its lookup";
}

TEST(TCPProtocol, IPv6Loopback) {
  TCPPeer peer([](int fd) { ::send(fd, "six", 3, MSG_NOSIGNAL); }, AF_INET6);
  // Some machines have no IPv6 loopback. The bind fails there, and the test is skipped instead of
  // failing.
  if (!peer.ok()) GTEST_SKIP() << "no IPv6 loopback";
  auto r = Mux().Fetch(Context::Background(), {.URL = "tcp://[::1]:" + std::to_string(peer.port())});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "six");
}

TEST(TCPProtocol, RefusedIsANetworkFailure) {
  int port;
  {
    // The peer lives just long enough to be given a port. Once it is destroyed nothing listens
    // there, so the connection below is refused.
    TCPPeer gone([](int) {});
    port = gone.port();
  }
  auto r = Mux().Fetch(Context::Background(), {.URL = tcpURL(port)});
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsNetwork(r.error())) << r.error().Message();
}

}  // namespace
}  // namespace vf::feed

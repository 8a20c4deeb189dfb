/*
 * Runs the MCP endpoint on a real loopback server and checks what HTTPHandler() admits, refuses
 * and answers. HTTPTest starts a server with a key for each test, and a test that needs another
 * key, access setting or guard limit calls start() again. Ordinary calls go through httplib, while
 * RawClient writes requests by hand where a head must stay unfinished, a body must be missing or
 * Host must be chosen freely. The later tests hold many idle connections open and check that calls
 * with the key still get their answer.
 */
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/clock.h"
#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/net/flood_test.h"
#include "internal/net/guarded_server.h"
#include "internal/net/raw_client_test.h"
#include "internal/net/server.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;

constexpr const char* kKey = "vfk-0123456789abcdef0123456789abcdef01234567";

// Owns the running server of a test. client() and server_->Port() refer to the server of the
// moment, so take them after the last start().
class HTTPTest : public ::testing::Test {
 protected:
  void SetUp() override { start(kKey); }

  // Stops the server before it, if there is one, and starts a new one with the given settings. The
  // local Server may go out of scope at the end, because HTTPHandler() keeps its own copy for the
  // handlers.
  void start(std::string key, HTTPAccess access = {}, net::GuardLimits limits = {}) {
    server_.reset();
    auto http = std::make_unique<net::GuardedServer>(limits);
    Server s;
    // A folder that is not expected to exist: the tests on this fixture send ping and tools/list
    // and need no stored data.
    s.DataDir = "/nonexistent-mcp-test";
    s.HTTPHandler(*http, std::move(key), Context::Background(), std::move(access));
    server_ = Must(net::LoopbackServer::Start(std::move(http)));
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->Port());
    c.set_read_timeout(10, 0);
    return c;
  }
  // Takes the whole header value, not just the key, so that a test can get the scheme or the
  // spacing wrong.
  httplib::Headers auth(std::string value = std::string("Bearer ") + kKey) {
    return {{"Authorization", std::move(value)}};
  }

  FakeClock clock_;  // outlives the server
  // Declared after clock_ on purpose: members are destroyed in reverse order, so the server stops
  // while the clock its guard may point to still exists.
  std::unique_ptr<net::LoopbackServer> server_;
};

TEST_F(HTTPTest, KeyIsCheckedBeforeTheMethod) {
  auto c = client();
  struct Case {
    const char* name;
    bool post;
    httplib::Headers headers;
    int status;
  };
  // The header is compared as a whole with "Bearer " and the key, so a lower-case scheme or a
  // second space fails just as a wrong key does. A GET without the key gets 401 and learns nothing
  // of the method; with the key it gets 405.
  const std::vector<Case> cases = {
      {"GET without key", false, {}, 401},
      {"POST without key", true, {}, 401},
      {"scheme in lower case", true, auth(std::string("bearer ") + kKey), 401},
      {"two spaces", true, auth(std::string("Bearer  ") + kKey), 401},
      {"wrong key", true, auth("Bearer vfk-00"), 401},
      {"GET with key", false, auth(), 405},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto res = tc.post ? c.Post("/mcp", tc.headers, R"({"id":1,"method":"ping"})", "application/json")
                       : c.Get("/mcp", tc.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, tc.status);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    if (tc.status == 401) {
      EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer realm=\"vellumfield\"");
      EXPECT_EQ(res->body, "unauthorized: send Authorization: Bearer <key>\n");
    } else {
      EXPECT_EQ(res->get_header_value("Allow"), "POST");
      EXPECT_EQ(res->body, "POST a JSON-RPC message\n");
    }
  }
}

TEST_F(HTTPTest, PostRepliesAndNotifications) {
  auto c = client();
  // The request's content type does not matter.
  auto res = c.Post("/mcp", auth(), R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res->body, R"({"jsonrpc":"2.0","id":1,"result":{}})");

  // Without an id this is a notification: HandleContext() returns no reply, which becomes 202 with
  // an empty body.
  res = c.Post("/mcp", auth(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 202);
  EXPECT_EQ(res->body, "");

  // A batch is not accepted. The error is one of JSON-RPC and travels in the body, so the HTTP
  // status stays 200.
  res = c.Post("/mcp", auth(), R"([{"id":1,"method":"ping"}])", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_THAT(res->body, HasSubstr("-32700"));

  // The path is checked before anything else, so even a request with the right key gets 404 here.
  res = c.Get("/other", auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST_F(HTTPTest, BodyIsCutAtTheLimit) {
  auto c = client();
  // A valid message padded past 8 MiB: only the first 8 MiB count, which
  // cuts the message, so it no longer parses.
  std::string body = R"({"id":1,"method":"ping","pad":")" + std::string(9u << 20, 'x') + R"("})";
  // The padding alone is 9,437,184 bytes, against a limit of 8,388,608. The handler reads on past
  // the limit and drops the rest, so the client can finish sending and then gets its answer.
  auto res = c.Post("/mcp", auth(), body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The id is null, not 1: the cut message never parsed, so its id is not known.
  EXPECT_EQ(res->body, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"bad JSON"}})");
  // The connection and the server go on serving.
  res = c.Post("/mcp", auth(), R"({"id":2,"method":"ping"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(HTTPTest, ARefusedRequestsBodyIsNeverReadAndItsConnectionCloses) {
  // The announced body never comes: the refusal does not wait for it, and
  // the connection closes, so that nothing sent after it counts as the next
  // request.
  net::RawClient refused(server_->Port());
  // Announces 100000 bytes and sends none. There is no Authorization header either, so the answer
  // has to be 401.
  ASSERT_TRUE(refused.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n"));
  // Reads until the server closes the connection, so this line also checks the closing: a server
  // that waited for the body would not get this far.
  const std::string got = refused.ReadToEnd();
  EXPECT_THAT(got, ::testing::StartsWith("HTTP/1.1 401"));
  EXPECT_THAT(got, HasSubstr("Connection: close"));

  net::RawClient next(server_->Port());
  const std::string good = R"({"id":2,"method":"ping"})";
  // Asks for the connection to be closed after the answer, since ReadToEnd() needs the end of the
  // stream.
  ASSERT_TRUE(next.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(kKey) +
                        "\r\nConnection: close\r\nContent-Length: " + std::to_string(good.size()) + "\r\n\r\n" +
                        good));
  const std::string answer = next.ReadToEnd();
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(answer, HasSubstr(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
}

TEST_F(HTTPTest, AKeyedCallIsAnsweredBesideClientsThatNeverFinishTheirHead) {
  // Two workers and a minute for a head: forty clients without the key that
  // keep their heads open hold no worker, nor do refused requests whose body
  // never comes.
  start(kKey, {}, {.HeadDeadline = std::chrono::seconds(60), .WaitingPerPeer = 64, .Workers = 2});
  // Keeps the connections open until the test ends; dropping a client here would take its load off
  // the server.
  std::vector<std::unique_ptr<net::RawClient>> slow;
  // The blank line that ends a head is missing, so the server goes on waiting for more.
  for (int i = 0; i < 40; i++) {
    slow.push_back(std::make_unique<net::RawClient>(server_->Port()));
    ASSERT_TRUE(slow.back()->Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: 1\r\n"));
  }
  // These heads are complete, but the 5000 bytes never follow. Four is twice the number of
  // workers, so if such requests held a worker there would be none left for the call below. With
  // the forty above they make 44, which stays under the 64 given as WaitingPerPeer.
  for (int i = 0; i < 4; i++) {
    slow.push_back(std::make_unique<net::RawClient>(server_->Port()));
    ASSERT_TRUE(slow.back()->Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n"));
  }
  // This client gives up reading after 10 seconds, long before the 60 seconds allowed for a head.
  // An answer therefore cannot come from the slow clients having timed out.
  auto c = client();
  auto res = c.Post("/mcp", auth(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_THAT(res->body, HasSubstr("plugin_list"));
}

// One peer, as every local client is on loopback: a burst of keyed calls is
// answered in full, and so is an agent while another local process floods
// the server with heads it never finishes.
TEST_F(HTTPTest, EveryKeyedCallOfOnePeerIsAnswered) {
  // The guard gets the fixture's clock, so that the test can let time pass without sleeping.
  start(kKey, {}, {.Clock = &clock_});
  const std::string msg = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // Makes one call on a client of its own and puts status and body, or the transport error, into
  // one string. A single comparison then covers everything, and a failure prints its cause.
  auto keyedCall = [&] {
    auto c = client();
    auto res = c.Post("/mcp", auth(), msg, "application/json");
    return res ? std::to_string(res->status) + " " + res->body : "no answer: " + httplib::to_string(res.error());
  };
  const std::string answered = R"(200 {"jsonrpc":"2.0","id":1,"result":{}})";
  std::vector<std::string> got(32);
  {
    std::vector<std::thread> calls;
    // Each thread gets its own i by value and writes to its own element of got, so no lock is
    // needed. All of them are joined before the results are read.
    for (size_t i = 0; i < got.size(); i++) calls.emplace_back([&, i] { got[i] = keyedCall(); });
    for (auto& t : calls) t.join();
  }
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], answered) << i;

  std::vector<std::unique_ptr<net::RawClient>> flood;
  // Opens n more connections with unfinished heads and keeps them in flood. The result of Send()
  // is ignored because the server may already have dropped such a connection.
  auto more = [&](int n) {
    for (int i = 0; i < n; i++) {
      flood.push_back(std::make_unique<net::RawClient>(server_->Port()));
      (void)flood.back()->Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: 1\r\n");
    }
  };
  more(60);
  EXPECT_EQ(keyedCall(), answered);
  // The flood's heads so far have waited long; it goes on beside the agent.
  clock_.Advance(std::chrono::seconds(3));
  // From here until join() the vector flood belongs to this thread, and the main thread must leave
  // it alone.
  std::thread flooder([&] { more(90); });
  got.assign(20, "");
  // One call after another, like an agent at work, while the 90 new connections come in.
  for (auto& g : got) g = keyedCall();
  // Nothing between the start of the thread and this line may leave the test early, as an ASSERT
  // would: destroying a thread that was not joined ends the whole process.
  flooder.join();
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], answered) << i;
}

TEST_F(HTTPTest, HostAndOriginMustNameThisServer) {
  // Read once, although the loop below starts a new server for every case. A port that no longer
  // fits does no harm, because hostName() asks for digits and does not compare the number.
  const std::string port = std::to_string(server_->Port());
  struct Case {
    const char* name;
    HTTPAccess access;
    std::string host;  // "" sends none
    std::string origin;
    // The status expected with the key; the loop works out the one without it.
    int status;
  };
  const HTTPAccess lan{.LAN = true};
  // The spaces, the capitals and the path are there on purpose: what hostPolicy keeps of this is
  // "mcp.example.org".
  const HTTPAccess pub{.PublicURL = " https://MCP.example.org/base/mcp "};
  const std::vector<Case> cases = {
      {"loopback address", {}, "127.0.0.1:" + port, "", 200},
      {"localhost", {}, "localhost:" + port, "", 200},
      {"localhost in capitals, no port", {}, "LOCALHOST", "", 200},
      {"IPv6 loopback", {}, "[::1]:" + port, "", 200},
      {"no Host (HTTP/1.0 style)", {}, "", "", 200},
      {"browser on the same address", {}, "127.0.0.1:" + port, "http://127.0.0.1:" + port, 200},
      {"browser on localhost", {}, "localhost:" + port, "http://localhost:5173", 200},
      {"rebound name", {}, "rebind.attacker.example:" + port, "", 403},
      {"rebound name with its page's origin", {}, "rebind.attacker.example:" + port,
       "http://rebind.attacker.example:" + port, 403},
      {"foreign origin", {}, "127.0.0.1:" + port, "https://attacker.example", 403},
      {"opaque origin", {}, "127.0.0.1:" + port, "null", 403},
      {"origin of another scheme", {}, "127.0.0.1:" + port, "file://localhost", 403},
      {"loopback as a prefix", {}, "127.0.0.1.attacker.example:" + port, "", 403},
      {"user part", {}, "attacker@127.0.0.1:" + port, "", 403},
      {"port that is no number", {}, "127.0.0.1:x", "", 403},
      {"LAN: another address", lan, "192.0.2.7:" + port, "", 200},
      {"LAN: the machine's host name", lan, "studio.local:" + port, "", 200},
      {"LAN: loopback still", lan, "127.0.0.1:" + port, "", 200},
      {"LAN: foreign origin", lan, "studio.local:" + port, "https://attacker.example", 403},
      {"LAN: origin of a name the page rebound", lan, "rebind.attacker.example:" + port,
       "http://rebind.attacker.example:" + port, 403},
      {"public name without the setting", {}, "mcp.example.org", "", 403},
      {"public name", pub, "mcp.example.org", "", 200},
      {"public name with a port and its page", pub, "mcp.example.org:443", "https://mcp.example.org", 200},
      {"public setting, other name", pub, "example.org", "", 403},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The access setting is fixed when the handlers are installed, so each case needs a new
    // server.
    start(kKey, tc.access);
    const std::string msg = R"({"id":1,"method":"ping"})";
    // Written by hand, because an HTTP client would add a Host header of its own and the case
    // without one could not be sent.
    std::string head = "POST /mcp HTTP/1.1\r\n";
    if (!tc.host.empty()) head += "Host: " + tc.host + "\r\n";
    if (!tc.origin.empty()) head += "Origin: " + tc.origin + "\r\n";
    // The same request without the key: the name is checked first.
    for (bool keyed : {true, false}) {
      net::RawClient conn(server_->Port());
      std::string req = head + "Connection: close\r\nContent-Length: " + std::to_string(msg.size()) + "\r\n";
      if (keyed) req += "Authorization: Bearer " + std::string(kKey) + "\r\n";
      ASSERT_TRUE(conn.Send(req + "\r\n" + msg));
      const std::string got = conn.ReadToEnd();
      // 403 comes first whether or not the key is there. For the other cases the missing key
      // decides: 200 with it, 401 without.
      const int want = tc.status == 403 ? 403 : keyed ? 200 : 401;
      EXPECT_THAT(got, ::testing::StartsWith("HTTP/1.1 " + std::to_string(want))) << (keyed ? "keyed" : "no key");
      // The text must follow the blank line at once, so it is the start of the body and not part
      // of a header.
      if (want == 403) {
        EXPECT_THAT(got, HasSubstr("\r\n\r\nforbidden: "));
      }
    }
  }
}

TEST_F(HTTPTest, EmptyKeyAdmitsNobody) {
  start("");
  auto c = client();
  // For an empty key the expected value would be "Bearer " and nothing more, just what is sent
  // here. The handler refuses on noKey before it compares.
  auto res = c.Post("/mcp", {{"Authorization", "Bearer "}}, R"({"id":1,"method":"ping"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

// A local process without the key opens connections without end, many times
// the descriptors the app may hold: each keyed call that appends a row to a
// table is answered, and every row reaches data.json.
TEST(HTTPFlood, KeyedWritesGoThroughAFlood) {
  // Set before the server and the flood exist, so that both run under the lower limit.
  net::LowDescriptorLimit limit(256);
  Fixture f;
  // The table must be there before the flood, as table_append needs one to add to.
  ASSERT_TRUE(call(f.srv, "table_save", {{"id", "t"}, {"name", "T"}, {"columns", {"n"}}}).ok);
  auto http = std::make_unique<net::GuardedServer>(net::GuardLimits{.DescriptorReserve = 64});
  // The handlers work on a copy of f.srv, but on the same data folder, so the last line can read
  // the rows back through the fixture.
  f.srv.HTTPHandler(*http, kKey, Context::Background());
  auto srv = Must(net::LoopbackServer::Start(std::move(http)));
  {
    // Lives until the end of the block, so all ten calls are made beside it. Its 1000 connections
    // are nearly four times the 256 descriptors allowed.
    net::Flood flood(srv->Port(), 1000);
    for (int i = 0; i < 10; i++) {
      // A new client for each call, so every one of them has to get a connection of its own
      // through the flood.
      httplib::Client c("127.0.0.1", srv->Port());
      // Longer limits than in the fixture, since a call may have to wait its turn behind the
      // flood.
      c.set_connection_timeout(20, 0);
      c.set_read_timeout(20, 0);
      const Json rpc = {{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                        {"params", {{"name", "table_append"}, {"arguments", {{"id", "t"}, {"rows", {{i}}}}}}}};
      auto res = c.Post("/mcp", {{"Authorization", std::string("Bearer ") + kKey}}, rpc.dump(), "application/json");
      ASSERT_TRUE(res) << i << ": " << httplib::to_string(res.error());
      EXPECT_EQ(res->status, 200) << i;
      // A tool can fail inside a 200 answer, so the text of the reply is checked as well.
      EXPECT_THAT(res->body, HasSubstr("追加 1 行")) << i << ": " << res->body;
    }
  }
  // Ten calls with one row each. Counting after the flood is over shows that no row was lost or
  // written twice.
  EXPECT_EQ(call(f.srv, "table_get", {{"id", "t"}}).json()["rowCount"], 10);
}

}  // namespace
}  // namespace vf::mcpsvc

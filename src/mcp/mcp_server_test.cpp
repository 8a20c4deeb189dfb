/*
 * Tests the MCP service mostly through HTTP calls to a server on a loopback port. The fixture
 * opens a store in a temporary directory and builds an mcpHost on it. Its post callback only
 * stores steps, and runQueued runs them on the test's thread, so a test decides when the interface
 * thread gets its turn. The last test leaves HTTP out and calls the hook that mcpServerFor
 * installs, to check both ways its wait can end.
 */
#include "mcp/mcp_server.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/files.h"
#include "internal/net/raw_client_test.h"
#include "internal/net/server.h"
#include "internal/store/store.h"

namespace vf {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Default key of both block() and post(), so a test that names no key has server and client
// agreeing.
constexpr const char* kKey = "vfk-00112233445566778899aabbccddeeff00112233";

// A port that nothing listens on right now.
int freePort() {
  // The port is read before s is destroyed on return, which gives the port up for the caller to
  // use.
  auto s = Must(net::LoopbackServer::Start(std::make_unique<httplib::Server>()));
  return s->Port();
}

class MCPServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    store_ = Must(store::Store::Open(dir_.path(), nullptr));
    host_.dataDir = dir_.path();
    host_.settings = [this] { return store_->Settings(); };
    // Called on request threads, hence the lock; it must only store the step, as the real post
    // returns at once.
    host_.post = [this](std::function<void()> fn) {
      std::lock_guard lock(mu_);
      queued_.push_back(std::move(fn));
    };
    // A plain int is enough: the reload runs only inside runQueued, on the test's thread.
    host_.reloadFromMCP = [this] { ++reloads_; };
  }
  // Stops serving while mu_ and queued_ still exist: they are declared after runner_, so they are
  // destroyed before it.
  void TearDown() override { runner_.stop(); }

  // The interface thread's turn: runs what was queued.
  void runQueued() {
    std::vector<std::function<void()>> q;
    {
      std::lock_guard lock(mu_);
      // Taken out under the lock but run without it, so a step that posts again does not deadlock
      // on mu_; what it adds waits for the next turn.
      q.swap(queued_);
    }
    for (auto& fn : q) fn();
  }

  store::MCPSettings block(int port, std::string key = kKey) {
    store::MCPSettings b;
    b.Enabled = true;
    b.Key = std::move(key);
    b.Port = port;
    return b;
  }

  // The result is false when no response came at all, so tests assert it before they read the
  // status.
  httplib::Result post(int port, const std::string& body, const std::string& key = kKey) {
    httplib::Client c("127.0.0.1", port);
    return c.Post("/mcp", {{"Authorization", "Bearer " + key}}, body, "application/json");
  }

  files::TempDir dir_{"mcp-app"};
  std::unique_ptr<store::Store> store_;
  mcpHost host_;
  mcpRunner runner_;
  std::mutex mu_;  // guards queued_
  std::vector<std::function<void()>> queued_;
  int reloads_ = 0;
};

TEST_F(MCPServerTest, StatusFollowsTheSettings) {
  store::MCPSettings off;
  runner_.apply(off, host_);
  EXPECT_EQ(runner_.status(off), "已关闭");

  // The port is usable, so the missing key alone keeps the server from starting.
  auto noKey = block(freePort(), "");
  runner_.apply(noKey, host_);
  EXPECT_EQ(runner_.status(noKey), "没有启动：还没有密钥");
  EXPECT_EQ(runner_.port(), 0);

  // Enabled in the store but never applied.
  mcpRunner fresh;
  // With no server and no error recorded, status falls through to the block's Enabled flag; port 1
  // is never opened.
  EXPECT_EQ(fresh.status(block(1)), "正在启动…");

  const int port = freePort();
  runner_.apply(block(port), host_);
  EXPECT_EQ(runner_.status(block(port)), "正在监听端口 " + std::to_string(port));

  // A second app on the same port is refused, and says why.
  mcpRunner second;
  second.apply(block(port), host_);
  // Only the start is matched, because the rest is the system's own text for the error.
  EXPECT_THAT(second.status(block(port)),
              StartsWith("没有启动：listen tcp 127.0.0.1:" + std::to_string(port) + ": bind: "));

  runner_.stop();
  EXPECT_EQ(runner_.status(off), "已关闭");
  // Once the first has stopped, the second gets the port.
  second.apply(block(port), host_);
  EXPECT_EQ(second.status(block(port)), "正在监听端口 " + std::to_string(port));
}

TEST_F(MCPServerTest, ServesWithTheKeyOfTheLastApply) {
  const int port = freePort();
  runner_.apply(block(port), host_);
  auto res = post(port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"jsonrpc":"2.0","id":1,"result":{}})");
  res = post(port, R"({"id":1,"method":"ping"})", "vfk-wrong");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  httplib::Client c("127.0.0.1", port);
  // Sent without a key: an unknown path answers 404, not 401.
  res = c.Get("/other");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);

  // A new key counts after the next apply, on the same port.
  const std::string newKey = "vfk-ffeeddccbbaa99887766554433221100ffeeddcc";
  // apply stops the old listener before it probes the port, so the runner does not find its own
  // port taken.
  runner_.apply(block(port, newKey), host_);
  res = post(port, R"({"id":1,"method":"ping"})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  res = post(port, R"({"id":1,"method":"ping"})", newKey);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(MCPServerTest, AnswersItsOwnNamesOnlyAndBesideClientsThatNeverFinishTheirHead) {
  const int port = freePort();
  auto b = block(port);
  // The host name of this URL joins the names the server answers to, which the third case below
  // relies on.
  b.PublicURL = "https://agents.example.net/mcp";
  runner_.apply(b, host_);
  // Each would hold a worker for the whole read time-out (10 s) if a worker
  // waited for heads; the calls below allow half of that.
  std::vector<std::unique_ptr<net::RawClient>> slow;
  for (int i = 0; i < 40; i++) {
    slow.push_back(std::make_unique<net::RawClient>(port));
    // The empty line that ends a head is missing, so the server goes on waiting for the rest.
    ASSERT_TRUE(slow.back()->Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: 1\r\n"));
  }
  for (auto [host, status] : {std::pair{"127.0.0.1", 200}, {"localhost", 200}, {"agents.example.net", 200},
                              {"rebind.attacker.example", 403}}) {
    SCOPED_TRACE(host);
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(std::chrono::seconds(5));
    auto res = c.Post("/mcp", {{"Authorization", std::string("Bearer ") + kKey}, {"Host", host}},
                      R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, status);
  }
}

TEST_F(MCPServerTest, WritesQueueAReloadAndReadOnlyIsReadEachCall) {
  const int port = freePort();
  runner_.apply(block(port), host_);
  const std::string save =
      R"({"id":1,"method":"tools/call","params":{"name":"table_save","arguments":{"id":"t","name":"T","columns":["a"]}}})";
  auto res = post(port, save);
  ASSERT_TRUE(res);
  EXPECT_THAT(res->body, HasSubstr("已保存数据表 t"));
  EXPECT_EQ(reloads_, 0);  // queued, not run on the request's thread
  runQueued();
  EXPECT_EQ(reloads_, 1);

  auto s = store_->Settings();
  s.MCP.ReadOnly = true;
  // No apply follows: the running server must see the flag through host_.settings on its next
  // call.
  Must(store_->SetSettings(s));
  res = post(port, save);
  ASSERT_TRUE(res);
  EXPECT_THAT(res->body, HasSubstr("只读"));
  runQueued();
  // The refused save queued nothing, so the count stays at 1.
  EXPECT_EQ(reloads_, 1);
}

TEST_F(MCPServerTest, MenuBarPayloadComesFromTheInterfaceThreadAndStopEndsTheWait) {
  std::atomic<int> asked = 0;
  host_.menuBarSnapshot = [&](const std::string& id) {
    ++asked;
    return mcpsvc::MenuBarPayload{Json{{"id", id}}, true};
  };
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto srv = mcpServerFor(host_, ctx);
  // The hook is set only when the host has both post and menuBarSnapshot.
  ASSERT_TRUE(srv.Act.MenuBarSnapshot);

  std::optional<mcpsvc::MenuBarPayload> got;
  // On a thread of its own because the call blocks until runQueued runs, which is this thread's
  // job.
  std::thread request([&] { got = srv.Act.MenuBarSnapshot("card-1"); });
  // The request waits until the interface thread runs the step.
  while (true) {
    {
      std::lock_guard lock(mu_);
      if (!queued_.empty()) break;
    }
    std::this_thread::yield();
  }
  runQueued();
  request.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first["id"], "card-1");
  EXPECT_TRUE(got->second);

  // An interface thread that no longer runs queued work: serving ends, so does the wait.
  std::optional<mcpsvc::MenuBarPayload> late;
  std::thread stuck([&] { late = srv.Act.MenuBarSnapshot("card-2"); });
  // May come before or after the wait begins; the wait checks the context as well as the value, so
  // it ends either way.
  cancel();
  stuck.join();
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->second);
  // The step for card-2 is still in queued_, so the callback ran for card-1 only.
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace vf

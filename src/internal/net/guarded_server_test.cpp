#include "internal/net/guarded_server.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/net/raw_client_test.h"
#include "internal/net/server.h"

namespace vf::net {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::unique_ptr<LoopbackServer> serve(GuardLimits limits) {
  auto http = std::make_unique<GuardedServer>(limits);
  http->Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  // Answers without reading the body, as a refusal does.
  http->Post("/refuse", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
    res.status = 401;
    res.set_header("Connection", "close");
  });
  return Must(LoopbackServer::Start(std::move(http)));
}

std::string okStatus(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(20s);
  c.set_read_timeout(20s);
  auto res = c.Get("/ok");
  return res ? std::to_string(res->status) + " " + res->body : "no answer: " + httplib::to_string(res.error());
}

const std::string kHalfHead = "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\n";

TEST(GuardedServerTest, SlowHeadsAndUnsentBodiesHoldNoWorker) {
  // Two workers, and heads that may take a minute: clients that never finish
  // their head, and refused requests whose announced body never comes, many
  // times the workers, still leave a whole request its answer.
  auto srv = serve({.HeadDeadline = 60s, .WaitingPerPeer = 64, .Workers = 2});
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 40; i++) {
    slow.push_back(std::make_unique<RawClient>(srv->Port()));
    ASSERT_TRUE(slow.back()->Send(kHalfHead));
  }
  std::vector<std::unique_ptr<RawClient>> refused;
  for (int i = 0; i < 6; i++) {
    refused.push_back(std::make_unique<RawClient>(srv->Port()));
    ASSERT_TRUE(refused.back()->Send("POST /refuse HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n"));
  }
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  for (auto& r : refused) {
    std::string got = r->ReadToEnd();
    EXPECT_THAT(got, StartsWith("HTTP/1.1 401"));
    EXPECT_THAT(got, HasSubstr("Connection: close"));
  }
  for (auto& s : slow) EXPECT_FALSE(s->Stirs(0ms));
}

TEST(GuardedServerTest, TheHeadHasOneDeadlineHoweverItTrickles) {
  // Each line comes well within the read time-out; the head as a whole is late.
  auto http = std::make_unique<GuardedServer>(GuardLimits{.HeadDeadline = 300ms});
  http->set_read_timeout(30s);
  auto srv = Must(LoopbackServer::Start(std::move(http)));
  RawClient c(srv->Port());
  ASSERT_TRUE(c.Send("GET /ok HTTP/1.1\r\n"));
  bool closed = false;
  for (int i = 0; i < 400 && !closed; i++) {
    // A line that crosses the close may be refused with a reset.
    closed = c.Stirs(50ms) || !c.Send("X-Line: " + std::to_string(i) + "\r\n");
  }
  ASSERT_TRUE(closed);
  EXPECT_EQ(c.ReadToEnd(), "");  // closed without an answer
}

TEST(GuardedServerTest, APeerWithTooManyWaitingLosesItsOldest) {
  auto srv = serve({.HeadDeadline = 60s, .WaitingPerPeer = 4});
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 4; i++) {
    waiting.push_back(std::make_unique<RawClient>(srv->Port()));
    ASSERT_TRUE(waiting.back()->Send(kHalfHead));
  }
  RawClient fifth(srv->Port());
  ASSERT_TRUE(fifth.Send(kHalfHead));
  EXPECT_EQ(waiting.front()->ReadToEnd(), "");
  for (size_t i = 1; i < waiting.size(); i++) EXPECT_FALSE(waiting[i]->Stirs(0ms)) << i;
  // A whole request still gets through, and the fifth can finish its head.
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  ASSERT_TRUE(fifth.Send("Connection: close\r\n\r\n"));
  EXPECT_THAT(fifth.ReadToEnd(), StartsWith("HTTP/1.1 200"));
}

TEST(GuardedServerTest, KeptAliveConnectionsServePipelinedRequestsInOrder) {
  auto srv = serve({});
  RawClient c(srv->Port());
  const std::string one = "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string last = "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // The second head arrives with the first, the third on its own later.
  ASSERT_TRUE(c.Send(one + one.substr(0, 10)));
  ASSERT_TRUE(c.Send(one.substr(10) + last));
  const std::string got = c.ReadToEnd();
  size_t answers = 0;
  for (size_t at = got.find("HTTP/1.1 200"); at != std::string::npos; at = got.find("HTTP/1.1 200", at + 1)) answers++;
  EXPECT_EQ(answers, 3u) << got;
}

TEST(GuardedServerTest, StoppingClosesWaitingConnections) {
  auto srv = serve({.HeadDeadline = 60s});
  RawClient c(srv->Port());
  ASSERT_TRUE(c.Send(kHalfHead));
  EXPECT_FALSE(c.Stirs(50ms));
  srv->Stop();
  EXPECT_EQ(c.ReadToEnd(), "");
}

}  // namespace
}  // namespace vf::net

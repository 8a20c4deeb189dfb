#include "internal/net/guarded_server.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/net/flood_test.h"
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

// Connections still in their grace are left alone whatever their number: a
// burst of whole requests from one peer, all at once, is answered in full,
// and so many heads just opened close none.
TEST(GuardedServerTest, ConnectionsInTheirGraceNeverCount) {
  FakeClock clock;
  auto srv = serve({.HeadDeadline = 60s, .WaitingPerPeer = 4, .WaitingMax = 8, .Clock = &clock});
  std::vector<std::unique_ptr<RawClient>> opened;
  for (int i = 0; i < 20; i++) {
    opened.push_back(std::make_unique<RawClient>(srv->Port()));
    ASSERT_TRUE(opened.back()->Send(kHalfHead));
  }
  std::vector<std::thread> calls;
  std::vector<std::string> got(32);
  for (size_t i = 0; i < got.size(); i++) calls.emplace_back([&, i] { got[i] = okStatus(srv->Port()); });
  for (auto& t : calls) t.join();
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], "200 ok") << i;
  for (size_t i = 0; i < opened.size(); i++) EXPECT_FALSE(opened[i]->Stirs(0ms)) << i;
}

TEST(GuardedServerTest, APeerWithTooManyLongWaitingLosesItsOldest) {
  FakeClock clock;
  auto srv = serve({.HeadDeadline = 60s, .WaitingPerPeer = 4, .Grace = 2s, .Clock = &clock});
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 5; i++) {
    waiting.push_back(std::make_unique<RawClient>(srv->Port()));
    ASSERT_TRUE(waiting.back()->Send(kHalfHead));
  }
  // Answered after all five were taken in, and none closed yet: their
  // grace has not passed.
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  for (size_t i = 0; i < waiting.size(); i++) EXPECT_FALSE(waiting[i]->Stirs(0ms)) << i;
  // Past it, the next connection wakes the server, which closes the one
  // over the bound, the oldest; a whole request still gets through.
  clock.Advance(2s);
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  EXPECT_EQ(waiting.front()->ReadToEnd(), "");
  for (size_t i = 1; i < waiting.size(); i++) EXPECT_FALSE(waiting[i]->Stirs(0ms)) << i;
  ASSERT_TRUE(waiting[1]->Send("Connection: close\r\n\r\n"));
  EXPECT_THAT(waiting[1]->ReadToEnd(), StartsWith("HTTP/1.1 200"));
}

TEST(GuardedServerTest, AnIdleKeptAliveConnectionOutlivesSlowHeads) {
  FakeClock clock;
  auto srv = serve({.HeadDeadline = 60s, .KeepAliveIdle = 60s, .WaitingPerPeer = 2, .Clock = &clock});
  const std::string one = "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  RawClient agent(srv->Port());
  ASSERT_TRUE(agent.Send(one));
  EXPECT_THAT(agent.ReadUntil("\r\n\r\nok"), StartsWith("HTTP/1.1 200"));
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 4; i++) {
    slow.push_back(std::make_unique<RawClient>(srv->Port()));
    ASSERT_TRUE(slow.back()->Send(kHalfHead));
  }
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  // Five wait past the grace where two may: slow heads go, the oldest
  // first, and the idle connection of the agent stays, though older.
  clock.Advance(3s);
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  EXPECT_EQ(slow[0]->ReadToEnd(), "");
  EXPECT_EQ(slow[1]->ReadToEnd(), "");
  EXPECT_FALSE(slow[3]->Stirs(0ms));
  ASSERT_TRUE(agent.Send("GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  EXPECT_THAT(agent.ReadToEnd(), StartsWith("HTTP/1.1 200"));
}

// Another local process opens slow heads without end while an agent makes
// its calls: the flood's connections that waited long are closed, the
// agent's are all answered. The clock moves only between the phases: a head
// read at once never waits long, however fast a flood comes.
TEST(GuardedServerTest, AnAgentIsAnsweredThroughASlowHeadFloodFromItsAddress) {
  FakeClock clock;
  auto srv = serve({.HeadDeadline = 60s, .Clock = &clock});
  std::vector<std::unique_ptr<RawClient>> flood;
  auto more = [&](int n) {
    for (int i = 0; i < n; i++) {
      flood.push_back(std::make_unique<RawClient>(srv->Port()));
      (void)flood.back()->Send(kHalfHead);
    }
  };
  more(100);
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  // The first hundred have waited long; the next closes all but sixteen of
  // them while the flood goes on beside the agent.
  clock.Advance(3s);
  std::thread flooder([&] { more(100); });
  std::vector<std::string> got;
  for (int i = 0; i < 20; i++) got.push_back(okStatus(srv->Port()));
  flooder.join();
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], "200 ok") << i;
  EXPECT_EQ(flood.front()->ReadToEnd(), "");
  // Past the grace of the rest, sixteen are left in all.
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  clock.Advance(3s);
  EXPECT_EQ(okStatus(srv->Port()), "200 ok");
  size_t open = 0;
  for (auto& c : flood) open += c->Stirs(0ms) ? 0 : 1;
  EXPECT_EQ(open, 16u);
}

TEST(GuardedServerTest, TheConnectionBoundLeavesTheReserve) {
  struct Case {
    GuardLimits limits;
    size_t want;
  };
  const Case cases[] = {
      {{.ConnectionsMax = 1024, .DescriptorReserve = 256, .DescriptorLimit = 1024}, 768},
      {{.ConnectionsMax = 1024, .DescriptorReserve = 256, .DescriptorLimit = 65536}, 1024},
      {{.ConnectionsMax = 1024, .DescriptorReserve = 256, .DescriptorLimit = 200}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectionBound(c.limits), c.want) << c.limits.DescriptorLimit;
}

// Another local process opens connections without end, many times the
// descriptors this one has: the server holds only its share of them, so a
// whole call is answered and a file is written (temporary file, rename)
// while the flood goes on.
TEST(GuardedServerTest, AFloodLeavesDescriptorsForCallsAndFiles) {
  LowDescriptorLimit limit(256);
  files::TempDir dir;
  auto http = std::make_unique<GuardedServer>(GuardLimits{.HeadDeadline = 60s, .DescriptorReserve = 64});
  http->Get("/write", [&](const httplib::Request&, httplib::Response& res) {
    auto w = files::WriteFileAtomic(dir.path() / "data.json", "{}");
    res.set_content(w ? "ok" : w.error().Message(), "text/plain");
  });
  auto srv = Must(LoopbackServer::Start(std::move(http)));
  Flood flood(srv->Port(), 1000);
  for (int i = 0; i < 10; i++) {
    httplib::Client c("127.0.0.1", srv->Port());
    c.set_connection_timeout(20s);
    c.set_read_timeout(20s);
    auto res = c.Get("/write");
    EXPECT_EQ(res ? std::to_string(res->status) + " " + res->body : "no answer: " + httplib::to_string(res.error()),
              "200 ok")
        << i;
  }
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

/*
 * Exercises the probe rounds, the split tests and the default target lists, with loopback servers
 * in place of the probed sites. Requests go to scripted handlers, and the tests compare the
 * returned result with what the server counted or recorded. Probe tests set up a small server of
 * their own, while split tests share one fake whose counters change on server threads and are
 * therefore read under its mutex. Pauses are shortened through Timing, and checks on elapsed time
 * leave slack for a loaded machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "internal/netprobe/fakes_test.h"
#include "internal/netprobe/netprobe_internal.h"

namespace vf::netprobe {
namespace {

using namespace std::chrono_literals;
using testing::RawServer;
using testing::serve;
using steady = std::chrono::steady_clock;

using testing::sharedClient;
using testing::bg;

// Quick pacing so that scripted rounds do not add up.
Timing quick() {
  // Fields not set here keep their Timing defaults, the probe budget among them, so a test about
  // the budget has to set its own.
  Timing t;
  t.RoundPace = 2ms;
  t.RetryPause = 20ms;
  return t;
}

// Initialisation goes by position: the name comes first, the URL last, and the four labels between
// them stay blank.
ProbeTarget target(std::string url) { return ProbeTarget{"T", "", "", "", "", std::move(url)}; }

// The median is one of the measured values, not an average: the first case sorts to 10, 20, 30, 40
// and expects the upper of the middle two, 30, rather than 25. Without latencies the three times
// are -1, which cannot be mistaken for a measured time.
TEST(FinalizeProbe, Summary) {
  struct Case {
    std::vector<int64_t> latencies;
    int64_t min, max, median, success;
  } cases[] = {
      {{40, 10, 30, 20}, 10, 40, 30, 4},
      {{7}, 7, 7, 7, 1},
      {{5, 1, 3}, 1, 5, 3, 3},
      {{}, -1, -1, -1, 0},
  };
  for (const auto& c : cases) {
    ProbeResult r = finalizeProbe(c.latencies, ProbeResult{});
    EXPECT_EQ(r.MinMs, c.min);
    EXPECT_EQ(r.MaxMs, c.max);
    EXPECT_EQ(r.MedianMs, c.median);
    EXPECT_EQ(r.Success, c.success);
  }
}

// In the second case connection 0 warms up, round 1 succeeds, rounds 2 and 3 fail, and round 4
// succeeds and so resets the count of failures. Rounds 5 to 7 then fail in a row and end the
// target after 1 + 7 = 8 connections. With everything refused it is 1 + 3 = 4, so a failed warm-up
// neither stops the rounds nor counts as one of the three failures.
TEST(ProbeRounds, ThreeFailuresInARowEndTheTarget) {
  using Act = RawServer::Act;
  struct Case {
    std::string name;
    std::vector<Act> script;  // connection 0 is the warm-up; the rest close
    std::vector<bool> ok;     // per round
    int accepted;
  } cases[] = {
      {"refused", {}, {}, 4},
      {"ok fail fail ok fail fail fail",
       {Act::Answer, Act::Answer, Act::Close, Act::Close, Act::Answer},
       {true, false, false, true},
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Connections beyond the script are closed, so an empty script refuses everything, the warm-up
    // included.
    RawServer srv([&](int n) { return n < static_cast<int>(c.script.size()) ? c.script[n] : Act::Close; });
    ProbeResult r = runProbeTarget(bg, *sharedClient(), 12, target(srv.URL("/ping")), quick());
    // Stopping first means the count below can no longer grow while it is checked.
    srv.Stop();
    EXPECT_EQ(srv.Accepted(), c.accepted);
    EXPECT_EQ(r.Total, 12);
    // Rounds that were skipped still have a dot, so the list is as long as the requested rounds
    // and not as the rounds that ran.
    ASSERT_EQ(r.Dots.size(), 12u);
    int successes = 0;
    for (size_t i = 0; i < r.Dots.size(); ++i) {
      const bool ok = i < c.ok.size() && c.ok[i];
      successes += ok;
      if (ok) {
        // A loopback answer can take less than a millisecond, yet an answered round has to read at
        // least 1.
        EXPECT_GE(r.Dots[i], 1) << i;
      }
      else EXPECT_EQ(r.Dots[i], -1) << i;
    }
    EXPECT_EQ(r.Success, successes);
    if (successes == 0) {
      EXPECT_EQ(r.MinMs, -1);
      EXPECT_EQ(r.MaxMs, -1);
      EXPECT_EQ(r.MedianMs, -1);
    }
  }
}

TEST(ProbeRounds, AnyAnswerCounts) {
  std::string closed;
  {
    // The server goes away at the end of this block, and only its address is kept, as a redirect
    // goal where no one answers.
    RawServer gone([](int) { return RawServer::Act::Close; });
    closed = gone.URL("/x");
  }
  auto srv = serve([&](httplib::Server& s) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/moved", [closed](const httplib::Request&, httplib::Response& res) { res.set_redirect(closed); });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64 << 10, 'b'), "application/octet-stream");
    });
  });
  // Without following redirects, the redirect response of /moved is itself the answer, so it
  // counts although its goal is dead.
  auto direct = noRedirectClient(sharedClient());
  for (const char* path : {"/missing", "/moved", "/big"}) {
    ProbeResult r = runProbeTarget(bg, *direct, 3, target(srv->BaseURL() + path), quick());
    EXPECT_EQ(r.Success, 3) << path;
    EXPECT_GE(r.MinMs, 1) << path;
  }
  // The run's own client follows the redirect to a closed port.
  EXPECT_EQ(runProbeTarget(bg, *sharedClient(), 3, target(srv->BaseURL() + "/moved"), quick()).Success, 0);
}

TEST(ProbeRounds, RoundsArePaced) {
  // Handlers run on server threads, so the list needs a lock. Both are declared before the server
  // and thus outlive it.
  std::mutex mu;
  std::vector<steady::time_point> arrivals;
  auto srv = serve([&](httplib::Server& s) {
    s.Get("/pace", [&](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      arrivals.push_back(steady::now());
      res.status = 204;
    });
  });
  Timing t;
  // Five rounds have four gaps of 60 ms, 240 ms in all; the check for 200 ms leaves 40 ms for
  // jitter. The span starts at index 1 because index 0 is the warm-up.
  t.RoundPace = 60ms;
  ProbeResult r = runProbeTarget(bg, *sharedClient(), 5, target(srv->BaseURL() + "/pace"), t);
  EXPECT_EQ(r.Success, 5);
  std::lock_guard lock(mu);
  ASSERT_EQ(arrivals.size(), 6u);  // warm-up and five rounds
  // Rounds are paced from their start on the client; arrivals at the server
  // jitter under load, so check the span of the four gaps, not each gap.
  EXPECT_GE(arrivals.back() - arrivals[1], 200ms);
}

TEST(ProbeRounds, BudgetEndsSlowTargets) {
  auto srv = serve([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(40ms);  // a slow answer, not a timing shortcut
      res.status = 204;
    });
  });
  Timing t;
  // Twenty answers of at least 40 ms would need 800 ms, so the budget has to cut the run short. At
  // most 12 fit into 500 ms, hence the upper bound below; the lower bound of 2 is loose for slow
  // machines.
  t.ProbeBudget = 500ms;
  t.RoundPace = 1ms;
  const auto start = steady::now();
  ProbeResult r = runProbeTarget(bg, *sharedClient(), 20, target(srv->BaseURL() + "/slow"), t);
  const auto took = steady::now() - start;
  EXPECT_EQ(r.Total, 20);
  EXPECT_GE(r.Success, 2);
  EXPECT_LE(r.Success, 12);
  // Rounds after the budget ended never ran.
  auto firstMiss = std::find(r.Dots.begin(), r.Dots.end(), -1);
  ASSERT_NE(firstMiss, r.Dots.end());
  // Misses must form one unbroken tail: a success after the first miss would mean that a round had
  // failed by itself or had run past the budget.
  EXPECT_TRUE(std::all_of(firstMiss, r.Dots.end(), [](int64_t d) { return d == -1; }));
  EXPECT_LT(took, 500ms + 1s);
}

// Serves trace answers by domain and address headers by name, and counts the requests for each.
// Handlers capture this, so the object has to stay where it was built.
class SplitFake {
 public:
  SplitFake() {
    srv_ = serve([this](httplib::Server& s) {
      s.Get(R"(/trace/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string domain = req.matches[1];
        // The count starts at 1 for each domain, which lets the replies below differ between the
        // first attempt and the retry.
        const int n = hit(domain);
        {
          std::lock_guard lock(mu_);
          // Raising the count and the peak under one lock keeps a short overlap from being missed.
          maxInflight_ = std::max(maxInflight_, ++inflight_);
        }
        // The sleep happens outside the lock; holding it would make requests queue up before they
        // are counted, and the peak would stay at 1.
        if (domain.starts_with("slow")) std::this_thread::sleep_for(50ms);
        {
          std::lock_guard lock(mu_);
          --inflight_;
        }
        // The flaky domain fails once and then falls through to the normal trace body. The bad one
        // changes from 500 to 404, so a test can tell which attempt's error was kept.
        if (domain == "flaky.example" && n == 1) res.status = 500;
        else if (domain == "bad.example") res.status = n == 1 ? 500 : 404;
        else res.set_content("ip=198.51.100.9\nloc=US\n", "text/plain");
      });
      s.Get(R"(/head/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string which = req.matches[1];
        hit(which);
        // Each name yields a different address, so the IP in a result shows which URL was asked.
        if (which == "run-netease") res.set_header("cdn-user-ip", "203.0.113.1");
        if (which == "own-netease") res.set_header("cdn-user-ip", "203.0.113.2");
        if (which == "bytedance") res.set_header("x-response-cinfo", "203.0.113.3");
      });
    });
  }
  std::string URL(std::string_view path) const { return srv_->BaseURL() + std::string(path); }
  Endpoints endpoints() const {
    Endpoints ep;
    // The %s takes the target's domain. Only this address points at the fake; the rest are left to
    // resolveEndpoints.
    ep.CFTraceHostFmt = URL("/trace/%s");
    return resolveEndpoints(ep);
  }
  int hits(const std::string& key) {
    std::lock_guard lock(mu_);
    // Looking up an unseen key inserts it with 0, which is why this method is not const.
    return hits_[key];
  }
  int maxInflight() {
    std::lock_guard lock(mu_);
    return maxInflight_;
  }

 private:
  int hit(const std::string& key) {
    std::lock_guard lock(mu_);
    return ++hits_[key];
  }
  std::mutex mu_;  // guards everything below
  std::map<std::string, int> hits_;
  int inflight_ = 0;
  int maxInflight_ = 0;
  // Declared last and so destroyed first, while the mutex and counters used by its handlers still
  // exist.
  std::unique_ptr<net::LoopbackServer> srv_;
};

TEST(Splits, MethodsAndAddresses) {
  SplitFake fake;
  Endpoints ep = fake.endpoints();
  const SplitTarget netease{"网易", "i", "domestic", "", "netease", "", fake.URL("/head/own-netease")};
  const SplitTarget bytedance{"字节", "", "domestic", "", "bytedance", "", fake.URL("/head/bytedance")};
  const SplitTarget trace{"x.com", "", "international", "social", "cftrace", "x.example", ""};

  SplitResult r = runOneSplit(bg, *sharedClient(), ep, netease);  // the run kept the default address
  EXPECT_EQ(r.IP, "203.0.113.2");
  EXPECT_EQ(r.Status, "ok");
  EXPECT_EQ(r.Icon, "i");
  EXPECT_GE(r.LatencyMs, 1);
  Endpoints replaced = ep;
  replaced.NeteaseURL = fake.URL("/head/run-netease");
  EXPECT_EQ(runOneSplit(bg, *sharedClient(), replaced, netease).IP, "203.0.113.1");

  r = runOneSplit(bg, *sharedClient(), ep, bytedance);
  EXPECT_EQ(r.IP, "203.0.113.3");
  EXPECT_EQ(r.CountryCode, "");

  r = runOneSplit(bg, *sharedClient(), ep, trace);
  EXPECT_EQ(r.Status, "ok");
  EXPECT_EQ(r.IP, "198.51.100.9");
  // The trace body says loc=US; country codes are kept in lower case.
  EXPECT_EQ(r.CountryCode, "us");
  EXPECT_EQ(r.Category, "social");

  // An unlisted method without a domain leaves the default trace address hostless.
  r = runOneSplit(bg, *sharedClient(), resolveEndpoints({}), {"n", "", "international", "", "other", "", ""});
  EXPECT_EQ(r.Status, "error");
  EXPECT_NE(r.Error.find("no Host"), std::string::npos) << r.Error;
  // A failed test still reports a latency of at least 1, but no address.
  EXPECT_GE(r.LatencyMs, 1);
  EXPECT_EQ(r.IP, "");
}

// Both failing domains are asked exactly twice, and the one that succeeds at once is not asked
// again. A result of the second attempt replaces that of the first, whether it is a success or
// another error.
TEST(Splits, FailedTestsAreTriedOnceMore) {
  SplitFake fake;
  const std::vector<SplitTarget> targets = {
      {"a", "", "international", "", "cftrace", "flaky.example", ""},
      {"b", "", "international", "", "cftrace", "bad.example", ""},
      {"c", "", "international", "", "cftrace", "fine.example", ""},
  };
  // The results are sized beforehand, with one slot at the same index as its target.
  std::vector<SplitResult> results(targets.size());
  runSplitTests(bg, *sharedClient(), targets, results, fake.endpoints(), quick());
  EXPECT_EQ(results[0].Status, "ok");
  EXPECT_EQ(results[1].Status, "error");
  EXPECT_EQ(results[1].Error, "HTTP 404 Not Found");  // the second attempt's error
  EXPECT_GE(results[1].LatencyMs, 1);
  EXPECT_EQ(results[2].Status, "ok");
  EXPECT_EQ(fake.hits("flaky.example"), 2);
  EXPECT_EQ(fake.hits("bad.example"), 2);
  EXPECT_EQ(fake.hits("fine.example"), 1);
}

// Eighteen targets exceed the limit of 12, and the 50 ms sleep of the slow domains makes them
// overlap. The lower bound of 2 only shows that tests run side by side, since the real peak
// depends on scheduling.
TEST(Splits, AtMostTwelveAtOnce) {
  SplitFake fake;
  std::vector<SplitTarget> targets;
  for (int i = 0; i < 18; ++i) {
    targets.push_back({format("s%d", i), "", "international", "", "cftrace", format("slow%d.example", i), ""});
  }
  std::vector<SplitResult> results(targets.size());
  runSplitTests(bg, *sharedClient(), targets, results, fake.endpoints(), quick());
  for (const auto& r : results) EXPECT_EQ(r.Status, "ok") << r.Name << " " << r.Error;
  EXPECT_LE(fake.maxInflight(), 12);
  EXPECT_GE(fake.maxInflight(), 2);
}

TEST(Splits, EndedContextFailsAtOnceWithoutRetry) {
  SplitFake fake;
  auto [ctx, cancel] = WithCancel(bg);
  // Cancelling before the run means that no request may reach the server, which the hit count of 0
  // confirms.
  cancel();
  const std::vector<SplitTarget> targets = {{"a", "", "international", "", "cftrace", "fine.example", ""}};
  std::vector<SplitResult> results(1);
  runSplitTests(ctx, *sharedClient(), targets, results, fake.endpoints(), Timing{});
  EXPECT_EQ(results[0].Status, "error");
  EXPECT_NE(results[0].Error.find("context canceled"), std::string::npos) << results[0].Error;
  EXPECT_EQ(fake.hits("fine.example"), 0);
}

// Pins the order of the lists as well as their content: domestic targets come first, and several
// checks go by index.
TEST(Defaults, ProbeAndSplitTargets) {
  auto probes = DefaultProbes();
  ASSERT_EQ(probes.size(), 6u);
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(probes[i].Tag, i < 3 ? "domestic" : "international");
    EXPECT_EQ(probes[i].Flag, i < 3 ? "cn" : "");
  }
  EXPECT_EQ(probes[0].URL, defaultBytedanceURL());
  EXPECT_TRUE(probes[1].URL.ends_with("/favicon.ico"));
  EXPECT_TRUE(probes[3].URL.ends_with("/generate_204"));
  EXPECT_TRUE(probes[4].URL.ends_with("/cdn-cgi/trace"));
  EXPECT_TRUE(probes[5].URL.ends_with("/generate_204"));

  auto splits = DefaultSplits();
  ASSERT_EQ(splits.size(), 18u);
  const std::vector<std::string> categories = {"", "", "", "", "social", "social", "social", "social", "ai",
                                               "ai", "ai", "ai", "ai", "crypto", "crypto", "tools", "speed",
                                               "static"};
  for (size_t i = 0; i < splits.size(); ++i) {
    EXPECT_EQ(splits[i].Type, i < 4 ? "domestic" : "international") << i;
    EXPECT_EQ(splits[i].Category, categories[i]) << i;
    EXPECT_EQ(splits[i].Method, i == 0 ? "netease" : i == 1 ? "bytedance" : "cftrace") << i;
    // The first two splits read an address from a response header of their own URL and need no
    // domain; the others are traced by domain.
    EXPECT_EQ(splits[i].Domain.empty(), i < 2) << i;
  }
  EXPECT_EQ(splits[0].URL, defaultNeteaseURL());
  EXPECT_EQ(splits[1].URL, defaultBytedanceURL());
  // Each call has to hand out a fresh list, so that a caller's change does not show up in the next
  // one.
  splits[0].Name = "changed";
  EXPECT_NE(DefaultSplits()[0].Name, "changed");
}

}  // namespace
}  // namespace vf::netprobe

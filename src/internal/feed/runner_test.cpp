/*
 * Checks the retry policy by itself and then the Runner on top of it. The policy tests use
 * scripted answers and recorded waits. RunnerTest polls a real loopback HTTP server and writes to
 * a real store in a temporary directory, while PollDueTest swaps in a fetcher that holds its
 * fetches so that overlaps can be arranged. Both fixtures drive the Runner from a clock the tests
 * move by hand, which is what makes exact due times checkable; the timeouts of single tries still
 * run on the context's own clock.
 */
#include "internal/feed/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/feed/feed_internal.h"
#include "internal/net/server.h"

namespace vf::feed {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::nanoseconds;

Error httpErr(int status, bool permanent = false) {
  Error e = HTTPError(status);
  return permanent ? Permanent(e) : e;
}

// ---- policy ----

TEST(Policy, OfSource) {
  struct Case {
    int64_t retries, attempts;
  };
  // Covers both edges: any negative value means one try, 0 keeps the default 3, and 6 is the last
  // value that adds a try, so 6, 7 and 50 all give 7.
  for (Case c : std::vector<Case>{{-5, 1}, {-1, 1}, {0, 3}, {1, 2}, {2, 3}, {5, 6}, {6, 7}, {7, 7}, {50, 7}}) {
    Source s;
    s.Retries = c.retries;
    EXPECT_EQ(s.Policy().Attempts, c.attempts) << c.retries;
  }
  Source s;
  s.Timeout = 30;
  s.Retries = 1;
  Policy p = s.Policy();
  EXPECT_EQ(p.Timeout, 30s);
  EXPECT_EQ(p.Attempts, 2);
  EXPECT_EQ(p.Base, 500ms);
  EXPECT_EQ(p.Max, 8s);
  s.Timeout = 0;
  EXPECT_EQ(s.Policy().Timeout, 10s);
}

TEST(Policy, WaitDoublesUpToMaxWithJitter) {
  Policy p = DefaultPolicy();
  p.Rand = [] { return 0.0; };
  std::vector<nanoseconds> got;
  for (int n = 1; n <= 6; n++) got.push_back(p.Wait(n));
  // With Rand at 0 only the fixed half of each wait is left: 500 ms gives 250 ms. The fifth wait
  // has reached the 8 s cap, so the sixth is 4 s as well.
  EXPECT_THAT(got, ::testing::ElementsAre(250ms, 500ms, 1s, 2s, 4s, 4s));
  p.Rand = [] { return 0.999999; };
  // The top end of the jitter: 250 ms plus nearly another 250 ms comes close to 500 ms but must
  // stay below it.
  EXPECT_GT(p.Wait(1), 499ms);
  EXPECT_LT(p.Wait(1), 500ms);
  EXPECT_LT(p.Wait(9), 8s);
}

TEST(Policy, RetryableErrors) {
  struct Case {
    std::string name;
    Error err;
    bool want;
  };
  // The rows also fix the order of the tests in IsRetryable: a permanent mark beats a 503 or a
  // network failure, and the status, the deadline and the cancellation must be found through a
  // wrapping message.
  const std::vector<Case> cases = {
      {"404", httpErr(404), false},
      {"500", httpErr(500), true},
      {"503", httpErr(503), true},
      {"429", httpErr(429), true},
      {"408", httpErr(408), true},
      {"503 permanent", httpErr(503, true), false},
      {"wrapped 502", Errorf("备用请求 1：%w", httpErr(502)), true},
      {"network", Error("connect: refused").WithKind(ErrorKind::Network), true},
      {"deadline", Errorf("x: %w", DeadlineExceeded), true},
      {"cancel", Errorf("x: %w", Canceled), false},
      {"file", Wrap("open /x: no such file", files::ErrNotExist), false},
      {"permanent network", Permanent(Error("x").WithKind(ErrorKind::Network)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRetryable(c.err), c.want) << c.name;
}

// Tries answer from a script of results; waits are recorded, never slept.
struct Script {
  // Needs at least one entry: once the script runs out, next repeats the last answer.
  std::vector<Result<std::string>> answers;
  int tries = 0;
  std::vector<nanoseconds> waits;

  // The returned policy's Sleep points back at this Script, so the Script must stay in place for
  // as long as the policy is used.
  Policy policy(int64_t attempts) {
    Policy p = DefaultPolicy();
    p.Attempts = attempts;
    p.Rand = [] { return 0.0; };
    p.Sleep = [this](const Context& ctx, nanoseconds d) -> Result<void> {
      waits.push_back(d);
      // Still reports an ended context, as the default wait does, so cancelling works without real
      // sleeping.
      return ctx.Check();
    };
    return p;
  }
  Result<std::string> next(const Context&) {
    const size_t i = static_cast<size_t>(tries++);
    return i < answers.size() ? answers[i] : answers.back();
  }
};

TEST(Policy, DoRetriesWhatCanBeCured) {
  auto ctx = Context::Background();
  struct Case {
    std::string name;
    int64_t attempts;
    Error err;
    int wantTries;
  };
  const std::vector<Case> cases = {
      {"attempts 0 tries once", 0, httpErr(503), 1},
      {"404 once", 3, httpErr(404), 1},
      {"500 up to attempts", 3, httpErr(500), 3},
      {"503 up to attempts", 4, httpErr(503), 4},
      {"429", 2, httpErr(429), 2},
      {"408", 3, httpErr(408), 3},
      {"permanent 503 once", 3, httpErr(503, true), 1},
  };
  for (const Case& c : cases) {
    Script s{.answers = {c.err}};
    auto r = s.policy(c.attempts).Do(ctx, [&](const Context& t) { return s.next(t); });
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(s.tries, c.wantTries) << c.name;
    // There is a wait between two tries but none after the last one, hence one fewer than the
    // tries.
    EXPECT_EQ(s.waits.size(), static_cast<size_t>(c.wantTries - 1)) << c.name;
  }

  Script ok{.answers = {httpErr(503), httpErr(503), std::string("fine")}};
  auto r = ok.policy(3).Do(ctx, [&](const Context& t) { return ok.next(t); });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "fine");
  // The waits follow the number of the try that failed: Wait(1) is half of 500 ms, Wait(2) half of
  // 1 s.
  EXPECT_THAT(ok.waits, ::testing::ElementsAre(250ms, 500ms));
}

// The error from the wait itself must end Do: five attempts are allowed and 503 is retryable, yet
// only one try is made.
TEST(Policy, CancelDuringAWaitEndsAtOnce) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  Policy p = DefaultPolicy();
  p.Attempts = 5;
  int tries = 0;
  p.Sleep = [&, cancel = cancel](const Context& c, nanoseconds) -> Result<void> {
    cancel();  // the caller gives up while we wait
    return c.Check();
  };
  auto r = p.Do(ctx, [&](const Context&) -> Result<std::string> {
    tries++;
    return httpErr(503);
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled));
  EXPECT_EQ(tries, 1);

  // The default wait returns the context's end, without waiting the duration.
  auto [gone, stop] = WithCancel(Context::Background());
  stop();
  EXPECT_TRUE(Is(sleep(gone, 1h).error(), Canceled));
}

// A deadline that belongs to the try alone is retryable, because the caller's context is still
// alive when Do looks at it. The first two tries really block for 1 ms each until their own
// context ends, and the third answers at once. Were the deadline shared by all tries, the third
// would have no time left.
TEST(Policy, ATryThatHitsItsOwnTimeoutIsTriedAgain) {
  Policy p = DefaultPolicy();
  p.Timeout = 1ms;
  p.Sleep = [](const Context&, nanoseconds) { return Ok(); };
  int tries = 0;
  auto r = p.Do(Context::Background(), [&](const Context& t) -> Result<std::string> {
    if (++tries < 3) {
      t.Wait();  // ends at the try's own deadline
      return *t.Err();
    }
    return std::string("late");
  });
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(tries, 3);
}

// ---- runner ----

class RunnerTest : public ::testing::Test {
 protected:
  // Builds the whole chain: loopback server, HTTP fetcher behind a Mux, store on disk, Runner. The
  // handlers run on the server's threads, which is why the hit counters are atomic.
  void SetUp() override {
    auto svr = std::make_unique<httplib::Server>();
    svr->Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
      // Counts from 1: hits 1 and 2 answer 503 and hit 3 succeeds, just within the default three
      // tries.
      int n = ++flakyHits_;
      if (n <= 2) {
        res.status = 503;
        return;
      }
      res.set_content(R"({"data":{"price":"42.5"}})", "application/json");
    });
    svr->Get("/down", [this](const httplib::Request&, httplib::Response& res) {
      ++downHits_;
      res.status = 503;
    });
    svr->Get("/err500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    svr->Get("/ok", [this](const httplib::Request&, httplib::Response& res) {
      ++okHits_;
      res.set_content(R"({"data":{"price":7}})", "application/json");
    });
    svr->Get("/nonumber", [this](const httplib::Request&, httplib::Response& res) {
      ++noNumberHits_;
      res.set_content(R"({"data":{}})", "application/json");
    });
    svr->Get("/nan", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"data":{"price":"NaN"}})", "application/json");
    });
    auto started = net::LoopbackServer::Start(std::move(svr));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // server.
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);

    mux_ = std::make_unique<Mux>(std::make_unique<HTTPFetcher>(std::make_shared<net::Client>()),
                                 [] { return false; });
    store_ = NewStore(tmp_.path() / "feeds");
    RunnerOptions opts;
    opts.Fetcher = mux_.get();
    opts.Store = store_.get();
    opts.Now = &clock_;
    // Replaces the wait of every policy the Runner builds, so retries take no real time and the
    // tests can check the durations asked for.
    opts.Sleep = [this](const Context& ctx, nanoseconds d) -> Result<void> {
      std::lock_guard lock(waitsMu_);
      waits_.push_back(d);
      return ctx.Check();
    };
    runner_ = Must(NewRunner(std::move(opts)));
  }

  std::string url(std::string_view path) const { return server_->BaseURL() + std::string(path); }
  // A valid source with the default retries and timeout, due every 60 s; tests change the one
  // field they are about.
  Source feed(std::string id, std::string path) const {
    Source s;
    s.ID = std::move(id);
    s.Name = "Price";
    s.Request.URL = url(path);
    s.Extract = {.Kind = "json", .Path = "data.price"};
    s.Every = 60;
    return s;
  }

  // Members are destroyed from the bottom up, so the order matters: the Runner goes before the
  // store, the Mux and the clock it borrows, and the server goes before the counters its handlers
  // use.
  files::TempDir tmp_{"feed"};
  FakeClock clock_;
  std::atomic<int> flakyHits_ = 0, downHits_ = 0, okHits_ = 0, noNumberHits_ = 0;
  std::mutex waitsMu_;
  std::vector<nanoseconds> waits_;
  std::unique_ptr<net::LoopbackServer> server_;
  std::unique_ptr<Mux> mux_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Runner> runner_;
};

TEST_F(RunnerTest, RetriesAFlakyServerAndRecordsTheSample) {
  const Source s = feed("flaky", "/flaky");
  auto r = runner_->Poll(Context::Background(), s);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(flakyHits_.load(), 3);
  ASSERT_EQ(waits_.size(), 2u);
  // The jitter is random here, so each wait is checked against its range: half the doubled base up
  // to, but not including, the whole.
  EXPECT_GE(waits_[0], 250ms);
  EXPECT_LT(waits_[0], 500ms);
  EXPECT_GE(waits_[1], 500ms);
  EXPECT_LT(waits_[1], 1s);

  // The clock has not moved since the poll began, so this is exactly the time stamped on the
  // sample and the one Next is counted from.
  const int64_t now = clock_.NowMs();
  EXPECT_EQ(*r, (Sample{now, {42.5}}));
  EXPECT_EQ(files::ReadFile(tmp_.path() / "feeds" / "flaky.jsonl").value_or(""),
            "{\"t\":" + std::to_string(now) + ",\"v\":[42.5]}\n");
  Health h = runner_->Health("flaky");
  EXPECT_EQ(h.State, StateOK);
  EXPECT_EQ(h.Fails, 0);
  EXPECT_EQ(h.LastOK, clock_.Now());
  EXPECT_EQ(h.Next, clock_.Now() + 60s);
  EXPECT_EQ(h.Used, 0);
}

// Passes fetches on and keeps the time each try was given.
class budgetRecorder : public Fetcher {
 public:
  explicit budgetRecorder(Fetcher& inner) : inner_(inner) {}
  Result<std::string> Fetch(const Context& ctx, const feed::Request& req) override {
    // A context without a deadline is recorded as the largest duration, which would fail the upper
    // bound in the test below.
    budgets.push_back(ctx.Remaining().value_or(Context::Clock::duration::max()));
    return inner_.Fetch(ctx, req);
  }
  std::vector<Context::Clock::duration> budgets;

 private:
  Fetcher& inner_;
};

// Follows a source's Retries and Timeout through Poll to the context each fetch receives. Retries
// 4 with timeout 1 must show up as five fetches with about 1 s each.
TEST_F(RunnerTest, AFeedIsTriedByItsOwnRetriesAndTimeout) {
  struct Case {
    int64_t retries;
    int64_t timeout;
    int attempts;
    nanoseconds perTry;
  };
  const Case cases[] = {
      {-1, 0, 1, 10s},  // one try only
      {0, 0, 3, 10s},   // the defaults
      {2, 4, 3, 4s},
      {4, 1, 5, 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(format("retries %d, timeout %d", c.retries, c.timeout));
    // A new recorder and Runner for each case, so budgets and failure counts do not carry over.
    // The Runner only borrows the recorder, which is declared first and so outlives it.
    budgetRecorder fetcher(*mux_);
    RunnerOptions opts;
    opts.Fetcher = &fetcher;
    opts.Store = store_.get();
    opts.Now = &clock_;
    opts.Sleep = [](const Context& ctx, nanoseconds) { return ctx.Check(); };
    auto runner = Must(NewRunner(std::move(opts)));
    Source s = feed("own", "/down");
    s.Retries = c.retries;
    s.Timeout = c.timeout;
    downHits_ = 0;
    ASSERT_FALSE(runner->Poll(Context::Background(), s));
    EXPECT_EQ(downHits_.load(), c.attempts);
    ASSERT_EQ(fetcher.budgets.size(), static_cast<size_t>(c.attempts));
    for (auto budget : fetcher.budgets) {
      // The real clock has already used a little of the budget by the time Fetch looks, so the
      // value is bounded, not compared exactly. More than half must be left, which also shows that
      // each try gets a budget of its own.
      EXPECT_LE(budget, c.perTry);
      EXPECT_GT(budget, c.perTry / 2);
    }
  }
}

TEST_F(RunnerTest, FallbacksServeWhenThePrimaryFails) {
  Source s = feed("fb", "/down");
  s.Fallbacks = {{.URL = url("/ok")}};
  auto r = runner_->Poll(Context::Background(), s);
  ASSERT_TRUE(r) << r.error().Message();
  // The primary uses up its three tries before the fallback gets a turn.
  EXPECT_EQ(downHits_.load(), 3);
  EXPECT_EQ(r->Values, std::vector<double>{7});
  Health h = runner_->Health("fb");
  EXPECT_EQ(h.State, StateOK);
  EXPECT_EQ(h.Used, 1);
  EXPECT_EQ(h.Fails, 0);

  // An answer without a number moves on at once, without retries.
  Source n = feed("nonum", "/nonumber");
  n.Fallbacks = {{.URL = url("/ok")}};
  ASSERT_TRUE(runner_->Poll(Context::Background(), n));
  // The numbers are extracted after Do has returned the body, so a failed extraction is outside
  // the retry loop and leads straight to the next request.
  EXPECT_EQ(noNumberHits_.load(), 1);
  EXPECT_EQ(runner_->Health("nonum").Used, 1);
}

TEST_F(RunnerTest, AllRequestsFailingReportsTheLastWithItsPrefix) {
  Source s = feed("allbad", "/down");
  s.Fallbacks = {{.URL = url("/nonumber")}, {.URL = url("/err500")}};
  auto r = runner_->Poll(Context::Background(), s);
  ASSERT_FALSE(r);
  // Each failing request replaces the error of the one before, so the 503 and the missing number
  // are gone. The 2 is the position in the request list, where 0 is the primary.
  EXPECT_EQ(r.error().Message(), "备用请求 2：HTTP 500");
  Health h = runner_->Health("allbad");
  // Three failed requests are still one failed poll, and the breaker counts polls.
  EXPECT_EQ(h.Fails, 1);
  EXPECT_EQ(h.State, StateRetrying);
  EXPECT_EQ(h.Err, "备用请求 2：HTTP 500");
  EXPECT_EQ(runner_->LastError("allbad"), h.Err);
}

// The value gets through extraction but Append refuses it. Had extraction failed instead, the loop
// would have gone on to the fallback, and okHits_ would not be 0.
TEST_F(RunnerTest, ANumberThatCannotBeStoredFailsThePoll) {
  Source s = feed("nan", "/nan");
  s.Fallbacks = {{.URL = url("/ok")}};
  auto r = runner_->Poll(Context::Background(), s);
  ASSERT_FALSE(r);
  EXPECT_EQ(okHits_.load(), 0);  // fallbacks are not tried
  EXPECT_EQ(runner_->Health("nan").Fails, 1);
  EXPECT_FALSE(fs::exists(tmp_.path() / "feeds" / "nan.jsonl"));
}

TEST_F(RunnerTest, InvalidFeedCountsAsAFailedPoll) {
  Source s = feed("inv", "/ok");
  // Below the shortest interval Validate accepts. Poll records the failure and returns before it
  // fetches, so the server sees no request.
  s.Every = 10;
  auto r = runner_->Poll(Context::Background(), s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "轮询间隔至少 1 分钟");
  EXPECT_EQ(runner_->Health("inv").Fails, 1);
  EXPECT_EQ(okHits_.load(), 0);
}

// A feed whose server is gone: every poll fails after its retries, and the
// breaker pauses it for growing spans.
TEST_F(RunnerTest, DeadFeedOpensTheBreakerOnSchedule) {
  int port = 0;
  {
    // Binding to port 0 lets the system pick a free port. Once its number is read and the socket
    // closed, connecting there is refused, which gives a network error without any outside host.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
    ::close(fd);  // nothing listens there now
  }
  Source s = feed("dead", "/");
  s.Request = {.URL = "tcp://127.0.0.1:" + std::to_string(port)};
  s.Extract = {.Kind = "regex", .Pattern = "\\d+"};

  struct Step {
    State state;
    nanoseconds lo, hi;  // Next minus the poll's start
  };
  // One row per failed poll, at a 60 s interval. Failures 1 and 2 keep the plain interval; the
  // third trips the breaker with no doubling yet, so 60 s plus up to a tenth. The eighth doubles
  // five times to 1920 s, and the ninth would reach 3840 s but is capped at 3600 s, or 3960 s with
  // jitter.
  const std::vector<Step> schedule = {
      {StateRetrying, 60s, 60s},   {StateRetrying, 60s, 60s},   {StatePaused, 60s, 66s},
      {StatePaused, 120s, 132s},   {StatePaused, 240s, 264s},   {StatePaused, 480s, 528s},
      {StatePaused, 960s, 1056s},  {StatePaused, 1920s, 2112s}, {StatePaused, 3600s, 3960s},
      {StatePaused, 3600s, 3960s},
  };
  for (size_t i = 0; i < schedule.size(); i++) {
    // Holds on later rounds because the last step of each round sets the clock to the feed's Next.
    ASSERT_THAT(runner_->Due({s}), ::testing::SizeIs(1)) << "failure " << i + 1;
    const Clock::time_point start = clock_.Now();
    auto r = runner_->Poll(Context::Background(), s);
    ASSERT_FALSE(r);
    EXPECT_TRUE(IsNetwork(r.error())) << r.error().Message();
    Health h = runner_->Health("dead");
    EXPECT_EQ(h.Fails, static_cast<int64_t>(i + 1));
    EXPECT_EQ(h.State, schedule[i].state) << "failure " << i + 1;
    EXPECT_GE(h.Next - start, schedule[i].lo) << "failure " << i + 1;
    EXPECT_LE(h.Next - start, schedule[i].hi) << "failure " << i + 1;
    EXPECT_EQ(h.LastTry, start);
    // No sample exists, yet the feed counts as stale: a failing feed is stale before the age of
    // its data is looked at.
    EXPECT_TRUE(runner_->Stale(s, 0));
    // Not due a moment before Next; due at Next exactly.
    clock_.Set(h.Next - 1ms);
    EXPECT_THAT(runner_->Due({s}), ::testing::IsEmpty());
    clock_.Set(h.Next);
  }
  EXPECT_EQ(waits_.size(), schedule.size() * 2);  // two waits per poll, none slept

  // A manual poll that succeeds closes the breaker.
  files::TempDir dir("feed");
  ASSERT_TRUE(files::WriteFileAtomic(dir.path() / "v.txt", "temp 21"));
  // Keeps the ID and changes only where the data comes from. Health is kept by ID, so this success
  // clears the ten failures recorded above.
  s.Request = {.URL = "file://" + (dir.path() / "v.txt").string()};
  ASSERT_TRUE(runner_->Poll(Context::Background(), s));
  Health h = runner_->Health("dead");
  EXPECT_EQ(h.State, StateOK);
  EXPECT_EQ(h.Fails, 0);
  EXPECT_EQ(h.Err, "");
  EXPECT_EQ(h.Next, clock_.Now() + 60s);
}

// The smallest breaker setting, with a cap the doubling overshoots. The clock stands still
// throughout: Poll does not ask whether a feed is due, so three polls in a row all run and all
// count.
TEST_F(RunnerTest, BreakAfterOnePausesAtOnce) {
  RunnerOptions opts;
  opts.Fetcher = mux_.get();
  opts.Store = store_.get();
  opts.Now = &clock_;
  opts.BreakAfter = 1;
  opts.MaxPause = 90s;
  opts.Sleep = [](const Context&, nanoseconds) { return Ok(); };
  auto runner = Must(NewRunner(std::move(opts)));
  Source s = feed("one", "/err500");
  s.Retries = -1;
  ASSERT_FALSE(runner->Poll(Context::Background(), s));
  EXPECT_EQ(runner->Health("one").State, StatePaused);
  ASSERT_FALSE(runner->Poll(Context::Background(), s));
  ASSERT_FALSE(runner->Poll(Context::Background(), s));
  Health h = runner->Health("one");
  EXPECT_GE(h.Next - clock_.Now(), 90s);  // 60, 120 capped at 90
  EXPECT_LE(h.Next - clock_.Now(), 99s);

  // Empty options leave the fetcher, the store and the clock null, which NewRunner refuses.
  EXPECT_FALSE(NewRunner({}));
}

TEST_F(RunnerTest, StaleAndForget) {
  Source s = feed("st", "/ok");
  s.Every = 30;  // counts as 60
  const int64_t now = clock_.NowMs();
  // Neither polled nor holding a sample: there is nothing to show as old.
  EXPECT_FALSE(runner_->Stale(s, 0));
  // Exactly three intervals, 180 s, still counts as current; the limit has to be passed.
  EXPECT_FALSE(runner_->Stale(s, now - 180'000));
  EXPECT_TRUE(runner_->Stale(s, now - 181'000));

  // Has the same ID as s, so its failure lands in the record that Stale(s) reads. That is why s
  // turns stale even with a sample from this very moment.
  Source bad = feed("st", "/err500");
  bad.Retries = -1;
  ASSERT_FALSE(runner_->Poll(Context::Background(), bad));
  EXPECT_TRUE(runner_->Stale(s, now));
  runner_->Forget("st");
  EXPECT_EQ(runner_->Health("st").State, StateNone);
  EXPECT_FALSE(runner_->Stale(s, now));
}

// A fetcher that holds each fetch until its release rule allows, counting
// fetches in flight.
class GateFetcher : public Fetcher {
 public:
  using Rule = std::function<bool(int inflight, int started)>;
  Result<std::string> Fetch(const Context&, const Request& req) override {
    std::unique_lock lock(mu_);
    // The reference stays good while other fetches add URLs, since a std::map does not move its
    // nodes. Clearing the map would break it, so reset must be called only when no fetch is held.
    int& mine = perURL_[req.URL];
    mine++;
    started_++;
    inflight_++;
    maxInflight_ = std::max(maxInflight_, inflight_);
    maxPerURL_ = std::max(maxPerURL_, mine);
    // The new counts may satisfy the rule of a fetch already held, and waitInflight waits for this
    // too.
    cv_.notify_all();
    // The 5 s limit keeps a rule that never comes true from hanging the run: the fetch then
    // answers anyway and the counters show what went wrong.
    cv_.wait_for(lock, 5s, [&] { return release_(inflight_, started_); });
    inflight_--;
    mine--;
    cv_.notify_all();
    return std::string("1");
  }
  // Starts over with a new rule.
  void reset(Rule r) {
    std::lock_guard lock(mu_);
    release_ = std::move(r);
    perURL_.clear();
    started_ = inflight_ = maxInflight_ = maxPerURL_ = 0;
  }
  // Wakes held fetches to look at their rule again.
  void poke() {
    // Rules may read variables that mu_ does not guard. Taking the lock first means a fetch that
    // has just found its rule false is already asleep when the wake-up is sent, so it cannot miss
    // it.
    std::lock_guard lock(mu_);
    cv_.notify_all();
  }
  // Blocks until a fetch is held.
  void waitInflight() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 5s, [&] { return inflight_ > 0; });
  }
  int maxInflight() {
    std::lock_guard lock(mu_);
    return maxInflight_;
  }
  int maxPerURL() {
    std::lock_guard lock(mu_);
    return maxPerURL_;
  }

 private:
  std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  Rule release_ = [](int, int) { return true; };
  std::map<std::string, int> perURL_;
  int started_ = 0, inflight_ = 0, maxInflight_ = 0, maxPerURL_ = 0;
};

class PollDueTest : public ::testing::Test {
 protected:
  // Sets no Sleep: the gate always answers with a number the pattern matches, so no try fails and
  // no wait is reached.
  void SetUp() override {
    store_ = NewStore(tmp_.path());
    RunnerOptions opts;
    opts.Fetcher = &fetcher_;
    opts.Store = store_.get();
    opts.Now = &clock_;
    runner_ = Must(NewRunner(std::move(opts)));
  }
  // Each index has its own URL, so the gate's count per URL is a count per feed. Nothing connects
  // to these ports, as the gate answers by itself.
  static Source feed(int i) {
    Source s;
    s.ID = "f" + std::to_string(i);
    s.Name = s.ID;
    s.Request.URL = "tcp://127.0.0.1:" + std::to_string(1000 + i);
    s.Extract = {.Kind = "regex", .Pattern = "\\d+"};
    s.Every = 60;
    return s;
  }
  files::TempDir tmp_{"feed"};
  FakeClock clock_;
  GateFetcher fetcher_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Runner> runner_;
};

TEST_F(PollDueTest, BoundsPollsInFlight) {
  // Limit 0 must behave as one at a time.
  for (int limit : {4, 0}) {
    std::vector<Source> feeds;
    for (int i = 0; i < 10; i++) feeds.push_back(feed(i));
    std::atomic<int> called = 0;
    const int slots = limit <= 0 ? 1 : limit;
    // Each fetch waits until the slots are full (or no more will start), so
    // the bound is actually reached.
    fetcher_.reset([slots](int inflight, int started) { return inflight >= slots || started >= 10; });
    // Callbacks run on the polling threads and may overlap, so the set needs a lock of its own.
    std::mutex seenMu;
    std::set<std::string> seen;
    runner_->PollDue(Context::Background(), feeds, limit, [&](const Source& s, const Result<Sample>& r) {
      EXPECT_TRUE(r) << r.error().Message();
      std::lock_guard lock(seenMu);
      seen.insert(s.ID);
      called++;
    });
    EXPECT_EQ(called.load(), 10) << "limit " << limit;
    EXPECT_EQ(seen.size(), 10u);
    // Equality checks both sides: the limit was not exceeded, and it was actually reached.
    EXPECT_EQ(fetcher_.maxInflight(), slots) << "limit " << limit;
    // The clock does not move, so without dropping the records none of the feeds would be due in
    // the second round.
    for (const Source& s : feeds) runner_->Forget(s.ID);
  }
}

TEST_F(PollDueTest, AFeedIsNeverPolledTwiceAtOnce) {
  const Source s = feed(1);
  std::atomic<int> busy = 0;
  // The poll that wins the busy mark is held inside its fetch until the other two have been
  // refused, so all three really overlap.
  fetcher_.reset([&](int, int) { return busy.load() >= 2; });
  std::atomic<int> ok = 0;
  // Due does not merge duplicates, so the three copies become three polls, and limit 3 lets them
  // run together.
  runner_->PollDue(Context::Background(), {s, s, s}, 3, [&](const Source&, const Result<Sample>& r) {
    if (r) {
      ok++;
    } else if (Is(r.error(), ErrFeedBusy)) {
      // Counted before the poke, so the held fetch sees the new value when it looks at its rule
      // again.
      busy++;
      fetcher_.poke();
    }
  });
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(busy.load(), 2);
  EXPECT_EQ(fetcher_.maxPerURL(), 1);
  // The busy polls recorded nothing: one success only.
  EXPECT_EQ(runner_->Health(s.ID).State, StateOK);
  EXPECT_EQ(store_->Read(s.ID, Clock::time_point{})->size(), 1u);
}

TEST_F(PollDueTest, DueKeepsFeedsAtTheirTimeAndSkipsBusyOnes) {
  const Source a = feed(1), b = feed(2), c = feed(3);
  ASSERT_TRUE(runner_->Poll(Context::Background(), a));
  ASSERT_TRUE(runner_->Poll(Context::Background(), b));
  clock_.Advance(60s);  // a and b are due exactly now; c was never polled
  EXPECT_EQ(runner_->Due({a, b, c}).size(), 3u);

  // While b is being polled, Due leaves it out and a direct poll is refused.
  std::atomic<bool> open = false;
  fetcher_.reset([&](int, int) { return open.load(); });
  // Declared after open, so it is joined before open goes away. The join at the end of the test
  // also waits for the check inside the thread.
  std::jthread poller([&] { EXPECT_TRUE(runner_->Poll(Context::Background(), b)); });
  // Without this the checks below could run before the other thread has marked b as busy.
  fetcher_.waitInflight();
  const Health before = runner_->Health(b.ID);
  auto due = runner_->Due({a, b, c});
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].ID, a.ID);
  EXPECT_EQ(due[1].ID, c.ID);
  auto busy = runner_->Poll(Context::Background(), b);
  ASSERT_FALSE(busy);
  EXPECT_TRUE(Is(busy.error(), ErrFeedBusy));
  EXPECT_EQ(busy.error().Message(), "这个数据源正在获取");
  // A recorded poll would show here: b was last tried 60 s earlier on this clock, so LastTry would
  // have moved.
  EXPECT_EQ(runner_->Health(b.ID).LastTry, before.LastTry);
  EXPECT_EQ(runner_->Health(b.ID).Fails, before.Fails);
  // Set before the poke; the other way round, the held fetch could look, find it still false and
  // go back to waiting.
  open = true;
  fetcher_.poke();
}

}  // namespace
}  // namespace vf::feed

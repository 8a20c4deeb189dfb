// Feeds in the app over a real app, its sample store and loopback servers:
// the records scripts get, the loop's pass and tick, the form's conversions
// and saves, the one-shot test, and the page driven as a user would.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include "app/drawn_test_fixture.h"
#include "app/slug.h"
#include "app/ticker.h"
#include "feeds/feed_form.h"
#include "feeds/feeds.h"
#include "feeds/feeds_page.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/routes.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using testing::appTest;
using testing::artefactDir;
using testing::centre;

// 2026-03-07 14:30:00 UTC.
const Clock::time_point now = FromUnixMs(1772893800000);

// Fixture for the script records: the clock stands at a fixed moment and zones are UTC, so bucket
// labels and window edges can be written out exactly.
struct FeedInput : appTest {
  void SetUp() override {
    appTest::SetUp();
    clock.Set(now);
  }
  // Only stores the definition; nothing is polled, so the samples a test sees are those it appends
  // itself.
  void addFeed(const std::string& id, const std::string& agg = "", int64_t every = 60) {
    Must(a->store->SaveFeed({.ID = id,
                             .Name = "Feed " + id,
                             .Request = {.URL = server.url("/" + id)},
                             .Extract = {.Kind = "json", .Path = "v"},
                             .Every = every,
                             .Agg = agg}));
  }
  // Writes straight to the sample store with a time of the test's choosing, which a poll could not
  // do.
  void sample(const std::string& id, Clock::time_point t, std::vector<double> v) {
    Must(a->samples->Append(id, {.T = UnixMs(t), .Values = std::move(v)}));
  }
  engine::FeedData input(const std::string& id) {
    const feed::TimeZone utc = feed::UTCZone();
    // The id is passed twice on purpose, to check that a repeated id yields a single record.
    auto out = feedInput(*a->store, *a->runner, *a->samples, {id, id}, now, &utc);
    EXPECT_EQ(out.size(), 1u);  // a repeated id once
    return out[id];
  }
};

// Covers the two cases without samples: an id the store does not know, and a stored feed that was
// never polled.
TEST_F(FeedInput, MissingAndNeverPolledFeeds) {
  engine::FeedData d = input("nope");
  EXPECT_EQ(d.Error, "没有数据源 nope，请到「设置」→「数据源」里添加");
  // An unknown id takes the early exit, so it does not even get the placeholder name that a stored
  // feed has.
  EXPECT_TRUE(d.Names.empty());
  EXPECT_EQ(d.Name, "");

  addFeed("gold");
  d = input("gold");
  EXPECT_EQ(d.Name, "Feed gold");
  // With no sample there is no value count to follow, so the record falls back to exactly one
  // name.
  EXPECT_EQ(d.Names, (std::vector<std::string>{"值1"}));
  EXPECT_TRUE(d.Latest.empty());
  EXPECT_EQ(d.LatestAt, 0);
  EXPECT_TRUE(d.Hour.Labels.empty());
  EXPECT_TRUE(d.Day.Labels.empty());
  EXPECT_FALSE(d.Stale);
  EXPECT_EQ(d.Fails, 0);
  EXPECT_EQ(d.Error, "");
}

// The number of names and series follows the samples, not the feed definition, and here it grows
// from two values to three.
TEST_F(FeedInput, NamesFollowTheNewestSampleAndGapsCarry) {
  addFeed("gold");
  sample("gold", now - 2h, {1, 2});
  sample("gold", now - 1h, {3, 4, 5});
  engine::FeedData d = input("gold");
  EXPECT_EQ(d.Names, (std::vector<std::string>{"值1", "值2", "值3"}));
  EXPECT_EQ(d.Latest, (std::vector<double>{3, 4, 5}));
  EXPECT_EQ(d.LatestAt, UnixMs(now - 1h));
  ASSERT_EQ(d.Hour.Series.size(), 3u);
  EXPECT_EQ(d.Hour.Labels, (std::vector<std::string>{"03-07 12:00", "03-07 13:00"}));
  // The 12:00 bucket has no third value, so its point is NaN and becomes the starting 0; the 13:00
  // bucket supplies 5.
  EXPECT_EQ(d.Hour.Series[2].Points, (std::vector<double>{0, 5}));  // no third value at first: 0
  EXPECT_EQ(d.Hour.Series[0].Name, "值1");
  ASSERT_EQ(d.Day.Series.size(), 3u);
  // Both samples fall on 7 March in UTC, so the day series has one bucket that counts two.
  EXPECT_EQ(d.Day.Counts, (std::vector<int64_t>{2}));
}

TEST_F(FeedInput, AggregationWithinOneHour) {
  struct Case {
    std::string agg;
    double point;
  };
  // The samples are 2 and then 4, so avg gives (2 + 4) / 2 = 3. Max, last and the empty mode all
  // give 4, and min gives 2.
  for (const Case& c : std::vector<Case>{{"avg", 3}, {"last", 4}, {"", 4}, {"max", 4}, {"min", 2}}) {
    SCOPED_TRACE(c.agg);
    const std::string id = "f-" + (c.agg.empty() ? std::string("none") : c.agg);
    addFeed(id, c.agg);
    // 14:05 and 14:20 lie in the same clock hour, so both samples land in one bucket. A larger age
    // could slip into 13:00 and split them.
    sample(id, now - 25min, {2});
    sample(id, now - 10min, {4});
    engine::FeedData d = input(id);
    ASSERT_EQ(d.Hour.Series.size(), 1u);
    EXPECT_EQ(d.Hour.Series[0].Points, (std::vector<double>{c.point}));
    EXPECT_EQ(d.Hour.Counts, (std::vector<int64_t>{2}));
  }
}

// The window includes its start: a sample exactly 72 hours old counts, one a millisecond older
// does not.
TEST_F(FeedInput, TheHourWindowEdgeToTheMillisecond) {
  addFeed("in");
  addFeed("out");
  sample("in", now - 72h, {1});
  sample("out", now - 72h - 1ms, {1});
  EXPECT_EQ(input("in").Hour.Counts, (std::vector<int64_t>{1}));
  EXPECT_TRUE(input("out").Hour.Counts.empty());
  // The older sample was still read, as the 30-day window covers it, so it is missing from the
  // hour series alone.
  EXPECT_EQ(input("out").Day.Counts, (std::vector<int64_t>{1}));
  // A sample after now is in no bucket but is the newest when appended last.
  sample("in", now + 1min, {9});
  // Latest is taken from the last sample read, without regard to now, while the buckets end at
  // now. The count therefore stays at 1 although Latest is 9.
  engine::FeedData d = input("in");
  EXPECT_EQ(d.Latest, (std::vector<double>{9}));
  EXPECT_EQ(d.Hour.Counts, (std::vector<int64_t>{1}));
}

TEST_F(FeedInput, StaleAfterThreeIntervals) {
  struct Case {
    int64_t every;
    std::chrono::milliseconds age;
    bool stale;
  };
  // At 300 s the limit is 3 x 300 = 900 s, and exactly 900 s is not yet stale. At 30 s three
  // intervals would be 90 s, yet the limit is 180 s, so short intervals get a longer allowance.
  for (const Case& c : std::vector<Case>{{300, 900s, false}, {300, 901s, true}, {30, 180s, false}, {30, 181s, true}}) {
    SCOPED_TRACE(format("%d %d", c.every, c.age.count()));
    // The age is counted in milliseconds, so the ids read like s-300-900000, and each case has
    // samples of its own.
    const std::string id = format("s-%d-%d", c.every, c.age.count());
    addFeed(id, "", c.every);
    sample(id, now - c.age, {1});
    EXPECT_EQ(input(id).Stale, c.stale);
  }
}

TEST(Buckets, NaNCarriesThePreviousPoint) {
  const double nan = std::nan("");
  // The first series starts with a gap and has another after 5, which covers both the starting 0
  // and the carried value. The second has no gaps and must pass through unchanged.
  feed::Buckets b{.Labels = {"a", "b", "c", "d"}, .Starts = {1, 2, 3, 4}, .Values = {{nan, 5, nan, 7}, {1, 2, 3, 4}},
                  .Counts = {1, 1, 1, 1}};
  engine::FeedBuckets out = bucketsFor({"price"}, b);
  ASSERT_EQ(out.Series.size(), 2u);
  EXPECT_EQ(out.Series[0].Points, (std::vector<double>{0, 5, 5, 7}));
  EXPECT_EQ(out.Series[0].Name, "price");
  // Only one name is given for two series, so the second is named by its position, counted from 1.
  EXPECT_EQ(out.Series[1].Name, "值2");
  EXPECT_EQ(out.Labels, b.Labels);
  EXPECT_EQ(out.Counts, b.Counts);
}

// Ticks stay on a 5 s grid from the start. Those missed during a slow pass collapse into one
// immediate tick, and the grid is then picked up again.
TEST(Ticker, ASlowPassIsFollowedByOneTickNotACatchUp) {
  FakeClock clock;
  const Clock::time_point start = clock.Now();
  std::vector<std::chrono::seconds> waitedTo;
  // The wait function moves the fake clock to the requested time instead of sleeping, and records
  // it, so the test can tell real waits from immediate returns.
  ticker t(clock, 5s, [&](const Context&, Clock::time_point until) {
    waitedTo.push_back(std::chrono::duration_cast<std::chrono::seconds>(until - start));
    clock.Set(until);
    return true;
  });
  const Context ctx = Context::Background();
  ASSERT_TRUE(t.Next(ctx));  // 5 s
  clock.Advance(12s);        // a pass that took past the ticks at 10 s and 15 s
  ASSERT_TRUE(t.Next(ctx));  // at once, 17 s
  EXPECT_EQ(clock.Now() - start, 17s);
  ASSERT_TRUE(t.Next(ctx));  // back on the grid: 20 s
  ASSERT_TRUE(t.Next(ctx));  // 25 s
  // There is no entry for 17 s, since the overdue tick returned without waiting.
  EXPECT_EQ(waitedTo, (std::vector<std::chrono::seconds>{5s, 20s, 25s}));

  // An ended context must make Next return false, because that is the only thing that stops the
  // loop in feedLoop.
  auto [done, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_FALSE(t.Next(done));
}

// Gives the app a running loop, so background work and posts are really deferred and a test has to
// settle before it reads their results.
struct FeedLoop : appTest {
  void SetUp() override {
    ui::EnsureGuiApp();  // one Qt application for the binary, and the page tests draw
    appTest::SetUp();
    useLoop();
  }
};

// Every server handler blocks until the test opens the gate, so polls pile up and the peak shows
// how many the pass lets run together.
TEST_F(FeedLoop, APassPollsAtMostFourAtOnceAndNothingOffline) {
  std::mutex mu;
  std::condition_variable cv;
  int inflight = 0, peak = 0;
  bool open = false;
  // Six feeds against a limit of four leave two waiting, so a missing limit would show up as a
  // peak above 4.
  for (int i = 0; i < 6; i++) {
    const std::string id = format("f%d", i);
    Must(a->store->SaveFeed(
        {.ID = id, .Name = id, .Request = {.URL = server.url("/" + id)}, .Extract = {.Kind = "json", .Path = "v"},
         .Every = 60}));
    server.route("/" + id, [&](int) {
      std::unique_lock lock(mu);
      peak = std::max(peak, ++inflight);
      cv.notify_all();
      // The wait gives up the lock, so other handlers can enter and be counted while this one is
      // held.
      cv.wait(lock, [&] { return open; });
      --inflight;
      return std::pair{200, std::string(R"({"v": 1})")};
    });
  }
  a->set.Offline = true;
  // feedPass reads the offline flag from the store, not from a->set, so the change has no effect
  // on it until it is saved.
  a->saveSettings();
  feedPass(*a, Context::Background());
  for (int i = 0; i < 6; i++) EXPECT_EQ(server.hits(format("/f%d", i)), 0);

  a->set.Offline = false;
  a->saveSettings();
  // The pass blocks until its polls are done, and they wait for the gate, so it needs a thread of
  // its own.
  std::thread pass([&] { feedPass(*a, Context::Background()); });
  {
    std::unique_lock lock(mu);
    // Not an ASSERT: returning here would leave the handlers blocked and destroy a thread that was
    // never joined, which ends the process.
    EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return inflight == 4; }));
    open = true;
  }
  cv.notify_all();
  pass.join();
  EXPECT_EQ(peak, 4);
  for (int i = 0; i < 6; i++) EXPECT_EQ(server.hits(format("/f%d", i)), 1);
  // The newest samples arrive through posted callbacks, so these have to run before
  // feedForm.newest is read.
  ASSERT_TRUE(settle());
  ASSERT_TRUE(a->feedForm.newest["f5"]);
  EXPECT_EQ(a->feedForm.newest["f5"]->Values, (std::vector<double>{1}));
  // Polled feeds are not due again on the next pass.
  feedPass(*a, Context::Background());
  EXPECT_EQ(server.hits("/f0"), 1);
}

// Writes each request as text, compares the text, then parses it again. editFeed and a save depend
// on this round trip to leave a feed as it was.
TEST(FeedText, RequestTextReadsBackTheSameRequest) {
  // The parser needs the protocols registered before it can accept their schemes; these plain
  // tests have no app fixture to do it.
  feed::RegisterBuiltinProtocols();
  struct Case {
    feed::Request req;
    std::string text;
  };
  // A request with only an address stays a bare line; headers, cookies or a method make it a curl
  // command, and a tcp body follows on its own lines. Headers and cookies come out sorted by name
  // because they are held in maps. A quote inside a value is written as '\'' to close, escape and
  // reopen the shell string.
  const std::vector<Case> cases = {
      {{.URL = "https://a.example/p?q=1"}, "https://a.example/p?q=1"},
      {{.Method = "get", .URL = "https://a.example/p"}, "https://a.example/p"},
      {{.URL = "https://a.example/p", .Headers = {{"X-B", "2"}, {"X-A", "1"}}},
       "curl 'https://a.example/p' -H 'X-A: 1' -H 'X-B: 2'"},
      {{.Method = "POST", .URL = "https://a.example/p", .Headers = {{"X-A", "1"}}, .Cookies = {{"sid", "a'b"}},
        .Body = "{}"},
       "curl 'https://a.example/p' -X POST -H 'X-A: 1' -b 'sid=a'\\''b' -d '{}'"},
      {{.URL = "https://a.example/p", .Cookies = {{"z", "1"}, {"a", "2"}}}, "curl 'https://a.example/p' -b 'a=2; z=1'"},
      {{.URL = "tcp://127.0.0.1:7000", .Body = "PING\n"}, "tcp://127.0.0.1:7000\nPING\n"},
      {{.URL = "file:///tmp/x.json"}, "file:///tmp/x.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(requestText(c.req), c.text);
    auto back = feed::ParseRequest(c.text);
    ASSERT_TRUE(back) << back.error().Message();
    feed::Request want = c.req;
    // A curl command without -X reads back as GET, an address with a body as POST.
    if (want.Method == "get" || (want.Method.empty() && c.text.starts_with("curl"))) want.Method = "GET";
    // Limited to https, since a tcp request with a body has no method to gain.
    if (!want.Body.empty() && want.Method.empty() && want.Scheme() == "https") want.Method = "POST";
    // An empty method and GET mean the same request, so a parser that leaves it empty is accepted.
    if (back->Method.empty() && want.Method == "GET") want.Method = "";
    EXPECT_EQ(back->URL, want.URL);
    EXPECT_EQ(back->Headers, want.Headers);
    EXPECT_EQ(back->Cookies, want.Cookies);
    EXPECT_EQ(back->Body, want.Body);
    EXPECT_EQ(text::ToUpper(back->Method), text::ToUpper(want.Method));
  }
}

TEST(FeedText, SlugsIntervalsAggregationsAndProtocols) {
  struct Slug {
    std::string name, want;
  };
  // Names are lowered and runs of other characters become one hyphen. If fewer than two characters
  // remain, the id is "feed-" with the last five digits of the time, here 48213. Ids are cut at 40
  // characters: 39 q's and "-x" make 41, and the hyphen left at the cut is dropped, which leaves
  // 39.
  for (const Slug& c : std::vector<Slug>{{"Gold Price!", "gold-price"},
                                         {"--x--y--", "x-y"},
                                         {"a", "feed-48213"},
                                         {"数据源", "feed-48213"},
                                         {"Data sources", "data-sources"},
                                         {std::string(60, 'q'), std::string(40, 'q')},
                                         {std::string(39, 'q') + " x", std::string(39, 'q')}}) {
    EXPECT_EQ(slugOf(c.name, 1700048213), c.want) << c.name;
  }
  struct Every {
    int64_t s;
    std::string zh, en;
  };
  // 90 and 5400 are the telling cases: each exceeds a unit without being a multiple of it, so the
  // smaller unit is kept.
  for (const Every& c : std::vector<Every>{{90, "90 秒", "90 s"},
                                           {120, "2 分钟", "2 min"},
                                           {3600, "1 小时", "1 h"},
                                           {5400, "90 分钟", "90 min"},
                                           {7200, "2 小时", "2 h"},
                                           {30, "30 秒", "30 s"}}) {
    setLang("zh");
    EXPECT_EQ(everyText(c.s), c.zh);
    setLang("en");
    EXPECT_EQ(everyText(c.s), c.en);
  }
  // The language is global, so it goes back to Chinese before the labels below are compared.
  setLang("zh");
  EXPECT_EQ(aggText(""), "汇总：最新");
  EXPECT_EQ(aggText("avg"), "汇总：平均");
  EXPECT_EQ(aggText("median"), "汇总：最新");
  feed::Source s{.Request = {.URL = "https://a"}, .Fallbacks = {{.URL = "https://b"}, {.URL = "tcp://c:1"}}};
  EXPECT_EQ(protocolLabel(s), "https + tcp");
  // With the tcp fallback gone, two https requests remain and must give one label, not "https +
  // https".
  s.Fallbacks.pop_back();
  EXPECT_EQ(protocolLabel(s), "https");
}

struct FeedForm : appTest {};

TEST_F(FeedForm, FormMessagesAndIDs) {
  struct Case {
    std::string curl, fallbacks, id, want;
  };
  Must(a->store->SaveFeed({.ID = "taken", .Name = "T", .Request = {.URL = "https://a.example/"},
                           .Extract = {.Kind = "json", .Path = "v"}, .Every = 60}));
  // Each case fails exactly one check: no request, an unknown scheme in a fallback, a malformed id
  // and an id already in use.
  for (const Case& c : std::vector<Case>{
           {"", "", "", "没有请求"},
           {"https://a.example/", "ftp://x", "", "备用请求：需要 curl 命令，或以 exec://、file://、http://、https://、tcp:// 开头的地址"},
           {"https://a.example/", "", "Bad_ID", "id 只能用小写字母、数字和连字符，2 到 40 个字符"},
           {"https://a.example/", "", "taken", "已经有 id 为 taken 的数据源了"},
       }) {
    resetFeedForm(*a);
    a->feedForm.curl = c.curl;
    a->feedForm.fallbacks = c.fallbacks;
    a->feedForm.id = c.id;
    // A valid rule in all cases keeps the missing-path message from hiding the one under test.
    a->feedForm.rule = "v";
    auto got = formSource(*a, false);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // A test may reuse a taken id; blank fallback lines give no fallbacks.
  a->feedForm.fallbacks = "\n  \r\n\n";
  // The form still holds the last case, so its id is the taken one that was refused just above
  // with test set to false.
  auto got = formSource(*a, true);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->Fallbacks.empty());
  // The choices were never touched, so index 0 of both lists applies: 60 seconds and "last".
  EXPECT_EQ(got->Every, 60);
  EXPECT_EQ(got->Agg, "last");
}

// Opening a feed in the form and saving it at once must store the very same definition, including
// what the form cannot show.
TEST_F(FeedForm, SavingUnchangedKeepsTheFeed) {
  server.answer("/p", R"({"v": 2})");
  // The first feed has an interval of 120 and an empty aggregation, neither of which is a choice.
  // Timeout and Retries have no form field at all, so they must come from the stored feed. The
  // second has a regex rule, a body and a fallback that only a curl command can express.
  const std::vector<feed::Source> feeds = {
      {.ID = "odd", .Name = "Odd", .Request = {.URL = server.url("/p"), .Headers = {{"X-Key", "k"}}}, .Extract = {.Kind = "json", .Path = "v"},
       .Names = {"a", "b"}, .Every = 120, .Agg = "", .Timeout = 7, .Retries = 2},
      {.ID = "tcp-feed", .Name = "Tcp", .Request = {.URL = "tcp://127.0.0.1:1", .Body = "PING\n"},
       .Extract = {.Kind = "regex", .Pattern = "v=([0-9]+)"}, .Every = 3600, .Agg = "max",
       .Fallbacks = {{.Method = "POST", .URL = server.url("/p"), .Headers = {{"X-A", "1"}}, .Body = "{}"}},
       .Retries = -1},
  };
  for (const feed::Source& src : feeds) {
    SCOPED_TRACE(src.ID);
    Must(a->store->SaveFeed(src));
    editFeed(*a, src);
    EXPECT_TRUE(a->feedForm.open);
    a->feedForm.id = "changed";  // the hidden id field does not count while editing
    addFeed(*a);
    EXPECT_FALSE(a->feedForm.open) << a->feedForm.note;
    auto stored = a->store->Feed(src.ID);
    ASSERT_TRUE(stored);
    // Comparing the JSON covers the whole definition as it is serialised, not just the fields this
    // test sets.
    EXPECT_EQ(stored->toJson(), src.toJson());
  }
  // Picking a choice replaces the kept interval.
  editFeed(*a, feeds[0]);
  // 120 is not among the choices, so the index lies outside them and the kept value is used on
  // saving.
  EXPECT_EQ(a->feedForm.every, -1);
  // Index 1 is 300 seconds, and from here the kept 120 must no longer win.
  a->feedForm.every = 1;
  addFeed(*a);
  EXPECT_EQ(a->store->Feed("odd")->Every, 300);
}

TEST_F(FeedForm, AddingPollsOnceAndOfflineShowsWhy) {
  server.answer("/price.json", R"({"data": {"price": 1.5}})");
  a->feedForm.curl = "curl '" + server.url("/price.json") + "'";
  a->feedForm.rule = "data.price";
  a->feedForm.name = "Gold";
  addFeed(*a);
  // This fixture starts no loop, so the poll and its callback have already finished when addFeed
  // returns.
  EXPECT_EQ(a->feedForm.note, "Gold：已获取 值1 = 1.5");
  EXPECT_EQ(server.hits("/price.json"), 1);
  ASSERT_TRUE(a->feedForm.newest["gold"]);
  // The numbers read as the page shows them, not as a list in brackets.
  setLang("en");
  pollInBackground(*a, *a->store->Feed("gold"));
  EXPECT_EQ(a->feedForm.note, "Gold: fetched Value 1 = 1.5");
  setLang("zh");

  // pollInBackground looks at a.set directly, so unlike for feedPass the flag need not be saved
  // first.
  a->set.Offline = true;
  a->feedForm.curl = "curl '" + server.url("/price.json") + "'";
  a->feedForm.rule = "data.price";
  a->feedForm.id = "gold-2";
  addFeed(*a);
  EXPECT_EQ(a->feedForm.note, "离线模式下不请求网络，关闭离线模式后再获取");
  // Being offline stops only the fetch; the definition is stored all the same.
  EXPECT_TRUE(a->store->Feed("gold-2"));
  EXPECT_EQ(server.hits("/price.json"), 2);  // none while offline
}

TEST_F(FeedForm, TryFeedReportsTheFallbackThatPassed) {
  server.answer("/main", "oops", 500);
  server.answer("/backup", R"({"data": [42, 1200000]})");
  a->feedForm.curl = server.url("/main");
  a->feedForm.fallbacks = server.url("/backup");
  // The path picks every element of the array, so one response gives two values.
  a->feedForm.rule = "data.#";
  a->feedForm.names = "price";
  auto src = formSource(*a, true);
  ASSERT_TRUE(src) << src.error().Message();
  const std::string got = tryFeed(Context::Background(), *a->feedFetcher, *src);
  // Fallbacks are numbered from 1. Only the first value has a configured name, so the second gets
  // the placeholder, and %g shortens 1200000 to 1.2e+06.
  EXPECT_EQ(got, "测试通过（备用请求 1）：price = 42，值2 = 1.2e+06");
  EXPECT_EQ(server.hits("/main"), 1);  // once: no retries in a test
  // Without a fallback the failure of the main request is itself the result, with its reason in
  // the text.
  EXPECT_EQ(tryFeed(Context::Background(), *a->feedFetcher,
                    {.ID = "x", .Request = {.URL = server.url("/main")}, .Extract = {.Kind = "json", .Path = "v"}}),
            "测试失败：服务器返回 HTTP 500");
  // exec goes through the same permission gate as polls.
  feed::Source ex{.ID = "x", .Request = {.URL = "exec:echo"}, .Extract = {.Kind = "regex", .Pattern = "([0-9]+)"}};
  EXPECT_NE(tryFeed(Context::Background(), *a->feedFetcher, ex).find("exec 会运行本机程序"), std::string::npos);
}

struct FeedsPage : testing::routePageTest {
  void SetUp() override {
    routePageTest::SetUp();
    openRoute("/feeds");
  }
};

TEST_F(FeedsPage, AddAFeedFromTheFormAndSeeItsValue) {
  server.answer("/price.json", R"({"data": {"price": 2345.6}})");
  ui::Headless h({.size = {1280, 1500}, .clock = &clock});
  show(h);
  EXPECT_TRUE(h.FindText("还没有数据源"));
  click(h, "add");
  type(h, "name", "Gold");
  type(h, "curl", "curl '" + server.url("/price.json") + "'");
  type(h, "rule", "data.price");
  click(h, "save");
  // No id was typed, so it was made from the name: "Gold" becomes gold, which also names the
  // sample file.
  const std::filesystem::path file = dir_ / "feeds" / "gold.jsonl";
  ASSERT_TRUE(std::filesystem::exists(file)) << a->feedForm.note;
  std::ifstream in(file);
  std::string line;
  // One poll was made, so the first line of the file is already the fetched sample.
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_NE(line.find("2345.6"), std::string::npos);
  EXPECT_TRUE(h.FindText("2345.6"));
  EXPECT_TRUE(h.FindText("正常"));
  EXPECT_TRUE(h.FindText("Gold：已获取 值1 = 2345.6"));

  // Two presses delete; the samples stay and show again when it comes back.
  click(h, "delete");
  // The first press only arms the button, which then shows the confirming label.
  EXPECT_TRUE(h.FindText("确认删除"));
  pause();
  click(h, "delete");
  EXPECT_FALSE(a->store->Feed("gold"));
  // deleteFeed removes the definition and the runner's state but leaves the samples alone.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(h.FindText("已删除 gold"));
}

// A message stands beside the button that caused it, not above the form,
// and goes once what it spoke of is changed or the form is left.
TEST_F(FeedsPage, MessagesStandBesideTheirCauseAndGoWithIt) {
  // Saving polls the feed: it asks this machine, never the outside network.
  server.answer("/gold", R"({"v": 1})");
  ui::Headless h({.size = {1280, 1500}});
  show(h);
  click(h, "add");
  type(h, "name", "Gold");
  type(h, "curl", server.url("/gold"));
  // The rule was left empty, so this save is refused and the form stays open with its message.
  click(h, "save");
  const std::string why = "JSON 路径不能为空，例如 data.price";
  ASSERT_EQ(a->feedForm.note, why);
  auto shown = h.FindText(why);
  auto save = h.RectOf("save");
  auto form = h.RectOf("feed-form");
  ASSERT_TRUE(shown && save && form);
  EXPECT_GT(shown->rect.y, save->y) << "below the buttons";
  EXPECT_FALSE(shown->rect.Intersect(*form).Empty()) << "inside the form";

  // The note remembers the inputs it was about, so changing one of them is enough to drop it,
  // without another save.
  type(h, "rule", "v");
  EXPECT_FALSE(h.FindText(why)) << "the path is no longer empty";
  EXPECT_TRUE(a->feedForm.note.empty());

  click(h, "save");  // saved: the outcome shows on the new feed's card
  EXPECT_FALSE(a->feedForm.open);
  // Just one feed is stored at this point, so the first one is the feed added here, and its id is
  // the key of its card.
  auto card = h.RectOf(a->store->Feeds().front().ID);
  auto added = h.FindText(a->feedForm.note);
  ASSERT_TRUE(card && added) << a->feedForm.note;
  EXPECT_FALSE(added->rect.Intersect(*card).Empty());
}

// A failed feed's card gives its last failure as the runner recorded it,
// through the message catalogue, in the failure tone.
TEST_F(FeedsPage, TheLastFailureReadsThroughTheCatalogueInTheFailureTone) {
  server.answer("/main", "no", 500);
  const std::string closed = "127.0.0.1:" + std::to_string(testing::freePort());
  // Two different kinds of failure: a port picked as free, where no server should answer, and a
  // server that answers with status 500.
  const std::pair<const char*, std::string> feeds[] = {{"down", "http://" + closed + "/v"},
                                                       {"broken", server.url("/main")}};
  for (const auto& [id, url] : feeds) {
    const feed::Source src{.ID = id, .Name = id, .Request = {.URL = url}, .Extract = {.Kind = "json", .Path = "v"},
                           .Every = 60, .Retries = -1};
    Must(a->store->SaveFeed(src));
    // The poll has to fail here, because the page only draws the error that the runner recorded
    // from it.
    ASSERT_FALSE(a->runner->Poll(Context::Background(), src));
  }
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    ui::Headless h({.size = {1280, 1500}, .clock = &clock});
    show(h);
    for (const auto& [id, url] : feeds) {
      SCOPED_TRACE(std::string(lang) + " " + id);
      // The recorded error is the same for both languages; it is translated only when drawn, so no
      // new poll is needed after a switch.
      const std::string err = a->runner->Health(id).Err;
      ASSERT_FALSE(err.empty());
      const std::string want = tr("上一次失败：") + trMsg(err);
      const auto line = h.FindText(want);
      ASSERT_TRUE(line) << want;
      // Matching the text alone could find the other feed's line, so its centre must also lie
      // within the right card.
      EXPECT_TRUE(h.RectOf(id)->Contains(centre(line->rect)));
      EXPECT_EQ(line->color, pal(nullptr).up);
    }
  }
  // Later tests in the same process expect the Chinese texts.
  setLang("zh");
}

TEST_F(FeedsPage, AFailedTestWearsTheFailureTone) {
  server.answer("/ok", R"({"v": 5})");
  server.answer("/bad", "no", 500);
  const palette p = pal(nullptr);
  struct Case {
    std::string url;
    const char* starts;
    ui::Color ink;
  };
  for (const Case& c : {Case{server.url("/ok"), "测试通过", p.accent}, Case{server.url("/bad"), "测试失败", p.up},
                        Case{"http://127.0.0.1:1/", "测试失败", p.up}}) {
    SCOPED_TRACE(c.url);
    ui::Headless h({.size = {1280, 1500}});
    show(h);
    // The app outlives each window, so the form may still be open from the previous case and then
    // has no add button to press.
    if (!a->feedForm.open) click(h, "add");
    a->feedForm.curl = c.url;
    a->feedForm.rule = "v";
    click(h, "test");
    // Only the start is compared, since the values or the reason for the failure follow it.
    ASSERT_TRUE(a->feedForm.note.starts_with(c.starts)) << a->feedForm.note;
    const auto shown = h.FindText(a->feedForm.note);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color, c.ink);
  }
  // the last failure in every look, told in the look's language
  const feed::Source unreachable{.ID = "x", .Request = {.URL = "http://127.0.0.1:1/"}, .Extract = {.Kind = "json", .Path = "v"}};
  drawLooks("feeds-test-failed", 1500, [&](const testing::pageLook&) {
    // Run again for each look, so the text is in that look's language. The last argument sets the
    // flag that gives the note its failure tone.
    a->feedForm.note = tryFeed(Context::Background(), *a->feedFetcher, unreachable, &a->feedForm.noteFailed);
  });
}

// The first fetch runs in the background after the feed is added: its
// outcome on the new card wears the failure tone when it failed.
TEST_F(FeedsPage, AFailedFirstFetchWearsTheFailureTone) {
  server.answer("/ok", R"({"v": 5})");
  server.answer("/gone", "no", 404);  // not retried: no waits between tries
  const palette p = pal(nullptr);
  struct Case {
    const char *path, *name, *shown;
    ui::Color ink;
  };
  // The shown text includes the feed's name, so a note left over from the first case cannot
  // satisfy the second.
  for (const Case& c : {Case{"/ok", "Fine", "Fine：已获取 值1 = 5", p.accent},
                        Case{"/gone", "Gone", "Gone：服务器返回 HTTP 404", p.up}}) {
    SCOPED_TRACE(c.path);
    ui::Headless h({.size = {1280, 1500}});
    show(h);
    click(h, "add");
    type(h, "name", c.name);
    type(h, "curl", server.url(c.path));
    type(h, "rule", "v");
    click(h, "save");
    ASSERT_EQ(a->feedForm.note, c.shown);
    const auto shown = h.FindText(c.shown);
    // The card's key is the feed id, which for these one-word names is the name in lower case.
    const auto card = h.RectOf(text::ToLower(c.name));
    ASSERT_TRUE(shown && card);
    EXPECT_TRUE(card->Contains(centre(shown->rect))) << "on the new feed's card";
    EXPECT_EQ(shown->color, c.ink);
  }
}

TEST_F(FeedsPage, PicturesInBothSkinsAndWidths) {
  server.answer("/main", "no", 500);
  const Clock::time_point t0 = clock.Now();
  Must(a->store->SaveFeed({.ID = "gold-live", .Name = "金价实时", .Request = {.URL = "https://api.example.com/gold"},
                           .Extract = {.Kind = "json", .Path = "data.#"}, .Names = {"金价", "成交量"}, .Every = 300,
                           .Agg = "avg", .Fallbacks = {{.URL = "tcp://127.0.0.1:7000", .Body = "PING\n"}}}));
  // The sample is appended by hand, so the card has values to show without any request to the
  // address above.
  Must(a->samples->Append("gold-live", {.T = UnixMs(t0), .Values = {612.35, 1200000}}));
  Must(a->store->SaveFeed({.ID = "broken", .Name = "Broken", .Request = {.URL = server.url("/main")},
                           .Extract = {.Kind = "json", .Path = "v"}, .Every = 60, .Retries = -1}));
  (void)a->runner->Poll(Context::Background(), *a->store->Feed("broken"));
  // noteAt is left empty, so this note is drawn in the page's status line rather than on a card.
  a->feedForm.note = "金价实时：已获取 金价 = 612.35，成交量 = 1.2e+06";
  // Every second look shows the form open on the feed.
  bool form = false;
  drawLooks("feeds", 1700, [&](const testing::pageLook&) {
    // The flag starts as false and flips first, so the first look has the form closed and the
    // second has it open on the feed.
    if ((form = !form)) resetFeedForm(*a);
    else editFeed(*a, *a->store->Feed("gold-live"));
  });
}

}  // namespace
}  // namespace vf

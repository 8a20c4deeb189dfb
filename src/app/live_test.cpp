#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "app/live.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using testing::appTest;
using testing::sourceScript;

TEST(LiveDue, SeenLatelyAndIntervalOver) {
  const Clock::time_point t0 = FromUnixMs(1'700'000'000'000);
  const Clock::time_point never{};
  struct row {
    Clock::time_point seen, at;
    bool due;
  };
  for (const row& r : {
           row{never, never, false},          // never drawn
           row{t0 - 3001ms, never, false},    // not seen for more than 3 s
           row{t0 - 3s, never, true},         // exactly 3 s still counts, never run
           row{t0, t0 - 4999ms, false},       // interval not over
           row{t0, t0 - 5s, true},
       }) {
    EXPECT_EQ(liveDue(t0, r.seen, r.at, 5s), r.due);
  }
}

using Live = appTest;

// A live card runs again on its period while it is drawn, and not once it
// is off screen; live checks only start runs.
TEST_F(Live, ACardRunsOnItsPeriodOnlyWhileSeen) {
  std::atomic<int> calls{0};
  server.route("/v", [&](int) { return std::pair{200, "{\"value\": " + std::to_string(++calls) + "}"}; });
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "live: {sources: ['v'], every: 2}"));
  auto [meta, err] = a->metaOf(s);
  ASSERT_FALSE(err);

  auto frame = [&] {
    ensureCard(s);
    a->watchLive(s.ID, meta);
  };
  frame();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(a->live.on);
  a->liveCheck();
  EXPECT_FALSE(a->live.on);
  EXPECT_EQ(calls, 1);  // the first run has just started

  clock.Advance(4999ms);  // "every: 2" means 5 s
  frame();
  a->liveCheck();
  EXPECT_EQ(calls, 1);
  clock.Advance(1ms);
  frame();
  a->liveCheck();
  EXPECT_EQ(calls, 2);  // the live source's answer is 4 s old: fetched anew
  EXPECT_EQ(a->runs.at(keyOf(s)).res.Big, "2");

  clock.Advance(5s);  // no frame drew the card for 5 s
  a->liveCheck();
  EXPECT_EQ(calls, 2);

  frame();  // back on screen: due at once
  a->liveCheck();
  EXPECT_EQ(calls, 3);
}

// The live loop ticks every second and its check runs a little after the
// tick, some checks later than others: an "every 5 s" card still runs on
// every fifth tick, not on the sixth.
TEST_F(Live, RunsKeepToTheTicksGrid) {
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "live: {sources: ['v'], every: 5}"));
  server.answer("/v", R"({"value": 1})");
  auto [meta, err] = a->metaOf(s);
  ASSERT_FALSE(err);
  const Clock::time_point t0 = clock.Now();
  auto checkAt = [&](int tick, std::chrono::milliseconds late) {
    clock.Set(t0 + std::chrono::seconds(tick) + late);
    if (tick > 0) ensureCard(s);  // the first run is the check's
    a->watchLive(s.ID, meta);
    a->liveCheck(t0 + std::chrono::seconds(tick));
    return server.hits("/v");
  };
  EXPECT_EQ(checkAt(0, 9ms), 1);
  for (int tick = 1; tick <= 15; ++tick) {
    EXPECT_EQ(checkAt(tick, 2ms), 1 + tick / 5) << "tick " << tick;
  }
}

TEST_F(Live, ATrayScriptRunsWithoutBeingDrawnButNotOffline) {
  std::atomic<int> calls{0};
  server.route("/v", [&](int) { return std::pair{200, "{\"value\": " + std::to_string(++calls) + "}"}; });
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "live: {sources: ['v'], every: 30}"));
  a->set.MenuBar = {"w"};
  a->liveCheck();
  EXPECT_EQ(calls, 1);  // never run: run at the first check
  EXPECT_TRUE(a->live.on);  // a tray script keeps the checks going

  a->set.Offline = true;
  clock.Advance(1min);
  a->liveCheck();
  EXPECT_EQ(calls, 1);
}

// A failed live run is like any failed run: the card keeps its cadence and
// shows its last content marked as old, so after an outage of ten minutes it
// is fresh again within its interval and two seconds. A system that reports
// no network changes nothing: the runs fail the same way.
TEST_F(Live, AfterAnOutageTheCardIsFreshWithinItsInterval) {
  std::atomic<bool> serving{true};
  std::atomic<int> served{0};
  server.route("/v", [&](int) {
    if (!serving) return std::pair{503, std::string("{}")};
    return std::pair{200, "{\"value\": " + std::to_string(++served) + "}"};
  });
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "live: {sources: ['v'], every: 5}"));
  auto [meta, err] = a->metaOf(s);
  ASSERT_FALSE(err);
  const Clock::time_point t0 = clock.Now();
  int tick = 0;
  auto second = [&] {  // one tick of the live loop with the card on screen
    ++tick;
    clock.Set(t0 + std::chrono::seconds(tick));
    ensureCard(s);
    a->watchLive(s.ID, meta);
    a->liveCheck(t0 + std::chrono::seconds(tick));
  };
  int since = 0;  // answers served before the outage ended
  auto fresh = [&] {
    const runState& st = a->runs.at(keyOf(s));
    return served > since && !st.loading && !st.err && !st.res.Stale && st.res.Big == std::to_string(served);
  };
  for (int i = 0; i < 6; i++) second();
  ASSERT_TRUE(fresh());
  serving = false;
  const int before = server.hits("/v");
  const std::string shown = a->runs.at(keyOf(s)).res.Big;
  for (int i = 0; i < 600; i++) second();
  EXPECT_GE(server.hits("/v") - before, 119);  // every 5 s throughout
  {
    // marked: the last content, kept as old
    const runState& st = a->runs.at(keyOf(s));
    EXPECT_TRUE(st.res.Stale);
    EXPECT_EQ(st.res.Big, shown);
  }
  since = served;
  serving = true;
  int waited = 0;
  while (!fresh() && waited < 60) {
    second();
    ++waited;
  }
  EXPECT_LE(waited, 5 + 2);
}

TEST_F(Live, ARunStillUnderWayIsNotStartedTwice) {
  useLoop();
  server.hold("/v");
  server.answer("/v", R"({"value": 1})");
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "live: {sources: ['v'], every: 5}"));
  auto [meta, err] = a->metaOf(s);
  ensureCard(s);
  ASSERT_TRUE(testing::pumpUntil([&] { return server.hits("/v") == 1; }));
  clock.Advance(6s);
  a->watchLive(s.ID, meta);
  a->liveCheck();
  EXPECT_TRUE(a->runs.at(keyOf(s)).loading);
  server.releaseAll();
  ASSERT_TRUE(settle());
  EXPECT_EQ(server.hits("/v"), 1);
}

}  // namespace
}  // namespace vf

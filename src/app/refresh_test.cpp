/*
 * Tests the app's refresh methods on a fixture with a hand-driven clock and a local server. The
 * first tests call begin, advance and finish directly; the others go through refreshScript, which
 * takes a script through its feeds and commands to a forced run. Without a loop the tests read the
 * outcome as soon as refreshScript returns. After useLoop() the timers are collected for the test
 * to fire by hand, and work started by refreshScript must be waited for with settle().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/base/format.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using testing::appTest;
using testing::sourceScript;

using Refresh = appTest;

// The rows sit on both sides of each limit: a success still shows at 2199 ms and is gone at
// exactly 2200 ms, a failure likewise at 3499 and 3500 ms.
TEST_F(Refresh, FinishedStatesShowForTheirTimeOnly) {
  struct row {
    bool ok;
    std::chrono::milliseconds age;
    refreshPhase want;
  };
  for (const row& r : {row{true, 2199ms, refreshPhase::succeeded}, row{true, 2200ms, refreshPhase::none},
                       row{false, 3499ms, refreshPhase::failed}, row{false, 3500ms, refreshPhase::none}}) {
    // Every row reuses the key, so beginning must also replace what the row before left behind.
    a->beginRefresh("k", 3);
    a->advanceRefresh("k", 9, "");
    EXPECT_EQ(a->refreshStateOf("k").step, 3);  // never past the total
    a->finishRefresh("k", r.ok, r.ok ? "" : "boom");
    clock.Advance(r.age);
    EXPECT_EQ(a->refreshStateOf("k").phase, r.want) << r.ok << " " << r.age.count();
    // Holds in all rows: a finished refresh may still be visible, but it no longer counts as
    // running.
    EXPECT_FALSE(a->isRefreshing("k"));
  }
  EXPECT_TRUE(timers.empty());  // without a loop no timer is started
}

// Finish, begin again, then fire the first timer: the key is the same, so the timer must tell its
// own finish from the later run, or it would wipe a refresh in progress.
TEST_F(Refresh, AnExpiryTimerRemovesOnlyTheFinishThatSetIt) {
  useLoop();
  a->beginRefresh("k", 1);
  a->finishRefresh("k", true, "");
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].after, 2200ms);
  clock.Advance(1s);
  a->beginRefresh("k", 2);  // begun again before the first finish expired
  timers[0].fn();
  EXPECT_EQ(a->refreshStateOf("k").phase, refreshPhase::running);

  a->finishRefresh("k", false, "x");
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[1].after, 3500ms);
  timers[1].fn();
  // Looks into the map itself. The clock has not moved 3.5 s since the finish, so the entry is
  // gone because of the timer and not by its age.
  EXPECT_FALSE(a->refreshStates.contains("k"));
}

// A finish needs no begin before it. The state then counts as one step of one, and startedAt stays
// zero because no start was recorded.
TEST_F(Refresh, FinishingAKeyWithoutStateGivesOneStepOfOne) {
  a->finishRefresh("cred:x", false, "no");
  const refreshState st = a->refreshStateOf("cred:x");
  EXPECT_EQ(st.phase, refreshPhase::failed);
  EXPECT_EQ(st.step, 1);
  EXPECT_EQ(st.total, 1);
  EXPECT_EQ(st.startedAt, Clock::time_point{});
  EXPECT_EQ(st.errMsg, "no");
}

TEST_F(Refresh, ARefreshThatNeverFinishesDoesNotBlockTheNextOne) {
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  a->beginRefresh("w", 2);  // its run never comes back
  EXPECT_TRUE(a->isRefreshing("w"));
  // The limit itself already counts as over: at exactly two minutes the state reads as none.
  clock.Advance(refreshLimit);
  EXPECT_FALSE(a->isRefreshing("w"));
  EXPECT_EQ(a->refreshStateOf("w").phase, refreshPhase::none);

  server.answer("/v", R"({"value": 1})");
  // Accepted although the first run never finished, since its state no longer reads as running.
  a->refreshScript(s);
  EXPECT_EQ(a->refreshStateOf("w").phase, refreshPhase::succeeded);
}

// A script with two feeds (the second fails) and one command: every step
// shows, the forced run happens, and the poll's error ends the refresh.
TEST_F(Refresh, ManualRefreshPollsFeedsRunsCommandsThenForcesARun) {
  // The served value grows with each request, so the number on the card tells which run made it: 1
  // from ensureCard, 2 from the forced run.
  std::atomic<int> calls{0};
  server.route("/v", [&](int) { return std::pair{200, "{\"value\": " + std::to_string(++calls) + "}"}; });
  server.answer("/f1", R"({"n": 1})");
  server.answer("/f2", "", 404);
  for (const auto& [id, path] : {std::pair{"f-one", "/f1"}, std::pair{"f-two", "/f2"}}) {
    Json f = {{"id", id}, {"name", id}, {"request", {{"url", server.url(path)}}},
              {"extract", {{"kind", "json"}, {"path", "n"}}}, {"every", 60}};
    Must(a->store->SaveFeed(Must(feed::Source::fromJson(f))));
  }
  Json c = {{"id", "say-hi"}, {"name", "hi"}, {"command", "echo hi"}};
  Must(a->store->SaveCommand(Must(cmdrun::Spec::fromJson(c))));
  store::Settings set = a->store->Settings();
  set.AllowExec = true;
  Must(a->store->SetSettings(set));

  // Two of the declared names, 'f-none' and 'gone', were never saved and add no step. The total of
  // 4 is two feeds, one command and the run.
  const store::Script s = addScript(
      "w", sourceScript(server.url("/v"), "feeds: ['f-one', 'f-two', 'f-none'], commands: ['say-hi', 'gone']"));
  a->set.Grants["w"] = {"exec"};
  a->set.GrantScopes["w"]["exec"] = {"say-hi", "gone"};  // the grant covers the commands declared
  ASSERT_EQ(ensureCard(s).res.Big, "1");

  std::vector<std::string> seen;
  // Records the state at each redraw as phase, step/total and feed error. With no error the text
  // ends in a space, as in "1 0/4 ".
  a->hooks.redrawFlyouts = [&] {
    auto it = a->refreshStates.find("w");
    if (it == a->refreshStates.end()) return;
    const refreshState& st = it->second;
    seen.push_back(format("%d %d/%d %s", static_cast<int>(st.phase), st.step, st.total, st.feedErr));
  };
  a->refreshScript(s);
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0], "1 0/4 ");
  EXPECT_EQ(seen[1], "1 1/4 ");
  // A failed poll still counts as a step done; its error is only noted, and the commands and the
  // run go on.
  EXPECT_THAT(seen[2], ::testing::StartsWith("1 2/4 "));
  EXPECT_NE(seen[2], "1 2/4 ");  // the failed poll is noted
  EXPECT_THAT(seen[3], ::testing::StartsWith("1 3/4 "));

  const refreshState done = a->refreshStateOf("w");
  EXPECT_EQ(done.phase, refreshPhase::failed);
  // "1 2/4 " is six characters long, so the rest is the feed error noted at that step, which must
  // end up as the refresh's message.
  EXPECT_EQ(done.errMsg, seen[2].substr(6));
  EXPECT_EQ(a->runs.at(keyOf(s)).res.Big, "2");  // the forced run bypassed the cache
  EXPECT_EQ(server.hits("/f1"), 1);
}

// The command's error decides the phase, but does not stop the run after it. No card ran before,
// so the 1 at the end can only come from this refresh.
TEST_F(Refresh, AFailingCommandEndsTheRefreshWithItsError) {
  Json c = {{"id", "bad-cmd"}, {"name", "bad"}, {"command", "exit 3"}};
  Must(a->store->SaveCommand(Must(cmdrun::Spec::fromJson(c))));
  store::Settings set = a->store->Settings();
  set.AllowExec = true;
  Must(a->store->SetSettings(set));
  server.answer("/v", R"({"value": 1})");
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "commands: ['bad-cmd']"));
  a->set.Grants["w"] = {"exec"};
  a->set.GrantScopes["w"]["exec"] = {"bad-cmd"};
  a->refreshScript(s);
  const refreshState st = a->refreshStateOf("w");
  EXPECT_EQ(st.phase, refreshPhase::failed);
  EXPECT_EQ(st.errMsg, "exit status 3");
  EXPECT_EQ(a->runs.at(keyOf(s)).res.Big, "1");  // the card still shows the new result
}

// Pairs with the next test: a stale answer is what the user asked for when offline, and a failure
// when online.
TEST_F(Refresh, OfflineRunsNothingAndAStaleResultStillSucceeds) {
  server.answer("/v", R"({"value": 4})");
  server.answer("/f1", R"({"n": 1})");
  Json f = {{"id", "f-one"}, {"name", "f"}, {"request", {{"url", server.url("/f1")}}},
            {"extract", {{"kind", "json"}, {"path", "n"}}}, {"every", 60}};
  Must(a->store->SaveFeed(Must(feed::Source::fromJson(f))));
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "feeds: ['f-one']"));
  ASSERT_EQ(ensureCard(s).res.Big, "4");

  store::Settings set = a->store->Settings();
  set.Offline = true;
  Must(a->store->SetSettings(set));
  clock.Advance(10min);  // the cached answer is old: offline serves it as stale
  a->refreshScript(s);
  EXPECT_EQ(server.hits("/f1"), 0);
  const refreshState st = a->refreshStateOf("w");
  // The feed keeps its step in the total, though the server sees no request for it.
  EXPECT_EQ(st.total, 2);
  EXPECT_EQ(st.phase, refreshPhase::succeeded) << st.errMsg;
  EXPECT_EQ(a->runs.at(keyOf(s)).res.Big, "4");
}

// The script has a single source, so its one cached answer makes the whole result stale. The card
// keeps the old value while the refresh reports the failure.
TEST_F(Refresh, AStaleResultOnlineEndsAsPartlyFailed) {
  server.answer("/v", R"({"value": 4})");
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  ASSERT_EQ(ensureCard(s).res.Big, "4");
  server.answer("/v", "", 500);  // the forced run falls back to the cached answer
  a->refreshScript(s);
  const refreshState st = a->refreshStateOf("w");
  EXPECT_EQ(st.phase, refreshPhase::failed);
  EXPECT_EQ(st.errMsg, "部分数据源刷新失败");
  EXPECT_TRUE(a->runs.at(keyOf(s)).res.Stale);
}

// Scripts catch a failed request and show "--" over the reason; with no
// earlier content that run still failed, and the refresh says so.
TEST_F(Refresh, ARunWithoutContentFromItsSourceEndsAsFailed) {
  // No earlier answer is cached for this address, so the run has nothing to fall back to.
  server.answer("/v", "", 502);
  const store::Script s = addScript(
      "w", "export function meta() { return {name: 'T', sources: {v: '" + server.url("/v") +
               "'}}; }\n"
               "export function render(ctx) { return {big: '--', sub: 'Could not resolve host'}; }\n");
  a->refreshScript(s);
  refreshState st = a->refreshStateOf("w");
  EXPECT_EQ(st.phase, refreshPhase::failed);
  // The render put the reason under the "--", and that subtitle becomes the refresh's message.
  EXPECT_EQ(st.errMsg, "Could not resolve host");

  // This render gives no reason at all, so the refresh falls back to a general message.
  const store::Script quiet = addScript(
      "q", "export function meta() { return {name: 'Q', sources: {v: '" + server.url("/v") +
               "'}}; }\nexport function render(ctx) { return {}; }\n");
  a->refreshScript(quiet);
  st = a->refreshStateOf("q");
  EXPECT_EQ(st.phase, refreshPhase::failed);
  EXPECT_EQ(st.errMsg, "请求失败");

  // a script that asks for nothing has nothing to miss
  const store::Script plain = addScript("p", "export function meta() { return {name: 'P'}; }\n"
                                             "export function render(ctx) { return {sub: 'hello'}; }\n");
  a->refreshScript(plain);
  EXPECT_EQ(a->refreshStateOf("p").phase, refreshPhase::succeeded);
}

// The network probe is content asked for as a source is: a failed probe
// under a render that shows nothing fails the refresh.
TEST_F(Refresh, ARunWithoutContentFromItsProbeEndsAsFailed) {
  std::atomic<int> probes{0};
  std::atomic<bool> probeFails{true};
  // A fake probe that counts its calls and, by the flag, reports either an error or an address.
  probe = [&](const Context&, const netprobe::Config&, std::shared_ptr<net::RoundTripper>, const Clock&) {
    ++probes;
    netprobe::Report r;
    if (probeFails) r.Error = "network probe failed";
    else r.Hero.IP = "192.0.2.7";
    return r;
  };
  open();
  // The three cases: a failed probe with an empty render gives the general message, one whose
  // render shows the error gives that error, and a probe that answers gives success.
  struct Case {
    const char* name;
    bool probeFails;
    const char* render;
    refreshPhase phase;
    std::string errMsg;
  };
  const Case cases[] = {
      {"nothing", true, "return {};", refreshPhase::failed, "请求失败"},
      {"the reason", true, "return {big: '--', sub: ctx.netprobe.error};", refreshPhase::failed,
       "network probe failed"},
      {"a reading", false, "return {big: ctx.netprobe.hero.ip};", refreshPhase::succeeded, ""},
  };
  // Serves twice: as the suffix that gives each script a new ID and, already raised by the time of
  // the check, as the number of probes expected so far.
  int n = 0;
  for (const Case& c : cases) {
    probeFails = c.probeFails;
    const store::Script s = addScript(
        "n" + std::to_string(n++), std::string("export function meta() { return {name: 'N', netprobe: true}; }\n"
                                               "export function render(ctx) { ") + c.render + " }\n");
    a->refreshScript(s);
    const refreshState st = a->refreshStateOf(s.ID);
    EXPECT_EQ(st.phase, c.phase) << c.name;
    EXPECT_EQ(st.errMsg, c.errMsg) << c.name;
    EXPECT_EQ(probes.load(), n) << c.name;  // a forced run probes again
  }
}

TEST_F(Refresh, AScriptWhoseMetaFailsFailsAtOnce) {
  const store::Script s = addScript("w", "export function meta() { throw new Error('nope'); }");
  a->refreshScript(s);
  const refreshState st = a->refreshStateOf("w");
  EXPECT_EQ(st.phase, refreshPhase::failed);
  // Checked as a substring, since the thrown text may come with more around it.
  EXPECT_THAT(st.errMsg, ::testing::HasSubstr("nope"));
}

// With a loop the call returns while the work is still going on, so the results are read only
// after settle().
TEST_F(Refresh, OnABackgroundTaskStepsArriveInOrder) {
  useLoop();
  server.answer("/v", R"({"value": 1})");
  server.answer("/f1", R"({"n": 1})");
  Json f = {{"id", "f-one"}, {"name", "f"}, {"request", {{"url", server.url("/f1")}}},
            {"extract", {{"kind", "json"}, {"path", "n"}}}, {"every", 60}};
  Must(a->store->SaveFeed(Must(feed::Source::fromJson(f))));
  const store::Script s = addScript("w", sourceScript(server.url("/v"), "feeds: ['f-one']"));
  std::vector<int64_t> steps;
  a->hooks.redrawFlyouts = [&] { steps.push_back(a->refreshStates["w"].step); };
  a->refreshScript(s);
  a->refreshScript(s);  // ignored while the first runs
  ASSERT_TRUE(settle());
  // One redraw each for the start, the polled feed and the finished run. Had the second call begun
  // a refresh of its own, there would be more steps here and a second hit on the feed.
  EXPECT_EQ(steps, (std::vector<int64_t>{0, 1, 2}));
  EXPECT_EQ(a->refreshStateOf("w").phase, refreshPhase::succeeded);
  EXPECT_EQ(server.hits("/f1"), 1);
  // Only the finish starts a timer, with the time for a success.
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].after, 2200ms);
}

}  // namespace
}  // namespace vf

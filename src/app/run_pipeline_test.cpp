/*
 * Exercises the path from a script and its chosen view to a finished run state: run keys, repaired
 * view indexes, the worker, its completion and invalidation. A typical test adds a script, starts
 * it through ensure, reads the state from the app's runs map, then invalidates and starts again to
 * see what carries over. Until a test calls useLoop the run ends before ensure returns; afterwards
 * its completion is applied only while the loop is pumped, so such tests wait on the loading or
 * updating flag.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "app/grants.h"
#include "app/run_pipeline.h"
#include <future>

#include "internal/base/json.h"
#include "app/source_cache.h"
#include "look/tr.h"

namespace vf {
namespace {

using testing::appTest;
using testing::sourceScript;

engine::Dim dim(const std::string& key, std::vector<double> values) {
  engine::Dim d{.Key = key};
  for (double v : values) d.Options.push_back({.Value = v});
  return d;
}

TEST(RunKey, DimensionValuesInDeclarationOrder) {
  const std::vector<engine::Dim> dims = {dim("days", {7, 30}), dim("scale", {1e6}), dim("step", {1e-5})};
  EXPECT_EQ(runKey("w", dims, {{"days", 7}, {"scale", 1e6}, {"step", 1e-5}}), "w|days=7|scale=1e+06|step=1e-05");
  // A dimension without a chosen value is written as 0, so the key has a part for each dimension
  // whatever the view holds.
  EXPECT_EQ(runKey("w", dims, {{"days", 0.5}}), "w|days=0.5|scale=0|step=0");
  EXPECT_EQ(runKey("w", {}, {}), "w");
}

using RunPipeline = appTest;

TEST_F(RunPipeline, ViewOfRepairsStoredIndexes) {
  const std::vector<engine::Dim> dims = {dim("days", {7, 30}), engine::Dim{.Key = "free"}, dim("n", {1, 2, 3})};
  // Index 5 lies outside the three options of "n" and falls back to 0. "free" has no options, so
  // its index stays as it is and it adds no value.
  a->dims["w"] = {1, 0, 5};
  auto [idx, values] = a->viewOf("w", dims);
  EXPECT_EQ(idx, (std::vector<int64_t>{1, 0, 0}));
  // The repair is made in the app's own map, not just in the returned copy, so the next call
  // starts from valid indexes.
  EXPECT_EQ(a->dims["w"], (std::vector<int64_t>{1, 0, 0}));
  EXPECT_EQ(values, (std::map<std::string, double>{{"days", 30}, {"n", 1}}));

  // One stored index against three dimensions resets the whole list, including the 1 that would
  // still be valid for "days".
  a->dims["w"] = {1};  // the script gained dimensions: start over
  EXPECT_EQ(a->viewOf("w", dims).first, (std::vector<int64_t>{0, 0, 0}));
}

TEST_F(RunPipeline, InvalidateDropsOnlyTheScriptsKeysAndRemembersContent) {
  // '-' and 'x' both sort before '|', so "w-2", "wx" and "wx|days=7" all lie between "w" and
  // "w|days=7". A scan that stopped at the first foreign key would leave "w|days=7" behind.
  for (const char* key : {"w", "w|days=7", "w-2", "wx", "wx|days=7", "v"}) {
    a->runs[key] = runState{.res = engine::Result{.Big = key}};
  }
  a->runs["draft|x=1"] = runState{.res = engine::Result{.Big = "d"}};
  a->invalidate("w");
  std::vector<std::string> left;
  for (const auto& [k, st] : a->runs) left.push_back(k);
  EXPECT_THAT(left, ::testing::ElementsAre("draft|x=1", "v", "w-2", "wx", "wx|days=7"));
  EXPECT_EQ(a->shown.at("w|days=7").res.Big, "w|days=7");

  a->invalidate("draft");
  EXPECT_FALSE(a->shown.contains("draft|x=1"));  // the editor's preview is never remembered
}

// A script that declares no needs of its own still needs the grant its
// feeds imply: a feed that runs a program or reads a file.
TEST_F(RunPipeline, AFeedsNeedsAskForTheirGrantBeforeTheScriptRuns) {
  struct Case {
    std::string feedURL, need, label;
  };
  for (const Case& c : {Case{"exec:uptime", "exec", "运行本机程序"}, Case{"file:///etc/hostname", "files", "读本机文件"}}) {
    SCOPED_TRACE(c.feedURL);
    feed::Source f;
    f.ID = "f-local";
    f.Request.URL = c.feedURL;
    Must(a->store->SaveFeed(f));
    const store::Script s = addScript(
        "w", "export function meta() { return {name: 'W', feeds: ['f-local']}; }\n"
             "export function render() { return {big: 'ran'}; }\n");
    // Both cases use the id "w". Without this, ensure could hand back the state kept from the
    // first case instead of starting a run with the new feed.
    a->invalidate("w");
    const runState& st = ensureCard(s);
    ASSERT_TRUE(st.err);
    EXPECT_EQ(st.err->Message(), errNeedsGrant({c.need}).Message());
    EXPECT_NE(st.err->Message().find(c.label), std::string::npos);
    EXPECT_NE(st.res.Big, "ran");
  }
}

TEST_F(RunPipeline, WithoutALoopEnsureRunsAtOnce) {
  server.answer("/v", R"({"value": 42})");
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  const runState& st = ensureCard(s);
  EXPECT_FALSE(st.loading);
  EXPECT_FALSE(st.err) << st.err->Message();
  EXPECT_EQ(st.res.Big, "42");
  EXPECT_EQ(st.res.DataAt, clock.NowMs());
  // The address is compared because the hit count alone could stay at 1 through a second run
  // answered from the source cache.
  EXPECT_EQ(&ensureCard(s), &st);  // the state is kept: no second run
  EXPECT_EQ(server.hits("/v"), 1);
}

TEST_F(RunPipeline, EnsureStartsOneWorkerAndAppliesItsResult) {
  useLoop();
  server.answer("/v", R"({"value": 7})");
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  const std::string key = keyOf(s);
  const runState& st = a->ensure(key, {}, s);
  EXPECT_TRUE(st.loading);
  for (int i = 0; i < 5; ++i) a->ensure(key, {}, s);  // every frame asks again
  // The state is looked up by key on each turn; it leaves loading only when complete runs on the
  // pumped loop.
  ASSERT_TRUE(testing::pumpUntil([&] { return !a->runs.at(key).loading; }));
  EXPECT_EQ(a->runs.at(key).res.Big, "7");
  EXPECT_EQ(server.hits("/v"), 1);
}

TEST_F(RunPipeline, ALateResultOfADroppedStateIsDiscarded) {
  useLoop();
  std::promise<void> gate;
  // A shared future can be copied into the handler and waited on there, which a plain future does
  // not allow.
  std::shared_future<void> open = gate.get_future().share();
  // The first request waits for the gate; each answers its own number.
  server.route("/v", [open](int n) {
    if (n == 1) open.wait();
    return std::pair{200, "{\"value\": " + std::to_string(n) + "}"};
  });
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  const std::string key = keyOf(s);
  a->ensure(key, {}, s);
  // Request 1 must belong to the run that is about to be dropped. If the second run came first it
  // would take number 1 and block on the gate.
  ASSERT_TRUE(testing::pumpUntil([&] { return server.hits("/v") == 1; }));

  a->invalidate("w");
  // The dropped state had no content, so nothing was remembered and the new state begins as
  // loading, which the wait below relies on.
  const uint64_t gen = a->ensure(key, {}, s).gen;  // a new state and its own run
  ASSERT_TRUE(testing::pumpUntil([&] { return !a->runs.at(key).loading; }));
  EXPECT_EQ(a->runs.at(key).res.Big, "2");

  gate.set_value();  // the dropped run answers now
  // Whatever the dropped run delivers carries the old gen; complete finds another gen under the
  // key and returns without touching the state.
  ASSERT_TRUE(settle());
  EXPECT_EQ(a->runs.at(key).gen, gen);
  EXPECT_EQ(a->runs.at(key).res.Big, "2");
}

TEST_F(RunPipeline, AFailedRunKeepsEarlierContentMarkedStale) {
  server.answer("/v", R"({"value": 5})");
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  ASSERT_EQ(ensureCard(s).res.Big, "5");

  Must(a->store->SetSeries("fail", {{.T = 1, .V = 1}}));  // the script now throws
  // Invalidation moves the "5" into shown, and the next state starts from it as earlier content.
  // When that run fails, complete puts this content back, marks it stale and clears the error,
  // leaving old set.
  a->invalidate("w");
  const runState& st = ensureCard(s);
  EXPECT_TRUE(st.old);
  EXPECT_FALSE(st.updating);
  EXPECT_FALSE(st.err);
  EXPECT_EQ(st.res.Big, "5");
  EXPECT_TRUE(st.res.Stale);

  // Earlier content can come back from shown or from the saved result, so both are emptied. The
  // invalidation has to come first because it writes to shown itself.
  a->invalidate("w");  // with nothing earlier to show, the error shows
  a->shown.clear();
  Must(a->cache->Clear());
  const runState& bare = ensureCard(s);
  ASSERT_TRUE(bare.err);
  EXPECT_THAT(bare.err->Message(), ::testing::HasSubstr("asked to fail"));
}

TEST_F(RunPipeline, AResultWithoutContentIsAppliedWithoutTime) {
  const store::Script s =
      addScript("w", "export function meta() { return {name: 'T'}; }\n"
                     "export function render() { return {big: '--', stale: true, dataAt: 5}; }\n");
  // The script claims to be stale with a data time of 5, but "--" counts as no content, so
  // complete resets both.
  const runState& st = ensureCard(s);
  EXPECT_FALSE(st.err);
  EXPECT_FALSE(st.res.Stale);
  EXPECT_EQ(st.res.DataAt, 0);
}

TEST_F(RunPipeline, ASavedResultShowsWhileTheFirstRunOfANewStartIsUnderWay) {
  server.answer("/v", R"({"value": 9})");
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  const std::string key = keyOf(s);
  ASSERT_EQ(ensureCard(s).res.Big, "9");

  open();  // a new start over the same data folder
  useLoop();
  // Holding the answer keeps the run under way, so that the state in between can be checked.
  server.hold("/v");
  // Two minutes separate the saved data time from the present: the 120'000 ms expected below show
  // that the content comes from the earlier run.
  clock.Advance(std::chrono::minutes(2));
  const runState& st = a->ensure(key, {}, s);
  EXPECT_TRUE(st.old);
  EXPECT_TRUE(st.updating);
  EXPECT_EQ(st.res.Big, "9");
  EXPECT_EQ(st.res.DataAt, clock.NowMs() - 120'000);
  server.releaseAll();
  // The wait is on updating, since loading is false from the start when there is earlier content
  // to show.
  ASSERT_TRUE(testing::pumpUntil([&] { return !a->runs.at(key).updating; }));
  EXPECT_FALSE(a->runs.at(key).old);
}

TEST_F(RunPipeline, ScriptsWithoutSourcesAndDraftsAreNeverSaved) {
  const store::Script plain =
      addScript("p", "export function meta() { return {name: 'P'}; }\n"
                     "export function render() { return {big: '1'}; }\n");
  ensureCard(plain);
  server.answer("/v", R"({"value": 3})");
  store::Script draft = addScript("draft", sourceScript(server.url("/v")));
  EXPECT_EQ(a->ensure("draft", {}, draft).res.Big, "3");
  EXPECT_FALSE(a->cache->GetResultOf("p", resultKey("p", "zh", plain)));
  EXPECT_FALSE(a->cache->GetResultOf("draft", resultKey("draft", "zh", draft)));
  a->invalidate("draft");
  // The draft's key is skipped when its state is dropped, and the state of "p" is still in runs,
  // so neither has reached shown.
  EXPECT_TRUE(a->shown.empty());
}

TEST_F(RunPipeline, AForcedRunBypassesTheSourceCache) {
  std::atomic<int> calls{0};
  server.route("/v", [&](int) { return std::pair{200, "{\"value\": " + std::to_string(++calls) + "}"}; });
  const store::Script s = addScript("w", sourceScript(server.url("/v")));
  ASSERT_EQ(ensureCard(s).res.Big, "1");
  // Invalidation drops the run state but not the cached source answer, so the new run reads 1
  // again.
  a->invalidate("w");
  EXPECT_EQ(ensureCard(s).res.Big, "1");  // fresh in the cache for 60 s
  // ensure reads the flag only when it starts a run, so the kept state has to be dropped as well.
  a->forced["w"] = true;
  a->invalidate("w");
  EXPECT_EQ(ensureCard(s).res.Big, "2");
  EXPECT_FALSE(a->forced.contains("w"));  // consumed by the run
}

TEST_F(RunPipeline, MetaIsCompiledOncePerLanguageAndSource) {
  store::Script s = addScript("m", "export function meta() { return {name: 'M'}; }\n"
                                   "export function render() { return {}; }\n");
  // Counted after the script is added, so that only entries made by metaOf are measured.
  const size_t before = a->metas.size();
  a->metaOf(s);
  a->metaOf(s);
  EXPECT_EQ(a->metas.size(), before + 1);
  // The source is part of the cache key, so the changed text gets its own entry. The old one
  // stays, because entries are evicted by language and not by id.
  s.Source = "syntax error (";
  EXPECT_TRUE(a->metaOf(s).second);
  EXPECT_TRUE(a->metaOf(s).second);  // the failure is cached as well
  EXPECT_EQ(a->metas.size(), before + 2);
  // another language compiles again; the entries of the one before go
  setLang(currentLang() == "en" ? "zh" : "en");
  // The first miss in the new language drops the entries of the other one before it compiles,
  // which leaves just this failure.
  EXPECT_TRUE(a->metaOf(s).second);
  EXPECT_EQ(a->metas.size(), 1u);
  // The language is set outside the app object, so it is put back for the tests that follow.
  setLang("zh");
}

}  // namespace
}  // namespace vf

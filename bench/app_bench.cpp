// The run pipeline under load: 50 cards ensured at once (and one alone), each
// a widget script with one source on a loopback server, every run forced past
// the source cache. The process is held to 4 cores. Reports runs per second
// and the worst time from ensure to a card's applied result.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/app.h"
#include "app/render_context.h"
#include "app/source_cache.h"
#include "tables/table_widget.h"
#include "internal/base/error.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"
#include "scripts/fixture_upstream.h"

namespace vf {
namespace {

constexpr int cores = 4;
// The fakes answer as an API server does. With a bare "application/json" the
// test server would compress every answer with brotli at its highest quality
// (about 20 ms each), which no API server does on the fly; with a charset it
// sends the body as it is.
constexpr const char* jsonType = "application/json; charset=utf-8";

void holdToCores(int n) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t use;
  CPU_ZERO(&use);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && taken < n; ++c) {
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &use);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof use, &use);
}

void ensureQt() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication qapp(argc, argv);
}

void ensureCards(benchmark::State& state, int cards) {
  holdToCores(cores);
  ensureQt();

  auto svr = std::make_unique<httplib::Server>();
  svr->Get(R"(/card/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"value\": " + req.matches[1].str() + ", \"series\": [1, 2, 3, 4, 5, 6, 7, 8]}",
                    jsonType);
  });
  auto server = Must(net::LoopbackServer::Start(std::move(svr)));

  const auto dir = std::filesystem::temp_directory_path() / ("vf-app-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  a->attachLoop({});

  std::vector<store::Script> scripts;
  for (int i = 0; i < cards; ++i) {
    const std::string id = "card-" + std::to_string(i);
    store::Script s{.ID = id, .Name = id, .Origin = "user"};
    s.Source = "export function meta() { return {name: '" + id + "', sources: {v: '" + server->BaseURL() +
               "/card/" + std::to_string(i) +
               "'}}; }\n"
               "export function render(ctx) {\n"
               "  const v = ctx.sources.v;\n"
               "  return {big: String(v.value), chart: {type: 'line', series: [{name: 'v', points: v.series}]}};\n"
               "}\n";
    Must(a->store->SaveScript(s));
    scripts.push_back(s);
  }

  std::map<std::string, std::chrono::steady_clock::time_point> started;
  double worstMs = 0;
  int64_t applied = 0;
  a->hooks.menuBarRan = [&](const std::string& id) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started[id]).count();
    worstMs = std::max(worstMs, ms);
    ++applied;
  };

  int64_t runs = 0;
  for (auto _ : state) {
    applied = 0;
    for (const store::Script& s : scripts) {
      a->forced[s.ID] = true;
      a->invalidate(s.ID);
    }
    for (const store::Script& s : scripts) {
      started[s.ID] = std::chrono::steady_clock::now();
      a->ensure(s.ID, {}, s);
    }
    // Every completion is a posted event, so the wait always wakes.
    while (applied < cards) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runs += cards;
  }
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
  state.counters["worst_first_result_ms"] = worstMs;

  a.reset();
  std::filesystem::remove_all(dir);
}
void BM_EnsureFiftyCards(benchmark::State& state) { ensureCards(state, 50); }
BENCHMARK(BM_EnsureFiftyCards)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// One card through the whole pipeline: ensure, the run on a worker, the
// result saved to the disk cache, the completion on the interface thread.
void BM_EnsureOneCard(benchmark::State& state) { ensureCards(state, 1); }
BENCHMARK(BM_EnsureOneCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// One run alone, for scale: executeOpt of one card on the calling thread.
void BM_OneRun(benchmark::State& state) {
  holdToCores(cores);
  ensureQt();
  auto svr = std::make_unique<httplib::Server>();
  svr->Get("/v", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"value": 1})", jsonType);
  });
  auto server = Must(net::LoopbackServer::Start(std::move(svr)));
  const auto dir = std::filesystem::temp_directory_path() / ("vf-app-bench1-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  store::Script s{.ID = "one", .Name = "one", .Origin = "user"};
  s.Source = "export function meta() { return {name: 'one', sources: {v: '" + server->BaseURL() +
             "/v'}}; }\nexport function render(ctx) { return {big: String(ctx.sources.v.value)}; }\n";
  runSnapshot snap;
  snap.meta = a->metaOf(s).first;
  snap.metaRead = true;
  snap.resolved = spec::Resolve(snap.meta);
  snap.lang = "zh";
  const runEnv env = a->env();
  for (auto _ : state) {
    auto out = executeOpt(Context::Background(), env, {}, true, s, snap);
    benchmark::DoNotOptimize(out);
  }
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OneRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// One live run of the built-in crypto card as its live loop makes it every
// 5 s: the live source fetched from the loopback fake of its service, the
// others read from the source cache, the render, the result saved.
void BM_LiveRunCrypto(benchmark::State& state) {
  holdToCores(cores);
  ensureQt();
  auto upstream = scripts::StartFixtureUpstream();
  ::setenv("VELLUMFIELD_TEST_UPSTREAM", upstream->BaseURL().c_str(), 1);
  const auto dir = std::filesystem::temp_directory_path() / ("vf-app-bench-live-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  FakeClock clock;
  auto a = Must(newApp(dir, {.clock = &clock, .secrets = std::make_shared<cred::MemoryBackend>()}));
  const store::Script s = *a->store->Script("btc");
  runSnapshot snap;
  snap.meta = a->metaOf(s).first;
  snap.metaRead = true;
  snap.resolved = spec::Resolve(snap.meta);
  snap.granted = {"network"};
  snap.lang = "zh";
  const runEnv env = a->env();
  (void)executeOpt(Context::Background(), env, {}, true, s, snap);  // fills the source cache
  for (auto _ : state) {
    clock.Advance(std::chrono::seconds(5));
    auto [res, err] = executeOpt(Context::Background(), env, {}, false, s, snap);
    if (err) state.SkipWithError(err->Message().c_str());
    saveResult(env.cache, "btc", snap.lang, s, snap.meta, res, clock.Now());
    benchmark::DoNotOptimize(res);
  }
  a.reset();
  ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LiveRunCrypto)->Unit(benchmark::kMillisecond);

}  // namespace
// The table widget filters and sorts every frame: 20,000 imported rows of
// dates, numbers and words, sorted on each kind of column.
void BM_SortTableRows(benchmark::State& state) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 20000; i++) {
    const int k = (i * 7919) % 20000;
    rows.push_back({"2024-" + std::to_string(1 + k % 12) + "-" + std::to_string(1 + k % 28), std::to_string(k * 0.25),
                    "item " + std::to_string(k)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(filterAndSortTableRows(rows, "", state.range(0), false));
}
BENCHMARK(BM_SortTableRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace vf

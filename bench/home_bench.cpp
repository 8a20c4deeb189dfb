// The home board: start-up to the first painted board of the built-in cards
// (sources on a loopback fake, through the test upstream hook; the second and
// later starts read them from the disk cache), one frame of a settled board of
// 24 cards at 1280x800, and the resident memory with those 24 cards.
// BM_ProgramRSS starts the program itself on the display of the run
// (xvfb-run -a -s "-screen 0 1400x900x24") with 13 and 24 cards and reports
// its resident memory once the board has settled.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/app.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"
#include "internal/proc/proc.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "scripts/fixture_upstream.h"
#include "shell/routes.h"

namespace vf {
namespace {

// The loopback stand-in for the public services, made once.
void upstream() {
  static std::unique_ptr<net::LoopbackServer> server = [] {
    auto s = scripts::StartFixtureUpstream();
    ::setenv("VELLUMFIELD_TEST_UPSTREAM", s->BaseURL().c_str(), 1);
    return s;
  }();
}

std::filesystem::path tempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() / (std::string("vf-home-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  return d;
}

std::unique_ptr<app> openApp(const std::filesystem::path& dir) {
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  setLang("zh");
  setSkin("");
  setThemeMode("light");
  return a;
}

long rssKB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// A new app on a seeded data folder with its disk cache filled, then its
// first painted frame of the board.
void BM_StartupToFirstBoard(benchmark::State& state) {
  ui::EnsureGuiApp();
  upstream();
  const auto dir = tempDir("start");
  { openApp(dir); }  // seeds the folder and fills the disk cache once
  for (auto _ : state) {
    auto a = openApp(dir);
    a->attachLoop({});  // runs go to background tasks; the board shows the saved results meanwhile
    ui::Headless h({.size = {1280, 800}});
    ui::View v = [&](ui::Frame& f) { view(f, *a); };
    h.Frame(v);
    benchmark::DoNotOptimize(h.Texts().size());
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartupToFirstBoard)->Unit(benchmark::kMillisecond)->Iterations(5);

// Adds n home cards of a small script with a chart.
void addCards(app& a, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string id = "extra-" + std::to_string(i);
    Must(a.store->SaveScript({.ID = id, .Name = id,
                              .Source = "export function meta(){return {name:'" + id + "'}}\n"
                                        "export function render(){return {big:'" + std::to_string(i * 7) +
                                        " kg', sub:'s', chart:{type:'line', series:[{name:'a', points:[1,4,2,5,3,6]}]}}}\n",
                              .Home = true}));
  }
  a.saveSettings();
}

// One frame of a settled board of 24 cards.
void BM_SettledFrame24(benchmark::State& state) {
  ui::EnsureGuiApp();
  upstream();
  const auto dir = tempDir("frame");
  auto a = openApp(dir);
  addCards(*a, 11);
  ui::Headless h({.size = {1280, 800}});
  ui::View v = [&](ui::Frame& f) { view(f, *a); };
  h.Settle(v);
  const size_t cards = activeHomeScripts(*a).size();
  for (auto _ : state) h.Frame(v);
  state.counters["cards"] = double(cards);
  state.counters["rss_mb"] = double(rssKB()) / 1024;
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SettledFrame24)->Unit(benchmark::kMillisecond);

// The program on a data folder holding `range(0)` home cards, measured from
// /proc once its runs have ended and its idle script engines have gone.
void BM_ProgramRSS(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  upstream();
  const auto dir = tempDir("rss");
  {
    ui::EnsureGuiApp();
    auto a = openApp(dir);
    addCards(*a, int(state.range(0)) - int(activeHomeScripts(*a).size()));
  }
  const std::string settle = std::to_string(state.range(1));
  std::map<std::string, double> kb;
  for (auto _ : state) {
    auto out = proc::Run(Context::Background(),
                         {.Shell = "'" VF_PROGRAM "' & p=$!; sleep " + settle +
                                   "; grep -E '^(Rss|Anonymous|Pss_File):' /proc/$p/smaps_rollup; kill $p; wait $p",
                          .Env = {{"VELLUMFIELD_DATA", dir.string()}, {"QT_QPA_PLATFORM", "xcb"}},
                          .Timeout = std::chrono::seconds(state.range(1) + 30)});
    if (!out || out->Stdout.empty()) {
      state.SkipWithError("the program did not run");
      break;
    }
    std::istringstream in(out->Stdout);
    std::string key;
    double v;
    while (in >> key >> v) {
      kb[key] = v;
      in.ignore(1 << 10, '\n');
    }
  }
  state.counters["cards"] = double(state.range(0));
  state.counters["rss_mb"] = kb["Rss:"] / 1024;
  state.counters["anon_mb"] = kb["Anonymous:"] / 1024;
  state.counters["file_mb"] = kb["Pss_File:"] / 1024;
  std::filesystem::remove_all(dir);
}
// Cards, then seconds to settle: past the idle life of script engines.
BENCHMARK(BM_ProgramRSS)->Args({13, 16})->Args({24, 16})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vf

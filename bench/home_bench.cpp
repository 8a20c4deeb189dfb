// The home board: start-up to the first painted board of the built-in cards
// (sources on a loopback fake, through the test upstream hook; the second and
// later starts read them from the disk cache), one frame of a settled board of
// 24 cards at 1280x800, and the resident memory with those 24 cards.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/app.h"
#include "home/views.h"
#include "internal/base/files.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"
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

// One frame of a settled board of 24 cards.
void BM_SettledFrame24(benchmark::State& state) {
  ui::EnsureGuiApp();
  upstream();
  const auto dir = tempDir("frame");
  auto a = openApp(dir);
  for (int i = 0; i < 11; ++i) {
    const std::string id = "extra-" + std::to_string(i);
    Must(a->store->SaveScript({.ID = id, .Name = id,
                               .Source = "export function meta(){return {name:'" + id + "'}}\n"
                                         "export function render(){return {big:'" + std::to_string(i * 7) +
                                         " kg', sub:'s', chart:{type:'line', series:[{name:'a', points:[1,4,2,5,3,6]}]}}}\n",
                               .Home = true}));
  }
  a->saveSettings();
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

}  // namespace
}  // namespace vf

// One frame of the settings window on the data tab, which measures the disk
// cache on every frame, over a cache of 5,000 files.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "internal/base/clock.h"
#include "internal/cred/vault.h"
#include "internal/ui/headless.h"
#include "shell/settings_window.h"

namespace vf {
namespace {

void BM_SettingsDataTabFrame(benchmark::State& state) {
  ui::EnsureGuiApp();
  const auto dir = std::filesystem::temp_directory_path() / ("vf-shell-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  for (int i = 0; i < 5000; i++) {
    Must(a->cache->PutResult("key-" + std::to_string(i), "{\"value\": " + std::to_string(i) + "}", SystemClock().Now()));
  }
  a->settingsTab = state.range(0) ? "data" : "appearance";
  ui::Headless h({.size = {780, 640}});
  const ui::View v = [&](ui::Frame& f) { settingsView(f, *a); };
  h.Settle(v);
  for (auto _ : state) h.Frame(v);
  a.reset();
  std::filesystem::remove_all(dir);
}
// Arg 0: the appearance tab, for the cost of the frame without the walk.
BENCHMARK(BM_SettingsDataTabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vf

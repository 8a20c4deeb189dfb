// The visual editor: writing and reading the script of the bento starting
// record (as every change does), one regeneration of the draft from that
// record on an app, and one frame of the table panel with 6 columns and 20
// rows, laid out and painted at 1280x800.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "editor/visual_config.h"
#include "editor/visual_defaults.h"
#include "editor/visual_editor.h"
#include "editor/visual_panels.h"
#include "internal/cred/vault.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {
namespace {

// One fixed instant for the default configs, so their content does not depend on when the
// benchmark runs.
const Clock::time_point now = Clock::time_point(std::chrono::seconds(1'700'000'000));

// Only names the folder and clears leftovers; it does not create it. The process id keeps
// concurrent runs apart.
std::filesystem::path tempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() /
           (std::string("vf-visual-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  return d;
}

std::unique_ptr<app> openApp(const std::filesystem::path& dir) {
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  // Language, skin and theme must follow newApp, which applies the stored settings and would
  // overwrite them.
  setLang("zh");
  setSkin("");
  setThemeMode("light");
  a->draft = store::Script{.ID = "bench", .Name = "bench", .Origin = "user"};
  return a;
}

void BM_BentoWriteAndRead(benchmark::State& state) {
  const visualConfig cfg = defaultVisualConfig("bento", "zh", now);
  // The config is built before the loop, so only the writing and parsing are timed.
  for (auto _ : state) {
    std::string src = renderVisualScript(cfg);
    std::optional<visualConfig> back = parseVisualConfig(src);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_BentoWriteAndRead)->Unit(benchmark::kMicrosecond);

void BM_ApplyBento(benchmark::State& state) {
  const auto dir = tempDir("apply");
  auto a = openApp(dir);
  a->visual.cfg = defaultVisualConfig("bento", "zh", now);
  for (auto _ : state) {
    applyVisualConfig(*a);
    benchmark::DoNotOptimize(a->draft.Source.size());
  }
  // The app goes before its folder: its destructor closes component instances, which write there
  // while they run.
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ApplyBento)->Unit(benchmark::kMicrosecond);

void BM_TablePanelFrame(benchmark::State& state) {
  ui::EnsureGuiApp();
  const auto dir = tempDir("panel");
  auto a = openApp(dir);
  visualConfig c = defaultVisualConfig("table", "zh", now);
  // resize keeps the default columns up to the sixth and fills the rest with this one, while
  // assign replaces all rows with 20 of 6 cells, matching the column count.
  c.Table.Columns.resize(6, engine::TableColumn{.Title = "列"});
  c.Table.Rows.assign(20, std::vector<std::string>(6, "12.5"));
  a->visual.cfg = c;
  ui::Headless h({.size = {1280, 800}});
  // The view holds the app pointer by reference, so no frame may be drawn after the reset below.
  ui::View v = [&](ui::Frame& f) {
    applySkin(f);
    ui::Scroll s(f, {.fillWidth = true, .fillHeight = true, .padding = 24});
    visualComponentContent(f, *a, false);
  };
  // Settling comes before the timed loop, so its work is not counted in the frame time.
  h.Settle(v);
  for (auto _ : state) {
    h.Frame(v);
    benchmark::DoNotOptimize(h.Picture());
  }
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TablePanelFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vf

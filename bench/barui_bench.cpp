// The component panel renderer: the ops-feed style panel (status rows, a
// segmented filter, a scroll list) laid out and painted at 300 wide, each
// frame at a new frame time (target: under 3 ms a frame); and a whole
// headless preview of one panel at scale 2 with PNG encoding (under 150 ms).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "internal/bar/snapshot.h"
#include "internal/barui/barui.h"
#include "internal/base/clock.h"
#include "internal/ui/headless.h"

namespace {

using namespace vf;

bar::Snapshot fixture(const char* name) {
  std::ifstream in(VF_BARUI_FIXTURES);
  std::stringstream text;
  text << in.rdbuf();
  Json all = Json::parse(text.str(), nullptr, false);
  if (!all.contains(name)) return {};
  return bar::ExtractSnapshot(all[name]).Snap;
}

void BM_OpsFeedFrame(benchmark::State& state) {
  const bar::Snapshot s = fixture("ops-feed");
  const barui::Theme theme = barui::ThemeFor(false, false);
  FakeClock clock;
  ui::Headless h({.size = {300, 400}, .clock = &clock});
  auto view = [&](ui::Frame& f) { barui::RenderPanel(f, s, theme, {.Width = 300}); };
  h.Frame(view);
  for (auto _ : state) {
    clock.Advance(std::chrono::milliseconds(16));  // animated dots move
    h.Frame(view);
  }
}
BENCHMARK(BM_OpsFeedFrame)->Unit(benchmark::kMillisecond);

void BM_Preview(benchmark::State& state) {
  const bar::Snapshot s = fixture("matrix-minimal");
  ui::EnsureGuiApp();
  for (auto _ : state) {
    auto r = barui::RenderPreview(s, {.Dark = true, .Scale = 2});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond);

}  // namespace

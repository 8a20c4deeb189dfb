// The LED-heavy full page headless at 1280 x 800: a 52-week LED contribution
// grid above five concentric LED rings, each frame at a new frame time (so
// every dot's flicker and sweep are computed afresh). Target: <= 8 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "internal/base/clock.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "render/led_contrib.h"
#include "render/progress_ring.h"

namespace {

using namespace vf;

engine::ContribSpec grid() {
  engine::ContribSpec s;
  s.Style = "matrix";
  for (int i = 0; i < 364; i++) s.Cells.push_back({.Date = std::to_string(i), .Value = double((i * 7 + i / 5) % 6)});
  return s;
}

engine::Chart rings() {
  engine::Chart c{.Type = "progressRing"};
  c.Ring = engine::RingStyle{.Layout = "concentric", .Size = 200, .Fill = "matrix"};
  for (double v : {92.0, 71.0, 148.0, 35.0, 60.0}) c.Progress.push_back({.Name = "ring", .Value = v, .Max = 100});
  return c;
}

void BM_LedPageFrame(benchmark::State& state) {
  FakeClock clock;
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  const engine::ContribSpec spec = grid();
  const engine::Chart chart = rings();
  int selected = -1;
  auto view = [&](ui::Frame& f) {
    applySkin(f);
    ui::Column page(f, {.width = 1280, .padding = 24, .gap = 24});
    matrixContribView(f, &spec, &selected, true);
    progressRingView(f, &chart, 0, 1232, 84);
  };
  h.Frame(view);
  for (auto _ : state) {
    clock.Advance(std::chrono::milliseconds(33));
    h.Frame(view);
  }
}
BENCHMARK(BM_LedPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace

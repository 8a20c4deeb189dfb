// A board of 24 mixed chart cards at 1280x800 painted headless: steady frames,
// and frames with the pointer moving over one card's plot. And the LED-heavy
// full page: a 52-week LED contribution grid above five concentric LED rings,
// each frame at a new frame time (target: <= 8 ms a frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "render/chart.h"
#include "render/led_contrib.h"
#include "render/progress_ring.h"

namespace {

using namespace vf;

// Times painting of chart cards and LED views through a headless window. Recorded results are read
// from a JSON file, skipping entries that do not convert, and the board view lays them out as 24
// cards. The chart benchmarks share that view and differ in paint cache, pointer movement and
// whether painting happens; the LED benchmark builds its own data and drives a fake clock. Untimed
// frames run first to keep first-frame costs out of the figures.
std::vector<engine::Result> fixtures() {
  std::ifstream in(VF_RENDER_FIXTURES);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<engine::Result> out;
  auto j = json::Parse(text.str());
  if (!j) return out;
  for (auto it = j->begin(); it != j->end(); ++it)
    if (auto r = engine::Result::fromJson(it.value())) out.push_back(*r);
  return out;
}

struct board {
  std::vector<engine::Result> results = fixtures();
  // One selected point per card, -1 for none. It outlives the frame: view passes the value to the
  // chart, and applyTo gets its address to store a change for the next frame.
  std::vector<int> sel = std::vector<int>(24, -1);
  const char* styles[4] = {"", "area", "bar", "dot"};

  void view(ui::Frame& f) {
    applySkin(f);
    ui::Scroll page(f, {.key = "board", .padding = 16});
    // Four cards fit a row: 4 * 296 + 3 * 12 = 1220 within 1280 - 2 * 16 = 1248. The six rows are
    // taller than the 800 window.
    ui::Row grid(f, {.gap = 12, .wrap = true});
    for (int i = 0; i < 24; i++) {
      // Results repeat when there are fewer than 24: with 10 of them, card 12 shows result 2.
      const engine::Result& r = results[size_t(i) % results.size()];
      const engine::Chart* c = r.Chart ? &*r.Chart : nullptr;
      skinCard card(f, {.key = "card-" + std::to_string(i), .width = 296, .height = 180, .padding = 10});
      ui::Text(f, r.Title, {.size = f.Theme().sizeBody, .weight = 600, .singleLine = true});
      render::Chart(f, c, {.style = styles[i % 4], .height = 130, .sel = sel[size_t(i)]}).applyTo(&sel[size_t(i)], nullptr);
    }
  }
};

void BM_ChartBoard(benchmark::State& state) {
  render::setPaintCache(state.range(0) != 0);
  board b;
  ui::Headless h({.size = {1280, 800}});
  auto view = [&](ui::Frame& f) { b.view(f); };
  h.Frame(view);
  h.Frame(view);
  for (auto _ : state) h.Frame(view);
  // The cache switch is global, so it is turned back on for the benchmarks that run afterwards.
  render::setPaintCache(true);
}
BENCHMARK(BM_ChartBoard)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);  // cached, uncached

void BM_ChartBoardPointerMoving(benchmark::State& state) {
  board b;
  ui::Headless h({.size = {1280, 800}});
  auto view = [&](ui::Frame& f) { b.view(f); };
  h.Frame(view);
  h.Frame(view);
  const ui::Rect plot = *h.RectOf("plot");
  float x = 0;
  for (auto _ : state) {
    // Steps 7 to the right and wraps before leaving the plot: at a width of 100, x goes 7, 14 up
    // to 98, then 0, so the position changes on each frame.
    x = x + 7 > plot.w ? 0 : x + 7;
    h.Move({plot.x + x, plot.y + plot.h / 2});
    h.Frame(view);
  }
}
BENCHMARK(BM_ChartBoardPointerMoving)->Unit(benchmark::kMillisecond);

// The renderers' and toolkit's share without painting.
void BM_ChartBoardLayout(benchmark::State& state) {
  board b;
  ui::Headless h({.size = {1280, 800}});
  auto view = [&](ui::Frame& f) { b.view(f); };
  h.Frame(view);
  for (auto _ : state) h.host().RunFrame({.size = {1280, 800}}, view, nullptr);
}
BENCHMARK(BM_ChartBoardLayout)->Unit(benchmark::kMillisecond);

engine::ContribSpec ledGrid() {
  engine::ContribSpec s;
  s.Style = "matrix";
  // 364 cells are 52 weeks of 7 days. Values repeat the same 0 to 5 pattern on each run: cell 11
  // gets (77 + 2) % 6 = 1.
  for (int i = 0; i < 364; i++) s.Cells.push_back({.Date = std::to_string(i), .Value = double((i * 7 + i / 5) % 6)});
  return s;
}

engine::Chart ledRings() {
  engine::Chart c{.Type = "progressRing"};
  c.Ring = engine::RingStyle{.Layout = "concentric", .Size = 200, .Fill = "matrix"};
  // The 148 of 100 makes one ring go past its full turn.
  for (double v : {92.0, 71.0, 148.0, 35.0, 60.0}) c.Progress.push_back({.Name = "ring", .Value = v, .Max = 100});
  return c;
}

void BM_LedPageFrame(benchmark::State& state) {
  FakeClock clock;
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  const engine::ContribSpec spec = ledGrid();
  const engine::Chart chart = ledRings();
  int selected = -1;
  auto view = [&](ui::Frame& f) {
    applySkin(f);
    ui::Column page(f, {.width = 1280, .padding = 24, .gap = 24});
    render::matrixContribView(f, &spec, &selected, true);
    // 1232 is the page's inner width, 1280 less 24 of padding on both sides.
    render::progressRingView(f, &chart, 0, 1232, 84);
  };
  h.Frame(view);
  for (auto _ : state) {
    clock.Advance(std::chrono::milliseconds(33));
    h.Frame(view);
  }
}
BENCHMARK(BM_LedPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace

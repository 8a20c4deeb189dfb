// Fresh runtime + compile + render of a small widget script, as every card
// refresh does it. The CPU column is the whole process's, so work a render
// leaves to other threads (the collector's) counts too. Node's side, the same
// widget in a fresh vm context per render: bench/engine_bench_node.mjs.
#include <benchmark/benchmark.h>

#include "internal/engine/engine.h"

namespace {

using namespace vf;

const char* widget = R"(
export function meta(arg) { return {name: arg.lang === "en" ? "Rates" : "汇率", sources: {r: "https://x.test"}}; }
export function render(ctx) {
  const pts = ctx.sources.r.points;
  const last = pts[pts.length - 1];
  log("points", pts.length);
  return {title: "USD/CNY", big: last.toFixed(4), sub: ctx.lang,
          chart: {type: "line", series: [{name: "USD", points: pts}], labels: pts.map((_, i) => String(i))},
          stats: [{label: "min", value: Math.min(...pts).toFixed(2), sub: ""},
                  {label: "max", value: Math.max(...pts).toFixed(2), sub: ""}]};
}
)";

void BM_FreshRender(benchmark::State& state) {
  static const engine::Script script = Must(engine::CompileLang(Context::Background(), "bench.js", widget, "en"));
  engine::RenderInput in;
  in.Lang = "en";
  in.Sources = {{"r", R"({"points": [7.11, 7.12, 7.10, 7.13, 7.15, 7.14, 7.16, 7.18, 7.17, 7.19]})"}};
  for (auto _ : state) {
    engine::RunOutput out = script.Run(Context::Background(), in);
    if (out.Err) state.SkipWithError(out.Err->Message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshRender)->Threads(1)->Threads(4)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

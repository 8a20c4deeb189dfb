// Component instances: start to first snapshot and one action round trip;
// the render check of a reference template.
#include <benchmark/benchmark.h>

#include "internal/bar/instance.h"
#include "internal/bar/render_check.h"
#include "internal/bar/templates.h"

namespace {

using namespace std::chrono_literals;

// A small glass-style panel: a tray with a menu and a column of rows.
constexpr const char* panel = R"JS(
let n = 0;
export default {
  render(env) {
    const rows = [];
    for (let i = 0; i < 8; i++)
      rows.push({ type: "ListRow", props: { title: "Row " + i, value: i * n, badge: env.theme } });
    return {
      tray: { title: "n=" + n, icon: "lucide:gauge", menu: [{ label: "Bump", onClick: () => { n++; } }, "-"] },
      panel: { type: "Column", props: { gap: 8, padding: 12 }, children: [
        { type: "Text", props: { size: 15, weight: 600 }, children: ["Count ", n] },
        { type: "Button", props: { onClick: () => { n++; } }, children: "Add" },
        ...rows,
      ]},
    };
  },
};
)JS";

vf::bar::InstanceOptions options() {
  vf::bar::InstanceOptions opt;
  opt.Spec.ID = "bench";
  opt.Spec.Script = panel;
  return opt;
}

// The reference template most panels resemble: kit blocks, a chart and five
// range rows.
void BM_NewInstanceToFirstSnapshot(benchmark::State& state) {
  vf::bar::InstanceOptions opt;
  opt.Spec = vf::Must(vf::bar::Parse(vf::bar::TemplateByID("native-glass")->Source));
  for (auto _ : state) {
    auto inst = vf::Must(vf::bar::NewInstance(opt));
    if (!inst->Snapshot().Panel) state.SkipWithError("no panel");
    benchmark::DoNotOptimize(inst->Snapshot());
    state.PauseTiming();
    inst.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewInstanceToFirstSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InvokeActionSync(benchmark::State& state) {
  auto inst = vf::Must(vf::bar::NewInstance(options()));
  inst->WaitIdle(0ms);
  for (auto _ : state) {
    auto out = inst->InvokeActionSync("act-2", 5s);
    if (!out.Ok) state.SkipWithError("action did not run");
  }
}
BENCHMARK(BM_InvokeActionSync)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CheckRenderTemplate(benchmark::State& state) {
  const std::string source = vf::bar::TemplateByID("native-glass")->Source;
  for (auto _ : state) {
    auto r = vf::bar::CheckRender(source, "en");
    if (r.Err) state.SkipWithError(r.Err->Message().c_str());
    benchmark::DoNotOptimize(r.Snapshot.Panel);
  }
}
BENCHMARK(BM_CheckRenderTemplate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

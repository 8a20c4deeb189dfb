// Writing and reading the script of the bento starting record, as every
// change in the visual editor does.
#include <benchmark/benchmark.h>

#include "editor/visual_config.h"
#include "editor/visual_defaults.h"

namespace vf {
namespace {

void BM_BentoWriteAndRead(benchmark::State& state) {
  const visualConfig cfg = defaultVisualConfig("bento", "zh", Clock::time_point(std::chrono::seconds(1'700'000'000)));
  for (auto _ : state) {
    std::string src = renderVisualScript(cfg);
    std::optional<visualConfig> back = parseVisualConfig(src);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_BentoWriteAndRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vf

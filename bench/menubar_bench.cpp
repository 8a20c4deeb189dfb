// Menubar hosting: a tray sync pass over 20 placed components whose tray
// records did not change (it runs after every update of every component, so
// it must cost no backend call and little else).

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "internal/cred/vault.h"
#include "internal/platform/tray_fake.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {
namespace {

void BM_TraySyncUnchanged20(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("vf-menubar-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  setLang("zh");
  for (int i = 0; i < 20; i++) {
    const std::string id = "c" + std::to_string(i);
    Must(a->store->SaveScript({.ID = id,
                               .Name = id,
                               .Source = "<bar id='" + id + "' title='C' icon='activity'><script>export default { render() "
                                         "{ return {tray: {title: '42 ms', tooltip: 'ping', menu: [{label: 'Go', "
                                         "onClick: () => {}}, '-']}}; } }</script></bar>",
                               .Origin = "user",
                               .Kind = "bar"}));
  }
  auto t = std::make_unique<platform::fakeTray>();
  platform::fakeTray* tray = t.get();
  a->set.BarPlacements[std::string(vfPingID)] = {};
  attachTray(*a, std::move(t), nullptr);
  syncBarMenuBar(*a);
  for (auto& [id, inst] : a->menubar.barInsts) inst->WaitIdle(std::chrono::seconds(5));
  syncBarMenuBar(*a);
  const size_t calls = tray->calls.size();
  for (auto _ : state) syncBarMenuBar(*a);
  if (tray->calls.size() != calls) state.SkipWithError("an unchanged sync called the tray");
  state.counters["items"] = double(tray->liveIDs().size());
  closeBarInstances(*a);
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TraySyncUnchanged20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vf

// The menubar surfaces: one frame of the floating bar with eight component
// chips, their instances live and unchanged; and a tray sync pass over 20
// placed components whose tray records did not change (it runs after every
// update of every component, so it must cost no backend call and little else).

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "internal/cred/vault.h"
#include "internal/platform/tray_fake.h"
#include "internal/ui/headless.h"
#include "look/tr.h"
#include "menubar/floating_bar.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {
namespace {

// Times two menubar paths on a throwaway app kept in a temporary directory with in-memory secrets.
// Both fill the store with small scripted bars and let their instances settle before the timed
// loop, so that the loop repeats work on unchanged content. One paints floating bar frames, the
// other runs tray syncs against a fake tray that records its calls. Each turns itself into an
// error if the setup or the result is not what it counts on.
std::string chipBundle(const std::string& id) {
  return "<bar id=\"" + id + "\" title=\"" + id + "\" icon=\"activity\"><script apis=\"render\"><![CDATA[" +
         "export default { render() { return { tray: { title: '" + id + " 42%' }, " +
         "panel: { type: 'Text', children: 'ok' } }; } };]]></script></bar>";
}

void BM_FloatingBarFrame8Chips(benchmark::State& state) {
  ui::EnsureGuiApp();
  const auto dir = std::filesystem::temp_directory_path() / ("vf-menubar-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  // Keeps the ping component off the bar, so that the eight scripts saved below are the only chips
  // the later count expects.
  a->set.BarPlacements["vf-ping"] = {.Enabled = false};
  for (int i = 0; i < 8; i++) {
    // The id is pasted unescaped into XML attributes and a quoted script string, so it must stay
    // free of quotes and markup characters.
    const std::string id = "chip-" + std::to_string(i);
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = chipBundle(id), .Kind = "bar"}));
  }
  a->saveSettings();
  const int width = floatingBarDesiredWidth(floatingBarItems(*a), 860);
  ui::Headless h({.size = {float(width), float(floatingBarHeight)}});
  const ui::View v = [&](ui::Frame& f) { floatingBarView(f, *a); };
  h.Settle(v);
  if (floatingBarItems(*a).size() != 8) state.SkipWithError("expected 8 chips");
  for (auto _ : state) h.Frame(v);
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FloatingBarFrame8Chips)->Unit(benchmark::kMillisecond);

void BM_TraySyncUnchanged20(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("vf-menubar-tray-bench-" + std::to_string(::getpid()));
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
  // Ownership of the fake moves to attachTray below; this plain pointer is for reading its records
  // and must not be used after the app is reset.
  platform::fakeTray* tray = t.get();
  a->set.BarPlacements[std::string(vfPingID)] = {};
  attachTray(*a, std::move(t), nullptr);
  syncBarMenuBar(*a);
  // The order matters: the first sync comes before the walk over barInsts, the wait gives each
  // instance up to five seconds to finish, and the second sync passes on what they rendered. Only
  // then is the call count a baseline that further syncs must leave unchanged.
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

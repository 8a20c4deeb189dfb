// The menubar surfaces: one frame of the floating bar with eight component
// chips, their instances live and unchanged.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "internal/cred/vault.h"
#include "internal/ui/headless.h"
#include "menubar/floating_bar.h"

namespace vf {
namespace {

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
  a->set.BarPlacements["vf-ping"] = {.Enabled = false};
  for (int i = 0; i < 8; i++) {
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

}  // namespace
}  // namespace vf

// A frame of the commands page with 20 tasks of 200 recorded runs each,
// after the first frame (which reads each task's history once).

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "commands/commands_page.h"
#include "internal/base/clock.h"
#include "internal/cred/vault.h"
#include "internal/ui/headless.h"

namespace vf {
namespace {

// Fills an app on a temporary folder, settles the page headless, then times single frames, so
// neither the filling nor the first draws count. The process id keeps folders of concurrent runs
// apart.
void BM_CommandsPageFrame(benchmark::State& state) {
  ui::EnsureGuiApp();
  const auto dir = std::filesystem::temp_directory_path() / ("vf-commands-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  const int64_t now = SystemClock().NowMs();
  for (int t = 0; t < 20; t++) {
    cmdrun::Spec s{.ID = "task-" + std::to_string(t), .Name = "Task " + std::to_string(t), .Shell = "sh",
                   .Command = "true", .Extract = {{.Name = "v", .Kind = "json", .Path = "v", .Type = "number"}},
                   .Every = 60, .Timeout = 15, .MaxHistory = 200};
    Must(a->store->SaveCommand(s));
    for (int r = 0; r < 200; r++) {
      // Records go in newest first, a minute apart: r = 0 is stamped now, r = 199 is 11,940,000 ms
      // earlier. Multiples of 7 fail, 29 of the 200.
      cmdrun::Record rec{.ID = std::to_string(r), .CommandID = s.ID, .T = now - int64_t(r) * 60000,
                         .Trigger = "schedule", .OK = r % 7 != 0, .DurationMs = 12, .Stdout = "{\"v\": 1}",
                         .Extracted = {{"v", r}}};
      Must(a->cmdHistory->Append(s.ID, rec, 200));
    }
    // Even tasks get true and odd ones false, ten of each.
    a->cmdForm.expandedHist[s.ID] = t % 2 == 0;
  }
  ui::Headless h({.size = {1280, 800}});
  const ui::View v = [&](ui::Frame& f) { commandsPage(f, *a, false); };
  h.Settle(v);
  for (auto _ : state) h.Frame(v);
  // The view refers to the app, so no frame may be drawn after this.
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CommandsPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vf

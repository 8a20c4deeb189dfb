// One frame of the credentials page over 50 records, with secrets, a
// hand-off banner and an open import panel.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "credentials/credentials_page.h"
#include "internal/cred/vault.h"
#include "internal/ui/headless.h"

namespace vf {
namespace {

// Saves the records into an app on a temporary folder, sets the page's state directly instead of
// by clicks, settles it headless, then times single frames, so the setup is not counted.
void BM_CredentialsPageFrame(benchmark::State& state) {
  ui::EnsureGuiApp();
  const auto dir = std::filesystem::temp_directory_path() / ("vf-cred-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
  for (int i = 0; i < 50; i++) {
    const std::string id = "site-" + std::to_string(i);
    Must(a->credMgr->SaveSpec({.ID = id, .Name = "Site " + std::to_string(i), .Origin = "https://s" +
                               std::to_string(i) + ".example.com"}));
    // Even records get a cookie, so 25 of the 50 hold a secret and 25 do not.
    if (i % 2 == 0) Must(a->credMgr->ImportManual(id, "cookie", "sid=abc; csrf=def", "", "", "", ""));
  }
  // Both ids must match records saved above; being odd, neither has a cookie.
  a->credBrowserURL["site-3"] = "http://127.0.0.1:1/handoff?state=x";
  a->credForm.importID = "site-1";
  ui::Headless h({.size = {1180, 760}});
  const ui::View v = [&](ui::Frame& f) { credentialsPage(f, *a, false); };
  h.Settle(v);
  for (auto _ : state) h.Frame(v);
  // The app goes before the folder it was opened on.
  a.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CredentialsPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vf

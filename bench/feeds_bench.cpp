// The record a script gets for one feed over 30 days of per-minute samples,
// and a frame of the feeds page with 20 such feeds (after the first frame,
// which reads each newest sample once).

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "feeds/feeds.h"
#include "feeds/feeds_page.h"
#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/cred/vault.h"
#include "internal/ui/headless.h"

namespace vf {
namespace {

struct feedsFixture {
  explicit feedsFixture(int feeds) {
    dir = std::filesystem::temp_directory_path() / ("vf-feeds-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
    now = SystemClock().Now();
    for (int f = 0; f < feeds; f++) {
      const std::string id = "feed-" + std::to_string(f);
      Must(a->store->SaveFeed({.ID = id, .Name = id, .Request = {.URL = "https://example.com/" + id},
                               .Extract = {.Kind = "json", .Path = "v"}, .Every = 60, .Agg = "avg"}));
      // One append-only file, written at once rather than through 43,200 appends.
      std::filesystem::create_directories(dir / "feeds");
      std::string lines;
      const int64_t end = UnixMs(now);
      for (int64_t m = 30 * 24 * 60; m > 0; m--) {
        lines += "{\"t\":" + std::to_string(end - m * 60000) + ",\"v\":[" + std::to_string(m % 97) + ".5," +
                 std::to_string(m % 13) + "]}\n";
      }
      Must(files::WriteFileAtomic(dir / "feeds" / (id + ".jsonl"), lines, 0644));
    }
  }
  ~feedsFixture() {
    a.reset();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::unique_ptr<app> a;
  Clock::time_point now;
};

void BM_FeedInputMonthOfMinutes(benchmark::State& state) {
  feedsFixture fx(1);
  for (auto _ : state) {
    auto out = feedInput(*fx.a->store, *fx.a->runner, *fx.a->samples, {"feed-0"}, fx.now);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FeedInputMonthOfMinutes)->Unit(benchmark::kMillisecond);

void BM_FeedsPageFrame(benchmark::State& state) {
  ui::EnsureGuiApp();
  feedsFixture fx(20);
  ui::Headless h({.size = {1280, 800}});
  const ui::View v = [&](ui::Frame& f) { feedsPage(f, *fx.a, false); };
  h.Settle(v);
  for (auto _ : state) h.Frame(v);
}
BENCHMARK(BM_FeedsPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vf

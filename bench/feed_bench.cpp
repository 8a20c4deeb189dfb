// Feed bucket summary over one year of per-minute samples (525,600 lines)
// read from a real sample file: the read, the hour and day buckets, and both.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/feed/store.h"

namespace {

using vf::feed::Sample;

constexpr int64_t yearStartMs = 1672531200'000;  // 2023-01-01 00:00 UTC
constexpr int minutes = 365 * 24 * 60;

void appendNumber(std::string& out, double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, end);
}

// A feed folder with one year of a two-value feed, written once per process.
struct YearFile {
  vf::files::TempDir dir{"feed-bench"};
  std::unique_ptr<vf::feed::Store> store;

  YearFile() {
    std::string data;
    data.reserve(static_cast<size_t>(minutes) * 48);
    for (int i = 0; i < minutes; i++) {
      data += "{\"t\":";
      data += std::to_string(yearStartMs + int64_t{i} * 60'000);
      data += ",\"v\":[";
      appendNumber(data, 30000 + (i % 5000) * 0.25);
      data += ',';
      appendNumber(data, (i * 37) % 1000 + 0.5);
      data += "]}\n";
    }
    vf::Must(vf::files::WriteFileAtomic(dir.path() / "btc.jsonl", data));
    store = vf::feed::NewStore(dir.path());
  }
};

YearFile& year() {
  static YearFile y;
  return y;
}

std::vector<Sample> readYear() {
  return vf::Must(year().store->Read("btc", vf::FromUnixMs(yearStartMs)));
}

void summarise(const std::vector<Sample>& samples) {
  const auto from = vf::FromUnixMs(yearStartMs);
  const auto to = vf::FromUnixMs(yearStartMs + int64_t{minutes} * 60'000);
  auto hours = vf::feed::Aggregate(samples, "hour", "avg", nullptr, from, to);
  auto days = vf::feed::Aggregate(samples, "day", "avg", nullptr, from, to);
  benchmark::DoNotOptimize(hours);
  benchmark::DoNotOptimize(days);
}

void BM_FeedReadYear(benchmark::State& state) {
  year();
  for (auto _ : state) {
    auto samples = readYear();
    if (samples.size() != static_cast<size_t>(minutes)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(samples);
  }
  state.SetItemsProcessed(state.iterations() * minutes);
}
BENCHMARK(BM_FeedReadYear)->Unit(benchmark::kMillisecond);

void BM_FeedAggregateYear(benchmark::State& state) {
  const std::vector<Sample> samples = readYear();
  for (auto _ : state) summarise(samples);
  state.SetItemsProcessed(state.iterations() * minutes);
}
BENCHMARK(BM_FeedAggregateYear)->Unit(benchmark::kMillisecond);

// What a chart of the whole year costs: read the file, then hour and day buckets.
void BM_FeedBucketSummaryYear(benchmark::State& state) {
  year();
  for (auto _ : state) summarise(readYear());
  state.SetItemsProcessed(state.iterations() * minutes);
}
BENCHMARK(BM_FeedBucketSummaryYear)->Unit(benchmark::kMillisecond);

}  // namespace

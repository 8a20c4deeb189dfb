#pragma once
// Feed samples on disk, one append-only JSON-lines file per feed
// (<dir>/<id>.jsonl, one {"t":..,"v":[..]} per line), and their summary into
// hour and day buckets for charts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/feed/feed.h"

namespace vf::feed {

// The samples of every feed under one folder. One lock serialises every file
// operation of the store, so a reader never sees a half-written line of this
// process. Safe from any thread; every call does file I/O and blocks.
class Store {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Through NewStore only.
  Store(Key, std::filesystem::path dir) : dir_(std::move(dir)) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Adds one line to the feed's file, creating the folder (0755) and the file
  // (0644) when missing. A sample holding NaN or an infinity is refused and
  // nothing is written. When the file ends in an incomplete line (an earlier
  // write broke off), the new line starts on a line of its own.
  [[nodiscard]] Result<void> Append(std::string_view id, const Sample& s);
  // The samples at or after since, in file order. A missing file gives none;
  // lines that do not decode are skipped.
  [[nodiscard]] Result<std::vector<Sample>> Read(std::string_view id, Clock::time_point since);
  // The last line's sample, or nullopt for a missing or empty file.
  [[nodiscard]] Result<std::optional<Sample>> Latest(std::string_view id);
  // Deletes the feed's file; a missing file is no error.
  [[nodiscard]] Result<void> Reset(std::string_view id);
  // Rewrites the file keeping the samples at or after cutoff.
  [[nodiscard]] Result<void> Prune(std::string_view id, Clock::time_point cutoff);

 private:
  friend std::unique_ptr<Store> NewStore(std::filesystem::path dir);

  Result<std::filesystem::path> file(std::string_view id) const;
  Result<std::vector<Sample>> all(std::string_view id);

  const std::filesystem::path dir_;
  std::mutex mu_;  // guards every file operation under dir_
};

// A store over dir; touches nothing on disk until the first Append.
std::unique_ptr<Store> NewStore(std::filesystem::path dir);

// A time zone as the offset east of UTC, in seconds, in force at a Unix time.
struct TimeZone {
  std::function<int64_t(int64_t unixSec)> OffsetAt;
};
// The machine's local zone (localtime_r), UTC, and a fixed offset.
TimeZone LocalZone();
TimeZone UTCZone();
TimeZone FixedZone(int64_t offsetSec);

// Bucket summaries: one entry per bucket that holds at least one sample, in
// time order; Values has one list per value position, each with one entry
// per bucket (NaN where no sample of the bucket has that position).
struct Buckets {
  std::vector<std::string> Labels;  // "06-09" (day) or "06-09 14:00" (hour)
  std::vector<int64_t> Starts;      // bucket start, Unix ms
  std::vector<std::vector<double>> Values;
  std::vector<int64_t> Counts;
};

// Groups the samples between from and to (both inclusive) into "day" or
// "hour" buckets of zone (null: the local zone) and combines each bucket by
// mode: "last" (also ""), "avg", "max" or "min". Pure; input is not reordered.
Buckets Aggregate(const std::vector<Sample>& samples, std::string_view kind,
                  std::string_view mode, const TimeZone* zone, Clock::time_point from,
                  Clock::time_point to);

}  // namespace vf::feed

#pragma once
// The run history of command tasks: one JSON-lines file per task id in one
// folder, oldest run first, trimmed to the task's history size after every
// append. One lock serialises every file operation of the store.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/cmdrun/cmdrun.h"

namespace vf::cmdrun {

class HistoryStore {
 public:
  // dir: the folder of the history files; created on the first append.
  explicit HistoryStore(std::filesystem::path dir) : dir_(std::move(dir)) {}
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Adds the record (file mode 0600, folder 0755) and keeps only the newest
  // maxHistory records (200 when 0 or less). Fails on an invalid id, a record
  // that cannot be encoded (nothing is written then) or a write failure.
  // Blocks on file I/O; safe from any thread.
  Result<void> Append(std::string_view id, const Record& rec, int64_t maxHistory);
  // The newest count records (all when count <= 0), newest first. A missing
  // file gives an empty list.
  Result<std::vector<Record>> Recent(std::string_view id, int64_t count);
  // The newest record, or nullopt when there is none.
  Result<std::optional<Record>> Latest(std::string_view id);
  // The number of stored records; 0 on any failure.
  int64_t Count(std::string_view id);
  // Deletes the task's history file; a missing file is not an error.
  Result<void> Clear(std::string_view id);
  Result<void> Delete(std::string_view id) { return Clear(id); }

 private:
  Result<std::filesystem::path> file(std::string_view id) const;
  Result<std::vector<Record>> readRecords(const std::filesystem::path& path) const;
  Result<void> writeRecordsAtomic(const std::filesystem::path& path, const std::vector<Record>& records) const;

  std::filesystem::path dir_;
  std::mutex mu_;  // serialises every file operation, for all tasks together
};

}  // namespace vf::cmdrun

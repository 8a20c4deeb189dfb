/*
 * Stores each run as one line of JSON in a file named after its task id. Append encodes the
 * record, adds the line, reads the file back and rewrites it when it holds too many records. The
 * readers parse the whole file and skip lines that are no record, so one damaged line does not
 * hide the others. The private helpers take no lock: each public method validates the id through
 * file() and then holds mu_ around its file work.
 */
#include "internal/cmdrun/history.h"

#include <fstream>
#include <system_error>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun_internal.h"

namespace vf::cmdrun {
namespace {

// 4 << 20 is 4194304 bytes. A line of that length or more fails the whole read instead of being
// skipped.
constexpr size_t maxLineBytes = 4 << 20;
constexpr int64_t defaultHistory = 200;

// Whether the file is missing, empty or ends with a line end. A run that
// was cut short mid-line must not swallow the next record.
bool endsCleanly(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opened at the end, so tellg() is the file size; it is -1 when the open failed.
  if (!in || in.tellg() <= 0) return true;
  in.seekg(-1, std::ios::end);
  char last = 0;
  in.get(last);
  return !in || last == '\n';
}

Result<std::string> encode(const Record& rec) {
  Json j = rec.toJson();
  // Must come before the dump, so that a NaN or an infinity is reported as an error and not
  // written.
  VF_TRY(checkEncodable(j));
  return json::Dump(j);
}

}  // namespace

Result<std::filesystem::path> HistoryStore::file(std::string_view id) const {
  // Runs before the id becomes part of a path, so "../x" is an error and not a file name.
  if (!validTaskID(id)) return Errorf("命令 id 不合法：%q", id);
  return dir_ / (std::string(id) + ".jsonl");
}

// The caller must hold mu_. Records come back in file order, oldest first.
Result<std::vector<Record>> HistoryStore::readRecords(const std::filesystem::path& path) const {
  auto data = files::ReadFile(path);
  if (!data) {
    if (Is(data.error(), files::ErrNotExist)) return std::vector<Record>{};
    return data.error();
  }
  std::vector<Record> out;
  std::string_view rest = *data;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line without '\n' is still read: find gives npos, line takes everything and rest
    // becomes empty.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.size() >= maxLineBytes) return Errorf("command history %s: line too long", path.string());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto j = json::Parse(line);
    if (!j) continue;
    if (auto rec = Record::fromJson(*j)) out.push_back(std::move(*rec));
  }
  return out;
}

// Encodes all records before touching the file, so a failure there leaves the old content in
// place. The caller must hold mu_.
Result<void> HistoryStore::writeRecordsAtomic(const std::filesystem::path& path,
                                              const std::vector<Record>& records) const {
  std::string data;
  for (const Record& r : records) {
    data += VF_TRY(encode(r));
    data += '\n';
  }
  return files::WriteFileAtomic(path, data, 0600);
}

Result<void> HistoryStore::Append(std::string_view id, const Record& rec, int64_t maxHistory) {
  const std::filesystem::path path = VF_TRY(file(id));
  std::lock_guard lock(mu_);
  if (!files::Exists(dir_)) VF_TRY(files::MkdirAll(dir_, 0755));
  std::string line = VF_TRY(encode(rec));
  line += '\n';
  // The leading line end closes a half-written line, which readRecords then skips as a line of its
  // own.
  if (!endsCleanly(path)) line = "\n" + line;
  VF_TRY(files::AppendFile(path, line, 0600));

  auto records = readRecords(path);
  if (!records) return Ok();  // the run is stored; trimming waits for the next append
  const size_t keep = static_cast<size_t>(maxHistory > 0 ? maxHistory : defaultHistory);
  if (records->size() <= keep) return Ok();
  // The size check above keeps this iterator in range. With 201 records and keep 200, it starts at
  // the second oldest.
  std::vector<Record> newest(std::make_move_iterator(records->end() - static_cast<ptrdiff_t>(keep)),
                             std::make_move_iterator(records->end()));
  return writeRecordsAtomic(path, newest);
}

Result<std::vector<Record>> HistoryStore::Recent(std::string_view id, int64_t count) {
  const std::filesystem::path path = VF_TRY(file(id));
  std::vector<Record> records;
  {
    std::lock_guard lock(mu_);
    records = VF_TRY(readRecords(path));
  }
  size_t n = records.size();
  if (count > 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
  std::vector<Record> out;
  out.reserve(n);
  // Walks back from the end: for 3 records and n = 2 it takes indexes 2 and 1.
  for (size_t i = 0; i < n; ++i) out.push_back(std::move(records[records.size() - 1 - i]));
  return out;
}

Result<std::optional<Record>> HistoryStore::Latest(std::string_view id) {
  // Recent takes mu_ itself, so this method must not hold it: std::mutex is not recursive.
  auto recent = VF_TRY(Recent(id, 1));
  if (recent.empty()) return std::optional<Record>();
  return std::optional<Record>(std::move(recent.front()));
}

// Counts the lines that parse as records, not the lines of the file.
int64_t HistoryStore::Count(std::string_view id) {
  auto path = file(id);
  if (!path) return 0;
  std::lock_guard lock(mu_);
  auto records = readRecords(*path);
  return records ? static_cast<int64_t>(records->size()) : 0;
}

Result<void> HistoryStore::Clear(std::string_view id) {
  const std::filesystem::path path = VF_TRY(file(id));
  std::lock_guard lock(mu_);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Errorf("remove %s: %s", path.string(), ec.message());
  return Ok();
}

}  // namespace vf::cmdrun

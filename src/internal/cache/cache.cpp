#include "internal/cache/cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <system_error>
#include <utility>

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"

namespace vf::cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr mode_t fileMode = 0600;
constexpr mode_t dirMode = 0755;
constexpr size_t historyEntryOverhead = 32;
constexpr size_t maxHistoryLine = (2 << 20) + (64 << 10);
// How far a history file may grow past its limits by appended lines before
// it is written again with the newest entries that fit. Readers keep to the
// limits either way.
constexpr size_t historySlackEntries = 100;
constexpr size_t historySlackBytes = 128 << 10;

// ---- times: RFC 3339 with up to nine fractional digits, as Go writes them ----

// The local zone's offset at t, in seconds east of UTC.
long localOffset(Time t) {
  const std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  if (!localtime_r(&secs, &tm)) return 0;
  return tm.tm_gmtoff;
}

std::string formatTime(Time t) {
  const long off = localOffset(t);
  const auto local = t + seconds(off);
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const hh_mm_ss hms(duration_cast<nanoseconds>(local - day));
  std::string out = format("%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                           static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                           hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (int64_t ns = hms.subseconds().count(); ns > 0) {
    std::string frac = format("%09d", ns);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (off == 0) return out + "Z";
  const long a = off < 0 ? -off : off;
  out += format("%s%02d:%02d", off < 0 ? "-" : "+", a / 3600, a / 60 % 60);
  return out;
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::optional<Time> parseTime(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
      s[16] != ':' || !digits(s, 17, 2, sec)) {
    return std::nullopt;
  }
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  size_t i = 19;
  int64_t ns = 0;
  if (s[i] == '.') {
    size_t n = 0;
    for (i++; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++, n++) {
      if (n < 9) ns = ns * 10 + (s[i] - '0');
    }
    if (n == 0) return std::nullopt;
    for (; n < 9; n++) ns *= 10;
  }
  int off = 0;
  if (i < s.size() && s[i] == 'Z') {
    i++;
  } else {
    int oh, om;
    if (i + 6 > s.size() || (s[i] != '+' && s[i] != '-') || !digits(s, i + 1, 2, oh) || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    off = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  }
  if (i != s.size()) return std::nullopt;
  const auto t = sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) - seconds(off);
  return time_point_cast<Time::duration>(t + nanoseconds(ns));
}

// ---- raw JSON: bodies are kept byte for byte, never re-encoded ----

// JSON as Go's json.Valid sees it: invalid UTF-8 inside strings is accepted.
bool validJSON(std::string_view s) {
  if (Json::accept(s)) return true;
  return !text::ValidUTF8(s) && json::Parse(s).has_value();
}

// The members of a JSON object as raw texts, in file order; nothing when the
// text is not a JSON object.
std::optional<std::vector<std::pair<std::string, std::string_view>>> rawMembers(std::string_view text) {
  if (!validJSON(text)) return std::nullopt;
  size_t i = json::SkipSpace(text, 0);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  std::vector<std::pair<std::string, std::string_view>> out;
  i = json::SkipSpace(text, i + 1);
  while (i < text.size() && text[i] == '"') {
    const size_t keyEnd = json::SkipString(text, i);
    auto key = json::Parse(text.substr(i, keyEnd - i));
    if (!key || !key->is_string()) return std::nullopt;
    i = json::SkipSpace(text, keyEnd);
    i = json::SkipSpace(text, i + 1);  // the ':'
    const size_t end = json::SkipValue(text, i);
    out.emplace_back(key->get<std::string>(), text.substr(i, end - i));
    i = json::SkipSpace(text, end);
    if (i < text.size() && text[i] == ',') i = json::SkipSpace(text, i + 1);
  }
  return out;
}

// The raw text of a member: the last exact match, else the last one that
// matches ignoring case (Go's decoder).
std::optional<std::string_view> member(const std::vector<std::pair<std::string, std::string_view>>& ms,
                                       std::string_view key) {
  std::optional<std::string_view> folded;
  std::optional<std::string_view> exact;
  for (const auto& [k, v] : ms) {
    if (k == key) exact = v;
    else if (text::EqualFold(k, key)) folded = v;
  }
  return exact ? exact : folded;
}

// A member holding a JSON string; nothing when it is missing or not a string.
std::optional<std::string> stringMember(const std::vector<std::pair<std::string, std::string_view>>& ms,
                                        std::string_view key) {
  auto raw = member(ms, key);
  if (!raw) return std::nullopt;
  auto v = json::Parse(*raw);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A time member: absent or null is the zero time; any other non-time fails.
std::optional<Time> timeMember(const std::vector<std::pair<std::string, std::string_view>>& ms,
                               std::string_view key) {
  auto raw = member(ms, key);
  if (!raw || *raw == "null") return Time{};
  auto s = stringMember(ms, key);
  if (!s) return std::nullopt;
  return parseTime(*s);
}

// Drops the white space between tokens, so a body fits on one history line.
std::string compact(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '"') {
      const size_t end = json::SkipString(s, i);
      out.append(s.substr(i, end - i));
      i = end;
    } else {
      if (!json::IsSpace(s[i])) out.push_back(s[i]);
      i++;
    }
  }
  return out;
}

std::string jsonString(std::string_view s) { return json::Dump(Json(std::string(s))); }

std::string entryLine(Time at, std::string_view body) {
  return "{\"at\":" + jsonString(formatTime(at)) + ",\"body\":" + std::string(body) + "}";
}

size_t entryBytes(std::string_view body) { return body.size() + historyEntryOverhead; }

// The newest entries within a history's limits: HistoryEntries, and
// HistoryBytes unless one entry alone is larger.
void keepNewest(std::vector<Entry>& entries) {
  if (entries.size() > HistoryEntries) entries.erase(entries.begin(), entries.end() - HistoryEntries);
  size_t total = 0;
  for (const Entry& e : entries) total += entryBytes(e.Body);
  size_t drop = 0;
  while (entries.size() - drop > 1 && total > HistoryBytes) {
    total -= entryBytes(entries[drop].Body);
    drop++;
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
}

// ---- files ----

Error fsError(std::string_view op, const fs::path& p, const std::error_code& ec) {
  return Error(format("%s %s: %s", op, p.string(), ec.message()));
}

Result<void> write(const fs::path& path, std::string_view data) {
  VF_TRY(files::MkdirAll(path.parent_path(), dirMode));
  // Everything here can be fetched again: no write waits for the disk.
  return files::WriteFileAtomic(path, data, fileMode, files::Durability::Volatile);
}

// Deletes one file; a missing one is no error.
Result<void> removeFile(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fsError("remove", p, ec);
  return Ok();
}

Result<void> removeTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fsError("remove", p, ec);
  return Ok();
}

struct FileInfo {
  fs::path path;
  int64_t size = 0;
  struct timespec mtime {};
};

// Every file under dir whose size and time can be read; others are passed over.
std::vector<FileInfo> walk(const fs::path& dir) {
  std::vector<FileInfo> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back({it->path(), static_cast<int64_t>(st.st_size), st.st_mtim});
  }
  return out;
}

// The bytes of the file at p; 0 when it is missing or unreadable.
int64_t fileBytes(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace

std::string Name(std::string_view key) { return text::HexEncode(crypto::SHA256(key).substr(0, 10)); }

std::unique_ptr<Store> NewStore(fs::path dir, int64_t pruneLimit) {
  return std::make_unique<Store>(Store::Key{}, std::move(dir), pruneLimit);
}

namespace {

constexpr const char* ownedKinds[] = {"res", "img", "src", "hist"};

// A holder's folder: the holder itself when it is what the store makes (hex
// digits), else "~" and its name, so no two holders share one.
std::string holderDir(std::string_view holder) {
  if (!holder.empty() && holder.size() <= 64 && holder.find_first_not_of("0123456789abcdef") == std::string_view::npos) {
    return std::string(holder);
  }
  return "~" + Name(holder);
}

}  // namespace

// A shared answer's files sit at the top of their folders, where they always
// were; an owner's in its id's folder, in its holder's folder there, so
// ForgetOwner takes either whole.
fs::path Store::entryPath(std::string_view kind, const Owner& owner, std::string_view key, std::string_view ext) const {
  fs::path p = dir_ / kind;
  if (!owner.ID.empty()) {
    p /= Name(owner.ID);
    if (!owner.Holder.empty()) p /= holderDir(owner.Holder);
  }
  return p / (Name(key) + std::string(ext));
}
fs::path Store::srcPath(const Owner& owner, std::string_view key) const { return entryPath("src", owner, key, ".json"); }
fs::path Store::histPath(const Owner& owner, std::string_view key) const {
  return entryPath("hist", owner, key, ".jsonl");
}
fs::path Store::resultPath(const Owner& owner, std::string_view key) const {
  return entryPath("res", owner, key, ".json");
}
fs::path Store::blobPath(const Owner& owner, std::string_view key) const { return entryPath("img", owner, key, ".img"); }

std::optional<Entry> Store::GetOf(const Owner& owner, std::string_view key) {
  std::lock_guard lock(mu_);
  auto data = files::ReadFile(srcPath(owner, key));
  if (!data) return std::nullopt;
  auto ms = rawMembers(*data);
  if (!ms) return std::nullopt;
  auto url = stringMember(*ms, "url");
  if (!url || *url != key) return std::nullopt;
  auto at = timeMember(*ms, "at");
  if (!at) return std::nullopt;
  auto body = member(*ms, "body");
  return Entry{*at, std::string(body.value_or(std::string_view{}))};
}

Result<void> Store::PutOf(const Owner& owner, std::string_view key, std::string_view body, Time at) {
  if (body.size() > MaxBody || !validJSON(body)) return ErrResponseNotKept;
  std::lock_guard lock(mu_);
  const std::string kept = compact(body);
  VF_TRY(writeLocked(srcPath(owner, key), "{\"url\":" + jsonString(key) + ",\"at\":" +
                                              jsonString(formatTime(at)) + ",\"body\":" + kept + "}"));
  return appendHistoryLocked(histPath(owner, key), kept, at);
}

std::vector<Entry> Store::HistoryOf(const Owner& owner, std::string_view key, int64_t n) {
  std::lock_guard lock(mu_);
  std::vector<Entry> all = readHistoryLocked(histPath(owner, key));
  keepNewest(all);
  if (n > 0 && static_cast<size_t>(n) < all.size()) all.erase(all.begin(), all.end() - n);
  return all;
}

Store::histMemo Store::memoOf(const std::vector<Entry>& entries, bool whole) {
  histMemo m;
  m.entries = entries.size();
  for (const Entry& e : entries) m.bytes += entryBytes(e.Body);
  if (!entries.empty()) {
    m.lastAt = entries.back().At;
    m.lastSize = entries.back().Body.size();
    m.lastHash = std::hash<std::string_view>{}(entries.back().Body);
  }
  m.appendable = whole;
  return m;
}

Result<void> Store::appendHistoryLocked(const fs::path& path, std::string_view body, Time at) {
  auto it = hist_.find(path);
  if (it == hist_.end()) {
    bool whole = true;
    const std::vector<Entry> entries = readHistoryLocked(path, &whole);
    it = hist_.emplace(path, memoOf(entries, whole)).first;
  }
  histMemo& m = it->second;
  // The same answer again within the window adds nothing: a card refreshed
  // every few seconds must not fill its history with copies.
  const size_t hash = std::hash<std::string_view>{}(body);
  if (m.entries > 0 && at - m.lastAt < HistoryDedupe && m.lastSize == body.size() && m.lastHash == hash) return Ok();

  // A new entry is one line at the end: a live card's history is not read
  // and written whole on every refresh.
  if (m.appendable && m.entries < HistoryEntries + historySlackEntries &&
      m.bytes + entryBytes(body) <= HistoryBytes + historySlackBytes) {
    const std::string line = entryLine(at, body) + "\n";
    Result<void> r = files::MkdirAll(path.parent_path(), dirMode);
    if (r) r = files::AppendFile(path, line, fileMode);
    if (!r) {
      hist_.erase(it);  // the file's end is not known now: the next entry reads it
      return r;
    }
    if (bytes_) *bytes_ += static_cast<int64_t>(line.size());
    m.entries++;
    m.bytes += entryBytes(body);
    m.lastAt = at;
    m.lastSize = body.size();
    m.lastHash = hash;
    return Ok();
  }

  std::vector<Entry> entries = readHistoryLocked(path);
  entries.push_back({at, std::string(body)});
  keepNewest(entries);
  std::string out;
  for (const Entry& e : entries) out += entryLine(e.At, e.Body) + "\n";
  Result<void> r = writeLocked(path, out);
  if (r) {
    m = memoOf(entries, true);
  } else {
    hist_.erase(it);
  }
  return r;
}

std::vector<Entry> Store::readHistoryLocked(const fs::path& path, bool* whole) {
  std::vector<Entry> out;
  auto data = files::ReadFile(path);
  if (!data) return out;
  // A line cut short (a crash while appending) must not join the next one.
  if (whole) *whole = data->empty() || data->back() == '\n';
  std::string_view rest = *data;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    // A line too long for the reader ends the history there.
    if (line.size() > maxHistoryLine) break;
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    auto ms = rawMembers(line);
    if (!ms) continue;
    auto at = timeMember(*ms, "at");
    auto body = member(*ms, "body");
    if (!at || !body || body->empty()) continue;
    out.push_back({*at, std::string(*body)});
  }
  return out;
}

std::optional<StoredResult> Store::GetResultOf(const Owner& owner, std::string_view key) {
  std::lock_guard lock(mu_);
  auto data = files::ReadFile(resultPath(owner, key));
  if (!data) return std::nullopt;
  auto ms = rawMembers(*data);
  if (!ms) return std::nullopt;
  auto k = stringMember(*ms, "key");
  if (!k || *k != key) return std::nullopt;
  auto at = timeMember(*ms, "at");
  if (!at) return std::nullopt;
  auto d = member(*ms, "data");
  return StoredResult{std::string(d.value_or(std::string_view{})), *at};
}

Result<void> Store::PutResultOf(const Owner& owner, std::string_view key, std::string_view data, Time at) {
  if (!validJSON(data)) return ErrResultNotJSON;
  std::lock_guard lock(mu_);
  VF_TRY(writeLocked(resultPath(owner, key), "{\"at\":" + jsonString(formatTime(at)) + ",\"data\":" +
                                                 compact(data) + ",\"key\":" + jsonString(key) + "}"));
  pruneLocked();
  return Ok();
}

Result<void> Store::writeLocked(const fs::path& path, std::string_view data) {
  // Before the first walk there is no total to keep.
  const int64_t before = bytes_ ? fileBytes(path) : 0;
  VF_TRY(write(path, data));
  if (bytes_) *bytes_ += static_cast<int64_t>(data.size()) - before;
  return Ok();
}

Result<void> Store::removeLocked(const fs::path& path) {
  const int64_t before = bytes_ ? fileBytes(path) : 0;
  VF_TRY(removeFile(path));
  if (bytes_) *bytes_ -= before;
  return Ok();
}

void Store::pruneLocked() {
  if (bytes_ && *bytes_ <= limit_) return;
  std::vector<FileInfo> all = walk(dir_);
  ++walks_;
  int64_t total = 0;
  for (const FileInfo& f : all) total += f.size;
  bytes_ = total;
  if (total <= limit_) return;
  std::sort(all.begin(), all.end(), [](const FileInfo& a, const FileInfo& b) {
    return std::pair(a.mtime.tv_sec, a.mtime.tv_nsec) < std::pair(b.mtime.tv_sec, b.mtime.tv_nsec);
  });
  for (const FileInfo& f : all) {
    if (total <= limit_) break;
    std::error_code ec;
    if (fs::remove(f.path, ec)) total -= f.size;
  }
  bytes_ = total;
  hist_.clear();  // a history may be gone
}

Result<void> Store::Forget(std::string_view key) {
  std::lock_guard lock(mu_);
  hist_.erase(histPath("", key));
  VF_TRY(removeLocked(srcPath("", key)));
  return removeLocked(histPath("", key));
}

Result<void> Store::ForgetOwner(const Owner& owner) {
  if (owner.ID.empty()) return Ok();
  std::lock_guard lock(mu_);
  bytes_.reset();  // whole folders go: the next result write walks again
  for (const char* kind : ownedKinds) {
    fs::path gone = dir_ / kind / Name(owner.ID);
    if (!owner.Holder.empty()) gone /= holderDir(owner.Holder);
    const std::string under = gone.string() + "/";
    std::erase_if(hist_, [&](const auto& h) { return h.first.string().starts_with(under); });
    VF_TRY(removeTree(gone));
  }
  return Ok();
}

void Store::SweepOwners(const std::map<std::string, std::string>& held) {
  std::map<std::string, std::string> byName;  // an id's folder to its holder's ("" keeps all)
  for (const auto& [id, holder] : held) byName[Name(id)] = holder.empty() ? "" : holderDir(holder);
  std::lock_guard lock(mu_);
  bool swept = false;
  for (const char* kind : ownedKinds) {
    std::error_code ec;
    for (fs::directory_iterator it(dir_ / kind, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_directory()) continue;  // a shared entry
      // An id the file does not hold keeps its entries, as its state folder does.
      auto owner = byName.find(it->path().filename().string());
      if (owner == byName.end() || owner->second.empty()) continue;
      std::error_code inner;
      std::vector<fs::path> gone;
      for (fs::directory_iterator e(it->path(), inner), stop; !inner && e != stop; e.increment(inner)) {
        if (e->path().filename() != owner->second) gone.push_back(e->path());
      }
      for (const fs::path& p : gone) swept |= removeTree(p).has_value();
    }
  }
  if (swept) {
    bytes_.reset();
    hist_.clear();
  }
}

Result<void> Store::AdoptHolder(std::string_view id, std::string_view holder) {
  if (id.empty() || holder.empty()) return Ok();
  std::lock_guard lock(mu_);
  // Results and pictures only: an answer kept before holders cannot tell
  // whether it carried the owner's secrets, so it stays for the sweep.
  for (const char* kind : {"res", "img"}) {
    const fs::path from = dir_ / kind / Name(id), to = from / holderDir(holder);
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(it->path());
    }
    if (files.empty()) continue;
    VF_TRY(files::MkdirAll(to, dirMode));
    for (const fs::path& f : files) {
      if (files::Exists(to / f.filename())) continue;
      fs::rename(f, to / f.filename(), ec);
      if (ec) return Errorf("cache: keep %s for its holder: %s", f.string(), ec.message());
    }
  }
  return Ok();
}

std::vector<std::string> Store::HoldersOf(std::string_view id) {
  std::lock_guard lock(mu_);
  std::map<std::string, fs::file_time_type> seen;
  for (const char* kind : ownedKinds) {
    std::error_code ec;
    for (fs::directory_iterator it(dir_ / kind / Name(id), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Only a holder the store made reads back from its folder's name.
      if (!it->is_directory() || name.starts_with("~")) continue;
      std::error_code t;
      const fs::file_time_type at = fs::last_write_time(it->path(), t);
      auto [slot, fresh] = seen.try_emplace(name, at);
      if (!fresh && at > slot->second) slot->second = at;
    }
  }
  std::vector<std::pair<fs::file_time_type, std::string>> order;
  for (const auto& [name, at] : seen) order.emplace_back(at, name);
  std::sort(order.begin(), order.end(), std::greater<>());
  std::vector<std::string> out;
  for (auto& [at, name] : order) out.push_back(std::move(name));
  return out;
}

Result<fs::path> Store::PutBlob(const Owner& owner, std::string_view key, std::string_view bytes) {
  if (owner.ID.empty()) return ErrPictureNeedsOwner;
  if (bytes.size() > MaxPicture) return ErrPictureTooBig;
  std::lock_guard lock(mu_);
  fs::path p = blobPath(owner, key);
  VF_TRY(writeLocked(p, bytes));
  return p;
}

std::optional<fs::path> Store::BlobPath(const Owner& owner, std::string_view key) {
  std::lock_guard lock(mu_);
  fs::path p = blobPath(owner, key);
  if (!files::Exists(p)) return std::nullopt;
  return p;
}

Result<void> Store::ForgetBlob(const Owner& owner, std::string_view key) {
  std::lock_guard lock(mu_);
  return removeLocked(blobPath(owner, key));
}

int64_t Store::Size() {
  std::lock_guard lock(mu_);
  int64_t total = 0;
  for (const FileInfo& f : walk(dir_)) total += f.size;
  bytes_ = total;  // a walk is the truth
  return total;
}

Result<void> Store::Clear() {
  std::lock_guard lock(mu_);
  bytes_.reset();
  hist_.clear();
  return removeTree(dir_);
}

int64_t Store::PruneWalks() {
  std::lock_guard lock(mu_);
  return walks_;
}

}  // namespace vf::cache

// The "claude-code" provider: token usage summed from the coding assistant's
// JSON-line logs.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>

#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/usage/usage_internal.h"

namespace vf::usage {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Caps the line buffered by readClaudeFile. The test follows each append, so the buffer can pass
// the cap by less than one chunk.
constexpr size_t maxLogLine = 16 << 20;
constexpr auto blockLength = hours(5);

// Calendar arithmetic in the process's local zone, as a wall clock reads it.
std::tm localTm(TimePoint t) {
  // floor rounds towards the past, so a time before 1970 with a fraction still lands in the second
  // that contains it.
  const std::time_t s = system_clock::to_time_t(floor<seconds>(t));
  std::tm out{};
  localtime_r(&s, &out);
  return out;
}

TimePoint fromLocalTm(std::tm tm) {
  // -1 lets mktime decide whether daylight saving applies on the new date. Keeping the flag of the
  // old date would shift the result by an hour across a clock change.
  tm.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&tm));
}

// The same wall-clock time n calendar days later (earlier for n < 0).
TimePoint addDays(TimePoint t, int n) {
  std::tm tm = localTm(t);
  // mktime normalises a day outside the month: 3 May with n = -6 gives day -3, which becomes 27
  // April.
  tm.tm_mday += n;
  // std::tm holds whole seconds, so the fraction of t is added back.
  return fromLocalTm(tm) + (t - floor<seconds>(t));
}

TimePoint localMidnight(TimePoint t) {
  std::tm tm = localTm(t);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  return fromLocalTm(tm);
}

TimePoint monthStart(TimePoint t) {
  std::tm tm = localTm(t);
  tm.tm_mday = 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  return fromLocalTm(tm);
}

// Packs the local date into one sortable number, 3 May 2024 becoming 20240503. buildClaudeReport
// matches entries to its daily rows by this key.
int dayKey(TimePoint t) {
  std::tm tm = localTm(t);
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// Reads exactly n digits. pos moves on success alone, but out may already hold a partial number on
// failure.
bool readDigits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// One line of a log; false when it is not usable.
bool parseLine(std::string_view line, std::string& key, claudeEntry& e) {
  auto parsed = json::Parse(line);
  if (!parsed || !parsed->is_object()) return false;
  const Json& j = *parsed;
  std::string timestamp, requestID;
  // A missing requestId is no error: the string stays empty and the line goes without a repeat
  // key.
  if (json::Reader(j).Get("timestamp", timestamp).Get("requestId", requestID).Err()) return false;
  const Json* msg = json::Field(j, "message");
  if (!msg || msg->is_null()) return false;
  if (!msg->is_object()) return false;
  std::string id, model;
  if (json::Reader(*msg).Get("id", id).Get("model", model).Err()) return false;
  const Json* usage = json::Field(*msg, "usage");
  if (!usage || !usage->is_object()) return false;
  int64_t in = 0, out = 0, cacheCreate = 0, cacheRead = 0;
  // A count of the wrong type, such as the string "9", drops the whole line rather than counting
  // as 0.
  if (json::Reader(*usage)
          .Get("input_tokens", in)
          .Get("output_tokens", out)
          .Get("cache_creation_input_tokens", cacheCreate)
          .Get("cache_read_input_tokens", cacheRead)
          .Err()) {
    return false;
  }
  if (!parseRFC3339(timestamp, e.Time)) return false;
  e.Model = std::move(model);
  // The counts are converted before they are added, so the sum cannot overflow int64_t.
  e.Total = static_cast<double>(in) + static_cast<double>(out) + static_cast<double>(cacheCreate) +
            static_cast<double>(cacheRead);
  // A key needs both ids, as in "msg_1:req_1". With either one absent the key is empty, and
  // readClaudeFile then never treats the line as a repeat.
  key = (!id.empty() && !requestID.empty()) ? id + ":" + requestID : "";
  return true;
}

void readIfRecent(const Context& ctx, const fs::path& path, TimePoint cutoff,
                  std::unordered_set<std::string>& seen, std::vector<claudeEntry>& entries) {
  // Cancellation is looked at between files; a file already being read is finished.
  if (ctx.Done()) return;
  if (!path.filename().string().ends_with(".jsonl")) return;
  std::error_code ec;
  auto mtime = fs::last_write_time(path, ec);
  // Logs grow by appending, so a file last written before the cutoff is taken to hold nothing
  // newer. If its time cannot be read, the file is read anyway.
  if (!ec && file_clock::to_sys(mtime) < cutoff) return;
  readClaudeFile(path, cutoff, seen, entries);
}

// Depth first, entries in byte order of their names; symbolic links to
// folders are not followed below the root, so a link cycle cannot trap us.
void walk(const Context& ctx, const fs::path& dir, TimePoint cutoff,
          std::unordered_set<std::string>& seen, std::vector<claudeEntry>& entries) {
  std::error_code ec;
  std::vector<fs::directory_entry> list;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) list.push_back(*it);
  // An error part way through the listing drops the whole folder, including the names already
  // collected.
  if (ec) return;
  // The first copy of a repeated message is the one counted, so a fixed order keeps the result
  // independent of how the file system lists names.
  std::sort(list.begin(), list.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  for (const auto& entry : list) {
    std::error_code sec;
    // symlink_status reports the link itself, not its target. A link to a folder therefore takes
    // the other branch, where a link to a .jsonl file is still read.
    if (entry.symlink_status(sec).type() == fs::file_type::directory) {
      walk(ctx, entry.path(), cutoff, seen, entries);
    } else if (!sec) {
      readIfRecent(ctx, entry.path(), cutoff, seen, entries);
    }
  }
}

}  // namespace

// Moves the cursor p through date, time, optional fraction and zone, and demands that nothing is
// left over. out holds the instant in UTC and is written on success alone.
bool parseRFC3339(std::string_view s, TimePoint& out) {
  size_t p = 0;
  int y, mo, d, h, mi, sec;
  if (!readDigits(s, p, 4, y) || !expect(s, p, '-') || !readDigits(s, p, 2, mo) || !expect(s, p, '-') ||
      !readDigits(s, p, 2, d) || !expect(s, p, 'T') || !readDigits(s, p, 2, h) || !expect(s, p, ':') ||
      !readDigits(s, p, 2, mi) || !expect(s, p, ':') || !readDigits(s, p, 2, sec)) {
    return false;
  }
  nanoseconds frac{0};
  if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
    ++p;
    size_t start = p;
    int64_t ns = 0;
    // The weight of the next fraction digit in nanoseconds: ".25" adds 200,000,000 and 50,000,000.
    // After nine digits it reaches 0, so further digits are accepted but add nothing.
    int scale = 100'000'000;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      ns += (s[p] - '0') * static_cast<int64_t>(scale);
      scale /= 10;
      ++p;
    }
    if (p == start) return false;
    frac = nanoseconds(ns);
  }
  minutes offset{0};
  if (p < s.size() && s[p] == 'Z') {
    ++p;
  } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    const bool neg = s[p] == '-';
    ++p;
    int oh, om;
    if (!readDigits(s, p, 2, oh) || !expect(s, p, ':') || !readDigits(s, p, 2, om) || oh > 23 || om > 59) {
      return false;
    }
    // A positive offset means local time is ahead of UTC, hence the subtraction below: 08:00+02:00
    // becomes 06:00 UTC.
    offset = minutes(oh * 60 + om);
    if (neg) offset = -offset;
  } else {
    return false;
  }
  if (p != s.size()) return false;
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() refuses dates such as 30 February. A leap second written as 60 is refused too.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return false;
  out = time_point_cast<system_clock::duration>(sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) +
                                                frac - offset);
  return true;
}

// Folders from the environment come first, then the two under the home folder. Duplicates are
// found by comparing normalised text without touching the disk; whether a folder exists is left to
// claudeCode::Fetch.
std::vector<std::string> claudeDirs() {
  std::vector<std::string> dirs;
  auto add = [&](const fs::path& p) {
    std::string s = p.lexically_normal().string();
    if (std::find(dirs.begin(), dirs.end(), s) == dirs.end()) dirs.push_back(std::move(s));
  };
  if (const char* env = std::getenv("CLAUDE_CONFIG_DIR"); env && *env) {
    std::string_view list = env;
    // Path lists split on ":" on this platform.
    while (true) {
      auto colon = list.find(':');
      // Without a further colon the length is npos, which takes the rest of the list.
      std::string_view elem = list.substr(0, colon);
      if (!elem.empty()) add(fs::path(elem) / "projects");
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  auto home = files::UserHomeDir();
  if (!home || home->empty()) return dirs;
  add(*home / ".claude" / "projects");
  add(*home / ".config" / "claude" / "projects");
  return dirs;
}

// Appends the usable entries of one file. The file is read in chunks, and line carries an
// unfinished line from one chunk into the next. A file that cannot be opened adds nothing.
void readClaudeFile(const fs::path& path, TimePoint cutoff, std::unordered_set<std::string>& seen,
                    std::vector<claudeEntry>& entries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  auto handle = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string key;
    claudeEntry e;
    if (!parseLine(line, key, e) || e.Time < cutoff) return;
    // insert reports false for a key already present, so a message logged again, in this file or
    // an earlier one, is counted once.
    if (!key.empty() && !seen.insert(key).second) return;
    entries.push_back(std::move(e));
  };
  std::string line;
  std::vector<char> chunk(256 << 10);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually fails for want of a full chunk, yet gcount still gives the bytes it
    // delivered. They must be handled before the loop tests the stream again.
    std::string_view c(chunk.data(), static_cast<size_t>(in.gcount()));
    if (c.empty()) break;
    while (!c.empty()) {
      auto nl = c.find('\n');
      line.append(c.substr(0, nl));
      // A line this long ends the file; the lines before it count.
      if (line.size() >= maxLogLine) return;
      if (nl == std::string_view::npos) break;
      c.remove_prefix(nl + 1);
      handle(line);
      line.clear();
    }
  }
  // The last line may lack its newline.
  if (!line.empty()) handle(line);
}

// Sums the tokens of the latest five-hour block, or gives 0 once it has closed. A block opens at
// the full hour of its first entry: one at 09:10 opens 09:00 to 14:00, and the next entry at or
// after 14:00 opens another with a fresh sum.
double activeBlock(const std::vector<claudeEntry>& entries, TimePoint now) {
  if (entries.empty()) return 0;
  std::vector<claudeEntry> sorted = entries;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const claudeEntry& a, const claudeEntry& b) { return a.Time < b.Time; });
  std::optional<TimePoint> start;
  double sum = 0;
  for (const auto& e : sorted) {
    if (!start || e.Time >= *start + blockLength) {
      start = floor<hours>(e.Time);  // whole hours counted in UTC
      sum = 0;
    }
    sum += e.Total;
  }
  return now < *start + blockLength ? sum : 0;
}

Report buildClaudeReport(const std::vector<claudeEntry>& entries, const Options& opts) {
  const TimePoint today = localMidnight(opts.Now);
  // Today counts as one of the days, so -6 spans seven days and -13 below spans fourteen.
  const TimePoint week = addDays(today, -6);
  const TimePoint month = monthStart(opts.Now);
  const TimePoint dailyStart = addDays(today, -13);

  Report r;
  std::map<std::string, double> models;
  std::map<int, double> days;
  for (const auto& e : entries) {
    // A window's key is created by its first entry, so a window without entries is absent from the
    // map rather than 0. "block" is set in any case.
    if (e.Time >= today) r.Windows["today"] += e.Total;
    if (e.Time >= week) r.Windows["week"] += e.Total;
    if (e.Time >= month) {
      r.Windows["month"] += e.Total;
      models[e.Model] += e.Total;
    }
    if (e.Time >= dailyStart) days[dayKey(e.Time)] += e.Total;
  }
  r.Windows["block"] = activeBlock(entries, opts.Now);

  for (const auto& [name, value] : models) r.Models.push_back({name, value});
  // The map yields names in order and the sort is stable, so models with equal totals stay in name
  // order.
  std::stable_sort(r.Models.begin(), r.Models.end(),
                   [](const Item& a, const Item& b) { return a.Value > b.Value; });

  // Oldest day first, with a 0 for days that have no entries, so there are fourteen rows even
  // without logs.
  for (int i = 13; i >= 0; --i) {
    const TimePoint day = addDays(today, -i);
    const std::tm tm = localTm(day);
    auto it = days.find(dayKey(day));
    r.Daily.push_back({format("%02d-%02d", tm.tm_mon + 1, tm.tm_mday), it == days.end() ? 0 : it->second});
  }

  r.Unit = "tokens";
  if (auto it = r.Windows.find("month"); it != r.Windows.end()) r.Used = it->second;
  r.Limit = opts.Budget;
  r.BlockLimit = opts.BlockBudget;
  r.HasBalance = false;
  if (entries.empty()) r.Note = "没有找到 Claude Code 的使用记录";
  return r;
}

Result<Report> claudeCode::Fetch(const Context& ctx, const Options& opts) const {
  Options o = opts;
  if (o.Now == TimePoint{}) o.Now = SystemClock().Now();
  std::vector<std::string> folders;
  if (!o.Dir.empty()) folders.push_back(o.Dir);
  else folders = claudeDirs();
  // The first of the month lies at most 30 days back and the daily rows start 13 days back, so 35
  // days cuts nothing from the report.
  const TimePoint cutoff = addDays(o.Now, -35);
  // Shared by all folders, so a message found under two of them counts once.
  std::unordered_set<std::string> seen;
  std::vector<claudeEntry> entries;
  for (const auto& folder : folders) {
    std::error_code ec;
    const fs::path root(folder);
    if (fs::is_directory(root, ec)) walk(ctx, root, cutoff, seen, entries);
    else if (!ec && fs::exists(root, ec)) readIfRecent(ctx, root, cutoff, seen, entries);
  }
  return buildClaudeReport(entries, o);
}

}  // namespace vf::usage

#include "internal/feed/store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/feed/feed_internal.h"

namespace vf::feed {

namespace {

// A line may hold at most this many bytes, its line feed included; a longer
// one is skipped like any line that does not decode.
constexpr size_t maxLine = 1 << 20;
constexpr size_t readChunk = 64 << 10;

Error osError(std::string_view op, const std::filesystem::path& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  std::string msg = format("%s %s: %s", op, path.string(), reason);
  if (err == ENOENT) return Wrap(std::move(msg), files::ErrNotExist);
  return Error(std::move(msg));
}

// Shortest text that reads back to the same double, in the form JSON
// encoders write: plain decimals from 1e-6 up to 1e21, exponents outside.
void appendFloat(std::string& out, double v) {
  char buf[64];
  const double a = std::fabs(v);
  const bool sci = a != 0 && (a < 1e-6 || a >= 1e21);
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, v, sci ? std::chars_format::scientific : std::chars_format::fixed);
  size_t n = static_cast<size_t>(end - buf);
  if (sci && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];  // e-07 -> e-7
    n--;
  }
  out.append(buf, n);
}

// ---- decoding one line ----

// A JSON number at s[i..]: advances i past it, or returns false.
bool scanNumber(std::string_view s, size_t& i) {
  size_t j = i;
  if (j < s.size() && s[j] == '-') j++;
  if (j >= s.size()) return false;
  if (s[j] == '0') {
    j++;
  } else if (s[j] >= '1' && s[j] <= '9') {
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') j++;
  } else {
    return false;
  }
  if (j < s.size() && s[j] == '.') {
    j++;
    size_t d = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') j++;
    if (j == d) return false;
  }
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    j++;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) j++;
    size_t d = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') j++;
    if (j == d) return false;
  }
  i = j;
  return true;
}

enum class Fast { Ok, Bad, Unsure };

// The exact form that Append writes, without allocating a parser; anything
// else (other spacing, keys in other letter cases, extra keys) is Unsure and
// goes through the full JSON reader.
Fast decodeFast(std::string_view s, Sample& out) {
  constexpr std::string_view head = "{\"t\":";
  constexpr std::string_view mid = ",\"v\":[";
  if (!s.starts_with(head)) return Fast::Unsure;
  size_t i = head.size();
  size_t start = i;
  if (!scanNumber(s, i)) return Fast::Unsure;
  auto [p, ec] = std::from_chars(s.data() + start, s.data() + i, out.T);
  if (ec != std::errc() || p != s.data() + i) return Fast::Unsure;  // a fraction, or too large
  if (s.substr(i, mid.size()) != mid) return Fast::Unsure;
  i += mid.size();
  out.Values.clear();
  if (i < s.size() && s[i] == ']') {
    i++;
  } else {
    for (;;) {
      start = i;
      if (!scanNumber(s, i)) return Fast::Unsure;
      double v = 0;
      auto [q, e] = std::from_chars(s.data() + start, s.data() + i, v);
      if (e != std::errc() || q != s.data() + i) return Fast::Unsure;
      out.Values.push_back(v);
      if (i < s.size() && s[i] == ',') {
        i++;
        continue;
      }
      if (i < s.size() && s[i] == ']') {
        i++;
        break;
      }
      return Fast::Unsure;
    }
  }
  return s.substr(i) == "}" ? Fast::Ok : Fast::Unsure;
}

std::optional<Sample> decodeSlow(std::string_view line) {
  auto parsed = json::Parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Sample s;
  if (const Json* t = json::Field(*parsed, "t"); t && !t->is_null()) {
    if (t->is_number_integer()) {
      s.T = t->get<int64_t>();
    } else if (t->is_number_unsigned() && t->get<uint64_t>() <= INT64_MAX) {
      s.T = static_cast<int64_t>(t->get<uint64_t>());
    } else {
      return std::nullopt;
    }
  }
  if (const Json* v = json::Field(*parsed, "v"); v && !v->is_null()) {
    if (!v->is_array()) return std::nullopt;
    for (const Json& e : *v) {
      if (e.is_null()) {
        s.Values.push_back(0);
      } else if (e.is_number()) {
        double d = e.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        s.Values.push_back(d);
      } else {
        return std::nullopt;
      }
    }
  }
  return s;
}

// Calls fn for every line of the file at path (line feed and a trailing
// carriage return removed). A missing file has no lines.
template <class Fn>
Result<void> forEachLine(const std::filesystem::path& path, Fn&& fn) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Ok();
    return osError("open", path, errno);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
  };
  std::string chunk(readChunk, '\0');
  std::string pending;     // a line that spans reads
  bool skipping = false;   // inside a line too long to keep
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", path, errno);
    }
    if (n == 0) break;
    std::string_view data(chunk.data(), static_cast<size_t>(n));
    while (!data.empty()) {
      size_t lf = data.find('\n');
      if (lf == std::string_view::npos) {
        if (!skipping) {
          pending.append(data);
          if (pending.size() >= maxLine) {
            skipping = true;
            pending.clear();
          }
        }
        break;
      }
      std::string_view part = data.substr(0, lf);
      data.remove_prefix(lf + 1);
      if (skipping) {
        skipping = false;
        continue;
      }
      if (pending.empty()) {
        if (part.size() < maxLine) emit(part);
      } else {
        pending.append(part);
        if (pending.size() < maxLine) emit(pending);
        pending.clear();
      }
    }
  }
  if (!skipping && !pending.empty()) emit(pending);  // a last line without its line feed
  return Ok();
}

Result<std::vector<Sample>> readSamples(const std::filesystem::path& path) {
  std::vector<Sample> out;
  VF_TRY(forEachLine(path, [&](std::string_view line) {
    if (auto s = decodeSample(line)) out.push_back(std::move(*s));
  }));
  return out;
}

// ---- calendar ----

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Civil {
  int64_t y;
  unsigned m, d;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// The Unix time at which the zone's clocks show wall (seconds of the wall
// time read as if it were UTC). It depends on wall alone, so both
// occurrences of a repeated hour (clocks going back) share one bucket.
int64_t wallToUnix(int64_t wall, const TimeZone& zone) {
  const int64_t guess = wall - zone.OffsetAt(wall);
  return wall - zone.OffsetAt(guess);
}

bool isDay(std::string_view kind) { return kind == "day"; }

std::string labelOf(int64_t unixSec, std::string_view kind, const TimeZone& zone) {
  const int64_t local = unixSec + zone.OffsetAt(unixSec);
  const int64_t day = floorDiv(local, 86400);
  const Civil c = civilFromDays(day);
  std::string date = format("%02d-%02d", c.m, c.d);
  if (isDay(kind)) return date;
  return format("%s %02d:00", date, (local - day * 86400) / 3600);
}

double summarise(const std::vector<const Sample*>& samples, size_t p, std::string_view mode) {
  double acc = 0;
  size_t n = 0;
  bool nan = false;
  for (const Sample* s : samples) {
    if (s->Values.size() <= p) continue;
    const double v = s->Values[p];
    if (std::isnan(v)) nan = true;
    if (mode == "avg") {
      acc += v;
    } else if (mode == "max") {
      acc = n == 0 ? v : std::max(acc, v);
    } else if (mode == "min") {
      acc = n == 0 ? v : std::min(acc, v);
    } else {
      acc = v;  // last
    }
    n++;
  }
  if (n == 0) return std::nan("");
  if (mode == "avg") return acc / static_cast<double>(n);
  if ((mode == "max" || mode == "min") && nan) return std::nan("");
  return acc;
}

}  // namespace

// ---- samples as lines ----

Result<std::string> encodeSample(const Sample& s) {
  std::string out = "{\"t\":";
  out += std::to_string(s.T);
  out += ",\"v\":[";
  for (size_t i = 0; i < s.Values.size(); i++) {
    const double v = s.Values[i];
    if (!std::isfinite(v)) return Errorf("json: unsupported value: %g", v);
    if (i > 0) out += ',';
    appendFloat(out, v);
  }
  out += "]}";
  return out;
}

std::optional<Sample> decodeSample(std::string_view line) {
  Sample s;
  switch (decodeFast(line, s)) {
    case Fast::Ok:
      return s;
    case Fast::Bad:
      return std::nullopt;
    case Fast::Unsure:
      break;
  }
  return decodeSlow(line);
}

// ---- Store ----

std::unique_ptr<Store> NewStore(std::filesystem::path dir) {
  return std::make_unique<Store>(Store::Key{}, std::move(dir));
}

Result<std::filesystem::path> Store::file(std::string_view id) const {
  if (!ValidID(id)) return Errorf("数据源 id 不对：%q", id);
  return dir_ / (std::string(id) + ".jsonl");
}

Result<std::vector<Sample>> Store::all(std::string_view id) {
  const std::filesystem::path path = VF_TRY(file(id));
  std::lock_guard lock(mu_);
  return readSamples(path);
}

Result<void> Store::Append(std::string_view id, const Sample& s) {
  const std::filesystem::path path = VF_TRY(file(id));
  std::lock_guard lock(mu_);
  VF_TRY(files::MkdirAll(dir_, 0755));
  std::string line = VF_TRY(encodeSample(s));
  line += '\n';
  // A write that broke off earlier leaves a last line without its line feed;
  // starting on a fresh line keeps this sample readable.
  if (int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    struct stat st{};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n') {
      line.insert(line.begin(), '\n');
    }
    ::close(fd);
  }
  return files::AppendFile(path, line, 0644);
}

Result<std::vector<Sample>> Store::Read(std::string_view id, Clock::time_point since) {
  std::vector<Sample> all = VF_TRY(this->all(id));
  std::erase_if(all, [&](const Sample& s) { return FromUnixMs(s.T) < since; });
  return all;
}

Result<std::optional<Sample>> Store::Latest(std::string_view id) {
  std::vector<Sample> all = VF_TRY(this->all(id));
  if (all.empty()) return std::optional<Sample>();
  return std::optional<Sample>(std::move(all.back()));
}

Result<void> Store::Reset(std::string_view id) {
  std::lock_guard lock(mu_);
  const std::filesystem::path path = VF_TRY(file(id));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return osError("remove", path, errno);
  return Ok();
}

Result<void> Store::Prune(std::string_view id, Clock::time_point cutoff) {
  const std::filesystem::path path = VF_TRY(file(id));
  std::lock_guard lock(mu_);
  std::vector<Sample> all = VF_TRY(readSamples(path));
  std::string data;
  for (const Sample& s : all) {
    if (FromUnixMs(s.T) < cutoff) continue;
    data += VF_TRY(encodeSample(s));
    data += '\n';
  }
  return files::WriteFileAtomic(path, data, 0644);
}

// ---- buckets ----

TimeZone LocalZone() {
  return {[](int64_t unixSec) -> int64_t {
    const time_t t = static_cast<time_t>(unixSec);
    struct tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
  }};
}

TimeZone UTCZone() {
  return {[](int64_t) -> int64_t { return 0; }};
}

TimeZone FixedZone(int64_t offsetSec) {
  return {[offsetSec](int64_t) { return offsetSec; }};
}

Buckets Aggregate(const std::vector<Sample>& samples, std::string_view kind, std::string_view mode,
                  const TimeZone* zone, Clock::time_point from, Clock::time_point to) {
  const TimeZone local = zone ? TimeZone{} : LocalZone();
  const TimeZone& tz = zone ? *zone : local;
  if (mode.empty()) mode = "last";
  const bool day = isDay(kind);

  // Sort views of the samples, not copies: the order is what matters, and
  // equal times keep their input order.
  std::vector<const Sample*> sorted(samples.size());
  std::transform(samples.begin(), samples.end(), sorted.begin(), [](const Sample& s) { return &s; });
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Sample* a, const Sample* b) { return a->T < b->T; });

  struct Group {
    int64_t start;  // ms
    std::vector<const Sample*> samples;
  };
  std::vector<Group> groups;
  std::unordered_map<int64_t, size_t> byStart;
  // Consecutive samples mostly share a bucket: remember the last one's wall
  // bucket and key so most samples need one offset look-up and no map work.
  int64_t lastWall = INT64_MIN;
  size_t lastGroup = 0;
  size_t positions = 0;
  for (const Sample* s : sorted) {
    const Clock::time_point t = FromUnixMs(s->T);
    if (t < from || t > to) continue;
    const int64_t sec = floorDiv(s->T, 1000);
    const int64_t wall = sec + tz.OffsetAt(sec);
    const int64_t wallDay = floorDiv(wall, 86400) * 86400;
    const int64_t wallStart = day ? wallDay : wallDay + (wall - wallDay) / 3600 * 3600;
    if (wallStart != lastWall) {
      const int64_t key = wallToUnix(wallStart, tz) * 1000;
      auto [it, fresh] = byStart.try_emplace(key, groups.size());
      if (fresh) groups.push_back(Group{key, {}});
      lastWall = wallStart;
      lastGroup = it->second;
    }
    groups[lastGroup].samples.push_back(s);
    positions = std::max(positions, s->Values.size());
  }
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.start < b.start; });

  Buckets b;
  b.Values.assign(positions, {});
  for (auto& v : b.Values) v.reserve(groups.size());
  b.Labels.reserve(groups.size());
  b.Starts.reserve(groups.size());
  b.Counts.reserve(groups.size());
  for (const Group& g : groups) {
    b.Labels.push_back(labelOf(floorDiv(g.start, 1000), kind, tz));
    b.Starts.push_back(g.start);
    b.Counts.push_back(static_cast<int64_t>(g.samples.size()));
    for (size_t p = 0; p < positions; p++) b.Values[p].push_back(summarise(g.samples, p, mode));
  }
  return b;
}

}  // namespace vf::feed

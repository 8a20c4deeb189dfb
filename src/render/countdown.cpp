/*
 * Turns date and time texts into clock points, splits the distance between two points into days,
 * hours and minutes, and shortens date ranges. The readers work in two stages: readDate and
 * readRfc3339 check a text strictly and yield a wall, and instant turns that into a time point by
 * its own offset or by the caller's location. shortDateRange stops after the first stage, since it
 * needs just the calendar fields. A text that does not fit comes back as an empty optional.
 */
#include "render/countdown.h"

#include <charconv>
#include <ctime>

#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::render {

namespace {

// A wall time as read from a text; the zone offset in seconds when it had one.
struct wall {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::optional<int> offset;
};

// Exactly n digits at s[at..].
std::optional<int> digits(std::string_view s, size_t at, size_t n) {
  // The bounds check lets callers ask for positions past the end of a short text and get none.
  if (at + n > s.size()) return std::nullopt;
  int v = 0;
  for (size_t i = at; i < at + n; i++) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table; readDate tests the month first and relies on ||
// stopping there.
int daysIn(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// s is "YYYY-MM-DD", then "<sep>HH:MM" and ":SS" when asked for, and nothing more.
std::optional<wall> readDate(std::string_view s, char sep, bool minutes, bool seconds) {
  wall w;
  auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  // Once the day's digits have been read, s holds at least 10 characters, so s[4] and s[7] exist.
  // The digit tests must stay ahead of the separator tests.
  if (!y || !mo || !d || s[4] != '-' || s[7] != '-') return std::nullopt;
  w.year = *y, w.month = *mo, w.day = *d;
  if (w.month < 1 || w.month > 12 || w.day < 1 || w.day > daysIn(w.year, w.month)) return std::nullopt;
  if (!minutes) return s.size() == 10 ? std::optional(w) : std::nullopt;
  auto h = digits(s, 11, 2), mi = digits(s, 14, 2);
  if (s.size() < 16 || s[10] != sep || !h || !mi || s[13] != ':') return std::nullopt;
  w.hour = *h, w.minute = *mi;
  if (w.hour > 23 || w.minute > 59) return std::nullopt;
  if (!seconds) return s.size() == 16 ? std::optional(w) : std::nullopt;
  auto sec = digits(s, 17, 2);
  // A second of 60 is refused, so a leap second does not read.
  if (s.size() != 19 || s[16] != ':' || !sec || *sec > 59) return std::nullopt;
  w.second = *sec;
  return w;
}

// RFC 3339: date, "T", time with seconds, optional fraction, then Z or ±hh:mm.
std::optional<wall> readRfc3339(std::string_view s) {
  auto w = readDate(s.substr(0, 19), 'T', true, true);
  if (!w) return std::nullopt;
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    // The fraction must have at least one digit; its value is dropped, so 02:00:00.250Z reads as
    // 02:00:00.
    const size_t from = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') at++;
    if (at == from) return std::nullopt;
  }
  std::string_view zone = s.substr(at);
  if (zone == "Z") {
    w->offset = 0;
    return w;
  }
  auto h = digits(zone, 1, 2), m = digits(zone, 4, 2);
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !h || !m || *h > 23 || *m > 59)
    return std::nullopt;
  // For example -05:30 gives -(5 * 3600 + 30 * 60) = -19800.
  w->offset = (zone[0] == '-' ? -1 : 1) * (*h * 3600 + *m * 60);
  return w;
}

Clock::time_point instant(const wall& w, location loc) {
  std::tm tm{};
  tm.tm_year = w.year - 1900, tm.tm_mon = w.month - 1, tm.tm_mday = w.day;
  tm.tm_hour = w.hour, tm.tm_min = w.minute, tm.tm_sec = w.second;
  // Local time is UTC plus the offset, so the offset is taken away: 10:00+08:00 becomes 02:00 UTC.
  if (w.offset) return fromWall(tm, location::UTC) - std::chrono::seconds(*w.offset);
  return fromWall(tm, loc);
}

std::optional<wall> readRangeEnd(std::string_view s) {
  s = text::TrimSpace(s);
  // Each form demands its exact length, so at most one of them can match and their order does not
  // affect the result.
  for (auto [minutes, seconds] : {std::pair{false, false}, {true, true}, {true, false}})
    if (auto w = readDate(s, ' ', minutes, seconds)) return w;
  return std::nullopt;
}

}  // namespace

std::optional<Clock::time_point> parseTargetTime(std::string_view text, location loc) {
  const std::string_view s = text::TrimSpace(text);
  if (s.empty()) return std::nullopt;
  int64_t n = 0;
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over here.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), n);
  // The number must use up the whole text: "2024-03-05" stops at the first dash and goes on to the
  // date readers, while a bare "2024" is 2024 seconds.
  if (ec == std::errc() && end == s.data() + s.size() && first != end) {
    if (n > 100'000'000'000) return FromUnixMs(n);
    // seconds beyond the clock's range (about 292 years either side of 1970) do not read
    using std::chrono::seconds;
    constexpr int64_t limit = std::chrono::duration_cast<seconds>(Clock::time_point::duration::max()).count();
    if (n > limit || n < -limit) return std::nullopt;
    return Clock::time_point(std::chrono::seconds(n));
  }
  if (auto w = readRfc3339(s)) return instant(*w, loc);
  for (auto [minutes, seconds] : {std::pair{true, true}, {true, false}, {false, false}})
    if (auto w = readDate(s, ' ', minutes, seconds)) return instant(*w, loc);
  return std::nullopt;
}

countdownSpan countdownParts(Clock::time_point now, Clock::time_point target) {
  const auto d = target - now;
  // Dropping the sign first makes both directions round down alike. 1563 minutes give 1 day, 2
  // hours and 3 minutes; 59 seconds ago gives three zeros with past still set.
  const int64_t m = std::chrono::duration_cast<std::chrono::minutes>(d < d.zero() ? -d : d).count();
  return {m / 1440, m % 1440 / 60, m % 60, d < d.zero()};
}

std::string shortDateRange(std::string_view start, std::string_view end) {
  const auto a = readRangeEnd(start), b = readRangeEnd(end);
  if (!a || !b) return std::string(start) + " → " + std::string(end);
  // This case comes before the same-year one, so two equal 1 Januaries also show as years.
  if (a->month == 1 && a->day == 1 && b->month == 1 && b->day == 1) return format("%d → %d", a->year, b->year);
  if (a->year == b->year) return format("%02d-%02d → %02d-%02d", a->month, a->day, b->month, b->day);
  return format("%02d.%02d → %02d.%02d", a->year % 100, a->month, b->year % 100, b->month);
}

}  // namespace vf::render

// What a cell means: numbers, dates and times, and whether a first row is a
// header.

#include "internal/table/table.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <locale.h>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/table/table_internal.h"

namespace vf::table {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts how many leading characters of s match word. Only s is folded, so word has to be given in
// lower case; "INF" against "infinity" gives 3.
size_t commonPrefixFold(std::string_view s, std::string_view word) {
  size_t n = 0;
  while (n < s.size() && n < word.size() && lower(s[n]) == word[n]) ++n;
  return n;
}

// True when all of s is one float literal in Go's syntax (no underscores).
bool validFloatSyntax(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool hex = false;
  if (i + 1 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') {
    hex = true;
    i += 2;
  }
  bool sawDot = false, sawDigits = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') {
      if (sawDot) return false;
      sawDot = true;
    } else if (hex ? isHexDigit(c) : isDigit(c)) {
      sawDigits = true;
    } else {
      break;
    }
  }
  // Rejects texts such as ".", "+" and "0x", while "5." and ".5" pass because one digit on either
  // side of the dot is enough.
  if (!sawDigits) return false;
  // In a hex mantissa e is a digit, so the exponent there is marked by p: 0x1p4 is 16.
  if (i < s.size() && lower(s[i]) == (hex ? 'p' : 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !isDigit(s[i])) return false;
    while (i < s.size() && isDigit(s[i])) ++i;
  } else if (hex) {
    return false;  // a hex mantissa needs its binary exponent
  }
  return i == s.size();
}

locale_t cLocale() {
  // Created once on first use and kept for the life of the process. A fixed C locale keeps the
  // point as decimal mark whatever locale the program has set.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Strips every leading rune of the currency set (¥ ￥ $ € £), in any mix.
std::string_view trimCurrency(std::string_view s) {
  static constexpr std::string_view signs[] = {"\xC2\xA5", "\xEF\xBF\xA5", "$", "\xE2\x82\xAC",
                                               "\xC2\xA3"};
  for (bool again = true; again && !s.empty();) {
    again = false;
    for (std::string_view sign : signs) {
      if (s.starts_with(sign)) {
        s.remove_prefix(sign.size());
        again = true;
        break;
      }
    }
  }
  return s;
}

// ---- times ----------------------------------------------------------------

int daysIn(int month, int year) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return 29;
  return days[month - 1];
}

// Reads the layout elements of Go's time.Parse that the date patterns use.
class timeReader {
 public:
  // Keeps a cursor into s, whose text must outlive the reader. A step that fails partway, as zone
  // can after its sign, may leave the cursor moved, so match builds a new reader for each pattern.
  explicit timeReader(std::string_view s) : s_(s) {}

  bool lit(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Exactly n digits.
  bool fixed(int n, int& out) {
    if (i_ + n > s_.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s_[i_ + k];
      if (!isDigit(c)) return false;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    out = v;
    return true;
  }
  // One or two digits, two when the second is a digit.
  bool loose(int& out) {
    if (i_ >= s_.size() || !isDigit(s_[i_])) return false;
    if (i_ + 1 < s_.size() && isDigit(s_[i_ + 1])) return fixed(2, out);
    return fixed(1, out);
  }
  // Seconds, then an optional fraction after "." or ",".
  bool seconds(int& sec, int32_t& nsec) {
    if (!fixed(2, sec)) return false;
    // The mark is consumed only when a digit follows; in "08:30:15." the dot stays unread and
    // done() then rejects the text.
    if (i_ + 1 < s_.size() && (s_[i_] == '.' || s_[i_] == ',') && isDigit(s_[i_ + 1])) {
      ++i_;
      int64_t v = 0;
      int n = 0;
      while (i_ < s_.size() && isDigit(s_[i_])) {
        if (n < 9) {
          v = v * 10 + (s_[i_] - '0');
          ++n;
        }
        ++i_;
      }
      // Scales a short fraction up to nanoseconds: .25 gives v = 25 and n = 2, then seven tenfold
      // steps make 250,000,000.
      while (n < 9) {
        v *= 10;
        ++n;
      }
      nsec = static_cast<int32_t>(v);
    }
    return true;
  }
  // "Z" or ±hh:mm, as seconds east of UTC.
  bool zone(int32_t& offset) {
    if (lit('Z')) {
      offset = 0;
      return true;
    }
    if (i_ >= s_.size() || (s_[i_] != '+' && s_[i_] != '-')) return false;
    int sign = s_[i_] == '-' ? -1 : 1;
    ++i_;
    int hh = 0, mm = 0;
    if (!fixed(2, hh) || !lit(':') || !fixed(2, mm)) return false;
    if (hh > 24 || mm > 60) return false;
    // The sign covers hours and minutes alike: -05:30 becomes -(18000 + 1800) = -19800.
    offset = sign * (hh * 3600 + mm * 60);
    return true;
  }
  bool done() const { return i_ == s_.size(); }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

struct fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t nsec = 0;
  std::optional<int32_t> offset;
};

enum class dateForm { IsoZero, Slash, Dot, IsoLoose, Compact };
enum class clockForm { None, HM, HMS };

// Only the shape is checked here; 2024-13-45 passes and is left for inRange to refuse.
bool readDate(timeReader& r, dateForm form, fields& f) {
  if (!r.fixed(4, f.year)) return false;
  switch (form) {
    case dateForm::IsoZero:
      return r.lit('-') && r.fixed(2, f.month) && r.lit('-') && r.fixed(2, f.day);
    case dateForm::IsoLoose:
      return r.lit('-') && r.loose(f.month) && r.lit('-') && r.loose(f.day);
    case dateForm::Slash:
      return r.lit('/') && r.loose(f.month) && r.lit('/') && r.loose(f.day);
    case dateForm::Dot:
      return r.lit('.') && r.loose(f.month) && r.lit('.') && r.loose(f.day);
    case dateForm::Compact:
      return r.fixed(2, f.month) && r.fixed(2, f.day);
  }
  return false;
}

bool readClock(timeReader& r, clockForm form, fields& f) {
  if (form == clockForm::None) return true;
  if (!r.loose(f.hour) || !r.lit(':') || !r.fixed(2, f.minute)) return false;
  if (form == clockForm::HMS) return r.lit(':') && r.seconds(f.second, f.nsec);
  return true;
}

bool inRange(const fields& f) {
  // The month test comes first so that daysIn does not index outside its twelve-entry table.
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= daysIn(f.month, f.year) &&
         f.hour < 24 && f.minute < 60 && f.second < 60;
}

struct pattern {
  dateForm date;
  char sep;  // between date and clock; 0 for none
  clockForm clock;
  bool zone;
};

// In the order they are tried; the first that matches the whole text wins.
constexpr pattern patterns[] = {
    {dateForm::IsoZero, ' ', clockForm::HMS, false},
    {dateForm::IsoZero, ' ', clockForm::HM, false},
    {dateForm::IsoZero, 'T', clockForm::HMS, true},
    {dateForm::IsoZero, 0, clockForm::None, false},
    {dateForm::Slash, ' ', clockForm::HMS, false},
    {dateForm::Slash, ' ', clockForm::HM, false},
    {dateForm::Slash, 0, clockForm::None, false},
    {dateForm::Dot, 0, clockForm::None, false},
    {dateForm::IsoLoose, ' ', clockForm::HM, false},
    {dateForm::IsoLoose, 0, clockForm::None, false},
    {dateForm::Compact, 0, clockForm::None, false},
};

bool match(std::string_view s, const pattern& p, fields& f) {
  timeReader r(s);
  if (!readDate(r, p.date, f)) return false;
  if (p.sep && !r.lit(p.sep)) return false;
  if (!readClock(r, p.clock, f)) return false;
  if (p.zone) {
    int32_t off = 0;
    if (!r.zone(off)) return false;
    f.offset = off;
  }
  // Both tests are needed: the date-only pattern reads the start of "2024-01-05 08:30" without
  // trouble but leaves the clock over, and 2024-02-30 has the right shape but no such day.
  return r.done() && inRange(f);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Counts January and February as the end of the previous year, so a leap day is the last day of
  // its year and needs no special case.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, which keeps yoe in 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 shifts the zero to 1970. For 1970-01-01,
  // y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<double> parseFloat(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // inf, infinity (with a sign) and nan (without), in any letter case.
  {
    std::string_view t = s;
    double sign = 1;
    bool signed_ = false;
    if (t[0] == '+' || t[0] == '-') {
      sign = t[0] == '-' ? -1 : 1;
      signed_ = true;
      t.remove_prefix(1);
    }
    size_t n = commonPrefixFold(t, "infinity");
    if ((n == 3 || n == 8) && n == t.size()) return sign * HUGE_VAL;
    if (!signed_ && t.size() == 3 && commonPrefixFold(t, "nan") == 3) return std::nan("");
  }
  if (!validFloatSyntax(s)) return std::nullopt;
  char small[64];
  std::string big;
  const char* z;
  // strtod_l needs a terminating zero, which a string_view does not promise. Up to 63 characters
  // fit the stack buffer with their terminator; longer texts go through a std::string.
  if (s.size() < sizeof small) {
    s.copy(small, s.size());
    small[s.size()] = 0;
    z = small;
  } else {
    big.assign(s);
    z = big.c_str();
  }
  double v = strtod_l(z, nullptr, cLocale());
  if (std::isinf(v)) return std::nullopt;  // the syntax check leaves only overflow
  return v;
}

std::optional<double> Number(std::string_view cell) {
  std::string_view t = text::TrimSpace(cell);
  if (t.empty()) return std::nullopt;
  if (auto v = parseFloat(t)) return v;
  std::string_view u = trimCurrency(t);
  while (!u.empty() && u.back() == '%') u.remove_suffix(1);
  if (u.size() == t.size() && u.find(',') == std::string_view::npos) return std::nullopt;
  std::string cleaned;
  cleaned.reserve(u.size());
  // Commas go wherever they stand, so 1,234 and 12,34 both read as 1234. A percent sign does not
  // scale the value: "¥1,234.5%" gives 1234.5. If nothing is left, as with "$%", parseFloat
  // refuses the empty text.
  for (char c : u)
    if (c != ',') cleaned.push_back(c);
  return parseFloat(cleaned);
}

// Nsec counts forward even before 1970: Sec = -1 with Nsec = 500,000,000 gives -500.
int64_t Instant::UnixMs() const { return Sec * 1000 + Nsec / 1'000'000; }

std::optional<Instant> LocalTime(int year, int month, int day, int hour, int minute, int second,
                                 int32_t nsec) {
  // Normalise the month so daysFromCivil sees 1..12; days and clock fields
  // may overflow into neighbours, as with mktime.
  int64_t y = year + (month - 1) / 12;
  int m = (month - 1) % 12;
  // Division and remainder truncate toward zero, so month 0 arrives here as -1 in the same year;
  // this turns it into December of the year before.
  if (m < 0) {
    m += 12;
    --y;
  }
  const int64_t wall = (daysFromCivil(y, m + 1, 1) + (day - 1)) * 86400 +
                       int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  // The zone's offset at the wall time read as UTC, corrected once when the
  // instant it gives falls under another offset (near a transition).
  // localtime_r, unlike mktime, does not re-read the zone file on every call.
  auto offsetAt = [](int64_t secs) -> std::optional<int64_t> {
    const auto t = static_cast<time_t>(secs);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return tm.tm_gmtoff;
  };
  auto off = offsetAt(wall);
  if (!off) return std::nullopt;
  if (*off != 0) {
    auto again = offsetAt(wall - *off);
    if (!again) return std::nullopt;
    off = again;
  }
  // Under UTC+8 a wall time of 08:30 gives the instant 00:30 UTC. Offset stays empty, which tells
  // FormatTime to use the local zone.
  return Instant{.Sec = wall - *off, .Nsec = nsec};
}

std::optional<Instant> Time(std::string_view cell) {
  // The checks below look at fixed positions, so blanks go first. Eight is the length of the
  // shortest accepted forms, 2024-1-5 and 20240105.
  std::string_view s = text::TrimSpace(cell);
  // Every pattern opens with a four-digit year; most cells fail here.
  if (s.size() < 8 || !isDigit(s[0]) || !isDigit(s[1]) || !isDigit(s[2]) || !isDigit(s[3]))
    return std::nullopt;
  for (const pattern& p : patterns) {
    // Fresh for each pattern, because match fills fields before it finds out that a text does not
    // fit.
    fields f;
    if (!match(s, p, f)) continue;
    if (f.offset) {
      int64_t secs = daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 +
                     f.minute * 60 + f.second - *f.offset;
      return Instant{.Sec = secs, .Nsec = f.nsec, .Offset = f.offset};
    }
    return LocalTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nsec);
  }
  return std::nullopt;
}

std::string FormatTime(const Instant& t) {
  std::tm tm{};
  time_t secs = static_cast<time_t>(t.Sec);
  if (t.Offset) {
    // Shifting by the offset and reading the result as UTC yields the wall clock as it was
    // written.
    secs += *t.Offset;
    gmtime_r(&secs, &tm);
  } else {
    localtime_r(&secs, &tm);
  }
  const int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
  // Seconds are tested though not printed, so 00:00:30 shows as 00:00 after the date instead of
  // looking like a bare date.
  if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0)
    return vf::format("%04d-%02d-%02d", year, tm.tm_mon + 1, tm.tm_mday);
  return vf::format("%04d-%02d-%02d %02d:%02d", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min);
}

Table Header(std::vector<Row> rows) {
  Table t;
  if (rows.empty()) return t;
  // A reference into rows, so it is valid only until the erase below; the names are copied out
  // before that.
  const Row& first = rows.front();
  bool header = false;
  // One text cell settles it. Blank cells have no say, so an all-blank first row counts as data.
  for (const std::string& cell : first) {
    if (text::TrimSpace(cell).empty()) continue;
    if (!Number(cell) && !Time(cell)) {
      header = true;
      break;
    }
  }
  t.Columns.reserve(first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    if (header && !first[i].empty()) {
      t.Columns.push_back(first[i]);
    } else {
      t.Columns.push_back(vf::format("列 %d", i + 1));
    }
  }
  if (header) rows.erase(rows.begin());
  t.Rows = std::move(rows);
  return t;
}

}  // namespace vf::table

/*
 * Converts an instant to a local date with its lunar date, solar term and holidays. Lookup shifts
 * the time by the zone offset, passes the date to solarToLunar and hands the filled Day to
 * holidaysOn, which calls back into termOn and monthDays here. Lunar dates come from counting days
 * since 1900-01-31 through the coded year table; solar terms come from a formula based on a mean
 * year length. The only state is constant tables, two of them built on first use.
 */
#include <algorithm>
#include <array>
#include <bit>

#include "internal/calendar/calendar.h"
#include "internal/calendar/calendar_internal.h"

namespace vf::calendar {

using namespace std::chrono;

namespace {

// These bounds must match lunarInfo, which holds one code per year; they also limit termOn and
// Lookup.
constexpr int firstYear = 1900;
constexpr int lastYear = 2100;

int leapMonth(int y) { return static_cast<int>(yearCode(y) & 0xf); }

int leapDays(int y) {
  // The 0x10000 bit has a meaning only when the year has a leap month, so that is tested first.
  if (leapMonth(y) == 0) return 0;
  return (yearCode(y) & 0x10000) ? 30 : 29;
}

// Minutes from 1900-01-06 02:05 UTC to each term of 1900.
constexpr std::array<int64_t, 24> termMinutes = {
    0,      21208,  42467,  63836,  85337,  107014, 128867, 150921, 173149, 195551, 218072, 240693,
    263343, 285989, 308563, 331033, 353350, 375494, 397447, 419210, 440795, 462224, 483532, 504758,
};

}  // namespace

uint32_t yearCode(int y) {
  // A zero code reads as no leap month and twelve months of 29 days, so the helpers stay defined
  // for other years.
  if (y < firstYear || y > lastYear) return 0;
  return lunarInfo[static_cast<size_t>(y - firstYear)];
}

int yearDays(int y) {
  // 29 days a month, plus one for each long month (bits 0x8000 ... 0x10).
  return 348 + std::popcount(yearCode(y) & 0xfff0u) + leapDays(y);
}

// m must be 1 ... 12: month 1 tests 0x8000 and month 12 tests 0x10, while 0 would read the leap
// month's bit.
int monthDays(int y, int m) { return (yearCode(y) & (0x10000u >> m)) ? 30 : 29; }

std::optional<LunarDate> solarToLunar(int y, int m, int d) {
  const sys_days date{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  // Zero-based: 1900-01-31 is offset 0, the first day of lunar 1900.
  int64_t offset = (date - sys_days{year{1900} / January / 31}).count();
  if (offset < 0) return std::nullopt;

  // Whole lunar years first, from the days before each year's first day
  // (a calendar page asks for dozens of days every frame).
  static const std::array<int64_t, lastYear - firstYear + 2> yearStarts = [] {
    // One entry more than there are years; the last is the first day past lunar 2100 and serves as
    // the end mark.
    std::array<int64_t, lastYear - firstYear + 2> starts{};
    for (int y = firstYear; y <= lastYear; ++y)
      starts[size_t(y - firstYear + 1)] = starts[size_t(y - firstYear)] + yearDays(y);
    return starts;
  }();
  // Finds the last year start not above offset. Offset 384 gives index 1, the first day of 1901.
  // The first start is 0 and offset is not negative, so the subtraction cannot wrap.
  const size_t k = size_t(std::upper_bound(yearStarts.begin(), yearStarts.end(), offset) - yearStarts.begin()) - 1;
  if (k >= yearStarts.size() - 1) return std::nullopt;
  const int ly = firstYear + int(k);
  offset -= yearStarts[k];
  int64_t days = 0;

  // Then months; the leap month is walked as a second pass over month `leap`.
  const int leap = leapMonth(ly);
  bool inLeap = false;
  int i = 1;
  // Ends with offset 0 on the first day of a month not yet walked, or below 0 when the last month
  // walked contains the date.
  for (; i < 13 && offset > 0; ++i) {
    // Steps back so that the ++i of the loop lands on leap + 1 again, this time with inLeap set,
    // and the walk goes on with the regular month.
    if (leap > 0 && i == leap + 1 && !inLeap) {
      --i;
      inLeap = true;
      days = leapDays(ly);
    } else {
      days = monthDays(ly, i);
    }
    if (inLeap && i == leap + 1) inLeap = false;
    offset -= days;
  }
  // The walk stopped exactly at a month boundary next to the leap month. In 2023 (leap 2), offset
  // 59 - 29 - 30 = 0 leaves i = 3 with inLeap unset: this is day 1 of the leap month, so i returns
  // to 2. With inLeap set, the leap month is already over and month 3 begins.
  if (offset == 0 && leap > 0 && i == leap + 1) {
    if (inLeap) {
      inLeap = false;
    } else {
      inLeap = true;
      --i;
    }
  }
  // Undoes the last subtraction and ++i. For 2023-04-19, offset is -1 after the 29-day leap month,
  // so it becomes 28: day 29.
  if (offset < 0) {
    offset += days;
    --i;
  }
  return LunarDate{ly, i, static_cast<int>(offset + 1), inLeap};
}

const std::vector<Holiday>& solarTerms() {
  // The order must match termMinutes, since termOn uses one index for both.
  static const std::vector<Holiday> terms = {
      {"xiaohan", "小寒", "Minor Cold", "小寒", "Cold", true},
      {"dahan", "大寒", "Major Cold", "大寒", "Cold", true},
      {"lichun", "立春", "Start of Spring", "立春", "Spring", true},
      {"yushui", "雨水", "Rain Water", "雨水", "Rain", true},
      {"jingzhe", "惊蛰", "Awakening of Insects", "惊蛰", "Bugs", true},
      {"chunfen", "春分", "Spring Equinox", "春分", "Equi", true},
      // Qingming is a holiday as well as a term: shown in English captions.
      {"qingming", "清明", "Qingming", "清明", "Qing", false},
      {"guyu", "谷雨", "Grain Rain", "谷雨", "Grain", true},
      {"lixia", "立夏", "Start of Summer", "立夏", "Sum", true},
      {"xiaoman", "小满", "Grain Buds", "小满", "Buds", true},
      {"mangzhong", "芒种", "Grain in Ear", "芒种", "Ear", true},
      {"xiazhi", "夏至", "Summer Solstice", "夏至", "Sol", true},
      {"xiaoshu", "小暑", "Minor Heat", "小暑", "Heat", true},
      {"dashu", "大暑", "Major Heat", "大暑", "Heat", true},
      {"liqiu", "立秋", "Start of Autumn", "立秋", "Aut", true},
      {"chushu", "处暑", "End of Heat", "处暑", "Heat", true},
      {"bailu", "白露", "White Dew", "白露", "Dew", true},
      {"qiufen", "秋分", "Autumn Equinox", "秋分", "Equi", true},
      {"hanlu", "寒露", "Cold Dew", "寒露", "Dew", true},
      {"shuangjiang", "霜降", "Frost", "霜降", "Frost", true},
      {"lidong", "立冬", "Start of Winter", "立冬", "Win", true},
      {"xiaoxue", "小雪", "Minor Snow", "小雪", "Snow", true},
      {"daxue", "大雪", "Major Snow", "大雪", "Snow", true},
      {"dongzhi", "冬至", "Winter Solstice", "冬至", "Sol", true},
  };
  return terms;
}

year_month_day solarTermDate(int y, int n) {
  if (n < 0 || n >= static_cast<int>(termMinutes.size())) return year{1} / January / 1;
  const auto base = sys_days{year{1900} / January / 6} + hours{2} + minutes{5};
  // The mean tropical year in milliseconds, multiplied as a double and truncated.
  const auto yearsMs = static_cast<int64_t>(31556925974.7 * (y - 1900));
  const auto instant = base + milliseconds{yearsMs} + minutes{termMinutes[static_cast<size_t>(n)]};
  // floor rounds down before 1970 too, where truncation toward zero would give the next day. Term
  // 5 of 2024 falls at about 10:26 UTC on March 20.
  return year_month_day{floor<days>(instant)};
}

std::optional<Holiday> termOn(int y, year_month_day date) {
  if (y < firstYear || y > lastYear) return std::nullopt;
  for (int n = 0; n < 24; ++n) {
    if (solarTermDate(y, n) == date) return solarTerms()[static_cast<size_t>(n)];
  }
  return std::nullopt;
}

Day Lookup(system_clock::time_point t, int64_t zoneOffset) {
  // The offset is added to the instant itself, so the plain UTC calendar conversion below yields
  // the local date.
  const auto local = floor<seconds>(t) + seconds{zoneOffset};
  Day day;
  day.Date = year_month_day{floor<days>(local)};
  const int y = static_cast<int>(day.Date.year());
  // Lunar 2100 runs on into 2101, but the year test ends lunar dates at 2100-12-31.
  if (y >= firstYear && y <= lastYear && day.Date >= year{1900} / January / 31) {
    if (auto l = solarToLunar(y, static_cast<int>(static_cast<unsigned>(day.Date.month())),
                              static_cast<int>(static_cast<unsigned>(day.Date.day())))) {
      day.LunarYear = l->Year;
      day.LunarMonth = l->Month;
      day.LunarDay = l->Day;
      day.Leap = l->Leap;
      day.HasLunar = true;
    }
  }
  // Must come last: holidaysOn reads the date and lunar fields set above.
  day.Holidays = holidaysOn(day);
  return day;
}

}  // namespace vf::calendar

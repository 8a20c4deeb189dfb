/*
 * Finds the holidays of one day and picks a holiday's name by language. holidaysOn looks the date
 * up in a lunar and a Gregorian table keyed by (month, day), asks termOn for a solar term, then
 * compares the date with the holidays computed for its year. The order of these steps is the order
 * of the result, and the captions favour the front entry. The lunar fields of the Day must be set
 * before the call.
 */
#include <algorithm>
#include <map>
#include <utility>

#include "internal/calendar/calendar.h"
#include "internal/calendar/calendar_internal.h"

namespace vf::calendar {

using namespace std::chrono;

namespace {

using MonthDay = std::pair<unsigned, unsigned>;

// Gregorian holidays by (month, day).
const std::map<MonthDay, Holiday>& fixedHolidays() {
  // Built once on the first call, which C++ makes thread-safe, and only read afterwards.
  static const std::map<MonthDay, Holiday> table = {
      {{1, 1}, {"new-year", "元旦", "New Year's Day", "元旦", "NY"}},
      {{2, 14}, {"valentines", "情人节", "Valentine's Day", "情人", "Val"}},
      {{3, 8}, {"womens-day", "妇女节", "Women's Day", "妇女", "Women"}},
      {{3, 12}, {"arbor-day", "植树节", "Arbor Day", "植树", "Arbor"}},
      {{4, 1}, {"april-fools", "愚人节", "April Fools' Day", "愚人", "Fools"}},
      {{5, 1}, {"labour-day", "劳动节", "Labour Day", "劳动", "Labor"}},
      {{5, 4}, {"youth-day", "青年节", "Youth Day", "青年", "Youth"}},
      {{6, 1}, {"childrens-day", "儿童节", "Children's Day", "儿童", "Kids"}},
      {{7, 1}, {"cpc-day", "建党节", "CPC Founding Day", "建党", "CPC"}},
      {{8, 1}, {"pla-day", "建军节", "PLA Day", "建军", "PLA"}},
      {{9, 10}, {"teachers-day", "教师节", "Teachers' Day", "教师", "Teach"}},
      {{10, 1}, {"national-day", "国庆", "National Day", "国庆", "PRC"}},
      {{10, 31}, {"halloween", "万圣节", "Halloween", "万圣", "Hall"}},
      {{12, 24}, {"christmas-eve", "平安夜", "Christmas Eve", "平安夜", "Eve"}},
      {{12, 25}, {"christmas", "圣诞", "Christmas", "圣诞", "Xmas"}},
      {{12, 26}, {"boxing-day", "节礼日", "Boxing Day", "节礼", "Box"}},
      {{12, 31}, {"new-years-eve", "跨年夜", "New Year's Eve", "跨年", "NYE"}},
  };
  return table;
}

// Lunar holidays by (lunar month, lunar day); never in a leap month.
const std::map<MonthDay, Holiday>& lunarHolidays() {
  static const std::map<MonthDay, Holiday> table = {
      {{1, 1}, {"spring-festival", "春节", "Spring Festival", "春节", "Chun"}},
      {{1, 15}, {"lantern", "元宵", "Lantern Festival", "元宵", "Yuan"}},
      {{2, 2}, {"dragon-head", "龙抬头", "Dragon Head Raising", "龙抬头", "Long"}},
      {{5, 5}, {"dragon-boat", "端午", "Dragon Boat Festival", "端午", "Duan"}},
      {{7, 7}, {"qixi", "七夕", "Qixi", "七夕", "Qixi"}},
      {{7, 15}, {"ghost", "中元", "Ghost Festival", "中元", "Ghost"}},
      {{8, 15}, {"mid-autumn", "中秋", "Mid-Autumn Festival", "中秋", "Moon"}},
      {{9, 9}, {"double-ninth", "重阳", "Double Ninth", "重阳", "Chong"}},
      {{12, 8}, {"laba", "腊八", "Laba Festival", "腊八", "Laba"}},
      {{12, 23}, {"little-new-year", "北方小年", "Little New Year", "小年", "Xiao"}},
  };
  return table;
}

// Kept out of the lunar table because its day is 29 or 30, depending on the length of month 12.
const Holiday lunarEve{"lunar-eve", "除夕", "Lunar New Year's Eve", "除夕", "Chuxi"};
// This and the next three fall on a different day each year, so holidaysOn computes their dates.
const Holiday easter{"easter", "复活节", "Easter", "复活", "Easter"};
const Holiday thanksgiving{"thanksgiving", "感恩节", "Thanksgiving", "感恩", "Thanks"};
const Holiday mothersDay{"mothers-day", "母亲节", "Mother's Day", "母亲", "Mom"};
const Holiday fathersDay{"fathers-day", "父亲节", "Father's Day", "父亲", "Dad"};

}  // namespace

std::string Holiday::Name(std::string_view lang) const { return lang == "en" ? EN : ZH; }

std::string Holiday::Short(std::string_view lang) const {
  const std::string& s = lang == "en" ? ShortEN : ShortZH;
  // The fallback stays within the language: an empty ShortZH gives ZH even when ShortEN is set.
  return s.empty() ? Name(lang) : s;
}

// The Gregorian Easter computation in integer arithmetic. Here a is the place in the 19-year moon
// cycle, h leads to the spring full moon and l to the Sunday after it. For 2024, a = 10, h = 4, l
// = 5 and m = 0, so n = 123.
year_month_day easterDate(int y) {
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
  const int f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int n = h + l - 7 * m + 114;
  // n packs month and day: 123 / 31 = 3 and 123 % 31 + 1 = 31, which is March 31.
  return year{y} / month{static_cast<unsigned>(n / 31)} / day{static_cast<unsigned>(n % 31 + 1)};
}

year_month_day nthWeekday(int y, unsigned mon, unsigned w, int n) {
  const sys_days first{year{y} / month{mon} / 1};
  const int wd1 = static_cast<int>(weekday{first}.c_encoding());
  // Adding 7 keeps the remainder non-negative for w in 0 ... 6. May 2024 starts on a Wednesday
  // (3), so its second Sunday is (0 - 3 + 7) % 7 + 7 = 11 days after the 1st, May 12. Nothing
  // checks n against the month; up to 4 always fits.
  return year_month_day{first + days{(static_cast<int>(w) - wd1 + 7) % 7 + (n - 1) * 7}};
}

year_month_day thanksgivingDate(int y) { return nthWeekday(y, 11, 4, 4); }

std::vector<Holiday> holidaysOn(const Day& day) {
  std::vector<Holiday> out;
  // A leap month carries the same LunarMonth as the month before it, so without this test its days
  // would repeat that month's holidays.
  if (day.HasLunar && !day.Leap) {
    const auto& lunar = lunarHolidays();
    if (auto it = lunar.find({static_cast<unsigned>(day.LunarMonth), static_cast<unsigned>(day.LunarDay)}); it != lunar.end()) out.push_back(it->second);
    // The eve is the last day of month 12: day 30 in lunar 2023, day 29 in lunar 2024.
    if (day.LunarMonth == 12 && day.LunarDay == monthDays(day.LunarYear, 12)) out.push_back(lunarEve);
  }
  const auto& fixed = fixedHolidays();
  const MonthDay md{static_cast<unsigned>(day.Date.month()), static_cast<unsigned>(day.Date.day())};
  if (auto it = fixed.find(md); it != fixed.end()) out.push_back(it->second);

  const int y = static_cast<int>(day.Date.year());
  // Nothing comes back for years outside 1900 ... 2100, while the fixed and computed holidays have
  // no such limit.
  if (auto term = termOn(y, day.Date)) {
    const bool dup = std::any_of(out.begin(), out.end(), [&](const Holiday& h) { return h.ID == term->ID; });
    if (!dup) out.push_back(*term);
  }
  // The computed holidays come last, so on 2021-04-04 Qingming stands before Easter.
  if (easterDate(y) == day.Date) out.push_back(easter);
  if (thanksgivingDate(y) == day.Date) out.push_back(thanksgiving);
  if (nthWeekday(y, 5, 0, 2) == day.Date) out.push_back(mothersDay);
  if (nthWeekday(y, 6, 0, 3) == day.Date) out.push_back(fathersDay);
  return out;
}

}  // namespace vf::calendar

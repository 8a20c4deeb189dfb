/*
 * Turns a filled-in Day into the Chinese or English texts a calendar shows. Small pieces (month
 * name, day name, stem and branch, weekday) index constant tables, and the longer forms join them:
 * LunarDate feeds LunarLine and Headline, while CellCaption picks a single piece. The methods only
 * read the Day, so Lookup must have set its lunar fields and holidays first. A Day without a lunar
 * date gives empty lunar pieces, which Headline uses to choose its form.
 */
#include <array>
#include <string>

#include "internal/base/format.h"
#include "internal/calendar/calendar.h"
#include "internal/calendar/calendar_internal.h"

namespace vf::calendar {

using namespace std::chrono;

namespace {

constexpr std::array<const char*, 12> monthNamesZH = {"正", "二", "三", "四", "五", "六",
                                                      "七", "八", "九", "十", "冬", "腊"};
// Indexed by the tens digit of the lunar day, with dayUnitsZH indexed by its last digit.
constexpr std::array<const char*, 4> dayTensZH = {"初", "十", "廿", "卅"};
constexpr std::array<const char*, 11> dayUnitsZH = {"日", "一", "二", "三", "四", "五",
                                                    "六", "七", "八", "九", "十"};
constexpr std::array<const char*, 10> stemsZH = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr std::array<const char*, 10> stemsEN = {"Jia", "Yi",  "Bing", "Ding", "Wu",
                                                 "Ji",  "Geng", "Xin", "Ren",  "Gui"};
constexpr std::array<const char*, 12> branchesZH = {"子", "丑", "寅", "卯", "辰", "巳",
                                                    "午", "未", "申", "酉", "戌", "亥"};
constexpr std::array<const char*, 12> branchesEN = {"Zi", "Chou", "Yin", "Mao",  "Chen", "Si",
                                                    "Wu", "Wei",  "Shen", "You", "Xu",   "Hai"};
constexpr std::array<const char*, 12> zodiacZH = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                                  "马", "羊", "猴", "鸡", "狗", "猪"};
constexpr std::array<const char*, 12> zodiacEN = {"Rat",   "Ox",    "Tiger",  "Rabbit",  "Dragon", "Snake",
                                                  "Horse", "Goat", "Monkey", "Rooster", "Dog",    "Pig"};
// Both weekday tables start at Sunday to match weekday::c_encoding().
constexpr std::array<const char*, 7> weekdaysZH = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr std::array<const char*, 7> weekdaysEN = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> monthsEN = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};

// The match is exact, so "EN" or "en-US" selects Chinese.
bool english(std::string_view lang) { return lang == "en"; }

// The remainder keeps the sign of a in C++, so n is added to bring it into 0 ... n-1: mod(-1, 12)
// is 11.
size_t mod(int a, int n) { return static_cast<size_t>(((a % n) + n) % n); }

}  // namespace

std::string ordinal(int n) {
  const int last2 = n % 100, last = n % 10;
  const char* suffix = "th";
  // 11, 12 and 13 keep "th" in every hundred, so the last two digits are tested before the last
  // one: 111 stays "th", 21 becomes "st".
  if (last2 < 11 || last2 > 13) {
    if (last == 1) suffix = "st";
    else if (last == 2) suffix = "nd";
    else if (last == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string Day::LunarMonthName(std::string_view lang) const {
  // The range check also protects the table index below.
  if (!HasLunar || LunarMonth < 1 || LunarMonth > 12) return "";
  if (english(lang)) return (Leap ? "leap " : "") + ordinal(LunarMonth) + " month";
  return std::string(Leap ? "闰" : "") + monthNamesZH[static_cast<size_t>(LunarMonth - 1)] + "月";
}

std::string Day::LunarDayName(std::string_view lang) const {
  if (!HasLunar) return "";
  if (english(lang)) return ordinal(LunarDay);
  // The tables would spell these three days 十日, 廿日 and 卅日, so they are answered before the lookup.
  switch (LunarDay) {
    case 10: return "初十";
    case 20: return "二十";
    case 30: return "三十";
  }
  if (LunarDay < 1 || LunarDay > 30) return "";
  // Day 23 takes 廿 from index 2 and 三 from index 3.
  return std::string(dayTensZH[static_cast<size_t>(LunarDay / 10)]) + dayUnitsZH[static_cast<size_t>(LunarDay % 10)];
}

std::string Day::LunarDate(std::string_view lang) const {
  // Without this return the English form would be a lone space, not an empty string.
  if (!HasLunar) return "";
  if (english(lang)) return LunarMonthName(lang) + " " + LunarDayName(lang);
  return LunarMonthName(lang) + LunarDayName(lang);
}

std::string Day::YearStemBranch(std::string_view lang) const {
  if (!HasLunar) return "";
  // Counted so that lunar year 4 (and 1984, 2044, ...) is 甲子.
  const size_t s = (mod(LunarYear - 3, 10) + 9) % 10;
  // For 2024, s is (1 + 9) % 10 = 0 and b is (5 + 11) % 12 = 4, giving 甲辰. The lunar year counts,
  // so a January date still has the previous year's name.
  const size_t b = (mod(LunarYear - 3, 12) + 11) % 12;
  if (english(lang)) return std::string(stemsEN[s]) + "-" + branchesEN[b];
  return std::string(stemsZH[s]) + branchesZH[b];
}

std::string Day::Zodiac(std::string_view lang) const {
  if (!HasLunar) return "";
  // Same index as the branch above: 2020 % 12 is 4 for 2024, the Dragon.
  const size_t i = mod(LunarYear - 4, 12);
  return english(lang) ? zodiacEN[i] : zodiacZH[i];
}

std::string Day::LunarLine(std::string_view lang) const {
  if (!HasLunar) return "";
  if (english(lang)) return YearStemBranch(lang) + ", " + LunarDate(lang);
  return YearStemBranch(lang) + "年" + LunarDate(lang);
}

std::string Day::WeekdayName(std::string_view lang) const {
  const size_t wd = weekday{sys_days{Date}}.c_encoding();
  if (english(lang)) return std::string(weekdaysEN[wd]).substr(0, 3);
  return weekdaysZH[wd];
}

std::string Day::Headline(std::string_view lang) const {
  const std::string lunar = LunarDate(lang);
  if (!Holidays.empty()) {
    // Only the front holiday is shown, so the order built by holidaysOn decides the headline.
    std::string out = Holidays.front().Name(lang);
    if (!lunar.empty()) out += " · " + lunar;
    return out;
  }
  if (lunar.empty()) return WeekdayName(lang);
  return (english(lang) ? "Lunar " : "农历") + lunar + " · " + WeekdayName(lang);
}

std::string Day::CellCaption(std::string_view lang) const {
  for (const Holiday& h : Holidays) {
    // Skipping, not stopping, lets English show a holiday that stands behind a solar term.
    if (english(lang) && h.Term) continue;
    return h.Short(lang);
  }
  if (!HasLunar || english(lang)) return "";
  // The first day shows the month name, which marks where a lunar month begins in the grid.
  return LunarDay == 1 ? LunarMonthName(lang) : LunarDayName(lang);
}

std::string MonthTitle(year_month_day date, std::string_view lang) {
  const int y = static_cast<int>(date.year());
  const unsigned m = static_cast<unsigned>(date.month());
  // Maps 1 ... 12 to 0 ... 11 without an unsigned subtraction: January gives 12 % 12 = 0, December
  // 23 % 12 = 11.
  if (english(lang)) return vf::format("%s %d", monthsEN[(m + 11) % 12], y);
  return vf::format("%d年%d月", y, m);
}

}  // namespace vf::calendar

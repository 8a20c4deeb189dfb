#pragma once
// The Chinese lunar calendar for lunar years 1900 to 2100, the 24 solar terms,
// the holidays of a date and the bilingual texts a calendar shows.
//
// Everything here is a pure function of its arguments over constant tables;
// safe from any thread. Text forms take a language: exactly "en" selects
// English, anything else Chinese.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vf::calendar {

// A holiday or a solar term.
struct Holiday {
  std::string ID;  // stable identifier, e.g. "spring-festival", "qingming"
  std::string ZH;
  std::string EN;
  std::string ShortZH;
  std::string ShortEN;
  bool Term = false;  // a solar term (Qingming is one, but counts as a holiday)

  // EN for "en", ZH otherwise.
  std::string Name(std::string_view lang) const;
  // ShortEN for "en", ShortZH otherwise, each falling back to that language's Name.
  std::string Short(std::string_view lang) const;
};

// One calendar date as Lookup found it.
struct Day {
  std::chrono::year_month_day Date;  // the date in the zone of the looked-up time
  int LunarYear = 0;                 // starts at the lunar new year
  int LunarMonth = 0;                // 1 ... 12
  int LunarDay = 0;                  // 1 ... 30
  bool Leap = false;                 // the leap month that follows LunarMonth
  bool HasLunar = false;             // the four lunar fields are valid
  std::vector<Holiday> Holidays;     // the first one is the one texts show

  // Text forms; the lunar ones are empty when the day has no lunar date.
  std::string LunarMonthName(std::string_view lang) const;  // 正月, 闰二月; 1st month, leap 2nd month
  std::string LunarDayName(std::string_view lang) const;    // 初一, 十五; 15th
  std::string LunarDate(std::string_view lang) const;       // 正月十五; 1st month 15th
  std::string YearStemBranch(std::string_view lang) const;  // 甲辰; Jia-Chen
  std::string Zodiac(std::string_view lang) const;          // 龙; Dragon
  std::string LunarLine(std::string_view lang) const;       // 甲辰年正月初一; Jia-Chen, 1st month 1st
  std::string WeekdayName(std::string_view lang) const;     // 周三; Wed
  // The first holiday with the lunar date, else the lunar date with the weekday.
  std::string Headline(std::string_view lang) const;
  // The short text under a day cell: a holiday (solar terms skipped in
  // English), else in Chinese the lunar month on its first day or the lunar day.
  std::string CellCaption(std::string_view lang) const;
};

// The day of t read in the zone zoneOffset seconds east of UTC: its lunar date
// when it lies in 1900-01-31 ... 2100-12-31, and its holidays and solar term.
// A solar term is matched by its UTC date against the local date.
Day Lookup(std::chrono::system_clock::time_point t, int64_t zoneOffset = 0);

// "January 2025" in English, "2025年1月" in Chinese.
std::string MonthTitle(std::chrono::year_month_day date, std::string_view lang);

}  // namespace vf::calendar

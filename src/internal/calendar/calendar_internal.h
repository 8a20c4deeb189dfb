#pragma once
// Tables and steps shared by the calendar's files and its tests.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/calendar/calendar.h"

namespace vf::calendar {

// One code per lunar year 1900 ... 2100 (lunar_table.cpp, generated): bits 0-3
// the month after which the leap month comes (0: none); bit 0x10000 >> m set
// when month m has 30 days; bit 0x10000 set when the leap month has 30 days.
extern const std::array<uint32_t, 201> lunarInfo;

// The code of a lunar year; 0 outside the table.
uint32_t yearCode(int lunarYear);
// Days of a lunar year.
int yearDays(int lunarYear);
// Days of month 1 ... 12 of a lunar year (not its leap month).
int monthDays(int lunarYear, int month);

struct LunarDate {
  int Year = 0, Month = 0, Day = 0;
  bool Leap = false;
};

// The lunar date of a Gregorian date; nothing before 1900-01-31 or past the
// last day of lunar 2100.
std::optional<LunarDate> solarToLunar(int y, int m, int d);

// The 24 solar-term records, from 小寒 in term order.
const std::vector<Holiday>& solarTerms();

// The UTC date of term n (0 ... 23) of year y; 0001-01-01 for another n.
std::chrono::year_month_day solarTermDate(int y, int n);

// The solar term whose UTC date is date, for y in 1900 ... 2100.
std::optional<Holiday> termOn(int y, std::chrono::year_month_day date);

// The holidays of a day, lunar ones first when it has a lunar date.
std::vector<Holiday> holidaysOn(const Day& day);

std::chrono::year_month_day easterDate(int y);
std::chrono::year_month_day thanksgivingDate(int y);
// The n-th weekday w (Sunday 0) of a month.
std::chrono::year_month_day nthWeekday(int y, unsigned month, unsigned w, int n);

// 1st, 2nd, 3rd, 4th, 11th, 21st, 111th.
std::string ordinal(int n);

}  // namespace vf::calendar

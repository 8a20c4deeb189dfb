#include "internal/calendar/calendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/calendar/calendar_internal.h"

namespace vf::calendar {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t cst = 8 * 3600;  // China Standard Time

// Midnight UTC of a date.
system_clock::time_point utc(int y, unsigned m, unsigned d) { return sys_days{year{y} / m / d}; }

Day on(int y, unsigned m, unsigned d) { return Lookup(utc(y, m, d)); }

std::vector<std::string> ids(const Day& day) {
  std::vector<std::string> out;
  for (const auto& h : day.Holidays) out.push_back(h.ID);
  return out;
}

TEST(LunarTable, CoversNineteenHundredToTwentyOneHundred) {
  ASSERT_EQ(lunarInfo.size(), 201u);
  EXPECT_EQ(lunarInfo[0], 0x04bd8u);
  EXPECT_EQ(lunarInfo[1], 0x04ae0u);
  EXPECT_EQ(lunarInfo[2], 0x0a570u);
  EXPECT_EQ(lunarInfo[198], 0x0d150u);
  EXPECT_EQ(lunarInfo[199], 0x0f252u);
  EXPECT_EQ(lunarInfo[200], 0x0d520u);
  EXPECT_EQ(yearCode(1899), 0u);
  EXPECT_EQ(yearCode(2101), 0u);
  // 2023: leap second month; twelve months plus the leap one.
  EXPECT_EQ(yearCode(2023) & 0xf, 2u);
  EXPECT_EQ(yearDays(2023), 384);
  EXPECT_EQ(yearDays(2024), 354);
}

TEST(Lookup, LunarDates) {
  struct Case {
    int y;
    unsigned m, d;
    bool has;
    int ly, lm, ld;
    bool leap;
  };
  const Case cases[] = {
      {1900, 1, 31, true, 1900, 1, 1, false},   // first supported day
      {1900, 1, 30, false, 0, 0, 0, false},     // one day before
      {1899, 12, 31, false, 0, 0, 0, false},
      {2024, 2, 10, true, 2024, 1, 1, false},   // Chinese New Year
      {2024, 2, 9, true, 2023, 12, 30, false},  // the eve before it
      {2023, 3, 21, true, 2023, 2, 30, false},  // last day of the second month
      {2023, 3, 22, true, 2023, 2, 1, true},    // first day of the leap second month
      {2023, 4, 19, true, 2023, 2, 29, true},   // last day of the leap month
      {2023, 4, 20, true, 2023, 3, 1, false},   // the month after it
      {2025, 7, 25, true, 2025, 6, 1, true},
      {2033, 12, 22, true, 2033, 11, 1, true},  // leap eleventh month of 2033
      {2100, 12, 31, true, 2100, 12, 1, false},  // last supported day
      {2101, 1, 1, false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    const Day day = on(c.y, c.m, c.d);
    EXPECT_EQ(day.Date, year{c.y} / c.m / c.d);
    ASSERT_EQ(day.HasLunar, c.has);
    if (!c.has) continue;
    EXPECT_EQ(day.LunarYear, c.ly);
    EXPECT_EQ(day.LunarMonth, c.lm);
    EXPECT_EQ(day.LunarDay, c.ld);
    EXPECT_EQ(day.Leap, c.leap);
  }
}

TEST(Lookup, DaysOutsideTheRangeKeepTheirHolidays) {
  EXPECT_THAT(ids(on(1900, 1, 1)), ElementsAre("new-year"));
  const Day term = on(1900, 1, 6);  // first solar term of 1900, before the lunar range
  EXPECT_FALSE(term.HasLunar);
  EXPECT_THAT(ids(term), ElementsAre("xiaohan"));
  EXPECT_THAT(ids(on(2101, 1, 1)), ElementsAre("new-year"));
}

TEST(Lookup, ReadsTheDateInTheZoneOfTheTime) {
  // 2024-02-09 20:00 UTC is already the lunar new year in China.
  const Day cny = Lookup(utc(2024, 2, 9) + hours{20}, cst);
  EXPECT_EQ(cny.Date, 2024y / February / 10);
  EXPECT_EQ(cny.LunarMonth, 1);
  EXPECT_EQ(cny.LunarDay, 1);
  EXPECT_THAT(ids(cny), ElementsAre("spring-festival"));
  // West of UTC the same instant is still the day before.
  const Day west = Lookup(utc(2024, 2, 10) + hours{3}, -5 * 3600);
  EXPECT_EQ(west.Date, 2024y / February / 9);
  EXPECT_THAT(ids(west), ElementsAre("lunar-eve"));
}

TEST(Lookup, SolarTermMatchesItsUtcDateAgainstTheLocalDate) {
  // The spring equinox of 2024 has the UTC date 03-20.
  ASSERT_EQ(solarTermDate(2024, 5), 2024y / March / 20);
  // 23:30 on 03-20 in China (15:30 UTC): the local date carries the term.
  EXPECT_THAT(ids(Lookup(utc(2024, 3, 20) + hours{15} + minutes{30}, cst)), ElementsAre("chunfen"));
  // 00:30 on 03-21 in China is still 03-20 in UTC, but the local date decides.
  EXPECT_THAT(ids(Lookup(utc(2024, 3, 20) + hours{16} + minutes{30}, cst)), IsEmpty());
}

TEST(SolarTerms, Dates) {
  const unsigned want2024[24][2] = {{1, 6},  {1, 20}, {2, 4},  {2, 19}, {3, 5},   {3, 20},  {4, 4},   {4, 19},
                                    {5, 5},  {5, 20}, {6, 5},  {6, 21}, {7, 6},   {7, 22},  {8, 7},   {8, 23},
                                    {9, 7},  {9, 22}, {10, 8}, {10, 23}, {11, 7}, {11, 22}, {12, 6}, {12, 21}};
  for (int n = 0; n < 24; ++n) {
    EXPECT_EQ(solarTermDate(2024, n), year{2024} / want2024[n][0] / want2024[n][1]) << "term " << n;
  }
  EXPECT_EQ(solarTermDate(1900, 0), 1900y / January / 6);
  EXPECT_EQ(solarTermDate(2100, 23), 2100y / December / 22);
  EXPECT_EQ(solarTermDate(2024, -1), 1y / January / 1);
  EXPECT_EQ(solarTermDate(2024, 24), 1y / January / 1);
  EXPECT_FALSE(termOn(1899, 1899y / December / 22).has_value());
  ASSERT_TRUE(termOn(2024, 2024y / April / 4).has_value());
  EXPECT_EQ(termOn(2024, 2024y / April / 4)->ID, "qingming");
}

TEST(Holidays, OrderAndComputedDates) {
  struct Case {
    int y;
    unsigned m, d;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {2010, 2, 14, {"spring-festival", "valentines"}},  // lunar first, then fixed
      {2024, 2, 9, {"lunar-eve"}},                       // month 12 of 2023 has 30 days
      {2025, 1, 28, {"lunar-eve"}},                      // month 12 of 2024 has 29 days
      {2021, 4, 4, {"qingming", "easter"}},
      {2024, 3, 20, {"chunfen"}},
      {2024, 3, 31, {"easter"}},
      {2024, 5, 12, {"mothers-day"}},
      {2024, 6, 16, {"fathers-day"}},
      {2024, 11, 28, {"thanksgiving"}},
      {2024, 6, 10, {"dragon-boat"}},  // lunar 5-5
      {2023, 2, 21, {"dragon-head"}},  // lunar 2-2
      {2024, 2, 11, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(ids(on(c.y, c.m, c.d)), c.want);
  }
  EXPECT_EQ(on(2025, 1, 28).LunarDay, 29);
  EXPECT_EQ(easterDate(2024), 2024y / March / 31);
  EXPECT_EQ(easterDate(2021), 2021y / April / 4);
  EXPECT_EQ(thanksgivingDate(2024), 2024y / November / 28);
  EXPECT_EQ(nthWeekday(2024, 5, 0, 2), 2024y / May / 12);
}

TEST(Holidays, NoneInALeapMonth) {
  // 2009 has a leap fifth month: its fifth day is no Dragon Boat Festival.
  const Day regular = on(2009, 5, 28);
  ASSERT_EQ(regular.LunarMonth, 5);
  ASSERT_EQ(regular.LunarDay, 5);
  ASSERT_FALSE(regular.Leap);
  EXPECT_THAT(ids(regular), ElementsAre("dragon-boat"));
  const Day leap = on(2009, 6, 27);
  ASSERT_EQ(leap.LunarMonth, 5);
  ASSERT_EQ(leap.LunarDay, 5);
  ASSERT_TRUE(leap.Leap);
  EXPECT_THAT(ids(leap), IsEmpty());
}

TEST(Captions, HeadlinesAndCellCaptions) {
  struct Case {
    int y;
    unsigned m, d;
    std::string headZH, headEN, capZH, capEN;
  };
  const Case cases[] = {
      {2010, 2, 14, "春节 · 正月初一", "Spring Festival · 1st month 1st", "春节", "Chun"},
      {2021, 4, 4, "清明 · 二月廿三", "Qingming · 2nd month 23rd", "清明", "Qing"},
      // A solar term: captioned in Chinese only.
      {2024, 3, 20, "春分 · 二月十一", "Spring Equinox · 2nd month 11th", "春分", ""},
      // No holiday: the lunar day, or the month on its first day.
      {2024, 2, 11, "农历正月初二 · 周日", "Lunar 1st month 2nd · Sun", "初二", ""},
      {2024, 3, 10, "农历二月初一 · 周日", "Lunar 2nd month 1st · Sun", "二月", ""},
      {2023, 3, 22, "农历闰二月初一 · 周三", "Lunar leap 2nd month 1st · Wed", "闰二月", ""},
      {2024, 2, 29, "农历正月二十 · 周四", "Lunar 1st month 20th · Thu", "二十", ""},
      // No lunar date and no holiday.
      {1899, 12, 30, "周六", "Sat", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    const Day day = on(c.y, c.m, c.d);
    EXPECT_EQ(day.Headline("zh"), c.headZH);
    EXPECT_EQ(day.Headline("en"), c.headEN);
    EXPECT_EQ(day.CellCaption("zh"), c.capZH);
    EXPECT_EQ(day.CellCaption("en"), c.capEN);
  }
}

TEST(Captions, LunarTexts) {
  const Day cny = on(2024, 2, 10);
  EXPECT_EQ(cny.LunarLine("zh"), "甲辰年正月初一");
  EXPECT_EQ(cny.LunarLine("en"), "Jia-Chen, 1st month 1st");
  EXPECT_EQ(cny.YearStemBranch(""), "甲辰");  // anything but "en" is Chinese
  EXPECT_EQ(cny.Zodiac("zh"), "龙");
  EXPECT_EQ(cny.Zodiac("en"), "Dragon");
  // Stem and branch wrap at the ends of their cycles.
  EXPECT_EQ(on(1984, 2, 2).YearStemBranch("zh"), "甲子");
  EXPECT_EQ(on(1984, 2, 2).Zodiac("en"), "Rat");
  EXPECT_EQ(on(1983, 2, 13).YearStemBranch("en"), "Gui-Hai");
  EXPECT_EQ(on(1983, 2, 13).Zodiac("zh"), "猪");

  EXPECT_EQ(on(2024, 12, 31).LunarMonthName("zh"), "腊月");
  EXPECT_EQ(on(2024, 12, 30).LunarMonthName("zh"), "冬月");
  EXPECT_EQ(on(2024, 2, 24).LunarDate("zh"), "正月十五");
  EXPECT_EQ(on(2024, 2, 24).LunarDate("en"), "1st month 15th");
  EXPECT_EQ(on(2024, 12, 30).LunarDayName("zh"), "三十");
  EXPECT_EQ(on(2024, 12, 29).LunarDayName("zh"), "廿九");
  EXPECT_EQ(on(2024, 12, 29).LunarDayName("en"), "29th");
  EXPECT_EQ(on(2024, 2, 19).LunarDayName("zh"), "初十");

  const Day none = on(1899, 12, 30);
  for (const char* lang : {"zh", "en"}) {
    EXPECT_EQ(none.LunarMonthName(lang), "");
    EXPECT_EQ(none.LunarDate(lang), "");
    EXPECT_EQ(none.LunarLine(lang), "");
    EXPECT_EQ(none.YearStemBranch(lang), "");
    EXPECT_EQ(none.Zodiac(lang), "");
  }
  EXPECT_EQ(MonthTitle(2025y / January / 15, "en"), "January 2025");
  EXPECT_EQ(MonthTitle(2025y / January / 15, "zh"), "2025年1月");
  EXPECT_EQ(MonthTitle(2024y / December / 1, "en"), "December 2024");
}

TEST(Captions, Ordinal) {
  const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                               {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                               {22, "22nd"}, {111, "111th"}};
  for (const auto& [n, want] : cases) EXPECT_EQ(ordinal(n), want) << n;
}

TEST(Holiday, ShortFallsBackToTheName) {
  const Holiday h{"x", "中文", "English", "", "Short"};
  EXPECT_EQ(h.Short("zh"), "中文");
  EXPECT_EQ(h.Short("en"), "Short");
  EXPECT_EQ(h.Name("en"), "English");
  EXPECT_EQ(h.Name("fr"), "中文");
}

}  // namespace
}  // namespace vf::calendar

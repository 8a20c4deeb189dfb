// The month calendar: selected-day values and moves, week rows, the zodiac
// line, and the views driven by clicks and keys.
#include "render/month_calendar.h"

#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

using std::chrono::year;
using std::chrono::month;
using std::chrono::day;

// 2024-03-15 10:00 UTC, a Friday.
const Clock::time_point Noon = FromUnixMs(1'710'496'800'000);

TEST(MonthCalendar, SelectedDayValues) {
  struct Case {
    int n;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{20240229, true},
                                         {20230229, false},
                                         {20240230, false},
                                         {20241301, false},
                                         {19000131, true},
                                         {19000130, false},
                                         {21001231, true},
                                         {21010101, false},
                                         {0, false},
                                         {-1, false}})
    EXPECT_EQ(parseYMD(c.n).has_value(), c.ok) << c.n;
  int bad = 20240230;
  EXPECT_EQ(chosenDay(&bad, Noon, location::UTC), date(year(2024), month(3), day(15)));  // today
  EXPECT_EQ(chosenDay(nullptr, Noon, location::UTC), date(year(2024), month(3), day(15)));
}

TEST(MonthCalendar, MovesKeepTheDayInTheMonthAndStayInRange) {
  struct Case {
    int from, years, months, days, want;
  };
  for (const Case& c : std::vector<Case>{
           {20240131, 0, 1, 0, 20240229},   // next month keeps the day within February
           {20240331, 0, -1, 0, 20240229},
           {20230131, 0, 1, 0, 20230228},
           {20241215, 0, 1, 0, 20250115},
           {20240229, 1, 0, 0, 20250228},
           {20240228, 0, 0, 1, 20240229},  // days carry as on a calendar
           {20240301, 0, 0, -1, 20240229},
           {20241228, 0, 0, 7, 20250104},
           {21001231, 0, 0, 1, 21001231},  // 2101 is out of range: unchanged
           {21001231, 0, 0, 7, 21001231},
           {19000131, 0, 0, -1, 19000131},
           {19000131, 0, 0, -7, 19000131},
           {21001215, 0, 1, 0, 21001215},
           {-1, 0, 0, 1, 20240316},        // from today
           {20240230, 0, 1, 0, 20240415},  // an impossible holder counts as today
       }) {
    int sel = c.from;
    moveSel(&sel, Noon, location::UTC, c.years, c.months, c.days);
    EXPECT_EQ(sel, c.want) << c.from << " " << c.years << "/" << c.months << "/" << c.days;
  }
  moveSel(nullptr, Noon, location::UTC, 0, 0, 1);  // no holder: nothing to do
}

TEST(MonthCalendar, WeekRowsAndZodiac) {
  struct Case {
    int y;
    unsigned m;
    int rows;
  };
  for (const Case& c : std::vector<Case>{{2015, 2, 4}, {2023, 7, 6}, {2024, 3, 6}, {2024, 2, 5}, {2026, 2, 4}})
    EXPECT_EQ(monthWeeks(date(year(c.y), month(c.m), day(1))), c.rows) << c.y << "-" << c.m;

  calendar::Day d;
  d.HasLunar = true;
  d.LunarYear = 2024;
  EXPECT_EQ(zodiacLine("zh", d), "甲辰年 · 生肖龙");
  EXPECT_EQ(zodiacLine("en", d), "Jia-Chen · Year of the Dragon");
  d.LunarYear = 1900;
  EXPECT_EQ(zodiacLine("zh", d), "庚子年 · 生肖鼠");
  d.LunarYear = 2033;  // stem and branch at their last entries
  EXPECT_EQ(zodiacLine("en", d), "Gui-Chou · Year of the Ox");
  d.HasLunar = false;
  EXPECT_EQ(zodiacLine("zh", d), "");
}

struct CalendarViews : ViewTest {
  void page(ui::Headless& h, int* sel, float contentWidth = 1086, float windowHeight = 768) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.width = f.WindowSize().w, .padding = 10});
      calendarPage(f, sel, Noon, location::UTC, currentLang(), false, contentWidth, windowHeight);
    });
  }
  ui::Point centre(ui::Headless& h, std::string_view key) {
    const ui::Rect r = *h.RectOf(key);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  ui::Point centreOfText(ui::Headless& h, std::string_view text) {
    const ui::Rect r = h.FindText(text)->rect;
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
};

TEST_F(CalendarViews, ButtonsKeysAndClicksMoveTheHolder) {
  ui::Headless h({.size = {1110, 900}});
  int sel = 20240131;
  page(h, &sel);
  EXPECT_TRUE(h.RectOf("cal:2024-01"));
  EXPECT_TRUE(h.FindText("2024年1月"));
  h.Click(centreOfText(h, "下月"));
  page(h, &sel);
  EXPECT_EQ(sel, 20240229);
  page(h, &sel);
  EXPECT_TRUE(h.RectOf("cal:2024-02"));
  h.Click(centreOfText(h, "今天"));
  page(h, &sel);
  EXPECT_EQ(sel, -1);
  h.KeyPress(ui::Key::Right);
  page(h, &sel);
  EXPECT_EQ(sel, 20240316);
  for (auto [key, want] : std::vector<std::pair<ui::Key, int>>{
           {ui::Key::Down, 20240323}, {ui::Key::Up, 20240316}, {ui::Key::Left, 20240315}, {ui::Key::Home, -1}}) {
    h.KeyPress(key);
    page(h, &sel);
    EXPECT_EQ(sel, want);
  }
  // a grey day of the next month brings its month into view
  page(h, &sel);
  h.Click(centre(h, "cal-day-2024-04-02"));
  page(h, &sel);
  EXPECT_EQ(sel, 20240402);
  page(h, &sel);
  EXPECT_TRUE(h.RectOf("cal:2024-04"));
  // with a nav row the grid always has six weeks: March 2024 ends on 6 April
  sel = 20240301;
  page(h, &sel);
  EXPECT_TRUE(h.RectOf("cal-day-2024-02-25"));  // the Sunday before the 1st
  EXPECT_TRUE(h.RectOf("cal-day-2024-04-06"));
  EXPECT_FALSE(h.RectOf("cal-day-2024-04-07"));
  // an impossible holder shows today's month
  sel = 20240230;
  page(h, &sel);
  EXPECT_TRUE(h.RectOf("cal:2024-03"));
  EXPECT_EQ(sel, 20240230);  // read, never rewritten by drawing
}

TEST_F(CalendarViews, PageArrangementAndDetail) {
  ui::Headless h({.size = {1110, 1400}});
  int sel = 20240210;  // the lunar new year
  page(h, &sel);
  const ui::Rect month = *h.RectOf("cal:2024-02"), detail = *h.RectOf("cal-detail");
  EXPECT_FLOAT_EQ(month.h, 528);  // 768 - 240
  EXPECT_FLOAT_EQ(detail.w, 300);
  EXPECT_GE(detail.x, month.Right());  // side by side
  EXPECT_TRUE(h.FindText("甲辰年 · 生肖龙"));
  page(h, &sel, 700, 0);
  const ui::Rect month2 = *h.RectOf("cal:2024-02"), detail2 = *h.RectOf("cal-detail");
  EXPECT_FLOAT_EQ(month2.h, 420);  // window height not known yet
  EXPECT_GE(detail2.y, month2.Bottom());  // stacked
  sel = 20240307;
  setLang("en");
  page(h, &sel);
  EXPECT_TRUE(h.FindText("No holiday on this day"));
}

TEST_F(CalendarViews, HomeCardSizes) {
  ui::Headless h({.size = {400, 400}});
  struct Case {
    int size;
    float height, width;
    float monthHeight;  // 0: no month
  };
  for (const Case& c : std::vector<Case>{{1, 208, 180, 162}, {1, 208, 300, 144}, {2, 120, 300, 96}, {0, 150, 180, 0},
                                         {4, 100, 120, 0}}) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.width = c.width, .height = 380});
      calendarHomeCard(f, c.size, 1, c.height, c.width, Noon, location::UTC, "zh");
    });
    const auto m = h.RectOf("cal:2024-03");
    EXPECT_EQ(m.has_value(), c.monthHeight > 0) << c.size << " " << c.width;
    if (m) {
      EXPECT_FLOAT_EQ(m->h, c.monthHeight) << c.size << " " << c.width;
    }
    EXPECT_TRUE(h.FindText("15")) << c.size;
    EXPECT_FALSE(h.RectOf("cal-day-2024-03-15"));  // a card's days take no clicks
  }
}

}  // namespace
}  // namespace vf::render

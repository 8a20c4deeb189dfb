#pragma once
// The month calendar: a Sunday-first grid of the selected day's month with
// lunar, holiday and solar-term captions, navigation and keyboard moves,
// the detail of the chosen day, and the three ways it is shown (full page,
// home card, editor preview).
//
// Views run on the interface thread on every frame. The selected day is an
// integer YYYYMMDD held by the caller (0 or below, or a value that is not a
// valid day: today); buttons, day clicks and keys write -1 (today) or a
// valid day into it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/clock.h"
#include "internal/calendar/calendar.h"
#include "internal/ui/ui.h"
#include "render/location.h"

namespace vf::render {

struct calView {
  int* Sel = nullptr;       // selection holder; null: none
  Clock::time_point Now{};  // zero: the frame's time
  float Height = 0;         // 0 or below: grows to fill
  bool Nav = false;         // navigation row, and always six week rows
  bool Headers = false;     // weekday header row
  bool Captions = false;    // captions under the days of the month
  bool Clickable = false;   // days select; arrow and Home keys move the selection
  bool Compact = false;     // the small card's sizes
  location Loc = location::Local;  // where Now's date is read
};

using date = std::chrono::year_month_day;

// The day of a YYYYMMDD value within 1900-01-31 ... 2100-12-31; none when
// out of range or not a real date.
std::optional<date> parseYMD(int n);
int ymdOf(date d);
// Week rows of a month from its first day: (weekday + days + 6) / 7, at least 1.
int monthWeeks(date first);
// The selected day when the holder holds a valid value, else today.
date chosenDay(const int* sel, Clock::time_point now, location loc);
// Moves the chosen day and stores it when the result is valid. Years and
// months keep the day within the target month (31 January + 1 month is the
// last of February); days carry over as on a calendar.
void moveSel(int* sel, Clock::time_point now, location loc, int years, int months, int days);

ui::El calendarMonth(ui::Frame& f, const calView& v, std::string_view lang);
ui::El calendarDetail(ui::Frame& f, const int* sel, Clock::time_point now, location loc, std::string_view lang);
// "甲辰年 · 生肖龙", "Jia-Chen · Year of the Dragon"; empty without a lunar date.
std::string zodiacLine(std::string_view lang, const calendar::Day& day);

// The full page's calendar: month and detail side by side when not compact
// and contentWidth reaches 760, else stacked. windowHeight 0: not measured yet.
ui::El calendarPage(ui::Frame& f, int* sel, Clock::time_point now, location loc, std::string_view lang, bool compact,
                    float contentWidth, float windowHeight);
// A calendar card's body for today: size class 4 mini, 0 small, else the
// month at the card's height (at scale 1) and inner width. Unless narrow, the
// header keeps headEnd px free at its end, where a card's corner buttons float.
ui::El calendarHomeCard(ui::Frame& f, int sizeClass, float scale, float cardHeight, float innerWidth,
                        Clock::time_point now, location loc, std::string_view lang, float headEnd = 0);
// The editor's preview: the clickable month of the given height and the detail below.
ui::El calendarPreview(ui::Frame& f, int* sel, Clock::time_point now, location loc, std::string_view lang, float height);

}  // namespace vf::render

/*
 * Draws a month grid with holidays and lunar captions, a detail panel for one day, and the page,
 * home card and preview that combine them. The selection is an int owned by the caller in the form
 * yyyymmdd, where a value that is not a valid day means today; chosenDay resolves it and moveSel
 * and clicks write it. calendarMonth fixes the chosen day before it handles input, so its grid
 * follows a change one frame later. A detail panel built after the month reads the new value in
 * the same frame.
 */
#include "render/month_calendar.h"

#include <algorithm>

#include "internal/base/format.h"
#include "internal/base/numeric.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf::render {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using ui::Align;

namespace {

// The range of selectable days as yyyymmdd, both ends included. parseYMD enforces it, and moveSel
// relies on parseYMD to stop at the ends.
constexpr int FirstDay = 19000131, LastDay = 21001231;

// A default time_point means "use the frame's time", so the epoch itself can't be passed as a date
// to show.
Clock::time_point nowOr(ui::Frame& f, Clock::time_point now) {
  if (now != Clock::time_point{}) return now;
  return Clock::time_point(
      std::chrono::duration_cast<Clock::time_point::duration>(std::chrono::duration<double>(f.Now())));
}

calendar::Day lookup(date d) { return calendar::Lookup(sys_days(d), 0); }

// 0 is Sunday, the order of the header tables and of the grid's columns.
unsigned weekday(date d) { return std::chrono::weekday(sys_days(d)).c_encoding(); }

std::string dashed(date d) {
  return format("%04d-%02d-%02d", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// The first index of these tables is the language, 0 for Chinese and 1 for English; the second is
// zero-based.
constexpr const char* stems[2][10] = {{"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"},
                                      {"Jia", "Yi", "Bing", "Ding", "Wu", "Ji", "Geng", "Xin", "Ren", "Gui"}};
constexpr const char* branches[2][12] = {
    {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"},
    {"Zi", "Chou", "Yin", "Mao", "Chen", "Si", "Wu", "Wei", "Shen", "You", "Xu", "Hai"}};
constexpr const char* animals[2][12] = {
    {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"},
    {"Rat", "Ox", "Tiger", "Rabbit", "Dragon", "Snake", "Horse", "Goat", "Monkey", "Rooster", "Dog", "Pig"}};
constexpr const char* headersCompact[2][7] = {{"日", "一", "二", "三", "四", "五", "六"},
                                              {"S", "M", "T", "W", "T", "F", "S"}};
constexpr const char* headers[7] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};

// The remainder is always in 0 to n - 1, also for a negative a: mod(-1, 10) is 9, where % alone
// gives -1.
int mod(int a, int n) { return ((a % n) + n) % n; }


void cellFace(ui::Frame& f, date d, bool inMonth, bool today, const calendar::Day& info, ui::Color number,
              const calView& v, bool tight, std::string_view lang) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  // Days from the neighbouring months show their number only.
  const std::string caption = inMonth && v.Captions ? info.CellCaption(lang) : "";
  float numberSize = th.sizeCaption, captionSize = th.sizeCaption, gap = 1;
  ui::Insets pad(4, 2);
  // The order matters: Compact wins over tight, and both win over the larger size for captioned or
  // clickable months.
  if (v.Compact) numberSize = 10.5f, pad = ui::Insets(1, 0), gap = 0;
  else if (tight) numberSize = 11.5f, captionSize = 9, pad = ui::Insets(0, 1), gap = 0;
  else if (v.Captions || v.Clickable) numberSize = th.sizeBody;
  ui::Column face(f, {.minWidth = 0, .minHeight = 0, .grow = 1, .padding = pad, .gap = gap, .align = Align::Center,
                      .justify = Align::Center});
  ui::Text(f, format("%d", unsigned(d.day())),
           {.size = numberSize, .weight = today ? 700 : 400, .color = number, .align = ui::TextAlign::Center,
            .noWrap = true});
  if (!caption.empty()) {
    const bool holiday = !info.Holidays.empty();
    // The first holiday sets the colour for the whole caption, even when the day has several.
    const ui::Color c = !holiday ? p.faint : info.Holidays.front().Term ? p.muted : p.accent;
    ui::Text(f, caption,
             {.size = captionSize, .weight = holiday ? 600 : 400, .color = c, .align = ui::TextAlign::Center,
              .noWrap = true});
  }
}

void cell(ui::Frame& f, date d, date first, date today, date chosen, const calView& v, bool tight,
          std::string_view lang) {
  const palette p = pal(f);
  const bool inMonth = d.year() == first.year() && d.month() == first.month();
  // The chosen day is marked only in a clickable month; a display-only one marks today alone.
  const bool isToday = d == today, selected = v.Clickable && d == chosen;
  const calendar::Day info = lookup(d);
  const ui::Color number = !inMonth ? p.faint : isToday || !info.Holidays.empty() ? p.accent : p.text;
  const float radius = v.Compact ? 5 : 8;
  // grow 1 with basis 0 makes the seven cells of a week equally wide whatever their text. Clipping
  // is left off where the month may grow to fit its captions.
  ui::Column c(f, {.minWidth = 0, .minHeight = 0, .grow = 1, .basis = 0, .radius = radius, .clip = !v.Clickable});
  // Today's background takes precedence, but a selected today still gets the border below, so both
  // states stay visible.
  if (isToday) c.Background(p.accentSoft);
  else if (selected) c.Background(p.chip);
  if (selected) c.Border(1.5f, p.accent);
  if (!(v.Clickable && v.Sel)) {
    cellFace(f, d, inMonth, isToday, info, number, v, tight, lang);
    return;
  }
  // Keyed by the full date, which is unique within the grid even though day numbers repeat at its
  // edges. The button stays open until the function ends, so the face drawn below lies inside it
  // and the whole cell takes the click.
  ui::Column button(f, {.key = "cal-day-" + dashed(d), .minWidth = 0, .minHeight = 0, .grow = 1, .radius = radius,
                        .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  button.Access(ui::Role::Button, dashed(d)).AccessStates(ui::ASelected, selected);
  if (button.Hovered() && !isToday && !selected) c.Background(p.hover);
  // Picking a day of a neighbouring month also turns the page, because the shown month is that of
  // the selection.
  if (button.Clicked()) *v.Sel = ymdOf(d);
  cellFace(f, d, inMonth, isToday, info, number, v, tight, lang);
}

}  // namespace

// Splits the number by decimal places: 20240229 becomes 2024, 2 and 29. The range check comes
// first and also rejects 0 and -1; ok() then rejects days that don't exist, such as 20230229.
std::optional<date> parseYMD(int n) {
  if (n < FirstDay || n > LastDay) return std::nullopt;
  const date d{year(n / 10000), month(unsigned(n / 100 % 100)), day(unsigned(n % 100))};
  if (!d.ok()) return std::nullopt;
  return d;
}

int ymdOf(date d) { return int(d.year()) * 10000 + int(unsigned(d.month())) * 100 + int(unsigned(d.day())); }

int monthWeeks(date first) {
  const date last = first.year() / first.month() / std::chrono::last;
  // Leading blanks plus days, divided by 7 and rounded up. A 28-day month starting on Sunday needs
  // (0 + 28 + 6) / 7 = 4 rows; a 31-day month starting on Saturday needs (6 + 31 + 6) / 7 = 6.
  return std::max(1, int((weekday(first) + unsigned(last.day()) + 6) / 7));
}

// Null, zero, negative and invalid selections all resolve to today in loc, so callers always get a
// valid date to draw.
date chosenDay(const int* sel, Clock::time_point now, location loc) {
  if (sel && *sel > 0)
    if (auto d = parseYMD(*sel)) return *d;
  return civilDate(now, loc);
}

void moveSel(int* sel, Clock::time_point now, location loc, int years, int months, int dayCount) {
  if (!sel) return;
  // Without a selection the move starts from today, so the first press of Right stores tomorrow.
  date d = chosenDay(sel, now, loc);
  if (years != 0 || months != 0) {
    const std::chrono::year_month ym =
        std::chrono::year_month(d.year(), d.month()) + std::chrono::months(years * 12 + months);
    const day end = (ym.year() / ym.month() / std::chrono::last).day();
    // The day is cut to the target month's length: 31 January 2024 plus one month is 29 February.
    // The original day isn't remembered, so going back gives 29 January.
    d = ym.year() / ym.month() / std::min(d.day(), end);
  }
  // Days are added after the month step, and on a day count, so they carry across month and year
  // ends.
  const date moved{sys_days(d) + days(dayCount)};
  // A move beyond the supported range leaves the selection untouched instead of stopping at the
  // last day.
  if (moved.ok() && parseYMD(ymdOf(moved))) *sel = ymdOf(moved);
}

std::string zodiacLine(std::string_view lang, const calendar::Day& info) {
  if (!info.HasLunar) return "";
  const int y = info.LunarYear, en = lang == "en" ? 1 : 0;
  // For lunar year 2024, 2021 leaves 1 modulo 10 and 5 modulo 12, the first stem and fifth branch
  // (甲辰); 2020 modulo 12 is 4, the dragon.
  int s = mod(y - 3, 10), b = mod(y - 3, 12);
  // The cycles count from 1, so a remainder of 0 means the last entry. For 2023 the stem is 2020
  // modulo 10 = 0, hence 10 (癸); without this the index would be -1.
  if (s == 0) s = 10;
  if (b == 0) b = 12;
  const char* animal = animals[en][mod(y - 4, 12)];
  if (en) return format("%s-%s · Year of the %s", stems[1][s - 1], branches[1][b - 1], animal);
  return std::string(stems[0][s - 1]) + branches[0][b - 1] + "年 · 生肖" + animal;
}

ui::El calendarMonth(ui::Frame& f, const calView& v, std::string_view lang) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  const Clock::time_point now = nowOr(f, v.Now);
  // Taken before the shortcuts and buttons below, which write through v.Sel; this frame therefore
  // still draws the old selection.
  const date today = civilDate(now, v.Loc), chosen = chosenDay(v.Sel, now, v.Loc);
  const date first = chosen.year() / chosen.month() / 1;
  const bool live = v.Clickable && v.Sel;
  if (live) {
    if (f.Shortcut(ui::Key::Left)) moveSel(v.Sel, now, v.Loc, 0, 0, -1);
    if (f.Shortcut(ui::Key::Right)) moveSel(v.Sel, now, v.Loc, 0, 0, 1);
    if (f.Shortcut(ui::Key::Up)) moveSel(v.Sel, now, v.Loc, 0, 0, -7);
    if (f.Shortcut(ui::Key::Down)) moveSel(v.Sel, now, v.Loc, 0, 0, 7);
    // -1 is stored rather than today's date, so the selection keeps following today past midnight.
    if (f.Shortcut(ui::Key::Home)) *v.Sel = -1;
  }
  const bool tight = !v.Compact && !v.Clickable && v.Height > 0 && v.Height < 180;
  // The month is part of the key, so turning the page makes a different element for the new month.
  const std::string key = format("cal:%04d-%02d", int(first.year()), unsigned(first.month()));
  ui::Column col(f, {.key = key, .minWidth = 0, .minHeight = 0, .gap = v.Compact ? 3.f : tight ? 4.f : 8.f});
  // a clickable month (page, preview) grows past its height rather than crowd its captions
  if (v.Height > 0 && v.Clickable) col.MinHeight(v.Height);
  else if (v.Height > 0) col.Height(v.Height);
  else col.Grow(1);
  if (v.Nav) {
    ui::Row nav(f, {.key = "cal-nav", .gap = 8, .align = Align::Center});
    if (btn(f, "prev", tr("上月")).clicked && v.Sel) moveSel(v.Sel, now, v.Loc, 0, -1, 0);
    ui::Spacer(f);
    ui::Text(f, calendar::MonthTitle(first, lang), {.size = th.sizeSection, .weight = 700, .noWrap = true});
    ui::Spacer(f);
    if (btn(f, "today", tr("今天")).clicked && v.Sel) *v.Sel = -1;
    if (btn(f, "next", tr("下月")).clicked && v.Sel) moveSel(v.Sel, now, v.Loc, 0, 1, 0);
  }
  const float gap = v.Compact ? 1 : tight || (!v.Nav && !v.Headers) ? 2 : 4;
  // With navigation the grid always has six rows, so its height doesn't jump between months. Six
  // are enough, as at most 6 leading blanks and 31 days need 37 of the 42 cells.
  const int rows = v.Nav ? 6 : monthWeeks(first);
  // a card too short for a caption under each number shows the numbers alone
  calView shown = v;
  if (v.Captions && !v.Clickable && v.Height > 0) {
    const float head = v.Headers ? 1.35f * (v.Compact ? 9.5f : th.sizeCaption) + 4 + gap : 0;
    // The height left for one row after the header and gaps. Without headers, a tight card 140
    // high with five rows and gaps of 2 gives (140 - 8) / 5 = 26.4, less than the 26.65 needed, so
    // captions go; at 170 the row is 32.4 and they stay.
    const float row = (v.Height - head - gap * float(rows - 1)) / float(rows);
    const float need = tight ? 1.3f * (11.5f + 9) : 1.3f * (th.sizeCaption + th.sizeCaption) + 9;
    if (row < need) shown.Captions = false;
  }
  // Rows divide the height evenly, except in a headerless month with a set height below 80, where
  // they keep their natural size.
  const bool share = v.Headers || v.Height >= 80 || v.Height <= 0;
  ui::Column grid(f, {.minWidth = 0, .minHeight = v.Clickable ? ui::Auto : 0.f, .grow = 1, .gap = gap});
  if (v.Headers) {
    ui::Row head(f, {.minWidth = 0, .gap = gap});
    const int en = lang == "en" ? 1 : 0;
    for (int j = 0; j < 7; j++) {
      ui::Column h(f, {.minWidth = 0, .grow = 1, .basis = 0,
                       .padding = ui::Insets(0, 0, v.Compact ? 1.f : tight ? 2.f : 4.f, 0), .align = Align::Center});
      ui::Text(f, v.Compact ? std::string(headersCompact[en][j]) : tr(headers[j]),
               {.size = v.Compact ? 9.5f : th.sizeCaption, .weight = 600, .color = p.muted,
                .align = ui::TextAlign::Center, .noWrap = true});
    }
  }
  // Steps back to the Sunday on or before the 1st. From there the cells are consecutive days, and
  // counting in sys_days crosses month ends without special cases.
  const sys_days start = sys_days(first) - days(weekday(first));
  for (int i = 0; i < rows; i++) {
    ui::Row week(f, {.minWidth = 0, .minHeight = v.Clickable ? ui::Auto : 0.f, .gap = gap});
    if (share) week.Grow(1).Basis(0);
    for (int j = 0; j < 7; j++) cell(f, date(start + days(7 * i + j)), first, today, chosen, shown, tight, lang);
  }
  return col;
}

ui::El calendarDetail(ui::Frame& f, const int* sel, Clock::time_point now, location loc, std::string_view lang) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  const date d = chosenDay(sel, nowOr(f, now), loc);
  const calendar::Day info = lookup(d);
  ui::Column col(f, {.key = "cal-detail", .minWidth = 0, .padding = 20, .gap = 12, .background = p.chip, .radius = 12});
  {
    // The enclosing braces close this row, so the line and the texts after it go below it rather
    // than beside the number.
    ui::Row head(f, {.gap = 12, .align = Align::End});
    ui::Text(f, format("%d", unsigned(d.day())),
             {.size = 44, .weight = 700, .color = info.Holidays.empty() ? std::nullopt : std::optional(p.accent),
              .noWrap = true});
    ui::Column side(f, {.gap = 2});
    ui::Text(f, info.WeekdayName(lang), {.size = th.sizeSmall, .weight = 600, .color = p.muted, .noWrap = true});
    ui::Text(f, calendar::MonthTitle(d, lang), {.size = th.sizeSmall, .color = p.muted, .noWrap = true});
  }
  ui::Box(f, {.height = 1, .fillWidth = true, .background = p.hairline});
  // Dates without lunar data skip both lines.
  if (info.HasLunar) {
    ui::Text(f, info.LunarLine(lang), {.size = th.sizeBody});
    if (const std::string z = zodiacLine(lang, info); !z.empty())
      ui::Text(f, z, {.size = th.sizeSmall, .color = p.muted});
  }
  if (!info.Holidays.empty()) {
    ui::Row pills(f, {.gap = 8, .wrap = true});
    for (const calendar::Holiday& h : info.Holidays) {
      // The holiday's ID keys its pill, so two holidays on one day stay distinct elements.
      ui::Row pill(f, {.key = h.ID, .padding = {5, 10}, .background = h.Term ? p.hover : p.accentSoft, .radius = 8});
      ui::Text(f, h.Name(lang), {.size = th.sizeSmall, .weight = 600, .color = h.Term ? p.text : p.accent});
    }
  } else {
    ui::Text(f, lang == "en" ? "No holiday on this day" : "这一天没有国际或传统节日",
             {.size = th.sizeSmall, .color = p.faint});
  }
  return col;
}

ui::El calendarPage(ui::Frame& f, int* sel, Clock::time_point now, location loc, std::string_view lang, bool compact,
                    float contentWidth, float windowHeight) {
  const bool side = !compact && contentWidth >= 760;
  // The page takes the window's height less 240, held between 360 and 560: 700 gives 460. An
  // unknown window height falls back to 420.
  const float height = compact ? 300 : windowHeight > 0 ? clampF(windowHeight - 240, 360, 560) : 420;
  const calView v{.Sel = sel, .Now = now, .Height = height, .Nav = true, .Headers = true, .Captions = true,
                  .Clickable = true, .Loc = loc};
  skinCard card(f, {.key = "calendar-page", .minWidth = 0, .padding = compact ? 14.f : 20.f, .gap = 12});
  if (side) {
    ui::Row row(f, {.minWidth = 0, .gap = 20, .align = Align::Stretch});
    // The month must be built before the detail panel: it writes a click to *sel, and the panel
    // then shows that day in the same frame.
    calendarMonth(f, v, lang).Grow(1).MinWidth(0);
    calendarDetail(f, sel, now, loc, lang).Width(300).Shrink(0);
  } else {
    calendarMonth(f, v, lang);
    calendarDetail(f, sel, now, loc, lang);
  }
  return card;
}

ui::El calendarHomeCard(ui::Frame& f, int sizeClass, float scale, float cardHeight, float innerWidth,
                        Clock::time_point now, location loc, std::string_view lang, float headEnd) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  now = nowOr(f, now);
  const date d = civilDate(now, loc);
  const calendar::Day today = lookup(d);
  ui::Column col(f, {.key = "calendar-card", .minWidth = 0, .minHeight = 0, .grow = 1, .gap = 6});
  const std::string number = format("%d", unsigned(d.day()));
  // Class 4 shows the day number alone and class 0 adds a headline; the other classes go on to the
  // month grid.
  if (sizeClass == 4) {
    ui::Spacer(f);
    ui::Text(f, number, {.size = clampF(44 * scale, 28, 60), .weight = 700, .singleLine = true}).MinWidth(0);
    return col;
  }
  if (sizeClass == 0) {
    ui::Text(f, number, {.size = clampF(30 * scale, 22, 44), .weight = 700, .noWrap = true});
    ui::Text(f, today.Headline(lang), {.size = th.sizeSmall, .color = p.muted, .singleLine = true}).MinWidth(0);
    return col;
  }
  // An innerWidth of 0 means unknown and counts as wide.
  const bool narrow = innerWidth > 0 && innerWidth < 220;
  {
    ui::Row head(f, {.key = "calendar-head", .minWidth = 0, .padding = {0, narrow ? 0.f : headEnd, 0, 0}, .gap = narrow ? 4.f : 8.f,
                     .align = Align::Center});
    ui::Text(f, calendar::MonthTitle(d, lang),
             {.size = narrow ? 11.5f : th.sizeSmall, .weight = 600, .noWrap = true})
        .Shrink(0);
    ui::Spacer(f);
    ui::Row right(f, {.minWidth = 0, .shrink = 1, .clip = true});
    std::string text = today.Headline(lang);
    if (narrow) {
      // A narrow header has no room for the full headline: it shows the lunar date, or the weekday
      // when there is none.
      text = today.LunarDate(lang);
      if (text.empty()) text = today.WeekdayName(lang);
    }
    ui::Text(f, text, {.size = narrow ? 10.f : th.sizeCaption, .color = p.muted, .singleLine = true}).MinWidth(0);
  }
  // No selection is passed and Clickable stays off, so the card shows the current month and takes
  // neither clicks nor shortcuts.
  calView v{.Now = now, .Headers = true, .Loc = loc};
  if (narrow) {
    v.Height = std::max(96.f, (cardHeight - 46) * scale);
    v.Compact = true;
  } else {
    // What the header and gaps leave, never below 96. A card 200 high at scale 1 gives 136, which
    // is under 180, so calendarMonth uses its tight sizes and may drop the captions.
    v.Height = std::max(96.f, (cardHeight - 64) * scale);
    v.Captions = true;
  }
  calendarMonth(f, v, lang);
  return col;
}

ui::El calendarPreview(ui::Frame& f, int* sel, Clock::time_point now, location loc, std::string_view lang,
                       float height) {
  // Resolved once here, so the month and the detail panel agree on what today is.
  now = nowOr(f, now);
  ui::Column col(f, {.key = "calendar-preview", .minWidth = 0, .gap = 12});
  calendarMonth(f,
                {.Sel = sel, .Now = now, .Height = height, .Nav = true, .Headers = true, .Captions = true,
                 .Clickable = true, .Loc = loc},
                lang);
  calendarDetail(f, sel, now, loc, lang);
  return col;
}

}  // namespace vf::render

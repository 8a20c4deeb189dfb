/*
 * Shows countdown items either as one large card or as a list of rows with chips. countdownView
 * first asks for a new frame at the moment the nearest shown count changes, then hands over to
 * single or list. Both read the target text again with parseTargetTime, take the counts from
 * countdownParts and draw a bar when elapsed finds a usable start. Texts, bars and the next frame
 * are all worked out from the one now passed in, and they move by whole minutes together.
 */
#include <algorithm>
#include <cmath>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/countdown.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

namespace {

double seconds(Clock::time_point::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds until the whole minutes between now and target next change.
double untilNextMinute(Clock::time_point now, Clock::time_point target) {
  // The distance is taken without its sign, so into is the part beyond the last whole minute on
  // either side of the target.
  const double d = seconds(target - now), into = std::fmod(std::fabs(d), 60);
  // Just past the minute's change, as the clocks: their ticks share a frame.
  if (d > 0) return into + 0.001;  // counting down: the minute ends when into runs out
  // Counting up, the minute ends when into reaches 60: 125 seconds past the target gives 55.001.
  return 60 - into + 0.001;
}

// The elapsed share of start..target at now, in percent 0..100; none when
// the start does not read or is not before the target.
std::optional<double> elapsed(const engine::CountdownItem& it, Clock::time_point target, Clock::time_point now,
                              location loc) {
  const auto start = parseTargetTime(it.Start, loc);
  // Requiring target after start also keeps the divisor below above zero.
  if (!start || !(target > *start)) return std::nullopt;
  // By the minute, as the counts beside it: a bar that crept on with every
  // frame would look different, by a shade at its end, in each of them.
  now -= now.time_since_epoch() % std::chrono::minutes(1);
  // The clamp covers a now before the start, which gives 0, and one after the target, which gives
  // 100. A quarter of the way through the span gives 25.
  return std::clamp(seconds(now - *start) / seconds(target - *start) * 100, 0.0, 100.0);
}

std::string dateOf(Clock::time_point t, location loc) {
  const std::tm tm = wallTime(t, loc);
  return format("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Draws the card for a lone item: label and state pill, the three counts, then a bar or a line
// with the date. An unreadable target leaves just an error text.
void single(ui::Frame& f, const engine::CountdownItem& it, Clock::time_point now, location loc, bool full,
            bool narrow) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  const auto target = parseTargetTime(it.Target, loc);
  if (!target) {
    ui::Text(f, tr("目标日期格式不对"), {.size = th.sizeSmall, .color = p.up});
    return;
  }
  const countdownSpan s = countdownParts(now, *target);
  // past is tested first, so half a minute after the target already reads as gone, while half a
  // minute before it, with all three counts at zero, reads as today.
  const char* state = s.past ? "已过去" : s.days == 0 && s.hours == 0 && s.minutes == 0 ? "就是今天" : "距离目标";
  const float labelSize = full ? th.sizeSection : narrow ? 12.5f : th.sizeBody;
  ui::Column col(f, {.minWidth = 0, .gap = narrow ? 10.f : 14.f});
  {
    ui::Row head(f, {.minWidth = 0, .gap = narrow ? 6.f : 8.f, .align = Align::Center});
    ui::Text(f, it.Label, {.size = labelSize, .weight = 600, .color = p.text, .singleLine = true})
        .MinWidth(0)
        .Grow(1)
        .Shrink(1);
    ui::Row pill(f, {.shrink = 0, .padding = {2, 8}, .align = Align::Center, .background = p.chip, .radius = 6});
    ui::Text(f, tr(state), {.size = 10.5f, .weight = 550, .color = p.muted, .noWrap = true});
  }
  const int64_t nums[3] = {s.days, s.hours, s.minutes};
  const char* units[3] = {"天", "时", "分"};
  // In a narrow card the three columns grow to share the width and may shrink below their text;
  // otherwise each has a minimum width and the row takes fixed gaps.
  if (narrow) {
    ui::Row units3(f, {.minWidth = 0, .fillWidth = true, .gap = 4, .align = Align::Center});
    for (int k = 0; k < 3; k++) {
      if (k > 0) ui::Box(f, {.width = 1, .height = 22, .shrink = 0, .background = p.hairline});
      ui::Column u(f, {.minWidth = 0, .grow = 1, .gap = 1, .align = Align::Center});
      ui::Text(f, format("%d", nums[k]),
               {.size = 17, .weight = 350, .color = p.text, .tabular = true, .letterSpacing = -0.5f, .singleLine = true})
          .MinWidth(0);
      ui::Text(f, tr(units[k]), {.size = 10.5f, .color = p.muted, .noWrap = true});
    }
  } else {
    const float gap = full ? 24 : 14, minW = full ? 72 : 48, size = full ? 38 : 26, sepH = full ? 34 : 26;
    ui::Row units3(f, {.gap = gap, .align = Align::Center});
    for (int k = 0; k < 3; k++) {
      if (k > 0) ui::Box(f, {.width = 1, .height = sepH, .shrink = 0, .background = p.hairline});
      ui::Column u(f, {.minWidth = minW, .gap = 2, .align = Align::Center});
      ui::Text(f, format("%d", nums[k]),
               {.size = size, .weight = 350, .color = p.text, .tabular = true, .letterSpacing = -0.8f, .noWrap = true});
      ui::Text(f, tr(units[k]), {.size = th.sizeCaption, .color = p.muted, .noWrap = true});
    }
  }
  // The bar needs a Start that reads and lies before the target. Failing that, the target's date
  // is shown, in a compact card just when there is a note to go with it.
  if (const auto pct = elapsed(it, *target, now, loc)) {
    const engine::ProgressBar bar{
        .Items = {{.Name = narrow ? shortDateRange(it.Start, it.Target) : it.Start + " → " + it.Target,
                   .Value = *pct, .Color = it.Color, .To = it.To}},
        .Style = {.Style = it.Style.empty() ? "solid" : it.Style, .Height = 5}};
    progressBarView(f, &bar, 1);
  } else if (!it.Note.empty() || full) {
    ui::Text(f, dateOf(*target, loc) + (it.Note.empty() ? "" : " · " + it.Note),
             {.size = th.sizeCaption, .color = p.muted, .singleLine = true})
        .MinWidth(0);
  }
}

// Gives the largest useful unit, rounded down: 1 day and 23 hours left shows 1 day. An unreadable
// target gives a dash, so its row still appears in the list.
std::string chipText(const engine::CountdownItem& it, Clock::time_point now, location loc) {
  const auto target = parseTargetTime(it.Target, loc);
  if (!target) return "—";
  const countdownSpan s = countdownParts(now, *target);
  if (!s.past) {
    // Under an hour left is shown as 1, so the chip does not claim 0 hours while time remains.
    if (s.days == 0) return format(tr("%d 小时"), s.hours == 0 ? 1 : s.hours);
    return format(tr("剩 %d 天"), s.days);
  }
  // Less than a full day after the target still counts as today.
  if (s.days >= 1) return format(tr("已过 %d 天"), s.days);
  return tr("今天");
}

void list(ui::Frame& f, const std::vector<engine::CountdownItem>& items, size_t wanted, Clock::time_point now,
          location loc, float room) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  ui::Column col(f, {.minWidth = 0, .gap = 8});
  // wanted is the count after the caller's limit; the fit may lower it further for the given room.
  // Its last argument matches the column's gap of 8, so change both together.
  rowFit fit(f, wanted, items.size(), room, 8);
  const size_t shown = fit.shown();
  for (size_t i = 0; i < shown; i++) {
    const engine::CountdownItem& it = items[i];
    const Color c = adaptAccentColor(p.dark, colortheme::Parse(it.Color).value_or(p.accent));
    ui::Column block(f, {.key = format("cd-%d", i), .minWidth = 0, .gap = 4});
    fit.row(i, block);
    {
      ui::Row r(f, {.minWidth = 0, .gap = 8, .align = Align::Center});
      ui::Box(f, {.width = 6, .height = 18, .shrink = 0, .background = c, .radius = 3});
      {
        ui::Column text(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 1, .clip = true});
        ui::Text(f, it.Label, {.size = th.sizeSmall, .weight = 550, .singleLine = true}).MinWidth(0);
        ui::Text(f, it.Target + (it.Note.empty() ? "" : " · " + it.Note),
                 {.size = th.sizeCaption, .color = p.faint, .singleLine = true})
            .MinWidth(0);
      }
      chip(f, chipText(it, now, loc), adaptTextColor(p.dark, c), c.Alpha(0.14f));
    }
    const auto target = parseTargetTime(it.Target, loc);
    // The bar is left out when the target does not read or elapsed has no share to give; the row's
    // texts and chip stay.
    if (const auto pct = target ? elapsed(it, *target, now, loc) : std::nullopt) {
      const engine::ProgressBar bar{.Items = {{.Value = *pct, .Max = 100, .Color = it.Color, .To = it.To}},
                                    .Style = {.Style = it.Style.empty() ? "solid" : it.Style, .Height = 4,
                                              .HideLabel = true}};
      progressBarView(f, &bar, 1);
    }
  }
  // Counts against the full list, so items cut by the limit and by the room are both included: of
  // 10 items with a limit of 5 and 3 that fit, 7 are reported.
  if (shown < items.size())
    fit.more(ui::Text(f, format(tr("另外 %d 项"), items.size() - shown), {.size = th.sizeCaption, .color = p.muted}));
}

}  // namespace

ui::El countdownView(ui::Frame& f, const std::vector<engine::CountdownItem>& items, Clock::time_point now,
                     location loc, int limit, bool full, float width, float room) {
  const palette p = pal(f);
  if (items.empty()) return ui::Text(f, tr("暂无倒计时"), {.size = f.Theme().sizeSmall, .color = p.muted});
  // A limit of 0 or less means no limit.
  const size_t shown = limit > 0 && size_t(limit) < items.size() ? size_t(limit) : items.size();
  const bool narrow = !full && width > 0 && width < 210;
  // The earliest change among the items within the limit wins: 125 seconds ahead and 30 seconds
  // past give 5.001 and 30.001, so the next frame comes after 5.001. Unreadable targets are passed
  // over, and the wait does not go above 60.
  double wait = 60;
  for (size_t i = 0; i < shown; i++)
    if (const auto t = parseTargetTime(items[i].Target, loc)) wait = std::min(wait, untilNextMinute(now, *t));
  f.RequestFrameIn(wait);
  ui::Column box(f, {.minWidth = 0});
  // The large card needs a list of exactly one item. With a limit of 1 and three items, the list
  // form is used, as it can report the other two.
  if (shown == 1 && items.size() == 1) single(f, items[0], now, loc, full, narrow);
  else list(f, items, shown, now, loc, room);
  return box;
}

}  // namespace vf::render

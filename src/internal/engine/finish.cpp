/*
 * Completes a decoded result with values worked out from what it already holds. For candle charts,
 * finishChart passes the raw ticks to CandlesFrom, which sorts them, finds each one's bucket of
 * local wall-clock time and opens a new candle when the bucket key changes. Labels and candles
 * grow in step, one of each per bucket, so a cut in one list needs the same cut in the other.
 * Calendar results take a separate path: finishCalendar looks up the local day and writes its
 * texts over the result's.
 */
#include "internal/engine/finish.h"

#include <algorithm>
#include <chrono>

#include "internal/base/format.h"
#include "internal/calendar/calendar.h"

namespace vf::engine {

namespace {

using namespace std::chrono;

constexpr int64_t dayPeriod = 86400;
constexpr int64_t weekPeriod = 604800;
constexpr int64_t monthPeriod = -1;

// Rounds down where plain division rounds toward zero, so a time before 1970 falls in the bucket
// that starts before it: floorDiv(-1, 3600) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Bucket {
  int64_t Key = 0;
  int64_t Start = 0;  // seconds since the epoch, read as UTC to give the local wall clock
};

Bucket bucketOf(int64_t tMs, int64_t p, int64_t zoneOffset) {
  // The offset goes in before any division, so that days break at local midnight: at offset 28800,
  // 16:00 UTC already counts as 00:00 of the next day.
  const int64_t s = zoneOffset + tMs / 1000;
  if (p == weekPeriod) {
    // The epoch was a Thursday: three days on, weeks start on Monday.
    const int64_t key = (s + 259200) / weekPeriod;
    // Taking the three days off again gives the Monday itself: s = 345600, Monday 5 January 1970,
    // has key 1 and start 345600.
    return {key, key * weekPeriod - 259200};
  }
  // Months differ in length, so the key and start come from the calendar date and not from a
  // division.
  if (p == monthPeriod) {
    const year_month_day ymd{floor<days>(sys_seconds{seconds{s}})};
    // Numbers the months without a gap at the new year: 2023-12 is 24287 and 2024-01 is 24288.
    const int64_t key = int64_t{static_cast<int>(ymd.year())} * 12 + static_cast<unsigned>(ymd.month()) - 1;
    const sys_seconds start = sys_days{ymd.year() / ymd.month() / 1};
    return {key, start.time_since_epoch().count()};
  }
  const int64_t key = floorDiv(s, p);
  return {key, key * p};
}

std::string labelOf(int64_t start, int64_t p) {
  const sys_seconds t{seconds{start}};
  const auto midnight = floor<days>(t);
  const year_month_day ymd{midnight};
  const hh_mm_ss hms{t - midnight};
  const int y = static_cast<int>(ymd.year());
  const unsigned mo = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
  const auto h = hms.hours().count(), mi = hms.minutes().count(), se = hms.seconds().count();
  // Must come before the comparisons below: monthPeriod is -1, which would pass the p < 60 test
  // and print as a time of day.
  if (p == monthPeriod) return vf::format("%04d-%02d", y, mo);
  if (p >= dayPeriod) return vf::format("%02d-%02d", mo, d);
  if (p >= 3600) return vf::format("%02d-%02d %02d:00", mo, d, h);
  if (p < 60) return vf::format("%02d:%02d:%02d", h, mi, se);
  return vf::format("%02d-%02d %02d:%02d", mo, d, h, mi);
}

std::vector<Stat> calendarStats(std::string_view lang, const calendar::Day& d) {
  const bool en = lang == "en";
  const std::string none = "—";
  const std::string lunar = d.LunarDate(lang);
  std::vector<Stat> stats;
  stats.push_back({en ? "Lunar" : "农历", lunar.empty() ? none : lunar, d.HasLunar ? d.YearStemBranch(lang) : ""});
  stats.push_back({en ? "Zodiac" : "生肖", d.HasLunar ? d.Zodiac(lang) : none, ""});
  // The value shows the first holiday and the sub text the second; further ones are not shown.
  stats.push_back({en ? "Holiday" : "节日", d.Holidays.empty() ? none : d.Holidays[0].Name(lang),
                   d.Holidays.size() >= 2 ? d.Holidays[1].Name(lang) : ""});
  return stats;
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<Candle>> CandlesFrom(const std::vector<Point>& ticks,
                                                                     int64_t period, int64_t zoneOffset) {
  std::vector<Point> sorted = ticks;
  // Stability matters because the first tick of a bucket sets the open and the last one the close,
  // also among ticks of equal time.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.T < b.T; });
  const int64_t p = period == 0 ? dayPeriod : period;

  std::vector<std::string> labels;
  std::vector<Candle> candles;
  int64_t lastKey = 0;
  for (const Point& tick : sorted) {
    const Bucket b = bucketOf(tick.T, p, zoneOffset);
    // Key 0 is a real bucket, so lastKey means nothing until a candle exists. Sorted ticks keep a
    // bucket's ticks together, and comparing with the last key is enough. A bucket without ticks
    // gets no candle.
    if (!candles.empty() && lastKey == b.Key) {
      Candle& c = candles.back();
      c.H = std::max(c.H, tick.V);
      c.L = std::min(c.L, tick.V);
      c.C = tick.V;
      continue;
    }
    candles.push_back({tick.V, tick.V, tick.V, tick.V});
    labels.push_back(labelOf(b.Start, p));
    lastKey = b.Key;
  }
  return {std::move(labels), std::move(candles)};
}

void finishChart(std::optional<Chart>& chart, int64_t zoneOffset) {
  if (!chart || chart->Type != "candle" || chart->Ticks.empty() || !chart->Candles.empty()) return;
  auto [labels, candles] = CandlesFrom(chart->Ticks, chart->Period, zoneOffset);
  // A limit of zero or less keeps every candle. Otherwise the oldest go: 10 candles with a limit
  // of 3 lose the first 7, and their labels with them.
  if (chart->Limit > 0 && static_cast<size_t>(chart->Limit) < candles.size()) {
    const auto drop = static_cast<std::ptrdiff_t>(candles.size() - static_cast<size_t>(chart->Limit));
    candles.erase(candles.begin(), candles.begin() + drop);
    labels.erase(labels.begin(), labels.begin() + drop);
  }
  chart->Candles = std::move(candles);
  chart->Labels = std::move(labels);
  if (!chart->Labels.empty()) chart->XLabels = {chart->Labels.front(), chart->Labels.back()};
}

void finishCalendar(engine::Result& r, const RenderInput& in) {
  if (!r.Chart || r.Chart->Type != "calendar") return;
  const std::string lang = in.Lang == "en" ? "en" : "zh";
  const calendar::Day d = calendar::Lookup(in.Now.At, in.Now.Offset);
  if (r.Title.empty()) r.Title = lang == "en" ? "Calendar" : "日历";
  // The big value, subtitle and stats replace whatever the result held; only the title and layout
  // give way to existing ones.
  r.Big = std::to_string(static_cast<unsigned>(d.Date.day()));
  r.Sub = d.Headline(lang);
  r.Stats = calendarStats(lang, d);
  if (!r.Layout) {
    engine::Layout layout;
    layout.Legend = "hide";
    r.Layout = layout;
  }
}

}  // namespace vf::engine

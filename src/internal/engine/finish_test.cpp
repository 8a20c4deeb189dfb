/*
 * Checks the finishing steps from the grouping of ticks up to whole results decoded from JSON. The
 * CandlesFrom tests build points directly from calendar times, while the finishChart and
 * finishCalendar tests decode a text first and then inspect the changed result. Candles and stats
 * are flattened to short strings, so that one matcher covers their content, number and order.
 * Results that should stay untouched are compared as JSON with a fresh decoding of the same text.
 */
#include "internal/engine/finish.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/base/format.h"
#include "internal/engine/decode_test_util.h"

namespace vf::engine {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;

int64_t ms(sys_seconds t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }
sys_seconds at(year_month_day d, int h = 0, int m = 0, int s = 0) {
  return sys_days{d} + hours{h} + minutes{m} + seconds{s};
}

// Open, high, low and close, in that order: "1/5/1/3" opened at 1, peaked at 5, bottomed at 1 and
// closed at 3.
std::string show(const Candle& c) {
  return vf::format("%g/%g/%g/%g", c.O, c.H, c.L, c.C);
}
std::vector<std::string> shown(const std::vector<Candle>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(show(c));
  return out;
}

TEST(CandlesFrom, SortsStablyAndGroups) {
  const int64_t t0 = ms(at(2024y / March / 1, 10, 0, 5)), t1 = ms(at(2024y / March / 1, 10, 0, 40));
  const int64_t t2 = ms(at(2024y / March / 1, 10, 1, 0));
  // Equal times keep their order: 1 opens, not 2.
  const std::vector<Point> ticks = {{t2, 7}, {t1, 5}, {t0, 1}, {t0, 2}, {t1, 3}};
  auto [labels, candles] = CandlesFrom(ticks, 60, 0);
  EXPECT_THAT(labels, ElementsAre("03-01 10:00", "03-01 10:01"));
  EXPECT_THAT(shown(candles), ElementsAre("1/5/1/3", "7/7/7/7"));
}

TEST(CandlesFrom, BucketsAndLabels) {
  const int64_t cst = 8 * 3600;
  // The labels also fix how many buckets the times fall into: two times with one label share a
  // candle. In "month by local date", 16:30 UTC on 31 January is 00:30 on 1 February eight hours
  // east, hence "2024-02". In "before 1970", second -1 has hour key -1 and so starts at -3600,
  // which is 23:00 on 31 December.
  struct Case {
    const char* name;
    std::vector<sys_seconds> times;
    int64_t period, offset;
    std::vector<std::string> labels;
  } cases[] = {
      // A day in China: 15:59 and 16:00 UTC are two local dates.
      {"day", {at(2024y / March / 1, 15, 59), at(2024y / March / 1, 16, 0)}, 0, cst, {"03-01", "03-02"}},
      {"day in UTC", {at(2024y / March / 1, 15, 59), at(2024y / March / 1, 16, 0)}, 86400, 0, {"03-01"}},
      // Sunday 23:59 local belongs to the week from Monday 01-01; Monday 00:00 starts the next.
      {"week",
       {at(2024y / January / 7, 15, 59), at(2024y / January / 7, 16, 0)},
       604800,
       cst,
       {"01-01", "01-08"}},
      {"month", {at(2024y / January / 31, 12), at(2024y / February / 1)}, -1, 0, {"2024-01", "2024-02"}},
      {"month by local date", {at(2024y / January / 31, 16, 30)}, -1, cst, {"2024-02"}},
      {"hour", {at(2024y / March / 1, 10, 30, 15)}, 3600, 0, {"03-01 10:00"}},
      {"five minutes", {at(2024y / March / 1, 10, 32, 15)}, 300, 0, {"03-01 10:30"}},
      {"seconds", {at(2024y / March / 1, 10, 32, 15)}, 30, 0, {"10:32:00"}},
      // Before the epoch the bucket still starts at or before the tick.
      {"before 1970", {sys_seconds{seconds{-1}}}, 3600, 0, {"12-31 23:00"}},
  };
  for (const auto& c : cases) {
    std::vector<Point> ticks;
    for (auto t : c.times) ticks.push_back({ms(t), 1});
    EXPECT_EQ(CandlesFrom(ticks, c.period, c.offset).first, c.labels) << c.name;
  }
}

TEST(FinishChart, BuildsFromTicksOnly) {
  std::string ticks;
  // One tick an hour from 00:00 to 09:00 with the values 1 to 10, so each hourly candle holds a
  // single value and the limit of 3 leaves 8, 9 and 10.
  for (int i = 0; i < 10; ++i) {
    ticks += vf::format("%s{\"t\": %d, \"v\": %d}", i ? "," : "", ms(at(2024y / March / 1, i)), i + 1);
  }
  // The "old" label is there to show that labels sent along with ticks are replaced, not added to.
  Result r = DecodeResult(R"({"chart": {"type": "candle", "period": 3600, "limit": 3, "labels": ["old"], "ticks": [)" +
                    ticks + "]}}");
  finishChart(r.Chart, 0);
  EXPECT_THAT(shown(r.Chart->Candles), ElementsAre("8/8/8/8", "9/9/9/9", "10/10/10/10"));
  EXPECT_THAT(r.Chart->Labels, ElementsAre("03-01 07:00", "03-01 08:00", "03-01 09:00"));
  EXPECT_THAT(r.Chart->XLabels, ElementsAre("03-01 07:00", "03-01 09:00"));

  // With a single candle, the first and the last x label are the same text. The label has the form
  // of a day, the grouping used for a period of 0.
  Result one = DecodeResult(R"({"chart": {"type": "candle", "ticks": [{"t": 0, "v": 1}]}})");
  finishChart(one.Chart, 0);
  EXPECT_THAT(one.Chart->XLabels, ElementsAre("01-01", "01-01"));
}

TEST(FinishChart, LeavesOtherChartsAlone) {
  // Each text fails a different condition of finishChart: candles already present, no ticks,
  // another chart type, and no chart at all.
  const char* unchanged[] = {
      R"({"chart": {"type": "candle", "labels": ["a"], "candles": [{"o": 1, "h": 1, "l": 1, "c": 1}],
          "ticks": [{"t": 0, "v": 5}]}})",
      R"({"chart": {"type": "candle", "labels": ["a"]}})",
      R"({"chart": {"type": "line", "ticks": [{"t": 0, "v": 5}]}})",
      R"({"big": "1"})",
  };
  for (const char* text : unchanged) {
    Result r = DecodeResult(text);
    finishChart(r.Chart, 0);
    // finishChart works in place, so the expected side is decoded anew from the same text.
    EXPECT_EQ(r.toJson(), DecodeResult(text).toJson()) << text;
  }
}

RenderInput inputAt(sys_seconds t, int offset, std::string lang) {
  RenderInput in;
  // The zone goes into Now as well as TZOffset; finishCalendar reads the one in Now.
  in.Now = ZonedTime{t, offset};
  in.TZOffset = offset;
  in.Lang = std::move(lang);
  return in;
}

std::vector<std::string> stats(const Result& r) {
  std::vector<std::string> out;
  // An empty sub text leaves a trailing slash, as in "生肖=龙/".
  for (const auto& s : r.Stats) out.push_back(s.Label + "=" + s.Value + "/" + s.Sub);
  return out;
}

TEST(FinishCalendar, FillsFromTheDayOfTheRun) {
  // 20:00 UTC on 02-09 is already the lunar new year in China.
  Result r = DecodeResult(R"({"title": "Mine", "big": "x", "sub": "y", "chart": {"type": "calendar"},
                        "stats": [{"label": "old", "value": "", "sub": ""}]})");
  // Eight hours on, 20:00 on 9 February is 04:00 on the 10th, so the big value must be 10 and not
  // 9.
  finishCalendar(r, inputAt(at(2024y / February / 9, 20), 8 * 3600, "zh"));
  EXPECT_EQ(r.Title, "Mine");
  // The title survived because it was not empty, but "x", "y" and the "old" stat are overwritten.
  EXPECT_EQ(r.Big, "10");
  EXPECT_EQ(r.Sub, "春节 · 正月初一");
  EXPECT_THAT(stats(r), ElementsAre("农历=正月初一/甲辰", "生肖=龙/", "节日=春节/"));
  ASSERT_TRUE(r.Layout);
  EXPECT_EQ(r.Layout->toJson(), Json::parse(R"({"legend": "hide"})"));

  // Here the title is missing and gets the English default, while the layout is present and must
  // come through without a "legend" added.
  Result en = DecodeResult(R"({"chart": {"type": "calendar"}, "layout": {"stats": "top"}})");
  finishCalendar(en, inputAt(at(2010y / February / 14, 12), 0, "en"));
  EXPECT_EQ(en.Title, "Calendar");
  EXPECT_EQ(en.Big, "14");
  EXPECT_EQ(en.Sub, "Spring Festival · 1st month 1st");
  // Two holidays fall on this date: the first becomes the value and the second the sub text.
  EXPECT_THAT(stats(en), ElementsAre("Lunar=1st month 1st/Geng-Yin", "Zodiac=Tiger/",
                                     "Holiday=Spring Festival/Valentine's Day"));
  EXPECT_EQ(en.Layout->toJson(), Json::parse(R"({"stats": "top"})"));
}

TEST(FinishCalendar, BeforeTheLunarRange) {
  Result r = DecodeResult(R"({"chart": {"type": "calendar"}})");
  finishCalendar(r, inputAt(at(1900y / January / 15), 0, "fr"));  // anything but "en" is Chinese
  EXPECT_EQ(r.Title, "日历");
  EXPECT_EQ(r.Big, "15");
  EXPECT_EQ(r.Sub, "周一");
  // Without a lunar date the lunar and zodiac values become dashes and the year's sub text stays
  // empty. The day number and weekday do not depend on it and are still filled.
  EXPECT_THAT(stats(r), ElementsAre("农历=—/", "生肖=—/", "节日=—/"));
}

TEST(FinishCalendar, LeavesOtherResultsAlone) {
  // The empty title in the second text would be filled if the chart type were not tested first.
  for (const char* text : {R"({"big": "1"})", R"({"chart": {"type": "line"}, "title": ""})"}) {
    Result r = DecodeResult(text);
    finishCalendar(r, inputAt(at(2024y / February / 10), 0, "zh"));
    EXPECT_EQ(r.toJson(), DecodeResult(text).toJson()) << text;
  }
}

}  // namespace
}  // namespace vf::engine

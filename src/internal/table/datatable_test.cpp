/*
 * Checks the table model against literal rows: how columns are typed, how a metric series becomes
 * rows and comes back, what a card holds, and how minutes and decimals are written. Expected times
 * come from ms, which works in local time just as the texts under test do, so both sides shift
 * together with the machine's zone. Interface texts pass through chinese or english, which play
 * the part of the application's translator. Series go through pairs before they are compared. The
 * tests share no state and can run in any order.
 */
#include <utility>

#include <gtest/gtest.h>

#include "internal/base/format.h"
#include "internal/table/datatable.h"

namespace vf::table {
namespace {

// The Chinese text is itself the lookup key, so returning it unchanged is the whole translation.
std::string chinese(std::string_view s) { return std::string(s); }
// A text without an entry comes back as it is.
std::string english(std::string_view s) {
  if (s == "时间") return "Time";
  if (s == "体重") return "Weight";
  if (s == "金价") return "Gold";
  if (s == "元/克") return "CNY/g";
  if (s == "%d 行 · %d 列") return "%d rows · %d cols";
  return std::string(s);
}

// The result is dereferenced unchecked, so the arguments must form a time that LocalTime accepts.
int64_t ms(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return LocalTime(y, mo, d, h, mi, s)->UnixMs();
}

// Points as (time, value) pairs, so that gtest can compare and print them.
std::vector<std::pair<int64_t, double>> pairs(const std::vector<Point>& points) {
  std::vector<std::pair<int64_t, double>> out;
  for (const Point& p : points) out.emplace_back(p.T, p.V);
  return out;
}

TEST(KindOfColumnTest, NeedsSixtyPercent) {
  // Each cell becomes a row of its own, so index 0 is the only column.
  auto col = [](std::vector<std::string> cells) {
    std::vector<Row> rows;
    for (auto& c : cells) rows.push_back({c});
    return rows;
  };
  // Five numbers in ten cells are 50 %, below the share a kind needs; the next case has six in
  // ten, which is exactly enough.
  EXPECT_EQ(kindOfColumn(col({"1", "2", "3", "4", "5", "a", "b", "c", "d", "e"}), 0), column{});
  EXPECT_EQ(kindOfColumn(col({"1", "2", "3", "4", "5", "6", "a", "b", "c", "d"}), 0),
            (column{.numeric = true}));
  // The blank cell is left out of the count: two dates among three non-empty cells are about 67 %.
  EXPECT_EQ(kindOfColumn(col({"2024-01-05", "2024/1/6", "x", ""}), 0), (column{.dates = true}));
  EXPECT_EQ(kindOfColumn(col({"20240105", "20240106"}), 0), (column{.numeric = true, .dates = true}));
  EXPECT_EQ(kindOfColumn(col({"nan", "inf"}), 0), (column{.numeric = true}));
  // With no non-empty cell there is nothing to judge, so neither kind is set; an index past every
  // row ends the same way.
  EXPECT_EQ(kindOfColumn(col({"", " "}), 0), column{});
  EXPECT_EQ(kindOfColumn(col({"1"}), 3), column{});
}

TEST(BoundTableTest, ColumnsFollowMetricAndUnit) {
  EXPECT_EQ(BoundColumns("weight", "kg", chinese), (std::vector<std::string>{"时间", "体重（kg）"}));
  EXPECT_EQ(BoundColumns("weight", "斤", english), (std::vector<std::string>{"Time", "Weight（斤）"}));
  // The unit argument matters for weight only; here 斤 is ignored.
  EXPECT_EQ(BoundColumns("gold", "斤", chinese), (std::vector<std::string>{"时间", "金价（元/克）"}));
  EXPECT_EQ(BoundColumns("steps", "kg", english), (std::vector<std::string>{"Time", "Gold（CNY/g）"}));
  EXPECT_EQ(TableIcon("weight"), "scale");
  EXPECT_EQ(TableIcon("gold"), "coins");
  // An empty metric name counts as no metric.
  EXPECT_EQ(TableIcon(""), "file-spreadsheet");
  EXPECT_EQ(TableIcon(std::nullopt), "file-spreadsheet");
}

TEST(BoundTableTest, RowsAndPointsRoundTripInJin) {
  const std::vector<Point> stored = {{ms(2024, 1, 5, 8, 30, 45), 60.123},
                                     {ms(2024, 1, 5, 8, 30, 10), 60.5},
                                     {ms(2024, 1, 4, 7, 0), 3}};
  // 60.123 doubles to 120.246 and is written as 120.25. The rows keep the order of the series;
  // sorting happens only on the way back.
  auto rows = BoundRows(stored, "weight", "斤");
  EXPECT_EQ(rows, (std::vector<Row>{{"2024-01-05 08:30", "120.25"},
                                    {"2024-01-05 08:30", "121"},
                                    {"2024-01-04 07:00", "6"}}));
  // Saved unchanged: seconds are gone, 斤 halves, same minutes stay apart, time order.
  auto back = PointsOf(rows, "weight", "斤");
  EXPECT_EQ(back.Skipped, 0);
  // 120.25 halves to 60.125, not the stored 60.123, because the text held two decimals. The two
  // 08:30 points tie on time, and the stable sort leaves 60.125 first.
  EXPECT_EQ(pairs(back.Points), pairs({{ms(2024, 1, 4, 7, 0), 3},
                                       {ms(2024, 1, 5, 8, 30), 60.125},
                                       {ms(2024, 1, 5, 8, 30), 60.5}}));
  // Other metrics and units are not converted.
  EXPECT_EQ(BoundRows({{ms(2024, 1, 5), 1.005}}, "gold", "斤"),
            (std::vector<Row>{{"2024-01-05 00:00", "1"}}));
}

TEST(BoundTableTest, PointsOfSkipsRowsThatDoNotRead) {
  auto got = PointsOf({{"2024-01-06", "2"}, {" ", ""}, {}, {"x", "1"}, {"2024-01-05"},
                       {"2024-01-05 10:00", "$1,000"}},
                      "gold", "kg");
  // The two are "x", which is no time, and the lone date without a value. The blank row and the
  // empty row are passed over without being counted.
  EXPECT_EQ(got.Skipped, 2);
  // A date without a time reads as midnight, and "$1,000" reads as 1000.
  EXPECT_EQ(pairs(got.Points), pairs({{ms(2024, 1, 5, 10), 1000}, {ms(2024, 1, 6), 2}}));
}

TEST(TableCardTest, EmptyTable) {
  Card c = TableCard({"a"}, {}, chinese);
  EXPECT_EQ(c.Big, "—");
  EXPECT_EQ(c.Sub, "还没有数据");
  EXPECT_FALSE(c.Chart);
}

TEST(TableCardTest, DatedTablePlotsInDateOrder) {
  Card c = TableCard({"日期", "数值"},
                     {{"2024-01-03", "3"}, {"2024-01-01", "1.004"}, {"2024-01-02", "x"}}, chinese);
  ASSERT_TRUE(c.Chart);
  ASSERT_EQ(c.Chart->Series.size(), 1u);
  EXPECT_EQ(c.Chart->Series[0].Name, "数值");
  EXPECT_EQ(c.Chart->Series[0].Color, "#3B82F6");
  // In date order the "x" of 2024-01-02 follows 1.004 and repeats it; the point keeps its third
  // decimal.
  EXPECT_EQ(c.Chart->Series[0].Points, (std::vector<double>{1.004, 1.004, 3}));
  EXPECT_EQ(c.Chart->Labels, (std::vector<std::string>{"2024-01-01", "2024-01-02", "2024-01-03"}));
  // The axis gets just the first and the last label.
  EXPECT_EQ(c.Chart->XLabels, (std::vector<std::string>{"2024-01-01", "2024-01-03"}));
  // The last value is taken after sorting, so it is the 3 of the first row given.
  EXPECT_EQ(c.Big, "3");
  EXPECT_EQ(c.Sub, "2024-01-03 · 3 行 · 2 列");
}

TEST(TableCardTest, ChoosesLabelAndSeriesColumns) {
  // A numeric first column is plotted and points are numbered.
  Card numbered = TableCard({"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}}, english);
  ASSERT_TRUE(numbered.Chart);
  EXPECT_EQ(numbered.Chart->Series.size(), 1u);
  EXPECT_EQ(numbered.Chart->Labels, (std::vector<std::string>{"1", "2", "3"}));
  // Without a label column the text holds the sizes alone, with no label in front.
  EXPECT_EQ(numbered.Sub, "3 rows · 2 cols");

  // One text column and six numeric ones: the first four, coloured in turn.
  Card many = TableCard({"name", "n1", "n2", "n3", "n4", "n5", "n6"},
                        {{"a", "1", "2", "3", "4", "5", "6"}}, english);
  ASSERT_TRUE(many.Chart);
  ASSERT_EQ(many.Chart->Series.size(), 4u);
  EXPECT_EQ(many.Chart->Series[3].Name, "n4");
  EXPECT_EQ(many.Chart->Series[3].Color, "#8B5CF6");
  // A single row has no separate first and last label, so the axis stays empty.
  EXPECT_TRUE(many.Chart->XLabels.empty());
  // All seven columns are counted, although four are plotted.
  EXPECT_EQ(many.Sub, "a · 1 rows · 7 cols");

  // Gaps repeat the previous value; a series opening with a gap takes its first number.
  Card gaps = TableCard({"k", "v"}, {{"a", "x"}, {"b", "5"}, {"c", "y"}, {"d", "7"}, {"e", "8"}}, english);
  ASSERT_TRUE(gaps.Chart);
  // 5, 7 and 8 are three numbers in five cells, exactly 60 %, so the column is still plotted in
  // spite of its two gaps.
  EXPECT_EQ(gaps.Chart->Series[0].Points, (std::vector<double>{5, 5, 5, 7, 8}));

  // Only date columns are numeric: row count, no chart.
  Card dates = TableCard({"d"}, {{"20240105"}, {"20240106"}}, english);
  EXPECT_FALSE(dates.Chart);
  EXPECT_EQ(dates.Big, "2");
  EXPECT_EQ(dates.Sub, "2 rows · 1 cols");
}

TEST(TableCardTest, PlotsTheLatestRowsOnly) {
  std::vector<Row> rows;
  for (int i = 0; i < 500; ++i) {
    // Stored out of order: the latest dates sit at the start.
    const int day = (i + 260) % 500;
    // i from 0 to 239 gives days 260 to 499, and i = 240 wraps round to day 0. The day number is
    // also the value, which shows below which rows were kept. 1 + day runs far past 31, so
    // LocalTime has to roll it over into later months.
    rows.push_back({FormatTime(*LocalTime(2020, 1, 1 + day)), format("%d", day)});
  }
  rows.push_back({"not a date", "-1"});  // sorts first, so it is cut
  Card c = TableCard({"t", "v"}, rows, chinese);
  ASSERT_TRUE(c.Chart);
  ASSERT_EQ(c.Chart->Labels.size(), 240u);
  // Sorting has to come before the cut: the last 240 rows as stored hold days 21 to 239 and the
  // undated row.
  EXPECT_EQ(c.Chart->Series[0].Points.front(), 260);
  EXPECT_EQ(c.Chart->Series[0].Points.back(), 499);
  EXPECT_EQ(c.Big, "499");
}

TEST(DataTableTextTest, MinuteAndTwoDecimals) {
  // Seconds and milliseconds are cut off, not rounded up: 08:30:45.999 stays 08:30.
  EXPECT_EQ(MinuteText(ms(2024, 1, 5, 8, 30, 45) + 999), "2024-01-05 08:30");
  EXPECT_EQ(TwoDecimals(12.5), "12.5");
  EXPECT_EQ(TwoDecimals(3), "3");
  EXPECT_EQ(TwoDecimals(2.675), "2.68");  // 267.49999... × 100 rounds to 267.5 first
  // -1.005 × 100 is slightly above -100.5 in binary, so it rounds to -100, and the zero decimals
  // are dropped.
  EXPECT_EQ(TwoDecimals(-1.005), "-1");
  // -0.125 is exact in binary, so -12.5 is a true half and goes away from zero to -13.
  EXPECT_EQ(TwoDecimals(-0.125), "-0.13");
  EXPECT_EQ(BuiltinTables[0].ID, "weight-data");
  EXPECT_EQ(BuiltinTables[1].Metric, "gold");
}

}  // namespace
}  // namespace vf::table

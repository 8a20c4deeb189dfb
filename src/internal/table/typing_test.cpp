/*
 * Pins down how table cells are typed: cell text goes through Number or Time, times go back to
 * text through FormatTime, and Header decides whether a first row names the columns. Most tests
 * walk a table of cases, with SCOPED_TRACE naming the failing one. An empty optional as the
 * expected value means the cell must be refused.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "internal/table/table.h"
#include "internal/table/table_internal.h"

namespace vf::table {
namespace {

TEST(NumberTest, ReadsPlainAndCleanedForms) {
  struct Case {
    std::string_view cell;
    std::optional<double> want;
  };
  // A percent sign is dropped without scaling, so "12%" is 12, not 0.12, and commas go without a
  // check of their grouping, so "1,2,3" is 123. A space after the currency sign or a minus before
  // it refuses the cell. The space literal is split before 42 because a hex escape would otherwise
  // take those digits in.
  const Case cases[] = {
      {" 1e3 ", 1000},
      {"-2.5", -2.5},
      {"+.5", 0.5},
      {"0x1p-2", 0.25},
      {"\xE3\x80\x80" "42\xC2\xA0", 42},  // ideographic and no-break spaces around
      {"Infinity", HUGE_VAL},
      {"-inf", -HUGE_VAL},
      {"￥12", 12},
      {"¥12", 12},
      {"$$5", 5},
      {"€£3", 3},
      {"5%%", 5},
      {"12%", 12},
      {"$1,234.50", 1234.5},
      {"1,2,3", 123},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"¥ 12", std::nullopt},
      {"-$5", std::nullopt},
      {"1_000", std::nullopt},
      {"0x10", std::nullopt},  // a hex mantissa needs its exponent
      {"1e", std::nullopt},
      {"+nan", std::nullopt},
      {"1e400", std::nullopt},
      {"abc", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(Number(c.cell), c.want);
  }
  // NaN is unequal even to itself, so it can't sit in the table above.
  auto nan = Number("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  EXPECT_EQ(Number("1e-400"), 0.0);  // underflow is zero, not an error
}

TEST(TimeTest, MatchesPatternsInOrder) {
  struct Case {
    std::string_view cell;
    // Seconds, fractions and offsets don't show in this text, so the next test checks them through
    // UnixMs.
    std::optional<std::string_view> shown;  // FormatTime of the result
  };
  // The day must exist: February 29 passes in 2024 but not in 2023. A "T" form without an offset
  // is refused.
  const Case cases[] = {
      {"2024-01-05 08:30:15", "2024-01-05 08:30"},
      {"2024-01-05 8:30", "2024-01-05 08:30"},
      {"2024-01-05", "2024-01-05"},
      {"2024-1-5", "2024-01-05"},
      {"2024-1-5 23:59", "2024-01-05 23:59"},
      {"2024/1/5 8:30:15.25", "2024-01-05 08:30"},
      {"2024/12/31 00:00", "2024-12-31"},
      {"2024/1/5", "2024-01-05"},
      {"2024.1.5", "2024-01-05"},
      {"20240105", "2024-01-05"},
      {"2024-02-29", "2024-02-29"},
      {"2024-01-05T08:30:00+08:00", "2024-01-05 08:30"},
      {"2024-01-05T08:30:00,5Z", "2024-01-05 08:30"},
      {" 2024-01-05 ", "2024-01-05"},
      {"24-01-05", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01-05 24:00", std::nullopt},
      {"2024-01-05 08:60", std::nullopt},
      {"2024-01-05 08:3", std::nullopt},
      {"2024-1-05 08:30:00", std::nullopt},
      {"2024/1/123", std::nullopt},
      {"2024-1-5x", std::nullopt},
      {"2024-01-05T08:30:00", std::nullopt},
      {"2024-1-5 ", "2024-01-05"},
      {"2024-1-", std::nullopt},  // shorter than 8 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    auto t = Time(c.cell);
    // ASSERT rather than EXPECT, so a mismatch ends the test before an empty shown is dereferenced
    // below.
    ASSERT_EQ(t.has_value(), c.shown.has_value());
    if (t) {
      EXPECT_EQ(FormatTime(*t), *c.shown);
    }
  }
}

TEST(TimeTest, KeepsAnExplicitOffsetAndReadsLocalOtherwise) {
  auto t = Time("2024-01-05T08:30:00+08:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->UnixMs(), 1704414600000);  // 00:30 UTC
  EXPECT_EQ(t->Offset, 8 * 3600);
  auto z = Time("2024-01-05T00:30:00Z");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->UnixMs(), 1704414600000);
  // The same instant as t, which shows as 08:30: each time is formatted at its own offset.
  EXPECT_EQ(FormatTime(*z), "2024-01-05 00:30");

  auto local = Time("2024/1/5 8:30:15.25");
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->Offset);
  // The expected value is built with LocalTime, not written as a constant, so it holds in any time
  // zone; .25 adds 250 ms.
  EXPECT_EQ(local->UnixMs(), LocalTime(2024, 1, 5, 8, 30, 15)->UnixMs() + 250);
  // Eight digits are a time too; callers that try Number first see a number.
  EXPECT_EQ(Time("20240105"), LocalTime(2024, 1, 5));
}

TEST(FormatTimeTest, ShowsMinutesUnlessMidnight) {
  EXPECT_EQ(FormatTime(*LocalTime(2024, 1, 5)), "2024-01-05");
  EXPECT_EQ(FormatTime(*LocalTime(2024, 1, 5, 9, 5)), "2024-01-05 09:05");
  // Seconds are not printed but still count as past midnight, so the time part stays.
  EXPECT_EQ(FormatTime(*LocalTime(2024, 1, 5, 0, 0, 30)), "2024-01-05 00:00");
}

TEST(HeaderTest, DecidesWhetherTheFirstRowNamesColumns) {
  struct Case {
    std::string name;
    std::vector<Row> rows;
    std::vector<std::string> columns;
    // Rows left after a header is taken out: two input rows give 1 if the first names columns,
    // otherwise 2.
    size_t dataRows;
  };
  const Case cases[] = {
      {"text names", {{"日期", "数值"}, {"2024-01-05", "3"}}, {"日期", "数值"}, 1},
      {"date and number", {{"2024-01-05", "3"}, {"2024-01-06", "4"}}, {"列 1", "列 2"}, 2},
      {"empty name", {{"Name", "", "Score"}, {"a", "b", "1"}}, {"Name", "列 2", "Score"}, 1},
      {"years and words", {{"2023", "nan", "inf"}, {"x", "y", "z"}}, {"列 1", "列 2", "列 3"}, 2},
      {"blank row", {{"", ""}}, {"列 1", "列 2"}, 1},
      {"no rows", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = Header(c.rows);
    EXPECT_EQ(t.Columns, c.columns);
    EXPECT_EQ(t.Rows.size(), c.dataRows);
  }
}

}  // namespace
}  // namespace vf::table

/*
 * Compares the CSV and JSON writers with exact output text, and the column statistics with whole
 * expected structs. The cases lean on uneven input: short and overlong rows, repeated names, bad
 * bytes and columns close to the numeric threshold.
 */
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/table/table.h"

namespace vf::table {
namespace {

TEST(WriteCSVTest, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(WriteCSV({"a", "b"}, {{"1", "x,y"}, {"2"}}), "a,b\n1,\"x,y\"\n2\n");
  // The first line feed is the empty header. The empty cell leaves two commas side by side, and
  // the U+3000 space at the start of a cell is quoted like an ordinary one.
  EXPECT_EQ(WriteCSV({}, {{" lead", "say \"hi\"", "\\.", "cr\rlf\n", "", "\xE3\x80\x80x", "ok"}}),
            "\n\" lead\",\"say \"\"hi\"\"\",\"\\.\",\"cr\rlf\n\",,\"\xE3\x80\x80x\",ok\n");
  EXPECT_EQ(WriteCSV({}, {}), "\n");
}

TEST(WriteJSONTest, WritesSortedStringObjects) {
  EXPECT_EQ(WriteJSON({"name", "score"}, {{"Ann", "90"}, {"Bob"}}),
            "[\n  {\n    \"name\": \"Ann\",\n    \"score\": \"90\"\n  },\n"
            "  {\n    \"name\": \"Bob\",\n    \"score\": \"\"\n  }\n]");
  // The keys come out sorted, and "extra" has no name to go under.
  EXPECT_EQ(WriteJSON({"b", "a"}, {{"1", "2", "extra"}}),
            "[\n  {\n    \"a\": \"2\",\n    \"b\": \"1\"\n  }\n]");
  EXPECT_EQ(WriteJSON({"k", "k"}, {{"first", "second"}}), "[\n  {\n    \"k\": \"second\"\n  }\n]");
  EXPECT_EQ(WriteJSON({"a"}, {}), "[]");
  EXPECT_EQ(WriteJSON({}, {{"x"}}), "[\n  {}\n]");
  // Angle brackets, the ampersand and U+2028 are written as escapes; the stray 0xFF byte becomes
  // U+FFFD.
  EXPECT_EQ(WriteJSON({"<a>"}, {{"x&y\xE2\x80\xA8\xFF"}}),
            "[\n  {\n    \"\\u003ca\\u003e\": \"x\\u0026y\\u2028\xEF\xBF\xBD\"\n  }\n]");
}

TEST(SummarizeColumnTest, CountsAndJudgesNumericColumns) {
  struct Case {
    std::string name;
    std::vector<Row> rows;
    int64_t index;
    ColumnStats want;
  };
  // The cell under test sits in column 1, behind a fixed label, so a mixed-up index would show.
  auto col = [](std::vector<std::string> cells) {
    std::vector<Row> rows;
    for (auto& c : cells) rows.push_back({"label", c});
    return rows;
  };
  // In the first case the blank is left out, so three numbers in four cells make 75 %. In the 60 %
  // case "$2,000" and "3%" read as 2000 and 3, which with -1 sum to 2002. Fields not named in an
  // expected value keep their defaults and are compared too.
  const Case cases[] = {
      {"mostly numbers", col({"1", "2", "x", " ", "4"}), 1,
       {.Total = 5, .NonEmpty = 4, .Numeric = true, .CountNum = 3, .Sum = 7, .Avg = 7.0 / 3,
        .Min = 1, .Max = 4}},
      {"mostly text", col({"1", "x", "y"}), 1,
       {.Total = 3, .NonEmpty = 3, .Numeric = false, .CountNum = 1, .Sum = 1}},
      {"exactly 60 %", col({"-1", "$2,000", "3%", "a", "b"}), 1,
       {.Total = 5, .NonEmpty = 5, .Numeric = true, .CountNum = 3, .Sum = 2002, .Avg = 2002.0 / 3,
        .Min = -1, .Max = 2000}},
      {"short rows", {{"l", "3"}, {"l"}, {}, {"l", ""}, {"l", "5"}}, 1,
       {.Total = 5, .NonEmpty = 2, .Numeric = true, .CountNum = 2, .Sum = 8, .Avg = 4, .Min = 3,
        .Max = 5}},
      {"inf is not counted", col({"inf", "nan", "2"}), 1,
       {.Total = 3, .NonEmpty = 3, .Numeric = false, .CountNum = 1, .Sum = 2}},
      {"no rows", {}, 0, {}},
      {"beyond every row", col({"1"}), 7, {.Total = 1}},
      {"negative index", col({"1"}), -1, {.Total = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SummarizeColumn(c.rows, c.index), c.want);
  }
}

TEST(SummarizeColumnTest, WritesTheJSONKeysInOrder) {
  ColumnStats s{.Total = 2, .NonEmpty = 2, .Numeric = true, .CountNum = 2, .Sum = 3, .Avg = 1.5,
                .Min = 1, .Max = 2};
  // Comparing the dumped text pins the key order as well as the values.
  EXPECT_EQ(json::Dump(s.toJson()),
            R"({"total":2,"nonEmpty":2,"numeric":true,"countNum":2,"sum":3,"avg":1.5,"min":1,"max":2})");
}

}  // namespace
}  // namespace vf::table

/*
 * Feeds literal text, JSON and byte strings to the table readers and compares the complete rows,
 * or the error, that come back. Most tests walk a local list of cases; rows are compared as whole
 * vectors, so padding and dropped rows are checked along with the cell texts. Successful results
 * are unwrapped with mustParse, while failures are matched against sentinel errors through Is. One
 * set of expected rows serves both encodings of the sample file, and the last test chains
 * ParseText, Header and WriteCSV into a loop that must reproduce its rows.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/table/fixture_test.h"
#include "internal/table/table.h"
#include "internal/table/table_internal.h"

namespace vf::table {
namespace {

using testing::fixture;
using testing::mustParse;

// The rows the CSV fixture holds, as every reader of it must return them.
const std::vector<Row> sampleRows = {
    {"名称", "数量", "价格", "日期", "备注", "启用"},
    {"苹果", "3", "1.25", "2024-01-05", "含,逗号", "TRUE"},
    {"香蕉", "12", "0.1", "2024-02-29", "", "FALSE"},
    {"Cherry", "", "1234567.891", "2024-03-01 08:30", "line\nbreak", "TRUE"},
};

TEST(ParseTextTest, ChoosesTheDelimiterFromTheFirstLine) {
  // The three commas on the second line are not counted; the first line alone has two semicolons
  // and no comma.
  EXPECT_EQ(delimiter("a;b;c\n1,2,3,4"), ';');
  EXPECT_EQ(delimiter("a\tb,c"), '\t');  // a tie goes to the tab
  EXPECT_EQ(delimiter("a;b,c"), ';');
  EXPECT_EQ(delimiter("abc"), ',');
  // Two commas inside the quotes outnumber the one semicolon outside.
  EXPECT_EQ(delimiter("\"x,y,z\";b\n"), ',');  // quoted text counts too
  // With the semicolon chosen, 1,5 stays one cell instead of splitting at its comma.
  EXPECT_EQ(mustParse(ParseText("a;b;c\n1,5;2;3")), (std::vector<Row>{{"a", "b", "c"}, {"1,5", "2", "3"}}));
}

TEST(ParseTextTest, ReadsRecordsLikeALenientCSVReader) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<Row> want;
  };
  // Expected rows are in normal form, so a case can show two effects at once: in "ragged rows
  // widen" the empty lines disappear and the lone 1 gets a blank second cell to match the width of
  // a,b.
  const Case cases[] = {
      {"tabs merge", "h1\th2\nx\t\ty\n", {{"h1", "h2"}, {"x", "y"}}},
      {"leading tab vanishes", "h1\th2\n\ty\n", {{"h1", "h2"}, {"y", ""}}},
      {"trailing tab is a blank cell", "x\t\n", {{"x"}}},
      {"ragged rows widen", "a,b\n\n\n1\n", {{"a", "b"}, {"1", ""}}},
      {"ragged rows pad", "a\nb,c,d\n", {{"a", "", ""}, {"b", "c", "d"}}},
      {"crlf and quotes", "\"a,1\",\"say \"\"hi\"\"\"\r\n\"two\r\nlines\",x\r\n",
       {{"a,1", "say \"hi\""}, {"two\nlines", "x"}}},
      {"bare quote in unquoted field", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"lone quote inside quotes", "\"ab\"c,d\ne\",f\n", {{"ab\"c,d\ne", "f"}}},
      {"open quote runs to the end", "x,\"abc\ndef", {{"x", "abc\ndef"}}},
      {"leading blanks skipped", "a,  \"b,c\"\n", {{"a", "b,c"}}},
      {"cells trimmed", " a ,\xE3\x80\x80" "b\xE3\x80\x80\n", {{"a", "b"}}},
      {"blank rows dropped", "a,b\n , \n\"\",\"\"\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"trailing CR before the end", "a,b\r", {{"a", "b"}}},
      {"byte-order mark", "\xEF\xBB\xBFh,i\n", {{"h", "i"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mustParse(ParseText(c.text)), c.want);
  }
}

TEST(ParseTextTest, EmptyTextHasNoContent) {
  for (std::string_view text : {"", " \n\t ", "\xEF\xBB\xBF", ",,,\n,,\n", "\"\"\n"}) {
    auto r = ParseText(text);
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(Is(r.error(), ErrNoContent));
    EXPECT_EQ(r.error().Message(), "没有内容");
  }
}

TEST(RectTest, NormalisesWidthBlanksAndCaps) {
  // Trailing blanks do not widen; short rows are padded.
  EXPECT_EQ(Rect({{"a", "b", "", " "}, {"1"}}), (std::vector<Row>{{"a", "b"}, {"1", ""}}));
  // A row whose only cell lies in column 41 vanishes but still widens to 40.
  Row far(41);
  // Index 40 is the 41st column, the first one past MaxColumns.
  far[40] = "x";
  auto r = Rect({{"a"}, far});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].size(), MaxColumns);
  EXPECT_TRUE(Rect({{"", " "}, {}}).empty());
}

TEST(ParseTextTest, CapsRowsButMeasuresWidthPastTheCap) {
  std::string csv = "t,v\n";
  // Row 25000 lies past the 20,001-row cap yet is the only one with five cells, so the five-cell
  // width expected below can come from nowhere else.
  for (int i = 1; i <= 30000; ++i) csv += i == 25000 ? format("%d,x,,,e\n", i) : format("%d,x\n", i);
  auto rows = mustParse(ParseText(csv));
  ASSERT_EQ(rows.size(), MaxRows);
  EXPECT_EQ(rows[0], (Row{"t", "v", "", "", ""}));
  EXPECT_EQ(rows.back(), (Row{"20000", "x", "", "", ""}));

  // Thousands of columns and a row of only far columns: cut silently.
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "c,";
  // The middle line holds 100 commas before z, so its only text sits in column 101; that row is
  // dropped and 1 becomes the second row.
  auto w = mustParse(ParseText(wide + "\n" + std::string(100, ',') + "z\n1\n"));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].size(), MaxColumns);
  EXPECT_EQ(w[1][0], "1");
}

TEST(ParseJSONTest, ReadsBothShapes) {
  struct Case {
    std::string name;
    std::string json;
    std::vector<Row> want;
  };
  // Keys become a sorted header, hence a, b, c although b comes first in the input. The number
  // 1e21 is written out in full as a cell but keeps its exponent inside a list, and the bare null
  // at the end adds no row.
  const Case cases[] = {
      {"objects", R"([{"b": 1, "a": "x"}, {"a": "y", "c": true}])",
       {{"a", "b", "c"}, {"x", "1", ""}, {"y", "", "true"}}},
      {"values", R"([{"n": 1e21, "f": 2.50, "z": null, "l": [1, "a", 1e21], "o": {"k": [true], "b": null}}, null])",
       {{"f", "l", "n", "o", "z"},
        {"2.5", "[1 a 1e+21]", "1000000000000000000000", "map[b:<nil> k:[true]]", ""}}},
      {"table", "\xEF\xBB\xBF {\"Columns\": [\"a\", null], \"rows\": [[\"1\", \"2\"], null, [\"3\"]]} ",
       {{"a", ""}, {"1", "2"}, {"3", ""}}},
      {"rows only", R"({"rows": [["1", "2"]], "other": 5})", {{"1", "2"}}},
      {"exact key wins", R"({"ROWS": [["no"]], "rows": [["yes"]]})", {{"yes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mustParse(ParseJSON(c.json)), c.want);
  }
}

TEST(ParseJSONTest, ReportsWhatIsWrong) {
  struct Case {
    std::string json;
    const Error* sentinel;  // nullptr: the JSON reader's own error
  };
  const Case cases[] = {
      {"  ", &ErrNoContent},
      {R"({"columns": [], "rows": []})", &ErrNoJSONTable},
      {R"({"other": 1})", &ErrNoJSONTable},
      {" [ ] ", &ErrEmptyJSONArray},
      {"\"text\"", &ErrBadJSONTable},
      {R"({"rows": [[1]]})", nullptr},
      {R"({"columns": [true]})", nullptr},
      {R"({"rows": "x"})", nullptr},
      {R"([1, {"a": "b"}])", nullptr},
      {R"([{"a": "b"})", nullptr},
      {R"({"rows": [["a"]]} trailing)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = ParseJSON(c.json);
    ASSERT_FALSE(r);
    if (c.sentinel) {
      EXPECT_TRUE(Is(r.error(), *c.sentinel)) << r.error().Message();
    } else {
      // Only a non-empty message is required here, so the JSON reader's wording may change without
      // touching this test.
      EXPECT_FALSE(r.error().Message().empty());
    }
  }
}

TEST(ParseTest, ChoosesTheReaderByNameAndContent) {
  // The extension decides before the content does, and its letter case does not matter: CSV text
  // under .XLS is still refused.
  EXPECT_TRUE(Is(Parse("Old.XLS", "a,b").error(), ErrLegacyXLS));
  EXPECT_EQ(Parse("old.xls", "").error().Message(),
            "不支持旧的 .xls 格式，请在 Excel 里另存为 .xlsx 或 .csv");
  EXPECT_EQ(mustParse(Parse("t.json", R"([{"a":"1"}])")), (std::vector<Row>{{"a"}, {"1"}}));
  // A dot before a slash is no extension: this is text.
  EXPECT_EQ(mustParse(Parse("dir.json/data", "a,b")), (std::vector<Row>{{"a", "b"}}));
  // ZIP bytes under any name go to the workbook reader.
  auto notWorkbook = Parse("data.txt", "PK\x03\x04 not really a zip");
  ASSERT_FALSE(notWorkbook);
  EXPECT_TRUE(Is(notWorkbook.error(), ErrNotXLSX));
  // The letters PK alone do not make an archive; without \x03\x04 after them this is read as text.
  EXPECT_EQ(mustParse(Parse("short.txt", "PK,x")), (std::vector<Row>{{"PK", "x"}}));
  // Empty files fail cleanly whatever they claim to be.
  EXPECT_TRUE(Is(Parse("empty.csv", "").error(), ErrNoContent));
  EXPECT_TRUE(Is(Parse("empty.xlsx", "").error(), ErrNotXLSX));
  EXPECT_TRUE(Is(Parse("empty.json", "").error(), ErrNoContent));
}

TEST(ParseTest, GBKAndUTF8WithByteOrderMarkReadTheSame) {
  const std::string utf8 = fixture("sample.csv");
  const std::string gbk = fixture("sample-gbk.csv");
  // Identical fixtures would make the comparison of encodings below prove nothing.
  ASSERT_NE(utf8, gbk);
  EXPECT_EQ(mustParse(Parse("sample.csv", utf8)), sampleRows);
  EXPECT_EQ(mustParse(Parse("sample.csv", "\xEF\xBB\xBF" + utf8)), sampleRows);
  EXPECT_EQ(mustParse(Parse("legacy.csv", gbk)), sampleRows);
}

TEST(DecodeTest, GBKEdgesBecomeReplacementCharacters) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Literals are split after some escapes because \x takes in as many hex digits as follow:
  // "\x805" would be one escape, not a byte and a 5.
  const Case cases[] = {
      {"\xC4\xE3\xBA\xC3", "你好"},
      {"\x80" "5", "€5"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC4" "1", "\xEF\xBF\xBD" "1"},       // lead byte before a digit: one byte replaced
      {"x\xC4", "x\xEF\xBF\xBD"},             // cut after a lead byte
      {"\xA1\xA4", "\xC2\xB7"},               // middle dot
      {"\xAA\xA1", "\xEE\x80\x80"},           // user-defined area, private use
  };
  for (const Case& c : cases) {
    auto r = decodeGBK(c.in);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.want);
  }
  EXPECT_EQ(*decode("\xEF\xBB\xBF" "abc"), "abc");
  EXPECT_EQ(*decode("\xC4\xE3"), "你");
}

TEST(RoundTripTest, ImportExportImportKeepsTheCells) {
  const std::vector<std::string> inputs = {
      fixture("sample.csv"),
      "a\tb\tc\n\"x\"\"y\"\t \" lead\"\t\\.\n1\t2,5\tz\n",
      "k;v\n\"multi\r\nline\";\"semi;colon\"\n",
  };
  for (const std::string& in : inputs) {
    auto first = mustParse(ParseText(in));
    // Header receives a copy, leaving first intact for the comparison. Each input opens with a
    // text row, so Header takes it as the names; invented names would come back from the CSV as an
    // extra row.
    Table t = Header(first);
    const std::string csv = WriteCSV(t.Columns, t.Rows);
    auto second = mustParse(ParseText(csv));
    EXPECT_EQ(second, first) << csv;
  }
}

}  // namespace
}  // namespace vf::table

/*
 * Feeds the workbook reader archives, most of them built in memory and a few stored as fixtures,
 * and compares the rows or the error that come back. The helpers nest: a case writes cells, wraps
 * them in row markup, and the workbook helper closes that into a worksheet part and zips it with
 * the parts that lead to it. Cases that need another set of parts call testing::Zip directly.
 * Tests of plain reading, sheet choice, cell placement and cell text come first, then failures,
 * size limits and the row cap, and at the end the number, date and path functions are called on
 * their own.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/table/fixture_test.h"
#include "internal/table/table.h"
#include "internal/table/table_internal.h"
#include "internal/table/zipfixture.h"

namespace vf::table {
namespace {

using testing::fixture;
using testing::mustParse;

// Holds the whole attribute, ready to paste into a start tag, while relNS is the bare URI and
// needs its xmlns:r written around it.
const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
const std::string relNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The rows go in unescaped and unchecked, so a case can pass broken markup. Whatever a case puts
// beside its rows lands inside sheetData too.
std::string sheetXML(const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// A one-sheet workbook with the given sheet rows and optional parts.
std::string workbook(const std::string& rows, const std::string& shared = "",
                     const std::string& styles = "") {
  // The sheet is reached in two steps: the r:id in workbook.xml names rId1, and the relationships
  // part maps rId1 to a target relative to xl/.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", "<workbook " + ns + " xmlns:r=\"" + relNS +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", sheetXML(rows)},
  };
  // An empty argument leaves the part out of the archive instead of adding an empty one, which is
  // how MissingOrBrokenSideParts gets a workbook without shared strings.
  if (!shared.empty()) parts.emplace_back("xl/sharedStrings.xml", "<sst " + ns + ">" + shared + "</sst>");
  if (!styles.empty()) parts.emplace_back("xl/styles.xml", "<styleSheet " + ns + ">" + styles + "</styleSheet>");
  return testing::Zip(parts);
}

// Reserving first matters for the large cases: 5u << 20 copies of a four-byte tag make 20 MiB,
// built here in one allocation.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The attributes are pasted straight after the closing quote of r, so they must start with a
// space: A1, 4 and t="s" with its leading space give <c r="A1" t="s"><v>4</v></c>.
std::string cell(const std::string& ref, const std::string& v, const std::string& attrs = "") {
  return "<c r=\"" + ref + "\"" + attrs + "><v>" + v + "</v></c>";
}

TEST(XLSXTest, LibreOfficeWorkbookReadsLikeItsSourceCSV) {
  // libreoffice.xlsx is sample.csv converted by LibreOffice Calc: shared and
  // rich-text strings, booleans, date and date-time styles, an empty cell.
  auto fromCSV = mustParse(Parse("sample.csv", fixture("sample.csv")));
  auto fromXLSX = mustParse(Parse("sample.xlsx", fixture("libreoffice.xlsx")));
  EXPECT_EQ(fromXLSX, fromCSV);
  // The comparison above would also pass if both readers wrote a date in the same wrong way, so
  // one date-time cell is pinned as literal text.
  EXPECT_EQ(fromXLSX[3][3], "2024-03-01 08:30");
}

TEST(XLSXTest, HandMadeWorkbookCoversEveryCellType) {
  // handmade.xlsx: the first tab ("Data", sheet2.xml through a relative
  // target) is not the active one; prefixed elements; gap row 2.
  auto rows = mustParse(Parse("ANY.XLSM", fixture("handmade.xlsx")));
  // Rows are compared with their padding: shorter ones are filled with empty text to the common
  // width of four, and the gap row leaves no row behind.
  const std::vector<Row> want = {
      {"名称", "Rich text", "Inline", "padded & escaped"},
      {"2024-01-01", "2024-01-01 12:00", "45292", "2024-01-02"},
      {"TRUE", "FALSE", "FALSE", ""},
      {"ab", "", "#DIV/0!", ""},
      {"0.3", "", "123456789012346000", "-0.0015"},
      {"", "2024-01-05T00:00:00", "", ""},
  };
  EXPECT_EQ(rows, want);
}

TEST(XLSXTest, FindsTheFirstSheet) {
  const std::string summary = sheetXML(R"(<row r="1"><c t="inlineStr"><is><t>summary</t></is></c></row>)");
  const std::string data = sheetXML(R"(<row r="1"><c t="inlineStr"><is><t>data</t></is></c></row>)");
  const std::string book = "<workbook " + ns + " xmlns:r=\"" + relNS +
                           "\"><sheets><sheet name=\"Summary\" r:id=\"a\"/><sheet name=\"Data\" "
                           "r:id=\"b\"/></sheets></workbook>";
  // The relationships are listed in the reverse of the tab order, and data.xml also sorts before
  // summary.xml, so "summary" can only come from following the first tab's id. One target is
  // relative to xl/, the other starts at the archive root.
  const std::string rels =
      R"(<Relationships><Relationship Id="b" Target="worksheets/data.xml"/><Relationship Id="a" Target="/xl/worksheets/summary.xml"/></Relationships>)";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> parts;
    std::string want;
  };
  // The fallback sorts part names as plain text: sheet10.xml comes before sheet2.xml because '1'
  // sorts before '2', hence "data". The part under worksheets/_rels would sort ahead of both and
  // must not be taken for a sheet. In the third case neither relationship target is in the
  // archive, so b.xml wins over c.xml.
  const Case cases[] = {
      {"tab order", {{"xl/workbook.xml", book}, {"xl/_rels/workbook.xml.rels", rels},
                     {"xl/worksheets/data.xml", data}, {"xl/worksheets/summary.xml", summary}},
       "summary"},
      {"no relationships: sorted names",
       {{"xl/workbook.xml", book}, {"xl/worksheets/sheet2.xml", summary},
        {"xl/worksheets/sheet10.xml", data}, {"xl/worksheets/_rels/sheet1.xml.rels", "x"}},
       "data"},
      {"target missing: sorted names",
       {{"xl/workbook.xml", book}, {"xl/_rels/workbook.xml.rels", rels},
        {"xl/worksheets/b.xml", data}, {"xl/worksheets/c.xml", summary}},
       "data"},
      {"broken workbook part",
       {{"xl/workbook.xml", "<workbook"}, {"xl/worksheets/s.xml", summary}}, "summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mustParse(ParseXLSX(testing::Zip(c.parts))), (std::vector<Row>{{c.want}}));
  }
  // The workbook part lists two tabs, but no worksheet part exists to fall back on, and that has
  // an error of its own.
  auto none = ParseXLSX(testing::Zip({{"xl/workbook.xml", book}, {"docProps/app.xml", "<x/>"}}));
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrNoSheet));
}

TEST(XLSXTest, PlacesCellsByReference) {
  struct Case {
    std::string name;
    std::string rows;
    std::vector<Row> want;
  };
  // A cell whose reference is missing or has no letters goes one column after the cell before it:
  // after C1 it lands in D, and "12" after A1 lands in B. Leading empty columns are kept, as "b1"
  // shows, while leading empty rows are dropped, so row 5 becomes the first result. Rows come out
  // equally wide, which is why "8" is followed by an empty cell.
  const Case cases[] = {
      {"gaps and a cell without reference",
       "<row>" + cell("A1", "1") + cell("C1", "3") + "<c><v>4</v></c></row>", {{"1", "", "3", "4"}}},
      {"lower-case reference", "<row>" + cell("b1", "5") + "</row>", {{"", "5"}}},
      {"reference without letters", "<row>" + cell("A1", "1") + cell("12", "2") + "</row>",
       {{"1", "2"}}},
      {"first row at 5",
       "<row r=\"5\">" + cell("B5", "7") + "</row><row r=\"6\">" + cell("A6", "8") + "</row>",
       {{"", "7"}, {"8", ""}}},
      {"later cell replaces earlier", "<row>" + cell("A1", "1") + cell("A1", "2") + "</row>",
       {{"2"}}},
      {"empty row elements",
       "<row r=\"1\"/><row r=\"2\"></row><row>" + cell("B1", "x", " t=\"str\"") + "</row>",
       {{"", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mustParse(ParseXLSX(workbook(c.rows))), c.want);
  }
  // Short markup at the very end of the part is complete, not cut off.
  EXPECT_EQ(mustParse(ParseXLSX(testing::Zip(
                {{"xl/worksheets/sheet1.xml", sheetXML("<row>" + cell("A1", "1") + "</row>") + "<!--x-->"}}))),
            (std::vector<Row>{{"1"}}));
  // AN is the 40th column and kept; AO is dropped.
  Row wide(40);
  // AN is 1 * 26 + 14 = 40, so its index is 39; the 38 cells between the two stay empty and must
  // still be there in the result.
  wide[0] = "a";
  wide[39] = "an";
  EXPECT_EQ(mustParse(ParseXLSX(workbook("<row r=\"1\">" + cell("A1", "a", " t=\"str\"") +
                                         cell("AN1", "an", " t=\"str\"") +
                                         cell("AO1", "ao", " t=\"str\"") + "</row>"))),
            (std::vector<Row>{wide}));
}

TEST(XLSXTest, CellTextByType) {
  const std::string shared = "<si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si>"
                             "<si><t>three</t></si><si><t>four</t></si>";
  // A cell's s attribute is a zero-based index into cellXfs, not a format id: s="1" leads to 14,
  // s="2" to the custom 200, s="3" to 31, s="4" to 201 and s="5" to 47.
  const std::string styles =
      R"(<numFmts><numFmt numFmtId="200" formatCode="yyyy&quot;年&quot;m&quot;月&quot;"/><numFmt numFmtId="201" formatCode="[Red]0.00"/></numFmts>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="200"/><xf numFmtId="31"/><xf numFmtId="201"/><xf numFmtId="47"/></cellXfs>)";
  struct Case {
    std::string xml;
    std::string want;
  };
  // Shared indexes run from 0 to 4 here, so 5 is the first one past the end and reads as empty,
  // like an index that is no number. Serial 45292.99999999 is under a millisecond short of
  // midnight and rounds up to the next day, whose zero time is then left out. Serial 0.5 is noon
  // of day zero, 1899-12-30. A serial too large for a date, or a style index past the end, falls
  // back to the plain number.
  const Case cases[] = {
      {cell("A1", "1", " t=\"b\""), "TRUE"},
      {cell("A1", " 1 ", " t=\"b\""), "TRUE"},
      {cell("A1", "0", " t=\"b\""), "FALSE"},
      {cell("A1", "true", " t=\"b\""), "FALSE"},
      {cell("A1", "4", " t=\"s\""), "four"},
      {cell("A1", "5", " t=\"s\""), ""},
      {cell("A1", "7", " t=\"s\""), ""},
      {cell("A1", "x", " t=\"s\""), ""},
      {cell("A1", "45292", " s=\"1\""), "2024-01-01"},
      {cell("A1", "45292.5", " s=\"1\""), "2024-01-01 12:00"},
      {cell("A1", "45292.99999999", " s=\"1\""), "2024-01-02"},
      {cell("A1", "45292", " s=\"2\""), "2024-01-01"},
      {cell("A1", "45292", " s=\"3\""), "45292"},
      {cell("A1", "45292", " s=\"4\""), "45292"},
      {cell("A1", "0.5", " s=\"5\""), "1899-12-30 12:00"},
      {cell("A1", "45292", " s=\" 99 \""), "45292"},
      {cell("A1", "1e300", " s=\"1\""), "1" + std::string(300, '0')},
      {cell("A1", "0.1E1"), "1"},
      {cell("A1", "123456789012345678"), "123456789012346000"},
      {cell("A1", "n/a"), "n/a"},
      {cell("A1", "2024-01-05", " t=\"d\""), "2024-01-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // The second row keeps the sheet from being blank: without it a case that expects empty text
    // would end in ErrEmptySheet rather than in rows.
    auto rows = mustParse(ParseXLSX(workbook("<row>" + c.xml + "</row><row>" +
                                             cell("B2", "keep", " t=\"str\"") + "</row>",
                                             shared, styles)));
    // An empty cell leaves its row blank, and a leading blank row is dropped, so the row count
    // shows that the text was empty. Stopping here on a mismatch also keeps rows[0] from being
    // read when there is no such row.
    ASSERT_EQ(rows.size(), c.want.empty() ? 1u : 2u);
    if (!c.want.empty()) {
      EXPECT_EQ(rows[0][0], c.want);
    }
  }
}

TEST(XLSXTest, MissingOrBrokenSideParts) {
  // No shared strings: shared cells are empty. Broken styles: no dates.
  auto rows = mustParse(ParseXLSX(workbook(
      "<row>" + cell("A1", "0", " t=\"s\"") + cell("B1", "45292", " s=\"1\"") + "</row>", "",
      R"(<cellXfs><xf numFmtId="14"/><xf numFmtId="x"/></cellXfs>)")));
  // B1 uses the second xf, whose format id is not a number, and falls back to the serial as text
  // instead of failing the file. A1 keeps its place as an empty cell because B1 gives the row some
  // text.
  EXPECT_EQ(rows, (std::vector<Row>{{"", "45292"}}));
}

TEST(XLSXTest, BadFilesFailCleanly) {
  const std::string good = fixture("libreoffice.xlsx");
  struct Case {
    std::string name;
    std::string bytes;
    const Error* want;  // nullptr: the archive reader's own error
  };
  // The three errors mark how far reading got. ErrNotXLSX means the archive did not open; a ZIP
  // keeps its directory at the end, so half a file has none. ErrSheetRead means the archive opened
  // but the sheet's markup or a style index could not be read. ErrEmptySheet means the markup was
  // fine but held no text, and a lone space counts as none. The cut at 80 characters falls inside
  // the worksheet tag's namespace attribute, before the first row.
  const Case cases[] = {
      {"empty", "", &ErrNotXLSX},
      {"truncated archive", good.substr(0, good.size() / 2), &ErrNotXLSX},
      {"not a zip", "PK\x03\x04garbage", &ErrNotXLSX},
      {"cell style not a number", workbook("<row>" + cell("A1", "1", " s=\"bold\"") + "</row>"),
       &ErrSheetRead},
      {"sheet cut off", testing::Zip({{"xl/worksheets/sheet1.xml",
                                       sheetXML("<row>" + cell("A1", "1")).substr(0, 80)}}),
       &ErrSheetRead},
      {"unclosed elements", testing::Zip({{"xl/worksheets/sheet1.xml",
                                           "<worksheet><sheetData><row>" + cell("A1", "1") + "</row>"}}),
       &ErrSheetRead},
      {"mismatched end tag", workbook("<row>" + cell("A1", "1") + "</rows>"), &ErrSheetRead},
      {"broken cell XML", workbook("<row><c r=\"A1\"><v>1</c></row>"), &ErrSheetRead},
      {"empty sheet", workbook(""), &ErrEmptySheet},
      {"blank cells only", workbook("<row>" + cell("A1", " ", " t=\"str\"") + "</row>"), &ErrEmptySheet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ParseXLSX(c.bytes);
    // Ends the test when parsing succeeds, since there is then no error for the next line to look
    // at.
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), *c.want)) << r.error().Message();
  }
  EXPECT_EQ(ParseXLSX("").error().Message(), "不是有效的 .xlsx 文件");
}

// Found by fuzzing: archives of 15-60 KB whose markup unpacks into millions of
// elements took over half a gigabyte as XML trees, and a row nested 100,000
// elements deep overflowed the stack while its cells were looked for.
TEST(XLSXTest, MarkupBombsFailWithinTheLimits) {
  // Points at shared string 0, so the cases that put their markup into the shared strings have a
  // cell that needs them.
  const std::string oneCell = "<row>" + cell("A1", "0", " t=\"s\"") + "</row>";
  // The first case is one past 2^21 = 2,097,152 strings; 5u << 20 is 5,242,880 elements. The
  // deeply nested row closes its elements properly, so it is the depth that fails and not the
  // syntax; 200 levels are read further down.
  const struct {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"too many shared strings", workbook(oneCell, repeat("<si/>", (1u << 21) + 1))},
      {"one huge shared string", workbook(oneCell, "<si>" + repeat("<r/>", 5u << 20) + "</si>")},
      {"deep shared strings", workbook(oneCell, repeat("<a>", 5u << 20))},
      {"one huge row", workbook("<row r=\"1\">" + repeat("<c/>", 5u << 20) + "</row>")},
      {"deeply nested row", workbook("<row>" + repeat("<a>", 100000) + cell("A1", "1") +
                                     repeat("</a>", 100000) + "</row>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeated markup deflates to almost nothing. This shows that the input is a small file, which
    // a limit on the archive's size alone would let through.
    EXPECT_LT(c.bytes.size(), 200u << 10);
    auto r = ParseXLSX(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), ErrSheetRead)) << r.error().Message();
  }
  // A million strings read: the shared strings stream by, no tree of the part.
  EXPECT_EQ(mustParse(ParseXLSX(workbook(oneCell, repeat("<si><t>a</t></si>", 1u << 20)))),
            (std::vector<Row>{{"a"}}));
  // A cell nested within the depth limit is found.
  EXPECT_EQ(mustParse(ParseXLSX(workbook("<row>" + repeat("<a>", 200) + cell("A1", "1") +
                                         repeat("</a>", 200) + "</row>"))),
            (std::vector<Row>{{"1"}}));
}

// Found by fuzzing: 64 MiB of markup beside the rows (a 66 KB archive) was
// scanned for seconds and read as an empty sheet, and a tag or comment left
// open was scanned again from its start as each chunk of the part came in.
TEST(XLSXTest, MarkupBesideTheRowsIsBounded) {
  const std::string row = "<row>" + cell("A1", "1") + "</row>";
  const std::string sharedCell = "<row>" + cell("A1", "0", " t=\"s\"") + "</row>";
  // 1,048,576 tags of four bytes, 4 MiB once unpacked.
  const std::string overLimit = repeat("<x/>", 1u << 20);
  // Exactly 1 MiB of spaces, so the markup wrapped around it takes the whole construct just over:
  // as a comment it is 1,048,583 bytes.
  const std::string overChunk(1u << 20, ' ');
  // In the sheet cases a readable row follows the markup, so a reader that got past it would
  // succeed. The checks after the loop hold the limits from the other side, with 200,000 tags and
  // a comment of 500,000 characters that must still read.
  const struct {
    std::string name;
    std::string bytes;
  } fail[] = {
      {"a million tags beside the rows", workbook(overLimit + row)},
      {"a million tags nested beside the rows", workbook("<a><b>" + overLimit + "</b></a>" + row)},
      {"a million tags beside the shared strings", workbook(sharedCell, "<si><t>a</t></si>" + overLimit)},
      {"a comment over a megabyte", workbook("<!--" + overChunk + "-->" + row)},
      {"a tag over a megabyte", workbook("<x a=\"" + overChunk + "\"/>" + row)},
      {"a declaration over a megabyte", workbook("<!DOCTYPE x [" + overChunk + "]>" + row)},
  };
  for (const auto& c : fail) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.bytes.size(), 64u << 10);
    auto r = ParseXLSX(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), ErrSheetRead)) << r.error().Message();
  }
  // What real sheets hold beside their rows reads: many merged ranges, a long
  // comment, and shared strings with markup of their own between them.
  EXPECT_EQ(mustParse(ParseXLSX(workbook(row + "<mergeCells>" + repeat("<mergeCell ref=\"A1:B2\"/>", 200000) +
                                         "</mergeCells><!--" + std::string(500000, 'x') + "-->"))),
            (std::vector<Row>{{"1"}}));
  // The thousand stray tags must not count as strings: index 0 still means the first si element.
  EXPECT_EQ(mustParse(ParseXLSX(workbook(sharedCell, repeat("<x/>", 1000) + "<si><t>a</t></si>"))),
            (std::vector<Row>{{"a"}}));
}

TEST(XLSXTest, StopsReadingAtTheRowCap) {
  // 100,000 rows, the XML broken after row 20,002: reading has stopped by then.
  std::string rows;
  // The unfinished tag goes in once, after row 20,002, so a reader that went on would hit a syntax
  // error and mustParse would not get its rows.
  for (int i = 1; i <= 100000; ++i) {
    rows += format("<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c></row>", i, i, i);
    if (i == 20002) rows += "<broken";
  }
  auto got = mustParse(ParseXLSX(workbook(rows)));
  // Rows are numbered from 1 without gaps, so a last row of "20001" also means that the cap is
  // 20,001 rows.
  ASSERT_EQ(got.size(), MaxRows);
  EXPECT_EQ(got.back(), Row{"20001"});

  // A row number far past the cap: the row is added, then reading stops.
  auto far = mustParse(ParseXLSX(workbook("<row r=\"1\">" + cell("A1", "1") + "</row><row r=\"999999999999\">" +
                                          cell("A2", "2") + "</row><broken")));
  // The huge gap produces no filler rows, and the unfinished tag behind the second row is not
  // reached.
  EXPECT_EQ(far, (std::vector<Row>{{"1"}, {"2"}}));

  // Gap rows count toward the cap: nothing after row 20,003 is read.
  auto gaps = mustParse(ParseXLSX(workbook("<row r=\"2\">" + cell("A2", "2") + "</row><row r=\"20001\">" +
                                           cell("A1", "last") + "</row><row r=\"20003\">" +
                                           cell("A1", "beyond") + "</row><broken")));
  // Counted from row 2, row 20001 is the 20,000th and row 20003 the 20,002nd, past the cap
  // although three rows come back. The row element's number decides here, not the digits in the
  // cell reference, which say A1 twice.
  EXPECT_EQ(gaps, (std::vector<Row>{{"2"}, {"last"}, {"beyond"}}));
}

TEST(XLSXTest, DateFormatsAndNumberRounding) {
  struct Case {
    std::string_view code;
    bool date;
  };
  // A date letter counts only where it is live: one in quotes, after a backslash, an underscore or
  // an asterisk, or in brackets such as [Red] is literal text. Elapsed hours, [h], are the bracket
  // that does count, and upper case counts like lower case.
  const Case codes[] = {
      {"yyyy-mm-dd", true}, {"h:mm", true},     {"[h]:mm", true},     {"yyyy\"年\"m\"月\"d\"日\"", true},
      {"0.00", false},      {"General", false}, {"#,##0", false},     {"[Red]0.00", false},
      {"\"d\"0", false},    {"\\d0", false},    {"_d0", false},       {"*d0", false},
      {"", false},          {"[$-804]0", false}, {"0.00 \"days\"", false}, {"S", true},
  };
  for (const Case& c : codes) EXPECT_EQ(isDateFormat(c.code), c.date) << c.code;

  // The comparisons are exact on purpose. 0.1 + 0.2 is 0.30000000000000004 as a double, and
  // rounding to 15 digits must give the very double that 0.3 denotes.
  EXPECT_EQ(roundSig(0.1 + 0.2, 15), 0.3);
  EXPECT_EQ(roundSig(123456789012345678.0, 15), 123456789012346000.0);
  EXPECT_EQ(roundSig(0, 15), 0);
  EXPECT_EQ(FormatTime(*serialTime(45292.99999999)), "2024-01-02");
  // Negative serials count back from day zero, 1899-12-30.
  EXPECT_EQ(FormatTime(*serialTime(-1)), "1899-12-29");
  // No value comes back for a number that has no date, so a caller must check before
  // dereferencing, as the lines above can skip for known serials.
  EXPECT_FALSE(serialTime(std::nan("")));
  EXPECT_FALSE(serialTime(1e300));

  // A ".." removes the segment before it. In the second path the first one cancels xl and the next
  // has nothing left to cancel, so it stays in front. Doubled and trailing slashes disappear.
  EXPECT_EQ(cleanPath("xl/worksheets/../worksheets/./s.xml"), "xl/worksheets/s.xml");
  EXPECT_EQ(cleanPath("xl/../../s.xml"), "../s.xml");
  EXPECT_EQ(cleanPath("xl//a/"), "xl/a");
}

}  // namespace
}  // namespace vf::table

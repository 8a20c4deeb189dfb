// The desktop grid and the phone editor drawn headless over a draft: paging,
// row and column actions, the column sort, the summary, and inputs that never
// follow a stored position onto another row.
#include "tables/table_grid.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/base/format.h"
#include "tables/table_test_util.h"

namespace vf {
namespace {

using table::Row;
using Grid = tablesTest;

// Texts count from 1 while stored positions count from 0, so position p holds "a(p+1)": the keys
// tdel:…:16 and tdup:…:4 used below act on a17 and a5.
std::vector<Row> numbered(int n) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; i++) rows.push_back({"a" + std::to_string(i), std::to_string(i)});
  return rows;
}

// The view keeps references to the app and the draft, so both must outlive it. The width 1256 is
// the 1280 wide window less the page's padding of 12 on either side. A draft with a metric is
// drawn as bound.
ui::View gridView(app& a, store::Script& draft) {
  return [&a, &draft](ui::Frame& f) {
    applySkin(f);
    ui::Column page(f, {.padding = 12, .background = pal(f).canvas});
    page.Fill();
    tableGrid(f, a, draft, !draft.Table->Metric.empty(), 1256);
  };
}

ui::View phoneView(app& a, store::Script& draft) {
  return [&a, &draft](ui::Frame& f) {
    applySkin(f);
    ui::Scroll page(f, {.key = "page", .padding = 12, .background = pal(f).canvas});
    page.Fill();
    phoneTable(f, a, draft);
  };
}

// Finds the key in the last drawn frame, so a caller must have drawn the view first; the frame
// after the press lets the view act on it. A missing key fails the test, but ASSERT_TRUE leaves
// just this helper and the caller runs on.
void click(ui::Headless& h, const ui::View& v, const std::string& key) {
  auto r = h.RectOf(key);
  ASSERT_TRUE(r) << key;
  h.Click(centre(*r));
  h.Frame(v);
}

// Focuses the cell and types text at its end.
void typeAtEnd(ui::Headless& h, const ui::View& v, const store::Script& s, int row, int col, const std::string& text) {
  // The row is a stored position, not a place on the page. The click may put the caret anywhere in
  // the text, so End comes before typing.
  click(h, v, format("tcell:%s:%d:%d", s.ID, row, col));
  h.KeyPress(ui::Key::End);
  h.Type(text);
  h.Frame(v);
}

// The counts pin the page sizes. Compact pages hold 8 rows: 8 rows need no pager, 17 make three
// pages and 41 make six. The wide grid shows 41 rows on two pages and draws no pager for an empty
// table.
TEST_F(Grid, PagesByWindowForm) {
  struct Case {
    int rows;
    bool compact, phone;
    std::string pager;  // "" when there is one page
  };
  for (const Case& c : std::vector<Case>{{41, false, false, "1 / 2"},
                                         {41, true, false, "1 / 6"},
                                         {17, true, true, "1 / 3"},
                                         {8, true, true, ""},
                                         {0, false, false, ""}}) {
    SCOPED_TRACE(format("%d rows compact %v phone %v", c.rows, c.compact, c.phone));
    a->mainWindow.compact = c.compact;
    store::Script s = plain({"n", "v"}, numbered(c.rows));
    afterOpenTable(*a, s);
    ui::Headless h({.size = {1280, 2400}});
    auto v = c.phone ? phoneView(*a, s) : gridView(*a, s);
    h.Frame(v);
    EXPECT_EQ(bool(h.FindText(c.pager)), !c.pager.empty());
    EXPECT_EQ(bool(h.RectOf("tbl-next")), !c.pager.empty());
  }
  // the phone's third page of 17 holds row 17 alone
  a->mainWindow.compact = true;
  store::Script s = plain({"n", "v"}, numbered(17));
  ui::Headless h({.size = {390, 2400}});  // every card of a page in view
  auto v = phoneView(*a, s);
  h.Frame(v);
  // Three presses from the first of three pages: the third has nowhere to go, and the page must
  // stay at 3 / 3 rather than run on to an empty one.
  click(h, v, "tbl-next");
  click(h, v, "tbl-next");
  click(h, v, "tbl-next");  // not beyond the last
  EXPECT_TRUE(h.FindText("3 / 3"));
  EXPECT_TRUE(h.FindText("第 17 行"));
  EXPECT_FALSE(h.FindText("第 16 行"));
  // deleting the only row of the last page shows the new last page
  click(h, v, format("tdel:%s:16", s.ID));
  h.Frame(v);
  // The stored page counts from 0. With 16 rows left there are two pages, so index 2 has to fall
  // back to 1, shown as 2 / 2.
  EXPECT_EQ(a->tables.tablePage, 1);
  EXPECT_TRUE(h.FindText("2 / 2"));
  EXPECT_EQ(s.Table->Rows.size(), 16u);
}

TEST_F(Grid, DuplicatesAfterAndDeletesTheLastPagesOnlyRow) {
  store::Script s = plain({"n", "v"}, numbered(6));
  ui::Headless h({.size = {1280, 800}});
  auto v = gridView(*a, s);
  h.Frame(v);
  // The copy goes in right behind its source: position 4 keeps a5, position 5 gets the copy and a6
  // moves from 5 to 6.
  click(h, v, format("tdup:%s:4", s.ID));  // row 5
  ASSERT_EQ(s.Table->Rows.size(), 7u);
  EXPECT_EQ(s.Table->Rows[5], (Row{"a5", "5"}));
  EXPECT_EQ(s.Table->Rows[6], (Row{"a6", "6"}));
  h.Frame(v);
  EXPECT_TRUE(h.FindText("7"));  // renumbered

  a->mainWindow.compact = true;
  store::Script t = plain({"n", "v"}, numbered(17));
  auto w = gridView(*a, t);
  // Starts directly on the third page, index 2, which in a compact window holds just position 16.
  // Deleting it leaves 16 rows and two pages, so the grid must step back as the phone editor does.
  a->tables.tablePage = 2;
  h.Frame(w);
  EXPECT_TRUE(h.FindText("3 / 3"));
  click(h, w, format("tdel:%s:16", t.ID));
  h.Frame(w);
  EXPECT_EQ(a->tables.tablePage, 1);
  EXPECT_TRUE(h.FindText("2 / 2"));
}

TEST_F(Grid, ColumnSortReordersTheStoredRowsByCellOrder) {
  // As text these would order 10, 100, 9; the expected 9, 10, 100 shows that numbers compare by
  // value. The second column tells whether a row moved whole.
  store::Script s = plain({"v", "w"}, {{"10", "x"}, {"9", "y"}, {"100", "z"}});
  ui::Headless h({.size = {1280, 800}});
  auto v = gridView(*a, s);
  h.Frame(v);
  // Reads the draft itself and not the drawn texts, since this sort rewrites the stored order.
  auto firsts = [&] {
    std::vector<std::string> out;
    for (const Row& r : s.Table->Rows) out.push_back(r[0]);
    return out;
  };
  const std::string key = format("tsort:%s:0", s.ID);
  click(h, v, key);
  EXPECT_THAT(firsts(), ::testing::ElementsAre("9", "10", "100"));
  h.Frame(v);
  EXPECT_TRUE(h.FindText("已按「v」↑ 排序"));
  click(h, v, key);
  EXPECT_THAT(firsts(), ::testing::ElementsAre("100", "10", "9"));
  // A third press goes back to ascending. There is no unsorted state to return to, because the
  // earlier order was overwritten in the draft.
  click(h, v, key);
  EXPECT_THAT(firsts(), ::testing::ElementsAre("9", "10", "100"));
  EXPECT_EQ(s.Table->Rows[0], (Row{"9", "y"}));  // whole rows move
}

TEST_F(Grid, SummarisesNumericColumnsThatAreNotDates) {
  // The day cells would also read as plain numbers, yet a sum of dates means nothing, so the
  // column must be left out. For v the sum is 1 + 2 + 3.5 = 6.5 and the mean 6.5 / 3, shown as
  // 2.17.
  store::Script s = plain({"day", "v", "note"}, {{"20240501", "1", "x"}, {"20240502", "2", ""}, {"20240503", "3.5", "y"}});
  ui::Headless h({.size = {1280, 800}});
  h.Frame(gridView(*a, s));
  EXPECT_TRUE(h.FindText("v：合计 6.5 · 均值 2.17 · 1~3.5"));
  for (const ui::LaidText& t : h.Texts()) EXPECT_FALSE(t.text.starts_with("day：")) << t.text;
  // a filter narrows the summary and the count
  a->tables.tableFilter = "x";
  h.Frame(gridView(*a, s));
  EXPECT_TRUE(h.FindText("v：合计 1 · 均值 1 · 1~1"));
  EXPECT_TRUE(h.FindText("匹配 1 / 共 3 行"));
}

TEST_F(Grid, DeletingARowNeverMovesAFocusedCellsTextElsewhere) {
  for (bool phone : {false, true}) {
    SCOPED_TRACE(phone ? "phone" : "grid");
    store::Script s = plain({"n"}, {{"a1"}, {"a2"}, {"a3"}, {"a4"}, {"a5"}, {"a6"}});
    ui::Headless h({.size = phone ? ui::Size{390, 844} : ui::Size{1280, 800}});
    auto v = phone ? phoneView(*a, s) : gridView(*a, s);
    h.Frame(v);
    typeAtEnd(h, v, s, 4, 0, "Q");
    ASSERT_EQ(s.Table->Rows[4][0], "a5Q");
    // Removing position 1 shifts a5Q from 4 to 3 and puts a6 where the focused input was. The Z
    // must reach neither: an input still tied to position 4 would turn a6 into a6Z.
    click(h, v, format("tdel:%s:1", s.ID));
    h.Type("Z");
    h.Frame(v);
    h.Frame(v);
    EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"a1"}, {"a3"}, {"a4"}, {"a5Q"}, {"a6"}}));
  }
}

// A sort, a deleted row or a duplicated one moves rows under the inputs: the
// focused cell lets go, so what is typed next changes neither the row that
// moved into its place nor its own, and the cell's edit history stays behind:
// Ctrl+Z in the cell another row moved into never brings back what the edited
// row held there.
TEST_F(Grid, MovingRowsNeverMovesAFocusedCellsTextElsewhere) {
  // The three outcomes of the same edited table. All hold eQ, since the Q was typed before the
  // rows moved, and none holds a Z.
  const std::vector<Row> sorted{{"2024-05-01", "f"}, {"2024-05-02", "eQ"}, {"2024-05-03", "d"},
                                {"2024-05-04", "c"}, {"2024-05-05", "b"}, {"2024-05-06", "a"}};
  const std::vector<Row> deleted{{"2024-05-06", "a"}, {"2024-05-04", "c"}, {"2024-05-03", "d"},
                                 {"2024-05-02", "eQ"}, {"2024-05-01", "f"}};
  const std::vector<Row> duplicated{{"2024-05-06", "a"}, {"2024-05-05", "b"}, {"2024-05-05", "b"},
                                    {"2024-05-04", "c"}, {"2024-05-03", "d"}, {"2024-05-02", "eQ"},
                                    {"2024-05-01", "f"}};
  struct Case {
    const char* name;
    bool phone;
    const char* key;  // what is clicked; %s stands for the table's id
    // A reference to one of the vectors above, which outlive the loop.
    const std::vector<Row>& want;
  };
  for (const Case& c : {Case{"grid, column sort", false, "tsort:%s:0", sorted},
                        Case{"grid, time sort", false, "tbl-time-sort", sorted},
                        Case{"phone, time sort", true, "tbl-time-sort", sorted},
                        Case{"grid, delete a row above", false, "tdel:%s:1", deleted},
                        Case{"phone, delete a row above", true, "tdel:%s:1", deleted},
                        Case{"grid, duplicate a row above", false, "tdup:%s:1", duplicated}}) {
    SCOPED_TRACE(c.name);
    store::Script s = plain({"when", "v"}, {{"2024-05-06", "a"}, {"2024-05-05", "b"}, {"2024-05-04", "c"},
                                            {"2024-05-03", "d"}, {"2024-05-02", "e"}, {"2024-05-01", "f"}});
    // The tall phone window keeps the cards of the page in view, so that the clicks below can
    // reach position 4 after the rows moved.
    ui::Headless h({.size = c.phone ? ui::Size{390, 2400} : ui::Size{1280, 800}});
    auto v = c.phone ? phoneView(*a, s) : gridView(*a, s);
    h.Frame(v);
    typeAtEnd(h, v, s, 4, 1, "Q");
    ASSERT_EQ(s.Table->Rows[4][1], "eQ");
    const std::string key = std::string(c.key).find("%s") != std::string::npos ? format(c.key, s.ID) : c.key;
    click(h, v, key);
    h.Type("Z");
    h.Frame(v);
    h.Frame(v);
    EXPECT_EQ(s.Table->Rows, c.want);
    // Goes back to the same position, which now holds another row: b after a sort, f after the
    // delete, d after the duplicate. An undo history still tied to the position would write the
    // old e over it.
    click(h, v, format("tcell:%s:4:1", s.ID));
    h.KeyPress(ui::Key('Z'), ui::ModCtrl);
    h.Frame(v);
    h.Frame(v);
    EXPECT_EQ(s.Table->Rows, c.want);
  }
}

TEST_F(Grid, RowAndColumnActions) {
  store::Script s = plain({"n", "v"}, numbered(3));
  // The new row is blank and could not match a1, so adding it has to clear the filter or the row
  // would stay hidden.
  a->tables.tableFilter = "a1";
  ui::Headless h({.size = {1280, 800}});
  auto v = gridView(*a, s);
  h.Frame(v);
  click(h, v, "tbl-add-row");
  EXPECT_EQ(a->tables.tableFilter, "");
  EXPECT_EQ(s.Table->Rows.back(), (Row{"", ""}));

  click(h, v, "tbl-add-col");
  EXPECT_EQ(s.Table->Columns.back(), "列 3");
  h.Frame(v);
  // Two deletions take n, v and 列 3 down to n. The rows are cut along with the columns, and with a
  // single column left the button is gone.
  click(h, v, "tbl-del-col");
  click(h, v, "tbl-del-col");
  EXPECT_EQ(s.Table->Columns, (std::vector<std::string>{"n"}));
  for (const Row& r : s.Table->Rows) EXPECT_LE(r.size(), 1u);
  h.Frame(v);
  EXPECT_FALSE(h.RectOf("tbl-del-col"));

  std::vector<std::string> forty;
  for (int i = 1; i <= 40; i++) forty.push_back("c" + std::to_string(i));
  store::Script full = plain(forty, {});
  auto w = gridView(*a, full);
  h.Frame(w);
  // At MaxTableColumns the button is still drawn, as click needs its key, but pressing it adds
  // nothing.
  click(h, w, "tbl-add-col");
  EXPECT_EQ(full.Table->Columns.size(), 40u);
}

TEST_F(Grid, BoundRowsStartAtTheClocksMinute) {
  // Worked out from the fixture's clock rather than the real time, so the expected text cannot
  // change between this line and the press.
  const std::string minute =
      table::MinuteText(std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch()).count());
  for (bool phone : {false, true}) {
    a->mainWindow.compact = phone;
    store::Script s = openWeight();
    ui::Headless h({.size = {1280, 2400}});
    auto v = phone ? phoneView(*a, s) : gridView(*a, s);
    h.Frame(v);
    // A bound table's columns are fixed: neither editor offers a name input, and the buttons that
    // add or edit columns are missing.
    EXPECT_FALSE(h.RectOf(format("tcol:%s:0", s.ID)));
    EXPECT_FALSE(h.RectOf("tbl-add-col") || h.RectOf("tbl-edit-cols"));
    click(h, v, "tbl-add-row");
    EXPECT_EQ(s.Table->Rows.back(), (Row{minute, ""})) << phone << " rows " << s.Table->Rows.size();
  }
}

TEST_F(Grid, PhoneAddsSortsAndEditsColumns) {
  a->mainWindow.compact = true;
  // Sixteen rows fill two phone pages exactly. The added one opens a third, index 2, and the
  // editor must turn to it for the new row to be seen.
  store::Script s = plain({"n", "v"}, numbered(16));
  ui::Headless h({.size = {390, 2400}});
  auto v = phoneView(*a, s);
  h.Frame(v);
  click(h, v, "tbl-add-row");
  EXPECT_EQ(a->tables.tablePage, 2);
  h.Frame(v);
  EXPECT_TRUE(h.FindText("第 17 行"));

  // time sort: rows without a date first, in their order
  store::Script d = plain({"when", "v"}, {{"2024-05-02", "b"}, {"x", "1"}, {"2024-05-01", "a"}, {"", "2"}, {"2024-05-03", "c"}});
  auto w = phoneView(*a, d);
  h.Frame(w);
  click(h, w, "tbl-time-sort");
  // The second column names the rows: 1 and 2 have no readable time and lead in their old order,
  // then a, b and c follow by date.
  std::vector<std::string> seconds;
  for (const Row& r : d.Table->Rows) seconds.push_back(r[1]);
  EXPECT_THAT(seconds, ::testing::ElementsAre("1", "2", "a", "b", "c"));

  // the column editor: add, rename, drop the last (cutting every row)
  store::Script c = plain({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6", "extra"}});
  auto u = phoneView(*a, c);
  h.Frame(u);
  EXPECT_FALSE(h.RectOf("tbl-col-editor"));
  click(h, u, "tbl-edit-cols");
  ASSERT_TRUE(h.RectOf("tbl-col-editor"));
  click(h, u, "tbl-del-col");
  EXPECT_EQ(c.Table->Rows, (std::vector<Row>{{"1", "2"}, {"4", "5"}}));
  click(h, u, "tbl-add-col");
  EXPECT_EQ(c.Table->Columns, (std::vector<std::string>{"a", "b", "列 3"}));
  h.Frame(u);  // shown rows are padded to the new column
  EXPECT_EQ(c.Table->Rows, (std::vector<Row>{{"1", "2", ""}, {"4", "5", ""}}));
}

// The phone editor at 390x844 with its column editor open.
TEST_F(Grid, Pictures) {
  a->mainWindow.compact = true;
  // The draft is built anew for each look because the column names come from tr, which depends on
  // the language just set. Ten rows also bring in the pager, as a phone page holds 8.
  forEachLook([&](const std::string& tag, bool dark) {
    store::Script s = plain({tr("日期"), tr("数值")}, {});
    for (int i = 0; i < 10; i++) s.Table->Rows.push_back({format("2024-05-%02d", i + 1), format("%d.5", 60 + i % 4)});
    afterOpenTable(*a, s);
    a->tables.tableCols = true;
    ui::Headless h({.size = {390, 844}, .dark = dark});
    h.Frame(phoneView(*a, s));
    h.Frame(phoneView(*a, s));
    EXPECT_TRUE(h.RectOf("tbl-col-editor"));
    writePNG(h, "table_phone_" + tag);
  });
}

}  // namespace
}  // namespace vf

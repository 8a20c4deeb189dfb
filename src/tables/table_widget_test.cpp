// The table widget: the cell order and its sort, and the widget drawn headless
// over a real app (card excerpts, full mode's header cycle, copy and export).
#include "tables/table_widget.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/file_dialog.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "tables/stable_sort.h"
#include "tables/table_test_util.h"

namespace vf {
namespace {

using table::Row;

// The expected signs come from values, not from the text: "$1,200" against "¥900" is 1200 against
// 900, and "12%" against "9%" would go the other way as text.
TEST(CellOrder, ComparesByKindOfBothCells) {
  struct Case {
    std::string a, b;
    int want;
  };
  for (const Case& c : std::vector<Case>{
           {"$1,200", "¥900", 1},
           {"12%", "9%", 1},
           {"+5", "5", 0},
           {" 7 ", "7", 0},
           {"12", "abc", -1},  // a number and a word: text order
           {"", "0", -1},      // the empty text is smallest
           {"ABC", "abd", -1},
           {"2024-05-01", "2024/4/30", 1},  // two layouts, compared as instants
           {"2024-05-01 08:30", "2024-05-01", 1},
           {"10", "9", 1},
       }) {
    EXPECT_EQ(compareTableCells(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must negate the answer, and a tie must stay 0. A comparison that
    // looks at the kind of one cell alone would fail here.
    EXPECT_EQ(compareTableCells(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
  // The "+", the "$", the trailing "%" and the comma all go, leaving 1234.5, which a double holds
  // exactly, so plain equality is enough.
  EXPECT_EQ(parseSortableNumber("+$1,234.5%"), 1234.5);
  EXPECT_EQ(parseSortableNumber("  "), std::nullopt);
  // Once the currency sign is dropped nothing is left, and that must be no number rather than 0.
  EXPECT_EQ(parseSortableNumber("€"), std::nullopt);
}

std::vector<std::string> column(const std::vector<Row>& rows, size_t c = 0) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(c < r.size() ? r[c] : "<none>");
  return out;
}

TEST(CellOrder, SortsStablyBothWaysWithEmptyCellsAtTheLowEnd) {
  // There are two ties on column 1: "+5" with "5" (b, c), and the empty cell with the missing one
  // (a, e). Both keep their stored order in both directions, so the descending result is not the
  // ascending one reversed.
  const std::vector<Row> rows{{"b", "+5"}, {"a", ""}, {"c", "5"}, {"d", "12"}, {"e"}, {"f", "abc"}};
  EXPECT_THAT(column(filterAndSortTableRows(rows, "", 1, false)), ::testing::ElementsAre("a", "e", "b", "c", "d", "f"));
  EXPECT_THAT(column(filterAndSortTableRows(rows, "", 1, true)), ::testing::ElementsAre("f", "d", "b", "c", "a", "e"));
  // the query is trimmed and case-insensitive; any cell may hold it
  const std::vector<Row> words{{"1", "xabcx"}, {"2", "no"}, {"3", "ABC"}};
  // Column -1 means no sort, so the matches come back in stored order: row 1 holds the query
  // inside "xabcx" and row 3 in upper case.
  EXPECT_THAT(column(filterAndSortTableRows(words, "  ABC ", -1, false)), ::testing::ElementsAre("1", "3"));
  EXPECT_EQ(filterAndSortTableRows(words, "zzz", 0, false).size(), 0u);
  // the input is never reordered
  std::vector<Row> copy = rows;
  filterAndSortTableRows(copy, "", 1, true);
  EXPECT_EQ(copy, rows);
}

// std::sort has undefined behaviour under a comparison that contradicts itself, and the cell order
// can do that. This test demands that stableSortBy still returns each element exactly once,
// whatever it is told.
TEST(CellOrder, MergeSortStaysAPermutationUnderAnyAnswers) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(7);
  for (size_t n : {0u, 1u, 2u, 3u, 17u, 100u, 1000u}) {
    std::vector<int> v(n);
    // The values are distinct and equal to their positions, so after the plain sort below any lost
    // or doubled element shows as v[i] != i.
    for (size_t i = 0; i < n; i++) v[i] = int(i);
    stableSortBy(v, [&](int, int) { return rng() % 2 == 0; });
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < n; i++) ASSERT_EQ(v[i], int(i)) << "n=" << n;
  }
  // the mixed cells whose order is not consistent still come back whole
  std::vector<Row> mixed{{"2"}, {"10"}, {"1x"}, {"2"}, {"abc"}, {""}, {"10"}};
  // These cells form a cycle: "2" is below "10" by value, "10" is below "1x" as text, and "1x" is
  // below "2" as text. No result order can satisfy all three, so just the set of cells is
  // compared.
  auto sorted = filterAndSortTableRows(mixed, "", 0, false);
  auto a = column(sorted), b = column(mixed);
  std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

TEST(CellColours, DeltaAndStatusWords) {
  // Each colour the cases expect gets a different value, so that a wrong choice cannot pass by
  // accident.
  palette p;
  p.up = ui::Color::Hex(0xFF0000), p.down = ui::Color::Hex(0x00FF00), p.muted = ui::Color::Hex(0x888888);
  p.warn = ui::Color::Hex(0xFFAA00), p.accent = ui::Color::Hex(0x0000FF);
  // A delta needs both a sign and a value other than zero to be coloured: "0.3" has no sign, and
  // "+0.00%" is zero despite its sign.
  for (auto [cell, want] : std::vector<std::pair<std::string, ui::Color>>{
           {"+1.2%", p.up}, {"-0.5", p.down}, {"0.3", p.muted}, {"+0.00%", p.muted}, {"+0%", p.muted},
           {"-0.00%", p.muted}, {"-0%", p.muted}})
    EXPECT_EQ(deltaColor(cell, p), want) << cell;
  for (auto [cell, want] : std::vector<std::pair<std::string, ui::Color>>{
           {" OK ", p.down}, {"在线", p.down}, {"离线", p.up}, {"offline", p.muted}, {"Error", p.up},
           {"偏高", p.warn}, {"info", p.accent}, {"", p.muted}})
    EXPECT_EQ(statusColor(cell, p), want) << cell;
}

struct Widget : tablesTest {
  void TearDown() override {
    // Undoes the setenv of the export test. It is done here so that it also happens when that test
    // stops early, and later tests do not draw the Android variant.
    unsetenv("VELLUMFIELD_OS");
    tablesTest::TearDown();
  }
  // Returns a drawing function that keeps the spec pointer, not a copy. The table must outlive it,
  // and edits made to the table between frames are seen by the next one.
  ui::View view(const std::string& key, const engine::TableSpec* spec, bool full, int64_t limit, float width) {
    return [=, this](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 12, .background = pal(f).card});
      root.Fill();
      tableWidgetViewWidth(f, *a, key, spec, full, limit, width);
    };
  }
};

// Builds predictable rows. The score is i * 37 mod 101, so rows 0 to 3 hold 0, 37, 74 and 10,
// which are not in sorted order; the status repeats after five rows.
engine::TableSpec people(int rows) {
  engine::TableSpec t;
  t.Columns = {{.Title = "名称"}, {.Title = "分数", .Align = "right", .Format = "number"},
               {.Title = "变化", .Align = "right", .Format = "delta"}, {.Title = "分组", .Format = "badge"},
               {.Title = "状态", .Format = "status"}};
  const std::vector<std::string> st{"ok", "warn", "离线", "info", "?"};
  for (int i = 0; i < rows; i++)
    t.Rows.push_back({"row" + std::to_string(i), std::to_string((i * 37) % 101), i % 2 ? "+1.2%" : "-0.4%",
                      i % 3 ? "A" : "B", st[size_t(i) % st.size()]});
  return t;
}

// Counts the row names found in the last frame, each at most once, however often it was drawn.
int shownRows(const ui::Headless& h, int of) {
  int n = 0;
  for (int i = 0; i < of; i++) n += h.FindText("row" + std::to_string(i)).has_value();
  return n;
}

TEST_F(Widget, CardShowsTheSmallerOfLimitAndCompactWithAFooter) {
  struct Case {
    int64_t compact, limit;
    int rows, want;
    std::string footer;
  };
  // With both values 0 the card shows 4 rows. Otherwise the smaller one wins: compact 4 and limit
  // 2 show 2 of 9, leaving 7 for the footer. A limit of 0 is no limit, and 3 rows fit without a
  // footer.
  for (const Case& c : std::vector<Case>{{0, 0, 9, 4, "另外 5 行"}, {4, 2, 9, 2, "另外 7 行"},
                                         {4, 10, 9, 4, "另外 5 行"}, {4, 0, 3, 3, ""}, {0, 0, 0, 0, ""}}) {
    SCOPED_TRACE(c.footer + " rows " + std::to_string(c.rows));
    engine::TableSpec t = people(c.rows);
    t.Compact = c.compact;
    ui::Headless h({.size = {480, 320}});
    // Rows and limit go into the key, so every case gets its own state and none inherits
    // another's.
    h.Frame(view("card:x" + std::to_string(c.rows) + std::to_string(c.limit), &t, false, c.limit, 480));
    EXPECT_EQ(shownRows(h, c.rows), c.want);
    bool anyFooter = false;
    // Looks for the footer's opening words with any number after them, since the cases without a
    // footer have no exact text to search for.
    for (const ui::LaidText& lt : h.Texts()) anyFooter |= lt.text.starts_with("另外");
    EXPECT_EQ(anyFooter, !c.footer.empty());
    if (!c.footer.empty()) {
      EXPECT_TRUE(h.FindText(c.footer));
    }
    if (c.rows == 0) {
      EXPECT_TRUE(h.FindText("没有匹配的行"));
    }
  }
  ui::Headless h({.size = {480, 200}});
  h.Frame(view("card:none", nullptr, false, 0, 0));
  EXPECT_TRUE(h.FindText("暂无数据"));
  engine::TableSpec shortRow = people(0);
  shortRow.Rows = {{"row0"}};  // the missing cells draw a dash
  h.Frame(view("card:short", &shortRow, false, 0, 0));
  // One cell is present under five columns, so four dashes are expected.
  int dashes = 0;
  for (const ui::LaidText& lt : h.Texts()) dashes += lt.text == "—";
  EXPECT_EQ(dashes, 4);
}

TEST_F(Widget, NarrowCardShowsTwoColumns) {
  engine::TableSpec t = people(6);
  for (auto [width, cols] : std::vector<std::pair<float, int>>{{200, 2}, {0, 5}, {420, 5}}) {
    // The window is at least 444 wide even for the 200 case, so what drops the columns is the
    // width argument and not a lack of room.
    ui::Headless h({.size = {std::max(width, 420.f) + 24, 260}});
    h.Frame(view("card:n", &t, false, 0, width));
    int seen = 0;
    for (const auto& c : t.Columns) seen += h.FindText(c.Title).has_value();
    EXPECT_EQ(seen, cols) << width;
    if (width == 200) writePNG(h, "table_widget_narrow_card");
    if (width == 420) writePNG(h, "table_widget_card");
  }
}

TEST_F(Widget, SortByAppliesOncePerKeyAndHeadersCycle) {
  engine::TableSpec t = people(5);
  // SortBy counts from 1 and sortCol from 0, so SortBy 2 becomes sortCol 1.
  t.SortBy = 2;
  t.Desc = true;
  ui::Headless h({.size = {640, 420}});
  h.Frame(view("full:s", &t, true, 0, 0));
  EXPECT_EQ(a->tables.tableViews["full:s"].sortCol, 1);
  EXPECT_TRUE(a->tables.tableViews["full:s"].desc);
  // The key has been drawn already, so a changed SortBy must no longer touch its sort, which by
  // now belongs to the user.
  t.SortBy = 3;
  t.Desc = false;
  h.Frame(view("full:s", &t, true, 0, 0));
  EXPECT_EQ(a->tables.tableViews["full:s"].sortCol, 1);
  EXPECT_TRUE(h.FindText("分数 ↓"));
  // out-of-range SortBy and Desc alone leave the rows unsorted
  for (int64_t by : {0, -1, 6}) {
    // With five columns, 0 and -1 lie below the range and 6 above it. Each value gets a fresh key
    // because SortBy is applied on a key's first draw.
    t.SortBy = by;
    t.Desc = true;
    h.Frame(view("full:o" + std::to_string(by), &t, true, 0, 0));
    EXPECT_EQ(a->tables.tableViews["full:o" + std::to_string(by)].sortCol, -1);
  }

  // the header of column 0: ascending, descending, unsorted; another column starts ascending
  struct step {
    int col;
    int64_t sortCol;
    bool desc;
  };
  const std::string key = "full:cycle";
  t.SortBy = 0;
  auto v = view(key, &t, true, 0, 0);
  h.Frame(v);
  // The third click clears the sort and the fourth starts over at ascending. The last step leaves
  // column 0 while it is ascending, and column 1 must start ascending too rather than carry on to
  // descending.
  for (step s : {step{0, 0, false}, step{0, 0, true}, step{0, -1, false}, step{0, 0, false}, step{1, 1, false}}) {
    h.Click(centre(*h.RectOf(format("thdr:%s:%d", key, s.col))));
    h.Frame(v);
    EXPECT_EQ(a->tables.tableViews[key].sortCol, s.sortCol);
    EXPECT_EQ(a->tables.tableViews[key].desc, s.desc);
  }
}

TEST_F(Widget, CopiesTheFilteredRowsAndExportsWithAByteOrderMark) {
  engine::TableSpec t = people(8);
  t.Striped = true;
  const std::string key = "fullmode:x";
  // The filter is set before the first draw. Names end at row7, so "row1" matches a single row.
  a->tables.tableViews[key].query = "row1";  // row1 only
  auto v = view(key, &t, true, 0, 0);
  ui::Headless h({.size = {760, 420}});
  h.Frame(v);
  EXPECT_TRUE(h.FindText("共 1 行"));
  h.Click(centre(*h.RectOf("tcopy:" + key)));
  h.Frame(v);
  // The header line is always there, but just the filtered row follows it, not all eight.
  EXPECT_EQ(clipboard, "名称,分数,变化,分组,状态\nrow1,37,+1.2%,A,warn\n");
  EXPECT_EQ(a->tables.tableViews[key].note, "已复制 CSV");

  // a cell click copies the cell
  h.Click(centre(h.FindText("37")->rect));
  h.Frame(v);
  EXPECT_EQ(clipboard, "37");
  EXPECT_EQ(a->tables.tableViews[key].note, "已复制：37");

  const std::filesystem::path out = dir_ / "out.csv";
  platform::saveFileOptions asked;
  // Replaces the save dialog with one that notes what it was asked and answers at once with a path
  // in the test's directory.
  platform::saveFileDialog = [&](const Context&, const platform::saveFileOptions& o) -> Result<std::string> {
    asked = o;
    return out.string();
  };
  h.Click(centre(*h.RectOf("texport:" + key)));
  h.Frame(v);
  EXPECT_EQ(asked.proposed, "data.csv");
  // The file must be the mark's three bytes followed by the same CSV the copy button gives for the
  // one filtered row.
  EXPECT_EQ(Must(files::ReadFile(out)), "\xEF\xBB\xBF" + clipboardOf(t, {t.Rows[1]}));
  EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
  EXPECT_EQ(a->tables.tableViews[key].note, "已导出到 " + out.string());

  // With Android as the platform the export button must go, while copying stays.
  setenv("VELLUMFIELD_OS", "android", 1);
  h.Frame(v);
  h.Frame(v);
  EXPECT_FALSE(h.RectOf("texport:" + key));
  EXPECT_TRUE(h.RectOf("tcopy:" + key));
}

// The widget in both skins and themes: a card, a narrow card and full mode
// filtered and sorted, for looking at.
TEST_F(Widget, Pictures) {
  engine::TableSpec t = people(9);
  t.Striped = true;
  forEachLook([&](const std::string& tag, bool dark) {
    // Drops the state of the previous look, so that each picture starts from the same filter and
    // sort.
    a->tables.tableViews.clear();
    // Setting initSet marks the record's own SortBy as already applied, so the sort on column 1
    // given here is the one drawn.
    a->tables.tableViews["full:p"] = {.query = "row", .sortCol = 1, .initSet = true};
    ui::Headless full({.size = {760, 460}, .dark = dark});
    full.Frame(view("full:p", &t, true, 0, 0));
    full.Frame(view("full:p", &t, true, 0, 0));
    EXPECT_TRUE(full.FindText("名称"));
    writePNG(full, "table_widget_full_" + tag);
    // The width passed is the window less the padding of 12 on both sides: 380 - 24 = 356 here,
    // and 200 - 24 = 176 below.
    ui::Headless card({.size = {380, 250}, .dark = dark});
    card.Frame(view("card:p", &t, false, 0, 356));
    writePNG(card, "table_widget_card_" + tag);
    ui::Headless narrow({.size = {200, 220}, .dark = dark});
    narrow.Frame(view("card:q", &t, false, 0, 176));
    writePNG(narrow, "table_widget_narrow_" + tag);
  });
}

}  // namespace
}  // namespace vf

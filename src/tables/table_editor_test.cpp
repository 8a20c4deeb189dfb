// The table editor's operations on a temporary data folder, asserting on
// data.json: new tables, imports (replace, append, the row cap, the minute
// merge of bound tables, pasted text), saves (plain and bound, with skipped
// rows), copy and export, and an XLSX file picked through the dialog seam,
// saved and drawn again.
#include "tables/table_editor.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/engine/extract_table.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/file_dialog.h"
#include "internal/table/datatable.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "tables/data_table.h"
#include "tables/table_test_util.h"

namespace vf {
namespace {

namespace fs = std::filesystem;
using table::Row;

using Editor = tablesTest;

// Milliseconds of a local wall-clock time, so the minute texts expected below hold in whichever
// zone the tests run. LocalTime's result is dereferenced unchecked: pass dates and times that
// exist.
int64_t localMs(int y, int mo, int d, int h, int mi, int s = 0) { return table::LocalTime(y, mo, d, h, mi, s)->UnixMs(); }

TEST_F(Editor, NewTableInEnglishIsSavedAsMade) {
  setLang("en");
  store::Script s = newTable(*a);
  EXPECT_THAT(s.ID, ::testing::StartsWith("table-"));
  EXPECT_EQ(s.Name, "New data table");
  EXPECT_EQ(s.Table->Columns, (std::vector<std::string>{"Date", "Value"}));
  EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"", ""}}));
  EXPECT_EQ(a->status, "Unsaved");
  EXPECT_TRUE(storedScript(s.ID).is_null());  // nothing stored before the save
  s.Table->Rows.push_back({"x"});             // ragged rows are stored as they are
  saveTable(*a, s);
  EXPECT_EQ(a->status, "Saved");
  const Json j = storedScript(s.ID);
  EXPECT_EQ(j["name"], "New data table");
  EXPECT_EQ(j["kind"], "table");
  EXPECT_EQ(j["table"]["columns"], Json::parse(R"(["Date","Value"])"));
  EXPECT_EQ(j["table"]["rows"], Json::parse(R"([["",""],["x"]])"));
}

TEST_F(Editor, ImportReplacesAppendsAndCaps) {
  // One draft and one tableAppend run through all the steps, so their order counts: the append
  // below starts from the single row that the replace leaves.
  store::Script s = plain({"a", "b"}, {{"1", "2"}});
  Must(importRows(*a, s, {{"x", "y"}, {"3", "4"}}));  // replace: the file's names win
  EXPECT_EQ(s.Table->Columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"3", "4"}}));
  EXPECT_EQ(a->status, "已导入 1 行，点「保存」才会存下");

  // 1 appends, 0 replaces. The copy taken next is compared after the failed import to show that
  // neither names nor rows were touched.
  a->tables.tableAppend = 1;
  const store::Table before = *s.Table;
  auto r = importRows(*a, s, {{"p", "q", "r"}, {"1", "2", "3"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "列数不一样：表有 2 列，文件有 3 列");
  EXPECT_EQ(*s.Table, before);
  // Same width, other names: p and q are recognised as a header and left out, so the draft gains
  // one row and not two.
  Must(importRows(*a, s, {{"p", "q"}, {"5", "6"}}));  // the file's names are dropped
  EXPECT_EQ(s.Table->Columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"3", "4"}, {"5", "6"}}));

  EXPECT_EQ(importRows(*a, s, {{"only", "header"}}).error().Message(), "没有数据行");
  store::Script script{.ID = "w"};
  EXPECT_EQ(importRows(*a, script, {{"1"}}).error().Message(), "这不是数据表");

  a->tables.tableAppend = 0;
  // One header and 25000 numbered rows, over MaxImportRows. The header doesn't count towards the
  // cap, so rows 0 to 19999 stay, and the status gives the number kept, not the number offered.
  std::vector<Row> many{{"n", "v"}};
  for (int i = 0; i < 25000; i++) many.push_back({std::to_string(i), "1"});
  Must(importRows(*a, s, many));
  EXPECT_EQ(s.Table->Rows.size(), 20000u);
  EXPECT_EQ(s.Table->Rows.back()[0], "19999");
  EXPECT_EQ(a->status, "已导入 20000 行，点「保存」才会存下");
}

TEST_F(Editor, WeightTableMergesByMinuteAndSavesItsSeries) {
  // The first point has 45 seconds but the table works in minutes: it comes back as 08:30 below,
  // and imported rows are matched by that minute text.
  Must(a->store->SetSeries("weight", {{.T = localMs(2024, 5, 1, 8, 30, 45), .V = 70},
                                      {.T = localMs(2024, 5, 2, 8, 0), .V = 69.5},
                                      {.T = localMs(2024, 5, 3, 8, 0), .V = 69}}));
  store::Script s = openWeight();
  EXPECT_EQ(a->tables.tableAppend, 1);  // bound tables append
  // Four rows go in. The first is the header and isn't counted, two read, and "yesterday" doesn't,
  // which gives the status its 2 imported and 1 skipped. The seconds of 07:15:20 are dropped.
  Must(importRows(*a, s, {{"时间", "体重"},
                          {"2024-05-02 08:00", "68.25"},   // an existing minute: replaced in place
                          {"2024-04-30 07:15:20", "71"},  // a new minute: added, then sorted
                          {"yesterday", "70"}}));
  EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"2024-04-30 07:15", "71"},
                                              {"2024-05-01 08:30", "70"},
                                              {"2024-05-02 08:00", "68.25"},
                                              {"2024-05-03 08:00", "69"}}));
  EXPECT_EQ(a->status, "已导入 2 行，1 行读不出，已跳过。点「保存」才会存下");

  // delete a row, add one that does not read, save
  s.Table->Rows.erase(s.Table->Rows.begin() + 1);
  // The time reads but the value doesn't, so this row is counted as skipped; the blank row after
  // it isn't, hence 1 in the status and not 2.
  s.Table->Rows.push_back({"2024-05-04 08:00", "abc"});
  s.Table->Rows.push_back({"", " "});  // blank rows are passed over silently
  // Three of the five rows read, and the series is written whole: the minute 2024-05-01 08:30,
  // deleted from the grid, leaves the store too instead of surviving a merge.
  saveTable(*a, s);
  EXPECT_EQ(a->status, "已保存，1 行的时间或数值读不出，已跳过");
  EXPECT_THAT(weights(), ::testing::ElementsAre(::testing::Pair("2024-04-30 07:15", 71),
                                                ::testing::Pair("2024-05-02 08:00", 68.25),
                                                ::testing::Pair("2024-05-03 08:00", 69)));
  const Json j = storedScript("weight-data");
  EXPECT_EQ(j["table"]["metric"], "weight");
  EXPECT_TRUE(j["table"]["rows"].is_null());
  EXPECT_EQ(s.Table->Rows.size(), 3u);  // reloaded from the series: the unreadable row is gone

  // replace mode keeps exactly the readable rows
  a->tables.tableAppend = 0;
  // No header this time: a first row whose date and number read is data. A date without a time
  // becomes midnight, and the three rows from before are gone.
  Must(importRows(*a, s, {{"2024-06-01", "60"}, {"x", "y"}}));
  EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"2024-06-01 00:00", "60"}}));
  // With no readable row at all, replace mode must fail instead of emptying the table, as the
  // check after it shows.
  EXPECT_EQ(importRows(*a, s, {{"a", "b"}, {"x", "y"}}).error().Message(),
            "没有读出时间和数值：第一列要是日期，第二列要是数字");
  EXPECT_EQ(s.Table->Rows, (std::vector<Row>{{"2024-06-01 00:00", "60"}}));
}

TEST_F(Editor, PastePanelReadsJSONAndTabs) {
  store::Script s = plain({"a", "b"}, {});
  // The same view is drawn repeatedly: RectOf gives places from the last frame drawn, and a click
  // takes effect in the frame after it, so each click stands between two Frame calls.
  auto v = form(s);
  ui::Headless h({.size = {1280, 800}});
  h.Frame(v);
  h.Click(centre(*h.RectOf("tbl-paste")));
  h.Frame(v);
  ASSERT_EQ(a->tables.panel, "paste");
  struct Case {
    std::string text;
    std::vector<std::string> cols;
    std::vector<Row> rows;
  };
  // The first text is known as JSON despite its leading spaces, and the object's keys become the
  // columns. In the second, tabs part the cells, the first line gives the names and the closing
  // newline adds no empty row.
  for (const Case& c : std::vector<Case>{
           {"  [{\"name\":\"Ann\",\"score\":\"90\"}]", {"name", "score"}, {{"Ann", "90"}}},
           {"名称\t分数\n甲\t1\n乙\t2\n", {"名称", "分数"}, {{"甲", "1"}, {"乙", "2"}}},
       }) {
    a->tables.panel = "paste";
    a->tables.transferText = c.text;
    h.Frame(v);
    h.Click(centre(*h.RectOf("tbl-paste-go")));
    h.Frame(v);
    EXPECT_EQ(s.Table->Columns, c.cols) << c.text;
    EXPECT_EQ(s.Table->Rows, c.rows) << c.text;
    EXPECT_EQ(a->tables.panel, "");
    EXPECT_EQ(a->tables.transferText, "");
  }
  // an error stays in the open panel, the text with it
  a->tables.panel = "paste";
  a->tables.transferText = "[]";
  h.Frame(v);
  h.Click(centre(*h.RectOf("tbl-paste-go")));
  h.Frame(v);
  EXPECT_EQ(a->tables.panel, "paste");
  EXPECT_EQ(a->tables.transferErr, table::ErrEmptyJSONArray.Message());
  h.Frame(v);
  EXPECT_TRUE(h.FindText(table::ErrEmptyJSONArray.Message()));
  h.Click(centre(*h.RectOf("tbl-paste-close")));
  h.Frame(v);
  EXPECT_EQ(a->tables.panel, "");
  // Closing by the button keeps the text, where a successful import clears it.
  EXPECT_EQ(a->tables.transferText, "[]");
}

TEST_F(Editor, CopiesAndExportsUnderTheTablesName) {
  store::Script s = plain({"a", "b"}, {{"1", "x,y"}});
  s.Name = "a/b";
  EXPECT_EQ(exportName(s.Name), "a-b.csv");
  auto v = form(s);
  ui::Headless h({.size = {1280, 800}});
  h.Frame(v);
  h.Click(centre(*h.RectOf("tbl-copy-csv")));
  h.Frame(v);
  EXPECT_EQ(clipboard, "a,b\n1,\"x,y\"\n");
  EXPECT_EQ(a->status, "已复制");
  h.Click(centre(*h.RectOf("tbl-copy-json")));
  h.Frame(v);
  EXPECT_EQ(a->status, "已复制 JSON");
  EXPECT_THAT(clipboard, ::testing::HasSubstr("\"b\": \"x,y\""));

  const fs::path out = dir_ / "export.csv";
  platform::saveFileOptions asked;
  // Stands in for the system's dialog: it records what it was asked and answers at once with a
  // path in the temporary folder.
  platform::saveFileDialog = [&](const Context&, const platform::saveFileOptions& o) -> Result<std::string> {
    asked = o;
    return out.string();
  };
  h.Click(centre(*h.RectOf("tbl-export")));
  h.Frame(v);
  EXPECT_EQ(asked.proposed, "a-b.csv");
  // The literal is in two parts because the a after \xBF is a hex digit and would be read as part
  // of the escape.
  EXPECT_EQ(Must(files::ReadFile(out)), "\xEF\xBB\xBF" "a,b\n1,\"x,y\"\n");
  EXPECT_EQ(a->status, "已导出到 " + out.string());
  // a cancelled dialog changes nothing
  platform::saveFileDialog = [](const Context&, const platform::saveFileOptions&) -> Result<std::string> { return std::string(); };
  // An empty path means cancelled. The status still shows the export before it, so a cancel is
  // reported neither as success nor as an error.
  h.Click(centre(*h.RectOf("tbl-export")));
  h.Frame(v);
  EXPECT_EQ(a->status, "已导出到 " + out.string());
}

TEST_F(Editor, PhoneClassDevicesHaveNoFileButtonsAndBuiltinsNoDelete) {
  store::Script s = plain({"a"}, {{"1"}});
  s.Origin = "community";
  ui::Headless h({.size = {1280, 800}});
  h.Frame(form(s));
  EXPECT_TRUE(h.RectOf("tbl-pick") && h.RectOf("tbl-export") && h.RectOf("tbl-delete"));
  // Makes the form take the platform for Android. The variable belongs to the whole process, so it
  // is unset right after the frame, before the checks, and doesn't leak into other tests.
  setenv("VELLUMFIELD_OS", "android", 1);
  store::Script w = openWeight();
  h.Frame(form(w));
  unsetenv("VELLUMFIELD_OS");
  EXPECT_FALSE(h.RectOf("tbl-pick") || h.RectOf("tbl-export") || h.RectOf("tbl-delete"));
  EXPECT_TRUE(h.RectOf("tbl-paste") && h.RectOf("tbl-copy-csv") && h.RectOf("tbl-copy-json"));
  EXPECT_TRUE(h.FindText("这张表就是「体重」的记录：保存后，首页的卡片和图表都用这里的数据。"));
}

// The text laid out inside the element under key; empty when there is none.
std::string textIn(const ui::Headless& h, const std::string& key) {
  auto r = h.RectOf(key);
  // Tells a key that was not laid out from an element without text, so a failed comparison shows
  // which it was.
  if (!r) return "<missing>";
  for (const ui::LaidText& t : h.Texts())
    if (r->Contains(centre(t.rect))) return t.text;
  return "";
}

// Found from this source file's own path: src/tables/table_editor_test.cpp goes up twice to src,
// then down to src/internal/table/testdata. The sources must therefore be present where the test
// runs.
fs::path fixture(std::string_view name) {
  return fs::path(__FILE__).parent_path().parent_path() / "internal/table/testdata" / name;
}

TEST_F(Editor, AnXLSXPickedThroughTheDialogIsGriddedSavedAndDrawn) {
  store::Script s = newTable(*a);
  platform::openFileOptions asked;
  platform::openFileDialog = [&](const Context&, const platform::openFileOptions& o) -> Result<std::vector<std::string>> {
    asked = o;
    return std::vector<std::string>{fixture("libreoffice.xlsx").string()};
  };
  auto v = form(s);
  ui::Headless h({.size = {1280, 800}});
  h.Frame(v);
  h.Click(centre(*h.RectOf("tbl-pick")));
  h.Frame(v);  // the dialog answers
  h.Frame(v);  // the picked file is imported
  h.Frame(v);
  EXPECT_EQ(asked.title, "导入表格");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_THAT(asked.filters[0].exts, ::testing::ElementsAre("xlsx", "csv", "tsv", "txt", "json"));

  // The expected table is parsed straight from the same file, so the test checks that dialog,
  // import and grid agree with the parser and needs no copy of the file's contents.
  const table::Table want =
      table::Header(Must(table::Parse("libreoffice.xlsx", Must(files::ReadFile(fixture("libreoffice.xlsx"))))));
  ASSERT_EQ(s.Table->Columns, want.Columns);
  ASSERT_EQ(s.Table->Rows, want.Rows);
  for (size_t c = 0; c < want.Columns.size(); c++) {
    EXPECT_EQ(textIn(h, format("tcol:%s:%d", s.ID, c)), want.Columns[c]);
    for (size_t r = 0; r < want.Rows.size(); r++) {
      if (want.Rows[r][c].find('\n') != std::string::npos) continue;  // one line shows it differently
      EXPECT_EQ(textIn(h, format("tcell:%s:%d:%d", s.ID, r, c)), want.Rows[r][c]) << r << "," << c;
    }
  }
  writePNG(h, "table_form_xlsx");

  h.Click(centre(*h.RectOf("tbl-save")));
  h.Frame(v);
  EXPECT_EQ(a->status, "已保存");
  const Json j = storedScript(s.ID);
  ASSERT_FALSE(j.is_null());
  EXPECT_EQ(j["table"]["columns"].size(), want.Columns.size());
  EXPECT_EQ(j["table"]["rows"].size(), want.Rows.size());

  // its card and its full page's data mode draw it
  const store::Script stored = *a->store->Script(s.ID);
  const engine::Result card = tableResult(*a->store, stored);
  EXPECT_EQ(card.Sub, "Cherry · 3 行 · 6 列");
  ASSERT_TRUE(card.Chart);
  const auto spec = engine::ExtractTable("zh", card);
  ASSERT_TRUE(spec);
  ui::Headless page({.size = {900, 500}});
  page.Frame([&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.padding = 12, .background = pal(f).card});
    root.Fill();
    tableWidgetViewWidth(f, *a, "fullmode:" + s.ID, &*spec, true, 0, 0);
  });
  EXPECT_TRUE(page.FindText("Cherry"));
  writePNG(page, "table_fullmode_xlsx");
}

// The form at 1280x800 in both skins, themes and languages.
TEST_F(Editor, Pictures) {
  forEachLook([&](const std::string& tag, bool dark) {
    store::Script s = plain({tr("日期"), tr("数值"), tr("备注")}, {});
    // The values run 60.5, 61.5, 62.5, 63.5, 60.5, 61.5; the remark is ok in rows 1 and 4 and
    // blank elsewhere, so the picture has empty cells too.
    for (int i = 0; i < 6; i++)
      s.Table->Rows.push_back(
          {format("2024-05-%02d", i + 1), format("%d.5", 60 + i % 4), std::string(i % 3 ? "" : "ok")});
    a->status = tr("未保存");
    // Makes the picture show the sort arrow and its caption. Nothing is sorted here; the rows are
    // already in date order.
    a->tables.tableSortCol = 0;
    ui::Headless h({.size = {1280, 800}, .dark = dark});
    h.Frame(form(s));
    h.Frame(form(s));
    // The summary bar needs a column with numbers to sum; here the value column provides it, while
    // the date column is left out.
    EXPECT_TRUE(h.FindText(tr("列汇总")));
    writePNG(h, "table_form_" + tag);
  });
}

}  // namespace
}  // namespace vf

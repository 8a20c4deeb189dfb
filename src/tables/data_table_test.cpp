/*
 * Checks the data tables against a real store in a temporary folder, from series to cells, back to
 * points, and on to metadata and cards. Each test gets a fresh store and starts in Chinese,
 * because the expected column names, titles and size lines are translated text. The numbers are
 * picked so that rounding, unit conversion, dropped seconds and sorting each leave a visible
 * trace. Tests that need English or another weight unit switch it midway, after the checks that
 * rely on the defaults.
 */
#include "tables/data_table.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cred/vault.h"
#include "look/tr.h"

namespace vf {
namespace {

namespace fs = std::filesystem;

// Goes through local time, as the tables' minute text does, so the expectations hold in any time
// zone. The result is dereferenced unchecked: pass only dates that exist.
int64_t ms(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return table::LocalTime(y, mo, d, h, mi, s)->UnixMs();
}

// Reduces points to time and value, so an expectation can be written as a plain list of pairs.
std::vector<std::pair<int64_t, double>> pairs(const std::vector<engine::Point>& points) {
  std::vector<std::pair<int64_t, double>> out;
  for (const engine::Point& p : points) out.emplace_back(p.T, p.V);
  return out;
}

// An empty metric gives a plain table, which the first test uses for the case that loadBound must
// leave alone.
store::Script bound(std::string id, std::string metric) {
  store::Script s;
  s.ID = std::move(id);
  s.Name = "体重数据";
  s.Kind = "table";
  s.Table = store::Table{.Metric = std::move(metric)};
  return s;
}

class DataTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a mutable string;
    // afterwards it holds the real path.
    std::string tmpl = (fs::temp_directory_path() / "data-table-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    st_ = Must(store::Store::Open(dir_, std::make_shared<cred::MemoryBackend>()));
    setLang("zh");
  }
  void TearDown() override {
    // The language is global to the process, so a test that ended in English would otherwise
    // change what later code sees.
    setLang("zh");
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, ec);
  }

  void setUnit(std::string unit) {
    // Starts from the current settings, so that only the unit changes.
    store::Settings set = st_->Settings();
    set.WeightUnit = std::move(unit);
    Must(st_->SetSettings(set));
  }

  fs::path dir_;
  std::unique_ptr<store::Store> st_;
};

TEST_F(DataTableTest, BoundTableFollowsSeriesAndUnit) {
  // Out of time order, with odd seconds and a third decimal, so that order, minute and rounding
  // can be told apart below.
  Must(st_->SetSeries("weight", {{ms(2024, 1, 5, 8, 30, 45), 60.123}, {ms(2024, 1, 4, 7, 0), 61}}));
  Must(st_->SetSeries("gold", {{ms(2024, 1, 5), 480.5}}));

  // Stored kilograms, shown as they are.
  EXPECT_EQ(boundColumns(*st_, "weight"), (std::vector<std::string>{"时间", "体重（kg）"}));
  // 60.123 is cut to two decimals and the 45 seconds vanish, while 61 gets no trailing zeros. The
  // rows keep the order of the series; nothing is sorted on reading.
  EXPECT_EQ(boundRows(*st_, "weight"),
            (std::vector<table::Row>{{"2024-01-05 08:30", "60.12"}, {"2024-01-04 07:00", "61"}}));

  // In 斤 weights show doubled; other metrics are never converted.
  setUnit("斤");
  store::Script s = bound("weight-data", "weight");
  loadBound(*st_, s);
  EXPECT_EQ(s.Table->Columns, (std::vector<std::string>{"时间", "体重（斤）"}));
  // Conversion comes before rounding: 60.123 doubled is 120.246, shown as 120.25. Rounding first
  // would give 120.24.
  EXPECT_EQ(s.Table->Rows,
            (std::vector<table::Row>{{"2024-01-05 08:30", "120.25"}, {"2024-01-04 07:00", "122"}}));
  EXPECT_EQ(boundColumns(*st_, "gold"), (std::vector<std::string>{"时间", "金价（元/克）"}));
  EXPECT_EQ(boundRows(*st_, "gold"), (std::vector<table::Row>{{"2024-01-05 00:00", "480.5"}}));

  // Saved back unchanged: halved, seconds gone, in time order.
  table::BoundPoints back = pointsOf(*st_, *s.Table);
  EXPECT_EQ(back.Skipped, 0);
  // The edit trip is not exact: 120.25 halved is 60.125, not the 60.123 first stored. The row of
  // the 4th now comes first.
  EXPECT_EQ(pairs(back.Points),
            pairs({{ms(2024, 1, 4, 7, 0), 61}, {ms(2024, 1, 5, 8, 30), 60.125}}));

  // A table without metric is left alone.
  store::Script plain = bound("plain", "");
  plain.Table->Columns = {"a"};
  plain.Table->Rows = {{"1"}};
  store::Script before = plain;
  loadBound(*st_, plain);
  EXPECT_EQ(plain, before);
}

TEST_F(DataTableTest, TableDataPicksRowsByRecord) {
  Must(st_->SetSeries("gold", {{ms(2024, 1, 5), 480}}));

  table::Table none = tableData(*st_, std::nullopt);
  EXPECT_TRUE(none.Columns.empty());
  EXPECT_TRUE(none.Rows.empty());

  // The row is shorter than the columns and must come back as it is, not padded.
  table::Table plain = tableData(*st_, store::Table{.Columns = {"a", "b"}, .Rows = {{"1"}}});
  EXPECT_EQ(plain.Columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(plain.Rows, (std::vector<table::Row>{{"1"}}));

  // Stored bound table: rows from the series. Loaded copy: its own rows.
  table::Table stored = tableData(*st_, store::Table{.Metric = "gold"});
  EXPECT_EQ(stored.Columns, (std::vector<std::string>{"时间", "金价（元/克）"}));
  EXPECT_EQ(stored.Rows, (std::vector<table::Row>{{"2024-01-05 00:00", "480"}}));
  // The copy's own column name "x" gives way to the bound names, but its row stays word for word,
  // even the date without a time.
  table::Table draft = tableData(*st_, store::Table{.Columns = {"x"}, .Rows = {{"2024-01-06", "1"}},
                                                    .Metric = "gold"});
  EXPECT_EQ(draft.Columns, stored.Columns);
  EXPECT_EQ(draft.Rows, (std::vector<table::Row>{{"2024-01-06", "1"}}));
}

TEST_F(DataTableTest, BuiltinTablesAreSeededOnceAndNeverChanged) {
  Must(ensureBuiltinTables(*st_));
  // The second call must find both tables and add nothing, hence still two scripts.
  Must(ensureBuiltinTables(*st_));
  std::vector<store::Script> got = st_->Scripts();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, "weight-data");
  EXPECT_EQ(got[0].Name, "体重数据");
  EXPECT_EQ(got[0].Origin, "builtin");
  EXPECT_EQ(got[0].Kind, "table");
  EXPECT_FALSE(got[0].Home);
  // Comparing the whole record also proves that no column names or rows were stored with the
  // metric.
  EXPECT_EQ(got[0].Table, (store::Table{.Metric = "weight"}));
  EXPECT_EQ(got[1].ID, "gold-data");
  EXPECT_EQ(got[1].Name, "金价数据");
  EXPECT_EQ(got[1].Table, (store::Table{.Metric = "gold"}));

  // A renamed table keeps its name; a deleted one comes back, empty of rows.
  got[0].Name = "我的体重";
  Must(st_->SaveScript(got[0]));
  Must(st_->ForgetScript("gold-data"));
  Must(ensureBuiltinTables(*st_));
  got = st_->Scripts();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "我的体重");
  EXPECT_EQ(got[1].ID, "gold-data");
  EXPECT_EQ(got[1].Table, (store::Table{.Metric = "gold"}));

  // What reaches the disk reads back the same.
  auto reopened = Must(store::Store::Open(dir_, std::make_shared<cred::MemoryBackend>()));
  // The second store reads the same folder afresh, so equality covers the rename and the reseeded
  // table as written to disk.
  EXPECT_EQ(reopened->Scripts(), got);
}

TEST_F(DataTableTest, MetaAndResultOfEmptyTable) {
  store::Script s;
  s.ID = "t";
  s.Name = "体重数据";
  s.Kind = "table";

  // The script has no table record at all here, which must still give full metadata and the
  // general icon.
  engine::Meta m = tableMeta(s);
  EXPECT_EQ(m.Name, "体重数据");
  EXPECT_EQ(m.Description, "数据表：可以编辑、导入 Excel 或 CSV");
  EXPECT_EQ(m.Version, "1.0.0");
  EXPECT_EQ(m.Platforms, (std::vector<std::string>{"desktop", "mobile"}));
  ASSERT_TRUE(m.Needs.has_value());
  EXPECT_TRUE(m.Needs->empty());
  EXPECT_EQ(m.Icon, "file-spreadsheet");
  s.Table = store::Table{.Metric = "gold"};
  EXPECT_EQ(tableMeta(s).Icon, "coins");

  // A bound table over an empty series; in English the title is translated.
  setLang("en");
  engine::Result r = tableResult(*st_, s);
  // The stored name stays Chinese; the translation happens when the card is made.
  EXPECT_EQ(r.Title, "Weight data");
  EXPECT_EQ(r.Icon, "coins");
  EXPECT_EQ(r.Big, "—");
  EXPECT_EQ(r.Sub, "No data yet");
  EXPECT_TRUE(r.Lines.empty());
  EXPECT_FALSE(r.Chart.has_value());
}

TEST_F(DataTableTest, ResultOfFilledTable) {
  // Stored out of order: the card sorts by the date column.
  Must(st_->SetSeries("weight", {{ms(2024, 1, 6, 9, 0), 60.5}, {ms(2024, 1, 5, 9, 0), 61.25}}));
  engine::Result r = tableResult(*st_, bound("weight-data", "weight"));
  EXPECT_EQ(r.Title, "体重数据");
  EXPECT_EQ(r.Icon, "scale");
  EXPECT_EQ(r.Big, "60.5");
  EXPECT_EQ(r.Sub, "2024-01-06 09:00 · 2 行 · 2 列");
  ASSERT_TRUE(r.Chart.has_value());
  EXPECT_EQ(r.Chart->Type, "line");
  ASSERT_EQ(r.Chart->Series.size(), 1u);
  EXPECT_EQ(r.Chart->Series[0].Name, "体重（kg）");
  EXPECT_EQ(r.Chart->Series[0].Color, "#3B82F6");
  // Oldest first, so the big number 60.5 is the last point although it was stored first.
  EXPECT_EQ(r.Chart->Series[0].Points, (std::vector<double>{61.25, 60.5}));
  EXPECT_EQ(r.Chart->Labels, (std::vector<std::string>{"2024-01-05 09:00", "2024-01-06 09:00"}));
  EXPECT_EQ(r.Chart->XLabels, r.Chart->Labels);

  // A plain table without a label column: positions label the points.
  store::Script plain;
  plain.Name = "成绩";
  plain.Kind = "table";
  // The "x" is an unreadable cell in an otherwise numeric column: the column still counts as
  // numeric.
  plain.Table = store::Table{.Columns = {"分数", "排名"}, .Rows = {{"90", "2"}, {"x", "1"}, {"95", "3"}}};
  r = tableResult(*st_, plain);
  EXPECT_EQ(r.Icon, "file-spreadsheet");
  ASSERT_TRUE(r.Chart.has_value());
  ASSERT_EQ(r.Chart->Series.size(), 2u);
  // The gap is filled with the value before it: 90, then 90 again for "x", then 95.
  EXPECT_EQ(r.Chart->Series[0].Points, (std::vector<double>{90, 90, 95}));
  EXPECT_EQ(r.Chart->Series[1].Color, "#F59E0B");
  EXPECT_EQ(r.Chart->Labels, (std::vector<std::string>{"1", "2", "3"}));
  // Only the first and last of the three positions are put on the axis.
  EXPECT_EQ(r.Chart->XLabels, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(r.Big, "95");
  // With no label column, the line holds just the size; the weight card above led with its last
  // date.
  EXPECT_EQ(r.Sub, "3 行 · 2 列");

  // In English the size line's words agree with its counts.
  setLang("en");
  // Text in the first column makes it the label column, so its last cell leads the line; one row
  // against two columns tests singular and plural together.
  plain.Table->Rows = {{"text", "2"}};
  EXPECT_EQ(tableResult(*st_, plain).Sub, "text · 1 row · 2 columns");
}

}  // namespace
}  // namespace vf

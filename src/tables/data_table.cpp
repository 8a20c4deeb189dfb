/*
 * Turns stored table scripts into the metadata, cells and card that get shown, and seeds the
 * built-in tables. A table with a metric gets its names and rows from the store's series on each
 * read, in the weight unit set at that moment. pointsOf converts back with the unit set when it
 * runs, so loading and saving must happen under the same unit. tableResult takes its cells from
 * tableData and leaves the choice of number and chart to table::TableCard.
 */
#include "tables/data_table.h"

#include <utility>

#include "internal/base/format.h"
#include "look/tr.h"

namespace vf {

namespace {

std::string weightUnit(store::Store& st) { return st.Settings().WeightUnit; }

}  // namespace

engine::Meta tableMeta(const store::Script& s) {
  engine::Meta m;
  m.Name = s.Name;
  m.Description = tr(table::TableDescription);
  m.Version = std::string(table::TableVersion);
  m.Platforms = std::vector<std::string>{"desktop", "mobile"};
  // Present but empty: the field is optional, and a table states that it needs nothing.
  m.Needs = std::vector<std::string>{};
  m.Icon = std::string(
      table::TableIcon(s.Table ? std::optional<std::string_view>(s.Table->Metric) : std::nullopt));
  return m;
}

engine::Result tableResult(store::Store& st, const store::Script& s) {
  table::Table data = tableData(st, s.Table);
  // The size line's words agree with its counts.
  table::Card card = table::TableCard(data.Columns, data.Rows, tr, [](size_t rows, size_t columns) {
    return trCount("%d 行 · %d 列", rows, columns);
  });

  engine::Result r;
  r.Title = tr(s.Name);
  r.Icon = tableMeta(s).Icon;
  r.Big = std::move(card.Big);
  r.Sub = std::move(card.Sub);
  // Without a chart in the card, r.Chart stays unset; an empty series ends here.
  if (card.Chart) {
    engine::Chart chart;
    chart.Type = "line";
    for (table::CardSeries& cs : card.Chart->Series)
      chart.Series.push_back(
          {.Name = std::move(cs.Name), .Color = std::move(cs.Color), .Points = std::move(cs.Points)});
    chart.Labels = std::move(card.Chart->Labels);
    chart.XLabels = std::move(card.Chart->XLabels);
    r.Chart = std::move(chart);
  }
  return r;
}

table::Table tableData(store::Store& st, const std::optional<store::Table>& t) {
  if (!t) return {};
  if (t->Metric.empty()) return {.Columns = t->Columns, .Rows = t->Rows};
  // The store keeps no rows for a bound table; rows present come from a
  // loaded copy (the editor's draft) and win over the series.
  return {.Columns = boundColumns(st, t->Metric),
          .Rows = t->Rows.empty() ? boundRows(st, t->Metric) : t->Rows};
}

std::vector<std::string> boundColumns(store::Store& st, std::string_view metric) {
  return table::BoundColumns(metric, weightUnit(st), tr);
}

std::vector<table::Row> boundRows(store::Store& st, std::string_view metric) {
  return table::BoundRows(st.Series(metric), metric, weightUnit(st));
}

void loadBound(store::Store& st, store::Script& s) {
  if (!s.Table || s.Table->Metric.empty()) return;
  s.Table->Columns = boundColumns(st, s.Table->Metric);
  s.Table->Rows = boundRows(st, s.Table->Metric);
}

table::BoundPoints pointsOf(store::Store& st, const store::Table& t) {
  return table::PointsOf(t.Rows, t.Metric, weightUnit(st));
}

Result<void> ensureBuiltinTables(store::Store& st) {
  for (const table::BuiltinTable& b : table::BuiltinTables) {
    // Matched by ID, so a renamed table counts as present. A failed save returns at once and keeps
    // the tables saved before it; the next call skips those and goes on.
    if (st.Script(b.ID)) continue;
    store::Script s;
    s.ID = std::string(b.ID);
    s.Name = std::string(b.Name);
    s.Home = false;
    s.Origin = "builtin";
    s.Kind = "table";
    // Only the metric is set, since names and rows are made from the series on reading.
    s.Table = store::Table{.Metric = std::string(b.Metric)};
    if (auto r = st.SaveScript(s); !r) return Errorf("table %s: %w", b.ID, r.error());
  }
  return {};
}

}  // namespace vf

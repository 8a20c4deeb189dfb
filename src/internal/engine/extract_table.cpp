/*
 * Turns a decoded Result into one table of text cells, taking the first source that holds data and
 * leaving the rest unread. ExtractTable fixes the title language in a Lang and passes it down;
 * chartTable picks a builder by the chart's type, and the builder appends cells in the same order
 * as its column titles, so the two lists must change together. Builders whose data was checked
 * beforehand return a table outright, while those that find out only on looking inside return an
 * optional. An empty optional sends control on to the stats and then the images.
 */
#include "internal/engine/extract_table.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::engine {

namespace {

using Row = std::vector<std::string>;

// Picks the column titles and fixed texts of one language.
struct Lang {
  bool en;
  // The Chinese text comes first and the English second in every call; swapping them would compile
  // and silently show the wrong language.
  std::string operator()(std::string_view zh, std::string_view english) const {
    return std::string(en ? english : zh);
  }
  // A column with a format but no alignment must pass "" as the third argument, since a lone third
  // argument is taken as the alignment.
  TableColumn col(std::string_view zh, std::string_view english, std::string_view align = "",
                  std::string_view format = "") const {
    return TableColumn{(*this)(zh, english), std::string(align), std::string(format)};
  }
};

std::string trimZeros(std::string s) {
  // Without a decimal point the zeros are significant: "100" must not shrink to "1".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point itself goes once its decimals are gone, so "10.0000" ends as "10" and not "10.".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A number as a cell: whole values without decimals, small ones with up to
// four, the rest with up to two.
std::string number(double x) {
  // NaN and the infinities have no digits to show and become a dash, so callers need not test for
  // them.
  if (!std::isfinite(x)) return "—";
  if (x == std::trunc(x) && std::fabs(x) < 1e12) return vf::format("%.0f", x);
  // Four decimals keep small values apart: 2.25 stays "2.25" and -0.125 stays "-0.125", while
  // 1234.567 takes the next line and gives "1234.57". A value too small for four decimals trims
  // down to a bare zero.
  if (x != 0 && std::fabs(x) < 10) return trimZeros(vf::format("%.4f", x));
  return trimZeros(vf::format("%.2f", x));
}

// Common start of the generated tables: striped, no rows yet, sorting left at its defaults. Tables
// copied from the script's own data do not pass through here and keep their own striping.
TableSpec table(std::vector<TableColumn> cols, bool searchable) {
  TableSpec t;
  t.Columns = std::move(cols);
  t.Searchable = searchable;
  t.Striped = true;
  return t;
}

// The label of row i: the chart's label when there is one, else "#i+1".
std::string rowLabel(const std::vector<std::string>& labels, size_t i) {
  // Labels may be fewer than the rows or blank in places; both cases fall through to the row's
  // number, counted from 1.
  if (i < labels.size() && !labels[i].empty()) return labels[i];
  return vf::format("#%d", i + 1);
}

TableSpec progressTable(const Lang& tr, const std::vector<Progress>& items) {
  TableSpec t = table({tr.col("项目", "Item"), tr.col("当前", "Current", "right", "number"),
                       tr.col("目标", "Target", "right", "number"), tr.col("完成度", "Progress", "right", "badge")},
                      true);
  // Without a positive Max the value is itself read as a percentage, hence the fixed target
  // "100%". std::round takes halves away from zero, so 50.5 shows as 51%, where printf-style
  // rounding alone would usually give 50%. The share is not capped: 250 of 100 reads 250%.
  for (const auto& p : items) {
    t.Rows.push_back({p.Name, number(p.Value) + p.Unit, p.Max > 0 ? number(p.Max) + p.Unit : "100%",
                      vf::format("%.0f%%", std::round(p.Raw()))});
  }
  return t;
}

TableSpec kvTable(const Lang& tr, const std::vector<KVItem>& items) {
  TableSpec t = table({tr.col("指标", "Metric"), tr.col("数值", "Value", "right"),
                       tr.col("状态", "Status", "", "status"), tr.col("标签", "Badge", "", "badge"),
                       tr.col("说明", "Note")},
                      true);
  // The cell order follows the titles and not the usual reading order of an item: Status and Badge
  // come before Sub, which lands under the note title.
  for (const auto& kv : items) t.Rows.push_back({kv.Label, kv.Value, kv.Status, kv.Badge, kv.Sub});
  return t;
}

TableSpec heatTable(const Lang& tr, const Grid& g) {
  std::vector<TableColumn> cols = {tr.col("项目", "Row")};
  // The grid's own column names are used as they are, in either language.
  for (const auto& name : g.Columns) cols.push_back(TableColumn{name, "right", "number"});
  TableSpec t = table(std::move(cols), true);
  const size_t n = g.Columns.size();
  for (const auto& r : g.Rows) {
    // The row is sized up front to the label plus n columns, so a row with too few cells ends in
    // blanks and one with too many is cut by the loop's first bound.
    Row row(n + 1);
    row[0] = r.Note.empty() ? r.Label : r.Label + " (" + r.Note + ")";
    // A negative cell means no value and shows a dash; a NaN cell fails this comparison but gets
    // the same dash from number.
    for (size_t i = 0; i < n && i < r.Cells.size(); ++i) row[i + 1] = r.Cells[i] < 0 ? "—" : number(r.Cells[i]);
    t.Rows.push_back(std::move(row));
  }
  if (!g.Average.empty()) {
    Row row(n + 1);
    row[0] = tr("平均", "Average");
    for (size_t i = 0; i < n && i < g.Average.size(); ++i) {
      const double v = g.Average[i];
      // Unlike the cells above, a negative or NaN average leaves its cell blank instead of showing
      // a dash.
      if (!std::isnan(v) && v >= 0) row[i + 1] = number(v);
    }
    t.Rows.push_back(std::move(row));
  }
  return t;
}

// Chooses one part of the bento, first match wins: detail table, probes, pills, cells. Parts after
// the chosen one are not shown, and nothing comes back when all four are empty.
std::optional<TableSpec> bentoTable(const Lang& tr, const BentoSpec& b) {
  // Columns alone are enough here; a detail table with titles but no rows is still chosen over the
  // probes.
  if (b.DetailTable && !b.DetailTable->Columns.empty()) {
    // Works on a copy because the result is const; only Searchable is forced on, so the script's
    // sorting and striping stay.
    TableSpec t = *b.DetailTable;
    t.Searchable = true;
    return t;
  }
  if (b.Probes && !b.Probes->Items.empty()) {
    TableSpec t = table({tr.col("站点", "Site"), tr.col("分组", "Group", "", "badge"),
                         tr.col("延迟", "Latency", "right"), tr.col("成功率", "Success", "right"),
                         tr.col("状态", "Status", "", "status")},
                        true);
    for (const auto& p : b.Probes->Items) {
      std::string latency = p.Text;
      // A text given by the probe wins over its measured latency; otherwise a negative latency
      // stands for a timeout.
      if (latency.empty()) latency = p.Latency < 0 ? tr("超时", "Timeout") : vf::format("%dms", p.Latency);
      const std::string success = p.Total > 0 ? vf::format("%d/%d", p.Success, p.Total) : "—";
      std::string status = p.Status;
      // Derived only when the probe names no status. The limit is exclusive: 399 ms is "ok", 400
      // ms is "warn". The latency decides even when a text replaced it in the cell.
      if (status.empty()) status = p.Latency < 0 ? "err" : p.Latency < 400 ? "ok" : "warn";
      t.Rows.push_back({p.Name, p.Tag, latency, success, status});
    }
    return t;
  }
  if (b.Pills && !b.Pills->Items.empty()) {
    TableSpec t = table({tr.col("节点", "Node"), tr.col("地区", "Region", "center", "badge"),
                         tr.col("标签", "Badge", "", "badge"), tr.col("说明", "Note")},
                        true);
    for (const auto& p : b.Pills->Items) t.Rows.push_back({p.Value, text::ToUpper(p.Flag), p.Badge, p.Sub});
    return t;
  }
  if (!b.Cells.empty()) {
    TableSpec t = table({tr.col("项目", "Item"), tr.col("数值", "Value", "right"), tr.col("标签", "Badge", "", "badge"),
                         tr.col("状态", "Status", "", "status"), tr.col("说明", "Note")},
                        true);
    for (const auto& c : b.Cells) t.Rows.push_back({c.Title, c.Value, c.Badge, c.Status, c.Sub});
    return t;
  }
  return std::nullopt;
}

TableSpec clockTable(const Lang& tr, const ClockSpec& c) {
  TableSpec t = table({tr.col("地区", "Region"), tr.col("时区偏移", "UTC Offset", "right")}, false);
  for (const auto& z : c.Zones) {
    // Offsets beyond any real zone's hours are minutes.
    const double hours = std::fabs(z.Offset) > 14 ? z.Offset / 60 : z.Offset;
    t.Rows.push_back({z.Label, vf::format("UTC%+.1f", hours)});
  }
  return t;
}

TableSpec donutTable(const Lang& tr, const std::vector<Slice>& slices) {
  // Only positive slices count towards the total, so a negative one cannot push the other shares
  // past 100%. With values 1, 3 and -2 the total is 4 and the shares are 25.0%, 75.0% and 0%.
  double total = 0;
  for (const auto& s : slices) {
    if (s.Value > 0) total += s.Value;
  }
  TableSpec t = table({tr.col("分类", "Category"), tr.col("数值", "Value", "right", "number"),
                       tr.col("单位", "Unit", "center"), tr.col("占比", "Share", "right", "badge")},
                      true);
  for (const auto& s : slices) {
    // Both tests are needed: the first avoids dividing by zero when no slice is positive, the
    // second keeps a negative slice from getting a negative share.
    const std::string share = total > 0 && s.Value > 0 ? vf::format("%.1f%%", s.Value / total * 100) : "0%";
    t.Rows.push_back({s.Name, number(s.Value), s.Unit, share});
  }
  return t;
}

TableSpec gaugeTable(const Lang& tr, const Gauge& g) {
  // Overuse is clamped: 120 used of 100 leaves 0, not -20. The share is the part left and not the
  // part used, so 30 of 100 gives 70%; a limit of zero or less gives 0%.
  const double left = std::max(0.0, g.Limit - g.Used);
  const double share = g.Limit > 0 ? std::round(left / g.Limit * 100) : 0;
  TableSpec t = table({tr.col("项目", "Item"), tr.col("已用", "Used", "right", "number"),
                       tr.col("限额", "Limit", "right", "number"), tr.col("剩余", "Left", "right", "number"),
                       tr.col("剩余比例", "Share", "right", "badge"), tr.col("重置", "Reset")},
                      false);
  t.Rows.push_back({g.Label, number(g.Used) + g.Unit, number(g.Limit) + g.Unit, number(left) + g.Unit,
                    vf::format("%.0f%%", share), g.Reset});
  return t;
}

TableSpec candleTable(const Lang& tr, const Chart& c) {
  TableSpec t = table({tr.col("时间", "Time"), tr.col("开盘", "Open", "right", "number"),
                       tr.col("最高", "High", "right", "number"), tr.col("最低", "Low", "right", "number"),
                       tr.col("收盘", "Close", "right", "number"), tr.col("涨跌幅", "Change", "right", "delta")},
                      true);
  for (size_t i = 0; i < c.Candles.size(); ++i) {
    const Candle& k = c.Candles[i];
    const std::optional<double> pct = PercentChange(k.O, k.C);
    // When PercentChange has no answer, as for an open of 0, the cell falls back to the plain
    // difference without a percent sign: from 0 to 1 reads "+1.00". The sign is written in both
    // forms.
    const std::string change = pct ? vf::format("%+.2f%%", *pct) : vf::format("%+.2f", k.C - k.O);
    t.Rows.push_back({rowLabel(c.Labels, i), number(k.O), number(k.H), number(k.L), number(k.C), change});
  }
  return t;
}

// Joins the two names only when they differ and neither is empty, so panel "CPU" with series "CPU"
// gives one "CPU" and not a doubled title. If one is empty the other stands alone.
std::string panelSeriesTitle(const std::string& panel, const std::string& series) {
  if (!panel.empty() && !series.empty() && panel != series) return panel + " · " + series;
  if (panel.empty() || panel == series) return series;
  return panel;
}

std::optional<TableSpec> panelTable(const Lang& tr, const Chart& c) {
  std::vector<TableColumn> cols = {tr.col("标签", "Label")};
  // Flattens the series of all panels in the order of the columns. The pointers reach into c,
  // which outlives them, and spare a copy of the points.
  std::vector<const Series*> all;
  size_t rows = 0;
  for (const auto& p : c.Panels) {
    for (const auto& s : p.Series) {
      cols.push_back(TableColumn{panelSeriesTitle(p.Title, s.Name), "right", "number"});
      all.push_back(&s);
      rows = std::max(rows, s.Points.size());
    }
  }
  // Panels may exist without a single point; returning nothing then lets the caller go on to the
  // stats instead of showing bare titles.
  if (rows == 0) return std::nullopt;
  TableSpec t = table(std::move(cols), true);
  for (size_t i = 0; i < rows; ++i) {
    Row row = {rowLabel(c.Labels, i)};
    // Shorter series are padded with blanks to keep the columns aligned. Points start at the first
    // row here; a series' Offset is not applied, unlike in seriesTable.
    for (const Series* s : all) row.push_back(i < s->Points.size() ? number(s->Points[i]) : "");
    t.Rows.push_back(std::move(row));
  }
  return t;
}

TableSpec contribTable(const Lang& tr, const ContribSpec& c) {
  TableSpec t = table({tr.col("日期", "Date"), tr.col("数值", "Value", "right", "number"), tr.col("说明", "Note")}, true);
  for (const auto& cell : c.Cells) t.Rows.push_back({cell.Date, number(cell.Value) + c.Unit, cell.Label});
  return t;
}

TableSpec checklistTable(const Lang& tr, const std::vector<CheckItem>& items) {
  TableSpec t = table({tr.col("状态", "Status", "", "badge"), tr.col("项目", "Task"), tr.col("标签", "Tag", "", "badge"),
                       tr.col("备注", "Note")},
                      true);
  for (const auto& it : items) {
    t.Rows.push_back({it.Done ? tr("已完成", "Done") : tr("未完成", "Todo"), it.Label, it.Badge, it.Note});
  }
  return t;
}

TableSpec countdownTable(const Lang& tr, const std::vector<CountdownItem>& items) {
  TableSpec t = table({tr.col("事件", "Event"), tr.col("目标日期", "Target"), tr.col("起始日期", "Start"),
                       tr.col("说明", "Note")},
                      false);
  for (const auto& it : items) t.Rows.push_back({it.Label, it.Target, it.Start, it.Note});
  return t;
}

// Every series as a column; a series' offset shifts its points down the rows
// but adds none.
std::optional<TableSpec> seriesTable(const Lang& tr, const Chart& c) {
  std::vector<TableColumn> cols = {tr.col("标签", "Label")};
  size_t rows = 0;
  for (size_t i = 0; i < c.Series.size(); ++i) {
    const Series& s = c.Series[i];
    // An unnamed series is numbered by its place among all series, not among the unnamed ones: the
    // second one reads "Series 2" even if the first has a name.
    std::string title = s.Name.empty() ? vf::format(tr("序列 %d", "Series %d"), i + 1) : s.Name;
    cols.push_back(TableColumn{std::move(title), "right", "number"});
    rows = std::max(rows, s.Points.size());
  }
  if (rows == 0) return std::nullopt;
  TableSpec t = table(std::move(cols), true);
  for (size_t i = 0; i < rows; ++i) {
    Row row = {rowLabel(c.Labels, i)};
    for (const auto& s : c.Series) {
      // Signed arithmetic is needed, since i - Offset goes below zero for the rows before a
      // shifted series starts. With Offset 2 and points 5, 6, rows 0 and 1 are blank, row 2 shows
      // 5 and row 3 shows 6.
      const int64_t j = static_cast<int64_t>(i) - s.Offset;
      const bool inside = j >= 0 && j < static_cast<int64_t>(s.Points.size());
      row.push_back(inside ? number(s.Points[static_cast<size_t>(j)]) : "");
    }
    t.Rows.push_back(std::move(row));
  }
  return t;
}

// The chart's own data by its type; nothing sends the caller on to the stats.
std::optional<TableSpec> chartTable(const Lang& tr, const Chart& c) {
  const std::string& type = c.Type;
  if (type == "kv") {
    if (!c.KV.empty()) return kvTable(tr, c.KV);
  } else if (type == "heat") {
    if (c.Grid && !c.Grid->Rows.empty()) return heatTable(tr, *c.Grid);
  } else if (type == "bento") {
    if (c.Bento) return bentoTable(tr, *c.Bento);
  } else if (type == "clock") {
    if (c.Clock && !c.Clock->Zones.empty()) return clockTable(tr, *c.Clock);
  } else if (type == "donut") {
    if (!c.Slices.empty()) return donutTable(tr, c.Slices);
  } else if (type == "gauge") {
    if (c.Gauge) return gaugeTable(tr, *c.Gauge);
  } else if (type == "table") {
    if (c.Table && !c.Table->Columns.empty()) {
      TableSpec t = *c.Table;
      t.Searchable = true;
      return t;
    }
  } else if (type == "candle") {
    if (!c.Candles.empty()) return candleTable(tr, c);
  } else if (type == "panels") {
    if (!c.Panels.empty()) return panelTable(tr, c);
  } else if (type == "contrib") {
    if (c.Contrib && !c.Contrib->Cells.empty()) return contribTable(tr, *c.Contrib);
  } else if (type == "progress" || type == "progressBar" || type == "progressRing") {
    if (!c.Progress.empty()) return progressTable(tr, c.Progress);
  } else if (type == "checklist") {
    if (!c.Checklist.empty()) return checklistTable(tr, c.Checklist);
  } else if (type == "countdown") {
    if (!c.Countdown.empty()) return countdownTable(tr, c.Countdown);
  } else {
    // Only types not named above get here. A named type with empty data returns nothing even if
    // the chart also carries series.
    return seriesTable(tr, c);
  }
  return std::nullopt;
}

TableSpec statsTable(const Lang& tr, const std::vector<Stat>& stats) {
  TableSpec t = table({tr.col("指标", "Metric"), tr.col("数值", "Value", "right"), tr.col("说明", "Note")}, false);
  for (const auto& s : stats) t.Rows.push_back({s.Label, s.Value, s.Sub});
  return t;
}

TableSpec imageTable(const Lang& tr, const std::vector<Image>& images) {
  // The first title is the same sign in both languages, so it bypasses tr.
  TableSpec t = table({TableColumn{"#"}, tr.col("说明", "Caption"), tr.col("来源", "Source"), tr.col("图片地址", "URL")},
                      false);
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& im = images[i];
    t.Rows.push_back({vf::format("%d", i + 1), im.Caption, im.Source, im.URL});
  }
  return t;
}

}  // namespace

std::optional<TableSpec> ExtractTable(std::string_view lang, const Result& r) {
  // The match is exact: "en-US" or "EN" gives Chinese titles.
  const Lang tr{lang == "en"};
  if (r.ProgressBar && !r.ProgressBar->Items.empty()) return progressTable(tr, r.ProgressBar->Items);
  if (r.Chart) {
    // A chart that yields no table does not end the search; the stats and images below are its
    // fallback.
    if (auto t = chartTable(tr, *r.Chart)) return t;
  }
  if (!r.Stats.empty()) return statsTable(tr, r.Stats);
  if (!r.Images.empty()) return imageTable(tr, r.Images);
  return std::nullopt;
}

}  // namespace vf::engine

/*
 * Holds the catalogue of widget types and works out which types a given result can be shown as.
 * One static table feeds both the ordered list of type names and the map from name to spec, and
 * the name lookup and the swap logic read that map. SwappableTypes picks the current type of a
 * result, takes the candidates from its table row and keeps those for which canSwapResult finds
 * usable data. The table and the two views are built on first use and not changed afterwards, so
 * the references handed out stay valid until the program's static objects are destroyed.
 */
#include "internal/engine/widgets.h"

#include <algorithm>

#include "internal/engine/extract_table.h"

namespace vf::engine {

namespace {

using json::Writer;

// Flags in the order plot, hasDetail, selfHero, topAligned, interactive, supportsTable.
WidgetCapabilities caps(int plot, int detail, int selfHero, int top, int interactive, int table) {
  // The braces fill the struct by position, so this order must follow the declaration of its
  // fields. Ints keep the table rows short: caps(1, 1, 0, 0, 1, 1) sets everything but selfHero
  // and topAligned.
  return {plot != 0, detail != 0, selfHero != 0, top != 0, interactive != 0, table != 0};
}

// Each row is filled by position as well: type, category, icon, Chinese and English name, Chinese
// and English description, color, capabilities, swap candidates, schema hint. The order of rows is
// the order WidgetTypes returns. A swap candidate is only a proposal: a new one also needs a
// branch in canSwapResult, or it is dropped for results of another type.
const std::vector<WidgetSpec>& widgetTable() {
  static const std::vector<WidgetSpec> table = {
      {"line", "plot", "chart-line", "折线图表", "Line chart",
       "经典数值走势曲线，支持折线/面积/柱状/阶梯/网格等多种样式",
       "Time-series trend chart with line, area, bar, step, and grid styles", "#3B82F6", caps(1, 1, 0, 0, 1, 1),
       {"line", "dot", "barh", "table"},
       R"h(chart: { type: "line", labels: [...], series: [{ name, color, points: [...] }] })h"},
      {"dot", "plot", "chart-scatter", "散点图", "Dot chart", "离散数据点与连线分布图",
       "Discrete points and connected dot series", "#3B82F6", caps(1, 1, 0, 0, 1, 1), {"dot", "line", "barh", "table"},
       R"h(chart: { type: "dot", labels: [...], series: [{ name, color, points: [...] }] })h"},
      {"candle", "plot", "candlestick-chart", "K 线图", "Candlestick",
       "金融 OHLC 蜡烛图、空心 K 线、美国线与收盘线",
       "Financial OHLC candles, hollow candles, OHLC bars, and close lines", "#E5484D", caps(1, 1, 0, 0, 1, 1),
       {"candle", "table"}, R"h(chart: { type: "candle", labels: [...], candles: [{ o, h, l, c }] })h"},
      {"gauge", "progress", "gauge", "额度仪表环", "Quota gauge", "已用与总额度环形仪表盘，显示剩余比例与重置周期",
       "Used vs limit ring gauge showing remaining share and reset cycle", "#10B981", caps(0, 0, 0, 1, 0, 1),
       {"gauge", "progressBar", "table"}, R"h(chart: { type: "gauge", gauge: { used, limit, unit, label, reset } })h"},
      {"barh", "data", "chart-bar-big", "横向柱状图", "Horizontal bars", "多类别数值横向排名对比条",
       "Horizontal comparison bars across categories", "#3B82F6", caps(0, 0, 0, 0, 1, 1), {"barh", "donut", "table"},
       R"h(chart: { type: "barh", labels: [...], series: [{ name, points: [...] }] })h"},
      {"combo", "plot", "activity", "组合图表", "Combo chart", "走势曲线与侧边指标环组合展示",
       "Trend curve combined with side indicator rings", "#3B82F6", caps(1, 1, 0, 0, 1, 1), {"combo", "line", "table"},
       R"h(chart: { type: "combo", labels: [...], series: [...], rings: [{ label, percent, text, color }] })h"},
      {"heat", "data", "layout-grid", "热力表格", "Heat grid", "二维矩阵热力着色表，点击单元格查看详情",
       "2D color-coded heat matrix with clickable cell details", "#F59E0B", caps(0, 0, 0, 0, 1, 1), {"heat", "table"},
       R"h(chart: { type: "heat", grid: { columns: [...], rows: [{ label, note, cells: [...] }], average: [...] } })h"},
      {"panels", "plot", "chart-column", "联动多面板", "Stacked panels", "上下叠放多个子图并共享十字准星联动读数",
       "Vertically stacked sub-charts sharing a synchronized crosshair", "#3B82F6", caps(1, 1, 0, 0, 1, 1),
       {"panels", "table"},
       R"h(chart: { type: "panels", labels: [...], panels: [{ title, style, series: [...] }] })h"},
      {"progress", "progress", "zap", "进度条（兼容）", "Progress bars",
       "经典完成度进度条（推荐使用独立 progressBar 字段）",
       "Legacy progress bars (prefer standalone progressBar field)", "#3B82F6", caps(0, 0, 0, 1, 1, 1),
       {"progressBar", "progressRing", "table"},
       R"h(chart: { type: "progress", progress: [{ name, value, max, unit, color }] })h"},
      {"progressBar", "progress", "zap", "霓虹进度条", "Neon progress bar",
       "独立进度条组件，支持霓虹发光 / 渐变 / 纯色 / 分段风格，无图表外壳",
       "Standalone progress bar with neon glow, gradient, solid, and segmented styles", "#00F5D4",
       caps(0, 0, 0, 1, 1, 1), {"progressBar", "progressRing", "table"},
       R"h(progressBar: { style: "neon"|"gradient"|"solid"|"segmented", height: 10, glow: 1, items: [{ name, value, max, unit, color, to }] })h"},
      {"progressRing", "progress", "gauge", "完成度圆环", "Progress rings", "并排或同心圆环展示多项目标完成度",
       "Side-by-side or concentric activity completion rings", "#F43F5E", caps(0, 0, 0, 1, 1, 1),
       {"progressRing", "progressBar", "table"},
       R"h(chart: { type: "progressRing", ring: { layout: "row"|"concentric", ... }, progress: [...] })h"},
      {"calendar", "time", "calendar-days", "农历日历", "Lunar calendar",
       "月历视图，内置农历、节气与节假日标记，支持点选查看",
       "Monthly calendar with lunar dates, solar terms, and holiday badges", "#2563EB", caps(0, 1, 0, 1, 1, 0),
       {"calendar"}, R"h(chart: { type: "calendar" })h"},
      {"donut", "data", "circle-dollar-sign", "环形占比", "Donut share",
       "多分类占比圆环与互动图例，悬停/点击查看单项详情",
       "Multi-slice share breakdown donut with interactive legend highlight", "#3B82F6", caps(0, 0, 0, 1, 1, 1),
       {"donut", "barh", "table"},
       R"h(chart: { type: "donut", donut: { center, sub, thickness, neon }, slices: [{ name, value, color, unit }] })h"},
      {"checklist", "layout", "activity", "待办清单", "Checklist", "带完成状态、徽章与整体进度条的任务/习惯列表",
       "Interactive task/habit checklist with badges and completion progress", "#10B981", caps(0, 0, 0, 1, 1, 1),
       {"checklist", "table"}, R"h(chart: { type: "checklist", checklist: [{ label, done, note, badge, color }] })h"},
      {"kv", "layout", "file-spreadsheet", "状态面板", "Status KV", "键值指标与健康状态点面板，支持点击复制数值",
       "Key-value status panel with status dots, pills, and click-to-copy", "#38BDF8", caps(0, 0, 0, 1, 1, 1),
       {"kv", "table"},
       R"h(chart: { type: "kv", kv: [{ label, value, sub, badge, status: "ok"|"warn"|"err"|"info", color }] })h"},
      {"countdown", "time", "bell", "目标倒计时", "Countdown", "重要日期倒数/纪念日计时与可选时间进度条",
       "Target date countdown / anniversary cards with optional progress bar", "#A855F7", caps(0, 0, 1, 1, 0, 1),
       {"countdown", "table"},
       R"h(chart: { type: "countdown", countdown: [{ label, target, start, note, color, to, style }] })h"},
      {"clock", "time", "calendar-days", "世界时钟", "World clock",
       "指针表盘 / 数字 / 多时区世界时钟，支持界面切换制式与样式", "Analog dial, digital, and multi-timezone world clock",
       "#F59E0B", caps(0, 0, 1, 1, 1, 1), {"clock", "table"},
       R"h(chart: { type: "clock", clock: { style: "analog"|"digital"|"world", seconds, color, neon, zones: [{ label, offset }] } })h"},
      {"contrib", "data", "sparkles", "打卡热力格", "Activity grid", "7 行 GitHub 风格习惯打卡活跃矩阵，支持点选日期详情",
       "7-row GitHub-style activity heatmap with clickable day details", "#22C55E", caps(0, 0, 0, 1, 1, 1),
       {"contrib", "table"},
       R"h(chart: { type: "contrib", contrib: { cells: [{ date, value, label }], color, max, weeks, unit, neon } })h"},
      {"table", "data", "file-spreadsheet", "数据表格", "Data table",
       "结构化数据表组件，支持列对齐、徽章/涨跌着色、排序、搜索与 CSV 导出",
       "Structured data table with sorting, search, status/delta badges, and CSV export", "#2563EB",
       caps(0, 0, 0, 1, 1, 1), {"table", "kv"},
       R"h(chart: { type: "table", table: { columns: [{ title, align, format }], rows: [[...]], searchable: true, striped: true } })h"},
      {"bento", "layout", "layout-grid", "Bento 看板", "Bento dashboard",
       "嵌套式 Bento 看板：左侧主指标，右侧探针点阵格，底部汇总胶囊与详情表",
       "Nested Bento dashboard with hero block, probe dot-matrix grid, summary pills, and detail table", "#22C55E",
       caps(0, 0, 1, 1, 1, 1), {"bento", "table"},
       R"h(chart: { type: "bento", bento: { maskable: true, hero: { label, flag, value, location, meta }, probes: { title, items: [...] }, pills: { title, items: [...] }, detailTable: { ... } } })h"},
  };
  return table;
}

// A progress bar that is present but has no items counts as no data.
bool hasProgressBarItems(const Result& r) { return r.ProgressBar && !r.ProgressBar->Items.empty(); }

// Tells whether r carries data that candidate could show. It looks only at the fields that are
// filled and converts nothing.
bool canSwapResult(std::string_view current, std::string_view candidate, const Result& r) {
  // The current type is accepted without a look at the data, so a result can keep its own type
  // even when it is empty.
  if (candidate == current) return true;
  // Null for a result that has only a progress bar; the branches below therefore test c before
  // they read from it.
  const Chart* c = r.Chart ? &*r.Chart : nullptr;
  if (candidate == "kv") {
    if (!c) return false;
    // Series count only for a horizontal bar chart, so a line chart's points do not qualify. A
    // table needs at least two columns and one row: two columns without rows, or one column with
    // ten rows, are refused.
    return !c->KV.empty() || !c->Slices.empty() || !c->Checklist.empty() || !c->Countdown.empty() ||
           c->Bento.has_value() || (c->Type == "barh" && !c->Series.empty()) ||
           (c->Table && c->Table->Columns.size() > 1 && !c->Table->Rows.empty());
  }
  // Both types draw from the same Series, so one test answers for both.
  if (candidate == "dot" || candidate == "line") return c && !c->Series.empty();
  if (candidate == "barh") {
    // The progress bar's items are enough by themselves, even without a chart; otherwise progress
    // entries, slices or series of the chart will do.
    return hasProgressBarItems(r) || (c && (!c->Progress.empty() || !c->Slices.empty() || !c->Series.empty()));
  }
  if (candidate == "donut") {
    if (!c) return false;
    if (!c->Slices.empty()) return true;
    // Without slices only a horizontal bar chart can become a donut, and only its first series is
    // examined. One positive value is enough: points 0, -2, 5 pass, while 0, -2 fail, as there
    // would be nothing to take a share of.
    if (c->Type != "barh" || c->Series.empty()) return false;
    const auto& pts = c->Series.front().Points;
    return std::any_of(pts.begin(), pts.end(), [](double v) { return v > 0; });
  }
  // Runs the real extraction and drops the table, so the answer agrees with what ExtractTable can
  // deliver for this result. This makes it the costliest test here.
  if (candidate == "table") return ExtractTable("zh", r).has_value();
  if (candidate == "progressBar" || candidate == "progressRing") {
    // A gauge can become a bar only with a limit above zero: 30 used of 120 is a quarter, but a
    // limit of 0 yields no fraction.
    return hasProgressBarItems(r) || (c && (!c->Progress.empty() || (c->Gauge && c->Gauge->Limit > 0)));
  }
  // Types without a branch above, such as "heat" or "clock", are offered only as the current type.
  return false;
}

}  // namespace

Json WidgetCapabilities::toJson() const {
  return Writer()
      .Put("plot", Plot)
      .Put("hasDetail", HasDetail)
      .Put("selfHero", SelfHero)
      .Put("topAligned", TopAligned)
      .Put("interactive", Interactive)
      .Put("supportsTable", SupportsTable)
      .Done();
}

Json WidgetSpec::toJson() const {
  // Color, swap list and schema hint are left out when empty, so a reader of this JSON must cope
  // with their absence.
  return Writer()
      .Put("type", Type)
      .Put("category", Category)
      .Put("icon", Icon)
      .Put("zhName", ZhName)
      .Put("enName", EnName)
      .Put("descZh", DescZh)
      .Put("descEn", DescEn)
      .PutOmitEmpty("defaultColor", DefaultColor)
      .Put("capabilities", Capabilities)
      .PutOmitEmpty("swappable", Swappable)
      .PutOmitEmpty("schemaHint", SchemaHint)
      .Done();
}

const std::vector<std::string>& WidgetTypes() {
  // Keeps the order of the table, which the map of WidgetSpecs loses because it sorts by name.
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const auto& w : widgetTable()) out.push_back(w.Type);
    return out;
  }();
  return types;
}

const std::map<std::string, WidgetSpec, std::less<>>& WidgetSpecs() {
  // Keyed by a copy of the row's type. Types must be unique in the table: emplace keeps the first
  // of two equal keys, while WidgetTypes would list both. The transparent std::less<> lets find
  // take a string_view without building a string.
  static const std::map<std::string, WidgetSpec, std::less<>> specs = [] {
    std::map<std::string, WidgetSpec, std::less<>> out;
    for (const auto& w : widgetTable()) out.emplace(w.Type, w);
    return out;
  }();
  return specs;
}

std::string WidgetTypeName(std::string_view type, std::string_view lang) {
  const auto& specs = WidgetSpecs();
  auto it = specs.find(type);
  // An unknown type is shown under its own raw name instead of failing.
  if (it == specs.end()) return std::string(type);
  // Any language other than exactly "en" gets the Chinese name.
  return lang == "en" ? it->second.EnName : it->second.ZhName;
}

// The list follows the order of the row's candidates. For a gauge with 30 used of 120, "gauge"
// passes as the current type, "progressBar" because the limit is above zero, and "table" only if a
// table can be extracted.
std::vector<std::string> SwappableTypes(const Result& r) {
  std::string current;
  // A progress bar takes precedence over a chart, even when it has no items.
  if (r.ProgressBar) {
    current = "progressBar";
  } else if (!r.Chart) {
    // With neither part there is nothing to show; this is the only case that returns an empty
    // list.
    return {};
  } else {
    // A chart that names no type is treated as a line chart.
    current = r.Chart->Type.empty() ? "line" : r.Chart->Type;
    // The older chart type shares the row of the standalone bar. The renaming must come before the
    // lookup and the loop, since canSwapResult compares candidates with the new name:
    // "progressBar" then always passes as the current type.
    if (current == "progress") current = "progressBar";
  }
  const auto& specs = WidgetSpecs();
  auto it = specs.find(current);
  // A type missing from the table has no candidates, so it can only stay what it is.
  if (it == specs.end()) return {current};
  std::vector<std::string> out;
  for (const auto& candidate : it->second.Swappable) {
    if (canSwapResult(current, candidate, r)) out.push_back(candidate);
  }
  // Guards against a row that does not list its own type: whoever passes a result with a chart or
  // progress bar can rely on at least one entry.
  if (out.empty()) return {current};
  return out;
}

}  // namespace vf::engine

/*
 * Draws the full page's mode bar and its view and style pickers, and stores what they choose. A
 * picker builds its options, finds the position of the current style among them and lets pickerRow
 * draw the choice; when the position changed, it hands a style string to setCardStyle, which
 * writes both a.styles and the settings. That string is a bare value, "view:" and a type, or
 * "view:", a type, ":" and a value. The mode bar writes a.full.modes instead. A current value that
 * is not on offer shows the first option as chosen, and drawing alone does not rewrite what is
 * stored.
 */
#include "home/full/modes.h"

#include <algorithm>

#include "app/app.h"
#include "app/components.h"
#include "internal/engine/widgets.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/tr.h"
#include "render/chart.h"
#include "render/progress_bar.h"

namespace vf {

void setCardStyle(app& a, const std::string& id, const std::string& style) {
  // No style is stored as a missing entry, not as an empty string; cardStyleOf reads a missing
  // entry back as "".
  if (style.empty()) {
    a.styles.erase(id);
    a.set.CardStyles.erase(id);
  } else {
    a.styles[id] = style;
    a.set.CardStyles[id] = style;
  }
  // SetSettings takes the whole settings, so a.set is edited first. Without the reload on failure,
  // a.set would still hold the refused change and a later save of it would carry that along.
  if (auto saved = a.store->SetSettings(a.set); !saved) {
    a.set = a.store->Settings();
    a.status = tr("保存失败：") + saved.error().Message();
  }
}

std::vector<std::string> visualSwapOptions(const engine::Result& r) {
  const std::string native = baseTypeOf(r);
  if (native.empty()) return {};
  for (const char* t : {"line", "dot", "candle", "combo", "panels"}) {
    if (native == t) return {};
  }
  std::vector<std::string> out = engine::SwappableTypes(r);
  // Only a result that is a table itself keeps "table" on offer; a "barh" result is left with
  // "barh" and "donut".
  if (native != "table") std::erase(out, std::string("table"));
  return out;
}

std::string widgetDisplayName(std::string_view type) { return engine::WidgetTypeName(type, currentLang()); }

// Only mode 1 needs a table: 1 without one gives 0, while 2 stays 2 either way.
int effectiveFullMode(int stored, bool tableAvailable) { return stored == 1 && !tableAvailable ? 0 : stored; }

void fullViewModeBar(ui::Frame& f, app& a, const std::string& id, bool tableAvailable, bool) {
  std::vector<std::string> labels{tr("可视化")};
  // Runs parallel to labels, because position and mode differ: without a table the raw data sits
  // at position 1 but is mode 2.
  std::vector<int> modes{0};
  if (tableAvailable) {
    labels.push_back(tr("数据表"));
    modes.push_back(1);
  }
  labels.push_back(tr("原始数据"));
  modes.push_back(2);
  auto it = a.full.modes.find(id);
  const int stored = it == a.full.modes.end() ? 0 : it->second;
  int64_t idx = std::find(modes.begin(), modes.end(), stored) - modes.begin();
  if (idx >= int64_t(modes.size())) idx = 0;
  ui::Row row(f, {.key = "mode-bar", .gap = 8, .align = ui::Align::Center});
  const int64_t before = idx;
  segmented(f, "full-mode", idx, labels);
  // Written only on a real change, so a stored table mode outlives a time without a table, when
  // the bar merely shows position 0.
  if (idx != before && idx >= 0 && idx < int64_t(modes.size())) a.full.modes[id] = modes[size_t(idx)];
}

namespace {

// The label, then a segmented choice (a drop-down when asked) over labels.
bool pickerRow(ui::Frame& f, std::string_view key, const std::string& label, int64_t& idx,
               const std::vector<std::string>& labels, bool drop) {
  ui::Row row(f, {.key = key, .gap = 8, .align = ui::Align::Center});
  ui::Text(f, label, {.size = f.Theme().sizeSmall, .color = pal(f).muted, .noWrap = true});
  const int64_t before = idx;
  if (drop) dropdown(f, "pick", idx, labels);
  else segmented(f, "pick", idx, labels);
  // idx carries the choice in and out; picking the option already chosen returns false, so the
  // callers store nothing.
  return idx != before;
}

// Keeps the order of opts, so a position picked among the labels also indexes the options.
std::vector<std::string> labelsOf(const std::vector<styleOption>& opts) {
  std::vector<std::string> out;
  for (const styleOption& o : opts) out.push_back(tr(o.label));
  return out;
}

bool oneOf(const std::string& v, std::initializer_list<const char*> set) {
  for (const char* s : set) {
    if (v == s) return true;
  }
  return false;
}

}  // namespace

void componentSwapPicker(ui::Frame& f, app& a, const std::string& id, const std::vector<std::string>& types,
                         const std::string& current, bool compact) {
  if (types.empty()) return;
  std::vector<std::string> labels;
  for (const std::string& t : types) labels.push_back(widgetDisplayName(t));
  int64_t idx = std::find(types.begin(), types.end(), current) - types.begin();
  if (idx >= int64_t(types.size())) idx = 0;
  if (!pickerRow(f, "view-pick", tr("视图"), idx, labels, compact && types.size() > 3)) return;
  if (idx < 0 || idx >= int64_t(types.size())) return;
  // The first type is the result's own, so picking it removes the card style. With "barh" and
  // "donut", position 1 stores "view:donut" and replaces any value kept under an earlier view.
  setCardStyle(a, id, idx == 0 ? "" : "view:" + types[size_t(idx)]);
}

std::vector<styleOption> progressBarStyleOptions() {
  return {{"neon", "霓虹灯"}, {"matrix", "点阵灯"}, {"gradient", "渐变"}, {"solid", "纯色"}, {"segmented", "分段"}};
}

std::vector<styleOption> clockStyleOptions(const engine::ClockSpec* clock) {
  std::vector<styleOption> o{{"analog", "指针表盘"}, {"digital", "数字"}, {"matrix", "点阵灯"}};
  if (clock && !clock->Zones.empty()) o.push_back({"world", "世界时钟"});
  return o;
}

std::vector<styleOption> matrixStyleOptions(std::string_view t) {
  if (t == "donut" || t == "gauge") return {{"classic", "经典"}, {"matrix", "点阵灯"}};
  if (t == "contrib") return {{"classic", "方块"}, {"matrix", "点阵灯"}};
  if (t == "progressRing") return {{"gradient", "渐变"}, {"solid", "纯色"}, {"matrix", "点阵灯"}};
  return {};
}

std::string chartStyleValue(const engine::Chart& c, const std::string& cur) {
  // Candles have their own set of values, so a style left from another type falls back: "step" on
  // candles gives "candle", "ohlc" on a line chart gives "line".
  if (c.Type == "candle") return oneOf(cur, {"bar", "ohlc", "close", "candle", "hollow"}) ? cur : "candle";
  if (oneOf(cur, {"bar", "dot", "line", "step", "area", "grid", "pixel", "stripe"})) return cur;
  return c.Type == "dot" ? "dot" : "line";
}

std::string progressBarStyleValue(const engine::ProgressBar& bar, const std::string& cur) {
  if (!cur.empty()) return cur;
  return bar.Style.Style.empty() ? "solid" : bar.Style.Style;
}

std::string clockStyleValue(const engine::ClockSpec* clock, const std::string& cur) {
  if (!cur.empty()) return cur;
  return clock && !clock->Style.empty() ? clock->Style : "analog";
}

std::string matrixStyleValue(const engine::Chart& c, const std::string& cur) {
  if (!cur.empty()) return cur;
  if (c.Type == "progressRing") return c.Ring && !c.Ring->Fill.empty() ? c.Ring->Fill : "gradient";
  // For these three types only "matrix" is told apart; any other style of the script, or none,
  // counts as "classic".
  std::string own;
  if (c.Type == "donut" && c.Donut) own = c.Donut->Style;
  if (c.Type == "gauge" && c.Gauge) own = c.Gauge->Style;
  if (c.Type == "contrib" && c.Contrib) own = c.Contrib->Style;
  return own == "matrix" ? "matrix" : "classic";
}

int64_t optionIndex(const std::vector<styleOption>& opts, const std::string& value) {
  for (size_t i = 0; i < opts.size(); ++i) {
    if (opts[i].value == value) return int64_t(i);
  }
  // Also the answer for an empty list, which is why the pickers check the bounds before they
  // index.
  return 0;
}

std::string styleUnderView(const std::string& cardStyle, const std::string& value) {
  // Only the view is kept and an old value under it is replaced: "view:progressBar" with
  // "segmented" gives "view:progressBar:segmented".
  auto [view, rest] = parseViewOverride(cardStyle);
  return view.empty() ? value : "view:" + view + ":" + value;
}

namespace {

std::string cardStyleOf(app& a, const std::string& id) {
  // Looked up with find, since [] would add an empty entry for each script drawn.
  auto it = a.styles.find(id);
  return it == a.styles.end() ? "" : it->second;
}

}  // namespace

void chartStylePicker(ui::Frame& f, app& a, const std::string& id, const engine::Chart& c,
                      const std::string& current, bool compact) {
  std::vector<styleOption> opts;
  for (const render::styleChoice& s : render::stylesFor(&c)) opts.push_back({s.value, s.label});
  if (opts.size() < 2) return;
  int64_t idx = optionIndex(opts, chartStyleValue(c, current));
  // Stored bare, so the choice replaces the whole card style, a view part included.
  if (pickerRow(f, "chart-style", tr("样式"), idx, labelsOf(opts), compact && opts.size() > 3) && idx >= 0 &&
      idx < int64_t(opts.size()))
    setCardStyle(a, id, opts[size_t(idx)].value);
}

void progressBarStylePicker(ui::Frame& f, app& a, const std::string& id, const std::string& current,
                            const engine::Result& shown) {
  const auto bar = render::progressBarOf(shown);
  if (!bar) return;
  const auto opts = progressBarStyleOptions();
  int64_t idx = optionIndex(opts, progressBarStyleValue(*bar, current));
  // A bare value would drop the view change that may be the reason a progress bar is shown at all.
  if (pickerRow(f, "bar-style", tr("进度条风格"), idx, labelsOf(opts), false) && idx >= 0 &&
      idx < int64_t(opts.size()))
    setCardStyle(a, id, styleUnderView(cardStyleOf(a, id), opts[size_t(idx)].value));
}

void clockStylePicker(ui::Frame& f, app& a, const std::string& id, const engine::ClockSpec* clock,
                      const std::string& current) {
  const auto opts = clockStyleOptions(clock);
  int64_t idx = optionIndex(opts, clockStyleValue(clock, current));
  if (pickerRow(f, "clock-style", tr("时钟样式"), idx, labelsOf(opts), false) && idx >= 0 &&
      idx < int64_t(opts.size()))
    setCardStyle(a, id, opts[size_t(idx)].value);
}

void matrixWidgetStylePicker(ui::Frame& f, app& a, const std::string& id, const engine::Chart& c,
                             const std::string& current) {
  const auto opts = matrixStyleOptions(c.Type);
  if (opts.empty()) return;
  int64_t idx = optionIndex(opts, matrixStyleValue(c, current));
  if (pickerRow(f, "matrix-style", tr("风格"), idx, labelsOf(opts), false) && idx >= 0 &&
      idx < int64_t(opts.size()))
    setCardStyle(a, id, styleUnderView(cardStyleOf(a, id), opts[size_t(idx)].value));
}

}  // namespace vf

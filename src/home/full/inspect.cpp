/*
 * Turns a selected point index into the texts that describe it, moves that index with the keys,
 * and hides or shows series through the legend. hoveredIndex checks the index against pointCount
 * before heroText uses it, while detailRow relies on its caller for that. Hidden series are kept
 * per id in a.full.hiddenSeries as positions in the chart's series list: the legend changes the
 * set and withoutHidden applies a set to a copy of the chart.
 */
#include "home/full/inspect.h"

#include <algorithm>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "internal/ui/menus.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/scale.h"

namespace vf {

namespace {

// For a chart of panels the first panel stands for all of them. The result refers into c, so c
// must outlive it.
const std::vector<engine::Series>& seriesOf(const engine::Chart& c) {
  if (c.Type == "panels" && !c.Panels.empty()) return c.Panels.front().Series;
  return c.Series;
}

}  // namespace

int pointCount(const engine::Chart* c) {
  if (!c) return 0;
  if (c->Type == "candle") return int(c->Candles.size());
  size_t n = 0;
  // The longest series decides: with 5 and 8 points the count is 8, so an index can lie past the
  // end of the shorter one and readers must check each series.
  for (const engine::Series& s : seriesOf(*c)) n = std::max(n, s.Points.size());
  return int(n);
}

// Maps a null chart, a missing selection and an index left over from longer data all to -1, so
// callers need a single test.
int hoveredIndex(const engine::Chart* c, const int* sel) {
  if (!c || !sel || *sel < 0 || *sel >= pointCount(c)) return -1;
  return *sel;
}

std::string heroText(const int* sel, const engine::Result& r) {
  const engine::Chart* c = r.Chart ? &*r.Chart : nullptr;
  const int i = hoveredIndex(c, sel);
  if (i < 0) return r.Big;
  if (c->Type == "candle" && i < int(c->Candles.size())) return format("%.2f", c->Candles[size_t(i)].C);
  // Takes the first series long enough to have the point: with 5 and 8 points, index 6 comes from
  // the second.
  auto firstAt = [i](const std::vector<engine::Series>& list) -> std::optional<double> {
    for (const engine::Series& s : list) {
      if (i < int(s.Points.size())) return s.Points[size_t(i)];
    }
    return std::nullopt;
  };
  if (c->Type == "panels" && !c->Panels.empty()) {
    if (auto v = firstAt(c->Panels.front().Series)) return format("%.2f", *v);
  }
  if (auto v = firstAt(c->Series)) return format("%.2f", *v);
  return r.Big;
}

// Needs i to be zero or more, since only the upper end is checked here. Index 0 is labelled as
// number 1 unless the chart has a label for it.
void detailRow(ui::Frame& f, const engine::Chart& c, int i) {
  const palette p = pal(f);
  const float fs = f.Theme().sizeSmall;
  std::string label = format(tr("第 %d 个"), i + 1);
  if (i < int(c.Labels.size()) && !c.Labels[size_t(i)].empty()) label = c.Labels[size_t(i)];
  ui::Row row(f, {.key = "detail", .gap = 10, .align = ui::Align::Center, .wrap = true});
  ui::Text(f, label, {.size = fs, .color = p.muted, .noWrap = true});
  auto pair = [&](const std::string& name, const std::string& value, ui::Color col) {
    ui::Text(f, name, {.size = fs, .color = p.muted});
    ui::Text(f, value, {.size = fs, .weight = 700, .color = col, .noWrap = true});
  };
  if (c.Type == "candle" && i < int(c.Candles.size())) {
    const engine::Candle& k = c.Candles[size_t(i)];
    pair("O", format("%.2f", k.O), p.text);
    pair("H", format("%.2f", k.H), p.text);
    pair("L", format("%.2f", k.L), p.text);
    // A close equal to the open takes the up colour.
    pair("C", format("%.2f", k.C), k.O > k.C ? p.down : p.up);
    return;
  }
  for (const engine::Series& s : seriesOf(c)) {
    if (i < int(s.Points.size())) pair(s.Name, format("%.2f", s.Points[size_t(i)]), p.text);
  }
}

engine::Chart withoutHidden(const engine::Chart& c, const std::set<int>& hidden) {
  if (hidden.empty() || c.Series.size() < 2) return c;
  engine::Chart out = c;
  out.Series.clear();
  for (size_t i = 0; i < c.Series.size(); ++i) {
    if (!hidden.contains(int(i))) out.Series.push_back(c.Series[i]);
  }
  // A chart with nothing left to draw is avoided by returning it whole.
  if (out.Series.empty()) return c;
  return out;
}

void toggleSeries(std::set<int>& hidden, int i, int seriesCount) {
  if (hidden.contains(i)) {
    hidden.erase(i);
    return;
  }
  // Keeps at least one series visible: with three series and two hidden, 2 < 2 fails and the third
  // stays.
  if (int(hidden.size()) < seriesCount - 1) hidden.insert(i);
}

void interactiveLegendRow(ui::Frame& f, app& a, const std::string& id, const engine::Chart* c) {
  if (!c || c->Series.size() < 2) return;
  const palette p = pal(f);
  // Looks the id up with find, so merely drawing the legend adds no entry. The set is copied, so a
  // click below leaves this frame's chips consistent.
  const auto found = a.full.hiddenSeries.find(id);
  const std::set<int> hidden = found == a.full.hiddenSeries.end() ? std::set<int>{} : found->second;
  ui::Row row(f, {.key = "legend", .gap = 8, .align = ui::Align::Center, .wrap = true});
  for (size_t i = 0; i < c->Series.size(); ++i) {
    const engine::Series& s = c->Series[i];
    const bool off = hidden.contains(int(i));
    const std::string name = s.Name.empty() ? format("#%d", i + 1) : s.Name;
    // A colour that cannot be parsed falls back to the palette by position, and the fifth series
    // takes the first colour again.
    ui::Color col = colortheme::Parse(s.Color).value_or(render::seriesPalette[i % 4]);
    col = adaptAccentColor(p.dark, col);
    ui::Row chip(f, {.key = format("leg:%s:%d", id, i), .padding = {4, 9}, .gap = 6, .align = ui::Align::Center,
                     .background = off ? ui::Color{} : p.chip, .radius = 99, .border = 1,
                     .borderColor = p.hairline, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = off ? p.faint : col, .radius = 4});
    ui::Text(f, name, {.size = f.Theme().sizeCaption, .color = off ? p.faint : p.text, .noWrap = true});
    if (chip.Clicked()) toggleSeries(a.full.hiddenSeries[id], int(i), int(c->Series.size()));
  }
  if (hidden.empty()) return;
  ui::Row link(f, {.key = "show-all", .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  ui::Text(f, tr("全部显示"), {.size = f.Theme().sizeCaption, .color = p.accent, .noWrap = true});
  if (link.Clicked()) a.full.hiddenSeries.erase(id);
}

std::optional<int> steppedIndex(ui::Frame& f, int sel, int n) {
  if (n < 1) return std::nullopt;
  // Without a selection, Left starts at the last point and Right at the first. An index beyond the
  // data is pulled back: sel 12 with n 5 gives 4 for either key.
  if (ui::PageShortcut(f, ui::Key::Left)) return sel < 0 ? n - 1 : std::max(0, std::min(sel, n) - 1);
  if (ui::PageShortcut(f, ui::Key::Right)) return sel < 0 ? 0 : std::min(n - 1, sel + 1);
  if (ui::PageShortcut(f, ui::Key::Home)) return 0;
  if (ui::PageShortcut(f, ui::Key::End)) return n - 1;
  return std::nullopt;
}

}  // namespace vf

/*
 * Reduces a chart's first series to its latest value, change, extremes and average, and draws
 * these or a result's own stats as tiles, a strip or a legend. The summary is computed first, then
 * turned into texts and colours, and both kinds of tiles end in one wrapping row that settles the
 * final column count. The strip alone depends on earlier frames: it measures what fits, writes
 * that number to the caller's counter and asks for another frame.
 */
#include "render/stats.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/scale.h"

namespace vf::render {

// For candles the closes give first, last and average while the extremes come from the highs and
// lows, so max can lie above every close. A null chart or a series without values returns the zero
// summary with ok false.
seriesSummary summarize(const engine::Chart* c) {
  seriesSummary s;
  if (!c) return s;
  std::vector<double> vals, highs, lows;
  if (c->Type == "candle") {
    for (const auto& k : c->Candles) {
      vals.push_back(k.C);
      highs.push_back(k.H);
      lows.push_back(k.L);
    }
  } else if (c->Type == "panels" && !c->Panels.empty() && !c->Panels.front().Series.empty()) {
    // A "panels" chart whose first panel has no series does not stop here but falls through to the
    // chart's own series.
    vals = c->Panels.front().Series.front().Points;
  } else if (!c->Series.empty()) {
    vals = c->Series.front().Points;
  }
  if (vals.empty()) return s;
  // The loop reads all three lists with one index, so without candles the values stand in for
  // highs and lows.
  if (highs.empty()) highs = lows = vals;
  double mx = -std::numeric_limits<double>::infinity(), mn = std::numeric_limits<double>::infinity(), sum = 0;
  int imx = 0, imn = 0;
  for (size_t i = 0; i < vals.size(); i++) {
    sum += vals[i];
    // strict comparisons: the first occurrence wins and NaN never does
    if (highs[i] > mx) {
      mx = highs[i];
      imx = int(i);
    }
    if (lows[i] < mn) {
      mn = lows[i];
      imn = int(i);
    }
  }
  s.ok = true;
  s.count = int(vals.size());
  s.first = vals.front();
  s.last = vals.back();
  s.max = mx;
  s.min = mn;
  s.avg = sum / double(s.count);
  s.maxLabel = labelOf(c, imx);
  s.minLabel = labelOf(c, imn);
  s.firstLabel = labelOf(c, 0);
  s.lastLabel = labelOf(c, s.count - 1);
  s.change = s.last - s.first;
  s.changePct = engine::PercentChange(s.first, s.last);
  return s;
}

// An empty label counts as missing. The sign is tested before the cast, since a negative index
// would turn into a huge unsigned one.
std::string labelOf(const engine::Chart* c, int index) {
  if (c && index >= 0 && size_t(index) < c->Labels.size() && !c->Labels[size_t(index)].empty())
    return c->Labels[size_t(index)];
  return format(tr("第 %d 个"), index + 1);
}

std::vector<tileData> statTileList(const seriesSummary& s, const palette& p) {
  if (!s.ok) return {};
  // The latest value sets the decimals for all six tiles: at 9.5 they all show four, at 12 they
  // all show two, even a minimum below 10.
  const int prec = std::fabs(s.last) < 10 ? 4 : 2;
  // The verb arrives without precision, so "%+" becomes "%+.4f" and keeps the sign for the change
  // tile.
  auto num = [prec](const char* verb, double v) { return format(prec == 4 ? std::string(verb) + ".4f" : std::string(verb) + ".2f", v); };
  const ui::Color changeColor = s.change > 0 ? p.up : s.change < 0 ? p.down : p.text;
  return {
      {tr("最新"), num("%", s.last), s.lastLabel, p.text},
      {tr("涨跌"), num("%+", s.change),
       s.changePct ? format(tr("%+.2f%% · 自 %s"), *s.changePct, s.firstLabel) : format(tr("自 %s"), s.firstLabel),
       changeColor},
      {tr("最高"), num("%", s.max), s.maxLabel, p.text},
      {tr("最低"), num("%", s.min), s.minLabel, p.text},
      {tr("平均"), num("%", s.avg), trCount("共 %d 个点", s.count), p.text},
      {tr("振幅"), num("%", s.max - s.min), tr("最高减最低"), p.text},
  };
}

void statTiles(ui::Frame& f, const pageInfo& page, const seriesSummary& s) {
  if (!s.ok) return;
  tileRow(f, page.contentWidth, page.compact ? 2 : 6, statTileList(s, pal(f)));
}

void statsTiles(ui::Frame& f, const pageInfo& page, const std::vector<engine::Stat>& stats) {
  const palette p = pal(f);
  std::vector<tileData> tiles;
  for (const engine::Stat& st : stats) tiles.push_back({st.Label, st.Value, st.Sub, p.text});
  tileRow(f, page.contentWidth, page.compact ? 2 : 4, tiles);
}

void statStrip(ui::Frame& f, const std::vector<engine::Stat>& stats, int* firstRow) {
  if (stats.empty()) return;
  const palette p = pal(f);
  ui::Row strip(f, {.key = "stat-strip", .gap = 18, .align = ui::Align::Start, .wrap = true});
  // A counter of 0 builds all stats to measure them; later frames build only the counted ones. The
  // count can therefore shrink but not grow until the caller sets it back to 0.
  const size_t n = firstRow && *firstRow > 0 ? std::min(size_t(*firstRow), stats.size()) : stats.size();
  // Only the first row is kept: a lone stat wider than the strip ends in "…".
  const bool one = firstRow && n == 1;
  std::optional<float> top;
  size_t fit = 0;
  bool measured = true;
  for (size_t i = 0; i < n; i++) {
    const engine::Stat& st = stats[i];
    // A lone stat may shrink below its text and is clipped; otherwise columns keep their natural
    // width, which is what makes the strip wrap.
    ui::Column c(f, {.minWidth = one ? 0.f : ui::Auto, .gap = 1, .clip = one});
    auto line = [&](const std::string& text, ui::TextStyle ts) {
      if (one) {
        ts.singleLine = true;
        ui::Text(f, text, ts).MinWidth(0);
      } else {
        ts.noWrap = true;
        ui::Text(f, text, ts);
      }
    };
    line(st.Label, {.size = f.Theme().sizeCaption, .color = p.muted});
    line(st.Value, {.size = f.Theme().sizeBody, .weight = 600, .tabular = true});
    if (!st.Sub.empty()) line(st.Sub, {.size = f.Theme().sizeCaption, .color = p.faint});
    // The rectangle is from an earlier layout and is empty for a column not laid out yet; one such
    // column leaves the counter untouched this frame.
    const ui::Rect r = c.LastRect();
    if (r.Empty()) {
      measured = false;
      continue;
    }
    if (!top) top = r.y;
    // Counts the unbroken run sharing the first stat's top: tops of 10, 10 and 34 give 2.
    if (fit == i && r.y <= *top + 0.5f) fit = i + 1;
  }
  // Asking only on a change ends the cycle: with 2 of 4 fitting, the next frame builds 2, finds 2
  // and asks for nothing.
  if (firstRow && measured && fit > 0 && int(fit) != *firstRow) {
    *firstRow = int(fit);
    f.RequestFrameIn(0);
  }
}

void tileRow(ui::Frame& f, float contentWidth, int columns, const std::vector<tileData>& tiles) {
  const palette p = pal(f);
  // fewer columns rather than tiles too narrow for a value ("15° / 6°") on its line
  constexpr float minTile = 104;
  // n tiles have n - 1 gaps, hence the extra 12: a width of 360 gives 372 / 116, so 3 columns even
  // if 6 were asked for, each (360 - 24) / 3 = 112 wide. The inner max keeps the clamp's upper
  // bound from falling below 1.
  columns = std::clamp(int((contentWidth + 12) / (minTile + 12)), 1, std::max(columns, 1));
  const float w = std::max(0.f, (contentWidth - 12 * float(columns - 1)) / float(columns));
  ui::Row row(f, {.key = "tiles", .width = contentWidth, .minWidth = 0, .gap = 12, .wrap = true});
  for (const tileData& t : tiles) {
    // Without shrink the tiles keep their computed width, so the row wraps instead of squeezing
    // them.
    skinCard card(f, {.width = w, .minWidth = 0, .shrink = 0, .padding = 14, .gap = 3, .clip = true});
    ui::Text(f, t.name, {.size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true}).MinWidth(0);
    ui::Text(f, t.value, {.size = f.Theme().sizeDisplay, .weight = 500, .color = t.color, .tabular = true, .letterSpacing = -0.5f,
                          .noWrap = true});
    ui::Text(f, t.sub, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
  }
}

void legendRow(ui::Frame& f, const engine::Chart* c) {
  if (!c || c->Series.size() < 2) return;
  const palette p = pal(f);
  ui::Row row(f, {.key = "legend", .gap = 12, .align = ui::Align::Center, .wrap = true});
  for (size_t i = 0; i < c->Series.size(); i++) {
    const engine::Series& s = c->Series[i];
    if (s.Name.empty()) continue;
    // The index counts unnamed series too, so skipping one does not shift the colours after it. A
    // fifth series without a readable colour starts the palette again.
    const ui::Color col = adaptAccentColor(p.dark, colortheme::Parse(s.Color).value_or(seriesPalette[i % 4]));
    ui::Row entry(f, {.gap = 6, .align = ui::Align::Center});
    ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = col, .radius = 4});
    ui::Text(f, s.Name, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
  }
}

}  // namespace vf::render

/*
 * Draws progress as a grid of dots and lays out the labels around it. matrixProgressView asks
 * matrixIsStacked whether the items share one bar, turns their values into segments measured as
 * fractions of the width, and passes them with a barLook to barBox. The canvas callback there
 * calls paintMatrixBar, which gives each dot column at most one segment and paints its dots lit or
 * unlit. Level, phase and speed of a dot are hashes of its row and column, so for a given bar only
 * the frame time changes the picture.
 */
#include "render/led_bar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led.h"
#include "render/led_internal.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"

namespace vf::render {

using colortheme::Parse;
using led_internal::dotSeed;

using ui::Color;

namespace {

constexpr uint64_t KindBar = 11;

// The bar's own levels: dimmer first two steps than the other LED painters.
led_internal::level barLevel(double q) {
  // With q a hash in [0, 1), about 28% of the dots get the dim level, 38% the middle one, 23% the
  // bright one and 11% the nearly white one.
  if (q < 0.28) return {0.26f, 0};
  if (q < 0.66) return {0.64f, 0};
  if (q < 0.89) return {0.94f, 0.14f};
  return {1.0f, 0.82f};
}

// i is the index in the full item list. Segments and legend must pass the same index, or an item
// without a valid colour would show two different ones. Item 6 gets the colour of item 0 again.
Color itemColor(const engine::Progress& item, size_t i) {
  if (auto c = Parse(item.Color)) return *c;
  return matrixPalette[i % 6];
}

int clampRows(int64_t rows, int fallback) {
  // A count below 1 selects the fallback; everything else ends up in 3 to 10, so a request for 2
  // rows gives 3.
  return int(clampF(rows < 1 ? fallback : double(std::min<int64_t>(rows, 1000)), 3, 10));
}

void hiddenLine(ui::Frame& f, size_t hidden, const palette& p) {
  if (hidden > 0) ui::Text(f, vf::format(tr("另外 %d 项"), hidden), {.size = f.Theme().sizeCaption, .color = p.muted});
}

struct barLook {
  int rows = 7, columns = 0;
  bool animate = true;
  float glow = 1;
  matrixTrack track;
  Color muted;
};

void barBox(ui::Frame& f, float height, const barLook& look, std::vector<matrixSegment> segments) {
  // The callback owns its copies of look and segments and so depends on nothing in the caller's
  // scope.
  ui::Canvas(f, {.height = height, .fillWidth = true}, [look, segments = std::move(segments)](ui::Painter& p, ui::Rect r) {
    paintMatrixBar(p, look.rows, look.columns, segments, look.track.hasPanel, look.track.darkPanel, look.animate, r.x,
                   r.y, r.w, r.h, look.glow, look.track.panel, look.muted);
  });
}

}  // namespace

// An explicit Stacked setting wins, then a positive Total. Otherwise the items must look like
// parts of one whole: at least two, equal Unit and Max, no negative value, and a positive sum that
// fits into Max.
bool matrixIsStacked(const engine::BarStyle& bar, std::span<const engine::Progress> items) {
  if (bar.Stacked) return *bar.Stacked;
  if (bar.Total > 0) return true;
  if (items.size() < 2) return false;
  const engine::Progress& first = items.front();
  double sum = 0;
  for (const engine::Progress& it : items) {
    // The negated comparison also rejects NaN, which a plain Value < 0 would let through.
    if (!(it.Value >= 0) || it.Unit != first.Unit || it.Max != first.Max) return false;
    sum += it.Value;
  }
  if (!(sum > 0)) return false;
  // Values 30, 40 and 30 with Max 100 stack, because 100 <= 100.1; 60 and 60 do not. The 0.1%
  // allowance absorbs rounding in the sum.
  return first.Max <= 0 || sum <= first.Max * 1.001;
}

double matrixTotal(const engine::BarStyle& bar, std::span<const engine::Progress> items) {
  double sum = 0;
  for (const engine::Progress& it : items)
    if (it.Value > 0) sum += it.Value;
  // A Total below the sum is raised to it, so the segments still fit the bar: Total 50 with values
  // adding up to 80 gives 80.
  if (bar.Total > 0) return std::max(bar.Total, sum);
  if (!items.empty() && items.front().Max > 0) {
    const double max = items.front().Max;
    const bool same = std::all_of(items.begin(), items.end(), [max](const engine::Progress& it) { return it.Max == max; });
    if (same && sum <= 1.001 * max) return max;
  }
  // The first item decides whether the values read as percentages. Then 20 and 30 fill half the
  // bar instead of all of it. A sum above 100 becomes the total itself, and the 100 for a zero sum
  // keeps the division in matrixSegments defined.
  const bool percentLike = items.empty() || (items.front().Max <= 0 && (items.front().Unit.empty() || items.front().Unit == "%"));
  if (sum > 0 && sum <= 100 && percentLike) return 100;
  return sum > 0 ? sum : 100;
}

// Only "tint" uses reference. An empty or unknown name falls through to the dark housing in either
// theme; the named styles take darkPanel from the theme, which later picks the colour of the unlit
// dots.
matrixTrack matrixTrackStyle(std::string_view track, const palette& p, Color reference) {
  if (track == "none") return {false, p.dark, {}};
  if (track == "tint") return {true, p.dark, reference.Alpha(0.1f)};
  if (track == "neutral") return {true, p.dark, p.chip};
  return {true, true, matrixHousing};
}

std::vector<matrixSegment> matrixSegments(std::span<const engine::Progress> items, double total) {
  std::vector<matrixSegment> out;
  double c = 0;
  for (size_t i = 0; i < items.size(); i++) {
    const double v = std::max(items[i].Value, 0.0);
    if (!(v > 0)) continue;
    const float start = float(c / total), end = float(std::min((c + v) / total, 1.0));
    // A value too small to separate the two floats adds no run, but c still advances by it.
    if (end > start) out.push_back({adaptAccentColor(true, itemColor(items[i], i)), start, end});
    c += v;
  }
  return out;
}

void paintMatrixBar(ui::Painter& p, int rows, int columns, std::span<const matrixSegment> segments, bool hasPanel,
                    bool darkPanel, bool animate, float x, float y, float w, float h, float glow, Color panel,
                    Color muted) {
  if (!(w > 4) || !(h > 4) || rows < 1) return;
  if (hasPanel) {
    p.Fill(roundedRectPath(x, y, w, h, 8), ui::Brush::Solid(panel));
    if (darkPanel) p.StrokePath(roundedRectPath(x, y, w, h, 8), {.width = 1}, ui::Brush::Solid(White.Alpha(0.07f)));
  }
  const float iw = w - 16, ih = h - 12;
  if (iw <= 4 || ih <= 4) return;
  const float py = ih / float(rows);
  // Automatic columns make the horizontal pitch close to the vertical one. With 7 rows, w = 376
  // and h = 62.4, py is 50.4 / 7 = 7.2 and 360 / 7.2 gives 50 columns.
  const int cols = columns > 0 ? columns : int(clampF(std::round(iw / py), 10, 72));
  const float px = iw / float(cols);
  const float R = clampF(0.29 * std::min(px, py), 1.3, 4.5);
  const float left = x + (w - px * float(cols)) / 2, top = y + (h - py * float(rows)) / 2;

  // The segment of each column, found once; the painter asks for frames only
  // when something is lit.
  auto segmentOf = [&](int c) -> const matrixSegment* {
    // A column belongs to the segment that covers its centre, the first one on a shared edge. A
    // run that covers no centre lights nothing: with 10 columns the first centre is 0.05, so a run
    // from 0 to 0.04 stays dark.
    const float u = (float(c) + 0.5f) / float(cols);
    for (const matrixSegment& s : segments)
      if (s.startFrac <= u && u <= s.endFrac) return &s;
    return nullptr;
  };
  bool anyLit = false;
  for (int c = 0; c < cols && !anyLit; c++) anyLit = segmentOf(c) != nullptr;
  const bool moving = animate && anyLit;
  double t = 0, sweep = 0;
  if (moving) {
    p.RequestFrames(AnimationFps);
    t = p.FrameTime();
    // The band's centre travels from -0.22 to 1.28 in about 5.8 seconds, so it jumps back while it
    // is outside the bar.
    sweep = std::fmod(t * 0.26, 1.5) - 0.22;
  }
  const Color unlit = darkPanel ? White.Alpha(0.055f) : muted.Alpha(0.18f);
  // Dots are numbered row by row. The key carries both rows and cols because the same k means
  // another dot when cols changes, and the lookup below must use the same numbering.
  const auto& seeds = led_internal::seedsFor(
      led_internal::seedKey(KindBar, uint64_t(rows), uint64_t(cols)), size_t(rows) * size_t(cols), [&](size_t k) {
        const uint64_t r = k / size_t(cols), c = k % size_t(cols);
        dotSeed s;
        s.lv = barLevel(ledHash((r * 19349663) ^ (c * 73856093)));
        s.phase = 2 * std::numbers::pi * ledHash((r * 135447641 + 561140227) ^ (c * 221568279 + 812417023));
        s.speed = 1.3 + 0.9 * ledHash((r * 221568279 + 7681033672) ^ (c * 135447641 + 2863750124));
        return s;
      });
  for (int c = 0; c < cols; c++) {
    const matrixSegment* seg = segmentOf(c);
    // The max keeps a one-column bar from dividing by zero.
    const double cp = double(c) / std::max(cols - 1, 1);
    const float dx = left + (float(c) + 0.5f) * px;
    for (int r = 0; r < rows; r++) {
      const float dy = top + (float(r) + 0.5f) * py;
      if (!seg) {
        disc(p, dx, dy, 0.85f * R, unlit);
        continue;
      }
      const dotSeed& s = seeds[size_t(r) * size_t(cols) + size_t(c)];
      double flicker = 1, wv = 0;
      if (moving) {
        flicker = 0.86 + 0.14 * std::sin(s.phase + s.speed * t);
        // The band leans: in the bottom row its centre lies a tenth of the width further right
        // than in the top row.
        const double d = cp - 0.1 * r / std::max(rows - 1, 1) - sweep;
        wv = std::exp(-d * d / 0.00845);
      }
      // Flicker runs from 0.72 to 1. The clamps matter under the band, where the brightest dot
      // could reach 1.3 and its whiteness 1.12.
      const float b = clampF(s.lv.base * flicker + 0.3 * wv, 0.18, 1.18);
      const float m = clampF(0.3 * wv + s.lv.white, 0, 0.92);
      led_internal::ledDot(p, dx, dy, R, b, m, glow, float(wv), seg->color, 0.32f, 0.35f);
    }
  }
}

void matrixProgressView(ui::Frame& f, const engine::ProgressBar& bar, int limit, const palette& p) {
  const engine::BarStyle& st = bar.Style;
  const std::span<const engine::Progress> items = bar.Items;
  if (items.empty()) {
    ui::Text(f, tr("暂无进度"), {.size = f.Theme().sizeSmall, .color = p.muted});
    return;
  }
  barLook look;
  look.glow = st.Glow > 0 ? clampF(st.Glow, 0.2, 1.5) : 1;
  look.animate = st.Animate.value_or(true);
  look.columns = st.Cols > 0 ? int(clampF(double(std::min<int64_t>(st.Cols, 1000)), 12, 80)) : 0;
  look.muted = p.muted;
  // A limit of 0 or less shows every item. In stacked mode it shortens only the legend; the bar
  // and its total still count all items.
  const size_t shown = limit > 0 && size_t(limit) < items.size() ? size_t(limit) : items.size();
  const size_t hidden = items.size() - shown;

  if (matrixIsStacked(st, items)) {
    look.rows = clampRows(st.Rows, 7);
    const float height = clampF(st.Height > 0 ? st.Height : look.rows * 7.2 + 12, 28, 120);
    const double total = matrixTotal(st, items);
    std::vector<matrixSegment> segments = matrixSegments(items, total);
    // Read the first segment's colour before the vector is moved into barBox. The list is empty
    // when Stacked is forced and no value is above 0.
    look.track = matrixTrackStyle(st.Track, p, segments.empty() ? matrixPalette[0] : segments.front().color);
    ui::Column col(f, {.gap = 8});
    barBox(f, height, look, std::move(segments));
    // HideLabel drops the count of hidden items along with the legend.
    if (st.HideLabel) return;
    ui::Row legend(f, {.gap = 12, .align = ui::Align::Center, .wrap = true});
    for (size_t i = 0; i < shown; i++) {
      const engine::Progress& it = items[i];
      ui::Row entry(f, {.gap = 5, .align = ui::Align::Center});
      ui::Box(f, {.width = 7, .height = 7, .shrink = 0, .background = adaptAccentColor(p.dark, itemColor(it, i)),
                  .radius = 3.5f});
      if (!it.Name.empty()) ui::Text(f, it.Name, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
      // With a total of exactly 100 a bare value already is its percentage, so 33.5 is shown as
      // 34%.
      const std::string value = it.Unit.empty() && it.Max <= 0 && total == 100
                                    ? vf::format("%.0f%%", roundHalfAway(it.Value))
                                    : trimNum(it.Value) + it.Unit;
      ui::Text(f, value, {.size = f.Theme().sizeCaption, .weight = 600, .noWrap = true});
    }
    hiddenLine(f, hidden, p);
    return;
  }

  look.rows = clampRows(st.Rows, shown == 1 ? 7 : 5);
  // One bar of 7 rows gets 7 * 7.2 + 12 = 62.4; several bars of 5 rows get 5 * 6.4 + 10 = 42 each.
  const float height =
      clampF(st.Height > 0 ? st.Height : shown == 1 ? look.rows * 7.2 + 12 : look.rows * 6.4 + 10, 28, 120);
  ui::Column col(f, {.gap = 10});
  for (size_t i = 0; i < shown; i++) {
    const engine::Progress& it = items[i];
    const double shownPct = it.Percent();
    const float frac = float(shownPct / 100);
    const Color color = adaptAccentColor(true, itemColor(it, i));
    ui::Column one(f, {.gap = 4});
    if (!it.Name.empty() || !st.HideLabel) {
      ui::Row label(f, {.gap = 6, .align = ui::Align::Center});
      // The name is added even when empty: it takes the free width and keeps the value at the
      // right edge.
      ui::Text(f, it.Name, {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true}).Grow(1).Shrink(1).MinWidth(0);
      if (!st.HideLabel) {
        std::optional<Color> valueColor;
        if (p.dark) valueColor = adaptTextColor(true, color);
        ui::Text(f, progressLabel(it, shownPct),
                 {.size = f.Theme().sizeSmall, .weight = 600, .color = valueColor, .tabular = true, .noWrap = true})
            .Shrink(0);
      }
    }
    barLook one_ = look;
    one_.track = matrixTrackStyle(st.Track, p, color);
    std::vector<matrixSegment> segments;
    // An end above 1 would need no clamp, since every column centre lies below 1.
    if (frac > 0) segments.push_back({color, 0, frac});
    barBox(f, height, one_, std::move(segments));
  }
  hiddenLine(f, hidden, p);
}

}  // namespace vf::render

/*
 * Draws a ring chart with a text in its middle and a legend that can select slices. donutModelOf
 * turns the chart into plain drawing values: the positive slices, their colours, the sizes and the
 * centre texts. donutWidgetView lays out the ring and legend from that model and gives a copy to
 * the painter, where paintDonut gets its angles from pieLayout. Values, colours and kept slices
 * share one index, and the selection uses it too, so it does not match positions in chart.Slices
 * once a slice has been left out.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/format.h"
#include "internal/base/numeric.h"
#include "internal/colortheme/colortheme.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/kinds.h"
#include "render/led.h"
#include "render/led_bar.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

// Gives each value a share of the turn, in radians, plus a fixed pad. For values 1 and 3 with pad
// 0.1, 6.083 is left to share, so the slices end at about 1.621 and 6.283. An empty list or a sum
// that is not above 0 yields no slices. Negative values are not filtered here; donutModelOf drops
// them first.
std::vector<pieSlice> pieLayout(const std::vector<double>& values, double pad) {
  double sum = 0;
  for (double v : values) sum += v;
  std::vector<pieSlice> out;
  if (values.empty() || !(sum > 0)) return out;
  const double turn = 2 * std::numbers::pi, room = std::max(0.0, turn - pad * double(values.size()));
  double at = 0;
  for (double v : values) {
    const double end = at + room * v / sum + pad;
    out.push_back({at, end});
    at = end;
  }
  return out;
}

namespace {

constexpr double PadAngle = 0.016;

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx, so a three-byte
// character counts once.
size_t codePoints(std::string_view s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void paintDonut(ui::Painter& p, const donutModel& d, ui::Rect r) {
  if (d.matrix) {
    paintMatrixDonut(p, d.values, d.colors, d.selected, r.x, r.y, r.w, r.h, d.thickness);
    return;
  }
  // The 5 held back leaves room for a selected slice, which reaches 3.5 further out.
  const float R = std::min(r.w, r.h) / 2 - 5;
  if (R <= 0) return;
  const float ri = (1 - d.thickness) * R, cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  const std::vector<pieSlice> pie = pieLayout(d.values, PadAngle);
  constexpr double deg = 180 / std::numbers::pi;
  for (size_t i = 0; i < pie.size(); i++) {
    const bool sel = d.selected == int(i);
    const float outer = sel ? R + 3.5f : R;
    const Color c = d.colors[i];
    // Half of the pad is cut from each end of the slice, which leaves a full pad between
    // neighbours.
    const float start = float((pie[i].start + PadAngle / 2) * deg);
    const float sweep = float(std::max(0.0, pie[i].end - pie[i].start - PadAngle) * deg);
    // The glow is filled before the sector so that it shows just around the edges.
    if (d.neon || sel) {
      ui::Path glow;
      glow.AddAnnularSector(cx, cy, std::max(0.f, ri - 2), outer + 2.5f, start, sweep);
      p.Fill(glow, ui::Brush::Solid(c.Alpha(0.24f)));
    }
    ui::Path sector;
    sector.AddAnnularSector(cx, cy, ri, outer, start, sweep);
    p.Fill(sector, ui::Brush::Solid(d.selected >= 0 && !sel ? c.Alpha(0.38f) : c));
  }
}

}  // namespace

donutModel donutModelOf(const engine::Chart& chart, const int* sel, bool full, float width, float height,
                        const palette& p) {
  donutModel m;
  for (const engine::Slice& s : chart.Slices)
    if (s.Value > 0) m.kept.push_back(&s), m.values.push_back(s.Value), m.sum += s.Value;
  const engine::DonutStyle style = chart.Donut.value_or(engine::DonutStyle{});
  m.thickness = style.Thickness <= 0 ? 0.26f : clampF(style.Thickness, 0.12, 0.45);
  m.narrow = !full && width > 0 && width < 210;
  // For example, a narrow card 150 wide and 200 high takes min(112, 81) = 81, while a full view of
  // that height takes 172.
  const float d = full       ? clampF(0.86 * height, 92, 210)
                  : m.narrow ? clampF(std::min(0.56 * height, 0.54 * width), 58, 86)
                             : clampF(0.95 * height, 92, 148);
  m.diameter = d;
  const int n = int(m.kept.size());
  // Outside the full view, or when the index no longer fits the kept slices, nothing counts as
  // selected.
  m.selected = full && sel && *sel >= 0 && *sel < n ? *sel : -1;
  m.matrix = style.Style == "matrix";
  m.neon = style.Neon;
  m.center = style.Center.empty() ? formatAmount(m.sum) : style.Center;
  m.sub = style.Sub;
  // A selected slice replaces both centre texts, even one set by the style. The font size is
  // chosen after this, because it depends on the final text.
  if (m.selected >= 0) {
    m.center = format("%.0f%%", roundHalfAway(m.values[size_t(m.selected)] / m.sum * 100));
    m.sub = m.kept[size_t(m.selected)]->Name;
  }
  const size_t chars = codePoints(m.center);
  // Longer texts get smaller type: at a diameter of 100, four characters give 17, five give 14.5
  // and six give 13.
  m.centerSize = chars >= 6    ? clampF(0.13 * d, 10, 18)
                 : chars == 5 ? clampF(0.145 * d, 10.5, 20)
                              : clampF(0.17 * d, 11, 22);
  for (int j = 0; j < n; j++) {
    Color c = m.matrix ? matrixPalette[j % 6] : donutPalette[j % 7];
    // A slice's own colour wins when it parses; otherwise the palette repeats by index.
    if (auto parsed = colortheme::Parse(m.kept[size_t(j)]->Color)) c = *parsed;
    m.colors.push_back(adaptAccentColor(p.dark || m.matrix, c));
  }
  // With 7 slices a narrow card lists 3, a full view 7 and other cards 4.
  m.legend = m.narrow && n > 3 ? 3 : (full || n < 5) ? n : 4;
  return m;
}

ui::El donutWidgetView(ui::Frame& f, const engine::Chart& chart, int* sel, bool full, float width, float height,
                       float room) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  const donutModel m = donutModelOf(chart, sel, full, width, height, p);
  // Returning here also ensures that sum is above 0 for the percentages in the legend.
  if (m.kept.empty()) return ui::Text(f, tr("暂无分布数据"), {.size = th.sizeSmall, .color = p.muted});
  const int n = int(m.kept.size()), selected = m.selected;
  const bool narrow = m.narrow, matrix = m.matrix;
  const float d = m.diameter, thick = m.thickness;
  const double sum = m.sum;
  ui::Row row(f, {.minWidth = 0, .gap = narrow ? 8.f : 18.f, .align = Align::Center, .wrap = true});
  // A narrow card stacks the legend under the ring: rows that its height
  // would cut are left out and counted (the wrap's gap is 4 more than the list's).
  rowFit fit(f, size_t(m.legend), size_t(n), narrow && !full ? room - 4 : 0, 4);
  const int legend = int(fit.shown());
  {
    // the centre texts stay inside the hole of the ring
    const float inset = (d / 2 - 5) * thick + 7;
    // The side padding follows the ring's thickness: at a diameter of 100 and a thickness of 0.26
    // it is 45 * 0.26 + 7 = 18.7.
    ui::Column ring(f, {.key = "donut", .width = d, .height = d, .shrink = 0, .padding = {0, inset},
                        .align = Align::Center, .justify = Align::Center});
    fit.head(ring);
    // The lambda holds its own copy of the values and colours, so it needs nothing from this
    // call's stack.
    donutModel painted = m;
    painted.kept.clear();  // the painter runs after the frame, when the slices may be gone
    ring.Paint([painted](ui::Painter& pt, ui::Rect r) { paintDonut(pt, painted, r); });
    ui::Text(f, m.center, {.size = m.centerSize, .weight = 700, .color = matrix ? std::optional(Color::Hex(0xF8FAFC)) : std::nullopt,
                         .singleLine = true})
        .MinWidth(0);
    if (!m.sub.empty())
      ui::Text(f, m.sub, {.size = th.sizeCaption, .color = matrix ? Color::Hex(0x94A3B8) : p.muted, .singleLine = true})
          .MinWidth(0);
  }
  // beside the ring the legend wraps under it only when its minimum does not fit; on a narrow card when its texts do not
  ui::Column list(f, {.key = "legend", .minWidth = narrow ? 0.f : 110.f, .grow = 1, .basis = narrow ? ui::Auto : 110.f, .gap = 4});
  for (int j = 0; j < legend; j++) {
    const engine::Slice& s = *m.kept[size_t(j)];
    // Rows react to the pointer only in the full view and with somewhere to store the selection.
    const bool live = full && sel;
    ui::Row r(f, {.key = format("slice-%d", j), .minWidth = 0, .padding = {3, 4}, .gap = 6, .align = Align::Center,
                  .radius = 6, .cursor = live ? ui::Cursor::Pointer : ui::Cursor::Default,
                  .sense = live ? ui::Sense::Click : ui::Sense::None});
    fit.row(size_t(j), r);
    if (live) {
      if (j == selected) r.Background(p.rowSel);
      else if (r.Hovered()) r.Background(p.hover);
      // A second click clears the selection. The model was built before this, so ring and centre
      // text change in the next frame.
      if (r.Clicked()) *sel = j == selected ? -1 : j;
    }
    ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = m.colors[size_t(j)], .radius = 4});
    ui::Text(f, s.Name, {.size = th.sizeSmall, .color = p.muted, .singleLine = true}).MinWidth(0).Grow(1).Shrink(1);
    // Shares are of the kept slices and are rounded one by one, so they need not add up to 100:
    // three equal slices show 33% each.
    ui::Text(f, format("%s · %.0f%%", trimNum(s.Value) + s.Unit, roundHalfAway(s.Value / sum * 100)),
             {.size = th.sizeSmall, .weight = 600, .noWrap = true})
        .Shrink(0);
  }
  // The count covers slices left out by the model's legend cap as well as those cut for lack of
  // height.
  if (legend < n)
    fit.more(ui::Text(f, format(tr("另外 %d 项"), n - legend), {.size = th.sizeCaption, .color = p.muted}));
  return row;
}

}  // namespace vf::render

/*
 * Draws a grid of cells shaded by value, seven to a column, with a status line below and, unless
 * the card is narrow, a scale of the shades. contribView cuts the cells down to the last weeks
 * that fit, settles the maximum and the sizes, and gives the same cut span to grid and to the
 * footer. The selection in *sel is an index into that span, not into spec->Cells. grid may change
 * it on a click, so the footer is built afterwards and reads it again. contribShade colours both
 * the cells and the scale, which keeps them in step.
 */
#include <algorithm>
#include <cmath>
#include <span>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led_contrib.h"
#include "render/progress_bar.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

Color contribShade(double v, double m, Color a, const palette& p) {
  if (!(v > 0)) return p.chip;
  const double r = v / m;
  if (r <= 0.25) return a.Alpha(0.28f);
  if (r <= 0.5) return a.Alpha(0.52f);
  if (r <= 0.75) return a.Alpha(0.76f);
  return a;
}

namespace {

void grid(ui::Frame& f, std::span<const engine::ContribCell> cells, int columns, float size, float gap, float radius,
          double m, Color a, const engine::ContribSpec& spec, int* sel, bool full) {
  const palette p = pal(f);
  const int selected = sel ? *sel : -1;
  const bool buttons = full && sel;
  const Color bright = a.Mix(Color::Hex(0xFFFFFF), 0.35f);
  ui::Row row(f, {.key = "contrib-grid", .gap = gap, .align = Align::Start});
  row.Shrink(0);
  for (int k = 0; k < columns; k++) {
    ui::Column week(f, {.gap = gap});
    for (int d = 0; d < 7; d++) {
      const int i = 7 * k + d;
      // The last column may be part filled: 10 cells make two columns, and indexes 10 to 13 become
      // blank boxes of the same size.
      if (i >= int(cells.size())) {
        ui::Box(f, {.width = size, .height = size, .shrink = 0});
        continue;
      }
      const double v = cells[size_t(i)].Value;
      const Color shade = contribShade(v, m, a, p);
      if (buttons) {
        ui::El b = ui::Box(f, {.key = format("contrib-%d", i), .width = size, .height = size, .shrink = 0,
                               .background = shade, .radius = radius, .cursor = ui::Cursor::Pointer,
                               .sense = ui::Sense::Click});
        if (i == selected) b.Border(1.5f, p.text);
        // A click on the selected cell clears the selection. The border above still follows the
        // value read before the loop, so it moves in the next frame.
        if (b.Clicked()) *sel = i == selected ? -1 : i;
      } else {
        ui::El b = ui::Box(f, {.width = size, .height = size, .shrink = 0, .background = shade, .radius = radius});
        if (spec.Neon && v >= 0.75 * m) b.Border(1, bright);
      }
    }
  }
}

}  // namespace

ui::El contribView(ui::Frame& f, const engine::ContribSpec* spec, int* sel, bool full, float width) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  if (!spec || spec->Cells.empty())
    return ui::Text(f, tr("暂无打卡记录"), {.size = th.sizeSmall, .color = p.muted});
  if (spec->Style == "matrix") {
    ui::Column box(f, {.minWidth = 0});
    matrixContribView(f, spec, sel, full);
    return box;
  }
  const bool narrow = !full && width > 0 && width < 210;
  const Color a = adaptAccentColor(p.dark, colortheme::Parse(spec->Color).value_or(Color::Hex(0x2A7B62)));
  const size_t total = spec->Cells.size();
  // Rounds a part week up: 10 cells give 16 / 7 = 2 weeks.
  int64_t weeks = spec->Weeks >= 1 ? spec->Weeks : int64_t((total + 6) / 7);
  if (!full) weeks = std::min<int64_t>(weeks, 16);
  weeks = std::min<int64_t>(weeks, 52);
  // A column takes 7.5 plus a gap of 2, so counting 10 for each leaves slack: a width of 150 gives
  // 15 weeks, which take 140.5.
  if (narrow) weeks = std::min<int64_t>(weeks, std::max<int64_t>(6, int64_t((width + 2) / 10)));
  const size_t keep = std::min(total, size_t(weeks) * 7);
  const std::span<const engine::ContribCell> cells(spec->Cells.data() + (total - keep), keep);
  const int columns = int((keep + 6) / 7);
  double m = spec->Max;
  // Without a positive Max the largest kept value sets the scale, and 1 stands in when none is
  // positive, so contribShade has a divisor above 0.
  if (!(m > 0)) {
    m = 0;
    for (const engine::ContribCell& c : cells) m = std::max(m, c.Value);
    if (!(m > 0)) m = 1;
  }
  float size = 9, gap = 2.5f, radius = 2;
  if (full) size = columns > 28 ? 13 : 16, gap = columns > 28 ? 3 : 4, radius = 3.5f;
  else if (narrow) size = 7.5f, gap = 2;

  ui::Column col(f, {.minWidth = 0, .gap = full ? 10.f : 6.f});
  if (full && columns > 20) {
    ui::Scroll area(f, {.key = "contrib-scroll", .minWidth = 0, .fillWidth = true}, ui::ScrollAxis::Horizontal);
    grid(f, cells, columns, size, gap, radius, m, a, *spec, sel, full);
  } else {
    grid(f, cells, columns, size, gap, radius, m, a, *spec, sel, full);
  }
  ui::Row foot(f, {.minWidth = 0, .gap = 6, .align = Align::Center});
  const int selected = sel ? *sel : -1;
  std::string status;
  // An index kept from a longer list can lie past the cells shown now; the count of active days is
  // shown then.
  if (selected >= 0 && size_t(selected) < keep) {
    const engine::ContribCell& c = cells[size_t(selected)];
    status = format("%s · %s%s", c.Label.empty() ? c.Date : c.Label, trimNum(c.Value), spec->Unit);
  } else {
    int active = 0;
    for (const engine::ContribCell& c : cells) active += c.Value > 0 ? 1 : 0;
    status = trCount(full ? "活跃 %d / %d 天 · 点选格子查看当天" : "活跃 %d / %d 天", active, keep);
  }
  ui::Text(f, status, {.size = th.sizeCaption, .color = p.muted, .singleLine = true}).MinWidth(0).Grow(1).Shrink(1);
  if (!narrow) {
    ui::Spacer(f);
    ui::Text(f, tr("少"), {.size = th.sizeCaption, .color = p.faint, .noWrap = true});
    for (double q : {0.0, 0.25, 0.5, 0.75, 1.0})
      ui::Box(f, {.width = 9, .height = 9, .shrink = 0, .background = contribShade(q * m, m, a, p), .radius = 2});
    ui::Text(f, tr("多"), {.size = th.sizeCaption, .color = p.faint, .noWrap = true});
  }
  return col;
}

}  // namespace vf::render

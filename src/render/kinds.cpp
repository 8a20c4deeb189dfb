/*
 * Turns non-axis chart data into element trees for the current frame and into rows of summary
 * tiles. The gauge view and the gauge tiles both go through remaining, gaugeColor and
 * formatAmount, so a card and its tiles agree on numbers and colour. Combo and panels do not draw
 * lines themselves: they fill a temporary line chart and pass it to chartWithIn when interactive,
 * or to SparkStyled when not. The heat grid keeps its selection in the holder it is given, reading
 * it before the cells are built and writing it on a click. Paint callbacks capture plain values,
 * never references to a view's locals.
 */
#include "render/kinds.h"

#include <algorithm>
#include <cmath>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led.h"
#include "render/render_internal.h"
#include "render/scale.h"

namespace vf::render {

using ui::Align;
using ui::Color;

namespace {

// Changes only the ASCII letters a to z. Other bytes pass through untouched, so multi-byte UTF-8
// titles stay intact.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return out;
}

}  // namespace

// Only the fraction is limited. Overuse stays visible in left: 120 used of 100 gives left -20 and
// fraction 0. The early return also keeps a zero limit out of the division.
remainingAmount remaining(const engine::Gauge* g) {
  if (!g || g->Limit <= 0) return {};
  const double left = g->Limit - g->Used;
  return {left, std::clamp(left / g->Limit, 0.0, 1.0)};
}

// The unit is chosen from the magnitude before rounding, so rounding can print a number that looks
// one step too large: 999999 is below 1e6 and gives 1000.0K. K starts at 10000, which keeps
// four-digit amounts whole.
std::string formatAmount(double x) {
  const double a = std::fabs(x);
  if (a >= 1e9) return format("%.1fB", x / 1e9);
  if (a >= 1e6) return format("%.1fM", x / 1e6);
  if (a >= 1e4) return format("%.1fK", x / 1000);
  if (a >= 100) return format("%.0f", x);
  return format("%.2f", x);
}

Color gaugeColor(double r, const palette& p) { return r <= 0.1 ? p.up : r <= 0.3 ? p.warn : p.down; }

void donut(ui::Painter& p, ui::Rect r, double fraction, Color fill, Color track) {
  // The hole takes 76% of the outer radius: a square of 100 has R 50 and r0 38, a band 12 wide.
  // The smaller side decides, so the ring fits a non-square rect.
  const float R = std::min(r.w, r.h) / 2, r0 = 0.76f * R;
  if (R <= 0) return;
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  auto sector = [&](float start, float sweep, Color c) {
    ui::Path path;
    path.AddAnnularSector(cx, cy, r0, R, start, sweep);
    p.Fill(path, ui::Brush::Solid(c));
  };
  // Within 0.001 of either end one full circle is drawn, which avoids a sliver of the other colour
  // and a sector with almost no sweep.
  if (fraction >= 0.999) return sector(0, 360, fill);
  if (fraction <= 0.001) return sector(0, 360, track);
  const float sweep = float(fraction * 360);
  // The two sectors meet without overlap: a fraction of 0.25 fills 90 degrees from the start, and
  // the track takes the other 270 from there.
  sector(0, sweep, fill);
  sector(sweep, 360 - sweep, track);
}

ui::El gaugeViewWith(ui::Frame& f, const engine::Chart& c, std::string_view style, float height) {
  const palette p = pal(f);
  if (!c.Gauge) return mutedText(f, tr("没有额度数据"), height);
  const engine::Gauge& g = *c.Gauge;
  const remainingAmount rem = remaining(&g);
  const Color col = gaugeColor(rem.fraction, p);
  // A style passed by the caller wins. The gauge's own style counts only when that one is empty.
  const bool matrix = style == "matrix" || (style.empty() && g.Style == "matrix");
  // At height 200 the matrix dial is 144 and the ring 124. At height 100 both lower bounds apply,
  // giving 88 and 64.
  const float dial = matrix ? clampF(0.72f * height, 88, 210) : clampF(0.62f * height, 64, 200);
  ui::Row row(f, {.key = "gauge", .gap = 18, .align = Align::Center});
  if (matrix) {
    // the dots glow on a near-black housing whatever the page's mode
    matrixGaugeDial(f, dial, rem.fraction, adaptAccentColor(true, col));
  } else {
    const double frac = rem.fraction;
    ui::Canvas(f, {.width = dial, .height = dial, .shrink = 0},
               [frac, col, track = p.chip](ui::Painter& pt, ui::Rect r) { donut(pt, r, frac, col, track); });
  }
  ui::Column text(f, {.minWidth = 0, .gap = 3});
  ui::Text(f, format(tr("剩余 %.0f%%"), 100 * rem.fraction),
           {.size = f.Theme().sizeDisplay, .weight = 650, .color = col, .singleLine = true});
  ui::Text(f, format("%s %s", formatAmount(rem.left), g.Unit), {.size = f.Theme().sizeBody, .singleLine = true});
  ui::Text(f, format(tr("已用 %s / %s"), formatAmount(g.Used), formatAmount(g.Limit)),
           {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true});
  // a low card has no room for the fourth line; the tiles carry it too
  const float fourLines = (f.Theme().sizeDisplay + f.Theme().sizeBody + f.Theme().sizeSmall + f.Theme().sizeCaption) * 1.4f + 9;
  // The threshold is four font sizes at a line height of 1.4, plus 9 for the three gaps of 3
  // between the lines.
  if (!g.Reset.empty() && height >= fourLines)
    ui::Text(f, g.Reset, {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true});
  return row;
}

ui::El barhView(ui::Frame& f, const engine::Chart& c, float height) {
  const palette p = pal(f);
  // Only the first series is drawn, so an empty first series shows the placeholder even when later
  // ones have points.
  if (c.Series.empty() || c.Series.front().Points.empty()) return mutedText(f, tr("暂无数据"), height);
  const engine::Series& s = c.Series.front();
  int rows = int(s.Points.size());
  // Below 240 the list is cut to one row per 26 of height, but never to none. From 240 up every
  // row is laid out, however many there are.
  if (height < 240) rows = std::min(rows, std::max(1, int(std::floor(height / 26))));
  // The scale comes from the rows that are shown, so a larger value in a cut row does not shorten
  // the visible bars. Starting at 0 ignores negative values, and the fallback to 1 keeps the
  // division below defined when nothing is positive.
  double mx = 0;
  for (int i = 0; i < rows; i++) mx = std::max(mx, s.Points[size_t(i)]);
  if (mx <= 0) mx = 1;
  const std::optional<Color> own = colortheme::Parse(s.Color);
  ui::Column list(f, {.key = "barh", .minWidth = 0, .gap = 6});
  for (int i = 0; i < rows; i++) {
    const double v = s.Points[size_t(i)];
    const std::string label = size_t(i) < c.Labels.size() ? c.Labels[size_t(i)] : format("#%d", i + 1);
    // A series colour that parses applies to every bar. Without one the rows cycle through four
    // palette colours.
    const Color col = adaptAccentColor(p.dark, own.value_or(seriesPalette[i % 4]));
    ui::Row row(f, {.gap = 10, .align = Align::Center});
    {
      ui::Row cell(f, {.width = 96, .minWidth = 0, .clip = true});
      ui::Text(f, label, {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
    }
    const double frac = v / mx;
    // the track keeps room for a bar when the label cell has to give way
    ui::Canvas(f, {.height = 10, .minWidth = 32, .grow = 1, .background = p.chip, .radius = 5},
               [frac, col](ui::Painter& pt, ui::Rect r) {
                 ui::Path bar;
                 // The minimum width of 4 leaves a stub for zero and negative values, so the row
                 // still reads as a bar.
                 bar.AddRoundedRect({r.x, r.y, std::max(4.f, float(r.w * frac)), r.h}, 5);
                 pt.Fill(bar, ui::Brush::Solid(col));
               });
    // The fixed width without shrinking gives the amounts of all rows the same column, and so the
    // bars a common right edge.
    ui::Text(f, formatAmount(v), {.size = f.Theme().sizeSmall, .weight = 600, .align = ui::TextAlign::End, .noWrap = true})
        .Width(64)
        .Shrink(0);
  }
  return list;
}

void ringsView(ui::Frame& f, const std::vector<engine::Ring>& rings, float size) {
  const palette p = pal(f);
  for (const engine::Ring& ring : rings) {
    // Only the arc is limited. The centre text uses the raw percentage, so 120 draws a full ring
    // that reads 120%.
    const double frac = std::clamp(ring.Percent / 100, 0.0, 1.0);
    const Color col = adaptAccentColor(p.dark, colortheme::Parse(ring.Color).value_or(p.accent));
    const std::string centre = ring.Text.empty() ? format("%.0f%%", ring.Percent) : ring.Text;
    ui::Column c(f, {.gap = 4, .align = Align::Center});
    {
      ui::Column disc(f, {.width = size, .height = size, .shrink = 0, .align = Align::Center, .justify = Align::Center});
      disc.Paint([frac, col, track = p.chip](ui::Painter& pt, ui::Rect r) { donut(pt, r, frac, col, track); });
      ui::Text(f, centre, {.size = f.Theme().sizeCaption, .weight = 650, .color = p.text, .noWrap = true});
    }
    ui::Text(f, ring.Label, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
  }
}

ui::El comboView(ui::Frame& f, const engine::Chart& c, std::string_view style, holdersRef& h, bool interactive,
                 float height, double now) {
  // Height 120 gives rings of about 50; below about 95 they stay at 40, and above about 152 at 64.
  const float ringSize = clampF(height * 0.42f, 40, 64);
  ui::Row row(f, {.key = "combo", .gap = 16, .align = Align::Center});
  if (!c.Series.empty()) {
    // Only the data of the line part is copied, so the nested view sees a plain line chart without
    // the rings. The object lives until the end of this block.
    engine::Chart line;
    line.Type = "line";
    line.Series = c.Series;
    line.Labels = c.Labels;
    line.XLabels = c.XLabels;
    ui::Column col(f, {.minWidth = 0, .grow = 1});
    if (interactive) chartWithIn(f, &line, style, height, h, true, now);
    else SparkStyled(f, &line, "", height);
  }
  if (!c.Rings.empty()) {
    ui::Row rings(f, {.shrink = 0, .gap = 14, .align = Align::Center});
    ringsView(f, c.Rings, ringSize);
  }
  return row;
}

// The caller must make sure that c.Grid is set, as it is dereferenced without a test. A selected
// cell is stored as row * columns + column, with -1 for none, so the number is only meaningful
// together with the column count.
ui::El heatView(ui::Frame& f, const engine::Chart& c, holdersRef& h) {
  const palette p = pal(f);
  const engine::Grid& g = *c.Grid;
  const int cols = int(g.Columns.size());
  // Read once per frame. A click below changes the holder at once, but the border and the footer
  // follow this copy and so change on the next frame.
  const int sel = h.sel ? *h.sel : -1;
  ui::Column grid(f, {.key = "heat", .minWidth = 0, .gap = 4});
  {
    ui::Row head(f, {.gap = 4, .align = Align::Center});
    // An empty spacer as wide as the row labels. The same 150 is used in the header, the rows and
    // the average line, and all three must change together to keep the columns aligned.
    ui::Text(f, "").Width(150).Shrink(0);
    for (const std::string& name : g.Columns)
      ui::Text(f, name, {.size = f.Theme().sizeCaption, .color = p.muted, .align = ui::TextAlign::Center, .singleLine = true})
          .Grow()
          .Basis(0)
          .MinWidth(0);
  }
  for (size_t ri = 0; ri < g.Rows.size(); ri++) {
    const engine::GridRow& row = g.Rows[ri];
    ui::Row line(f, {.key = format("row-%d", ri), .gap = 4, .align = Align::Center});
    {
      ui::Row label(f, {.width = 150, .minWidth = 0, .shrink = 0, .gap = 6, .align = Align::Center, .clip = true});
      ui::Text(f, row.Label, {.size = f.Theme().sizeSmall, .noWrap = true});
      if (!row.Note.empty()) ui::Text(f, row.Note, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
    }
    for (int ci = 0; ci < cols; ci++) {
      // A row may have fewer cells than there are columns; a missing cell is treated like a
      // negative one, as having no value.
      const double v = size_t(ci) < row.Cells.size() ? row.Cells[size_t(ci)] : -1;
      // Written as a negation so that NaN also lands here. The blank box keeps the column's place
      // but takes no clicks.
      if (!(v >= 0)) {
        ui::Box(f, {.height = 26, .minWidth = 0, .grow = 1, .basis = 0, .background = p.chip, .radius = 3});
        continue;
      }
      // Cells are read as percentages. The background alpha runs from 0.12 at 0 to 1 at 100, so a
      // real zero is tinted unlike a blank cell; 50 gives 0.56.
      const double t = std::clamp(v / 100, 0.0, 1.0);
      const int index = int(ri) * cols + ci;
      ui::Row cell(f, {.key = format("cell-%d", ci), .height = 26, .minWidth = 0, .grow = 1, .basis = 0,
                       .align = Align::Center, .justify = Align::Center,
                       .background = p.accent.Alpha(float(0.12 + 0.88 * t)), .radius = 3,
                       .cursor = h.sel ? ui::Cursor::Pointer : ui::Cursor::Default,
                       .sense = h.sel ? ui::Sense::Click : ui::Sense::None});
      if (index == sel) cell.Border(2, p.text);
      // A second click on the selected cell clears the selection.
      if (h.sel && cell.Clicked()) *h.sel = *h.sel == index ? -1 : index;
      ui::Text(f, format("%.0f", v),
               {.size = f.Theme().sizeSmall, .color = t > 0.5 ? Color::Hex(0xFFFFFF) : p.text, .noWrap = true});
    }
  }
  if (!g.Average.empty()) {
    ui::Row avg(f, {.gap = 4, .align = Align::Center});
    ui::Text(f, tr("平均"), {.size = f.Theme().sizeSmall, .weight = 700, .singleLine = true}).Width(150).Shrink(0);
    for (int ci = 0; ci < cols; ci++) {
      // A missing or negative average becomes an empty text that still takes its share of the
      // width, so later averages stay under their columns.
      const double v = size_t(ci) < g.Average.size() ? g.Average[size_t(ci)] : -1;
      const std::string text = v >= 0 ? format("%.0f", v) : "";
      ui::Text(f, text, {.size = f.Theme().sizeSmall, .weight = 700, .align = ui::TextAlign::Center, .singleLine = true})
          .Grow()
          .Basis(0)
          .MinWidth(0);
    }
  }
  std::string footer = g.Footer;
  // The holder may contain an index that does not fit this grid, so it is checked against the cell
  // count before it is split into row and column. Testing cols first also keeps the division
  // defined.
  if (cols > 0 && sel >= 0 && sel < cols * int(g.Rows.size())) {
    const engine::GridRow& row = g.Rows[size_t(sel / cols)];
    const size_t ci = size_t(sel % cols);
    if (ci < row.Cells.size() && row.Cells[ci] >= 0)
      footer = format("%s · %s · %.1f%%", row.Label, g.Columns[ci], row.Cells[ci]);
  }
  if (!footer.empty())
    ui::Text(f, footer, {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true}).MinWidth(0).Margin({6, 0, 0, 0});
  return grid;
}

ui::El panelsView(ui::Frame& f, const engine::Chart& c, std::string_view style, holdersRef& h, bool interactive,
                  float height, double now) {
  const palette p = pal(f);
  double total = 0;
  // A weight below 1 counts as 1, here and in each panel's share, so the shares add up to the full
  // height. Weights 1 and 3 at height 400 give shares of 100 and 300, of which 82 and 282 are left
  // for the lines.
  for (const engine::Panel& pn : c.Panels) total += std::max(pn.Weight, 1.0);
  ui::Column col(f, {.key = "panels", .minWidth = 0, .gap = 8});
  for (size_t i = 0; i < c.Panels.size(); i++) {
    const engine::Panel& pn = c.Panels[i];
    // a small share of a low chart would be negative: laid out at 0
    const float ph = std::max(0.f, float(std::max(pn.Weight, 1.0) / total * height - 18));
    engine::Chart line;
    line.Type = "line";
    line.Series = pn.Series;
    line.Labels = c.Labels;
    line.XLabels = c.XLabels;
    ui::Column panel(f, {.key = format("panel-%d", i), .minWidth = 0});
    ui::Text(f, upper(pn.Title), {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true}).MinWidth(0);
    // A panel's own style overrides the chart's, but only in the interactive view. All panels get
    // the same holder.
    if (interactive) chartWithIn(f, &line, pn.Style.empty() ? style : std::string_view(pn.Style), ph, h, true, now);
    else SparkStyled(f, &line, "", ph);
  }
  return col;
}

// No value means that the chart is of another type; an empty list means that the type fits but
// there is nothing to sum up. A gauge chart without gauge data falls through to the series tiles.
std::optional<std::vector<tileData>> kindTileList(const engine::Chart* c, const palette& p) {
  if (!c || (c->Type != "gauge" && c->Type != "barh")) return std::nullopt;
  std::vector<tileData> tiles;
  if (c->Type == "gauge" && c->Gauge) {
    const engine::Gauge& g = *c->Gauge;
    const remainingAmount r = remaining(&g);
    tiles.push_back({tr("剩余"), formatAmount(r.left) + " " + g.Unit, format("%.1f%%", 100 * r.fraction),
                     gaugeColor(r.fraction, p)});
    // The used share is taken from the limited fraction, so it stops at 100.0% when usage exceeds
    // the limit, while the amount beside it shows the real figure.
    tiles.push_back({tr("已用"), formatAmount(g.Used) + " " + g.Unit, format("%.1f%%", 100 - 100 * r.fraction), p.text});
    tiles.push_back({tr("上限"), formatAmount(g.Limit) + " " + g.Unit, g.Label, p.text});
    if (!g.Reset.empty()) tiles.push_back({tr("重置"), g.Reset, "", p.text});
    return tiles;
  }
  if (c->Series.empty() || c->Series.front().Points.empty()) return tiles;
  const std::vector<double>& pts = c->Series.front().Points;
  double sum = 0;
  // Both indices start at the first point and move only on a strict difference, so the first of
  // several equal values supplies the label.
  size_t imx = 0, imn = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    sum += pts[i];
    if (pts[i] > pts[imx]) imx = i;
    if (pts[i] < pts[imn]) imn = i;
  }
  auto label = [c](size_t i) { return i < c->Labels.size() ? c->Labels[i] : std::string(); };
  // The sum and count cover every point, including those for which the bar list has no room.
  tiles.push_back({tr("合计"), formatAmount(sum), trCount("%d 项", pts.size()), p.text});
  tiles.push_back({tr("最大项"), formatAmount(pts[imx]), label(imx), p.accent});
  tiles.push_back({tr("最小项"), formatAmount(pts[imn]), label(imn), p.text});
  return tiles;
}

// An empty list still returns true, so a bar list without data does not get the caller's general
// summaries.
bool kindTiles(ui::Frame& f, const engine::Chart* c, const pageInfo& page) {
  auto tiles = kindTileList(c, pal(f));
  if (!tiles) return false;
  tileRow(f, page.contentWidth, page.compact ? 2 : 4, *tiles);
  return true;
}

}  // namespace vf::render

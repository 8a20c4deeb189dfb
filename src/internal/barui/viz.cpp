// Progress bars, rings and charts.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/curves.h"

namespace vf::barui {

using namespace vf::text;

namespace {

using colortheme::RoleGraphic;
using colortheme::RoleSurface;
using ui::Color;
constexpr double pi = std::numbers::pi;
const Color whiteColor = Color::Hex(0xFFFFFF);
// The backdrop of the LED looks. It is the same in light and dark panels, which is why colours
// drawn on it are resolved against the dark default palette.
const Color plate = Color::Hex(0x070A10);

// A colour prop resolved against the palette; absent props keep the fallback.
Color colorProp(const Json& p, const char* key, const renderState& st, const Palette& pal, colortheme::Role role,
                Color fallback) {
  auto v = PropString(p, key);
  if (!v) return fallback;
  // Takes the palette as an argument instead of st.pal, so that LED styles can pass the dark one.
  // A prop that is present but cannot be resolved also ends at the fallback.
  return st.theme.Resolve(*v, role, st.raw, pal, fallback);
}

// The corner radius is half the side, so the shape comes out as a round dot: r = 2 gives a side of
// 3.2 and corners of 1.6.
void unlitSquare(ui::Painter& p, float x, float y, float r, Color c) {
  const float side = 1.6f * r;
  p.Fill(ui::Path().AddRoundedRect({x - side / 2, y - side / 2, side, side}, ui::Corners(0.8f * r)),
         ui::Brush::Solid(c));
}

}  // namespace

// Rounds to the nearest count, halves upward: 0.25 of 10 gives 3. Callers clamp the ratio to 0..1,
// which keeps the result within 0..n.
int litOf(double ratio, int n) { return int(std::round(ratio * n)); }

// Splits the bar, less margins of 6 at the sides and 4 at top and bottom, into equal cells. A 200
// by 16 bar leaves 188 by 8, so 2 rows and 28 columns of about 6.7 by 4, with r raised from 1.2 to
// its floor of 1.3. Bars no wider than 16 or no higher than 10 get no grid.
std::optional<ledGrid> ledBarGrid(float w, float h) {
  if (w <= 12 || h <= 6) return std::nullopt;
  const float W = w - 12, H = h - 8;
  if (W <= 4 || H <= 2) return std::nullopt;
  ledGrid g;
  g.rows = H < 8 ? 1 : H < 18 ? 2 : 3;
  // The floor of 8 columns squeezes the cells of narrow bars: a width of 40 leaves 28, which makes
  // 8 columns of 3.5 instead of 4 of 7.
  g.cols = std::max(8, int(W / 6.5f));
  g.cw = W / float(g.cols);
  g.ch = H / float(g.rows);
  g.r = std::clamp(0.3f * std::min(g.cw, g.ch), 1.3f, 2.8f);
  return g;
}

void paintLEDBar(ui::Painter& p, ui::Rect rc, double ratio, Color fill, bool animate) {
  if (rc.w <= 12 || rc.h <= 6) return;
  double t = 0;
  // Only an animated bar requests frames; a still one never reads t.
  if (animate) {
    p.RequestFrames(24);
    t = p.FrameTime();
  }
  auto g = ledBarGrid(rc.w, rc.h);
  if (!g) return;
  // Progress counts whole columns, so all rows of a column light together.
  const int lit = litOf(ratio, g->cols);
  for (int i = 0; i < g->cols; i++)
    for (int j = 0; j < g->rows; j++) {
      // The offsets 6 and 4 are half of the 12 and 8 that ledBarGrid takes off; change them
      // together or the grid leaves the centre.
      const float cx = rc.x + 6 + (float(i) + 0.5f) * g->cw, cy = rc.y + 4 + (float(j) + 0.5f) * g->ch;
      if (i >= lit) {
        unlitSquare(p, cx, cy, g->r, Color::Hex(0xFFFFFF, 20));
      } else if (!animate) {
        paintLED(p, cx, cy, g->r, 0.88f, 0.32f, fill);
      } else {
        // v swings between 0 and 1. Each column lags the one before it by 0.35 radians, so the
        // wave travels to the right and repeats about every 18 columns.
        const float v = float(0.5 + 0.5 * std::sin(3 * t - 0.35 * i));
        paintLED(p, cx, cy, g->r, 0.72f + 0.28f * v, 0.2f + 0.35f * v, fill);
      }
    }
}

// Reads the shared props first, then takes one of three paths: a painted LED canvas, a row of
// segment boxes, or a clipped track with a fill box inside. The first two return early.
void renderProgress(ui::Frame& f, const bar::Node& n, const renderState& st) {
  const Json& p = n.Props;
  const Theme T = st.themeFor();
  const float value = PropFloat(p, "value").value_or(0);
  float max = PropFloat(p, "max").value_or(100);
  // A zero or negative max would break the division below, so it counts as 100.
  if (max <= 0) max = 100;
  const float ratio = std::clamp(value / max, 0.f, 1.f);
  const float percent = ratio * 100;
  const std::string style = ToLower(TrimSpace(PropString(p, "style").value_or("")));
  const bool led = style == "matrix" || style == "neon";
  float height = PropFloat(p, "height").value_or(0);
  if (height <= 0) height = led ? 16 : 6;
  float radius = PropFloat(p, "radius").value_or(-1);
  // A missing or negative radius gives fully rounded ends, while an explicit 0 keeps square
  // corners.
  if (radius < 0) radius = height / 2;
  const bool full = propBool(p, "fillWidth").value_or(true);
  const Palette fillPal = led ? colortheme::DefaultPalette(true) : st.pal;
  const Color fill = colorProp(p, "color", st, fillPal, RoleGraphic, T.Accent);

  if (led) {
    const bool animate = propBool(p, "animate").value_or(false);
    // The painter callback captures by value, so it does not depend on the locals of this call.
    ui::El el = ui::Canvas(f, {.height = height, .fillWidth = full, .background = plate, .radius = ui::Corners(6),
                               .border = 1, .borderColor = Color::Hex(0xFFFFFF, 20), .clip = true},
                           [=](ui::Painter& pt, ui::Rect r) { paintLEDBar(pt, r, ratio, fill, animate); });
    applySizeProps(el, p);
    return;
  }
  Color track = T.SurfaceHover;
  if (auto v = PropString(p, "trackColor")) track = st.resolve(*v, RoleSurface, T.SurfaceHover);
  else if (auto b = PropString(p, "background")) track = st.resolve(*b, RoleSurface, T.SurfaceHover);

  if (style == "segmented") {
    int segs = 10;
    // Below 2 the default of 10 stays, fractions are cut off and 24 is the ceiling: 1 gives 10,
    // 2.9 gives 2, 40 gives 24.
    if (auto s = PropFloat(p, "segments"); s && *s >= 2) segs = std::min(24, int(*s));
    const int lit = litOf(double(ratio), segs);
    ui::Row row(f, {.height = height, .fillWidth = full, .gap = 3, .align = ui::Align::Stretch});
    applySizeProps(row, p);
    // A zero basis with equal grow shares the width evenly, whatever the count.
    for (int i = 0; i < segs; i++)
      ui::Box(f, {.key = format("pseg-%d", i), .minWidth = 0, .grow = 1, .shrink = 1, .basis = 0,
                  .fillHeight = true, .background = i < lit ? fill : track, .radius = ui::Corners(radius)});
    return;
  }
  // Only the gradient style paints this end colour. The white mix shows when a gradient bar has a
  // toColor that cannot be resolved; without toColor the end leans to the theme's cyan.
  Color end = fill.Mix(whiteColor, 0.25f);
  if (auto to = PropString(p, "toColor")) end = st.resolve(*to, RoleGraphic, end);
  else if (style == "gradient") end = fill.Mix(T.Cyan, 0.55f);
  ui::Row bar(f, {.height = height, .fillWidth = full, .background = track, .radius = ui::Corners(radius), .clip = true});
  applySizeProps(bar, p);
  // At zero no fill box is made, so the empty track shows no rounded stub.
  if (percent > 0) {
    ui::El el = ui::Box(f, {.radius = ui::Corners(radius)});
    // The width is a percentage of the track, so the fill follows the final layout, whose width is
    // not known here.
    el.Absolute(0, ui::Auto, 0, 0).PercentBox(ui::Auto, percent, ui::Auto, ui::Auto);
    if (style == "gradient") el.Background(ui::Brush::Linear(90, {{0, fill}, {1, end}}, true));
    else el.Background(fill);
  }
}

// Draws either two circles of LED dots on a dark plate or a stroked arc over a full track circle.
// Both start at the top and run clockwise, hence the quarter turn taken off each angle.
void paintRing(ui::Painter& p, ui::Rect rc, const ringSpec& s) {
  const float R = std::min(rc.w, rc.h) / 2;
  // Radius of the stroke's centre line, with 1 unit to spare at the rim: size 74 and thickness 7
  // give 32.5, so the stroke ends at 36 of 37. The matrix look uses it only for the size check
  // below.
  const float c = R - s.thickness / 2 - 1;
  if (c <= 4) return;
  const float cx = rc.x + rc.w / 2, cy = rc.y + rc.h / 2;
  if (s.matrix) {
    p.Fill(ui::Path().AddCircle(cx, cy, R), ui::Brush::Solid(plate));
    p.StrokePath(ui::Path().AddCircle(cx, cy, R - 0.5f), {.width = 1}, ui::Brush::Solid(Color::Hex(0xFFFFFF, 20)));
    // Spacing of the two dot circles. With R = 37 it is 4.44, the dots have r of about 1.33, and
    // their centres lie near 31.2 and 26.7.
    const float sp = std::clamp(0.24f * R, 6.f, 12.f) / 2;
    const float r = std::clamp(0.3f * sp, 1.3f, 2.4f);
    const float R0 = R - 4.5f;
    for (int i = 0; i < 22; i++)
      for (int j = 0; j < 2; j++) {
        const double a = double(i) / 22 * 2 * pi - pi / 2;
        const float d = R0 - float(j) * sp - r;
        const float x = cx + float(std::cos(a)) * d, y = cy + float(std::sin(a)) * d;
        // The strict comparison lights none at 0 and the first spoke at any ratio above it; 0.5
        // lights 11 of 22. This differs from the rounding in litOf.
        if (s.ratio > double(i) / 22) paintLED(p, x, y, r, 0.92f, 0.35f, s.arc);
        else unlitSquare(p, x, y, r, Color::Hex(0xFFFFFF, 23));
      }
    return;
  }
  p.StrokePath(ui::Path().AddCircle(cx, cy, c), {.width = s.thickness}, ui::Brush::Solid(s.track));
  // The round caps would turn a tiny arc into a visible dot, so up to half a percent only the
  // track is drawn.
  if (s.ratio <= 0.005) return;
  ui::Path arc;
  // The arc is approximated by 48 chords, each at most 7.5 degrees for a full ring.
  for (int k = 0; k <= 48; k++) {
    const double a = s.ratio * 2 * pi * k / 48 - pi / 2;
    const float x = cx + c * float(std::cos(a)), y = cy + c * float(std::sin(a));
    if (k == 0) arc.MoveTo(x, y);
    else arc.LineTo(x, y);
  }
  const ui::Stroke stroke{.width = s.thickness, .cap = ui::Cap::Round, .join = ui::Join::Round};
  // An end colour that differs from the arc is enough for a gradient, whatever the style.
  if (!s.gradient && s.end == s.arc) p.StrokePath(arc, stroke, ui::Brush::Solid(s.arc));
  else p.StrokePath(arc, stroke, ui::Brush::Linear(120, {{0, s.arc}, {1, s.end}}, true));
}

void renderRing(ui::Frame& f, const bar::Node& n, const renderState& st) {
  const Json& p = n.Props;
  const Theme T = st.themeFor();
  ringSpec s;
  const float value = PropFloat(p, "value").value_or(0);
  float max = PropFloat(p, "max").value_or(100);
  if (max <= 0) max = 100;
  s.ratio = std::clamp(double(value / max), 0.0, 1.0);
  float size = PropFloat(p, "size").value_or(74);
  // Sizes under 28 go back to the default of 74 and are not raised to 28; thickness below 2 is
  // treated likewise.
  if (size < 28) size = 74;
  s.thickness = PropFloat(p, "thickness").value_or(7);
  if (s.thickness < 2) s.thickness = 7;
  const std::string style = ToLower(TrimSpace(PropString(p, "style").value_or("")));
  s.matrix = style == "matrix";
  s.gradient = style == "gradient";
  const Palette arcPal = s.matrix ? colortheme::DefaultPalette(true) : st.pal;
  s.arc = colorProp(p, "color", st, arcPal, RoleGraphic, T.Accent);
  // Without toColor the gradient style ends in the theme's cyan and other styles in the arc
  // colour. A toColor that cannot be resolved gives the arc colour, even for a gradient.
  s.end = colorProp(p, "toColor", st, arcPal, RoleGraphic, s.gradient && !PropString(p, "toColor") ? T.Cyan : s.arc);
  s.track = T.SurfaceHover;
  if (auto v = PropString(p, "trackColor")) s.track = st.resolve(*v, RoleSurface, T.SurfaceHover);
  ui::Column box(f, {.width = size, .height = size, .align = ui::Align::Center, .justify = ui::Align::Center});
  applySizeProps(box, p);
  box.Paint([s](ui::Painter& pt, ui::Rect r) { paintRing(pt, r, s); });
  const std::string label = PropString(p, "label").value_or("");
  const std::string sub = PropString(p, "sublabel").value_or("");
  if (label.empty() && sub.empty()) return;
  // The matrix plate is dark in every theme, so its labels use fixed light colours instead of the
  // palette's.
  const Color lc = s.matrix ? Color::Hex(0xF1F4F9) : st.pal.Text;
  const Color sc = s.matrix ? Color::Hex(0x9AA3B5) : st.pal.TextMuted;
  ui::Column col(f, {.fillWidth = true, .fillHeight = true, .gap = 1, .align = ui::Align::Center,
                     .justify = ui::Align::Center});
  if (!label.empty())
    ui::Text(f, label, {.size = std::clamp(size * 0.22f, 12.f, 22.f), .weight = 700, .color = lc, .tabular = true,
                        .noWrap = true});
  if (!sub.empty())
    ui::Text(f, sub, {.size = 9, .weight = 600, .color = sc, .letterSpacing = 0.4f, .noWrap = true});
}

// Turns loosely typed props into a spec that paintChart can use without further checks. The order
// matters: data extents first, then the reference line, which widens y, then xDomain, which
// replaces x, and last the padding. Malformed series and points are skipped.
chartSpec parseChart(const Json& p, const renderState& st) {
  const Theme T = st.themeFor();
  chartSpec c;
  if (auto h = PropFloat(p, "height"); h && *h > 0) c.height = *h;
  if (auto it = p.is_object() ? p.find("type") : p.end(); p.is_object() && it != p.end() && it->is_string()) {
    const std::string t = ToLower(TrimSpace(it->get<std::string>()));
    if (t == "area" || t == "sparkline" || t == "bar") c.type = t;
  }
  if (auto w = PropFloat(p, "strokeWidth"); w && *w > 0) c.strokeWidth = *w;
  // The curve name must match exactly, unlike the type, which is trimmed and lowercased. A
  // sparkline is smoothed in any case.
  c.monotone = PropString(p, "curve") == "monotone" || c.type == "sparkline";
  const bool fills = c.type == "area" || c.type == "sparkline";
  if (auto it = p.is_object() ? p.find("series") : p.end(); p.is_object() && it != p.end() && it->is_array()) {
    for (const Json& s : *it) {
      if (!s.is_object()) continue;
      chartSeries cs;
      cs.col = st.resolve(PropString(s, "color").value_or(""), RoleGraphic, T.Accent);
      // A fill object turns the area on for any type; area and sparkline get one without asking.
      if (auto fl = s.find("fill"); fl != s.end() && fl->is_object()) {
        cs.hasFill = true;
        cs.fillFrom = PropFloat(*fl, "from").value_or(0.18f);
        cs.fillTo = PropFloat(*fl, "to").value_or(0);
      } else if (fills) {
        cs.hasFill = true;
        cs.fillFrom = 0.18f;
      }
      if (auto pts = s.find("points"); pts != s.end() && pts->is_array()) {
        for (const Json& pt : *pts) {
          if (!pt.is_object()) continue;
          auto xi = pt.find("x"), yi = pt.find("y");
          if (xi == pt.end() || yi == pt.end()) continue;
          const double x = toFloat64(*xi).value_or(NAN), y = toFloat64(*yi).value_or(NAN);
          // A point without two usable numbers is dropped, and the line then joins its neighbours
          // with no gap.
          if (std::isnan(x) || std::isnan(y)) continue;
          cs.pts.push_back({x, y});
        }
      }
      // Empty series are left out, so paintChart can divide by the point count and read the last
      // point.
      if (!cs.pts.empty()) c.series.push_back(std::move(cs));
    }
  }
  // Past this line a series exists, which also means p is an object, so the find calls below need
  // no check of their own.
  if (c.series.empty()) return c;
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (const chartSeries& s : c.series)
    for (const chartPt& pt : s.pts) {
      xmin = std::min(xmin, pt.x), xmax = std::max(xmax, pt.x);
      ymin = std::min(ymin, pt.y), ymax = std::max(ymax, pt.y);
    }
  if (auto it = p.find("referenceLine"); it != p.end()) {
    const Color def = T.Warning.Alpha(0.65f);
    if (auto v = toFloat64(*it)) {
      c.ref = *v;
      c.refColor = def;
    } else if (it->is_object() && it->contains("value")) {
      if (auto v = toFloat64((*it)["value"])) {
        c.ref = *v;
        c.refColor = def;
        if (auto col = PropString(*it, "color")) c.refColor = st.resolve(*col, RoleGraphic, def).Alpha(0.75f);
      }
    }
    // Widens the y range so that a reference line beyond the data stays in view.
    if (c.ref) ymin = std::min(ymin, *c.ref), ymax = std::max(ymax, *c.ref);
  }
  if (auto it = p.find("xDomain"); it != p.end() && it->is_array() && it->size() >= 2) {
    // Each end is replaced on its own; one that is not a number keeps the data's extent.
    if (auto v = toFloat64((*it)[0])) xmin = *v;
    if (auto v = toFloat64((*it)[1])) xmax = *v;
  }
  const bool bar = c.type == "bar";
  // Bars of positive values start from zero, so that their heights compare in proportion.
  if (bar && ymin > 0) ymin = 0;
  // Flat data has no range to divide by. A constant 5 gets 4..6 and is drawn at half height.
  if (ymax - ymin <= 0) {
    ymin -= 1;
    c.yrange = 2;
  } else {
    // Lines are padded on both sides, bars only on top. Data from 10 to 20 gives a line ymin 8.6
    // and yrange 12.8, and a bar chart 0 and 22.8.
    const double pad = 0.14 * (ymax - ymin);
    if (!bar) ymin -= pad;
    c.yrange = ymax + pad - ymin;
  }
  c.ymin = ymin;
  c.xmin = xmin;
  // A single x or a reversed domain would give a range of zero or less, so 1 takes its place.
  c.xrange = xmax - xmin > 0 ? xmax - xmin : 1;
  return c;
}

// Maps data to pixels with y turned over, as the rectangle grows downward. The reference line is
// painted first and lies beneath the data.
void paintChart(ui::Painter& p, ui::Rect r, const chartSpec& c) {
  if (r.w <= 1 || r.h <= 1 || c.series.empty()) return;
  if (c.ref) {
    const float y = r.y + r.h * float(1 - (*c.ref - c.ymin) / c.yrange);
    p.StrokePath(ui::Path().MoveTo(r.x, y).LineTo(r.x + r.w, y), {.width = 1, .dashes = {4, 4}},
                 ui::Brush::Solid(c.refColor));
  }
  if (c.type == "bar") {
    // Bars show the first series only and are placed by index, so x values do not affect them.
    const chartSeries& s = c.series.front();
    const float n = float(s.pts.size());
    const float slot = r.w / n;
    // The bar takes 64 percent of its slot within 3..28: ten points on a width of 300 have slots
    // of 30, bars of 19.2 and insets of 5.4.
    const float b = std::clamp(0.64f * slot, 3.f, 28.f);
    const float inset = (slot - b) / 2;
    const float rad = std::clamp(b / 3, 2.f, 5.f);
    for (size_t i = 0; i < s.pts.size(); i++) {
      // The floor of 4 percent keeps the lowest values visible as a short bar.
      const float fr = std::clamp(float((s.pts[i].y - c.ymin) / c.yrange), 0.04f, 1.f);
      const float bh = r.h * fr;
      const Color col = i + 1 == s.pts.size() ? s.col.Mix(whiteColor, 0.12f) : s.col;
      p.Fill(ui::Path().AddRoundedRect({r.x + float(i) * slot + inset, r.Bottom() - bh, b, bh}, ui::Corners(rad)),
             ui::Brush::Solid(col));
    }
    return;
  }
  for (const chartSeries& s : c.series) {
    // One point makes no line, so such a series is not drawn, though it has counted towards the
    // extents.
    if (s.pts.size() < 2) continue;
    std::vector<ui::Point> pts;
    pts.reserve(s.pts.size());
    for (const chartPt& pt : s.pts) {
      const float nx = float((pt.x - c.xmin) / c.xrange), ny = float((pt.y - c.ymin) / c.yrange);
      pts.push_back({r.x + r.w * nx, r.y + r.h * (1 - ny)});
    }
    const ui::Path line = c.monotone ? ui::MonotonePath(pts) : ui::PolylinePath(pts);
    // The area reuses the line, closed along the bottom edge, and is filled first so that the
    // stroke stays on top.
    if (s.hasFill) {
      ui::Path area = line;
      area.LineTo(pts.back().x, r.Bottom()).LineTo(pts.front().x, r.Bottom()).Close();
      p.Fill(area, ui::Brush::Linear(180, {{0, s.col.Alpha(s.fillFrom)}, {1, s.col.Alpha(s.fillTo)}}));
    }
    p.StrokePath(line, {.width = c.strokeWidth, .cap = ui::Cap::Round, .join = ui::Join::Round},
                 ui::Brush::Solid(s.col));
    // Marks the latest point with a faint disc of 7 under a solid one of 4.
    if (c.type == "sparkline") {
      const ui::Point e = pts.back();
      p.Fill(ui::Path().AddRoundedRect({e.x - 3.5f, e.y - 3.5f, 7, 7}, ui::Corners(3.5f)),
             ui::Brush::Solid(s.col.Alpha(0.28f)));
      p.Fill(ui::Path().AddRoundedRect({e.x - 2, e.y - 2, 4, 4}, ui::Corners(2)), ui::Brush::Solid(s.col));
    }
  }
}

void renderChart(ui::Frame& f, const bar::Node& n, const renderState& st) {
  const Json& p = n.Props;
  chartSpec c = parseChart(p, st);
  ui::Column box(f, {.height = c.height, .fillWidth = propBool(p, "fillWidth").value_or(true)});
  applySizeProps(box, p);
  // Returns only after the box exists, so a chart without data still takes up its height.
  if (c.series.empty()) return;
  // The spec moves into the callback, so c must not be read after this.
  box.Paint([c = std::move(c)](ui::Painter& pt, ui::Rect r) { paintChart(pt, r, c); });
}

}  // namespace vf::barui

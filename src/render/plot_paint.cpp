/*
 * Draws a chart's data into a pixel rectangle as lines, dots, bars, pixels, a grid or candles. The
 * paint function picks one drawing routine from a style string. Series arrive as fractions of the
 * plot and are mapped to pixels here, while candle prices first pass through the y scale and take
 * their horizontal place from bands. Nothing is kept between calls, so the order of drawing within
 * a routine decides what covers what.
 */
#include "render/plot_paint.h"

#include <algorithm>
#include <cmath>

#include "internal/ui/curves.h"

namespace vf::render {

using ui::Color;
using ui::Path;
using ui::Point;
using ui::Rect;

namespace {

// Unit y grows upwards and pixel y downwards, hence 1 - y. In a rectangle at (10, 20) sized 100 by
// 50, (0.5, 0.2) lands on (60, 60).
Point at(Rect r, float x, float y) { return {r.x + x * r.w, r.y + (1 - y) * r.h}; }

// The count comes from xs alone, so ys must hold at least as many values.
std::vector<Point> pointsOf(Rect r, const seriesLine& l) {
  std::vector<Point> pts(l.xs.size());
  for (size_t i = 0; i < pts.size(); i++) pts[i] = at(r, l.xs[i], l.ys[i]);
  return pts;
}

void line(ui::Painter& p, Point a, Point b, float width, Color c) {
  Path path;
  path.MoveTo(a.x, a.y).LineTo(b.x, b.y);
  p.StrokePath(path, {.width = width}, ui::Brush::Solid(c));
}

// Callers may pass a width or height that came out zero or negative, such as a bar for a value at
// the bottom of the scale. Those draw nothing.
void roundRect(ui::Painter& p, Rect r, float radius, Color c) {
  if (r.w <= 0 || r.h <= 0) return;
  Path path;
  path.AddRoundedRect(r, radius);
  p.Fill(path, ui::Brush::Solid(c));
}

// A square whose corner radius is half its side, which makes a circle of diameter size centred on
// c.
void dot(ui::Painter& p, Point c, float size, Color color) {
  roundRect(p, {c.x - size / 2, c.y - size / 2, size, size}, size / 2, color);
}

void stroke(ui::Painter& p, const Path& path, float width, Color c) {
  p.StrokePath(path, {.width = width, .cap = ui::Cap::Round, .join = ui::Join::Round}, ui::Brush::Solid(c));
}

// The area between a curve and the bottom edge, with a vertical gradient.
void fillUnder(ui::Painter& p, Rect r, const std::vector<Point>& pts, Curve curve, Color c, float top, float bottom) {
  // Fewer than two points enclose no area.
  if (pts.size() < 2) return;
  Path area = curvePath(pts, curve);
  // Relies on the curve ending at the last point: from there the outline drops to the bottom edge,
  // runs back under the first point and closes.
  area.LineTo(pts.back().x, r.Bottom()).LineTo(pts.front().x, r.Bottom()).Close();
  p.Fill(area, ui::Brush::Linear(180, {{0, c.Alpha(top)}, {1, c.Alpha(bottom)}}));
}

// An unchanged price, open equal to close, counts as up.
Color candleColor(const engine::Candle& k) { return k.O <= k.C ? candleUp : candleDown; }

// Pixel positions of one candle: lo and hi are its left and right edges, top and bottom its body,
// high and low the ends of its wick. As y grows downwards, top is the smaller number.
struct candleBox {
  float lo, hi, centre, top, bottom, high, low;
};

// The index must be within s.bands; eachCandle checks that before calling.
candleBox boxOf(Rect r, const scaled& s, size_t i, const engine::Candle& k) {
  candleBox b;
  b.lo = r.x + s.bands[i].lo * r.w;
  b.hi = r.x + s.bands[i].hi * r.w;
  b.centre = (b.lo + b.hi) / 2;
  auto y = [&](double v) { return r.y + float(1 - s.y.unit(v)) * r.h; };
  b.top = y(std::max(k.O, k.C));
  b.bottom = y(std::min(k.O, k.C));
  // A body thinner than 1.5 px is widened around its middle so that it stays visible. Open and
  // close both at y 40 give a body from 39.25 to 40.75.
  if (b.bottom - b.top < 1.5f) {
    const float mid = (y(k.O) + y(k.C)) / 2;
    b.top = mid - 0.75f;
    b.bottom = mid + 0.75f;
  }
  b.high = y(k.H);
  b.low = y(k.L);
  return b;
}

}  // namespace

Path curvePath(const std::vector<Point>& pts, Curve curve) {
  if (curve == Curve::Monotone) return ui::MonotonePath(pts);
  // A step holds the previous y up to the next x, then jumps. Points (0, 10) and (20, 30) give (0,
  // 10), (20, 10), (20, 30). With no points there is no first one to start from, so the empty case
  // goes to the polyline below.
  if (curve == Curve::Step && !pts.empty()) {
    Path path;
    path.MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); i++) path.LineTo(pts[i].x, pts[i - 1].y).LineTo(pts[i].x, pts[i].y);
    return path;
  }
  return ui::PolylinePath(pts);
}

// Dashes are 6 px long with 4 px gaps, and the pattern starts afresh at every point. A 25 px
// segment gets dashes at 0 to 6, 10 to 16 and 20 to 25, the last one cut at its end.
void drawDashed(ui::Painter& p, const std::vector<Point>& pts, Color color) {
  Path path;
  for (size_t i = 1; i < pts.size(); i++) {
    const Point a = pts[i - 1], b = pts[i];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    // Coinciding points have no direction, and the division below would be by zero.
    if (len == 0) continue;
    const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    for (float o = 0; o < len; o += 10) {
      const float e = std::min(o + 6, len);
      path.MoveTo(a.x + ux * o, a.y + uy * o).LineTo(a.x + ux * e, a.y + uy * e);
    }
  }
  if (!path.Empty()) p.StrokePath(path, {.width = 1.6f}, ui::Brush::Solid(color));
}

// Dashed series ignore both fill and curve. Only the series at index 0 can be filled, so if that
// one is dashed no area is drawn. The fill goes down before its own stroke, which stays crisp on
// top.
void drawLines(ui::Painter& p, Rect r, const std::vector<seriesLine>& lines, Fill fill, Curve curve) {
  for (size_t k = 0; k < lines.size(); k++) {
    const seriesLine& l = lines[k];
    if (l.xs.empty()) continue;
    const std::vector<Point> pts = pointsOf(r, l);
    if (l.dashed) {
      drawDashed(p, pts, l.color);
      continue;
    }
    if (pts.size() < 2) continue;
    if (fill == Fill::Gradient && k == 0) fillUnder(p, r, pts, curve, l.color, 0.32f, 0.02f);
    stroke(p, curvePath(pts, curve), 2, l.color);
  }
}

// The faint joining curve is drawn first so that the dots cover it. A series of one point still
// shows its dot.
void drawDots(ui::Painter& p, Rect r, const std::vector<seriesLine>& lines) {
  for (const seriesLine& l : lines) {
    const std::vector<Point> pts = pointsOf(r, l);
    if (pts.size() > 1) stroke(p, curvePath(pts, Curve::Monotone), 1.5f, l.color.Alpha(0.45f));
    for (Point pt : pts) dot(p, pt, 8, l.color);
  }
}

void drawBars(ui::Painter& p, Rect r, const std::vector<seriesLine>& lines, int n, BarLook look) {
  const size_t g = lines.size();
  if (g == 0 || n <= 0) return;
  for (size_t i = 0; i < g; i++) {
    const seriesLine& l = lines[i];
    for (size_t j = 0; j < l.ys.size() && j < size_t(n); j++) {
      // The plot is cut into n equal slots, and the bars share the middle 70 % of a slot. Places
      // come from the index, not from xs. With n 4, two series and a plot 400 px wide from x 0,
      // the second series' bar in slot 1 runs from 150 to 185, and the 1 px inset on both sides
      // leaves 151 to 184.
      const float lo = float((j + 0.15) / n), width = 0.7f / float(n), t = width / float(g);
      const float u = lo + float(i) * t;
      const float x0 = r.x + u * r.w + 1, x1 = r.x + (u + t) * r.w - 1;
      const float top = r.y + (1 - l.ys[j]) * r.h, bottom = r.Bottom();
      const Rect bar{x0, top, x1 - x0, bottom - top};
      // The inset can use up a very narrow bar, and a value of 0 has no height.
      if (bar.w <= 0 || bar.h <= 0) continue;
      if (look == BarLook::Plain) {
        roundRect(p, bar, 2, l.color.Alpha(0.85f));
        continue;
      }
      p.FillRect(bar, l.color);
      // stripes stay inside the bar
      for (float y = top + 2; y < bottom; y += 6)
        p.FillRect({bar.x, y, bar.w, std::min(3.f, bottom - y)}, Color::Hex(0xFFFFFF, 115));
    }
  }
}

void drawPixels(ui::Painter& p, Rect r, const std::vector<seriesLine>& lines) {
  for (const seriesLine& l : lines) {
    for (Point pt : pointsOf(r, l)) {
      // Keeps the 5 px square inside the plot. The inner max matters when the plot is under 5 px
      // wide: std::clamp requires its upper bound not to be below the lower one.
      const float cx = std::clamp(pt.x, r.x + 2.5f, std::max(r.x + 2.5f, r.Right() - 2.5f));
      const float cy = std::clamp(pt.y, r.y + 2.5f, std::max(r.y + 2.5f, r.Bottom() - 2.5f));
      p.FillRect({cx - 2.5f, cy - 2.5f, 5, 5}, l.color);
    }
  }
}

void drawGridLine(ui::Painter& p, Rect r, const std::vector<seriesLine>& lines, const std::vector<float>& xs,
                  bool spark, const palette& pal) {
  if (lines.empty() || r.w <= 4 || r.h <= 4) return;
  const Color grid = pal.dark ? Color::Hex(0x94A3B8) : pal.muted;
  Rect inner = r;
  if (spark) {
    Path box;
    box.AddRoundedRect(r, 6);
    p.Fill(box, ui::Brush::Solid(grid.Alpha(0.05f)));
    Path outline;
    // Half a pixel inwards, so that the 1 px stroke does not spill over the edge of r.
    outline.AddRoundedRect({r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 6);
    p.StrokePath(outline, {.width = 1}, ui::Brush::Solid(grid.Alpha(0.18f)));
    // About one row per 24 px and one column per 36 px, within limits. A 200 by 80 box gets 3 rows
    // and 5 columns, so two horizontal and four vertical lines; the outline serves as the outer
    // edges.
    const int rows = std::clamp(int(std::lround(std::max(r.h - 8, 1.f) / 24)), 2, 4);
    const int cols = std::clamp(int(std::lround(std::max(r.w - 8, 1.f) / 36)), 4, 9);
    for (int k = 1; k < rows; k++) {
      const float y = r.y + float(k) * r.h / float(rows);
      line(p, {r.x + 1, y}, {r.Right() - 1, y}, 1, grid.Alpha(0.14f));
    }
    for (int k = 1; k < cols; k++) {
      const float x = r.x + float(k) * r.w / float(cols);
      line(p, {x, r.y + 1}, {x, r.Bottom() - 1}, 1, grid.Alpha(0.14f));
    }
    // The 4 px margin leaves room for the 7 px end dot when a point lies on the edge of the plot.
    inner = {r.x + 4, r.y + 4, std::max(r.w - 8, 1.f), std::max(r.h - 8, 1.f)};
  } else {
    const size_t len = xs.size();
    const size_t t = std::max<size_t>(2, size_t(r.w / 48));
    // Thins the vertical lines to at most t when there are more than t + 1 positions. A width of
    // 480 gives t 10; 31 positions then give a step of 4 and 8 lines.
    const size_t s = t + 1 < len ? (len - 1) / t + 1 : 1;
    for (size_t i = 0; i < len; i += s) {
      const float x = r.x + xs[i] * r.w;
      line(p, {x, r.y}, {x, r.Bottom()}, 1, grid.Alpha(0.2f));
    }
  }
  for (size_t k = 0; k < lines.size(); k++) {
    const seriesLine& l = lines[k];
    const std::vector<Point> pts = pointsOf(inner, l);
    if (pts.empty()) continue;
    if (l.dashed) {
      drawDashed(p, pts, l.color);
      continue;
    }
    if (k == 0) fillUnder(p, inner, pts, Curve::Straight, l.color, spark ? 0.2f : 0.15f, 0.01f);
    if (pts.size() > 1) stroke(p, curvePath(pts, Curve::Straight), 2, l.color);
    // Sparklines and series of more than 20 points mark just the last point, with a pale halo
    // under a smaller dot.
    if (spark || pts.size() > 20) {
      dot(p, pts.back(), 7, l.color.Alpha(0.28f));
      dot(p, pts.back(), 4.4f, l.color);
    } else {
      for (Point pt : pts) dot(p, pt, 5, l.color);
    }
  }
}

void drawCloseBars(ui::Painter& p, Rect r, const engine::Chart& c, const scaled& s) {
  for (size_t i = 0; i < c.Candles.size() && i < s.bands.size(); i++) {
    const engine::Candle& k = c.Candles[i];
    const Color col = k.C >= k.O ? candleUp : candleDown;
    const float lo = r.x + s.bands[i].lo * r.w, hi = r.x + s.bands[i].hi * r.w;
    const float top = r.y + float(1 - s.y.unit(k.C)) * r.h;
    roundRect(p, {lo, top, hi - lo, r.Bottom() - top}, 2, col.Alpha(0.85f));
  }
}

namespace {
// Calls fn with every candle that has a band, its colour and its pixel box.
template <class Fn>
void eachCandle(Rect r, const engine::Chart& c, const scaled& s, Fn fn) {
  // Stops at the shorter list, which is what makes the band lookup in boxOf valid.
  for (size_t i = 0; i < c.Candles.size() && i < s.bands.size(); i++)
    fn(c.Candles[i], candleColor(c.Candles[i]), boxOf(r, s, i, c.Candles[i]));
}
}  // namespace

void drawCandles(ui::Painter& p, Rect r, const engine::Chart& c, const scaled& s) {
  eachCandle(r, c, s, [&](const engine::Candle&, Color col, const candleBox& b) {
    line(p, {b.centre, b.high}, {b.centre, b.low}, 1.2f, col);
    roundRect(p, {b.lo, b.top, b.hi - b.lo, b.bottom - b.top}, 1, col);
  });
}

void drawHollowCandles(ui::Painter& p, Rect r, const engine::Chart& c, const scaled& s) {
  eachCandle(r, c, s, [&](const engine::Candle& k, Color col, const candleBox& b) {
    line(p, {b.centre, b.high}, {b.centre, b.low}, 1.2f, col);
    // Falling candles are filled; rising and unchanged ones get four edges instead.
    if (k.O > k.C) return roundRect(p, {b.lo, b.top, b.hi - b.lo, b.bottom - b.top}, 1, col);
    line(p, {b.lo, b.top}, {b.hi, b.top}, 1.5f, col);
    line(p, {b.lo, b.bottom}, {b.hi, b.bottom}, 1.5f, col);
    line(p, {b.lo, b.top}, {b.lo, b.bottom}, 1.5f, col);
    line(p, {b.hi, b.top}, {b.hi, b.bottom}, 1.5f, col);
  });
}

void drawOHLC(ui::Painter& p, Rect r, const engine::Chart& c, const scaled& s) {
  eachCandle(r, c, s, [&](const engine::Candle& k, Color col, const candleBox& b) {
    const float tickLen = 0.3f * (b.hi - b.lo);
    // Open and close are computed anew because the box's top and bottom may have been widened and
    // do not tell which of the two is the open.
    const float yo = r.y + float(1 - s.y.unit(k.O)) * r.h, yc = r.y + float(1 - s.y.unit(k.C)) * r.h;
    line(p, {b.centre, b.high}, {b.centre, b.low}, 1.5f, col);
    line(p, {b.centre - tickLen, yo}, {b.centre, yo}, 1.5f, col);
    line(p, {b.centre, yc}, {b.centre + tickLen, yc}, 1.5f, col);
  });
}

// Takes x from s.xs rather than from the bands, and stops at the shorter of candles and positions.
seriesLine closeLine(const engine::Chart& c, const scaled& s, Color accent) {
  seriesLine l;
  l.name = "收盘";
  l.color = accent;
  for (size_t i = 0; i < c.Candles.size() && i < s.xs.size(); i++) {
    l.xs.push_back(s.xs[i]);
    l.ys.push_back(float(s.y.unit(c.Candles[i].C)));
  }
  return l;
}

// A style that matches no name is drawn as smooth lines. The candle, hollow, ohlc and close styles
// read c.Candles, so a chart without candles shows nothing in them; bar switches its source on the
// chart type.
void paint(ui::Painter& p, const engine::Chart& c, std::string_view style, const std::vector<float>& xs, bool spark,
           Rect r, const scaled& s, Color accent, const palette& pal) {
  const bool candle = c.Type == "candle";
  if (style == "bar") {
    if (candle) drawCloseBars(p, r, c, s);
    else drawBars(p, r, s.series, s.n, BarLook::Plain);
  } else if (style == "stripe") {
    drawBars(p, r, s.series, s.n, BarLook::Striped);
  } else if (style == "dot") {
    drawDots(p, r, s.series);
  } else if (style == "area") {
    drawLines(p, r, s.series, Fill::Gradient, Curve::Monotone);
  } else if (style == "step") {
    drawLines(p, r, s.series, Fill::None, Curve::Step);
  } else if (style == "grid") {
    drawGridLine(p, r, s.series, xs, spark, pal);
  } else if (style == "pixel") {
    drawPixels(p, r, s.series);
  } else if (style == "close") {
    drawLines(p, r, {closeLine(c, s, accent)}, Fill::None, Curve::Straight);
  } else if (style == "candle") {
    drawCandles(p, r, c, s);
  } else if (style == "hollow") {
    drawHollowCandles(p, r, c, s);
  } else if (style == "ohlc") {
    drawOHLC(p, r, c, s);
  } else {
    drawLines(p, r, s.series, Fill::None, Curve::Monotone);
  }
}

// Marks the last value of the first series across the full width. Candle charts and empty series
// get no line.
void lastPriceLine(ui::Painter& p, const engine::Chart& c, Rect r, const scaled& s) {
  if (c.Type == "candle" || s.series.empty() || s.series[0].ys.empty()) return;
  const seriesLine& l = s.series[0];
  const float y = r.y + (1 - l.ys.back()) * r.h;
  drawDashed(p, {{r.x, y}, {r.Right(), y}}, l.color.Alpha(0.7f));
}

}  // namespace vf::render

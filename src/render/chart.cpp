/*
 * Turns a chart into interface elements, choosing the view by the chart's type and by whether it
 * stands on a full page, in a card or as a spark. Types without a view of their own are scaled,
 * digested into a key and painted through a shared pixel cache, while labels, highlight and
 * crosshair are separate elements laid around or over the picture. Selection, pin and readout
 * travel through a holdersRef: withHolders fills it from the arguments, the view changes it, and
 * changes return in the outcome, which the caller must pass in again on the next frame. The
 * readout texts also feed the detail line.
 */
#include "render/chart.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/image.h"
#include "internal/ui/paint_look.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"
#include "render/plot_paint.h"
#include "render/bento.h"
#include "render/render_internal.h"
#include "render/month_calendar.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

namespace {

// Both the full and the spark dispatch ask this, so a type added here goes to widgetViewWith in
// both places.
bool isSmallWidget(std::string_view t) {
  return t == "donut" || t == "checklist" || t == "kv" || t == "countdown" || t == "clock" || t == "contrib";
}

// What the plot painter needs after the view has returned.
struct plotData {
  // A copy, because the painter may run when the caller's chart is gone.
  engine::Chart chart;
  scaled s;
  std::string style;
  // Point positions as fractions of the plot's width, 0 at the left and 1 at the right. Sparks
  // leave this empty and paint from s.xs.
  std::vector<float> xs;
  Color accent;
  palette pal;
  bool interactive = false;
};

// ---- pixel cache of plot painters (interface thread) ----

bool cacheOn = true;

// One finished picture and the draw count at its last use, by which old pictures are dropped.
struct cacheEntry {
  ui::Image img;
  uint64_t used = 0;
};

// FNV-1a: each byte is xored in before the multiplication. Passing the previous hash as h chains
// several values into one key, and n = 0 returns h unchanged.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}
// Hashes the object's raw bytes, so T must be a plain value. A string or vector would give its
// pointers instead of its contents; use fnvStr or fnv on the data for those.
template <class T>
uint64_t fnvOf(uint64_t h, const T& v) {
  return fnv(h, &v, sizeof v);
}
// The length follows the bytes so that neighbouring strings cannot run together: "ab" then "c"
// gives another key than "a" then "bc".
uint64_t fnvStr(uint64_t h, std::string_view s) { return fnvOf(fnv(h, s.data(), s.size()), s.size()); }

// Everything a plot painter draws from.
uint64_t keyOf(const plotData& d, bool spark) {
  // A new input to the painters must be hashed here too, or a change in it would keep showing the
  // old picture.
  uint64_t h = 0xcbf29ce484222325ull;
  h = fnvStr(h, d.chart.Type);
  h = fnvStr(h, d.style);
  for (const seriesLine& l : d.s.series) {
    h = fnvOf(h, l.color);
    h = fnvOf(h, l.dashed);
    h = fnv(h, l.ys.data(), l.ys.size() * sizeof(float));
    h = fnv(h, l.xs.data(), l.xs.size() * sizeof(float));
  }
  for (const engine::Candle& k : d.chart.Candles) h = fnvOf(h, k);
  // Positions are enough, since tick labels are text elements outside the picture.
  for (const tick& t : d.s.ticks) h = fnvOf(h, t.pos);
  h = fnvOf(h, d.s.y.low);
  h = fnvOf(h, d.s.y.high);
  h = fnv(h, d.xs.data(), d.xs.size() * sizeof(float));
  h = fnvOf(h, d.accent);
  h = fnvOf(h, d.pal.hairline);
  h = fnvOf(h, d.pal.muted);
  h = fnvOf(h, d.pal.dark);
  // Interactive plots add the last price line, so they cannot share a picture with a card's plot
  // of the same data.
  h = fnvOf(h, d.interactive);
  // Sparks are inset and have no grid lines, hence a key of their own.
  h = fnvOf(h, spark);
  return h;
}

// Draws fn's painting of r through a picture kept while key and the
// rectangle (fractions included) stay the same. The picture is made the
// same way with the cache off, so reuse never changes a pixel. Painting may
// reach a few pixels past r (dots on the edges), so it has a margin.
void cachedPaint(ui::Painter& p, ui::Rect r, uint64_t key, float scale,
                 const std::function<void(ui::Painter&, ui::Rect)>& fn) {
  constexpr float margin = 8;
  // The picture starts on a whole coordinate. With r.x = 10.4 and a width of 100, ox is 10 - 8 = 2
  // and w is 111 + 8 - 2 = 117, so the margin is kept on both sides.
  const float ox = std::floor(r.x) - margin, oy = std::floor(r.y) - margin;
  const int w = int(std::ceil(r.Right()) + margin - ox), h = int(std::ceil(r.Bottom()) + margin - oy);
  // The offsets are taken from the picture's origin, so moving a plot by whole units keeps its
  // key: x = 10.4 and x = 50.4 both give about 8.4. Only a new fraction, size or scale needs a new
  // picture.
  const float geom[] = {r.x - ox, r.y - oy, r.w, r.h, scale};
  key = fnv(key, geom, sizeof geom);
  // Shared by all plots and used without a lock, so painting has to stay on one thread. Plots with
  // equal keys use the same picture.
  static std::unordered_map<uint64_t, cacheEntry> cache;
  static uint64_t clock = 0;
  static uint32_t sheds = 0;
  // Counts draws, not frames; each call stamps one entry with its own number.
  clock++;
  // A changed shed count drops the whole cache. With caching off it is emptied on each call, so
  // the picture is always rendered anew by the same path.
  if (!cacheOn || sheds != ui::Sheds()) cache.clear();
  sheds = ui::Sheds();
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Stamps are unique per call, so at most 128 entries can lie within the last 128 draws and the
    // sweep frees at least half. The subtraction cannot wrap: 256 entries need at least 256
    // earlier calls.
    if (cache.size() >= 256) {
      // drop the older half: what is still on screen comes back next frame
      for (auto e = cache.begin(); e != cache.end();) e = e->second.used < clock - 128 ? cache.erase(e) : std::next(e);
    }
    // The translation lets fn paint with the same r it would use on screen. fn runs only here,
    // before this function returns, which is why callers may capture by reference.
    ui::Image img = ui::RenderImage(w, h, scale, [&](ui::Painter& ip) {
      ip.Translate(-ox, -oy);
      fn(ip, r);
    });
    it = cache.emplace(key, cacheEntry{std::move(img), clock}).first;
  }
  // Stamped on a hit as well as on a miss, otherwise a picture in steady use would be dropped as
  // old.
  it->second.used = clock;
  p.DrawImage(it->second.img, {ox, oy, float(w), float(h)});
}

// Short-lived pointer state of one plot.
struct plotMemo {
  // Whether the pointer was over the plot in the previous frame, to tell entering and leaving from
  // resting.
  bool over = false;
  float lastX = -1;
  // The last index announced after a key press, so that it is not announced twice in a row.
  int announced = -1;
};

// Returns -1 for an empty list. With xs of 0, 0.5 and 1, an fx of 0.25 is equally far from the
// first two and gives 0.
int nearestIndex(const std::vector<float>& xs, float fx) {
  int best = -1;
  float bestD = 0;
  for (size_t i = 0; i < xs.size(); i++) {
    const float d = std::fabs(xs[i] - fx);
    if (best < 0 || d < bestD) {  // strict: the lower index wins a tie
      best = int(i);
      bestD = d;
    }
  }
  return best;
}

// Keys, pointer and pin of the plot area; the one place that reads input.
void plotInteraction(ui::Frame& f, ui::El& plot, const engine::Chart* c, const std::vector<float>& xs, int n,
                     holdersRef& h, bool interactive) {
  // Without a selection holder the plot is a still picture: pin and readout are left alone too.
  if (!h.sel) return;
  int& sel = *h.sel;
  plotMemo& memo = f.Keep<plotMemo>("plot");
  const int count = int(xs.size());
  // The caller's selection may come from a chart with more points than this one.
  if (sel >= count) sel = -1;
  bool keyMoved = false;
  if (interactive && count > 0) {
    // From no selection, Right starts at the first point and Left at the last. After that both
    // stop at the ends instead of wrapping: with 5 points, Right on 4 stays on 4.
    for (ui::Key k : plot.FocusKeys()) {
      const int before = sel;
      switch (k) {
        case ui::Key::Right: sel = sel < 0 ? 0 : std::min(sel + 1, count - 1); break;
        case ui::Key::Left: sel = sel < 0 ? count - 1 : std::max(sel - 1, 0); break;
        case ui::Key::Home: sel = 0; break;
        case ui::Key::End: sel = count - 1; break;
        case ui::Key::Escape: sel = -1; break;
        default: break;
      }
      keyMoved = keyMoved || sel != before;
    }
  }
  const std::optional<ui::Point> pos = plot.HoverPos();
  const ui::Rect rect = plot.LastRect();
  if (pos) {
    // Only entering or a sideways move counts. A pointer resting on the plot would otherwise take
    // the selection back on the frame after a key moved it.
    const bool moved = !memo.over || pos->x != memo.lastX;
    if (!keyMoved && rect.w > 0 && moved && count > 0) sel = nearestIndex(xs, pos->x / rect.w);
    memo.lastX = pos->x;
  } else if (memo.over) {
    // Runs once, on the frame in which the pointer leaves; later key selections are not cleared by
    // its absence.
    sel = -1;
  }
  memo.over = pos.has_value();
  // A click pins the selected point or, if it is already pinned, releases it. The second step
  // shows the pinned point whenever nothing else is selected, so it must come after the click is
  // handled.
  if (h.pin) {
    if (plot.Clicked() && sel >= 0) *h.pin = *h.pin == sel ? -1 : sel;
    if (sel < 0 && *h.pin >= 0 && *h.pin < n) sel = *h.pin;
  }
  if (sel >= 0) {
    // Built last, from the selection left by keys, pointer and pin together. Only a key move asks
    // for an announcement; pointer moves change the readout silently.
    h.readout = readout(c, sel);
    if (keyMoved && sel != memo.announced) {
      h.announce = true;
      memo.announced = sel;
    }
  }
}

void highlight(ui::Frame& f, const engine::Chart& c, const std::vector<float>& xs, int i, const scaled& s) {
  // The index may come from the caller, so it is checked against both the scale's points and the
  // positions.
  if (i < 0 || i >= s.n || size_t(i) >= xs.size()) return;
  const palette p = pal(f);
  const float x = xs[size_t(i)] * 100;
  ui::Box(f).Absolute().PercentBox(x, ui::Auto, 0, 100).Width(1).Background(p.muted.Alpha(0.6f));
  if (c.Type == "candle") {
    if (size_t(i) < c.Candles.size()) {
      // Candles are marked at their closing price. unit measures from the bottom and the layout
      // from the top, hence the 1 minus.
      const float y = float(1 - s.y.unit(c.Candles[size_t(i)].C)) * 100;
      anchored(f, x, y, Align::Center, [&] {
        ui::Box(f, {.width = 9, .height = 9, .shrink = 0, .background = f.Theme().text, .radius = 5});
      });
    }
    return;
  }
  for (const seriesLine& l : s.series) {
    // A series shorter than the others gets no dot at this point.
    if (size_t(i) >= l.ys.size()) continue;
    const float y = (1 - l.ys[size_t(i)]) * 100;
    anchored(f, x, y, Align::Center, [&] {
      ui::Box(f, {.width = 10, .height = 10, .shrink = 0, .background = l.color, .radius = 5});
    });
  }
}

void crosshair(ui::Frame& f, const ui::El& plot, const scaled& s) {
  const std::optional<ui::Point> pos = plot.HoverPos();
  const ui::Rect r = plot.LastRect();
  // LastRect comes from an earlier layout, so its height may still be zero and cannot be divided
  // by.
  if (!pos || r.h <= 0) return;
  const float a = 1 - pos->y / r.h;
  if (a < 0 || a > 1) return;
  const double v = s.y.low + a * (s.y.high - s.y.low);
  const palette p = pal(f);
  const ui::Theme& t = f.Theme();
  const float top = (1 - a) * 100;
  ui::Box(f).Absolute().PercentBox(0, 100, top, ui::Auto).Height(1).Background(p.muted.Alpha(0.6f));
  anchored(f, 100, top, Align::End, [&] {
    ui::Row tag(f, {.key = "crosshair", .shrink = 0, .padding = {3, 8}, .background = t.text, .radius = 6});
    ui::Text(f, formatValue(v, s.y), {.size = f.Theme().sizeCaption, .weight = 700, .color = t.containerBg, .noWrap = true});
  });
}

ui::El plotted(ui::Frame& f, const engine::Chart* c, std::string_view style, float height, holdersRef& h,
               bool interactive) {
  const palette p = pal(f);
  // The painter runs after this function has returned, so it shares ownership of the data instead
  // of pointing into the frame.
  auto data = std::make_shared<plotData>();
  data->s = scale(c, p.dark);
  // Has to come before *c is read. chartWithIn hands a null chart on to here, and this relies on
  // scale reporting it as empty.
  if (data->s.empty) return mutedText(f, tr("暂无曲线数据"), height);
  data->chart = *c;
  data->style = normStyle(c, style);
  data->xs = xsFor(c, data->style, data->s);
  data->accent = f.Theme().primary;
  data->pal = p;
  data->interactive = interactive;
  const scaled& s = data->s;

  std::vector<tick> xt;
  // Cards show only a pair of end labels. For interactive plots this first choice decides whether
  // a label strip is needed at all; the labels are fitted to the width further down.
  if (interactive) xt = axisTicks(data->xs, c->Labels, 6);
  else if (c->XLabels.size() == 2) xt = {{0, 0, c->XLabels[0]}, {1, 0, c->XLabels[1]}};
  // The small tolerance keeps end ticks that rounding has pushed just past 0 or 1.
  auto shown = [](const tick& t) { return t.pos >= -0.0001f && t.pos <= 1.0001f; };

  int tempSel = -1;
  // Lets hover and keys work in this call for a caller that keeps no selection. The pointer is to
  // a local, so it is taken out of h again before returning.
  if (interactive && !h.sel) h.sel = &tempSel;

  const float xStrip = std::ceil(f.Theme().sizeCaption + 5);
  // y labels are centred on their ticks: half a line above the top tick (and
  // below the bottom one when no x strip follows) stays inside the grid
  const float half = std::ceil(f.Theme().sizeCaption * 0.7f);
  const ui::Insets pad(half, 0, xt.empty() ? half : 0, 0);
  // a short plot labels every step-th tick so that labels never touch
  const float plotH = height - pad.Vertical() - (xt.empty() ? 0 : xStrip + 6);
  const float lineH = f.Theme().sizeCaption * 1.45f;
  size_t every = 1;
  if (s.ticks.size() > 1 && plotH > 0) {
    const float spacing = plotH / float(s.ticks.size() - 1);
    // With a caption size of 12, lineH is 17.4. Seven ticks over 60 px stand 10 apart, so every
    // becomes 2 and ticks 0, 2, 4 and 6 are labelled.
    every = size_t(std::ceil(lineH / spacing));
  }
  auto labelled = [&](size_t k) { return every <= 1 || k % every == 0; };
  ui::Row grid(f, {.key = "plot-grid", .height = height, .padding = pad, .gap = 6});
  skinPlot(grid);
  {
    ui::Column left(f, {.shrink = 0, .gap = 6});
    {
      ui::Stack ys(f, {.minHeight = 0, .grow = 1});
      {
        // sizes the strip to its widest label; draws nothing
        ui::Column sizer(f, {.height = 0, .clip = true});
        // The visible labels are anchored and take no width, so this hidden column gives the strip
        // its size. It must skip the same ticks as the loop below.
        for (size_t k = 0; k < s.ticks.size(); k++)
          if (shown(s.ticks[k]) && labelled(k)) ui::Text(f, s.ticks[k].label, {.size = f.Theme().sizeCaption, .noWrap = true});
      }
      for (size_t k = 0; k < s.ticks.size(); k++) {
        const tick& t = s.ticks[k];
        if (!shown(t) || !labelled(k)) continue;
        anchored(f, 100, (1 - t.pos) * 100, Align::End, [&] {
          ui::Text(f, t.label, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
        });
      }
    }
    // Matches the x label strip on the right, so that the y labels span the height of the plot
    // alone.
    if (!xt.empty()) ui::Box(f, {.height = xStrip, .shrink = 0});
  }
  ui::Column right(f, {.minWidth = 0, .grow = 1, .gap = 6});
  ui::El plotEl;
  {
    // an interactive plot takes keys; a card's plot takes clicks only to pin
    const ui::Sense sense = interactive ? ui::Sense::Focus : h.sel && h.pin ? ui::Sense::Click : ui::Sense::None;
    ui::Stack plot(f, {.key = "plot", .minWidth = 0, .minHeight = 0, .grow = 1, .sense = sense});
    plotEl = plot;
    // (the key of its kept picture digests all it draws)
    const uint64_t key = keyOf(*data, false);
    // Data, key and scale are captured by value because the frame is gone when the painter runs.
    // The inner lambda may use a reference, since cachedPaint calls it before returning.
    plot.Paint(
        [data, key, scale = f.Scale()](ui::Painter& pt, ui::Rect r) {
          cachedPaint(pt, r, key, scale, [&data](ui::Painter& p2, ui::Rect r2) {
            // Grid lines go first so that the series cover them, and ticks that went without a
            // label get their line too.
            for (const tick& t : data->s.ticks) {
              const float y = r2.y + r2.h * (1 - t.pos);
              ui::Path line;
              line.MoveTo(r2.x, y).LineTo(r2.Right(), y);
              p2.StrokePath(line, {.width = 1}, ui::Brush::Solid(data->pal.hairline));
            }
            paint(p2, data->chart, data->style, data->xs, false, r2, data->s, data->accent, data->pal);
            if (data->interactive) lastPriceLine(p2, data->chart, r2, data->s);
          });
        },
        ui::PaintLook(key, f.Scale()));
    // Must precede the next steps: the accessible value, the highlight and the caller's readout
    // all use what it leaves in h.
    plotInteraction(f, plot, c, data->xs, s.n, h, interactive);
    // the selected point's readout is the plot's value: a key that moves it is heard
    if (sense != ui::Sense::None) plot.Access(ui::Role::Chart, tr("图表")).AccessValue(h.readout);
    // Drawn as elements over the picture, so moving the pointer does not alter the key or repaint
    // the plot.
    if (h.sel) highlight(f, *c, data->xs, *h.sel, s);
    if (interactive) crosshair(f, plot, s);
  }
  if (!xt.empty()) {
    ui::Stack xs(f, {.height = xStrip, .shrink = 0});
    if (interactive) {
      // as many labels as the strip's width (of the last frame) holds apart
      const float size = f.Theme().sizeCaption;
      // Refitted with measured label widths, at least 8 apart, now that the strip exists and can
      // report its width.
      xt = fittedAxisTicks(data->xs, c->Labels, 6, xs.LastRect().w, 8,
                           [size](const std::string& l) { return ui::TextWidth(l, size); });
    }
    for (const tick& t : xt) {
      if (!shown(t)) continue;
      // the end labels open inward so that they stay inside the chart
      const Align side = t.pos <= 0.001f ? Align::Start : t.pos >= 0.999f ? Align::End : Align::Center;
      anchored(f, t.pos * 100, 50, side, [&] {
        ui::Text(f, t.label, {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
      });
    }
  }
  // Leaves the caller's holder as it was and keeps a pointer to the local from escaping.
  if (h.sel == &tempSel) h.sel = nullptr;
  return grid;
}

ui::El sparkline(ui::Frame& f, const engine::Chart* c, std::string_view style, float height) {
  const palette p = pal(f);
  auto data = std::make_shared<plotData>();
  data->s = scale(c, p.dark);
  // The box is made before the empty check, so a chart without data still takes up its height.
  ui::El box = ui::Box(f, {.height = height, .shrink = 0});
  box.FillWidth();
  if (data->s.empty) return box;
  data->chart = *c;
  data->style = normStyle(c, style);
  // A spark draws a plain line as a filled area; other styles stay as chosen.
  if (data->style == "line") data->style = "area";
  data->accent = f.Theme().primary;
  data->pal = p;
  const uint64_t key = keyOf(*data, true);
  box.Paint(
      [data, key, scale = f.Scale()](ui::Painter& pt, ui::Rect r) {
        cachedPaint(pt, r, key, scale, [&data](ui::Painter& p2, ui::Rect r2) {
          // The drawing is inset by 5 on the left and right: in a box 120 wide it runs from 5 to
          // 115.
          paint(p2, data->chart, data->style, data->s.xs, true, {r2.x + 5, r2.y, r2.w - 10, r2.h}, data->s,
                data->accent, data->pal);
        });
      },
      ui::PaintLook(key, f.Scale()));
  return box;
}

}  // namespace

// Takes effect at the next painted plot, which also empties the cache when it is off.
void setPaintCache(bool on) { cacheOn = on; }

// An absent argument gives a null holder, which means the feature is off; -1 means it is on with
// nothing chosen. The outcome carries a value only if the view changed it: an incoming 2 moved by
// Right returns 3, an untouched 2 returns nothing.
outcome withHolders(const chartArgs& a, const std::function<ui::El(holdersRef&)>& view) {
  int sel = a.sel.value_or(-1), pin = a.pin.value_or(-1);
  holdersRef h{a.sel ? &sel : nullptr, a.pin ? &pin : nullptr};
  outcome o;
  o.el = view(h);
  if (a.sel && sel != *a.sel) o.sel = sel;
  if (a.pin && pin != *a.pin) o.pin = pin;
  o.readout = std::move(h.readout);
  o.announce = h.announce;
  return o;
}

// Places content at a percentage point of the enclosing box without taking up space there. The row
// has no size of its own, and the column inside overflows it, centred vertically on the point.
void anchored(ui::Frame& f, float xPct, float yPct, Align h, const std::function<void()>& content) {
  // Wide enough for any label; the point sits at its centre, end or start.
  constexpr float room = 240;
  ui::Row a(f, {.width = 0, .height = 0, .align = Align::Center});
  a.Absolute().PercentBox(xPct, ui::Auto, yPct, ui::Auto);
  a.Width(0).Height(0);
  ui::Column in(f, {.width = room, .shrink = 0, .align = h});
  // The left margin shifts the 240 wide column: by -120 to centre it on the point, by -240 to end
  // it there, by 0 to start it there.
  in.Margin(ui::Insets(0, 0, 0, h == Align::Center ? -room / 2 : h == Align::End ? -room : 0));
  content();
}

ui::El placeholder(ui::Frame& f, float height) {
  ui::El b = ui::Box(f, {.height = height, .shrink = 0});
  return b;
}

// Keeps the full height, so replacing a chart by its message does not move what follows.
ui::El mutedText(ui::Frame& f, std::string_view text, float height) {
  ui::Column box(f, {.height = height, .minWidth = 0, .shrink = 0, .align = Align::Center, .justify = Align::Center});
  ui::Text(f, text, {.size = f.Theme().sizeSmall, .color = f.Theme().textSecondary, .singleLine = true}).MinWidth(0);
  return box;
}

namespace {

// Unix seconds as a time; 0 stays zero (the frame's time).
Clock::time_point timeAt(double now) {
  // Written as a negation so that NaN, like zero and negative values, yields the zero time.
  if (!(now > 0)) return {};
  return Clock::time_point(std::chrono::duration_cast<Clock::time_point::duration>(std::chrono::duration<double>(now)));
}

// A small widget in a chart slot: no app, so no checklist toggles, and a
// key-value click copies nothing.
ui::El smallWidget(ui::Frame& f, const engine::Chart& c, std::string_view style, float height, int* sel, bool full,
                   double now) {
  return widgetViewWith(f, c, {.style = style, .sel = sel, .full = full, .height = height, .now = timeAt(now)}).el;
}

}  // namespace

// The common dispatch for charts and the parts that embed them. A null chart has an empty type, so
// it matches no branch that reads c and ends in plotted. Types that need a payload check for it:
// bento without its board, heat without a grid or panels without any panel fall through to plotted
// as well.
ui::El chartWithIn(ui::Frame& f, const engine::Chart* c, std::string_view style, float height, holdersRef& h,
                   bool interactive, double now) {
  const std::string_view t = c ? std::string_view(c->Type) : std::string_view();
  // Only the element is kept. Copy and open requests are dropped and no state is passed, so clicks
  // on the board have no lasting effect.
  if (t == "bento" && c->Bento) return bentoWidgetView(f, &*c->Bento, {.key = "chart", .size = 2, .full = interactive}).el;
  if (isSmallWidget(t)) return smallWidget(f, *c, style, height, h.sel, interactive, now);
  // progress bars and rings draw their own views once they exist; an empty
  // box of the height stands in for them
  if (t == "progress" || t == "progressBar" || t == "progressRing") return placeholder(f, height);
  if (t == "combo") return comboView(f, *c, style, h, interactive, height, now);
  if (t == "heat" && c->Grid) return heatView(f, *c, h);
  if (t == "panels" && !c->Panels.empty()) return panelsView(f, *c, style, h, interactive, height, now);
  if (t == "gauge") return gaugeViewWith(f, *c, style, height);
  if (t == "barh") return barhView(f, *c, height);
  return plotted(f, c, style, height, h, interactive);
}

outcome Chart(ui::Frame& f, const engine::Chart* c, const chartArgs& a) {
  chartArgs args = a;
  // A caller that gives no usable height gets 180; chartWith passes its height on unchanged.
  if (args.height <= 0) args.height = 180;
  const std::string_view t = c ? std::string_view(c->Type) : std::string_view();
  return withHolders(args, [&](holdersRef& h) {
    if (t == "bento" && c->Bento) return chartWithIn(f, c, args.style, args.height, h, args.interactive, args.now);
    if (t == "calendar") {
      const bool on = args.interactive;
      // The month view is reached here and in SparkStyled, not through chartWithIn. On a card the
      // height decides: 150 gives captions but no headers, and 200 gives both.
      return calendarMonth(f,
                           {.Sel = h.sel, .Now = timeAt(args.now), .Height = args.height, .Nav = on,
                            .Headers = on || args.height >= 200, .Captions = on || args.height >= 110,
                            .Clickable = on},
                           currentLang());
    }
    return chartWithIn(f, c, args.style, args.height, h, args.interactive, args.now);
  });
}

outcome chartWith(ui::Frame& f, const engine::Chart* c, const chartArgs& a) {
  return withHolders(a, [&](holdersRef& h) {
    return chartWithIn(f, c, a.style, a.height, h, a.interactive, a.now);
  });
}

// The card form: no selection, no pin and a time of zero. The style reaches only the plain
// sparkline; the other types use their default look.
ui::El SparkStyled(ui::Frame& f, const engine::Chart* c, std::string_view style, float height) {
  const std::string_view t = c ? std::string_view(c->Type) : std::string_view();
  if (t == "bento" && c->Bento) return bentoWidgetView(f, &*c->Bento, {.key = "spark", .size = 1}).el;
  if (isSmallWidget(t)) return smallWidget(f, *c, "", height, nullptr, false, 0);
  if (t == "calendar")
    return calendarMonth(f, {.Height = height, .Headers = height >= 200, .Captions = height >= 110}, currentLang());
  if (t == "progress" || t == "progressBar") return placeholder(f, height);
  // Both holders are null, so the views called with it have no selection or pin to change.
  holdersRef none;
  if (t == "combo") return comboView(f, *c, "", none, false, height, 0);
  if (t == "heat" && c->Grid) {
    // The rows are removed from a copy because c belongs to the caller; the view then draws just
    // what stands above them.
    engine::Chart head = *c;
    head.Type = "heat";
    head.Grid->Rows.clear();
    return heatView(f, head, none);
  }
  if (t == "panels" && !c->Panels.empty()) {
    // Only the first panel is drawn, as a line chart. The new type also ends the recursion, as it
    // matches none of the branches above.
    engine::Chart first;
    first.Type = "line";
    first.Series = c->Panels.front().Series;
    return SparkStyled(f, &first, "", height);
  }
  if (t == "gauge") return gaugeViewWith(f, *c, "", height);
  if (t == "barh") return barhView(f, *c, height);
  return sparkline(f, c, style, height);
}

namespace {

// A readout's parts stand this far apart on its one line.
constexpr std::string_view partGap = "    ";

// The texts of point i: its label, then each series' value and change (a
// candle's prices in one part); none outside the chart.
std::vector<std::string> readoutParts(const engine::Chart* c, int i) {
  // An empty result is how callers learn that there is no such point.
  if (!c || i < 0 || i >= pointCount(c)) return {};
  const size_t k = size_t(i);
  // Points without a label are named by position counted from 1, so index 0 reads as number 1.
  const std::string head = k < c->Labels.size() && !c->Labels[k].empty() ? c->Labels[k] : format(tr("第 %d 个"), i + 1);
  if (c->Type == "candle") {
    const engine::Candle& x = c->Candles[k];
    // The whole line is one translatable string and is then cut at partGap, so a translation must
    // keep the four spaces between its parts.
    const std::string line =
        format(tr("%s    开 %.2f   高 %.2f   低 %.2f   收 %.2f   涨跌 %+.2f"), head, x.O, x.H, x.L, x.C, x.C - x.O);
    std::vector<std::string> parts;
    for (std::string_view part : text::Split(line, partGap)) parts.emplace_back(part);
    return parts;
  }
  const std::vector<engine::Series>& series =
      c->Type == "panels" && !c->Panels.empty() ? c->Panels.front().Series : c->Series;
  std::vector<std::string> parts{head};
  for (const engine::Series& s : series) {
    // A shorter series is left out of the readout at this point instead of showing a made-up
    // value.
    if (k >= s.Points.size()) continue;
    const double v = s.Points[k];
    std::string part = s.Name.empty() ? format("%.2f", v) : s.Name + " " + format("%.2f", v);
    // The first point has nothing to compare with. From 4 to 5 the part reads 5.00 with +1.00 and
    // +25.00%; if PercentChange gives no value, only the difference is shown.
    if (k > 0) {
      const double prev = s.Points[k - 1], d = v - prev;
      const std::optional<double> pct = engine::PercentChange(prev, v);
      part += tr("（") + (pct ? format("%+.2f · %+.2f%%", d, *pct) : format("%+.2f", d)) + tr("）");
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

std::string readout(const engine::Chart* c, int i) { return text::Join(readoutParts(c, i), partGap); }

// Describes the selected point, or the last one with a hint when nothing is selected. Types that
// have no such text get an empty text element, so the caller receives an element in each case.
ui::El Detail(ui::Frame& f, const engine::Chart* c, std::optional<int> sel, Platform platform, bool apart) {
  // "-" matches no type below, so a null chart stays blank, while an empty type counts as a plain
  // line chart.
  const std::string_view t = c ? std::string_view(c->Type) : std::string_view("-");
  const palette p = pal(f);
  auto blank = [&f] { return ui::Text(f, "", {.size = 12}); };
  if (t == "calendar") {
    const int day = sel.value_or(-1);
    return calendarDetail(f, &day, {}, location::Local, currentLang());
  }
  if (!(t.empty() || t == "dot" || t == "line" || t == "combo" || t == "candle" || t == "panels")) return blank();
  const bool selected = sel && *sel >= 0;
  // A chart without points gives -1 here, for which readoutParts returns nothing and the line
  // stays blank.
  const int index = selected ? *sel : pointCount(c) - 1;
  const std::vector<std::string> parts = readoutParts(c, index);
  if (parts.empty()) return blank();
  const std::string hint = selected ? "" : tr(platform == Platform::Mobile ? "点按图表查看详情" : "悬浮图表查看详情");
  if (!apart) {
    std::string line = text::Join(parts, partGap);
    if (!hint.empty()) line += std::string(partGap) + "· " + hint;
    return ui::Text(f, line, {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true}).MinWidth(0);
  }
  // Each part becomes its own text in whatever container is open, so the caller decides how they
  // are spaced or wrapped. Only the first is returned.
  ui::El first;
  for (const std::string& part : parts) {
    ui::El t = ui::Text(f, part, {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
    if (!first.Valid()) first = t;
  }
  if (!hint.empty()) ui::Text(f, "· " + hint, {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
  return first;
}

// Each choice pairs the style id, which the painters get, with its label in the source language;
// tr is not applied here. The classic skin's extra styles are added only for types without a list
// of their own.
std::vector<styleChoice> stylesFor(const engine::Chart* c) {
  std::vector<styleChoice> base = {{"line", "折线"}, {"area", "面积"}, {"bar", "柱状"}, {"dot", "点状"}};
  if (!c) return base;
  if (c->Type == "dot") return {{"dot", "点状"}, {"line", "折线"}, {"area", "面积"}};
  if (c->Type == "combo") return {{"line", "折线"}, {"area", "面积"}};
  if (c->Type == "candle") return {{"candle", "K 线"}, {"hollow", "空心K线"}, {"close", "收盘线"}};
  // An empty list: panels offer no choice of style.
  if (c->Type == "panels") return {};
  if (classicSkin()) {
    base.push_back({"stripe", "条纹柱"});
    base.push_back({"pixel", "像素点"});
    base.push_back({"grid", "网格折线"});
  }
  return base;
}

}  // namespace vf::render

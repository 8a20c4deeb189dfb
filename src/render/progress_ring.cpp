/*
 * Draws a chart's progress items as rings, either side by side or nested in one disc.
 * progressRingView resolves the style once through ringStyleOf, works out how many items to show,
 * and then takes one of the two layouts. Each item's colours come from ringColors and ringTrack
 * during layout and are copied into the paint callbacks. Plain rings are painted by ringArc, which
 * splits the percentage into laps for ringLap, while matrix rings go to the LED painters instead.
 */
#include "render/progress_ring.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"

namespace vf::render {

using colortheme::Parse;

using ui::Color;

namespace {

std::string percentText(double pct) { return vf::format("%.0f%%", roundHalfAway(pct)); }

ui::Align alignOf(std::string_view a) {
  if (a == "left") return ui::Align::Start;
  if (a == "center") return ui::Align::Center;
  if (a == "right") return ui::Align::End;
  if (a == "between") return ui::Align::SpaceBetween;
  if (a == "around") return ui::Align::SpaceAround;
  if (a == "evenly") return ui::Align::SpaceEvenly;
  return ui::Align::Start;
}

ui::Path fullCircle(float cx, float cy, float r) {
  ui::Path c;
  c.AddCircle(cx, cy, std::max(r, 0.f));
  return c;
}

// What one ring of a view is painted with.
struct ringPaint {
  double pct = 0;
  Color start, end;
  std::optional<Color> track;
};

void paintPlainRing(ui::Painter& p, const ringStyle& s, const ringPaint& rp, float cx, float cy, float radius,
                    float thickness) {
  ringArc(p, rp.track.has_value(), cx, cy, radius, thickness, rp.pct, rp.start, rp.end, rp.track.value_or(Color{}),
          s);
}

void hiddenLine(ui::Frame& f, size_t hidden, const palette& p) {
  if (hidden > 0) ui::Text(f, vf::format(tr("另外 %d 项"), hidden), {.size = f.Theme().sizeCaption, .color = p.muted});
}

void concentricView(ui::Frame& f, std::span<const engine::Progress> shown, size_t hidden, bool compact, float size,
                    const palette& p, const ringStyle& s) {
  // rings runs parallel to shown, so the legend below can use rings[i] for the colour and
  // percentage of shown[i].
  std::vector<ringPaint> rings;
  for (size_t i = 0; i < shown.size(); i++) {
    auto [start, end] = ringColors(s, p, shown[i], i);
    rings.push_back({shown[i].Raw(), start, end, ringTrack(s, p, end)});
  }
  ui::Row row(f, {.gap = compact ? 10.f : 18.f, .align = ui::Align::Center, .justify = s.align});
  ui::Canvas(f, {.width = size, .height = size, .shrink = 0}, [s, rings](ui::Painter& pt, ui::Rect r) {
    const float d = std::min(r.w, r.h);
    float R = d / 2;
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    if (s.matrix) {
      paintMatrixRingHousing(pt, cx, cy, R);
      R -= 3;
    }
    // An empty list counts as one ring, which keeps the division below defined.
    const float n = float(std::max<size_t>(rings.size(), 1));
    // Rings sit 1.2 thicknesses apart, and the cap keeps n of them within 88% of R so that the
    // innermost radius stays positive. With R 100 and five rings the cap is 88 / 6 = 14.67, and
    // the centre lines run from 92.67 down to 22.27.
    const float t = std::min(s.thick * d, 0.88f * R / (1.2f * n));
    const float R0 = R - t / 2;
    for (size_t i = 0; i < rings.size(); i++) {
      const float radius = R0 - float(i) * 1.2f * t;
      if (s.matrix) paintMatrixRingArc(pt, int(i), cx, cy, radius, t, rings[i].pct, rings[i].end);
      else paintPlainRing(pt, s, rings[i], cx, cy, radius, t);
    }
  });
  ui::Column legend(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 6});
  if (shown.empty()) ui::Text(f, tr("暂无进度"), {.size = f.Theme().sizeSmall, .color = p.muted});
  for (size_t i = 0; i < shown.size(); i++) {
    const engine::Progress& it = shown[i];
    ui::Column one(f, {.minWidth = 0, .gap = 1});
    ui::Text(f, it.Name,
             {.size = f.Theme().sizeCaption, .weight = 650, .color = adaptTextColor(p.dark, rings[i].end), .singleLine = true});
    ui::Text(f, it.Max > 0 ? progressCount(it) : percentText(rings[i].pct),
             {.size = f.Theme().sizeBody, .weight = 650, .singleLine = true});
  }
  hiddenLine(f, hidden, p);
}

}  // namespace

ringStyle ringStyleOf(const engine::Chart* chart) {
  ringStyle s;
  if (!chart || !chart->Ring) return s;
  const engine::RingStyle& r = *chart->Ring;
  s.concentric = r.Layout == "concentric";
  s.size = r.Size > 0 ? clampF(r.Size, 32, 200) : 0;
  // The default thickness depends on the layout, so concentric has to be set first.
  s.thick = r.Thickness > 0 ? clampF(r.Thickness, 0.04, 0.3) : s.concentric ? 0.085f : 0.11f;
  s.butt = r.Cap == "butt";
  s.solid = r.Fill == "solid";
  s.matrix = r.Fill == "matrix";
  s.track = r.Track.empty() ? "tint" : r.Track;
  s.center = r.Center.empty() ? "percent" : r.Center;
  s.align = alignOf(r.Align);
  return s;
}

std::pair<Color, Color> ringColors(const ringStyle& s, const palette& p, const engine::Progress& item, size_t i) {
  // Later choices override earlier ones: accent, then the palette entry or the colour of a
  // finished ring, then the item's own colour if it parses. The palette wraps, so item 5 gets the
  // colour of item 0.
  Color base = p.accent;
  if (s.concentric) base = ringPalette[i % 5];
  else if (item.Raw() >= 100) base = p.down;
  if (auto c = Parse(item.Color)) base = *c;
  const bool dark = p.dark || s.matrix;
  const Color fill = adaptAccentColor(dark, base);
  // Solid returns before To is looked at, so a second colour has no effect there.
  if (s.solid) return {fill, fill};
  if (auto to = parseCustomColor(item.To)) return {fill, adaptAccentColor(dark, *to)};
  return {fill.Alpha(0.5f), fill};
}

std::optional<Color> ringTrack(const ringStyle& s, const palette& p, Color end) {
  if (s.track == "none") return std::nullopt;
  if (s.track == "neutral") return p.chip;
  return end.Alpha(0.2f);
}

std::string ringCenter(const ringStyle& s, const engine::Progress& item) {
  if (s.center == "none") return "";
  if (s.center == "value") return trimNum(item.Value);
  return percentText(item.Raw());
}

ui::Path circleFromTop(float cx, float cy, float r) {
  ui::Path path;
  path.ArcTo(cx, cy, r, 0, 360);
  return path;
}

void ringArc(ui::Painter& p, bool hasTrack, float cx, float cy, float radius, float thickness, double pct, Color start,
             Color end, Color track, const ringStyle& s) {
  if (hasTrack && track.a > 0) p.StrokePath(fullCircle(cx, cy, radius), {.width = thickness}, ui::Brush::Solid(track));
  // Written as a negation so that NaN stops here as well; the track is already painted by then.
  if (!(pct > 0)) return;
  // At 150 the laps are 1 and 0.5. The second lap is limited too, so 250 looks the same as 200.
  ringLap(p, false, cx, cy, radius, thickness, std::min(pct, 100.0) / 100, start, end, s);
  if (pct > 100) ringLap(p, true, cx, cy, radius, thickness, std::min(pct - 100, 100.0) / 100, start, end, s);
}

void ringLap(ui::Painter& p, bool second, float cx, float cy, float radius, float thickness, double fraction,
             Color start, Color end, const ringStyle& s) {
  if (!(fraction > 0)) return;
  const float f = float(fraction);
  const ui::Cap cap = s.butt ? ui::Cap::Butt : ui::Cap::Round;
  // A shadow goes under the tip of the second lap before the lap itself: at f 0.5 it spans 0.44 to
  // 0.5. Being 1.12 times as wide, it shows past both edges and sets the tip off from the full
  // ring beneath.
  if (second)
    p.StrokePath(circleFromTop(cx, cy, radius),
                 {.width = 1.12f * thickness, .cap = cap, .trimFrom = std::max(f - 0.06f, 0.f), .trimTo = f},
                 ui::Brush::Solid(Color::Hex(0x000000).Alpha(0.2f)));
  // Close to a full turn a closed circle in the end colour replaces the arc, so there is no seam
  // or cap at the top.
  if (f >= 0.999f) {
    p.StrokePath(fullCircle(cx, cy, radius), {.width = thickness}, ui::Brush::Solid(end));
    return;
  }
  // The end colour sits at f, the tip of the arc. The last stop returns to start because the round
  // cap at the top reaches back before 0, where the sweep is close to 1.
  const ui::Brush brush =
      s.solid ? ui::Brush::Solid(end) : ui::Brush::Sweep({cx, cy}, 0, {{0, start}, {f, end}, {1, start}});
  // Flat ends are filled as a sector in degrees; the inner edge is held at 0 when half the
  // thickness exceeds the radius.
  if (s.butt) {
    ui::Path sector;
    sector.AddAnnularSector(cx, cy, std::max(radius - thickness / 2, 0.f), radius + thickness / 2, 0, f * 360);
    p.Fill(sector, brush);
    return;
  }
  p.StrokePath(circleFromTop(cx, cy, radius), {.width = thickness, .cap = ui::Cap::Round, .trimTo = f}, brush);
}

engine::Chart applyRingStyleOverride(engine::Chart chart, std::string_view style) {
  if (style != "solid" && style != "matrix" && style != "gradient") return chart;
  // A chart without a ring style gets a default one, so the override applies there too.
  engine::RingStyle r = chart.Ring.value_or(engine::RingStyle{});
  r.Fill = std::string(style);
  chart.Ring = std::move(r);
  return chart;
}

void progressRingView(ui::Frame& f, const engine::Chart* chart, int limit, float width, float diameter) {
  const palette p = pal(f);
  const ringStyle s = ringStyleOf(chart);
  const bool compact = width > 0 && width < 210;
  // Side-by-side rings in a narrow space are cut to two, while a limit of 1 stands. The concentric
  // view keeps its limit because its rings share one disc.
  if (compact && !s.concentric && (limit <= 0 || limit > 2)) limit = 2;
  const std::span<const engine::Progress> items =
      chart ? std::span<const engine::Progress>(chart->Progress) : std::span<const engine::Progress>();
  // Zero and negative limits show every item, as does a limit at or above the item count, which
  // keeps the subtraction below from wrapping.
  const size_t shown = limit > 0 && size_t(limit) < items.size() ? size_t(limit) : items.size();
  const size_t hidden = items.size() - shown;

  if (s.concentric) {
    float size = s.size > 0 ? s.size : diameter * 1.45f;
    if (compact) size = std::min(size, 68.f);
    concentricView(f, items.first(shown), hidden, compact, size, p, s);
    return;
  }
  float d = s.size > 0 ? s.size : diameter;
  if (compact) d = std::min(d, 38.f);
  ui::Row row(f, {.gap = compact ? 10.f : 18.f, .justify = s.align, .wrap = true});
  if (items.empty()) ui::Text(f, tr("暂无进度"), {.size = f.Theme().sizeSmall, .color = p.muted});
  for (size_t i = 0; i < shown; i++) {
    const engine::Progress& it = items[i];
    auto [start, end] = ringColors(s, p, it, i);
    const ringPaint rp{it.Raw(), start, end, ringTrack(s, p, end)};
    ui::Column one(f, {.gap = 5, .align = ui::Align::Center});
    {
      // The block closes box before the name is added, which puts the name under the ring rather
      // than in it.
      ui::Column box(f, {.width = d, .height = d, .shrink = 0, .align = ui::Align::Center,
                         .justify = ui::Align::Center});
      box.Paint([s, rp, i](ui::Painter& pt, ui::Rect r) {
        const float dd = std::min(r.w, r.h);
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        if (s.matrix) {
          paintMatrixRingHousing(pt, cx, cy, dd / 2);
          // LED rings are at least 16% of the diameter and 8 units thick: at 46 that is 8 rather
          // than 7.36. The radius then leaves 3 for the housing, 23 - 3 - 4 = 16.
          const float t = std::max(dd * std::max(s.thick, 0.16f), 8.f);
          paintMatrixRingArc(pt, int(i), cx, cy, dd / 2 - 3 - t / 2, t, rp.pct, rp.end);
          return;
        }
        const float t = s.thick * dd;
        paintPlainRing(pt, s, rp, cx, cy, (dd - t) / 2, t);
      });
      const std::string centre = ringCenter(s, it);
      if (!centre.empty()) {
        std::optional<Color> c;
        if (s.matrix) c = Color::Hex(0xF8FAFC);
        ui::Text(f, centre, {.size = clampF(d * 0.24, 10, 20), .weight = 650, .color = c, .noWrap = true});
      }
    }
    ui::Text(f, it.Name, {.size = f.Theme().sizeMeta, .weight = 500, .singleLine = true});
    if (it.Max > 0) ui::Text(f, progressCount(it), {.size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true});
  }
  hiddenLine(f, hidden, p);
}

}  // namespace vf::render

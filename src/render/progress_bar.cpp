/*
 * Turns a progress record into labelled bars. progressBarOf takes the record from a result,
 * progressBarCard shapes it for a card size, and progressBarView lays it out and draws it. The
 * view first derives what the whole list shares (progressBarValuesOf), then the colours and
 * fraction of one item at a time (progressItemLookOf), and its canvas callback passes both to the
 * painter of the style. Defaults and clamps are applied in those two steps, so the painters work
 * with ready values. A "matrix" record leaves early for matrixProgressView.
 */
#include "render/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "internal/ui/paint_look.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led_bar.h"
#include "render/render_internal.h"

namespace vf::render {

using colortheme::Parse;

using ui::Color;

namespace {

ui::Brush solid(Color c) { return ui::Brush::Solid(c); }

// A colour with zero alpha adds no shape at all, so a glow layer that fades to nothing costs
// nothing.
void fillRounded(ui::Painter& p, float x, float y, float w, float h, float radius, Color c) {
  if (c.a == 0) return;
  p.Fill(roundedRectPath(x, y, w, h, radius), solid(c));
}

// The gradient spans the shape drawn, not the track, so the end colour sits at the tip of the fill
// at every value.
void fillGradient(ui::Painter& p, float x, float y, float w, float h, float radius, Color from, Color to) {
  p.Fill(roundedRectPath(x, y, w, h, radius),
         ui::Brush::LinearPoints({x, y}, {x + w, y}, {{0, from}, {1, to}}));
}

// The filled width: never shorter than the bar is high, so a tiny value shows as a dot.
float fillWidth(float frac, float w, float h) { return std::max(frac * w, std::min(h, w)); }

// Negated so that NaN counts as empty too; a plain frac <= 0 would let NaN reach the width.
bool nothingFilled(float frac) { return !(frac > 0); }

}  // namespace

// Only an exactly whole number loses its decimals: 1.999 still prints as 2.00.
std::string trimNum(double x) {
  if (x == std::trunc(x)) return vf::format("%.0f", x);
  return vf::format("%.2f", x);
}

std::string progressCount(const engine::Progress& item) {
  return vf::format("%s / %s%s", trimNum(item.Value), trimNum(item.Max), item.Unit);
}

// The percent is rounded before formatting because %.0f takes exact ties to even: 42.5 would read
// 42% and not 43%.
std::string progressLabel(const engine::Progress& item, double pct) {
  std::string percent = vf::format("%.0f%%", roundHalfAway(pct));
  if (item.Max > 0) return progressCount(item) + " · " + percent;
  return percent;
}

// A named track wins over the neon default, so "neutral" gives a neon bar the chip colour. An
// unknown or empty name falls through to the default. No value, unlike a transparent colour, also
// drops the neon outline, since the painters get hasTrack = false.
std::optional<Color> barTrackColor(std::string_view track, bool neon, const palette& p, Color fill) {
  if (track == "dark") return Color::Hex(0x0F172A).Alpha(0.9f);
  if (track == "none") return std::nullopt;
  if (track == "tint") return fill.Alpha(0.16f);
  if (track == "neutral" || !neon) return p.chip;
  return p.dark ? Color::Hex(0x0B1120).Alpha(0.95f) : Color::Hex(0x0F172A).Alpha(0.86f);
}

ui::Path roundedRectPath(float x, float y, float w, float h, float radius) {
  ui::Path path;
  // The negated tests turn away NaN sizes as well as zero and negative ones.
  if (!(w > 0) || !(h > 0)) return path;
  path.AddRoundedRect({x, y, w, h}, std::max(0.f, radius));
  return path;
}

void paintSolidBar(ui::Painter& p, bool hasTrack, float x, float y, float w, float h, float radius, float frac,
                   Color fill, Color track) {
  if (hasTrack) fillRounded(p, x, y, w, h, radius, track);
  if (nothingFilled(frac)) return;
  fillRounded(p, x, y, fillWidth(frac, w, h), h, radius, fill);
}

void paintGradientBar(ui::Painter& p, bool hasTrack, float x, float y, float w, float h, float radius, float frac,
                      Color fill, Color end, Color track) {
  if (hasTrack) fillRounded(p, x, y, w, h, radius, track);
  if (nothingFilled(frac)) return;
  fillGradient(p, x, y, fillWidth(frac, w, h), h, radius, fill, end);
}

// Paints back to front: track and outline, glow, gradient core, highlight line, then the bright
// head at the tip. Another order would let the glow cover the core.
void paintNeonBar(ui::Painter& p, bool hasTrack, float x, float y, float w, float h, float radius, float frac,
                  float glow, Color fill, Color end, Color track) {
  if (hasTrack) {
    fillRounded(p, x, y, w, h, radius, track);
    p.StrokePath(roundedRectPath(x, y, w, h, radius), {.width = 1}, solid(fill.Alpha(0.24f)));
  }
  if (nothingFilled(frac)) return;
  const float fw = fillWidth(frac, w, h);
  const Color glowColor = fill.Mix(end, 0.5f);
  struct Layer {
    float s, a;
  };
  // Widest and faintest first, so the layers build up towards the core: at glow 1 the first
  // reaches 5.5 px above and below at alpha 0.08, the last 0.9 px at 0.44. The view's glow ends at
  // 1.5, where the strongest layer has 0.66, so the 0.72 cap matters only to direct calls with
  // more.
  for (Layer l : {Layer{5.5f, 0.08f}, Layer{3.6f, 0.16f}, Layer{2.0f, 0.28f}, Layer{0.9f, 0.44f}}) {
    const float e = l.s * glow;
    fillRounded(p, x - 0.6f * e, y - e, fw + 1.2f * e, h + 2 * e, radius + e,
                glowColor.Alpha(std::min(l.a * glow, 0.72f)));
  }
  fillGradient(p, x, y, fw, h, radius, fill, end);
  const float hl = clampF(0.28f * h, 1.5, 4);
  const float m = std::min(0.45f * radius, 0.2f * fw);
  // m is at most a fifth of the fill, so only a fill of about 3.3 px or less is too narrow for the
  // line.
  if (fw > 2 + 2 * m) fillRounded(p, x + m, y + (h - hl) / 2, fw - 2 * m, hl, hl / 2, White.Alpha(0.72f));
  // No head on a nearly empty bar, where the fill may be a mere dot, nor on a nearly full one;
  // both bounds themselves are excluded.
  if (frac > 0.02f && frac < 0.995f) {
    const float cx = x + fw - radius / 2, cy = y + h / 2, rr = 0.9f * radius;
    disc(p, cx, cy, 1.6f * rr, end.Alpha(0.45f * glow));
    disc(p, cx, cy, 0.55f * rr, White.Alpha(0.92f));
  }
}

void paintSegmentedBar(ui::Painter& p, int cells, bool hasTrack, float x, float y, float w, float h, float frac,
                       float glow, Color fill, Color end, Color track) {
  const int n = std::max(cells, 1);
  const float g = n > 18 ? 2 : 3;
  // 10 cells in 300 px are (300 - 27) / 10 = 27.3 px wide. The 2 px floor can make the row longer
  // than the bar: 30 cells in 40 px would need 118 px, hence the clip and the break below.
  const float cw = std::max((w - float(n - 1) * g) / float(n), 2.f);
  const float cr = std::min(0.35f * h, 0.35f * cw);
  const float ge = 2.5f * glow;
  // The number of lit cells with its fraction: 0.55 of 10 is 5.5, so cells 0 to 4 are full, cell 5
  // is half lit and the rest keep their track. NaN is replaced here because std::clamp would pass
  // it on.
  const float lit = float(n) * (std::isnan(frac) ? 0 : frac);
  p.Save();
  // A narrow bar with many cells would push its last cells past its right
  // end: nothing is drawn beside the bar; the glow may still rise above and below.
  const float gv = std::max(ge, 0.f);
  p.ClipRect({x, y - gv, std::max(w, 0.f), h + 2 * gv});
  for (int i = 0; i < n; i++) {
    const float cx = x + float(i) * (cw + g);
    if (cx >= x + w) break;
    if (hasTrack) fillRounded(p, cx, y, cw, h, cr, track);
    const float l = std::clamp(lit - float(i), 0.f, 1.f);
    if (l == 0) continue;
    const Color c = fill.Mix(end, float(i) / float(std::max(n - 1, 1)));
    if (glow > 0 && l > 0.2f)
      fillRounded(p, cx - ge / 2, y - ge, cw + ge, h + 2 * ge, ge + cr, c.Alpha(0.28f * l * glow));
    // Even a barely lit cell starts at a quarter of the colour's alpha; a half lit one gets 0.25 +
    // 0.375 = 0.625.
    fillRounded(p, cx, y, cw, h, cr, c.Alpha(0.25f + 0.75f * l));
  }
  p.Restore();
}

progressBarValues progressBarValuesOf(const engine::ProgressBar& bar, int limit) {
  const engine::BarStyle& s = bar.Style;
  progressBarValues v;
  v.style = s.Style.empty() ? "solid" : s.Style;
  v.neon = v.style == "neon";
  v.height = clampF(s.Height > 0 ? s.Height : v.neon ? 10 : 8, 4, 24);
  v.glow = s.Glow > 0 ? clampF(s.Glow, 0.2, 1.5) : v.neon ? 1 : s.Glow;
  // Below 1 means unset and gives 10; a real but small count is raised, so 2 becomes 4.
  v.segments = int(clampF(s.Segments < 1 ? 10 : double(std::min<int64_t>(s.Segments, 1000)), 4, 30));
  const size_t n = bar.Items.size();
  // True for a positive limit even when it hides nothing; the view uses it to choose the tighter
  // spacing.
  v.limited = limit > 0;
  v.shown = limit > 0 && size_t(limit) < n ? size_t(limit) : n;
  v.hidden = n - v.shown;
  return v;
}

progressItemLook progressItemLookOf(const engine::Progress& item, size_t i, const progressBarValues& v,
                                    std::string_view track, const palette& p) {
  progressItemLook l;
  l.pct = item.Raw();
  l.shownPct = item.Percent();
  l.frac = float(l.shownPct / 100);
  // Neon colours are adapted as for a dark ground in the light theme too, since the default neon
  // track is dark in both.
  const bool dark = v.neon || p.dark;
  Color base = v.neon ? neonPalette[i % 6] : p.accent;
  if (auto c = Parse(item.Color)) base = *c;
  l.fill = adaptAccentColor(dark, base);
  if (auto to = parseCustomColor(item.To)) l.end = adaptAccentColor(dark, *to);
  else if (v.neon || v.style == "gradient") l.end = l.fill.Mix(Color::Hex(0xFFFFFF), 0.28f);
  else l.end = l.fill;
  l.track = barTrackColor(track, v.neon, p, l.fill);
  return l;
}

std::optional<engine::ProgressBar> progressBarOf(const engine::Result& r) {
  if (r.ProgressBar) return r.ProgressBar;
  if (r.Chart && (r.Chart->Type == "progress" || r.Chart->Type == "progressBar")) {
    engine::ProgressBar b;
    b.Items = r.Chart->Progress;
    if (r.Chart->Bar) b.Style = *r.Chart->Bar;
    return b;
  }
  return std::nullopt;
}

// A cleared Height counts as unset in progressBarValuesOf, so the bar takes its style's default:
// 10 for neon, 8 for solid, gradient and segmented.
engine::ProgressBar applyBarStyleOverride(engine::ProgressBar bar, std::string_view style) {
  if (style != "neon" && style != "solid" && style != "matrix" && style != "gradient" && style != "segmented")
    return bar;
  bar.Style.Style = std::string(style);
  // LED bars are 28..120 high, the others 4..24: a height outside its style's range is dropped.
  if (style == "matrix" ? bar.Style.Height < 28 : bar.Style.Height > 24) bar.Style.Height = 0;
  return bar;
}

progressCard progressBarCard(const engine::ProgressBar& bar, std::string_view style, int size, int limit) {
  engine::ProgressBar b = applyBarStyleOverride(bar, style);
  // An empty bar is returned as it is even for size 0, which keeps Items.front() below valid.
  if (size != 0 || b.Items.empty()) return {std::move(b), limit};
  engine::ProgressBar one;
  one.Style = b.Style;
  one.Style.HideLabel = true;
  if (one.Style.Height <= 0 || one.Style.Height > 7) one.Style.Height = 6;
  const engine::Progress& first = b.Items.front();
  // Name and Unit are left out: with no name and HideLabel set, the view makes no label row.
  one.Items.push_back({.Value = first.Value, .Max = first.Max, .Color = first.Color, .To = first.To});
  return {std::move(one), 1};
}

void progressBarView(ui::Frame& f, const engine::ProgressBar* bar, int limit, float room) {
  const palette p = pal(f);
  auto nothingYet = [&] { ui::Text(f, tr("暂无进度"), {.size = f.Theme().sizeSmall, .color = p.muted}); };
  if (!bar) {
    nothingYet();
    return;
  }
  const progressBarValues v = progressBarValuesOf(*bar, limit);
  if (v.style == "matrix") {
    matrixProgressView(f, *bar, limit, p);
    return;
  }
  const float gap = v.limited ? 7.f : v.neon ? 12.f : 10.f;
  ui::Column list(f, {.gap = gap});
  if (bar->Items.empty()) nothingYet();
  rowFit fit(f, v.shown, v.shown + size_t(v.hidden), room, gap);
  const size_t shown = fit.shown();
  const bool hide = bar->Style.HideLabel;
  // Space inside the canvas for the glow above and below the bar; a solid bar with a glow set gets
  // it too.
  const float pad = (v.neon || v.glow > 0) ? (v.limited ? 3.f : 6.f) : 0.f;
  for (size_t i = 0; i < shown; i++) {
    const engine::Progress& item = bar->Items[i];
    const progressItemLook l = progressItemLookOf(item, i, v, bar->Style.Track, p);
    ui::Column one(f, {.gap = 4});
    fit.row(i, one);
    if (!item.Name.empty() || !hide) {
      ui::Row label(f, {.gap = 6, .align = ui::Align::Center});
      ui::Text(f, item.Name, {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true}).Grow(1).Shrink(1).MinWidth(0);
      if (!hide) {
        std::optional<Color> valueColor;
        if (v.neon && p.dark) valueColor = adaptTextColor(true, l.fill);
        ui::Text(f, progressLabel(item, l.shownPct),
                 {.size = f.Theme().sizeSmall, .weight = 600, .color = valueColor, .tabular = true, .noWrap = true})
            .Shrink(0);
      }
    }
    const float h = v.height;
    // The callback holds copies, so it does not depend on the locals of this loop. A style name
    // without a painter of its own is drawn solid.
    ui::Canvas(f, {.height = h + 2 * pad, .fillWidth = true},
               [v, l, h, pad](ui::Painter& pt, ui::Rect r) {
                 const float y = r.y + pad, radius = h / 2;
                 const bool t = l.track.has_value();
                 const Color tc = l.track.value_or(Color{});
                 if (v.style == "gradient")
                   paintGradientBar(pt, t, r.x, y, r.w, h, radius, l.frac, l.fill, l.end, tc);
                 else if (v.style == "segmented")
                   paintSegmentedBar(pt, v.segments, t, r.x, y, r.w, h, l.frac, v.glow, l.fill, l.end, tc);
                 else if (v.neon)
                   paintNeonBar(pt, t, r.x, y, r.w, h, radius, l.frac, v.glow, l.fill, l.end, tc);
                 else
                   paintSolidBar(pt, t, r.x, y, r.w, h, radius, l.frac, l.fill, tc);
               },
               ui::PaintLook(v.style, v.neon, v.glow, v.segments, l.frac, l.fill, l.end, l.track.has_value(),
                             l.track.value_or(Color{}), h, pad));
  }
  // Counts from all items, so both those past the limit and those that did not fit into room are
  // included.
  if (v.shown + size_t(v.hidden) > shown)
    fit.more(ui::Text(f, vf::format(tr("另外 %d 项"), v.shown + size_t(v.hidden) - shown),
                      {.size = f.Theme().sizeCaption, .color = p.muted}));
}

}  // namespace vf::render

/*
 * Paints rings, donuts and gauges as concentric circles of LED dots. Each painter works out its
 * circles and dot counts, takes fixed random traits per dot from seedsFor, and then on every paint
 * combines them with the frame time into a flicker and a travelling highlight. Asking for further
 * frames keeps the motion going. The seeds come from hashes of the dot's position, so a dot keeps
 * its character between paints. The seed cache is shared by all painters and has no lock, so
 * painting must stay on one thread.
 */
#include "render/led.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "internal/base/format.h"
#include "render/led_internal.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"

namespace vf::render {

using led_internal::dotSeed;
using led_internal::seedsFor;
using led_internal::seedKey;

using ui::Color;

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Part of every cache key, so that equal circle numbers and dot counts in different painters do
// not share seeds.
enum seedKind : uint64_t { KindRing = 1, KindDonut, KindGauge };

}  // namespace

void disc(ui::Painter& p, float cx, float cy, float q, Color c) {
  // The negated comparison also rejects a NaN radius.
  if (c.a == 0 || !(q > 0)) return;
  p.FillCircle(cx, cy, q, c);
}

namespace led_internal {

// Sorts an evenly spread q into four steps with shares of 28, 38, 23 and 11 percent, so most dots
// are dim or medium and few are nearly white. For example, 0.7 gives 0.94 and 0.14.
level litLevel(double q) {
  if (q < 0.28) return {0.28f, 0};
  if (q < 0.66) return {0.66f, 0};
  if (q < 0.89) return {0.94f, 0.14f};
  return {1.0f, 0.82f};
}

uint64_t seedKey(uint64_t kind, uint64_t a, uint64_t b, uint64_t c) {
  uint64_t k = kind;
  // The multiplication binds before the xor, and each round works on the result of the last, so
  // the order of a, b and c matters. Unsigned overflow simply wraps.
  for (uint64_t v : {a, b, c}) k = k * 0x100000001B3ULL ^ (v + 0x9E3779B97F4A7C15ULL + (k << 6) + (k >> 2));
  return k;
}

// Runs make only when the key is new or its count has changed, so make may depend only on what
// went into the key. The returned reference must be used before the next call, which may clear the
// cache or rebuild the entry.
const std::vector<dotSeed>& seedsFor(uint64_t key, size_t count, const std::function<dotSeed(size_t)>& make) {
  struct entry {
    size_t count = 0;
    std::vector<dotSeed> seeds;
  };
  static std::unordered_map<uint64_t, entry> cache;
  auto it = cache.find(key);
  if (it != cache.end() && it->second.count == count) return it->second.seeds;
  // Keys include dot counts and so change while a chart is resized. Dropping everything past 512
  // entries bounds the memory; it has to happen before the new entry is made, as it invalidates
  // all references.
  if (cache.size() > 512) cache.clear();
  entry& e = cache[key];
  e.count = count;
  e.seeds.resize(count);
  for (size_t i = 0; i < count; i++) e.seeds[i] = make(i);
  return e.seeds;
}

// Paints from back to front: a wide halo, a tighter one, the body, then a white core. b is the
// brightness, m the share of white, g the halo strength and w the nearness of the highlight, which
// widens the halos.
void ledDot(ui::Painter& p, float cx, float cy, float R, float b, float m, float g, float w, Color c,
            float haloFrom, float spread) {
  if (g > 0 && b > haloFrom) {
    disc(p, cx, cy, (1.85f + spread * w) * R, c.Alpha(std::min(0.15f * b * g, 0.32f)));
    disc(p, cx, cy, (1.35f + 0.15f * w) * R, c.Alpha(std::min(0.3f * b * g, 0.54f)));
  }
  // b may exceed 1. The body's alpha stops at 1, so the excess only strengthens the halos, up to
  // their own caps.
  disc(p, cx, cy, R, c.Mix(White, 0.82f * m).Alpha(std::min(b, 1.f)));
  if (m > 0.36f) disc(p, cx, cy, 0.56f * R, White.Alpha(std::min(0.95f * m, 0.96f)));
}

void matrixPanel(ui::Painter& p, float x, float y, float w, float h, float radius, float edgeAlpha) {
  p.Fill(roundedRectPath(x, y, w, h, radius), ui::Brush::Solid(matrixHousing));
  // The path is inset by half the line width, so the whole edge line lies inside the panel.
  p.StrokePath(roundedRectPath(x + 0.5f, y + 0.5f, w - 1, h - 1, radius - 0.5f), {.width = 1},
               ui::Brush::Solid(White.Alpha(edgeAlpha)));
}

}  // namespace led_internal

double ledHash(uint64_t seed) {
  uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // Keeps 24 bits and divides by 2 to the power 24, so the result is at least 0 and always below
  // 1.
  return double(z & 0xFFFFFF) / 16777216.0;
}

void paintMatrixLED(ui::Painter& p, float cx, float cy, float R, float b, float m, float g, float w, Color c) {
  led_internal::ledDot(p, cx, cy, R, b, m, g, w, c, 0.3f, 0.32f);
}

void paintMatrixUnlit(ui::Painter& p, float cx, float cy, float R, float a) {
  disc(p, cx, cy, 0.85f * R, White.Alpha(a));
}

// The shortest way round the circle, from 0 to pi. Angles 0.1 and 2 pi - 0.1 give pi + 0.2 after
// the shift, and 0.2 once pi is taken off. The correction is needed because fmod keeps the sign of
// its first argument.
double angularDist(double a, double b) {
  double d = std::fmod(a - b + 3 * std::numbers::pi, TwoPi);
  if (d < 0) d += TwoPi;
  return std::fabs(d - std::numbers::pi);
}

void paintMatrixRingHousing(ui::Painter& p, float cx, float cy, float radius) {
  if (!(radius > 0)) return;
  disc(p, cx, cy, radius, matrixHousing);
  ui::Path edge;
  edge.AddCircle(cx, cy, std::max(radius - 0.5f, 0.f));
  p.StrokePath(edge, {.width = 1}, ui::Brush::Solid(White.Alpha(0.08f)));
}

void paintMatrixRingArc(ui::Painter& p, int index, float cx, float cy, float radius, float thickness, double pct,
                        Color c) {
  const float d = radius, e = thickness;
  if (!(d > 4) || !(e > 2)) return;
  p.RequestFrames(AnimationFps);
  const double t = p.FrameTime();
  const uint64_t a = uint64_t(std::max(index, 0));
  // Each index starts 0.8 radians further on, so the highlights of neighbouring rings do not move
  // in step.
  const double rot = std::fmod(0.8 * double(a) + 1.15 * t, TwoPi);
  const int n = e >= 12 ? 3 : e < 6 ? 1 : 2;
  const float r = clampF(e / float(n) * 0.32f, 1.15, 3);
  // The first lap is full at 100; anything above fills a second one. 130 gives f1 = 1 and f2 =
  // 0.3, so every dot is lit and the first 30% are brighter and whiter.
  const double f1 = std::clamp(std::isnan(pct) ? 0 : pct / 100, 0.0, 1.0);
  const double f2 = std::clamp(std::isnan(pct) ? 0 : (pct - 100) / 100, 0.0, 1.0);
  for (int k = 0; k < n; k++) {
    // radius is the middle of the band, not its outer edge: radius 30 and thickness 12 give three
    // circles at 26, 30 and 34.
    const float rk = d - e / 2 + (float(k) + 0.5f) * e / float(n);
    if (rk <= 2) continue;
    // Circumference over dot spacing. The circle at 30 above has a spacing of 4.48 and gets 42
    // dots.
    const int count =
        int(clampF(std::round(TwoPi * rk / std::max(1.12f * e / float(n), 4.2f)), 16, 84));
    const uint64_t uk = uint64_t(k);
    const auto& seeds = seedsFor(seedKey(KindRing, a, uk, uint64_t(count)), size_t(count), [&](size_t j) {
      dotSeed s;
      s.lv = led_internal::litLevel(ledHash(((uk + 5 * a) * 19349663) ^ ((17 * a + j) * 73856093)));
      s.phase = TwoPi * ledHash((uk * 135447641 + 561140227) ^ ((7 * a + j) * 221568279 + 812417023));
      s.speed = 1.4 + 0.8 * ledHash((uk * 221568279 + 3692804650) ^ ((a + j) * 135447641 + 561140227));
      return s;
    });
    for (int j = 0; j < count; j++) {
      const double turn = double(j) / count, theta = TwoPi * turn;
      const float x = cx + rk * float(std::sin(theta)), y = cy - rk * float(std::cos(theta));
      // The first dot has turn 0, which is within even an empty arc, so zero needs its own test.
      if (pct <= 0 || !(turn <= f1)) {
        paintMatrixUnlit(p, x, y, r, 0.065f);
        continue;
      }
      const dotSeed& s = seeds[size_t(j)];
      float base = s.lv.base, white = s.lv.white;
      if (f2 > 0 && turn <= f2) {
        base = std::min(base + 0.25f, 1.f);
        white = std::min(white + 0.35f, 0.9f);
      }
      const double flicker = 0.87 + 0.13 * std::sin(s.speed * t + s.phase);
      const double ad = angularDist(theta, rot);
      // A bell curve around the highlight: 1 at its centre and down to about 0.37 at 0.59 radians
      // away.
      const double w = std::exp(-ad * ad / 0.3528);
      const float b = clampF(base * flicker + 0.3 * w, 0.2, 1.18);
      const float m = clampF(white + 0.3 * w, 0, 0.92);
      paintMatrixLED(p, x, y, r, b, m, 1.05f, float(w), c);
    }
  }
}

void paintMatrixDonut(ui::Painter& p, std::span<const double> values, std::span<const Color> colors, int selected,
                      float x, float y, float w, float h, float thickness) {
  if (!(w > 12) || !(h > 12) || values.empty()) return;
  p.RequestFrames(AnimationFps);
  const double t = p.FrameTime();
  const double rot = std::fmod(1.05 * t, TwoPi);
  const float cx = x + w / 2, cy = y + h / 2, R = std::min(w, h) / 2;
  paintMatrixRingHousing(p, cx, cy, R);
  // With R = 85 and a thickness of 0.3 the band is 24 wide, which gives four circles 6 apart, the
  // hole ending at radius 56.
  const float bw = clampF(std::max(thickness, 0.3f) * (R - 5), 16, 0.52 * (R - 5));
  const int n = bw < 24 ? 3 : 4;
  const float pitch = bw / float(n);
  const float r = clampF(0.3 * pitch, 1.35, 3.6);
  const float r0 = R - 5 - bw;
  double total = 0;
  for (double v : values)
    if (v > 0) total += v;
  // The housing is already painted, so a donut without positive values shows an empty disc.
  if (!(total > 0)) return;
  struct sliceSpan {
    double start, end;
    Color color;
    int index;
  };
  // One allocation per paint, none per dot.
  std::vector<sliceSpan> slices;
  slices.reserve(values.size());
  double at = 0;
  for (size_t i = 0; i < values.size(); i++) {
    if (!(values[i] > 0)) continue;
    const double span = values[i] / total * TwoPi;
    // When colours run out, the last one is reused. The slice keeps its input index, because
    // values of 0 or less are skipped and selected refers to the input order.
    const Color c = colors.empty() ? White : colors[std::min(i, colors.size() - 1)];
    slices.push_back({at, at + span, c, int(i)});
    at += span;
  }
  for (int l = 0; l < n; l++) {
    const float rl = r0 + (float(l) + 0.5f) * pitch;
    const int count = int(clampF(std::round(TwoPi * rl / (1.05 * pitch)), 18, 96));
    const uint64_t ul = uint64_t(l);
    const auto& seeds = seedsFor(seedKey(KindDonut, ul, uint64_t(count)), size_t(count), [&](size_t m) {
      dotSeed s;
      s.lv = led_internal::litLevel(ledHash((m * 73856093) ^ (ul * 19349663)));
      s.phase = TwoPi * ledHash((m * 221568279 + 812417023) ^ (ul * 135447641 + 561140227));
      s.speed = 1.3 + 0.8 * ledHash((ul * 221568279 + 5022214324) ^ (m * 135447641 + 1509273714));
      return s;
    });
    for (int m = 0; m < count; m++) {
      const double theta = TwoPi * m / count;
      const float px = cx + rl * float(std::sin(theta)), py = cy - rl * float(std::cos(theta));
      const sliceSpan* hit = nullptr;
      for (const sliceSpan& s : slices) {
        const double span = s.end - s.start;
        // Each slice gives up 15% of its span at both ends, at most about one degree, so dots on a
        // boundary stay unlit and separate the colours. A single slice has no neighbour and closes
        // fully.
        const double shrink = slices.size() > 1 ? std::min(0.15 * span, 0.0175) : 0;
        if (theta >= s.start + shrink && theta <= s.end - shrink) {
          hit = &s;
          break;
        }
      }
      if (!hit) {
        paintMatrixUnlit(p, px, py, r, 0.06f);
        continue;
      }
      const dotSeed& s = seeds[size_t(m)];
      const double flicker = 0.87 + 0.13 * std::sin(s.speed * t + s.phase);
      const double ad = angularDist(theta, rot);
      double wave = std::exp(-ad * ad / 0.2888);
      float glow = 1;
      double v = 1;
      // A negative index means no selection. Otherwise the chosen slice is raised a little and all
      // others are dimmed, with a weaker halo and highlight.
      if (selected >= 0) {
        if (hit->index == selected) glow = 1.25f, v = 1.15;
        else glow = 0.35f, wave *= 0.25, v = 0.28;
      }
      const float b = clampF((s.lv.base * flicker + 0.3 * wave) * v, 0.16, 1.18);
      const float mm = clampF((s.lv.white + 0.3 * wave) * std::min(v, 1.0), 0, 0.92);
      paintMatrixLED(p, px, py, r, b, mm, glow, float(wave), hit->color);
    }
  }
}

void paintMatrixGauge(ui::Painter& p, float x, float y, float w, float h, double fraction, Color c) {
  if (!(w > 12) || !(h > 12)) return;
  const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  p.RequestFrames(AnimationFps);
  const double t = p.FrameTime();
  // The highlight's centre is this value less 0.2, so it travels from before the first dot to
  // beyond the last and is faint when it starts over.
  const double sweep = std::fmod(0.3 * t, 1.45);
  const float cx = x + w / 2, cy = y + h / 2, R = std::min(w, h) / 2;
  paintMatrixRingHousing(p, cx, cy, R);
  const float bw = clampF(0.34 * (R - 5), 14, 0.46 * (R - 5));
  const int n = bw < 22 ? 3 : 4;
  const float pitch = bw / float(n);
  const float r = clampF(0.3 * pitch, 1.3, 3.4);
  const float r0 = R - 5 - bw;
  for (int i = 0; i < n; i++) {
    const float ri = r0 + (float(i) + 0.5f) * pitch;
    // The circles cover 270 degrees, hence 1.5 pi times the radius as arc length.
    const int count = int(clampF(std::round(ri * 1.5 * std::numbers::pi / (1.08 * pitch)), 16, 72));
    const uint64_t ui_ = uint64_t(i);
    const auto& seeds = seedsFor(seedKey(KindGauge, ui_, uint64_t(count)), size_t(count), [&](size_t j) {
      dotSeed s;
      s.lv = led_internal::litLevel(ledHash((ui_ * 19349663) ^ (j * 73856093)));
      s.phase = TwoPi * ledHash((j * 221568279 + 812417023) ^ (ui_ * 135447641 + 561140227));
      s.speed = 1.4 + 0.8 * ledHash((j * 135447641 + 2321959560) ^ (ui_ * 221568279 + 5908487440));
      return s;
    });
    for (int j = 0; j < count; j++) {
      // Dividing by count - 1 puts the last dot exactly at the end of the arc, so only a full
      // gauge lights it.
      const double u = double(j) / (count - 1);
      // With y pointing down, the arc runs clockwise from lower left over the top, reached at u =
      // 0.5, to lower right, leaving the gap at the bottom.
      const double ang = (135 + 270 * u) * std::numbers::pi / 180;
      const float px = cx + ri * float(std::cos(ang)), py = cy + ri * float(std::sin(ang));
      // An empty gauge lights nothing (the first dot of each ring sits at u = 0).
      if (f <= 0 || u > f) {
        paintMatrixUnlit(p, px, py, r, 0.065f);
        continue;
      }
      const dotSeed& s = seeds[size_t(j)];
      const double flicker = 0.87 + 0.13 * std::sin(s.speed * t + s.phase);
      const double dw = u - sweep + 0.2;
      const double wave = std::exp(-dw * dw / 0.0128);
      const float b = clampF(s.lv.base * flicker + 0.32 * wave, 0.18, 1.18);
      const float m = clampF(s.lv.white + 0.32 * wave, 0, 0.92);
      paintMatrixLED(p, px, py, r, b, m, 1.05f, float(wave), c);
    }
  }
}

ui::El matrixGaugeDial(ui::Frame& f, float size, double fraction, Color c) {
  ui::Column dial(f, {.width = size, .height = size, .shrink = 0, .align = ui::Align::Center,
                      .justify = ui::Align::Center});
  dial.Paint([fraction, c](ui::Painter& p, ui::Rect r) { paintMatrixGauge(p, r.x, r.y, r.w, r.h, fraction, c); });
  const double f100 = std::isnan(fraction) ? 0 : fraction * 100;
  // Rounded before formatting, so a tie such as 12.5 shows as 13 however the format would round
  // it.
  ui::Text(f, vf::format("%.0f%%", roundHalfAway(f100)),
           {.size = clampF(size * 0.21, 13, 24), .weight = 700, .color = Color::Hex(0xF8FAFC), .noWrap = true});
  return dial;
}

}  // namespace vf::render

/*
 * Turns a chart record into unit-square geometry in one pass. scale gathers the finite values into
 * a range, pads it, lets niceDomain widen it to round bounds, and only then places the ticks and
 * series points, since their y positions depend on the final domain. specOf supplies the step to
 * both niceDomain and ticksOf, so bounds and ticks agree. The axis helpers work on positions and
 * labels handed in by the caller, and no state is kept between calls.
 */
#include "render/scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/theme_adapt.h"

namespace vf::render {

namespace {

constexpr int tickCount = 4;

// i1, i2 and the increment of D3's tickSpec; a negative increment means a
// step of 1/-inc.
struct tickSpec {
  double i1 = 0, i2 = 0, inc = 0;
};

tickSpec specOf(double start, double stop, double count) {
  const double step = (stop - start) / std::max(0.0, count);
  const double power = std::floor(std::log10(step));
  const double error = step / std::pow(10, power);
  // The raw step is rounded to 1, 2, 5 or 10 times its power of ten. For 0..5.7 and count 4 it is
  // 1.425, just past sqrt(2), so the factor is 2.
  const double factor = error >= std::sqrt(50.0) ? 10 : error >= std::sqrt(10.0) ? 5 : error >= std::sqrt(2.0) ? 2 : 1;
  tickSpec t;
  // Below 1 the increment is held as a reciprocal. For 0..0.59 the raw step 0.1475 gives 10 / 2 =
  // 5, a step of 1/5; i2 rounds to 3, but 3/5 passes 0.59, so it drops to 2.
  if (power < 0) {
    const double inc = std::pow(10, -power) / factor;
    t.i1 = std::round(start * inc);
    t.i2 = std::round(stop * inc);
    if (t.i1 / inc < start) t.i1++;
    if (t.i2 / inc > stop) t.i2--;
    t.inc = -inc;
  } else {
    const double inc = std::pow(10, power) * factor;
    t.i1 = std::round(start / inc);
    t.i2 = std::round(stop / inc);
    if (t.i1 * inc < start) t.i1++;
    if (t.i2 * inc > stop) t.i2--;
    t.inc = inc;
  }
  if (t.i2 < t.i1 && count >= 0.5 && count < 2) return specOf(start, stop, count * 2);
  // A range of zero width leads to an infinite increment; 0 tells niceDomain and ticksOf to stop.
  if (!std::isfinite(t.inc)) t.inc = 0;
  return t;
}

int decimalsFor(double step) {
  if (step >= 1 || step <= 0) return 0;
  // The small nudge keeps a logarithm that lands just under a whole number from costing an extra
  // digit.
  int d = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  const double scaledStep = step * std::pow(10, d);
  if (std::fabs(std::round(scaledStep) - scaledStep) > 1e-9 * std::max(1.0, scaledStep)) d++;
  return d;
}

bool finite(double v) { return std::isfinite(v); }

std::vector<float> bandCentres(int n) {
  std::vector<float> xs(size_t(std::max(0, n)));
  for (int i = 0; i < n; i++) xs[size_t(i)] = float((i + 0.5) / n);
  return xs;
}

}  // namespace

int pointCount(const engine::Chart* c) {
  if (!c) return 0;
  if (c->Type == "candle") return int(c->Candles.size());
  const std::vector<engine::Series>* series = &c->Series;
  if (c->Type == "panels" && !c->Panels.empty()) series = &c->Panels.front().Series;
  size_t n = 0;
  for (const auto& s : *series) n = std::max(n, s.Points.size());
  return int(n);
}

// Widening can change the step, so rounds repeat until the same increment comes twice, ten at
// most. For example -8..108 has step 20 and becomes -20..120, whose step is 50, giving -50..150,
// where 50 comes again.
linearScale niceDomain(double start, double stop) {
  double prev = 0;
  for (int k = 0; k < 10; k++) {
    const double inc = specOf(start, stop, tickCount).inc;
    if (inc == prev) break;
    if (inc > 0) {
      start = std::floor(start / inc) * inc;
      stop = std::ceil(stop / inc) * inc;
    } else if (inc < 0) {
      // inc is negative here, so the product flips sign and ceil moves start down while floor
      // moves stop up.
      start = std::ceil(start * inc) / inc;
      stop = std::floor(stop * inc) / inc;
    } else {
      break;
    }
    prev = inc;
  }
  // Adding 0.0 turns a negative zero into a plain one.
  return {start + 0.0, stop + 0.0};
}

std::vector<tick> ticksOf(const linearScale& y) {
  std::vector<tick> out;
  if (y.low == y.high) {
    out.push_back({float(y.unit(y.low)), y.low, FormatFloatF(y.low == 0 ? 0.0 : y.low, 0)});
    return out;
  }
  const tickSpec t = specOf(y.low, y.high, tickCount);
  if (t.i2 < t.i1 || t.inc == 0) return out;
  const double step = t.inc > 0 ? t.inc : 1 / -t.inc;
  const int d = decimalsFor(step);
  for (double k = t.i1; k <= t.i2; k++) {
    // Working from the whole index k, not by repeated addition, keeps rounding errors from piling
    // up.
    double v = t.inc > 0 ? k * t.inc : k / -t.inc;
    if (v == 0) v = 0;  // no "-0"
    out.push_back({float(y.unit(v)), v, FormatFloatF(v, d)});
  }
  return out;
}

scaled scale(const engine::Chart* c, bool dark) {
  scaled s;
  s.n = pointCount(c);
  if (s.n == 0) return s;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  auto feed = [&](double v) {
    // NaN and infinities do not move the range, but they keep their index in vals and ys so the
    // points stay aligned with xs.
    if (!finite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  const bool candle = c->Type == "candle";
  if (candle) {
    for (const auto& k : c->Candles) {
      feed(k.L);
      feed(k.H);
    }
  } else {
    for (const auto& ser : c->Series)
      for (double v : ser.Points) feed(v);
  }
  if (lo == std::numeric_limits<double>::infinity()) return s;
  double pad = 0.08 * (hi - lo);
  // A flat chart still needs some height: all 100 gets a pad of 1, all 0 a pad of 0.5.
  if (pad == 0) pad = std::max(std::fabs(hi) * 0.01, 0.5);
  s.y = niceDomain(lo - pad, hi + pad);
  s.ticks = ticksOf(s.y);
  s.empty = false;
  if (candle) {
    s.xs = bandCentres(s.n);
    // Each band takes the middle 70% of its slot, around the matching centre in xs.
    for (int i = 0; i < s.n; i++) s.bands.push_back({float((i + 0.15) / s.n), float((i + 0.85) / s.n)});
    return s;
  }
  s.xs.resize(size_t(s.n));
  for (int i = 0; i < s.n; i++) s.xs[size_t(i)] = s.n == 1 ? 0.5f : float(double(i) / (s.n - 1));
  for (size_t k = 0; k < c->Series.size(); k++) {
    const engine::Series& ser = c->Series[k];
    if (ser.Points.empty()) continue;
    seriesLine line;
    // k counts skipped series too, and the palette repeats after four.
    line.color = adaptAccentColor(dark, colortheme::Parse(ser.Color).value_or(seriesPalette[k % 4]));
    line.vals = ser.Points;
    const size_t len = ser.Points.size();
    for (size_t j = 0; j < len; j++) {
      // Positions span this series' own length, so 2 points beside a series of 5 still run from 0
      // to 1.
      line.xs.push_back(len == 1 ? 0.5f : float(double(j) / double(len - 1)));
      line.ys.push_back(float(s.y.unit(ser.Points[j])));
    }
    line.name = ser.Name;
    line.dashed = ser.Dashed;
    s.series.push_back(std::move(line));
  }
  return s;
}

std::vector<float> xsFor(const engine::Chart* c, std::string_view style, const scaled& s) {
  if (c && c->Type != "candle" && (style == "bar" || style == "stripe")) return bandCentres(s.n);
  return s.xs;
}

std::vector<tick> axisTicks(const std::vector<float>& xs, const std::vector<std::string>& labels, int count) {
  std::vector<tick> out;
  const size_t len = xs.size();
  if (len == 0 || len != labels.size()) return out;
  const size_t step = std::max<size_t>(1, count > 1 ? (len - 1) / size_t(count - 1) : len);
  std::vector<size_t> idx;
  for (size_t i = 0; i < len; i += step) idx.push_back(i);
  if (idx.back() != len - 1) {
    // The last position must have a tick. It replaces the previous one when that is within half a
    // step, else it is added, so the result can exceed count by one.
    if (len - 1 - idx.back() <= step / 2) idx.back() = len - 1;
    else idx.push_back(len - 1);
  }
  for (size_t i : idx) out.push_back({xs[i], 0, labels[i]});
  return out;
}

std::vector<tick> fittedAxisTicks(const std::vector<float>& xs, const std::vector<std::string>& labels, int count,
                                  float strip, float gap, const std::function<float(const std::string&)>& width) {
  std::vector<tick> out = axisTicks(xs, labels, count);
  if (strip <= 0) return out;
  auto fits = [&](const std::vector<tick>& ts) {
    float end = -1e9f;
    for (const tick& t : ts) {
      const float w = width(t.label), x = t.pos * strip;
      // On a strip of 100, labels 20 wide cover 0..20 at position 0, 40..60 at 0.5 and 80..100 at
      // 1.
      const float left = t.pos <= 0.001f ? x : t.pos >= 0.999f ? x - w : x - w / 2;
      if (left < end + gap) return false;
      end = left + w;
    }
    return true;
  };
  for (int c = count - 1; c >= 2 && !fits(out); c--) out = axisTicks(xs, labels, c);
  // When no smaller count fits, the two ends stay even if they overlap.
  if (!fits(out) && out.size() > 2) out = {out.front(), out.back()};
  return out;
}

std::string formatValue(double v, const linearScale& y) {
  if (std::fabs(y.high - y.low) >= 100) return format("%.0f", v);
  if (std::fabs(v) >= 10) return format("%.2f", v);
  return format("%.4f", v);
}

std::string normStyle(const engine::Chart* c, std::string_view style) {
  const std::string_view type = c ? std::string_view(c->Type) : std::string_view();
  if (type == "candle") {
    for (std::string_view k : {"bar", "ohlc", "close", "candle", "hollow"})
      if (style == k) return std::string(style);
    return "candle";
  }
  for (std::string_view k : {"bar", "dot", "line", "step", "area", "grid", "pixel", "stripe"})
    if (style == k) return std::string(style);
  return type == "dot" ? "dot" : "line";
}

}  // namespace vf::render

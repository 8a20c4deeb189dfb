#pragma once
// The numeric core of every plotted chart: a chart record turned into
// geometry in a unit square (x 0..1 left to right, y 0..1 bottom to top).
// A painter maps a unit point (x, y) into the plot rectangle (X, Y, W, H) as
// (X + x*W, Y + (1 - y)*H). Pure functions; rebuilt every frame.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/types.h"

namespace vf::render {

// The four default series colours.
inline constexpr ui::Color seriesPalette[4] = {ui::Color::Hex(0x23537A), ui::Color::Hex(0xC26D2D),
                                               ui::Color::Hex(0x2A7B62), ui::Color::Hex(0x8B6B3F)};

struct linearScale {
  double low = 0, high = 0;
  // (v - low) / (high - low), unclamped; 0.5 when the domain is one value.
  double unit(double v) const { return low == high ? 0.5 : (v - low) / (high - low); }
};

struct tick {
  float pos = 0;  // unit position
  double value = 0;
  std::string label;
};

struct span {
  float lo = 0, hi = 0;
};

struct seriesLine {
  std::string name;
  ui::Color color;  // adapted to the theme
  std::vector<double> vals;
  std::vector<float> xs, ys;
  bool dashed = false;
};

struct scaled {
  int n = 0;
  bool empty = true;
  linearScale y;
  std::vector<tick> ticks;
  std::vector<float> xs;
  std::vector<span> bands;  // candle charts only
  std::vector<seriesLine> series;
};

// Candles for "candle", the longest series of the first panel for "panels"
// with panels, else the longest series; 0 without a chart.
int pointCount(const engine::Chart* c);
scaled scale(const engine::Chart* c, bool dark);
// Band centres for the "bar" and "stripe" styles of non-candle charts, else s.xs.
std::vector<float> xsFor(const engine::Chart* c, std::string_view style, const scaled& s);
// Up to about count x-axis ticks over the positions; none when the label
// count differs from the position count.
std::vector<tick> axisTicks(const std::vector<float>& xs, const std::vector<std::string>& labels, int count);
// At most count ticks whose labels (each as wide as width gives it, end
// labels opening inward) keep gap apart on a strip this wide; fewer ticks
// until they do, never fewer than the two ends.
std::vector<tick> fittedAxisTicks(const std::vector<float>& xs, const std::vector<std::string>& labels, int count,
                                  float strip, float gap, const std::function<float(const std::string&)>& width);
// The crosshair's number: no decimals over a domain of 100 or more, else 2
// from 10 up, else 4.
std::string formatValue(double v, const linearScale& y);
// The plot style a chart draws in: unknown styles fall back by chart type.
std::string normStyle(const engine::Chart* c, std::string_view style);

// The D3 "nice" procedure for 4 ticks, and the ticks of a domain; exposed
// for tests.
linearScale niceDomain(double lo, double hi);
std::vector<tick> ticksOf(const linearScale& y);

}  // namespace vf::render

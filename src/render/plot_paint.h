#pragma once
// The painters of the plot styles. Pure drawing routines: given a painter,
// the rectangle to fill, the chart and its unit geometry, they draw one
// frame's series or candles and keep nothing.

#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/painter.h"
#include "look/palette.h"
#include "render/scale.h"

namespace vf::render {

// A rise is red and a fall green, whatever the theme.
inline constexpr ui::Color candleUp = ui::Color::Hex(0xC53D3D);
inline constexpr ui::Color candleDown = ui::Color::Hex(0x1F7A5A);

enum class Curve : uint8_t { Straight, Monotone, Step };

// Draws the series (or candles) of c in the normalised style at the x
// positions xs; spark marks the small-card form (only "grid" differs).
void paint(ui::Painter& p, const engine::Chart& c, std::string_view style, const std::vector<float>& xs, bool spark,
           ui::Rect r, const scaled& s, ui::Color accent, const palette& pal);
// The dashed line at the last value of the first series (full charts).
void lastPriceLine(ui::Painter& p, const engine::Chart& c, ui::Rect r, const scaled& s);

enum class Fill : uint8_t { None, Gradient };
void drawLines(ui::Painter& p, ui::Rect r, const std::vector<seriesLine>& lines, Fill fill, Curve curve);
void drawDots(ui::Painter& p, ui::Rect r, const std::vector<seriesLine>& lines);
enum class BarLook : uint8_t { Plain, Striped };
void drawBars(ui::Painter& p, ui::Rect r, const std::vector<seriesLine>& lines, int n, BarLook look);
void drawPixels(ui::Painter& p, ui::Rect r, const std::vector<seriesLine>& lines);
void drawGridLine(ui::Painter& p, ui::Rect r, const std::vector<seriesLine>& lines, const std::vector<float>& xs,
                  bool spark, const palette& pal);
void drawCloseBars(ui::Painter& p, ui::Rect r, const engine::Chart& c, const scaled& s);
void drawCandles(ui::Painter& p, ui::Rect r, const engine::Chart& c, const scaled& s);
void drawHollowCandles(ui::Painter& p, ui::Rect r, const engine::Chart& c, const scaled& s);
void drawOHLC(ui::Painter& p, ui::Rect r, const engine::Chart& c, const scaled& s);
void drawDashed(ui::Painter& p, const std::vector<ui::Point>& pts, ui::Color color);
seriesLine closeLine(const engine::Chart& c, const scaled& s, ui::Color accent);
// The path through the points in the given curve (pixels).
ui::Path curvePath(const std::vector<ui::Point>& pts, Curve curve);

}  // namespace vf::render

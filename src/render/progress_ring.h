#pragma once
// Progress rings: one ring per item side by side, or all items as nested
// rings in one disc with a legend beside it; plain arcs (solid or a sweep
// gradient, butt or round ends, a second lap above 100 %) or LED dot rings.
// Views run on the interface thread and keep nothing between frames.

#include <optional>
#include <string>
#include <utility>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf::render {

inline constexpr ui::Color ringPalette[5] = {ui::Color::Hex(0xF43F5E), ui::Color::Hex(0x84CC16),
                                             ui::Color::Hex(0x22D3EE), ui::Color::Hex(0xF59E0B),
                                             ui::Color::Hex(0x8B5CF6)};

// The resolved ring style of a chart.
struct ringStyle {
  bool concentric = false;
  float size = 0;       // 32..200, or 0: the caller's diameter
  float thick = 0.11f;  // thickness as a fraction of the diameter
  bool butt = false;
  bool solid = false;
  bool matrix = false;
  std::string track = "tint";
  std::string center = "percent";
  ui::Align align = ui::Align::Start;
};
ringStyle ringStyleOf(const engine::Chart* chart);

// (start colour, end colour) of the item at index i.
std::pair<ui::Color, ui::Color> ringColors(const ringStyle& s, const palette& p, const engine::Progress& item, size_t i);
// The track of a plain ring, or none.
std::optional<ui::Color> ringTrack(const ringStyle& s, const palette& p, ui::Color end);
// The centre text: none, the value, or the percent (not capped).
std::string ringCenter(const ringStyle& s, const engine::Progress& item);

// An arc from 12 o'clock clockwise: four cubic quarters, not closed.
ui::Path circleFromTop(float cx, float cy, float r);
// A ring of the radius and thickness at pct percent; above 100 a second lap.
void ringArc(ui::Painter& p, bool hasTrack, float cx, float cy, float radius, float thickness, double pct,
             ui::Color start, ui::Color end, ui::Color track, const ringStyle& s);
void ringLap(ui::Painter& p, bool second, float cx, float cy, float radius, float thickness, double fraction,
             ui::Color start, ui::Color end, const ringStyle& s);

// A card's or page's chosen fill ("solid", "matrix", "gradient") set on a
// copy of the chart's ring style; any other choice leaves the chart as it is.
engine::Chart applyRingStyleOverride(engine::Chart chart, std::string_view style);

// The rings of a chart's progress items. width is the caller's space (0:
// unknown), diameter the default ring diameter; limit 0 shows every item.
void progressRingView(ui::Frame& f, const engine::Chart* chart, int limit, float width, float diameter);

}  // namespace vf::render

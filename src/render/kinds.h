#pragma once
// The chart types not drawn on axes: quota gauge, bar list, combo with rings,
// heat grid and panels (their views are reached through chartWith and
// SparkStyled), the ring painter they share, the amount format and the
// summary tiles of gauge and bar-list charts.

#include <optional>
#include <string>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/painter.h"
#include "internal/ui/ui.h"
#include "look/palette.h"
#include "render/stats.h"

namespace vf::render {

struct remainingAmount {
  double left = 0;      // limit - used
  double fraction = 0;  // left / limit, limited to 0..1
};
// Both 0 without a gauge or with a limit of 0 or less.
remainingAmount remaining(const engine::Gauge* g);
// 1234, 12.3K, 1.5M, 2.5B, 99.50; the sign is kept.
std::string formatAmount(double x);
// The state colour of a remaining fraction: up (red) to 0.1, warn to 0.3, else down.
ui::Color gaugeColor(double fraction, const palette& p);
// A ring centred in r split at 12 o'clock: fraction in fill, the rest in track.
void donut(ui::Painter& p, ui::Rect r, double fraction, ui::Color fill, ui::Color track);
// Ring size of each ring in a row of a combo chart's rings.
void ringsView(ui::Frame& f, const std::vector<engine::Ring>& rings, float size);

// The tiles of a gauge or bar-list chart; none for other charts.
std::optional<std::vector<tileData>> kindTileList(const engine::Chart* c, const palette& p);
// Shows those tiles (2 columns compact, else 4) and returns true, or returns
// false so that the caller shows its general summaries.
bool kindTiles(ui::Frame& f, const engine::Chart* c, const pageInfo& page);

}  // namespace vf::render

#pragma once
// The LED contribution grid: one dot per day, seven rows (weekdays) and one
// column per week, brightness by the day's value, with a status line and a
// scale below. On the full page a click selects a day (the caller owns the
// selection) and a second click on it clears it. Interface thread only.

#include <cstddef>
#include <optional>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"

namespace vf::render {

// The cell under a point of a grid box (measured from the box's top-left
// corner), among columns x 7 positions and `cells` kept cells; none outside.
std::optional<int> contribCellAt(ui::Point at, ui::Size box, int columns, size_t cells);

// What the grid paints: the kept cells (the last weeks x 7), in columns of
// seven days.
struct matrixContribGrid {
  size_t first = 0;            // index of the first kept cell in the record
  std::vector<double> values;  // the kept cells' values
  int columns = 0;
  double max = 1;
  ui::Color color;             // adapted; also the scale's swatches
  bool recolour = false;       // not a hex colour and 8+ columns: a new colour every four weeks
  int selected = -1;           // index among the kept cells
};
matrixContribGrid matrixContribGridOf(const engine::ContribSpec& spec, bool full);
void paintMatrixContrib(ui::Painter& p, const matrixContribGrid& g, ui::Rect box);

// The grid of a contribution spec whose Style is "matrix". selected is the
// caller's cell index (-1 none); null means no selection and no clicks.
// Returns true when a click changed *selected this frame.
bool matrixContribView(ui::Frame& f, const engine::ContribSpec* spec, int* selected, bool full);

}  // namespace vf::render

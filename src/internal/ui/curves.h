#pragma once
// Paths through a series of points, for charts.

#include <vector>

#include "internal/ui/painter.h"

namespace vf::ui {

// The polyline through the points.
Path PolylinePath(const std::vector<Point>& pts);
// A smooth path through the points, monotone in x: between two points it
// never overshoots either (two points give the straight segment).
Path MonotonePath(const std::vector<Point>& pts);

}  // namespace vf::ui

#pragma once
// Point inspection on the full page: the point count of a chart, the point
// the headline shows, the headline text, the detail line of one point, the
// chart with hidden series taken out, and the legend that hides them.
// Views and pure functions; interface thread.

#include <optional>
#include <set>
#include <string>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Candles for "candle"; the longest series of the first panel for "panels"
// with panels; else the longest series; 0 without a chart.
int pointCount(const engine::Chart* c);
// The selected index when it is a point of the chart; else -1.
int hoveredIndex(const engine::Chart* c, const int* sel);
// The value at the inspected point ("%.2f"); else the result's big text.
std::string heroText(const int* sel, const engine::Result& r);
// The label and the series' values at point i.
void detailRow(ui::Frame& f, const engine::Chart& c, int i);
// A copy of c without the hidden series; c whole when that would leave none.
engine::Chart withoutHidden(const engine::Chart& c, const std::set<int>& hidden);
// Hides series i, or shows it again; the last visible series stays.
void toggleSeries(std::set<int>& hidden, int i, int seriesCount);
// The legend chips of a chart of two or more series (c as the script gave it).
void interactiveLegendRow(ui::Frame& f, app& a, const std::string& id, const engine::Chart* c);
// The point a page key moves to from sel among n points: Left, Right, Home,
// End, the first that was pressed; none without such a key or points.
std::optional<int> steppedIndex(ui::Frame& f, int sel, int n);

}  // namespace vf

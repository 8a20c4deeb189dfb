#pragma once
// The finishing steps Run applies to a decoded result, in this order.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/engine.h"

namespace vf::engine {

// Builds the candles of a candle chart that carries only ticks, grouped in
// the zone at zoneOffset (seconds east of UTC); keeps the last Limit of them
// and sets the labels and the first and last x label. Any other chart, and a
// candle chart that has candles or no ticks, is left as it is.
void finishChart(std::optional<Chart>& chart, int64_t zoneOffset);

// Fills the title (when empty), big value, subtitle, stats and layout (when
// absent) of a calendar result from the day of the run in the zone of in.Now.
void finishCalendar(engine::Result& r, const RenderInput& in);

// Groups ticks (in any order; equal times keep theirs) into candles of period
// seconds of the wall clock at zoneOffset: -1 a calendar month, 0 a day,
// 604800 a week from Monday. Gives one label per candle, printed from the
// bucket's local start.
std::pair<std::vector<std::string>, std::vector<Candle>> CandlesFrom(const std::vector<Point>& ticks,
                                                                     int64_t period, int64_t zoneOffset);

}  // namespace vf::engine

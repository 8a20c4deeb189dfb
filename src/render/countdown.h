#pragma once
// The times of the countdown widget: target texts read in a location, the
// days-hours-minutes left or gone, and the short text of a date range. Pure;
// the local zone is read through the C library (any thread).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/clock.h"
#include "render/location.h"

namespace vf::render {

// A target text: a base-10 integer (above 1e11 milliseconds, else seconds
// since the epoch); RFC 3339 with Z or an offset; or a wall time in loc as
// "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD". Surrounding
// blanks are ignored; none when nothing fits.
std::optional<Clock::time_point> parseTargetTime(std::string_view text, location loc);

struct countdownSpan {
  int64_t days = 0, hours = 0, minutes = 0;  // of the whole minutes between the two
  bool past = false;                         // the target lies before now
};
countdownSpan countdownParts(Clock::time_point now, Clock::time_point target);

// "2024 → 2025" for two 1 Januaries, "03-05 → 12-31" within a year, else
// "23.11 → 24.02"; the texts as given, joined by " → ", when either is not
// a date (with or without a time of day).
std::string shortDateRange(std::string_view start, std::string_view end);

}  // namespace vf::render

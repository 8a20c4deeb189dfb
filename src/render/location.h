#pragma once
// Where wall times are read and shown: the process's local zone (through the
// C library, so summer time is honoured) or UTC. Tests pass UTC, or set TZ
// for the local zone. Pure; any thread.

#include <chrono>
#include <cstdint>
#include <ctime>

#include "internal/base/clock.h"

namespace vf::render {

enum class location : uint8_t { Local, UTC };

// The wall clock of t in loc (whole seconds; tm_gmtoff set).
std::tm wallTime(Clock::time_point t, location loc);
// The instant of a wall time in loc; the zone's own rule decides summer time.
Clock::time_point fromWall(std::tm wall, location loc);
// The calendar date of t in loc.
std::chrono::year_month_day civilDate(Clock::time_point t, location loc);

}  // namespace vf::render

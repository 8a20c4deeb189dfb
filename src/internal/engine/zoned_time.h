#pragma once

#include <chrono>

namespace vf::engine {

// A point in time and the UTC offset of the zone it is read in (the time of a
// run: dates in templates and calendars are those of that zone).
struct ZonedTime {
  std::chrono::system_clock::time_point At;
  int Offset = 0;  // seconds east of UTC

  // The calendar date of the wall clock at Offset.
  std::chrono::year_month_day LocalDate() const {
    auto local = std::chrono::floor<std::chrono::seconds>(At) + std::chrono::seconds(Offset);
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(local));
  }
};

}  // namespace vf::engine

/*
 * Converts between instants and calendar fields in the local zone or UTC through the C library;
 * civilDate builds on wallTime, and fromWall goes the other way.
 */
#include "render/location.h"

namespace vf::render {

std::tm wallTime(Clock::time_point t, location loc) {
  // floor, not a cast: half a second before the epoch belongs to second -1, not 0.
  const std::time_t secs =
      std::time_t(std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
  std::tm tm{};
  if (loc == location::UTC) gmtime_r(&secs, &tm);
  else localtime_r(&secs, &tm);
  return tm;
}

Clock::time_point fromWall(std::tm wall, location loc) {
  // -1 lets mktime decide on summer time. wall is a copy, since the C calls normalise it in place.
  wall.tm_isdst = -1;
  const std::time_t t = loc == location::UTC ? timegm(&wall) : std::mktime(&wall);
  return Clock::time_point(std::chrono::seconds(t));
}

std::chrono::year_month_day civilDate(Clock::time_point t, location loc) {
  const std::tm tm = wallTime(t, loc);
  return std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900), std::chrono::month(unsigned(tm.tm_mon + 1)),
                                     std::chrono::day(unsigned(tm.tm_mday))};
}

}  // namespace vf::render

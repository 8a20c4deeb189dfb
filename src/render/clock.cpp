#include "render/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "internal/base/format.h"

namespace vf::render {

std::chrono::minutes zoneDuration(double offset) {
  if (std::isnan(offset)) return std::chrono::minutes(0);
  // clamped to a day either way: a larger offset names no zone and would overflow
  if (std::fabs(offset) > 14) return std::chrono::minutes(int64_t(std::clamp(std::trunc(offset), -1440.0, 1440.0)));
  return std::chrono::minutes(int64_t(std::round(offset * 60)));
}

std::string shortZoneOffsetLabel(double offset) {
  const int64_t m = zoneDuration(offset).count(), a = std::llabs(m);
  const char* sign = m < 0 ? "-" : "+";
  if (a % 60 != 0) return format("%s%d:%02d", sign, a / 60, a % 60);
  return format("%s%d", sign, a / 60);
}

std::string zoneOffsetLabel(double offset) { return "UTC" + shortZoneOffsetLabel(offset); }

}  // namespace vf::render

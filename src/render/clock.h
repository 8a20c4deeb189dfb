#pragma once
// The time-zone offsets of the clock widget's zones: an offset as a
// duration and its labels. Pure; any thread.

#include <chrono>
#include <string>

namespace vf::render {

// An offset above 14 in size is minutes (fraction dropped); otherwise hours,
// rounded half away from zero to whole minutes.
std::chrono::minutes zoneDuration(double offset);
// "UTC+8", "UTC+5:30", "UTC-3:30", "UTC+0".
std::string zoneOffsetLabel(double offset);
// The same without "UTC": "+5:30".
std::string shortZoneOffsetLabel(double offset);

}  // namespace vf::render

// Zone offsets: hours or minutes, and their labels.
#include <gtest/gtest.h>

#include <limits>

#include "render/clock.h"

namespace vf::render {
namespace {

TEST(Clock, ZoneOffsetsAndLabels) {
  struct Case {
    double offset;
    int64_t minutes;
    const char *label, *shortLabel;
  };
  for (const Case& c : std::vector<Case>{
           {8, 480, "UTC+8", "+8"},
           {5.5, 330, "UTC+5:30", "+5:30"},
           {-3.5, -210, "UTC-3:30", "-3:30"},
           {0, 0, "UTC+0", "+0"},
           {330, 330, "UTC+5:30", "+5:30"},  // above 14: minutes
           {15, 15, "UTC+0:15", "+0:15"},
           {14, 840, "UTC+14", "+14"},       // 14 itself is hours
           {-14.9, -14, "UTC-0:14", "-0:14"},  // minutes, fraction dropped
           {5.758, 345, "UTC+5:45", "+5:45"},  // hours rounded to whole minutes
           {1e300, 1440, "UTC+24", "+24"},
           {std::numeric_limits<double>::quiet_NaN(), 0, "UTC+0", "+0"},
       }) {
    EXPECT_EQ(zoneDuration(c.offset).count(), c.minutes) << c.offset;
    EXPECT_EQ(zoneOffsetLabel(c.offset), c.label) << c.offset;
    EXPECT_EQ(shortZoneOffsetLabel(c.offset), c.shortLabel) << c.offset;
  }
}

}  // namespace
}  // namespace vf::render

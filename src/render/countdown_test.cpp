// Target times, the parts of a countdown and short date ranges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "render/countdown.h"

namespace vf::render {
namespace {

// t must hold a value; it is dereferenced without a test.
int64_t secondsOf(std::optional<Clock::time_point> t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
}

// Runs accepted and refused texts through one table, in which an empty at means that the text must
// not read. Several rows spell the same instant, 1709604000, in different forms, so a slip in one
// reader shows up against the others.
TEST(Countdown, TargetTimesInUtc) {
  struct Case {
    const char* text;
    std::optional<int64_t> at;  // Unix seconds
  };
  for (const Case& c : std::vector<Case>{
           {"1700000000", 1700000000},            // seconds
           {" 1700000000000 ", 1700000000},       // milliseconds, blanks trimmed
           {"100000000000", std::nullopt},  // 1e11 is still seconds, beyond the clock's range
           {"100000000001", 100000000},     // above it milliseconds
           {"2024-03-05T10:00:00+08:00", 1709604000},  // the offset wins over the location
           {"2024-03-05T02:00:00.250Z", 1709604000},
           {"2024-03-05 02:00:00", 1709604000},
           {"2024-03-05 02:00", 1709604000},
           {"2024-02-29", 1709164800},
           {"", std::nullopt},
           {"2023-02-29", std::nullopt},
           {"2024-3-05", std::nullopt},
           {"2024-03-05T02:00:00", std::nullopt},  // RFC 3339 needs its zone
           {"2024-03-05 02:00:00 extra", std::nullopt},
           {"2024-03-05 24:00", std::nullopt},
           {"soon", std::nullopt},
       }) {
    const auto t = parseTargetTime(c.text, location::UTC);
    // ASSERT ends the test on a mismatch, so *c.at below is reached just when both sides hold a
    // value.
    ASSERT_EQ(t.has_value(), c.at.has_value()) << c.text;
    if (t) {
      EXPECT_EQ(secondsOf(t), *c.at) << c.text;
    }
  }
}

// Wall times in the local zone follow its summer time.
TEST(Countdown, TargetTimesInTheLocalZone) {
  const char* old = std::getenv("TZ");
  // Copied into a string because the setenv below may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take up the changed TZ before any wall time is converted.
  tzset();
  EXPECT_EQ(secondsOf(parseTargetTime("2024-01-15 12:00", location::Local)), 1705316400);  // +01:00
  EXPECT_EQ(secondsOf(parseTargetTime("2024-07-15 12:00", location::Local)), 1721037600);  // +02:00
  // The Z fixes the instant whatever the zone: it lies 7200 seconds after the same wall time read
  // at +02:00 above.
  EXPECT_EQ(secondsOf(parseTargetTime("2024-07-15T12:00:00Z", location::Local)), 1721044800);
  // A variable that was unset is removed again, since an empty TZ does not mean the same as none.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Shifts a fixed now by each d, so the results depend on the distance alone. The -59 row pins that
// past is set even when no whole minute has gone by, and the 0 row that the target's own instant
// is not yet past.
TEST(Countdown, PartsOfTheWholeMinutes) {
  const Clock::time_point now = FromUnixMs(1'700'000'000'000);
  using std::chrono::seconds;
  struct Case {
    seconds d;
    countdownSpan want;
  };
  for (const Case& c : std::vector<Case>{
           {seconds(20 * 60), {0, 0, 20, false}},
           {seconds(-10 * 60), {0, 0, 10, true}},
           {seconds(86400 + 2 * 3600 + 3 * 60 + 59), {1, 2, 3, false}},  // seconds are dropped
           {seconds(-59), {0, 0, 0, true}},
           {seconds(0), {0, 0, 0, false}},
       }) {
    const countdownSpan s = countdownParts(now, now + c.d);
    EXPECT_EQ(s.days, c.want.days) << c.d.count();
    EXPECT_EQ(s.hours, c.want.hours) << c.d.count();
    EXPECT_EQ(s.minutes, c.want.minutes) << c.d.count();
    EXPECT_EQ(s.past, c.want.past) << c.d.count();
  }
}

// Covers each output form, blanks and times of day in the input, a single 1 January, which does
// not give the years-only form, and a text that is no date and is passed through.
TEST(Countdown, ShortDateRanges) {
  struct Case {
    const char *start, *end, *want;
  };
  for (const Case& c : std::vector<Case>{
           {"2024-01-01", "2025-01-01", "2024 → 2025"},
           {"2024-03-05", " 2024-12-31 10:00 ", "03-05 → 12-31"},
           {"2023-11-02 08:00:00", "2024-02-01", "23.11 → 24.02"},
           {"2024-01-01", "2024-06-01", "01-01 → 06-01"},
           {"next week", "2024-06-01", "next week → 2024-06-01"},
       })
    EXPECT_EQ(shortDateRange(c.start, c.end), c.want) << c.start;
}

}  // namespace
}  // namespace vf::render

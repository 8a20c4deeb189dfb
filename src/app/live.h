#pragma once
// Live cards: scripts that run again every few seconds while someone looks.
// The checks are methods of the app; the marks are kept here.

#include <atomic>
#include <chrono>
#include <map>
#include <string>

#include "internal/base/clock.h"

namespace vf {

// Which live scripts were drawn lately and when each last ran. Interface
// thread, except on, which the live loop reads.
struct liveState {
  std::atomic<bool> on{false};  // a live script was marked seen since the last check
  std::map<std::string, Clock::time_point> seen;
  std::map<std::string, Clock::time_point> at;
};

// How long a live script counts as seen after it was last drawn.
inline constexpr std::chrono::seconds liveSeenFor{3};

// Whether a live run is due: drawn within the last 3 s, and never run or
// run at least interval ago.
bool liveDue(Clock::time_point now, Clock::time_point seen, Clock::time_point at,
             std::chrono::nanoseconds interval);

}  // namespace vf

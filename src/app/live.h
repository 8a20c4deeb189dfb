#pragma once
// Live cards: scripts that run again every few seconds while someone looks.
// The checks are methods of the app; the marks are kept here.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/context.h"

namespace vf {

// Which live scripts were drawn lately and when each last ran. Interface
// thread, except on, nextCheck, checks and wake, which the live loop reads.
struct liveState {
  std::atomic<bool> on{false};  // a live script was marked seen since the last check
  // Clock nanoseconds from which the loop posts a check again; 0: at its next
  // tick. Until then the loop sleeps, and without a live script seen it
  // sleeps until woken.
  std::atomic<int64_t> nextCheck{0};
  std::atomic<uint64_t> checks{0};  // checks done
  std::mutex wakeMu;                // guards wake
  CancelFunc wake;                  // ends the loop's present sleep
  std::map<std::string, Clock::time_point> seen;
  std::map<std::string, Clock::time_point> at;
  std::set<std::string> drawing;   // live scripts the main window's frame under way drew
  std::set<std::string> onScreen;  // live scripts the last finished frame drew
};

// How long a live script counts as seen after it was last drawn.
inline constexpr std::chrono::seconds liveSeenFor{3};

// Whether a live run is due: drawn within the last 3 s, and never run or
// run at least interval ago.
bool liveDue(Clock::time_point now, Clock::time_point seen, Clock::time_point at,
             std::chrono::nanoseconds interval);

}  // namespace vf

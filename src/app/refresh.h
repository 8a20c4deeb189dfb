#pragma once
// Refresh states: one per refresh key, shown for a while after they finish.
// The refreshes themselves are methods of the app. Plain values; interface
// thread only.

#include <chrono>
#include <cstdint>
#include <string>

#include "internal/base/clock.h"

namespace vf {

enum class refreshPhase : uint8_t {
  none = 0,
  running = 1,
  succeeded = 2,
  failed = 3,
};

// One refresh as the controls show it; a value copied in and out of the table.
struct refreshState {
  refreshPhase phase = refreshPhase::none;
  int64_t step = 0;   // steps finished; equals total once finished
  int64_t total = 0;  // at least 1
  Clock::time_point startedAt{};
  Clock::time_point doneAt{};  // zero while running
  std::string errMsg;             // failure message of a finished refresh
  std::string feedErr;         // first feed or command error of a manual refresh
  uint64_t gen = 0;            // the generation counter when last begun or finished
};

// How long a finished refresh stays visible.
inline constexpr std::chrono::milliseconds refreshShowOK{2200};
inline constexpr std::chrono::milliseconds refreshShowFailed{3500};
// How long a manual refresh may run: its feed and command steps stop then,
// and a refresh still running reads as none, so a run that never comes back
// cannot block the next refresh.
inline constexpr std::chrono::minutes refreshLimit{2};

}  // namespace vf

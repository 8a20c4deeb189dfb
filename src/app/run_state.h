#pragma once
// The records the application keeps per card: the run state of a run key and
// the snapshot a run takes of interface state, the cached metadata of a
// script, the refresh state of a refresh key, the live-card marks and the
// number ticks. Plain values; the application object owns them and touches
// them on the interface thread only (the live flag `on` excepted).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/spec/spec.h"

namespace vf {

// What a card shows for one run key. Created only by app::startState and
// owned by app::runs; gen identifies the state: a completion applies only
// while runs still holds a state with its gen under its key.
struct runState {
  bool loading = false;   // a run is under way and there is nothing earlier to show
  bool old = false;       // res is earlier content, not the outcome of this state's run
  bool updating = false;  // a run is under way while earlier content is shown
  engine::Result res;
  std::optional<Error> err;  // the error of the run whose outcome res is
  uint64_t gen = 0;
};

// The outcome of compiling a script and calling its meta once.
struct metaEntry {
  engine::Meta meta;
  std::optional<Error> err;
};

// What a run needs of interface state, copied by ensure when the run starts.
struct runSnapshot {
  engine::Meta meta;
  spec::Resolved resolved;            // the platforms and needs of meta
  std::vector<std::string> missing;   // needs that lack a grant
  std::vector<std::string> granted;   // needs the user granted
  std::map<std::string, std::string> vars;  // the script's stored variable values
  int64_t page = 0;                   // the card's pager index
  bool dark = false;
  std::string lang;                   // the interface language
};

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
  std::string errMsg;          // failure message of a finished refresh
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

// Live cards: which live scripts were drawn lately and when each last ran.
struct liveState {
  std::atomic<bool> on{false};  // a live script was marked seen since the last check
  std::map<std::string, Clock::time_point> seen;
  std::map<std::string, Clock::time_point> at;
};

// How long a live script counts as seen after it was last drawn.
inline constexpr std::chrono::seconds liveSeenFor{3};

}  // namespace vf

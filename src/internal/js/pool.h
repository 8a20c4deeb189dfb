#pragma once
// Inside js only: how the runtimes share isolates, for tests.

#include <chrono>
#include <cstddef>

namespace vf::js::detail {

struct PoolStats {
  size_t Created = 0;  // isolates made since the process started
  size_t Idle = 0;     // isolates waiting for a runtime
  size_t KeptPageBytes = 0;  // freed heap pages kept mapped for the next contexts
};

PoolStats poolStats();

// How long an isolate may wait idle before it is disposed of: a burst of runs
// keeps reusing its isolates, a board at rest holds none of their heaps but
// one. The one last used lives for WarmLife: runs a minute apart (the minutely
// cards, a failing source's retries) then find an isolate, and making one and
// tearing it down again cost more than all the rest of such a run.
inline constexpr std::chrono::seconds IdleLife{10};
inline constexpr std::chrono::seconds WarmLife{75};
// At most this many isolates live WarmLife at once: runs due together at rest
// that needed a new isolate soon after one ran out its short life raise the
// count by one; each warm isolate that runs out its life lowers it by one.
inline constexpr size_t WarmMost = 4;

// Disposes of the isolates idle past their life; returns how many. Once only
// the warm ones are left, the freed heap pages kept for new contexts go back
// too. A platform task calls it when the next life is up.
size_t trimIdle(std::chrono::steady_clock::time_point now);

}  // namespace vf::js::detail

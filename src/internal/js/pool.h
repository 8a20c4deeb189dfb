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
// keeps reusing its isolates, a board at rest holds none of their heaps.
inline constexpr std::chrono::seconds IdleLife{10};

// Disposes of the isolates idle since before now - IdleLife; returns how
// many. A platform task calls it once the oldest idle isolate's life is up.
size_t trimIdle(std::chrono::steady_clock::time_point now);

}  // namespace vf::js::detail

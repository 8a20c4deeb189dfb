#pragma once
// A periodic tick on an injected clock for the background loops. Ticks that
// fall due while the caller is busy collapse into one that is taken at once;
// the ticks after it keep to the original grid, so a slow pass is never
// followed by a burst of catch-up passes.

#include <chrono>
#include <functional>

#include "internal/base/clock.h"
#include "internal/base/context.h"

namespace vf {

class ticker {
 public:
  // Waits until the clock reads `until`; false when the context ended first.
  using waitFunc = std::function<bool(const Context& ctx, Clock::time_point until)>;

  // The first tick is one period after now. wait empty: a real wait on ctx,
  // for a clock that moves by itself.
  ticker(Clock& clock, std::chrono::nanoseconds period, waitFunc wait = {});

  // Blocks until the next tick; false once ctx has ended.
  bool Next(const Context& ctx);
  // Blocks until the first tick at or after `at`, sleeping through the ticks
  // before it; false once ctx has ended, and then no tick was taken.
  bool NextAt(const Context& ctx, Clock::time_point at);
  // The grid time of the tick last taken (the latest one up to the clock
  // when missed ticks collapsed): a pass that keeps a period measures from
  // it, not from the moment it ran, or it would slip to the tick after.
  Clock::time_point Taken() const { return taken_; }

 private:
  Clock& clock_;
  std::chrono::nanoseconds period_;
  waitFunc wait_;
  Clock::time_point next_;
  Clock::time_point taken_{};
};

}  // namespace vf

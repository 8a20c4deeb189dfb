#include "app/ticker.h"

namespace vf {

ticker::ticker(Clock& clock, std::chrono::nanoseconds period, waitFunc wait)
    : clock_(clock), period_(period), wait_(std::move(wait)), next_(clock.Now() + period) {
  if (!wait_) {
    wait_ = [&clock = clock_](const Context& ctx, Clock::time_point until) {
      const auto left = until - clock.Now();
      return left <= Clock::time_point::duration::zero() ? !ctx.Done()
                                             : !ctx.WaitFor(std::chrono::duration_cast<Context::Clock::duration>(left));
    };
  }
}

bool ticker::Next(const Context& ctx) { return NextAt(ctx, next_); }

bool ticker::NextAt(const Context& ctx, Clock::time_point at) {
  if (ctx.Done()) return false;
  Clock::time_point tick = next_;
  if (at > tick) tick += period_ * ((at - tick + period_ - std::chrono::nanoseconds(1)) / period_);
  const Clock::time_point now = clock_.Now();
  if (now >= tick) {
    // One tick (however many were missed) is pending: take it now and skip
    // the rest of the grid up to now.
    taken_ = tick + period_ * ((now - tick) / period_);
    next_ = taken_ + period_;
    return true;
  }
  if (!wait_(ctx, tick)) return false;
  taken_ = tick;
  next_ = tick + period_;
  return true;
}

}  // namespace vf

/*
 * Supplies the system wall clock through one function-local static, built on the first call.
 */
#include "internal/base/clock.h"

namespace vf {

namespace {

class RealClock final : public Clock {
 public:
  time_point Now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace vf

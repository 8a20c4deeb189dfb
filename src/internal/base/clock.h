#pragma once
// An injectable clock: code with timing rules takes a Clock& so tests can
// move time by hand instead of sleeping.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace vf {

class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point Now() const = 0;
  // Unix milliseconds of Now().
  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  }
};

// The real wall clock; one shared instance.
Clock& SystemClock();

// A clock that moves only when told to. Thread-safe.
class FakeClock : public Clock {
 public:
  explicit FakeClock(time_point start = time_point(std::chrono::milliseconds(1'700'000'000'000)))
      : now_(start) {}
  time_point Now() const override {
    std::lock_guard lock(mu_);
    return now_;
  }
  void Advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mu_);
    now_ += std::chrono::duration_cast<time_point::duration>(d);
  }
  void Set(time_point t) {
    std::lock_guard lock(mu_);
    now_ = t;
  }

 private:
  mutable std::mutex mu_;  // guards now_
  time_point now_;
};

inline int64_t UnixMs(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
inline Clock::time_point FromUnixMs(int64_t ms) {
  return Clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace vf

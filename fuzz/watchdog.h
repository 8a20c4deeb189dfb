#pragma once
// A deadline for each call of a fuzz target that may run a script.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "internal/base/context.h"

namespace vf::fuzz {

// Cancels each call after half a second, so a looping script ends well below
// the fuzzer's timeout of 2 s, which is wall time and counts the isolate's
// teardown after the cut on a busy machine as well. One thread serves the
// whole run: a deadline context per call would leave an entry in the
// process's timer after the call, and libFuzzer then scans for leaks after
// every input.
class Watchdog {
 public:
  Context Start() {
    auto [ctx, cancel] = WithCancel(Context::Background());
    {
      std::lock_guard lock(mu_);
      cancel_ = std::move(cancel);
      at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    cv_.notify_one();
    return ctx;
  }
  void Stop() {
    std::lock_guard lock(mu_);
    cancel_ = nullptr;
    at_.reset();
  }

 private:
  void loop(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      if (!at_) {
        cv_.wait(lock, stop, [&] { return at_.has_value(); });
      } else if (!cv_.wait_until(lock, stop, *at_, [] { return false; }) && at_ &&
                 std::chrono::steady_clock::now() >= *at_) {
        if (cancel_) cancel_();
        at_.reset();
      }
    }
  }

  std::mutex mu_;  // guards cancel_ and at_
  std::condition_variable_any cv_;
  CancelFunc cancel_;
  std::optional<std::chrono::steady_clock::time_point> at_;
  std::jthread thread_{[this](std::stop_token st) { loop(st); }};
};

}  // namespace vf::fuzz

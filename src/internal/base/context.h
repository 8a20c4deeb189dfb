#pragma once
// vf::Context: cancellation and deadlines shared across threads, as in Go.
// A Context is a cheap handle; copies share one state. A child ends when its
// parent ends. Every blocking call takes `const Context& ctx` first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "internal/base/error.h"

namespace vf {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The root that is never cancelled and has no deadline.
  static Context Background();

  // True once cancelled or past its deadline.
  bool Done() const;
  // Canceled or DeadlineExceeded once done, else nothing.
  std::optional<Error> Err() const;
  // Err() as a Result, for VF_TRY at the top of loops.
  Result<void> Check() const;
  std::optional<Clock::time_point> Deadline() const;
  // Time left before the deadline (nullopt when there is none; zero when past).
  std::optional<Clock::duration> Remaining() const;

  // Blocks until done or `d` passed; returns true when done.
  bool WaitFor(Clock::duration d) const;
  // Blocks until done.
  void Wait() const;

  // Runs fn once, on the cancelling thread (or at once on this one when the
  // context is already done). Returns an id for RemoveHook.
  uint64_t OnDone(std::function<void()> fn) const;
  // Forgets a hook that has not run; returns false when it already ran.
  bool RemoveHook(uint64_t id) const;

  struct State;
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  const std::shared_ptr<State>& state() const { return s_; }

 private:
  std::shared_ptr<State> s_;
};

using CancelFunc = std::function<void()>;

// A child that ends when cancel() is called or the parent ends.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// A child that also ends at the deadline (or the parent's, if sooner).
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point at);
std::pair<Context, CancelFunc> WithTimeoutCancel(const Context& parent, Context::Clock::duration d);
// A child that ends after d; for a call that bounds one operation and lets
// the deadline clean up: `rt->Call(vf::WithTimeout(ctx, 3s), ...)`.
Context WithTimeout(const Context& parent, Context::Clock::duration d);

// The deadlines the process's timer still waits for: those of contexts that
// neither ended nor were dropped. For tests.
size_t PendingDeadlines();

// Cancels a context when the guard goes out of scope.
class CancelGuard {
 public:
  explicit CancelGuard(CancelFunc f) : f_(std::move(f)) {}
  ~CancelGuard() {
    if (f_) f_();
  }
  CancelGuard(const CancelGuard&) = delete;
  CancelGuard& operator=(const CancelGuard&) = delete;

 private:
  CancelFunc f_;
};

}  // namespace vf

/*
 * Runs each job on a detached thread, reusing an idle one where possible. run queues the job and
 * wakes the top waiter of the IdleStack or starts a thread; serve takes jobs until a wait times
 * out with the queue empty. One mutex guards the queue, the stack and the count, and is released
 * while a job runs.
 */
#include "internal/base/helpers.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace vf {

namespace {

class helpers {
 public:
  static helpers& get() {
    static helpers* h = new helpers;  // its idle threads outlive every static
    return *h;
  }

  void run(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(fn));
    // No helper waits: the job never queues behind a busy one.
    if (!idle_.WakeOne()) {
      ++threads_;
      std::thread([this] { serve(); }).detach();
    }
  }

  size_t threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

  size_t idle() {
    std::lock_guard lock(mu_);
    return idle_.Waiting();
  }

 private:
  void serve() {
    std::unique_lock lock(mu_);
    for (;;) {
      const auto until = std::chrono::steady_clock::now() + HelperLife;
      while (jobs_.empty()) {
        // A timeout alone does not end the helper: a job queued in the meantime is taken first.
        if (!idle_.Wait(lock, until) && jobs_.empty()) {
          --threads_;
          return;
        }
      }
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocked so that the job can itself call RunOnHelper without deadlock.
      lock.unlock();
      job();
      job = nullptr;  // its captures go before the next wait
      lock.lock();
    }
  }

  std::mutex mu_;  // guards everything below
  std::deque<std::function<void()>> jobs_;
  IdleStack idle_;      // helpers waiting for a job
  size_t threads_ = 0;  // helpers alive
};

}  // namespace

bool IdleStack::Wait(std::unique_lock<std::mutex>& lock, std::optional<std::chrono::steady_clock::time_point> until) {
  waiter w;
  waiting_.push_back(&w);
  // The flag, not the notification, decides, so a spurious wake-up just waits again.
  while (!w.woken) {
    if (!until) {
      w.cv.wait(lock);
    } else if (w.cv.wait_until(lock, *until) == std::cv_status::timeout) {
      break;
    }
  }
  // WakeOne has already removed a woken waiter; one that timed out must remove itself, or a
  // dangling pointer to this stack frame would stay behind.
  if (!w.woken) std::erase(waiting_, &w);
  return w.woken;
}

bool IdleStack::WakeOne() {
  if (waiting_.empty()) return false;
  waiter* w = waiting_.back();
  waiting_.pop_back();
  w->woken = true;
  // The waiter cannot return and destroy its cv yet, because it needs the mutex the caller holds.
  w->cv.notify_one();
  return true;
}

void IdleStack::WakeAll() {
  while (WakeOne()) {
  }
}

void RunOnHelper(std::function<void()> fn) { helpers::get().run(std::move(fn)); }

size_t HelperThreads() { return helpers::get().threads(); }

size_t IdleHelperThreads() { return helpers::get().idle(); }

}  // namespace vf

#pragma once
// Short blocking jobs (a fetch beside others) on threads kept between them:
// a job takes an idle helper when there is one, else a new thread, and a
// helper idle for HelperLife ends. At rest a thread made and ended per job
// costs more than the job.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vf {

inline constexpr std::chrono::seconds HelperLife{60};

// Runs fn on a helper thread and returns at once. fn must not throw.
void RunOnHelper(std::function<void()> fn);

// Helper threads alive now, idle or busy, and those of them idle. For tests.
size_t HelperThreads();
size_t IdleHelperThreads();

// The threads of a pool that wait for work, the one that began waiting last
// on top: it takes the next job. One thread stays warm (its stack, its
// allocator's arena, the caches) and the others sleep on, or end once idle
// for their life, instead of taking turns. Every call is made holding the
// mutex that guards the pool's queue.
class IdleStack {
 public:
  // Waits until woken by WakeOne or WakeAll, or until the time; true when woken.
  bool Wait(std::unique_lock<std::mutex>& lock,
            std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
  // Wakes the waiter on top; false when none waits.
  bool WakeOne();
  void WakeAll();
  size_t Waiting() const { return waiting_.size(); }

 private:
  struct waiter {
    std::condition_variable cv;
    bool woken = false;
  };
  std::vector<waiter*> waiting_;
};

}  // namespace vf

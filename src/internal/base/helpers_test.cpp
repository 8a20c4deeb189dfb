#include "internal/base/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vf {
namespace {

using namespace std::chrono_literals;

TEST(Helpers, JobsReuseIdleThreadsAndBlockedOnesGetTheirOwn) {
  const size_t before = HelperThreads();
  // One job after another, each posted once the last one's thread waits
  // again: that thread serves it.
  for (int i = 0; i < 20; ++i) {
    auto done = std::make_shared<std::promise<void>>();
    RunOnHelper([done] { done->set_value(); });
    done->get_future().wait();
    while (IdleHelperThreads() < HelperThreads()) std::this_thread::yield();
  }
  EXPECT_LE(HelperThreads(), std::max<size_t>(before, 1));

  // Jobs that wait for each other each get a thread: none queues behind a
  // blocked one.
  // (Shared with the jobs: they may still be returning when the test ends.)
  constexpr int n = 6;
  struct shared {
    std::latch all{n};
    std::atomic<int> ran{0};
    std::promise<void> finished;
  };
  auto s = std::make_shared<shared>();
  std::future<void> finished = s->finished.get_future();
  for (int i = 0; i < n; ++i) {
    RunOnHelper([s] {
      s->all.arrive_and_wait();
      if (++s->ran == n) s->finished.set_value();
    });
  }
  ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
  EXPECT_GE(HelperThreads(), size_t(n));
}

TEST(IdleStack, TheLastToWaitIsWokenFirstAndAnUnwokenWaitTimesOut) {
  std::mutex mu;
  IdleStack idle;
  int waiting = 0;        // guarded by mu
  std::vector<int> woke;  // guarded by mu
  auto until = [&](auto done) {
    for (;;) {
      {
        std::lock_guard lock(mu);
        if (done()) return;
      }
      std::this_thread::yield();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      std::unique_lock lock(mu);
      ++waiting;
      EXPECT_TRUE(idle.Wait(lock));
      woke.push_back(i);
    });
    until([&] { return waiting == i + 1; });  // on the stack before the next one comes
  }
  for (size_t i = 0; i < 3; ++i) {
    {
      std::lock_guard lock(mu);
      EXPECT_TRUE(idle.WakeOne());
    }
    until([&] { return woke.size() == i + 1; });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(woke, (std::vector<int>{2, 1, 0}));

  std::unique_lock lock(mu);
  EXPECT_FALSE(idle.WakeOne());
  EXPECT_FALSE(idle.Wait(lock, std::chrono::steady_clock::now() + 1ms));
  EXPECT_FALSE(idle.WakeOne()) << "a wait that timed out left the stack";
}

}  // namespace
}  // namespace vf

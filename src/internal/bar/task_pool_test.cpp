#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "internal/bar/bar_internal.h"

namespace vf::bar {
namespace {

// Work runs on at most `workers` threads; past the in-flight bound it is
// refused at once; ended workers are joined, so threads never pile up;
// Close drops what waits, waits for what runs and refuses later work.
TEST(TaskPoolTest, BoundedWorkersAndQueue) {
  TaskPool pool(2, 5);
  for (int i = 0; i < 40; ++i) {
    std::promise<void> done;
    auto ended = done.get_future();
    ASSERT_TRUE(pool.Submit([&done] { done.set_value(); }));
    ended.wait();
    EXPECT_LE(pool.Threads(), 3u) << "after task " << i;
  }

  TaskPool bounded(2, 5);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> atOnce = 0, most = 0;
  auto held = [&, released] {
    int now = ++atOnce;
    for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
    }
    released.wait();
    --atOnce;
  };
  // Both workers hold a task before the rest is queued: the bound counts
  // what runs and what waits, whatever the scheduler did.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(bounded.Submit(held)) << i;
  while (atOnce < 2) std::this_thread::yield();
  for (int i = 2; i < 5; ++i) ASSERT_TRUE(bounded.Submit(held)) << i;
  auto refused = bounded.Submit(held);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "too many tasks in flight (limit 5)");
  EXPECT_EQ(bounded.Threads(), 2u);
  release.set_value();
  // The queue drains: the pool takes work again.
  std::promise<void> last;
  auto lastDone = last.get_future();
  while (!bounded.Submit([&last] { last.set_value(); })) std::this_thread::yield();
  lastDone.wait();
  EXPECT_LE(most.load(), 2);

  TaskPool closing(2, 5);
  std::promise<void> hold;
  std::shared_future<void> holding = hold.get_future().share();
  std::atomic<bool> started = false;
  ASSERT_TRUE(closing.Submit([&, holding] { started = true; holding.wait(); }));
  ASSERT_TRUE(closing.Submit([&, holding] { started = true; holding.wait(); }));
  ASSERT_TRUE(closing.Submit([] {}));  // waits behind the two: dropped, or run before Close takes the queue
  while (!started) std::this_thread::yield();
  std::thread closer([&] { closing.Close(); });
  hold.set_value();
  closer.join();
  EXPECT_EQ(closing.Threads(), 0u);
  EXPECT_FALSE(closing.Submit([] {}));
}

// Under a real limit on threads, a pool that cannot start a worker fails that
// call and the process goes on; once threads can be had again, it works.
// Runs in a child process of its own, as a user the limit binds (it does not
// bind root).
TEST(TaskPoolTest, OutOfThreadsFailsTheCallNotTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) std::_Exit(3);
        rlimit was{};
        if (::getrlimit(RLIMIT_NPROC, &was) != 0) std::_Exit(4);
        rlimit none = was;
        none.rlim_cur = 1;  // this process alone
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(4);
        TaskPool pool(2, 4);
        auto r = pool.Submit([] {});
        if (r || !r.error().Message().starts_with("cannot start a task: ")) std::_Exit(5);
        if (pool.Threads() != 0) std::_Exit(6);
        if (::setrlimit(RLIMIT_NPROC, &was) != 0) std::_Exit(4);
        std::promise<void> ran;
        auto done = ran.get_future();
        if (!pool.Submit([&ran] { ran.set_value(); })) std::_Exit(7);
        done.wait();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vf::bar

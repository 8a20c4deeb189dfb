#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "internal/bar/bar_internal.h"

namespace vf::bar {
namespace {

// Tasks that ended are joined by the next start, so threads never pile up;
// JoinAll waits for the work in flight and refuses later starts.
TEST(TaskThreadsTest, EndedTasksAreJoinedByTheNextStart) {
  TaskThreads tasks;
  for (int i = 0; i < 40; ++i) {
    std::promise<void> done;
    auto ended = done.get_future();
    ASSERT_TRUE(tasks.Start([&done] { done.set_value(); }));
    ended.wait();
    // a task marks itself ended only after its work, so a loaded machine may
    // leave a few unjoined; without joining, all 40 would stay
    EXPECT_LE(tasks.Unjoined(), 8u) << "after task " << i;
  }

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tasks.Start([&, released] { released.wait(); ++ran; }));
  EXPECT_GE(tasks.Unjoined(), 3u);  // work in flight is never joined early
  std::thread closer([&] { tasks.JoinAll(); });
  release.set_value();
  closer.join();
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(tasks.Unjoined(), 0u);
  EXPECT_FALSE(tasks.Start([] {}));
}

}  // namespace
}  // namespace vf::bar

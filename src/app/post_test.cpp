#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "app/post.h"

namespace vf {
namespace {

TEST(UiLoop, BeforeStartEverythingRunsAtOnceInTheCaller) {
  uiLoop loop;
  const auto me = std::this_thread::get_id();
  std::vector<std::string> order;
  loop.background(
      [&](const Context&) {
        EXPECT_EQ(std::this_thread::get_id(), me);
        order.push_back("work");
        return 7;
      },
      [&](int v) {
        order.push_back("then " + std::to_string(v));
        loop.post([&] { order.push_back("post"); });
        order.push_back("after post");
      });
  EXPECT_EQ(order, (std::vector<std::string>{"work", "then 7", "post", "after post"}));
}

TEST(UiLoop, StartedPostsQueueInOrderOnTheInterfaceThread) {
  testing::ensureQt();
  int redraws = 0;
  std::vector<int> got;
  {
    uiLoop loop;
    loop.Start([&] { ++redraws; });
    const auto ui = std::this_thread::get_id();
    loop.spawn([&](const Context&) {
      for (int i = 0; i < 100; ++i) {
        loop.post([&, i] {
          EXPECT_EQ(std::this_thread::get_id(), ui);
          got.push_back(i);
        });
      }
    });
    loop.background([](const Context&) { return std::string("done"); },
                    [&](std::string s) { EXPECT_EQ(s, "done"); });
    ASSERT_TRUE(testing::pumpUntil([&] { return got.size() == 100 && loop.Running() == 0; }));
    QCoreApplication::processEvents();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
    EXPECT_GE(redraws, 101);

    // A task that waits on the loop's context ends when the loop goes.
    loop.spawn([](const Context& ctx) { ctx.Wait(); });
  }
}

}  // namespace
}  // namespace vf

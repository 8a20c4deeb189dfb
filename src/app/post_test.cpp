#include <atomic>
#include <mutex>
#include <set>
#include <string>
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

TEST(UiLoop, PooledJobsOneAtATimeKeepToOneWorker) {
  testing::ensureQt();
  uiLoop loop;
  loop.Start({});
  std::set<std::thread::id> threads;  // written by one job at a time
  for (int i = 0; i < 20; ++i) {
    bool done = false;
    loop.pooled(
        [&](const Context&) {
          threads.insert(std::this_thread::get_id());
          return 0;
        },
        [&](int) { done = true; });
    // Once nothing runs, the worker waits for the next job.
    ASSERT_TRUE(testing::pumpUntil([&] { return done && loop.Running() == 0; }));
  }
  EXPECT_EQ(threads.size(), 1u) << "idle workers take turns instead of the last one taking the next job";
}

TEST(UiLoop, PooledJobsShareAFixedSetOfWorkersAndQueuedOnesDieWithTheLoop) {
  testing::ensureQt();
  const size_t n = uiLoop::PoolSize();
  EXPECT_GE(n, 2u);
  EXPECT_LE(n, 8u);
  std::mutex mu;
  std::set<std::thread::id> threads;  // guarded by mu
  std::atomic<int> blocked{0}, queuedRan{0};
  {
    uiLoop loop;
    loop.Start({});
    const auto ui = std::this_thread::get_id();
    int done = 0;
    for (int i = 0; i < 100; ++i) {
      loop.pooled(
          [&, i](const Context&) {
            std::lock_guard lock(mu);
            threads.insert(std::this_thread::get_id());
            return i;
          },
          [&](int) {
            EXPECT_EQ(std::this_thread::get_id(), ui);
            ++done;
          });
    }
    ASSERT_TRUE(testing::pumpUntil([&] { return done == 100 && loop.Running() == 0; }));
    EXPECT_LE(threads.size(), n);
    EXPECT_FALSE(threads.contains(ui));

    // Every worker waits on the loop's context; more jobs queue behind them.
    for (size_t i = 0; i < n; ++i) {
      loop.pooled(
          [&](const Context& ctx) {
            ++blocked;
            ctx.Wait();
            return 0;
          },
          [](int) {});
    }
    for (int i = 0; i < 3; ++i) {
      loop.pooled(
          [&](const Context&) {
            ++queuedRan;
            return 0;
          },
          [](int) {});
    }
    ASSERT_TRUE(testing::pumpUntil([&] { return blocked == static_cast<int>(n); }));
    EXPECT_EQ(loop.Running(), n + 3);
  }  // cancels the running jobs, drops the queued ones, joins the workers
  EXPECT_EQ(queuedRan, 0);
}

// Runs that fall due together answer a few milliseconds apart: their
// changes draw one frame, once the last has answered, and an answer held up
// by a slow run waits AnswerWait at most.
TEST(UiLoop, AnswersOfRunsUnderWayTogetherDrawOnce) {
  testing::ensureQt();
  int redraws = 0;
  uiLoop loop;
  loop.Start([&] { ++redraws; });
  std::atomic<bool> release{false};
  int answered = 0;
  auto job = [&](bool held) {
    loop.pooled(
        [&, held](const Context&) {
          while (held && !release) std::this_thread::yield();
          return 0;
        },
        [&](int) {
          ++answered;
          loop.redrawAnswered();
        });
  };
  job(false);
  job(true);
  ASSERT_TRUE(testing::pumpUntil([&] { return answered == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(redraws, 0) << "drawn before the other run answered";
  release = true;
  ASSERT_TRUE(testing::pumpUntil([&] { return answered == 2; }));
  EXPECT_EQ(redraws, 1);

  // Alone, an answer draws at once.
  job(false);
  ASSERT_TRUE(testing::pumpUntil([&] { return answered == 3; }));
  EXPECT_EQ(redraws, 2);

  // Behind a run that does not answer, it draws after the wait.
  release = false;
  job(true);
  job(false);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(testing::pumpUntil([&] { return redraws == 3; }));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, uiLoop::AnswerWait * 9 / 10) << "a coarse timer may fire 5% early";
  EXPECT_EQ(answered, 4);
  release = true;
  ASSERT_TRUE(testing::pumpUntil([&] { return answered == 5 && loop.Running() == 0; }));
  EXPECT_EQ(redraws, 4);
}

}  // namespace
}  // namespace vf

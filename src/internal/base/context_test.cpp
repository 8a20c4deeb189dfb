/*
 * Exercises cancellation trees, deadlines, hooks and cleanup in Context against the real steady
 * clock and the process-wide timer thread. Cancelling runs hooks on the calling thread, so those
 * results are checked right after the call. Deadlines fire on the timer thread, so hook results
 * from there pass through a promise with a generous timeout.
 */
#include "internal/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace vf {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Err());
  EXPECT_TRUE(bg.Check());
  EXPECT_FALSE(bg.Deadline());
  EXPECT_FALSE(bg.WaitFor(1ms));
}

TEST(Context, CancelReachesDescendantsOnly) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  auto [grandchild, cancelGrandchild] = WithCancel(child);
  auto [sibling, cancelSibling] = WithCancel(parent);

  cancelSibling();
  EXPECT_TRUE(sibling.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(child.Done());

  // The parent's hooks finish the child, whose own hooks finish the grandchild, all before this
  // call returns.
  cancelParent();
  for (const Context* c : {&parent, &child, &grandchild}) {
    ASSERT_TRUE(c->Done());
    EXPECT_TRUE(Is(*c->Err(), Canceled));
    EXPECT_FALSE(c->Check());
  }
  // A child made from a context that has already ended starts ended.
  auto [late, cancelLate] = WithCancel(child);
  EXPECT_TRUE(late.Done());
  cancelChild();
  cancelGrandchild();
  cancelLate();
}

TEST(Context, DeadlineFiresAndIsInherited) {
  std::atomic<int> fired{0};
  std::promise<void> hookRan;
  auto [parent, cancel] = WithTimeoutCancel(Context::Background(), 30ms);
  CancelGuard guard(cancel);
  // A second set_value on the promise would throw, so only the first run sets it and the counter
  // records any repeat.
  parent.OnDone([&] {
    if (++fired == 1) hookRan.set_value();
  });
  auto [child, cancelChild] = WithDeadline(parent, Context::Clock::now() + 1h);
  EXPECT_EQ(child.Deadline(), parent.Deadline());  // the sooner one wins

  // The wait is cut to the inherited deadline, so this returns after about 30 ms, not 5 s.
  EXPECT_TRUE(child.WaitFor(5s));
  EXPECT_TRUE(Is(*parent.Err(), DeadlineExceeded));
  EXPECT_TRUE(Is(*child.Err(), DeadlineExceeded));  // not Canceled
  EXPECT_EQ(parent.Remaining(), Context::Clock::duration::zero());
  // The hook runs on the timer thread, after waiters wake.
  ASSERT_EQ(hookRan.get_future().wait_for(5s), std::future_status::ready);
  // finish() has already marked the state done, so this late cancel returns early and the count
  // stays at 1.
  cancel();
  EXPECT_EQ(fired.load(), 1);
  cancelChild();

  // A deadline already past ends the context during construction; it never enters the timer's
  // queue.
  Context past = WithTimeout(Context::Background(), -1ms);
  EXPECT_TRUE(past.Done());
  EXPECT_TRUE(Is(*past.Err(), DeadlineExceeded));
}

TEST(Context, HooksRunOnce) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int runs = 0;
  int removedRuns = 0;
  ctx.OnDone([&] { ++runs; });
  uint64_t removed = ctx.OnDone([&] { ++removedRuns; });
  EXPECT_TRUE(ctx.RemoveHook(removed));
  cancel();
  cancel();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(removedRuns, 0);

  int late = 0;
  // No hook is stored in this case, so the id is 0, which RemoveHook rejects.
  uint64_t id = ctx.OnDone([&] { ++late; });  // already done: runs at once
  EXPECT_EQ(late, 1);
  EXPECT_FALSE(ctx.RemoveHook(id));
}

TEST(Context, WaitForWakesOnCancel) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  EXPECT_FALSE(ctx.WaitFor(5ms));
  // The result is the same whether the cancel lands before or during the wait, because done is
  // tested before sleeping.
  std::jthread canceller([c = cancel] { c(); });
  EXPECT_TRUE(ctx.WaitFor(10s));
  ctx.Wait();
}

TEST(Context, DroppedChildLeavesNoHookInParent) {
  std::weak_ptr<Context::State> parentState;
  {
    auto [parent, cancel] = WithCancel(Context::Background());
    parentState = parent.state();
    uint64_t before = parent.OnDone([] {});
    { auto [child, cancelChild] = WithCancel(parent); }  // dropped, never cancelled
    // Hook ids count up, so the child's hook was before + 1.
    EXPECT_FALSE(parent.RemoveHook(before + 1));
    { Context t = WithTimeout(parent, 1h); }
    EXPECT_FALSE(parent.RemoveHook(before + 2));
  }
  // The cancel functions hold only weak references, so the last Context handle going out of scope
  // frees the state.
  EXPECT_TRUE(parentState.expired());  // no cycle through the hook list
}

TEST(Context, EndedContextsLeaveNoDeadlineWaiting) {
  // The queue is shared by the whole process, so counts are compared with a baseline.
  const size_t before = PendingDeadlines();
  {
    Context t = WithTimeout(Context::Background(), 1h);
    EXPECT_EQ(PendingDeadlines(), before + 1);
  }
  EXPECT_EQ(PendingDeadlines(), before) << "dropped";
  auto [c, cancel] = WithTimeoutCancel(Context::Background(), 1h);
  Context child = WithTimeout(c, 2h);  // its deadline is the parent's
  // Both entries share one time, so removal must tell them apart by state.
  EXPECT_EQ(PendingDeadlines(), before + 2);
  cancel();
  EXPECT_EQ(PendingDeadlines(), before) << "cancelled, with its child";

  // A deadline behind many dropped ones still fires, from the timer.
  for (int i = 0; i < 50; ++i) (void)WithTimeout(Context::Background(), 5ms + std::chrono::microseconds(i * 100));
  Context kept = WithTimeout(Context::Background(), 20ms);
  std::promise<void> fired;
  kept.OnDone([&] { fired.set_value(); });
  EXPECT_EQ(fired.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(Is(*kept.Err(), DeadlineExceeded));
  // The timer erases an entry before it runs the hooks, so the count is settled once the promise
  // is set.
  EXPECT_EQ(PendingDeadlines(), before);
}

}  // namespace
}  // namespace vf

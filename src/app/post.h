#pragma once
// The interface thread's queue and the background tasks that feed it.
//
// Before Start the loop is immediate: post runs its function at once in the
// caller and background runs the work and then its completion in the caller
// (the start-up phase, and headless use without an event loop). After Start
// post queues onto the Qt event loop of the thread that called Start (the
// interface thread), in order, and asks for a redraw after each function ran.
//
// THREAD SAFETY: post and spawn may be called from any thread once started;
// Start, Queued and the destructor belong to the interface thread. Tasks get
// the loop's context, which ends when the loop is destroyed; the destructor
// then joins every task before it returns, so a task may borrow whatever its
// owner destroys after the loop.

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "internal/base/context.h"

class QObject;

namespace vf {

class uiLoop {
 public:
  uiLoop();
  ~uiLoop();
  uiLoop(const uiLoop&) = delete;
  uiLoop& operator=(const uiLoop&) = delete;

  // From now on post queues onto this thread's Qt event loop (a
  // QCoreApplication must exist) and calls redraw (may be empty) after each
  // posted function. Interface thread.
  void Start(std::function<void()> redraw);
  // Whether post queues (true after Start).
  bool Queued() const { return target_ != nullptr; }

  // Runs fn on the interface thread: queued after Start, else at once.
  void post(std::function<void()> fn);

  // Calls fn on the interface thread after d; only once started (nothing
  // happens before). The timer dies with the loop.
  void after(std::chrono::milliseconds d, std::function<void()> fn);

  // Runs task on a background thread of its own (at once in the caller
  // before Start). The thread is joined by the destructor at the latest.
  void spawn(std::function<void(const Context&)> task);

  // Runs work on a background task and posts then with its outcome. work
  // receives the loop's context and must capture copies only; then runs on
  // the interface thread and must check that its answer is still wanted.
  template <class Work, class Then>
  void background(Work work, Then then) {
    spawn([this, work = std::move(work), then = std::move(then)](const Context& ctx) mutable {
      using R = std::invoke_result_t<Work&, const Context&>;
      auto out = std::make_shared<R>(work(ctx));
      post([then = std::move(then), out]() mutable { then(std::move(*out)); });
    });
  }

  // Background tasks that have not yet returned. Any thread.
  size_t Running();

  // Ends with the loop; for long-running tasks (loops) that must stop.
  const Context& ctx() const { return ctx_; }

 private:
  struct task {
    bool done = false;    // guarded by tasksMu_
    std::jthread thread;  // declared last: joined before the rest goes
  };
  explicit uiLoop(std::pair<Context, CancelFunc> root);
  void reapLocked();

  Context ctx_;
  CancelFunc cancel_;
  std::function<void()> redraw_;
  std::unique_ptr<QObject> target_;  // lives on the interface thread; null before Start
  std::mutex tasksMu_;               // guards tasks_
  std::list<task> tasks_;
};

}  // namespace vf

#pragma once
// The interface thread's queue and the background tasks that feed it.
//
// Before Start the loop is immediate: post runs its function at once in the
// caller and background runs the work and then its completion in the caller
// (the start-up phase, and headless use without an event loop). After Start
// post queues onto the Qt event loop of the thread that called Start (the
// interface thread), in order, and asks for a redraw after each function ran;
// postQuiet queues without the redraw, for background work that often
// changes nothing on screen (periodic checks, script runs): its function
// calls redraw when it did change what is shown.
//
// Script runs go to a fixed pool of workers (started with the first job)
// instead of a thread each: a board of many cards queues its runs there.
//
// THREAD SAFETY: post, spawn and pooled may be called from any thread once started;
// Start, Queued and the destructor belong to the interface thread. Tasks get
// the loop's context, which ends when the loop is destroyed; the destructor
// then joins every task before it returns, so a task may borrow whatever its
// owner destroys after the loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/helpers.h"

class QObject;
class QTimer;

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
  // As post, without the redraw after fn.
  void postQuiet(std::function<void()> fn);
  // Asks for a redraw; nothing before Start. Interface thread.
  void redraw();
  // Asks for a redraw once every pooled job asked for so far has answered,
  // or AnswerWait after this call at the latest: runs that fall due
  // together draw one frame, not one each. Interface thread.
  void redrawAnswered();
  static constexpr std::chrono::milliseconds AnswerWait{100};
  // Posted functions and timers run on the interface thread since Start.
  // Interface thread.
  uint64_t Wakes() const { return wakes_; }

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
    spawn(answered(std::move(work), std::move(then)));
  }
  // As background, posting then quietly: then calls redraw when its answer
  // changes what is shown.
  template <class Work, class Then>
  void backgroundQuiet(Work work, Then then) {
    spawn(answered(std::move(work), std::move(then), true));
  }

  // As background, but work runs on the loop's fixed pool, queued while
  // every worker is busy, and then is posted quietly (it calls redraw when
  // its answer changes what is shown). For short jobs (script runs) that
  // never wait on the user or on another job; anything that may block for
  // long goes to background. Jobs still queued when the loop goes are dropped.
  template <class Work, class Then>
  void pooled(Work work, Then then) {
    answersDue_.fetch_add(1, std::memory_order_relaxed);
    enqueue(answered(std::move(work), std::move(then), true, true));
  }

  // Workers of the pool at most: between 2 and 8, from the hardware's threads.
  static size_t PoolSize();

  // Background tasks and pooled jobs that have not yet returned. Any thread.
  size_t Running();

  // Ends with the loop; for long-running tasks (loops) that must stop.
  const Context& ctx() const { return ctx_; }

 private:
  struct task {
    bool done = false;    // guarded by tasksMu_
    std::jthread thread;  // declared last: joined before the rest goes
  };
  explicit uiLoop(std::pair<Context, CancelFunc> root);
  // A task that runs work and posts then with its outcome; a pooled job's
  // answer counts off answersDue_ before its then runs.
  template <class Work, class Then>
  std::function<void(const Context&)> answered(Work work, Then then, bool quiet = false, bool pooled = false) {
    return [this, work = std::move(work), then = std::move(then), quiet, pooled](const Context& ctx) mutable {
      using R = std::invoke_result_t<Work&, const Context&>;
      auto out = std::make_shared<R>(work(ctx));
      queue(
          [this, then = std::move(then), out, pooled]() mutable {
            if (pooled) answersDue_.fetch_sub(1, std::memory_order_relaxed);
            then(std::move(*out));
            if (pooled) payOwedRedraw();
          },
          !quiet);
    };
  }
  // Draws a redraw owed by redrawAnswered once no pooled answer is due.
  void payOwedRedraw();
  void queue(std::function<void()> fn, bool redraw);
  void reapLocked();
  void enqueue(std::function<void(const Context&)> job);
  void serve();

  Context ctx_;
  CancelFunc cancel_;
  std::function<void()> redraw_;
  uint64_t wakes_ = 0;  // interface thread
  std::atomic<size_t> answersDue_{0};  // pooled jobs whose answer has not run
  bool owed_ = false;                  // interface thread: a redraw waits for answers
  QTimer* owedTimer_ = nullptr;        // owned by target_: AnswerWait after the first owed one
  std::unique_ptr<QObject> target_;  // lives on the interface thread; null before Start
  std::mutex tasksMu_;               // guards tasks_
  std::list<task> tasks_;
  std::mutex poolMu_;  // guards the pool's state below
  IdleStack idle_;  // workers waiting for a job
  std::deque<std::function<void(const Context&)>> jobs_;
  size_t busy_ = 0;  // jobs taken by a worker and not returned
  bool closing_ = false;
  std::vector<std::jthread> workers_;  // started as jobs find every one busy; joined by the destructor
};

}  // namespace vf

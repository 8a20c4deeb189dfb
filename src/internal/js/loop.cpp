/*
 * Runs jobs and timers for one script runtime on a single thread. Posted jobs and timers, set by
 * the host or by scripts through the setTimeout family, are queued under mu and wake the thread;
 * it takes one at a time and runs it without holding mu, so a job may itself queue more. Work
 * queued before Start waits for the thread. Stop is final: it drops pending work, cancels the
 * running job and joins the thread, and Start fails from then on.
 */
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <set>
#include <thread>

#include "internal/js/js.h"

namespace vf::js {

struct Loop::Impl {
  using clock = std::chrono::steady_clock;
  struct Timer {
    clock::time_point due;
    std::chrono::milliseconds every{0};  // 0: once
    Job fn;
  };

  Runtime& rt;
  LoopOptions opt;
  Context ctx;
  CancelFunc cancel;

  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  std::deque<Job> jobs;
  std::map<uint64_t, Timer> timers;
  // Holds one entry per pending timer, keyed by that timer's own due; both containers change
  // together, or timers.at in next would throw.
  std::set<std::pair<clock::time_point, uint64_t>> due;  // timers by time, then by id
  // Ids start at 1, which leaves 0 to mean a stopped loop.
  uint64_t nextTimer = 1;
  bool started = false;
  bool stopped = false;
  std::thread thread;

  Impl(Runtime& r, LoopOptions o) : rt(r), opt(std::move(o)), ctx(Context::Background()) {
    auto [c, cancelFn] = WithCancel(Context::Background());
    ctx = c;
    cancel = cancelFn;
  }

  // The timer's id; 0 once stopped; none when bounded and MaxTimers are pending.
  std::optional<uint64_t> addTimer(std::chrono::milliseconds delay, std::chrono::milliseconds every, Job fn,
                                   bool bounded) {
    std::lock_guard lock(mu);
    if (stopped) return 0;
    // The host's unbounded timers count towards the limit too; a MaxTimers of 0 means no limit.
    if (bounded && opt.MaxTimers > 0 && timers.size() >= opt.MaxTimers) return std::nullopt;
    uint64_t id = nextTimer++;
    auto at = clock::now() + delay;
    timers.emplace(id, Timer{at, every, std::move(fn)});
    due.emplace(at, id);
    // This timer may be earlier than the one the thread sleeps for.
    cv.notify_one();
    return id;
  }

  void clearTimer(uint64_t id) {
    std::lock_guard lock(mu);
    auto it = timers.find(id);
    if (it == timers.end()) return;
    due.erase({it->second.due, id});
    timers.erase(it);
  }

  // The next job to run, waiting for one; false once stopped. Due timers go
  // before posted jobs so a busy queue cannot starve them.
  bool next(Job& out) {
    std::unique_lock lock(mu);
    for (;;) {
      if (stopped) return false;
      if (!due.empty() && due.begin()->first <= clock::now()) {
        auto [at, id] = *due.begin();
        due.erase(due.begin());
        Timer& t = timers.at(id);
        if (t.every.count() > 0) {
          // Counted from now, not from the missed time: a 10 ms interval due at 10 but taken at 35
          // is next due at 45, with no burst to catch up. Re-arming before the job runs lets the
          // job clear it.
          t.due = clock::now() + t.every;
          due.emplace(t.due, id);
          out = t.fn;
        } else {
          out = std::move(t.fn);
          // Gone before its job runs, so its place under MaxTimers is free and clearing the id
          // from inside the job does nothing.
          timers.erase(id);
        }
        return true;
      }
      if (!jobs.empty()) {
        out = std::move(jobs.front());
        jobs.pop_front();
        return true;
      }
      if (due.empty()) {
        cv.wait(lock);
      } else {
        cv.wait_until(lock, due.begin()->first);
      }
    }
  }

  void run() {
    Job job;
    while (next(job)) {
      // A job context per job: one runaway script cannot pin the loop.
      const Context jobCtx = opt.JobTimeout.count() > 0 ? WithTimeout(ctx, opt.JobTimeout) : ctx;
      auto r = rt.Within(jobCtx, [&] { job(rt); });
      job = nullptr;  // drop what the job holds before waiting again
      // Tests the loop's context, not the job's: errors after Stop cancels stay silent, while a
      // job that fails on its own timeout is still reported.
      if (!r && !ctx.Done()) report(r.error().Message());
      for (const std::string& text : rt.TakeUnhandledRejections()) report(text);
    }
  }

  void report(const std::string& text) {
    if (opt.OnError) opt.OnError(text);
  }
};

Result<std::unique_ptr<Loop>> NewLoop(Runtime& rt, LoopOptions opt) {
  return std::unique_ptr<Loop>(new Loop(std::make_unique<Loop::Impl>(rt, std::move(opt))));
}

Loop::Loop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->rt.keepIsolate(); }

Loop::~Loop() { Stop(); }

Result<void> Loop::Start() {
  // Held while the thread is created, so Stop either comes first and makes this fail, or finds the
  // thread and joins it.
  std::lock_guard lock(impl_->mu);
  if (impl_->stopped) return ErrLoopStopped;
  if (impl_->started) return Error("js: loop already started");
  impl_->started = true;
  try {
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
  } catch (const std::system_error& e) {
    impl_->started = false;
    return Error(std::string("js: cannot start the loop thread: ") + e.what());
  }
  return Ok();
}

bool Loop::Post(Job job) {
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopped) return false;
    impl_->jobs.push_back(std::move(job));
  }
  impl_->cv.notify_one();
  return true;
}

uint64_t Loop::SetTimer(std::chrono::milliseconds delay, Job fn) {
  return *impl_->addTimer(delay, std::chrono::milliseconds(0), std::move(fn), false);
}

void Loop::ClearTimer(uint64_t id) { impl_->clearTimer(id); }

const Context& Loop::ctx() const { return impl_->ctx; }

void Loop::ReportError(const std::string& text) { impl_->report(text); }

// Must run on another thread than the loop's, since it joins that one.
void Loop::Stop() {
  std::deque<Job> jobs;
  std::map<uint64_t, Impl::Timer> timers;
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopped) return;
    impl_->stopped = true;
    jobs.swap(impl_->jobs);
    timers.swap(impl_->timers);
    impl_->due.clear();
  }
  impl_->cv.notify_all();
  impl_->cancel();  // interrupts the running script, if any
  if (impl_->thread.joinable()) impl_->thread.join();
  // jobs and timers (and the script values they hold) are dropped here
}

Result<void> Loop::InstallTimers() {
  // The installed functions keep this bare pointer, so the Loop must outlive every script that can
  // call them.
  Impl* loop = impl_.get();
  Runtime& rt = loop->rt;
  // setTimeout(fn, delay, ...args) and setInterval alike: the delay reads as
  // a number, anything not positive as 0, capped as browsers do.
  auto add = [loop](Args& a, bool repeat) -> Result<Value> {
    Runtime& r = a.runtime();
    if (a.KindOf(0) != Kind::Function) return Error("js: timer callback is not a function");
    double ms = a.Size() > 1 ? VF_TRY(a.Number(1)) : 0;
    // NaN, infinities and values below 1 become 0 for a timeout but 1 for an interval, since an
    // every of 0 would make it fire once.
    if (!std::isfinite(ms) || ms < 1) ms = repeat ? 1 : 0;
    ms = std::min(ms, 2147483647.0);
    Value fn = a.Get(0);
    std::vector<Value> rest;
    for (size_t i = 2; i < a.Size(); i++) rest.push_back(a.Get(i));
    auto delay = std::chrono::milliseconds(static_cast<int64_t>(ms));
    auto id = loop->addTimer(delay, repeat ? delay : std::chrono::milliseconds(0),
                             [loop, fn, rest](Runtime& rt) {
                               auto out = rt.Call(loop->ctx, fn, Value(), rest);
                               if (!out && Is(out.error(), ErrThrown)) loop->report(out.error().Message());
                             },
                             true);
    // A stopped loop gives 0, not nullopt, so the script then gets the id 0 rather than an error.
    if (!id) return Error("timer limit (" + std::to_string(loop->opt.MaxTimers) + ") reached");
    return r.Number(static_cast<double>(*id));
  };
  auto clear = [loop](Args& a) -> Result<Value> {
    if (a.KindOf(0) != Kind::Number) return Value();
    double id = VF_TRY(a.Number(0));
    // False for NaN, zero and negative numbers, so none of them reaches the unsigned conversion.
    if (id >= 1) loop->clearTimer(static_cast<uint64_t>(id));
    return Value();
  };
  VF_TRY(rt.SetGlobal("setTimeout", rt.NewFunction("setTimeout", 2, [add](Args& a) { return add(a, false); })));
  VF_TRY(rt.SetGlobal("setInterval", rt.NewFunction("setInterval", 2, [add](Args& a) { return add(a, true); })));
  VF_TRY(rt.SetGlobal("clearTimeout", rt.NewFunction("clearTimeout", 1, clear)));
  VF_TRY(rt.SetGlobal("clearInterval", rt.NewFunction("clearInterval", 1, clear)));
  return Ok();
}

}  // namespace vf::js

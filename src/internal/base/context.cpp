#include "internal/base/context.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vf {

struct Context::State {
  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  bool done = false;
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  std::map<uint64_t, std::function<void()>> hooks;
  uint64_t nextHook = 1;
  // Unhooks this state from its parent once it ends.
  std::function<void()> detach;
  std::atomic<bool> timed{false};  // its deadline waits in the timer's queue

  // A child dropped before it ends must not leave its hook in a long-lived
  // parent: one per WithTimeout call would pile up there.
  ~State() {
    if (detach) detach();
    untime();
  }

  void finish(const Error& why) {
    std::map<uint64_t, std::function<void()>> run;
    std::function<void()> d;
    {
      std::lock_guard lock(mu);
      if (done) return;
      done = true;
      err = why;
      run.swap(hooks);
      d = std::exchange(detach, nullptr);
    }
    cv.notify_all();
    for (auto& [id, fn] : run) fn();
    if (d) d();
    untime();
  }

  // Takes an ended or dropped state's deadline out of the timer's queue.
  void untime();
};

namespace {

// One thread fires every deadline, so contexts need no thread of their own.
class DeadlineTimer {
 public:
  static DeadlineTimer& get() {
    static DeadlineTimer* t = new DeadlineTimer();  // lives to process exit
    return *t;
  }

  void add(Context::Clock::time_point at, const std::shared_ptr<Context::State>& s) {
    bool first = false;
    {
      std::lock_guard lock(mu_);
      first = queue_.empty() || at < queue_.begin()->first;
      queue_.emplace(at, entry{s.get(), s});
      s->timed = true;
      if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
      }
    }
    // A later deadline waits for the wake the timer has planned anyway.
    if (first) cv_.notify_one();
  }

  size_t pending() {
    std::lock_guard lock(mu_);
    return queue_.size();
  }

  // Most contexts end or go long before their deadline. Their entries go at
  // once; the timer is not woken for it, and when its planned wake finds the
  // entry gone it sleeps on until the next one. A burst of runs so costs one
  // wake, not one per deadline.
  void remove(Context::Clock::time_point at, const Context::State* s) {
    std::lock_guard lock(mu_);
    auto [from, to] = queue_.equal_range(at);
    for (auto it = from; it != to; ++it) {
      if (it->second.state == s) {
        queue_.erase(it);
        return;
      }
    }
  }

 private:
  struct entry {
    const Context::State* state;  // identifies the entry; only `weak` is dereferenced
    std::weak_ptr<Context::State> weak;
  };

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto it = queue_.begin();
      if (Context::Clock::now() < it->first) {
        cv_.wait_until(lock, it->first);
        continue;
      }
      auto s = it->second.weak.lock();
      queue_.erase(it);
      if (!s) continue;
      s->timed = false;
      lock.unlock();
      s->finish(DeadlineExceeded);
      s.reset();  // the last owner's release takes this lock to untime
      lock.lock();
    }
  }

  std::mutex mu_;  // guards queue_ and started_
  std::condition_variable cv_;
  std::multimap<Context::Clock::time_point, entry> queue_;
  bool started_ = false;
};

std::shared_ptr<Context::State> newChild(const Context& parent,
                                         std::optional<Context::Clock::time_point> at) {
  auto s = std::make_shared<Context::State>();
  auto pd = parent.Deadline();
  if (pd && (!at || *pd < *at)) at = pd;
  s->deadline = at;
  const auto& ps = parent.state();
  if (ps) {
    std::weak_ptr<Context::State> weak = s;
    std::weak_ptr<Context::State> pweak = ps;
    // Weak both ways: the parent's hook list must not keep the parent alive.
    uint64_t id = parent.OnDone([weak, pweak] {
      auto c = weak.lock();
      if (!c) return;
      std::optional<Error> e;
      if (auto p = pweak.lock()) {
        std::lock_guard lock(p->mu);
        e = p->err;
      }
      c->finish(e ? *e : Canceled);
    });
    std::lock_guard lock(s->mu);
    if (!s->done) {
      s->detach = [pweak, id] {
        if (auto p = pweak.lock()) Context(p).RemoveHook(id);
      };
    }
  }
  if (at) {
    if (Context::Clock::now() >= *at) {
      s->finish(DeadlineExceeded);
    } else {
      DeadlineTimer::get().add(*at, s);
    }
  }
  return s;
}

}  // namespace

size_t PendingDeadlines() { return DeadlineTimer::get().pending(); }

void Context::State::untime() {
  if (timed.exchange(false)) DeadlineTimer::get().remove(*deadline, this);
}

Context Context::Background() { return Context(nullptr); }

bool Context::Done() const {
  if (!s_) return false;
  std::lock_guard lock(s_->mu);
  return s_->done || (s_->deadline && Clock::now() >= *s_->deadline);
}

std::optional<Error> Context::Err() const {
  if (!s_) return std::nullopt;
  std::lock_guard lock(s_->mu);
  if (s_->done) return s_->err;
  if (s_->deadline && Clock::now() >= *s_->deadline) return DeadlineExceeded;
  return std::nullopt;
}

Result<void> Context::Check() const {
  if (auto e = Err()) return *e;
  return Ok();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  if (!s_) return std::nullopt;
  std::lock_guard lock(s_->mu);
  return s_->deadline;
}

std::optional<Context::Clock::duration> Context::Remaining() const {
  auto d = Deadline();
  if (!d) return std::nullopt;
  auto left = *d - Clock::now();
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

bool Context::WaitFor(Clock::duration d) const {
  if (!s_) {
    if (d > Clock::duration::zero()) std::this_thread::sleep_for(d);
    return false;
  }
  std::unique_lock lock(s_->mu);
  auto until = Clock::now() + d;
  if (s_->deadline && *s_->deadline < until) until = *s_->deadline;
  s_->cv.wait_until(lock, until, [&] { return s_->done; });
  return s_->done || (s_->deadline && Clock::now() >= *s_->deadline);
}

void Context::Wait() const {
  if (!s_) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lock(s_->mu);
  s_->cv.wait(lock, [&] { return s_->done; });
}

uint64_t Context::OnDone(std::function<void()> fn) const {
  if (!s_) return 0;
  {
    std::lock_guard lock(s_->mu);
    if (!s_->done) {
      uint64_t id = s_->nextHook++;
      s_->hooks.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

bool Context::RemoveHook(uint64_t id) const {
  if (!s_ || id == 0) return false;
  std::lock_guard lock(s_->mu);
  return s_->hooks.erase(id) > 0;
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto s = newChild(parent, std::nullopt);
  std::weak_ptr<Context::State> weak = s;
  return {Context(s), [weak] {
            if (auto c = weak.lock()) c->finish(Canceled);
          }};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point at) {
  auto s = newChild(parent, at);
  std::weak_ptr<Context::State> weak = s;
  return {Context(s), [weak] {
            if (auto c = weak.lock()) c->finish(Canceled);
          }};
}

std::pair<Context, CancelFunc> WithTimeoutCancel(const Context& parent, Context::Clock::duration d) {
  return WithDeadline(parent, Context::Clock::now() + d);
}

Context WithTimeout(const Context& parent, Context::Clock::duration d) {
  return Context(newChild(parent, Context::Clock::now() + d));
}

}  // namespace vf

#include "internal/base/helpers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vf {

namespace {

class helpers {
 public:
  static helpers& get() {
    static helpers* h = new helpers;  // its idle threads outlive every static
    return *h;
  }

  void run(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(fn));
    // Every idle helper already has a queued job to take: this one needs a new thread.
    if (jobs_.size() > idle_) {
      ++threads_;
      std::thread([this] { serve(); }).detach();
    } else {
      cv_.notify_one();
    }
  }

  size_t threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  void serve() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      const bool got = cv_.wait_for(lock, HelperLife, [this] { return !jobs_.empty(); });
      --idle_;
      if (!got) break;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // its captures go before the next wait
      lock.lock();
    }
    --threads_;
  }

  std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;     // helpers waiting for a job
  size_t threads_ = 0;  // helpers alive
};

}  // namespace

void RunOnHelper(std::function<void()> fn) { helpers::get().run(std::move(fn)); }

size_t HelperThreads() { return helpers::get().threads(); }

}  // namespace vf

#include <system_error>

#include "internal/bar/bar_internal.h"
#include "internal/base/format.h"

namespace vf::bar {

Result<void> TaskPool::Submit(std::function<void()> work) {
  std::vector<std::thread> ended;
  auto submit = [&]() -> Result<void> {
    std::lock_guard lock(mu_);
    for (uint64_t id : finished_) {
      auto it = threads_.find(id);
      if (it == threads_.end()) continue;
      ended.push_back(std::move(it->second));
      threads_.erase(it);
    }
    finished_.clear();
    if (closed_) return Error("component closed");
    if (queue_.size() + running_ >= maxInFlight_)
      return Errorf("too many tasks in flight (limit %d)", maxInFlight_);
    queue_.push_back(std::move(work));
    if (alive_ >= workers_) return Ok();  // a running worker takes it
    const uint64_t id = next_++;
    try {
      threads_.emplace(id, std::thread([this, id] { this->work(id); }));
    } catch (const std::system_error& e) {
      // Out of threads: the running workers take it in their turn; with none
      // running the call fails, the process goes on.
      if (alive_ > 0) return Ok();
      queue_.pop_back();
      return Errorf("cannot start a task: %s", e.what());
    }
    ++alive_;
    return Ok();
  };
  Result<void> out = submit();
  for (std::thread& t : ended) t.join();  // past their last step
  return out;
}

void TaskPool::work(uint64_t id) {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) {
        --alive_;
        if (!closed_) finished_.push_back(id);  // else Close joins it
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    task();
    task = nullptr;  // its captures go before the owner can be told
    std::lock_guard lock(mu_);
    --running_;
  }
}

void TaskPool::Close() {
  std::map<uint64_t, std::thread> all;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(queue_);
    all.swap(threads_);
    finished_.clear();
  }
  dropped.clear();
  for (auto& [id, t] : all) t.join();
}

size_t TaskPool::Threads() {
  std::lock_guard lock(mu_);
  return threads_.size();
}

}  // namespace vf::bar

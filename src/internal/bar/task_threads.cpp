#include "internal/bar/bar_internal.h"

namespace vf::bar {

bool TaskThreads::Start(std::function<void()> work) {
  std::vector<std::jthread> ended;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    for (uint64_t id : finished_) {
      auto it = threads_.find(id);
      ended.push_back(std::move(it->second));
      threads_.erase(it);
    }
    finished_.clear();
    const uint64_t id = next_++;
    threads_.emplace(id, std::jthread([this, id, work = std::move(work)]() mutable {
      work();
      work = nullptr;  // its captures go before the owner can be told
      std::lock_guard lock(mu_);
      finished_.push_back(id);
    }));
  }
  return true;  // ended: joined here, outside the lock (they are past their last step)
}

void TaskThreads::JoinAll() {
  std::map<uint64_t, std::jthread> all;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    all.swap(threads_);
    finished_.clear();
  }
  all.clear();
}

size_t TaskThreads::Unjoined() {
  std::lock_guard lock(mu_);
  return threads_.size();
}

}  // namespace vf::bar

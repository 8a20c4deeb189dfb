// The platform V8 runs on and its page allocator. Built with -fno-rtti.
#include "internal/js/pages.h"

#include <sys/mman.h>

namespace vf::js::detail {

KeptPages::KeptPages(v8::PageAllocator* base, size_t bound) : base_(base), bound_(bound) {}

size_t KeptPages::AllocatePageSize() { return base_->AllocatePageSize(); }
size_t KeptPages::CommitPageSize() { return base_->CommitPageSize(); }
void KeptPages::SetRandomMmapSeed(int64_t seed) { base_->SetRandomMmapSeed(seed); }
void* KeptPages::GetRandomMmapAddr() { return base_->GetRandomMmapAddr(); }

void* KeptPages::AllocatePages(void* hint, size_t length, size_t alignment, Permission access) {
  if (access == Permission::kNoAccess || access == Permission::kReadWrite) {
    void* at = nullptr;
    {
      std::lock_guard lock(mu_);
      for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {  // the most recently kept is the warmest
        if (it->length != length || reinterpret_cast<uintptr_t>(it->at) % alignment != 0) continue;
        at = it->at;
        kept_.erase(std::next(it).base());
        held_ -= length;
        live_[at] = {length, access == Permission::kReadWrite};
        break;
      }
    }
    // A reservation (V8 commits a heap page whole right after) is served
    // inaccessible. Not through base: its no-access discards the pages,
    // which is what keeping them saves; mprotect leaves them resident.
    if (at && access == Permission::kNoAccess && ::mprotect(at, length, PROT_NONE) != 0) {
      FreePages(at, length);  // not readable and writable throughout now: unmapped
      at = nullptr;
    }
    if (at) return at;
  }
  void* at = base_->AllocatePages(hint, length, alignment, access);
  if (at) {
    std::lock_guard lock(mu_);
    live_[at] = {length, access == Permission::kReadWrite};
  }
  return at;
}

bool KeptPages::FreePages(void* at, size_t length) {
  {
    std::lock_guard lock(mu_);
    auto it = live_.find(at);
    bool whole = it != live_.end() && it->second.length == length;
    bool rw = whole && it->second.readWrite;
    if (whole) live_.erase(it);
    if (rw && length <= bound_ - held_) {
      kept_.push_back({at, length});
      held_ += length;
      return true;
    }
  }
  return base_->FreePages(at, length);
}

bool KeptPages::ReleasePages(void* at, size_t length, size_t newLength) {
  {
    std::lock_guard lock(mu_);
    if (auto it = live_.find(at); it != live_.end()) it->second.length = newLength;
  }
  return base_->ReleasePages(at, length, newLength);
}

bool KeptPages::SetPermissions(void* at, size_t length, Permission access) {
  track(at, length, access == Permission::kReadWrite);
  return base_->SetPermissions(at, length, access);
}

bool KeptPages::DecommitPages(void* at, size_t size) {
  track(at, size, false);
  return base_->DecommitPages(at, size);
}

bool KeptPages::DiscardSystemPages(void* at, size_t size) { return base_->DiscardSystemPages(at, size); }
bool KeptPages::ReserveForSharedMemoryMapping(void* at, size_t size) {
  return base_->ReserveForSharedMemoryMapping(at, size);
}
std::unique_ptr<v8::PageAllocator::SharedMemory> KeptPages::AllocateSharedPages(size_t length, const void* original) {
  return base_->AllocateSharedPages(length, original);
}
bool KeptPages::CanAllocateSharedPages() { return base_->CanAllocateSharedPages(); }

size_t KeptPages::Release() {
  std::vector<Region> gone;
  {
    std::lock_guard lock(mu_);
    gone.swap(kept_);
    held_ = 0;
  }
  for (const Region& r : gone) base_->FreePages(r.at, r.length);
  return gone.size();
}

size_t KeptPages::Held() {
  std::lock_guard lock(mu_);
  return held_;
}

// A change of protection over part of a region leaves it mixed.
void KeptPages::track(void* at, size_t length, bool readWrite) {
  std::lock_guard lock(mu_);
  auto it = live_.upper_bound(at);
  if (it == live_.begin()) return;
  --it;
  auto* start = static_cast<char*>(it->first);
  if (static_cast<char*>(at) >= start + it->second.length) return;
  it->second.readWrite = readWrite && at == it->first && length >= it->second.length;
}

namespace {

// V8's default platform with the page allocator above; everything else goes
// to the default one (which libplatform's functions must be given).
class KeepingPlatform final : public v8::Platform {
 public:
  KeepingPlatform(std::unique_ptr<v8::Platform> base, size_t bound)
      : base_(std::move(base)), pages_(base_->GetPageAllocator(), bound) {}

  v8::PageAllocator* GetPageAllocator() override { return &pages_; }
  v8::ZoneBackingAllocator* GetZoneBackingAllocator() override { return base_->GetZoneBackingAllocator(); }
  void OnCriticalMemoryPressure() override {
    pages_.Release();
    base_->OnCriticalMemoryPressure();
  }
  // True: memory was freed and V8 may try its allocation again.
  bool OnCriticalMemoryPressure(size_t length) override {
    if (pages_.Release() > 0) return true;
    return base_->OnCriticalMemoryPressure(length);
  }
  int NumberOfWorkerThreads() override { return base_->NumberOfWorkerThreads(); }
  std::shared_ptr<v8::TaskRunner> GetForegroundTaskRunner(v8::Isolate* iso) override {
    return base_->GetForegroundTaskRunner(iso);
  }
  void CallOnWorkerThread(std::unique_ptr<v8::Task> task) override { base_->CallOnWorkerThread(std::move(task)); }
  void CallBlockingTaskOnWorkerThread(std::unique_ptr<v8::Task> task) override {
    base_->CallBlockingTaskOnWorkerThread(std::move(task));
  }
  void CallLowPriorityTaskOnWorkerThread(std::unique_ptr<v8::Task> task) override {
    base_->CallLowPriorityTaskOnWorkerThread(std::move(task));
  }
  void CallDelayedOnWorkerThread(std::unique_ptr<v8::Task> task, double delay) override {
    base_->CallDelayedOnWorkerThread(std::move(task), delay);
  }
  bool IdleTasksEnabled(v8::Isolate* iso) override { return base_->IdleTasksEnabled(iso); }
  std::unique_ptr<v8::JobHandle> PostJob(v8::TaskPriority priority, std::unique_ptr<v8::JobTask> task) override {
    return base_->PostJob(priority, std::move(task));
  }
  double MonotonicallyIncreasingTime() override { return base_->MonotonicallyIncreasingTime(); }
  double CurrentClockTimeMillis() override { return base_->CurrentClockTimeMillis(); }
  StackTracePrinter GetStackTracePrinter() override { return base_->GetStackTracePrinter(); }
  v8::TracingController* GetTracingController() override { return base_->GetTracingController(); }
  void DumpWithoutCrashing() override { base_->DumpWithoutCrashing(); }
  v8::HighAllocationThroughputObserver* GetHighAllocationThroughputObserver() override {
    return base_->GetHighAllocationThroughputObserver();
  }

  v8::Platform* base() { return base_.get(); }
  KeptPages& pages() { return pages_; }

 private:
  std::unique_ptr<v8::Platform> base_;
  KeptPages pages_;
};

KeepingPlatform* processPlatform = nullptr;

}  // namespace

// The engine's worker threads all wait for the earliest delayed task, so each
// such task (a collector's timer, the trim of idle isolates) wakes every one
// of them. Small scripts gain nothing from more than two collector helpers.
constexpr int workerThreads = 2;

Platforms MakePlatform(size_t keptBound) {
  // lives to process exit
  processPlatform = new KeepingPlatform(v8::platform::NewDefaultPlatform(workerThreads), keptBound);
  return {processPlatform, processPlatform->base()};
}

KeptPages* ProcessPages() { return processPlatform ? &processPlatform->pages() : nullptr; }

}  // namespace vf::js::detail

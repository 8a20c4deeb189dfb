#pragma once
// Inside js only, and only where V8's headers are: the process's platform and
// the page allocator V8 runs on.

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include <libplatform/libplatform.h>
#include <v8-platform.h>

namespace vf::js::detail {

// Every context a runtime makes is read from the snapshot into new heap
// pages, and the collector hands the pages of dead contexts back a few
// megabytes at a time. Unmapped and mapped again, each of them costs a page
// fault per 4 KiB on first write, and changing a page's protection costs a
// TLB flush on every core the process runs on: together more than half of a
// fresh render. Freed regions that are readable and writable throughout stay
// mapped as they are, up to a bound, and serve the next request of their size
// and alignment: a read-write one as they are, an inaccessible one made so.
// Like memory freed to malloc, they stay accessible to the process while
// kept. Everything else goes to base.
class KeptPages final : public v8::PageAllocator {
 public:
  KeptPages(v8::PageAllocator* base, size_t bound);

  size_t AllocatePageSize() override;
  size_t CommitPageSize() override;
  void SetRandomMmapSeed(int64_t seed) override;
  void* GetRandomMmapAddr() override;
  void* AllocatePages(void* hint, size_t length, size_t alignment, Permission access) override;
  bool FreePages(void* at, size_t length) override;
  bool ReleasePages(void* at, size_t length, size_t newLength) override;
  bool SetPermissions(void* at, size_t length, Permission access) override;
  bool DiscardSystemPages(void* at, size_t size) override;
  bool DecommitPages(void* at, size_t size) override;
  bool ReserveForSharedMemoryMapping(void* at, size_t size) override;
  std::unique_ptr<SharedMemory> AllocateSharedPages(size_t length, const void* original) override;
  bool CanAllocateSharedPages() override;

  // Unmaps the kept regions; returns how many went.
  size_t Release();
  size_t Held();  // bytes kept now

 private:
  struct Region {
    void* at;
    size_t length;
  };
  struct Live {
    size_t length;
    bool readWrite;  // throughout: only such a region is kept
  };

  void track(void* at, size_t length, bool readWrite);

  v8::PageAllocator* base_;
  const size_t bound_;
  std::mutex mu_;               // guards everything below
  std::map<void*, Live> live_;  // regions handed out, by start
  std::vector<Region> kept_;
  size_t held_ = 0;
};

struct Platforms {
  v8::Platform* V8;       // given to V8: the default one with KeptPages
  v8::Platform* Default;  // the one libplatform's own functions take
};

// Made once; both live to process exit.
Platforms MakePlatform(size_t keptBound);

// The process's kept pages (none before MakePlatform).
KeptPages* ProcessPages();

}  // namespace vf::js::detail

// Which freed pages are kept for reuse, on V8's own page allocator.
#include "internal/js/pages.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vf::js::detail {
namespace {

using Permission = v8::PageAllocator::Permission;

constexpr size_t Page = 256u << 10;  // a V8 heap page

v8::PageAllocator* base() {
  static auto* p = v8::platform::NewDefaultPlatform().release();
  return p->GetPageAllocator();
}

// A region as V8 makes a heap page: reserved inaccessible, committed whole.
void* heapPage(KeptPages& pages, size_t length = Page) {
  void* at = pages.AllocatePages(nullptr, length, Page, Permission::kNoAccess);
  EXPECT_NE(at, nullptr);
  EXPECT_TRUE(pages.SetPermissions(at, length, Permission::kReadWrite));
  return at;
}

// The protection of the mapping at p as /proc/self/maps shows it ("rw-p").
std::string protectionAt(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (std::string line; std::getline(maps, line);) {
    uintptr_t from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, perms) == 3 && from <= at && at < to)
      return perms;
  }
  return "unmapped";
}

TEST(KeptPages, AFreedHeapPageServesTheNextOfItsShape) {
  KeptPages pages(base(), 4 * Page);
  void* at = heapPage(pages);
  std::memset(at, 0x5a, Page);
  ASSERT_TRUE(pages.FreePages(at, Page));
  EXPECT_EQ(pages.Held(), Page);
  EXPECT_EQ(protectionAt(at), "rw-p");

  // Another size, or an alignment the kept region lacks, comes from the base.
  void* other = pages.AllocatePages(nullptr, 2 * Page, Page, Permission::kNoAccess);
  EXPECT_NE(other, at);
  EXPECT_EQ(pages.Held(), Page);
  ASSERT_TRUE(pages.FreePages(other, 2 * Page));  // never committed: unmapped, not kept
  EXPECT_EQ(pages.Held(), Page);
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  const size_t wide = size_t(address & -address) * 2;  // twice its lowest set bit: never a divisor
  void* misaligned = pages.AllocatePages(nullptr, Page, wide, Permission::kReadWrite);
  EXPECT_NE(misaligned, at);
  static_cast<char*>(misaligned)[0] = 7;
  ASSERT_TRUE(pages.FreePages(misaligned, Page));
  EXPECT_EQ(pages.Held(), 2 * Page);

  // Kept regions go most recent first; a reservation gets its region
  // inaccessible, a commit readable and writable, both with their pages kept.
  EXPECT_EQ(pages.AllocatePages(nullptr, Page, Page, Permission::kNoAccess), misaligned);
  EXPECT_EQ(protectionAt(misaligned), "---p");
  EXPECT_EQ(pages.AllocatePages(nullptr, Page, Page, Permission::kReadWrite), at);
  EXPECT_EQ(protectionAt(at), "rw-p");
  EXPECT_EQ(static_cast<unsigned char*>(at)[Page - 1], 0x5a);
  EXPECT_EQ(pages.Held(), 0u);
  ASSERT_TRUE(pages.SetPermissions(misaligned, Page, Permission::kReadWrite));  // committed whole: kept again
  EXPECT_EQ(static_cast<char*>(misaligned)[0], 7);
  EXPECT_TRUE(pages.FreePages(at, Page));
  EXPECT_TRUE(pages.FreePages(misaligned, Page));
  EXPECT_EQ(pages.Release(), 2u);
  EXPECT_EQ(pages.Held(), 0u);
}

TEST(KeptPages, OnlyRegionsReadableAndWritableThroughoutAreKept) {
  struct Case {
    const char* name;
    std::function<void(KeptPages&, void*)> change;
  };
  const Case cases[] = {
      {"read-only", [](KeptPages& p, void* at) { p.SetPermissions(at, Page, Permission::kRead); }},
      {"executable", [](KeptPages& p, void* at) { p.SetPermissions(at, Page, Permission::kReadExecute); }},
      {"inaccessible in part",
       [](KeptPages& p, void* at) { p.SetPermissions(static_cast<char*>(at) + Page / 2, Page / 2, Permission::kNoAccess); }},
      {"writable again in part only",
       [](KeptPages& p, void* at) {
         p.SetPermissions(at, Page, Permission::kRead);
         p.SetPermissions(at, Page / 2, Permission::kReadWrite);
       }},
      {"decommitted", [](KeptPages& p, void* at) { p.DecommitPages(at, Page); }},
  };
  for (const Case& c : cases) {
    KeptPages pages(base(), 4 * Page);
    void* at = heapPage(pages);
    c.change(pages, at);
    ASSERT_TRUE(pages.FreePages(at, Page)) << c.name;
    EXPECT_EQ(pages.Held(), 0u) << c.name;
  }

  // A region shrunk in place is kept at its new length; a request for
  // another permission is never served from the kept ones.
  KeptPages pages(base(), 4 * Page);
  void* at = heapPage(pages, 2 * Page);
  ASSERT_TRUE(pages.ReleasePages(at, 2 * Page, Page));
  ASSERT_TRUE(pages.FreePages(at, Page));
  EXPECT_EQ(pages.Held(), Page);
  void* code = pages.AllocatePages(nullptr, Page, Page, Permission::kReadExecute);
  EXPECT_NE(code, at);
  EXPECT_EQ(pages.Held(), Page);
  ASSERT_TRUE(pages.FreePages(code, Page));
  EXPECT_EQ(pages.Release(), 1u);
}

TEST(KeptPages, TheBoundSendsTheRestBack) {
  KeptPages pages(base(), 2 * Page);
  void* a = heapPage(pages);
  void* b = heapPage(pages);
  void* c = heapPage(pages);
  EXPECT_TRUE(pages.FreePages(a, Page));
  EXPECT_TRUE(pages.FreePages(b, Page));
  EXPECT_TRUE(pages.FreePages(c, Page));
  EXPECT_EQ(pages.Held(), 2 * Page);
  EXPECT_EQ(pages.Release(), 2u);
}

// A region is kept only whole within the bound: a large one never takes the
// kept bytes past it, and a small one still fits where a large one did not.
TEST(KeptPages, RegionsOfMixedSizesStayWithinTheBound) {
  struct Case {
    const char* name;
    size_t bound;
    std::vector<size_t> freed;  // in pages, in this order
    std::vector<size_t> held;   // in pages, after each
  };
  const Case cases[] = {
      {"larger than the bound", 2, {4, 1}, {0, 1}},
      {"past the bound by one page", 3, {1, 3, 2}, {1, 1, 3}},
      {"exactly to the bound", 4, {1, 3, 1}, {1, 4, 4}},
      {"small after large", 4, {2, 3, 1, 1}, {2, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    KeptPages pages(base(), c.bound * Page);
    std::vector<std::pair<void*, size_t>> regions;
    for (size_t n : c.freed) regions.push_back({heapPage(pages, n * Page), n * Page});
    for (size_t i = 0; i < regions.size(); ++i) {
      ASSERT_TRUE(pages.FreePages(regions[i].first, regions[i].second)) << c.name;
      EXPECT_EQ(pages.Held(), c.held[i] * Page) << c.name << ", after region " << i;
    }
    pages.Release();
  }
}

}  // namespace
}  // namespace vf::js::detail

// Which freed pages are kept for reuse, on V8's own page allocator.
#include "internal/js/pages.h"

#include <cstring>
#include <functional>
#include <memory>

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

TEST(KeptPages, AFreedHeapPageServesTheNextOfItsShape) {
  KeptPages pages(base(), 4 * Page);
  void* at = heapPage(pages);
  std::memset(at, 0x5a, Page);
  ASSERT_TRUE(pages.FreePages(at, Page));
  EXPECT_EQ(pages.Held(), Page);

  // Another size, or an alignment the kept region lacks, comes from the base.
  void* other = pages.AllocatePages(nullptr, 2 * Page, Page, Permission::kNoAccess);
  EXPECT_NE(other, at);
  EXPECT_EQ(pages.Held(), Page);
  ASSERT_TRUE(pages.FreePages(other, 2 * Page));  // never committed: unmapped, not kept
  EXPECT_EQ(pages.Held(), Page);
  const size_t wide = reinterpret_cast<uintptr_t>(at) % (2 * Page) == 0 ? 4 * Page : 2 * Page;
  void* misaligned = pages.AllocatePages(nullptr, Page, wide, Permission::kReadWrite);
  EXPECT_NE(misaligned, at);
  ASSERT_TRUE(pages.FreePages(misaligned, Page));
  EXPECT_EQ(pages.Held(), 2 * Page);

  // Kept regions go most recent first, readable and writable as they were.
  EXPECT_EQ(pages.AllocatePages(nullptr, Page, Page, Permission::kNoAccess), misaligned);
  EXPECT_EQ(pages.AllocatePages(nullptr, Page, Page, Permission::kReadWrite), at);
  EXPECT_EQ(pages.Held(), 0u);
  static_cast<char*>(at)[Page - 1] = 1;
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

}  // namespace
}  // namespace vf::js::detail

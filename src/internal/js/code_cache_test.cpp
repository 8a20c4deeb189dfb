// Compiled code is kept per source for every later runtime; nothing a script
// does or reports may depend on whether its code came from the cache.
#include "internal/js/code_cache.h"

#include <gtest/gtest.h>

#include "internal/js/js.h"

namespace vf::js {
namespace {

using detail::codeCache;

// f's result, or the text of its error, in a runtime of its own.
std::string runOnce(std::string_view name, std::string_view src, std::string_view fn) {
  auto rt = Must(NewRuntime());
  auto bg = Context::Background();
  auto m = rt->Compile(bg, name, src);
  if (!m) return m.error().Message();
  if (auto loaded = rt->Load(bg, *m); !loaded) return loaded.error().Message();
  auto out = rt->CallExport(bg, *m, fn, R"({"n": 4})");
  return out ? out->dump() : out.error().Message();
}

TEST(CodeCache, AWarmCacheGivesTheSameResultsAndErrors) {
  // Code compiled on first use (g, h) is added to the cache after it ran.
  const char* src = R"(
const base = 40;
export function f(x) { return {sum: base + x.n, s: [1, 2].map(v => v * x.n)}; }
export function g(x) {
  return helper(x);
}
function helper(x) { throw new RangeError('bad ' + x.n); }
export function h() { return new Error('where').stack.split('\n')[1].trim(); }
// code-cache-test-1
)";
  const detail::CodeStats before = codeCache().Stats();
  struct Want {
    const char* fn;
    const char* out;
  } wants[] = {
      {"f", R"({"sum":44,"s":[4,8]})"},
      {"g", "RangeError: bad 4 at t.js:7:22"},
      {"h", R"x("at h (t.js:8:30)")x"},
  };
  for (int round = 0; round < 3; round++) {
    for (const Want& w : wants) EXPECT_EQ(runOnce("t.js", src, w.fn), w.out) << "round " << round << ": " << w.fn;
  }
  // The same source under another name reports that name (the engine keeps
  // the name in the cached code).
  EXPECT_EQ(runOnce("other.js", src, "g"), "RangeError: bad 4 at other.js:7:22");
  EXPECT_EQ(runOnce("other.js", src, "g"), "RangeError: bad 4 at other.js:7:22");

  const detail::CodeStats after = codeCache().Stats();
  EXPECT_GE(after.Hits - before.Hits, 7u) << "the cache was not used";
  EXPECT_EQ(after.Refused, before.Refused) << "the engine refused cached code";
}

TEST(CodeCache, AChangedSourceIsCompiledAfresh) {
  const std::string v1 = "export function f() { return 1; } // code-cache-test-2";
  std::string v2 = v1;
  v2[v2.find('1')] = '2';
  std::string broken = v1;
  broken[broken.find('}')] = ' ';

  EXPECT_EQ(runOnce("t.js", v1, "f"), "1");
  EXPECT_EQ(runOnce("t.js", v1, "f"), "1");
  EXPECT_EQ(runOnce("t.js", v2, "f"), "2");
  EXPECT_EQ(runOnce("t.js", broken, "f").substr(0, 22), "t.js:1:55: SyntaxError");
  EXPECT_EQ(runOnce("t.js", v1, "f"), "1");
}

TEST(CodeCache, KeepsTheMostRecentlyUsedWithinItsCapacity) {
  detail::CodeCache c(10);
  auto entry = [](size_t n) {
    auto e = std::make_shared<detail::CodeEntry>();
    e->data.assign(n, 'x');
    return e;
  };
  c.Put("a", entry(4));
  c.Put("b", entry(4));
  ASSERT_TRUE(c.Get("a"));  // b is now the least recently used
  c.Put("c", entry(4));
  EXPECT_TRUE(c.Get("a"));
  EXPECT_FALSE(c.Get("b"));
  EXPECT_TRUE(c.Get("c"));
  c.Put("huge", entry(11));
  EXPECT_FALSE(c.Get("huge"));
  EXPECT_EQ(c.Stats().Bytes, 8u);

  // A refusal drops the entry that was refused, not a newer one.
  auto old = c.Get("a");
  c.Put("a", entry(2));
  c.Drop("a", old.get());
  EXPECT_TRUE(c.Get("a"));
  c.Drop("a", c.Get("a").get());
  EXPECT_FALSE(c.Get("a"));
  EXPECT_EQ(c.Stats().Bytes, 4u);
}

}  // namespace
}  // namespace vf::js

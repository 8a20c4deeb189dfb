// Runtimes share isolates, and each must still behave as a fresh one.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "internal/js/code_cache.h"
#include "internal/js/js.h"
#include "internal/js/pool.h"

namespace vf::js {
namespace {

using detail::poolStats;

Result<Json> run(Runtime& rt, const Context& ctx, std::string_view src, std::string_view arg = "null") {
  Module m = VF_TRY(rt.Compile(ctx, "t.js", src));
  VF_TRY(rt.Load(ctx, m));
  return rt.CallExport(ctx, m, "f", arg);
}

// Reports what earlier runtimes could have left behind, then leaves all of it
// behind itself: a global, a changed prototype, module state, 12 MiB of
// ArrayBuffer memory still alive, and a promise job that never ends, queued
// before the call throws.
const char* litter = R"(
let calls = 0;
let keep = null;
export function f() {
  calls++;
  const seen = {global: typeof globalThis.leak, proto: typeof [].extra, calls};
  keep = new ArrayBuffer(12 << 20);
  seen.buffer = keep.byteLength;
  globalThis.leak = 1;
  Array.prototype.extra = () => 1;
  Promise.resolve().then(() => { for (;;) {} });
  throw new Error(JSON.stringify(seen));
}
)";

TEST(Reuse, NothingCarriesIntoTheNextRuntimeOfAnIsolate) {
  const std::string fresh = R"(Error: {"global":"undefined","proto":"undefined","calls":1,"buffer":12582912})";
  const size_t hits = detail::codeCache().Stats().Hits;
  for (int i = 0; i < 3; i++) {
    size_t created = poolStats().Created;
    auto rt = Must(NewRuntime());
    if (i > 0) {
      EXPECT_EQ(poolStats().Created, created) << "run " << i << " made a new isolate";
    }
    // A value the host still holds when its runtime goes is dropped later.
    Value held = rt->NewObject();
    // A deadline, so a promise job that outlived its runtime fails the test
    // instead of hanging it.
    auto [ctx, cancel] = WithTimeoutCancel(Context::Background(), std::chrono::seconds(5));
    auto out = run(*rt, ctx, litter);
    cancel();
    ASSERT_FALSE(out);
    EXPECT_TRUE(Is(out.error(), ErrThrown)) << out.error().Message();
    EXPECT_EQ(out.error().Message().substr(0, fresh.size()), fresh) << "run " << i;
    rt.reset();
    held = Value();
  }
  // The later runtimes ran code from the code cache: it carries nothing either.
  EXPECT_GE(detail::codeCache().Stats().Hits, hits + 2);
}

TEST(Reuse, AStoppedOrGrownOrLongLivedIsolateIsNotReused) {
  struct Case {
    const char* name;
    const char* src;
    std::function<void(Runtime&)> setup;
  } cases[] = {
      {"out of memory", "const a = []; export function f() { for (;;) a.push([a.length]); }", nullptr},
      {"out of ArrayBuffer memory", "export function f() { const a = []; for (;;) a.push(new ArrayBuffer(1 << 20)); }",
       nullptr},
      {"interrupted", "export function f() { stop(); for (;;) {} }", nullptr},
      {"heap grown", "const a = []; export function f() { for (let i = 0; i < 3e5; i++) a.push({i}); return 1; }",
       nullptr},
      {"had a loop", "export function f() { return 1; }", [](Runtime& rt) { Must(NewLoop(rt)); }},
  };
  for (const auto& c : cases) {
    auto rt = Must(NewRuntime());
    auto [ctx, cancel] = WithCancel(Context::Background());
    ASSERT_TRUE(rt->SetGlobal("stop", rt->NewFunction("stop", 0, [cancel = cancel](Args&) -> Result<Value> {
      cancel();
      return Value();
    })));
    if (c.setup) c.setup(*rt);
    size_t idle = poolStats().Idle;
    (void)run(*rt, ctx, c.src);
    rt.reset();
    EXPECT_EQ(poolStats().Idle, idle) << c.name << ": the isolate went back to the pool";

    // Whatever the next runtime gets, it has the whole limit and no more:
    // 8 MiB of live heap fit, 24 MiB do not (a raised limit would let them).
    auto next = Must(NewRuntime());
    const char* grow = "export function f(mib) { const a = [];"
                       " while (a.length < mib) a.push(Array.from({length: 131072}, () => 0.5)); return a.length; }";
    EXPECT_EQ(Must(run(*next, Context::Background(), grow, "8")), 8) << c.name;
    auto big = run(*next, Context::Background(), grow, "24");
    ASSERT_FALSE(big) << c.name;
    EXPECT_TRUE(Is(big.error(), ErrOutOfMemory)) << c.name << ": " << big.error().Message();
  }
  // A clean runtime does go back.
  auto rt = Must(NewRuntime());
  size_t idle = poolStats().Idle;
  EXPECT_EQ(Must(run(*rt, Context::Background(), "export function f() { return 2; }")), 2);
  rt.reset();
  EXPECT_EQ(poolStats().Idle, idle + 1);
}

TEST(Reuse, AnIsolateIdleForItsLifeIsDisposedOf) {
  // Drop whatever earlier tests left idle.
  detail::trimIdle(std::chrono::steady_clock::now() + detail::WarmLife);
  ASSERT_EQ(poolStats().Idle, 0u);
  auto rt = Must(NewRuntime());
  EXPECT_EQ(Must(run(*rt, Context::Background(), "export function f() { return 1; }")), 1);
  rt.reset();
  const auto returned = std::chrono::steady_clock::now();
  ASSERT_EQ(poolStats().Idle, 1u);

  // Within its life it stays and serves the next runtime.
  EXPECT_EQ(detail::trimIdle(returned + detail::IdleLife / 2), 0u);
  size_t created = poolStats().Created;
  rt = Must(NewRuntime());
  EXPECT_EQ(poolStats().Created, created);
  rt.reset();

  // A burst of runs leaves the heap pages of its dead contexts kept for the
  // next ones.
  for (int i = 0; i < 400 && poolStats().KeptPageBytes == 0; i++) {
    rt = Must(NewRuntime());
    rt.reset();
  }
  EXPECT_GT(poolStats().KeptPageBytes, 0u);

  // Two runtimes at once leave two isolates idle, the first returned last.
  rt = Must(NewRuntime());
  auto other = Must(NewRuntime());
  EXPECT_EQ(poolStats().Created, created + 1);
  other.reset();
  rt.reset();
  ASSERT_EQ(poolStats().Idle, 2u);

  // Past the short life only the one used last stays, and the kept pages go
  // back; it still serves the next runtime.
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::IdleLife), 1u);
  EXPECT_EQ(poolStats().Idle, 1u);
  EXPECT_EQ(poolStats().KeptPageBytes, 0u);
  rt = Must(NewRuntime());
  EXPECT_EQ(poolStats().Created, created + 1);
  rt.reset();

  // Past its warm life it goes too; the next runtime gets a new isolate and
  // works as before.
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::IdleLife), 0u);
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::WarmLife), 1u);
  EXPECT_EQ(poolStats().Idle, 0u);
  EXPECT_EQ(poolStats().KeptPageBytes, 0u);
  rt = Must(NewRuntime());
  EXPECT_EQ(poolStats().Created, created + 2);
  EXPECT_EQ(Must(run(*rt, Context::Background(), "export function f(n) { return n * 2; }", "21")), 42);
}

TEST(Reuse, RunsThatMeetAtRestKeepTheirIsolatesWarm) {
  detail::trimIdle(std::chrono::steady_clock::now() + detail::WarmLife);
  ASSERT_EQ(poolStats().Idle, 0u);
  const size_t created = poolStats().Created;
  // Two runs at once, as cards due on the same beat: two isolates.
  auto beat = [] {
    auto a = Must(NewRuntime());
    auto b = Must(NewRuntime());
    b.reset();
    a.reset();
  };
  beat();
  EXPECT_EQ(poolStats().Created, created + 2);
  // The one not used last runs out its short life; the next beat makes it
  // again, and from then on both stay for the warm life.
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::IdleLife), 1u);
  beat();
  EXPECT_EQ(poolStats().Created, created + 3);
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::IdleLife), 0u);
  for (int i = 0; i < 3; i++) beat();
  EXPECT_EQ(poolStats().Created, created + 3);
  EXPECT_EQ(poolStats().Idle, 2u);
  // A warm life without a run lets them go, and one isolate is warm again.
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::WarmLife), 2u);
  beat();
  EXPECT_EQ(detail::trimIdle(std::chrono::steady_clock::now() + detail::IdleLife), 1u);
  EXPECT_EQ(poolStats().Idle, 1u);
  detail::trimIdle(std::chrono::steady_clock::now() + detail::WarmLife);
}

TEST(Reuse, RuntimesOnFourThreadsStayApart) {
  const char* src = R"(
let calls = 0;
export function f(n) {
  calls++;
  const fresh = typeof globalThis.mark === 'undefined' && typeof [].mark === 'undefined';
  globalThis.mark = n;
  Array.prototype.mark = n;
  const buf = new Uint8Array(4 << 20);
  buf[0] = 7;
  let s = 0;
  for (let i = 0; i < 2e4; i++) s += n;
  return {fresh, calls, s: s + buf[0] - 7};
})";
  std::vector<std::future<std::string>> threads;
  for (int t = 0; t < 4; t++) {
    threads.push_back(std::async(std::launch::async, [t, src]() -> std::string {
      for (int i = 0; i < 40; i++) {
        int n = t * 100 + i;
        auto rt = NewRuntime();
        if (!rt) return rt.error().Message();
        auto out = run(**rt, Context::Background(), src, std::to_string(n));
        if (!out) return out.error().Message();
        Json want = {{"fresh", true}, {"calls", 1}, {"s", 20000 * n}};
        if (*out != want) return out->dump();
      }
      return "";
    }));
  }
  for (auto& t : threads) EXPECT_EQ(t.get(), "");
}

}  // namespace
}  // namespace vf::js

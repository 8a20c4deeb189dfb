/*
 * Exercises the runtime and its event loop through the public header alone, with small inline
 * scripts whose results, error texts and side effects are compared with exact values. Most runtime
 * tests send a script through callModule, which compiles, loads and calls in one step; those that
 * keep a module or a value across calls do the steps themselves. Loop tests load the script on the
 * test's thread, start the loop, and from then on reach the runtime through jobs and timers.
 * Promises and futures tell the test when the loop has got somewhere, and Stop joins the loop's
 * thread before data it wrote is read.
 */
#include "internal/js/js.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace vf::js {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<Runtime> newRuntime(size_t limit = 16u << 20) { return Must(NewRuntime({.HeapLimit = limit})); }

// Compiles and loads src, then calls export fn with arg.
Result<Json> callModule(Runtime& rt, const Context& ctx, std::string_view src, std::string_view fn = "f",
                        std::string_view arg = "null") {
  // VF_TRY hands a failure straight back, so a syntax error, a throw at top level and a throw in
  // the function all reach the caller in the same Result. Each call makes a new module under the
  // same name t.js; module variables start afresh, while globals set on rt stay.
  Module m = VF_TRY(rt.Compile(ctx, "t.js", src));
  VF_TRY(rt.Load(ctx, m));
  return rt.CallExport(ctx, m, fn, arg);
}

TEST(Runtime, CallsAnExportWithJsonBothWays) {
  auto rt = newRuntime();
  auto bg = Context::Background();
  // The u member is missing from the expected text because JSON leaves out undefined members,
  // while NaN, which JSON cannot write, becomes null. The non-ASCII and markup characters in s
  // must come back unescaped.
  auto out = callModule(*rt, bg,
                        "export function f(x) { return {sum: x.a + x.b, s: String(x.s), n: null, u: undefined,"
                        " i: 3, f: 1.5, big: 1e21, arr: [1, 'x', true], nan: NaN}; }",
                        "f", R"({"a": 2, "b": 40, "s": "é<>&"})");
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->dump(),
            R"({"sum":42,"s":"é<>&","n":null,"i":3,"f":1.5,"big":1e+21,"arr":[1,"x",true],"nan":null})");
  EXPECT_TRUE((*out)["i"].is_number_integer());
  EXPECT_TRUE((*out)["f"].is_number_float());

  // undefined has no JSON text of its own: it reads as null.
  EXPECT_EQ(Must(callModule(*rt, bg, "export function f() {}")).dump(), "null");
  // The object contains itself, so the call succeeds in the script and fails only when its result
  // is turned into JSON.
  auto cyc = callModule(*rt, bg, "export function f() { const a = {}; a.a = a; return a; }");
  ASSERT_FALSE(cyc);
  EXPECT_TRUE(Is(cyc.error(), ErrNotJSON)) << cyc.error().Message();
}

// A lazy member reads as the member it replaces, in its place among the
// keys, and its text is parsed only when read: an unread one that is not
// JSON at all costs the call nothing.
TEST(Runtime, LazyMembersAreParsedWhenRead) {
  auto rt = newRuntime();
  auto bg = Context::Background();
  // Object.keys must list m without needing its value, and x.m === x.m holds only if both reads
  // give the same object, so a second read must not produce a new parse result.
  Module m = Must(rt->Compile(bg, "t.js",
                              "export function read(x) { return {keys: Object.keys(x), m: x.m, again: x.m === x.m,"
                              " whole: JSON.stringify(x)}; }\n"
                              "export function skip(x) { return x.a; }"));
  ASSERT_TRUE(rt->Load(bg, m));
  // The null under m in the argument only holds the place: the lazy text replaces it, and m still
  // comes between a and z in the keys.
  const Runtime::LazyMember good[] = {{"m", R"({"w": [1, 2]})"}};
  auto out = rt->CallExport(bg, m, "read", R"({"a": 1, "m": null, "z": 2})", good);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->dump(), R"({"keys":["a","m","z"],"m":{"w":[1,2]},"again":true,"whole":"{\"a\":1,\"m\":{\"w\":[1,2]},\"z\":2}"})");

  // skip touches only x.a and returns 1 although m's text is not JSON. read touches x.m, so the
  // parse fails inside the script and surfaces as a script exception, not as an error found before
  // the call.
  const Runtime::LazyMember broken[] = {{"m", "{not json"}};
  EXPECT_EQ(Must(rt->CallExport(bg, m, "skip", R"({"a": 1, "m": null})", broken)).dump(), "1");
  auto read = rt->CallExport(bg, m, "read", R"({"a": 1, "m": null})", broken);
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrThrown)) << read.error().Message();
}

TEST(Runtime, ErrorsSayWhatFailed) {
  auto rt = newRuntime();
  auto bg = Context::Background();
  // A null identity marks errors raised by the host side rather than by a script; for those only
  // the text is checked. Columns count from 1: in "  return 1 +;" the semicolon is the 13th
  // character, hence 2:13.
  struct Case {
    const char* src;
    const char* fn;
    const Error* identity;
    const char* text;
  } cases[] = {
      {"export function f() {\n  return 1 +;\n}", "f", &ErrSyntax, "t.js:2:13: SyntaxError: Unexpected token ';'"},
      {"export function f() {\n  throw new TypeError('boom');\n}", "f", &ErrThrown, "TypeError: boom at t.js:2:3"},
      {"throw new Error('top');\nexport function f() {}", "f", &ErrThrown, "Error: top at t.js:1:7"},
      {"throw 'bare';\nexport function f() {}", "f", &ErrThrown, "bare"},
      {"export function f() { return x.y; }", "f", &ErrThrown, "ReferenceError: x is not defined at t.js:1:23"},
      {"export function f() { return f() + 1; }", "f", &ErrThrown, "RangeError: Maximum call stack size exceeded"},
      {"export const f = 1;", "f", nullptr, "js: export \"f\" is not a function"},
      {"export async function f() { return 1; }", "f", &ErrPromise, "js: the function returned a promise"},
      {"export function g() {}", "f", nullptr, "js: no export named \"f\""},
      {"import {x} from './other.js';\nexport function f() {}", "f", &ErrThrown,
       "Error: import of \"./other.js\" refused: scripts must be self-contained"},
  };
  // All cases share one runtime, so a failed compile, a failed load or a stack overflow must leave
  // it fit for the next case.
  for (const auto& c : cases) {
    auto out = callModule(*rt, bg, c.src, c.fn);
    ASSERT_FALSE(out) << c.src;
    // The message is cut to the length of the expected text, so this compares a prefix. The stack
    // overflow case, for one, leaves open whatever follows the message.
    EXPECT_EQ(out.error().Message().substr(0, std::string(c.text).size()), c.text) << c.src;
    if (c.identity) {
      EXPECT_TRUE(Is(out.error(), *c.identity)) << c.src;
    }
  }
  // import() is refused the same way, as a rejected promise.
  auto dyn = callModule(*rt, bg,
                        "let why = '';\nimport('./x.js').catch(e => { why = String(e); });\n"
                        "export function f() { return why; }");
  // Load runs the queued promise jobs before it returns, so the catch handler has already filled
  // why when f is called.
  ASSERT_TRUE(dyn) << dyn.error().Message();
  EXPECT_EQ(*dyn, "Error: import of \"./x.js\" refused: scripts must be self-contained");
}

TEST(Runtime, HostFunctionsConvertArgumentsAndRethrowTheirExceptions) {
  auto rt = newRuntime();
  std::vector<std::string> lines;
  // The line is stored only after every argument has converted. log('x', Symbol('s')) converts
  // 'x', fails on the symbol and leaves nothing behind, which is why lines ends up with just two
  // entries, the second from the call without arguments.
  ASSERT_TRUE(rt->SetGlobal("log", rt->NewFunction("log", 0, [&](Args& a) -> Result<Value> {
    std::string line;
    for (size_t i = 0; i < a.Size(); i++) {
      // Returning the conversion's error unchanged is what lets the script catch its own
      // exception: the RangeError thrown by odd.toString arrives in the catch block with its type
      // and message intact.
      std::string s = VF_TRY(a.String(i));
      line += (i ? " " : "") + s;
    }
    lines.push_back(line);
    return Value();
  })));
  ASSERT_TRUE(rt->SetGlobal("fail", rt->NewFunction("fail", 1, [](Args& a) -> Result<Value> {
    return Error(VF_TRY(a.String(0)));
  })));
  ASSERT_TRUE(rt->SetGlobal("host", rt->NewFunction("host", 1, [](Args& a) -> Result<Value> {
    // The result goes back as a string, so the test sees the host's own view of the value. Unlike
    // JSON.stringify, that view keeps u and fn as null, keeps -0 apart from 0, and turns 2 ** 70,
    // too large for 64 bits, into a float.
    Json h = VF_TRY(a.Host(0));
    return a.runtime().String(h.dump());
  })));
  Value store = rt->NewObject();
  int reads = 0;
  // The counter shows that the getter runs on every read: two reads give 1 and 2. Fetching the
  // property descriptor first must not run it, or the list would start at 2.
  ASSERT_TRUE(rt->DefineGetter(store, "length", [&](Args& a) -> Result<Value> { return a.runtime().Number(++reads); }));
  ASSERT_TRUE(rt->Set(store, "kind", rt->String("kv")));
  ASSERT_TRUE(rt->SetGlobal("store", store));
  auto out = callModule(*rt, Context::Background(), R"(
    export function f() {
      const getter = Object.getOwnPropertyDescriptor(store, 'length');
      const lens = [store.length, store.length, getter.get.name, getter.set === undefined, store.kind];
      log('a', 1, null, undefined, {}, [1, 2]);
      log();
      let caught = [];
      try { log('x', Symbol('s')); } catch (e) { caught.push(e instanceof TypeError); }
      const odd = { toString() { throw new RangeError('mine'); } };
      try { log(odd); } catch (e) { caught.push(e instanceof RangeError && e.message === 'mine'); }
      try { fail('nope'); } catch (e) { caught.push(e instanceof Error && e.message === 'nope'); }
      return {caught, lens, len: [log.length, fail.length, log.name],
              host: host({i: 3, f: 1.5, z: -0, big: 2 ** 70, n: null, u: undefined, a: [true, 'x'], fn() {}})};
    })");
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(lines, (std::vector<std::string>{"a 1 null undefined [object Object] 1,2", ""}));
  EXPECT_EQ((*out)["caught"], Json::parse("[true, true, true]"));
  EXPECT_EQ((*out)["len"], Json::parse(R"([0, 1, "log"])"));
  EXPECT_EQ((*out)["lens"], Json::parse(R"([1, 2, "get length", true, "kv"])"));
  EXPECT_EQ((*out)["host"],
            R"({"i":3,"f":1.5,"z":-0.0,"big":1.1805916207174113e+21,"n":null,"u":null,"a":[true,"x"],"fn":null})");
}

TEST(Runtime, ValuesKeptByTheHostOutliveTheCall) {
  auto rt = newRuntime();
  auto bg = Context::Background();
  // n belongs to the module, not to the exported object, so it lasts between calls for as long as
  // the module's functions do.
  Module m = Must(rt->Compile(bg, "t.js", "let n = 0; export default { inc(by) { n += by; return n; } };"));
  ASSERT_TRUE(rt->Load(bg, m));
  EXPECT_TRUE(rt->HasExport(m, "default"));
  EXPECT_FALSE(rt->HasExport(m, "render"));
  Value obj = Must(rt->Export(m, "default"));
  Value inc = Must(rt->Get(obj, "inc"));
  ASSERT_TRUE(rt->IsCallable(inc));
  std::vector<Value> args{rt->Number(2)};
  // Three calls bring n to 6, and the fourth, below, returns 8. obj is passed as this, though inc
  // reads only its parameter and n.
  for (int i = 0; i < 3; i++) ASSERT_TRUE(rt->Call(bg, inc, obj, args));
  EXPECT_EQ(Must(rt->ToJson(Must(rt->Call(bg, inc, obj, args)))), 8);
  // Dropping a value on another thread is safe; its slot is reused later.
  std::thread([v = std::move(inc)]() mutable { v = Value(); }).join();
  EXPECT_EQ(Must(rt->ToString(rt->String("still fine"))), "still fine");
}

TEST(Runtime, InterruptsAtTheContextsEndAndStaysUsable) {
  auto rt = newRuntime();
  struct Case {
    const char* name;
    const char* src;
  } cases[] = {
      {"call", "export function f() { for (;;) {} }"},
      {"top level", "for (;;) {}\nexport function f() {}"},
      {"promise job", "export function f() { Promise.resolve().then(() => { for (;;) {} }); return 1; }"},
  };
  // The three scripts spin at different stages: in the called function, in Load, and in a promise
  // job after f has already returned 1. The last must still fail, as the jobs belong to the call.
  // The second script, run without a deadline, shows that the interruption does not linger in the
  // runtime.
  for (const auto& c : cases) {
    auto [ctx, cancel] = WithTimeoutCancel(Context::Background(), 50ms);
    auto out = callModule(*rt, ctx, c.src);
    // Cancelling only after the result is in keeps the cause a passed deadline; an earlier cancel
    // would change the text to "context canceled".
    cancel();
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().Message(), "interrupted: context deadline exceeded") << c.name;
    EXPECT_TRUE(Is(out.error(), DeadlineExceeded)) << c.name;
    EXPECT_EQ(Must(callModule(*rt, Context::Background(), "export function f() { return 7; }")), 7) << c.name;
  }
  // A context cancelled from another thread stops the script as well.
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The stopper waits for this promise, so the cancel lands once f is running and not during
  // compile or load. A std::promise can be set only once, so the script must call spinning() just
  // once.
  std::promise<void> spinning;
  ASSERT_TRUE(rt->SetGlobal("spinning", rt->NewFunction("spinning", 0, [&](Args&) -> Result<Value> {
    spinning.set_value();
    return Value();
  })));
  std::thread stopper([&, cancel = cancel] {
    spinning.get_future().wait();
    cancel();
  });
  auto out = callModule(*rt, ctx, "export function f() { spinning(); while (true) {} }");
  // The join comes before the assertions: a failed ASSERT returns at once, and destroying a thread
  // that is still joinable ends the process.
  stopper.join();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "interrupted: context canceled");
}

TEST(Runtime, MemoryLimitCannotBeCaughtOrBypassed) {
  // The scripts fill the heap in several ways, and ArrayBuffer memory both in 1 MiB steps and at
  // one stroke: 8 Mi doubles of 8 bytes are 64 MiB against a budget of 16. The one with try and
  // catch swallows each error and must fail all the same. The last returns normally if WebAssembly
  // exists, which the test counts as a failure.
  const char* hogs[] = {
      "const a = []; for (;;) a.push({x: a.length, y: [1, 2, 3]});",
      "const a = []; for (;;) a.push(Math.random());",
      "let s = 'x'; const keep = []; for (;;) { s = s + s.slice(0, 1000) + Math.random(); keep.push(s); }",
      "const a = []; for (;;) a.push(new ArrayBuffer(1 << 20));",
      "new Float64Array(8 << 20);",
      "const m = new Map(); for (let i = 0;; i++) m.set(i, 'v' + i);",
      "const a = []; for (;;) { try { a.push(new Uint8Array(1 << 20)); } catch (e) {} }",
      "typeof WebAssembly === 'undefined' ? (() => { const a = []; for (;;) a.push([a]); })() : 0;",
  };
  // One runtime takes all the scripts in turn, so memory used up by one must be available again
  // for the call that follows it.
  auto rt = newRuntime();
  for (const char* hog : hogs) {
    std::string src = std::string("export function f() { ") + hog + " }";
    auto out = callModule(*rt, Context::Background(), src);
    ASSERT_FALSE(out) << hog;
    EXPECT_TRUE(Is(out.error(), ErrOutOfMemory)) << hog << ": " << out.error().Message();
    // The same runtime goes on, under its old limit.
    EXPECT_EQ(Must(callModule(*rt, Context::Background(), "export function f() { return [1,2].length; }")), 2);
  }
  auto fresh = newRuntime();
  EXPECT_EQ(Must(callModule(*fresh, Context::Background(), "export function f() { return 'ok'; }")), "ok");
}

TEST(Runtime, RuntimesRunOnManyThreadsAtOnce) {
  std::vector<std::future<Result<Json>>> runs;
  for (int i = 0; i < 4; i++) {
    // launch::async forces a thread of its own for each run, and each thread makes its own runtime
    // because one runtime serves one thread at a time. i is captured by value, since the loop goes
    // on changing it while the threads start.
    runs.push_back(std::async(std::launch::async, [i]() -> Result<Json> {
      auto rt = VF_TRY(NewRuntime());
      return callModule(*rt, Context::Background(),
                        "export function f(n) { let s = 0; for (let i = 0; i < 1e5; i++) s += n; return s; }", "f",
                        std::to_string(i));
    }));
  }
  // Each script adds its number 1e5 times, so run 3 gives 300000; a mix-up between runtimes would
  // show in the sums.
  for (int i = 0; i < 4; i++) EXPECT_EQ(Must(runs[i].get()), 100000 * i);
}

TEST(Runtime, PromisesSettleFromTheHost) {
  auto rt = newRuntime();
  auto bg = Context::Background();
  Module m = Must(rt->Compile(bg, "t.js", R"(
    export let seen = [];
    export function watch(p) { p.then(v => seen.push('ok ' + v), e => seen.push('err ' + e.message)); }
    export function lost() { Promise.reject(new Error('nobody')); })"));
  ASSERT_TRUE(rt->Load(bg, m));
  Value watch = Must(rt->Export(m, "watch"));
  Deferred a = rt->NewPromise(), b = rt->NewPromise();
  // The handlers are attached before anything settles, so b's rejection counts as handled and does
  // not turn up in the list of unhandled ones at the end.
  ASSERT_TRUE(rt->Call(bg, watch, Value(), std::vector<Value>{a.Promise}));
  ASSERT_TRUE(rt->Call(bg, watch, Value(), std::vector<Value>{b.Promise}));
  // Settling a promise only queues its handlers; they run before Within returns, so seen is
  // complete when it is read below. An ASSERT that fails in here leaves the lambda, not the test.
  ASSERT_TRUE(rt->Within(bg, [&] {
    ASSERT_TRUE(rt->Resolve(a, rt->String("one")));
    ASSERT_TRUE(rt->Reject(b, Error("two")));
  }));
  EXPECT_EQ(Must(rt->ToJson(Must(rt->Export(m, "seen")))), Json::parse(R"(["ok one", "err two"])"));
  // lost returns undefined and drops its rejected promise, so the call itself succeeds and the
  // error can be found only through TakeUnhandledRejections.
  ASSERT_TRUE(rt->CallExport(bg, m, "lost", "null"));
  EXPECT_EQ(rt->TakeUnhandledRejections(), std::vector<std::string>{"Error: nobody at t.js:4:45"});
}

TEST(Loop, RunsJobsTimersAndPromiseJobsInOrder) {
  auto rt = newRuntime();
  std::mutex mu;
  std::vector<std::string> errors;
  auto loop = Must(NewLoop(*rt, {.OnError = [&](const std::string& e) {
                                   std::lock_guard lock(mu);
                                   errors.push_back(e);
                                 }}));
  // The timer functions must exist before Load, because the module's top-level code calls them.
  ASSERT_TRUE(loop->InstallTimers());
  std::vector<std::string> order;
  ASSERT_TRUE(rt->SetGlobal("note", rt->NewFunction("note", 1, [&](Args& a) -> Result<Value> {
    order.push_back(VF_TRY(a.String(0)));
    return Value();
  })));
  auto bg = Context::Background();
  Module m = Must(rt->Compile(bg, "t.js", R"(
    setTimeout(() => note('timeout 200'), 200);  // far behind the 1 ms ticks, even on a loaded machine
    setTimeout((x) => note('timeout 0 ' + x), 0, 'arg');
    const dropped = setTimeout(() => note('never'), 5); clearTimeout(dropped);
    let n = 0; const iv = setInterval(() => { note('tick'); if (++n === 3) clearInterval(iv); }, 1);
    Promise.resolve().then(() => note('microtask'));
    setTimeout(() => { throw new Error('from a timer'); }, 1);
    note('top');)"));
  // Load runs the top-level code and its promise job on this thread, before the loop starts. That
  // fixes "top" and "microtask" as the first two entries; the timers are only registered and wait
  // for Start.
  ASSERT_TRUE(rt->Load(bg, m));
  ASSERT_TRUE(loop->Start());
  std::promise<void> done;
  // A job posted from this thread, after the 200 ms timer, ends the test.
  loop->SetTimer(400ms, [&](Runtime&) { done.set_value(); });
  // The wait is bounded so that a loop that never runs its timers fails the test instead of
  // hanging it.
  ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  // Stop joins the loop's thread, so order, which is written without a lock, can be read from here
  // on.
  loop->Stop();
  EXPECT_EQ(order, (std::vector<std::string>{"top", "microtask", "timeout 0 arg", "tick", "tick", "tick",
                                             "timeout 200"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error: from a timer at t.js:7:24");
}

TEST(Loop, StopInterruptsARunawayJobAndRefusesNewOnes) {
  auto rt = newRuntime();
  auto loop = Must(NewLoop(*rt));
  Module m = Must(rt->Compile(Context::Background(), "t.js", "export function spin() { for (;;) {} }"));
  ASSERT_TRUE(rt->Load(Context::Background(), m));
  ASSERT_TRUE(loop->Start());
  std::promise<void> entered;
  std::promise<std::string> outcome;
  ASSERT_TRUE(loop->Post([&](Runtime& r) {
    // Signalled before the script call, so that Stop below meets a job already taken from the
    // queue rather than one it would drop. The context ends with the loop, which is what gets the
    // endless call to return.
    entered.set_value();
    auto out = r.CallExport(loop->ctx(), m, "spin", "null");
    outcome.set_value(out ? "returned" : out.error().Message());
  }));
  entered.get_future().wait();
  loop->Stop();
  EXPECT_EQ(outcome.get_future().get(), "interrupted: context canceled");
  EXPECT_FALSE(loop->Post([](Runtime&) {}));
  // The runtime is still usable on this thread after the loop is gone.
  EXPECT_EQ(Must(rt->ToString(rt->Number(1.5))), "1.5");
}

// Under a real limit on threads (in a child process, as a user the limit
// binds), a loop that cannot start fails Start and may start later.
TEST(Loop, OutOfThreadsFailsStartNotTheProcess) {
  // This style runs the test binary anew for the child instead of going on from a bare fork, which
  // would carry over only the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Assertion failures in the child would not reach the parent, so each step has its own exit
  // code. The group is given up before the user, since afterwards the right to change it is gone;
  // root has to go because the thread limit does not bind it. Runtime and loop are made before the
  // limit drops. Only the soft limit is lowered, so an ordinary user can raise it again for the
  // second Start.
  EXPECT_EXIT(
      {
        auto rt = newRuntime();
        auto loop = Must(NewLoop(*rt));
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) std::_Exit(3);
        rlimit was{};
        if (::getrlimit(RLIMIT_NPROC, &was) != 0) std::_Exit(4);
        rlimit none = was;
        none.rlim_cur = 1;
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(4);
        auto r = loop->Start();
        if (r || !r.error().Message().starts_with("js: cannot start the loop thread: ")) std::_Exit(5);
        if (::setrlimit(RLIMIT_NPROC, &was) != 0) std::_Exit(4);
        if (!loop->Start()) std::_Exit(6);
        std::promise<void> ran;
        if (!loop->Post([&ran](Runtime&) { ran.set_value(); })) std::_Exit(7);
        ran.get_future().wait();
        loop->Stop();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Loop, JobTimeoutStopsOneRunawayJobAndTheLoopGoesOn) {
  auto rt = newRuntime();
  std::vector<std::string> errors;
  auto loop = Must(NewLoop(*rt, {.OnError = [&](const std::string& e) { errors.push_back(e); },
                                 .JobTimeout = std::chrono::milliseconds(50)}));
  ASSERT_TRUE(loop->InstallTimers());
  // Load only registers the timer, so its endless callback first runs on the loop, under the job
  // timeout. Load itself has no deadline here.
  Module m = Must(rt->Compile(Context::Background(), "t.js",
                              "setTimeout(() => { for (;;) {} }, 0);\n"
                              "export function spin() { for (;;) {} }"));
  ASSERT_TRUE(rt->Load(Context::Background(), m));
  ASSERT_TRUE(loop->Start());
  std::promise<std::string> outcome;
  ASSERT_TRUE(loop->Post([&](Runtime& r) {
    auto out = r.CallExport(loop->ctx(), m, "spin", "null");
    outcome.set_value(out ? "returned" : out.error().Message());
  }));
  // "deadline exceeded" shows that the job's 50 ms stopped the script; an end through Stop would
  // read "context canceled".
  EXPECT_EQ(outcome.get_future().get(), "interrupted: context deadline exceeded");
  std::promise<void> later;
  ASSERT_TRUE(loop->Post([&](Runtime&) { later.set_value(); }));
  later.get_future().wait();
  // OnError fills errors on the loop's thread without a lock, so the thread must be joined before
  // the checks below.
  loop->Stop();
  ASSERT_FALSE(errors.empty());  // the spinning timer was stopped and reported
  EXPECT_EQ(errors[0], "interrupted: context deadline exceeded");
}

}  // namespace
}  // namespace vf::js

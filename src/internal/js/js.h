#pragma once
// The JavaScript engine layer. It is the only code that touches V8; this
// header speaks our types alone (README.md has the conversion table and the
// invariants).
//
// THREADS. A Runtime is one V8 isolate with one global scope. It may be used
// from any thread, but by one thread at a time: either its creator's (widget
// calls) or, once a Loop on it has started, the loop's thread only. Value and
// Module handles may be copied, kept and dropped on any thread; using them
// (through the Runtime) follows the Runtime's rule.
//
// LIMITS. Every entry into script code runs under the runtime's limits: the
// heap limit and the ArrayBuffer budget (a script cannot catch or get around
// either; the call fails with ErrOutOfMemory and the runtime stays usable),
// and the Context given to the call: when it ends, the running script is
// stopped from the thread that ended it and the call fails with
// "interrupted: <cause>" (Is(err, vf::DeadlineExceeded) or vf::Canceled).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::js {

// The memory budget of a runtime was exhausted (heap or ArrayBuffer memory).
inline const Error ErrOutOfMemory = Sentinel("js: out of memory");
// Identity of every error that stands for a script exception; the text is the
// exception's own ("TypeError: x is not a function at widget.js:3:7").
inline const Error ErrThrown = Sentinel("js: script threw");
// Identity of a compile error; the text is "<name>:<line>:<col>: SyntaxError: <msg>".
inline const Error ErrSyntax = Sentinel("js: syntax error");
// A value that has no JSON form (a cycle, a BigInt).
inline const Error ErrNotJSON = Sentinel("js: value has no JSON form");
// CallExport's function returned a promise (an async function, say) where
// the caller wants a value.
inline const Error ErrPromise = Sentinel("js: the function returned a promise");
// The loop has stopped; the job was not run.
inline const Error ErrLoopStopped = Sentinel("js: loop stopped");

// Sets V8 up once per process (flags, platform). Safe from any thread; every
// later call is free. NewRuntime calls it.
void Initialize();

struct RuntimeOptions {
  // Bytes of script heap. ArrayBuffer memory, which lives outside the heap,
  // has a budget of the same size.
  size_t HeapLimit = 16u << 20;
};

class Runtime;
struct Ref;  // a handle slot of a runtime (defined in runtime.cpp)

// A script value that the host keeps alive until the last copy is dropped.
// An empty Value reads as undefined. Copies share one handle.
class Value {
 public:
  Value() = default;
  bool Empty() const { return !ref_; }

 private:
  friend class Runtime;
  friend class Args;
  explicit Value(std::shared_ptr<const Ref> r) : ref_(std::move(r)) {}
  std::shared_ptr<const Ref> ref_;
};

// A compiled module of a runtime.
class Module {
 public:
  Module() = default;
  bool Empty() const { return !ref_; }

 private:
  friend class Runtime;
  explicit Module(std::shared_ptr<const Ref> r) : ref_(std::move(r)) {}
  std::shared_ptr<const Ref> ref_;
};

enum class Kind { Undefined, Null, Bool, Number, String, Symbol, BigInt, Function, Array, Object };

// The arguments of a host function call. Valid only during the call.
class Args {
 public:
  Runtime& runtime() const { return rt_; }
  size_t Size() const;
  // Present and neither undefined nor null.
  bool Given(size_t i) const;
  Kind KindOf(size_t i) const;
  // A missing argument converts as undefined. A conversion that throws gives
  // an error that, returned from the host function, rethrows the original
  // exception into the script.
  Result<std::string> String(size_t i) const;   // ToString
  // ToString written as at most maxBytes of UTF-8, cut at a character
  // boundary; cut tells whether anything was left out. Copies no more.
  Result<std::string> String(size_t i, size_t maxBytes, bool& cut) const;
  Result<double> Number(size_t i) const;        // ToNumber
  Result<Json> Host(size_t i) const;            // see Runtime::ToHost
  Value Get(size_t i) const;                    // empty when missing
  Value This() const;

 private:
  friend class Runtime;
  Args(Runtime& rt, const void* info) : rt_(rt), info_(info) {}
  Runtime& rt_;
  const void* info_;  // the V8 callback info
};

// A native function callable from scripts. Its returned Value is the
// script's result (empty: undefined); an error is thrown into the script as
// an Error with the error's text (or, for an error that came from a script
// exception, as that exception).
using HostFunction = std::function<Result<Value>(Args&)>;

// A promise and the function pair that settles it.
struct Deferred {
  Value Promise;
  Value Resolver;  // opaque; pass to Resolve or Reject
};

class Runtime {
 public:
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Compiles an ES module under `name` (used in errors and stack traces).
  // A syntax error Is ErrSyntax. Blocks for the compile only.
  Result<Module> Compile(const Context& ctx, std::string_view name, std::string_view source);
  // Links the module (any import fails: scripts are self-contained) and
  // evaluates its top-level code, then runs the promise jobs it queued.
  Result<void> Load(const Context& ctx, const Module& m);
  bool HasExport(const Module& m, std::string_view name);
  // The export, or an error when the module has none of that name.
  Result<Value> Export(const Module& m, std::string_view name);
  // A member of CallExport's argument object given as JSON text of its own,
  // parsed only when the script first reads it (it stays in its place in
  // the object's keys): large inputs most calls never look at cost nothing.
  struct LazyMember {
    std::string_view name;
    std::string_view json;
  };
  // Calls export `name` with one argument parsed from `argJson` (an object
  // when `lazy` is not empty; each lazy member replaces the member of its
  // name) and returns the result's JSON form (undefined gives null). A
  // result without one Is ErrNotJSON; a promise Is ErrPromise.
  Result<Json> CallExport(const Context& ctx, const Module& m, std::string_view name,
                          std::string_view argJson, std::span<const LazyMember> lazy = {});

  // Calls fn with `self` as this (empty: undefined). Runs the promise jobs
  // queued by the call before returning, unless called from a host function.
  Result<Value> Call(const Context& ctx, const Value& fn, const Value& self,
                     std::span<const Value> args);
  // Runs fn with the runtime entered under ctx's limits: every runtime call
  // made inside shares them, and the promise jobs fn queued run before
  // Within returns. Fails (out of memory, interrupted) when the limits
  // stopped the script, whatever fn made of the errors it saw.
  Result<void> Within(const Context& ctx, const std::function<void()>& fn);

  // The calls below take no Context: those that can run script code
  // (conversions calling toString or toJSON, getters, setters) run under the
  // limits of the enclosing Within or host function call; outside one, under
  // the memory limit alone.

  // Values.
  Value Undefined() { return Value(); }
  Value Null();
  Value Bool(bool b);
  Value Number(double d);
  Value String(std::string_view s);
  Value NewObject();
  Value Global();
  // From JSON: objects, arrays, strings, numbers, booleans, null.
  Result<Value> FromJson(const Json& j);
  Result<Value> ParseJson(std::string_view text);

  Kind KindOf(const Value& v);
  bool IsCallable(const Value& v) { return KindOf(v) == Kind::Function; }
  // JSON.stringify's view of a value; undefined (and functions, symbols)
  // give null. Fails with ErrNotJSON for cycles and BigInts.
  Result<Json> ToJson(const Value& v);
  Result<std::string> ToJsonText(const Value& v);
  // The host view of a value: objects become maps (own enumerable string
  // keys), arrays lists, whole numbers within the 64-bit range (not -0)
  // integers, other numbers floats, undefined, null, functions and symbols
  // null. Nesting deeper than 64 levels (a cycle, say) fails.
  Result<Json> ToHost(const Value& v);
  Result<std::string> ToString(const Value& v);  // the script's ToString
  Result<double> ToNumber(const Value& v);

  // Properties. Get of a missing key gives an empty Value (undefined).
  Result<Value> Get(const Value& obj, std::string_view key);
  Result<void> Set(const Value& obj, std::string_view key, const Value& v);
  Result<void> SetGlobal(std::string_view name, const Value& v) { return Set(Global(), name, v); }

  // Host functions, alive as long as the runtime. `length` is the
  // function's declared parameter count.
  Value NewFunction(std::string_view name, int length, HostFunction fn);
  // A read-only accessor property whose getter is fn (named "get <key>").
  Result<void> DefineGetter(const Value& obj, std::string_view key, HostFunction fn);

  // Promises. Resolve and Reject run on the runtime's thread (a Loop job
  // when the outcome comes from another thread). Reject makes an Error with
  // the error's text.
  Deferred NewPromise();
  Result<void> Resolve(const Deferred& d, const Value& v);
  Result<void> Reject(const Deferred& d, const Error& err);

  // Texts of rejected promises that nothing handled, since the last call.
  std::vector<std::string> TakeUnhandledRejections();

  struct Impl;

 private:
  friend Result<std::unique_ptr<Runtime>> NewRuntime(const RuntimeOptions& opt);
  friend class Args;
  friend class Loop;
  explicit Runtime(std::unique_ptr<Impl> impl);
  // A runtime with a loop lives on; its isolate is not handed to another.
  void keepIsolate();
  static const std::shared_ptr<const Ref>& refOf(const Value& v) { return v.ref_; }
  static const std::shared_ptr<const Ref>& refOf(const Module& m) { return m.ref_; }
  static Value valueOf(std::shared_ptr<const Ref> r) { return Value(std::move(r)); }
  static Module moduleOf(std::shared_ptr<const Ref> r) { return Module(std::move(r)); }
  static Args argsOf(Runtime& rt, const void* info) { return Args(rt, info); }
  std::unique_ptr<Impl> impl_;
};

// A runtime with a new global scope, the options' limits and WebAssembly off,
// on an isolate of its own while it lives (a new one or a clean idle one).
Result<std::unique_ptr<Runtime>> NewRuntime(const RuntimeOptions& opt = {});

struct LoopOptions {
  // Called on the loop thread with the text of every uncaught script error:
  // an exception in a timer callback or a job's script call the job did not
  // handle, and rejected promises nobody handled.
  std::function<void(const std::string&)> OnError;
  // Bounds every job (a posted job, a timer, and the promise jobs after it):
  // past it the script is interrupted, the job fails and the loop goes on.
  // Zero: no bound but the loop's own end.
  std::chrono::milliseconds JobTimeout{0};
  // Bounds the timers pending at once: past it setTimeout and setInterval
  // throw "timer limit (N) reached" (each timer holds host memory outside
  // the script's heap). Zero: no bound.
  size_t MaxTimers = 0;
};

// A host event loop on one runtime: jobs posted from any thread run one at a
// time, in order, on the loop's own thread, each followed by the promise
// jobs it queued; timers run as jobs at their time.
class Loop {
 public:
  using Job = std::function<void(Runtime&)>;

  ~Loop();  // Stop()
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Defines setTimeout, setInterval, clearTimeout and clearInterval as
  // globals. Call before Start or from a job.
  Result<void> InstallTimers();
  // Starts the loop thread. From now on the runtime is used on it alone.
  Result<void> Start();
  // Queues a job; false once the loop has stopped. Any thread.
  bool Post(Job job);
  // Runs fn at (or after) now + delay on the loop; any thread. Returns an
  // id for ClearTimer (0 once the loop has stopped).
  uint64_t SetTimer(std::chrono::milliseconds delay, Job fn);
  void ClearTimer(uint64_t id);
  // The context of the loop's script calls; it ends when the loop stops, so
  // a running script is interrupted.
  const Context& ctx() const;
  // Reports an uncaught error text through OnError; loop thread only.
  void ReportError(const std::string& text);
  // Interrupts the running script, drops queued jobs and timers and joins the
  // thread. Any thread but the loop's; a second call does nothing.
  void Stop();

  struct Impl;

 private:
  friend Result<std::unique_ptr<Loop>> NewLoop(Runtime& rt, LoopOptions opt);
  explicit Loop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A loop on rt (which must outlive it); not started.
Result<std::unique_ptr<Loop>> NewLoop(Runtime& rt, LoopOptions opt = {});

}  // namespace vf::js

// V8 side of Runtime and Args. Built with -fno-rtti (V8 has no RTTI and we
// subclass ArrayBuffer::Allocator here).
#include "internal/js/js.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <algorithm>
#include <utility>

#include <libplatform/libplatform.h>
#include <v8-version.h>
#include <v8.h>

#include "internal/base/format.h"
#include "internal/js/code_cache.h"
#include "internal/js/pages.h"
#include "internal/js/pool.h"

static_assert(V8_MAJOR_VERSION == 10 && V8_MINOR_VERSION == 2,
              "build against the headers of libnode 18 (V8 10.2); other V8 headers abort at run time");

namespace vf::js {

// Handle bookkeeping shared by a runtime and every Ref it handed out, so a Ref
// may be dropped on any thread and after the runtime is gone.
struct Handles {
  std::mutex mu;  // guards dead and released
  bool dead = false;
  std::vector<uint32_t> released;  // slots to reset at the next entry
};

struct Ref {
  std::shared_ptr<Handles> handles;
  uint32_t slot;
  Ref(std::shared_ptr<Handles> h, uint32_t s) : handles(std::move(h)), slot(s) {}
  ~Ref() {
    std::lock_guard lock(handles->mu);
    if (!handles->dead) handles->released.push_back(slot);
  }
};

namespace {

// V8's default platform: what libplatform's functions take. V8 itself runs
// on a wrapper of it (pages.h).
v8::Platform* platform = nullptr;
// The startup snapshot every isolate is made from (empty: V8's own).
v8::StartupData startup{nullptr, 0};

// Freed heap pages kept mapped for the next contexts (pages.h): the pages a
// collection of a few hundred dead contexts frees at once. Less than that
// sends many of them back to the kernel again (4 MiB: a quarter slower).
constexpr size_t KeptPagesBound = 8u << 20;

void setFlags(std::string_view flags) { v8::V8::SetFlagsFromString(flags.data(), flags.size()); }

// The process's own startup snapshot (README point 15): V8's, written again
// by an isolate of this process, so its hash tables are keyed by this
// process's hash seed. Contexts made from it need no rehashing, a seventh of
// the cost of a new context. Skipping the rehash of V8's own snapshot would
// key every table by the seed of V8's build, public and the same everywhere,
// and a script's data could be shaped to collide.
void makeStartupSnapshot() {
  v8::Isolate* iso = nullptr;
  {
    v8::SnapshotCreator creator;
    iso = creator.GetIsolate();
    {
      v8::HandleScope hs(iso);
      creator.SetDefaultContext(v8::Context::New(iso));
    }
    startup = creator.CreateBlob(v8::SnapshotCreator::FunctionCodeHandling::kClear);
  }  // the creator disposes of its isolate; the blob stays for the process's life
  v8::platform::NotifyIsolateShutdown(platform, iso);
  // From here on nothing is rehashed: every isolate and context comes from
  // the blob above, whose tables and seed agree.
  if (startup.data) setFlags("--no-rehash-snapshot");
}

void initOnce() {
  // Flags must be set before V8 initialises. No WebAssembly: its memory
  // bypasses the ArrayBuffer allocator and so the memory budget. Without
  // asm.js validation (asm.js code runs as plain script) a new context does
  // not set up WebAssembly's internals, a tenth of its cost. The heaps of
  // these scripts are small: a collection in the running thread costs less
  // than waking the engine's workers to share it.
  setFlags("--no-expose-wasm --no-validate-asm --single-threaded-gc");
  detail::Platforms p = detail::MakePlatform(KeptPagesBound);
  platform = p.Default;
  v8::V8::InitializePlatform(p.V8);
  v8::V8::Initialize();
  makeStartupSnapshot();
}

// Counts ArrayBuffer memory against the budget of the runtime that holds the
// isolate; over budget it stops the script (the refusal alone would be a
// catchable RangeError). An isolate serves one runtime after another, so every
// block carries the generation it was counted in: buffers of an earlier
// runtime, freed late by the collector, do not eat into the current budget.
class CountingAllocator final : public v8::ArrayBuffer::Allocator {
 public:
  explicit CountingAllocator(size_t limit) : limit_(limit) {}

  // A new runtime takes the isolate: a full budget, and its stop on exhaustion.
  void Renew(std::function<void()> onExhausted) {
    std::lock_guard lock(mu_);
    generation_++;
    used_ = 0;
    onExhausted_ = std::move(onExhausted);
  }

  void* Allocate(size_t n) override { return take(n, true); }
  void* AllocateUninitialized(size_t n) override { return take(n, false); }
  void Free(void* p, size_t n) override {
    if (!p) return;
    auto* block = static_cast<Header*>(p) - 1;
    {
      // Buffers may be freed on a collector thread.
      std::lock_guard lock(mu_);
      if (block->generation == generation_) used_ -= n;
    }
    std::free(block);
  }

 private:
  struct alignas(16) Header {
    uint64_t generation;
  };

  void* take(size_t n, bool zero) {
    uint64_t gen = 0;
    bool over = false;
    std::function<void()> stop;
    {
      std::lock_guard lock(mu_);
      over = n > limit_ || used_ > limit_ - n;
      if (over) {
        stop = onExhausted_;
      } else {
        used_ += n;
        gen = generation_;
      }
    }
    if (over) {
      if (stop) stop();
      return nullptr;
    }
    void* p = zero ? std::calloc(1, sizeof(Header) + n) : std::malloc(sizeof(Header) + n);
    if (!p) {
      std::lock_guard lock(mu_);
      if (gen == generation_) used_ -= n;
      return nullptr;
    }
    auto* block = static_cast<Header*>(p);
    block->generation = gen;
    return block + 1;
  }

  const size_t limit_;
  std::mutex mu_;  // guards everything below
  uint64_t generation_ = 0;
  size_t used_ = 0;
  std::function<void()> onExhausted_;
};

// The arming of a context's end to TerminateExecution. The context's hook may
// run on any thread at any time, so it reaches the isolate only through here.
struct Watch {
  std::mutex mu;                // guards iso
  v8::Isolate* iso = nullptr;   // set while armed
  std::atomic<bool> fired{false};
};

struct HostFn {
  Runtime* rt;
  HostFunction fn;
};

// At most maxBytes of s as UTF-8, whole characters only, lone surrogates as
// U+FFFD; the rest of a long string is never copied.
std::string utf8Prefix(v8::Isolate* iso, v8::Local<v8::String> s, size_t maxBytes, bool& cut) {
  const size_t units = static_cast<size_t>(s->Length());
  // A UTF-16 unit takes at most 3 bytes: below that the whole string fits.
  const size_t cap = units * 3 <= maxBytes ? static_cast<size_t>(s->Utf8Length(iso))
                                           : std::min<size_t>(maxBytes, std::numeric_limits<int>::max());
  std::string out(cap, '\0');
  int written = 0;
  const int n = cap == 0 ? 0
                         : s->WriteUtf8(iso, out.data(), static_cast<int>(cap), &written,
                                        v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
  out.resize(static_cast<size_t>(n));
  cut = static_cast<size_t>(written) < units;
  return out;
}

std::string utf8(v8::Isolate* iso, v8::Local<v8::Value> v) {
  if (v->IsString()) {
    bool cut = false;
    return utf8Prefix(iso, v.As<v8::String>(), std::numeric_limits<size_t>::max(), cut);
  }
  v8::String::Utf8Value s(iso, v);
  return *s ? std::string(*s, s.length()) : std::string();
}

}  // namespace

struct Runtime::Impl {
  Runtime* self = nullptr;
  RuntimeOptions opt;
  std::shared_ptr<CountingAllocator> allocator;
  v8::Isolate* iso = nullptr;
  size_t startHeap = 0;  // the isolate's used heap when it was new
  bool longLived = false;  // a loop runs on it: its isolate is not reused
  bool stopped = false;    // a limit stopped a script: its isolate is not reused
  // The context's own promise job queue, dropped with the runtime so no job
  // outlives it into the isolate's next runtime.
  std::unique_ptr<v8::MicrotaskQueue> jobs;
  v8::Global<v8::Context> context;
  std::shared_ptr<Handles> handles = std::make_shared<Handles>();
  std::vector<v8::Global<v8::Data>> slots{1};  // slot 0 is never used
  std::vector<uint32_t> freeSlots;
  std::vector<std::unique_ptr<HostFn>> hostFns;
  std::shared_ptr<Watch> watch = std::make_shared<Watch>();
  std::optional<Context> armed;  // the context of the outermost entry
  std::atomic<bool> oom{false};
  int depth = 0;
  // The exception behind the latest script error seen below the outermost
  // entry, so a host function returning that error rethrows it unchanged.
  std::optional<Error> pendingErr;
  v8::Global<v8::Value> pendingExc;
  // Rejected promises without a handler, and the texts of those that stayed so.
  std::vector<std::pair<v8::Global<v8::Promise>, v8::Global<v8::Value>>> rejected;
  std::vector<std::string> unhandled;
  // The modules compiled here and what the code cache holds of each.
  struct Compiled {
    v8::Global<v8::Module> module;
    v8::Global<v8::UnboundModuleScript> code;  // taken before evaluation, as the engine requires
    std::string key;
    std::set<std::string> ran;  // top-level code ("") and exports whose code the cached data holds
  };
  std::vector<Compiled> compiled;

  v8::Local<v8::Context> ctx() { return context.Get(iso); }
  static Args argsFor(Runtime& rt, const void* info) { return Runtime::argsOf(rt, info); }

  void exhausted() {
    oom = true;
    iso->TerminateExecution();
  }

  static size_t nearHeapLimit(void* data, size_t current, size_t /*initial*/) {
    auto* rt = static_cast<Impl*>(data);
    rt->exhausted();
    // Room for the stack to unwind; the limit is put back after the call.
    return current + std::max<size_t>(current, 32u << 20);
  }

  // Slots.
  std::shared_ptr<const Ref> keep(v8::Local<v8::Data> d) {
    uint32_t slot;
    if (!freeSlots.empty()) {
      slot = freeSlots.back();
      freeSlots.pop_back();
      slots[slot].Reset(iso, d);
    } else {
      slot = static_cast<uint32_t>(slots.size());
      slots.emplace_back(iso, d);
    }
    return std::make_shared<const Ref>(handles, slot);
  }
  void drainReleased() {
    std::vector<uint32_t> r;
    {
      std::lock_guard lock(handles->mu);
      r.swap(handles->released);
    }
    for (uint32_t s : r) {
      slots[s].Reset();
      freeSlots.push_back(s);
    }
  }
  bool mine(const std::shared_ptr<const Ref>& r) const { return r && r->handles == handles; }
  v8::Local<v8::Value> local(const Value& v) {
    const auto& r = Runtime::refOf(v);
    if (!mine(r)) return v8::Undefined(iso);
    v8::Local<v8::Data> d = slots[r->slot].Get(iso);
    if (!d->IsValue()) return v8::Undefined(iso);
    return d.As<v8::Value>();
  }
  v8::Local<v8::Module> local(const Module& m) {
    const auto& r = Runtime::refOf(m);
    if (!mine(r)) return {};
    v8::Local<v8::Data> d = slots[r->slot].Get(iso);
    if (!d->IsModule()) return {};
    return d.As<v8::Module>();
  }
  Value value(v8::Local<v8::Value> v) {
    if (v.IsEmpty() || v->IsUndefined()) return Value();
    return Runtime::valueOf(keep(v));
  }

  v8::Local<v8::String> str(std::string_view s) {
    v8::Local<v8::String> out;
    if (!v8::String::NewFromUtf8(iso, s.data(), v8::NewStringType::kNormal, static_cast<int>(s.size()))
             .ToLocal(&out))
      return v8::String::Empty(iso);
    return out;
  }
  bool fits(std::string_view s) const { return s.size() <= static_cast<size_t>(v8::String::kMaxLength); }

  // The text of an exception: its ToString, then where it was thrown.
  std::string exceptionText(v8::Local<v8::Value> exc, v8::Local<v8::Message> msg) {
    std::string text = "uncaught exception";
    {
      v8::TryCatch inner(iso);
      v8::Local<v8::String> s;
      if (exc->ToString(ctx()).ToLocal(&s)) text = utf8(iso, s);
    }
    if (!msg.IsEmpty()) {
      std::string name = utf8(iso, msg->GetScriptResourceName());
      int line = msg->GetLineNumber(ctx()).FromMaybe(0);
      int col = msg->GetStartColumn(ctx()).FromMaybe(-1) + 1;
      if (!name.empty() && line > 0) text += format(" at %s:%d:%d", name, line, col);
    }
    return text;
  }

  // Why the V8 call just made failed.
  Error failure(v8::TryCatch& tc) {
    if (oom) return ErrOutOfMemory;
    if (watch->fired) {
      std::optional<Error> cause = armed ? armed->Err() : std::nullopt;
      return Errorf("interrupted: %w", cause ? *cause : Canceled);
    }
    if (tc.HasTerminated() || iso->IsExecutionTerminating()) return Error("js: execution terminated");
    if (!tc.HasCaught()) return Error("js: call failed");
    Error err = Wrap(exceptionText(tc.Exception(), tc.Message()), ErrThrown);
    if (depth > 1) {
      pendingErr = err;
      pendingExc.Reset(iso, tc.Exception());
    }
    return err;
  }

  void noteRejection(v8::PromiseRejectMessage& m) {
    v8::Local<v8::Promise> p = m.GetPromise();
    if (m.GetEvent() == v8::kPromiseRejectWithNoHandler) {
      rejected.emplace_back(v8::Global<v8::Promise>(iso, p), v8::Global<v8::Value>(iso, m.GetValue()));
    } else if (m.GetEvent() == v8::kPromiseHandlerAddedAfterReject) {
      std::erase_if(rejected, [&](auto& e) { return e.first.Get(iso) == p; });
    }
  }
  void collectUnhandled() {
    auto list = std::move(rejected);
    rejected.clear();
    for (auto& [p, v] : list) {
      v8::Local<v8::Value> val = v.Get(iso);
      unhandled.push_back(exceptionText(val, v8::Exception::CreateMessage(iso, val)));
    }
  }
};

namespace {

using Impl = Runtime::Impl;

Impl& implOf(v8::Isolate* iso) { return *static_cast<Impl*>(iso->GetData(0)); }

void onPromiseReject(v8::PromiseRejectMessage m) {
  v8::Isolate* iso = m.GetPromise()->GetIsolate();
  implOf(iso).noteRejection(m);
}

v8::Local<v8::Value> selfContainedError(v8::Isolate* iso, v8::Local<v8::String> spec) {
  std::string text = format("import of %q refused: scripts must be self-contained", utf8(iso, spec));
  return v8::Exception::Error(implOf(iso).str(text));
}

v8::MaybeLocal<v8::Module> refuseImport(v8::Local<v8::Context> c, v8::Local<v8::String> spec,
                                        v8::Local<v8::FixedArray>, v8::Local<v8::Module>) {
  v8::Isolate* iso = c->GetIsolate();
  iso->ThrowException(selfContainedError(iso, spec));
  return {};
}

v8::MaybeLocal<v8::Promise> refuseDynamicImport(v8::Local<v8::Context> c, v8::Local<v8::Data>,
                                                v8::Local<v8::Value>, v8::Local<v8::String> spec,
                                                v8::Local<v8::FixedArray>) {
  v8::Isolate* iso = c->GetIsolate();
  v8::Local<v8::Promise::Resolver> r;
  if (!v8::Promise::Resolver::New(c).ToLocal(&r)) return {};
  if (r->Reject(c, selfContainedError(iso, spec)).IsNothing()) return {};
  return r->GetPromise();
}

// One entry into the runtime: the isolate lock and scopes; the outermost
// entry also arms the context's watchdog and, on the way out, runs the queued
// promise jobs, disarms, and puts the limits back after a stop.
class Entry {
 public:
  Entry(Impl& rt, const Context* ctx)
      : rt_(rt), locker_(rt.iso), isoScope_(rt.iso), handles_(rt.iso), ctxScope_(rt.ctx()) {
    if (rt_.depth++ > 0) return;
    rt_.drainReleased();
    if (!ctx) return;
    rt_.armed = *ctx;
    {
      std::lock_guard lock(rt_.watch->mu);
      rt_.watch->iso = rt_.iso;
    }
    hook_ = ctx->OnDone([w = rt_.watch] {
      std::lock_guard lock(w->mu);
      if (w->iso) {
        w->fired = true;
        w->iso->TerminateExecution();
      }
    });
  }

  ~Entry() {
    if (--rt_.depth > 0) return;
    if (hook_) rt_.armed->RemoveHook(*hook_);
    {
      // After this no hook reaches the isolate, so cancelling the
      // termination below cannot be undone by a late one.
      std::lock_guard lock(rt_.watch->mu);
      rt_.watch->iso = nullptr;
    }
    if (rt_.watch->fired || rt_.oom || rt_.iso->IsExecutionTerminating()) {
      rt_.iso->CancelTerminateExecution();
      rt_.stopped = true;
    }
    if (rt_.oom) {
      // The near-limit callback raised the limit to let the stack unwind.
      rt_.iso->LowMemoryNotification();
      rt_.iso->RemoveNearHeapLimitCallback(&Impl::nearHeapLimit, rt_.opt.HeapLimit);
      rt_.iso->AddNearHeapLimitCallback(&Impl::nearHeapLimit, &rt_);
    }
    rt_.watch->fired = false;
    rt_.oom = false;
    rt_.armed.reset();
    rt_.pendingErr.reset();
    rt_.pendingExc.Reset();
  }

  bool outermost() const { return rt_.depth == 1; }

  // The outermost entry's tail: promise jobs and platform tasks, then the
  // unhandled rejections. Returns the limit that stopped them, if any.
  Result<void> finish() {
    if (!outermost()) return Ok();
    v8::TryCatch tc(rt_.iso);
    rt_.jobs->PerformCheckpoint(rt_.iso);
    while (!rt_.iso->IsExecutionTerminating() && v8::platform::PumpMessageLoop(platform, rt_.iso)) {
    }
    if (rt_.oom || rt_.watch->fired || rt_.iso->IsExecutionTerminating()) return rt_.failure(tc);
    if (!rt_.rejected.empty()) rt_.collectUnhandled();
    return Ok();
  }

 private:
  Impl& rt_;
  v8::Locker locker_;
  v8::Isolate::Scope isoScope_;
  v8::HandleScope handles_;
  v8::Context::Scope ctxScope_;
  std::optional<uint64_t> hook_;
};

// Runs body(tc) inside an entry; body returns its Result, using
// rt.failure(tc) for a failed V8 call.
template <class T, class F>
Result<T> enter(Impl& rt, const Context* ctx, F&& body) {
  if (ctx && rt.depth == 0) {
    if (auto e = ctx->Err()) return Errorf("interrupted: %w", *e);
  }
  Entry entry(rt, ctx);
  v8::TryCatch tc(rt.iso);
  Result<T> r = body(tc);
  if (!r) return r;
  if (auto f = entry.finish(); !f) return f.error();
  return r;
}

void trampoline(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* hf = static_cast<HostFn*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* iso = info.GetIsolate();
  Impl& rt = implOf(iso);
  Args args = Impl::argsFor(*hf->rt, &info);
  Result<Value> r = hf->fn(args);
  if (iso->IsExecutionTerminating()) return;
  if (!r) {
    if (rt.pendingErr && Is(r.error(), *rt.pendingErr) && !rt.pendingExc.IsEmpty()) {
      iso->ThrowException(rt.pendingExc.Get(iso));
    } else {
      iso->ThrowException(v8::Exception::Error(rt.str(r.error().Message())));
    }
    rt.pendingErr.reset();
    rt.pendingExc.Reset();
    return;
  }
  info.GetReturnValue().Set(rt.local(*r));
}

// Host view of a value (see Runtime::ToHost).
Result<Json> toHost(Impl& rt, v8::TryCatch& tc, v8::Local<v8::Value> v, int depth) {
  if (depth > 64) return Error("js: value nested too deeply");
  if (v->IsNullOrUndefined() || v->IsFunction() || v->IsSymbol()) return Json(nullptr);
  if (v->IsBoolean()) return Json(v->BooleanValue(rt.iso));
  if (v->IsNumber()) {
    double d = v.As<v8::Number>()->Value();
    if (std::isfinite(d) && d == std::trunc(d) && !(d == 0 && std::signbit(d)) && d >= -9223372036854775808.0 &&
        d < 9223372036854775808.0)
      return Json(static_cast<int64_t>(d));
    return Json(d);
  }
  if (v->IsString()) return Json(utf8(rt.iso, v));
  if (v->IsBigInt()) return Json(utf8(rt.iso, v));
  v8::Local<v8::Context> c = rt.ctx();
  if (v->IsArray()) {
    auto a = v.As<v8::Array>();
    Json out = Json::array();
    for (uint32_t i = 0; i < a->Length(); i++) {
      v8::Local<v8::Value> e;
      if (!a->Get(c, i).ToLocal(&e)) return rt.failure(tc);
      out.push_back(VF_TRY(toHost(rt, tc, e, depth + 1)));
    }
    return out;
  }
  if (v->IsObject()) {
    auto o = v.As<v8::Object>();
    v8::Local<v8::Array> keys;
    if (!o->GetOwnPropertyNames(c, v8::ONLY_ENUMERABLE, v8::KeyConversionMode::kConvertToString).ToLocal(&keys))
      return rt.failure(tc);
    Json out = Json::object();
    for (uint32_t i = 0; i < keys->Length(); i++) {
      v8::Local<v8::Value> k, e;
      if (!keys->Get(c, i).ToLocal(&k) || !o->Get(c, k).ToLocal(&e)) return rt.failure(tc);
      out[utf8(rt.iso, k)] = VF_TRY(toHost(rt, tc, e, depth + 1));
    }
    return out;
  }
  return Json(nullptr);
}

Result<std::string> stringify(Impl& rt, v8::TryCatch& tc, v8::Local<v8::Value> v) {
  if (v->IsUndefined() || v->IsFunction() || v->IsSymbol()) return std::string("null");
  v8::Local<v8::String> s;
  if (!v8::JSON::Stringify(rt.ctx(), v).ToLocal(&s)) {
    if (!tc.HasCaught() || tc.HasTerminated() || rt.oom) return rt.failure(tc);
    std::string why = rt.exceptionText(tc.Exception(), {});
    return Errorf("%w: %s", ErrNotJSON, why);
  }
  std::string out = utf8(rt.iso, s);
  if (out == "undefined") return std::string("null");  // an object whose toJSON gave undefined
  return out;
}

Result<Json> parseJson(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return Error("js: bad JSON from the engine");
  return j;
}

Result<std::string> dumpJson(const Json& j) {
  try {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return Errorf("js: cannot write JSON: %s", e.what());
  }
}

}  // namespace

void Initialize() {
  static std::once_flag once;
  std::call_once(once, initOnce);
}

namespace {

// Idle isolates, clean and ready for another runtime. A fresh isolate costs
// most of a short call; a fresh context in a used one a fraction of it.
struct Idle {
  v8::Isolate* iso;
  std::shared_ptr<CountingAllocator> allocator;
  size_t heapLimit;  // fixed when the isolate was made
  size_t startHeap;
  std::chrono::steady_clock::time_point since;  // when it went idle
};

struct Pool {
  std::mutex mu;  // guards everything below
  std::vector<Idle> idle;
  size_t created = 0;
  bool trimQueued = false;  // a trim task waits on the platform
  bool settled = false;     // only the warm isolates are left and the kept pages went back
  // How many of the isolates used last live WarmLife. Runs that fall due
  // together at rest (cards on intervals of 5 and 15 s) need more than one
  // isolate each time; an isolate made again soon after one ran out its
  // short life shows that, and is kept warm instead of being made and
  // disposed of on every such beat.
  size_t warm = 1;
  std::optional<std::chrono::steady_clock::time_point> shortTrim;  // an isolate last ran out its short life
};

// Caller holds p.mu. Whether i is among the p.warm isolates used last: they
// live for WarmLife.
bool isWarm(const Pool& p, const Idle& i) {
  const size_t later = std::count_if(p.idle.begin(), p.idle.end(), [&](const Idle& o) { return o.since > i.since; });
  return later < p.warm;
}

// Caller holds p.mu. When the next trim has something to do: an isolate's
// life ends, or, not yet settled, every isolate left has been idle its short
// life and the kept pages may go back.
std::optional<std::chrono::steady_clock::time_point> nextTrim(const Pool& p) {
  std::optional<std::chrono::steady_clock::time_point> next, settle;
  for (const Idle& i : p.idle) {
    const auto end = i.since + (isWarm(p, i) ? detail::WarmLife : detail::IdleLife);
    if (!next || end < *next) next = end;
    if (!settle || i.since + detail::IdleLife > *settle) settle = i.since + detail::IdleLife;
  }
  if (!p.settled && settle && *settle < *next) next = settle;
  return next;
}

Pool& pool() {
  static Pool* p = new Pool;  // outlives every runtime (isolates idle at exit are left to the OS)
  return *p;
}

size_t poolCapacity() {
  static const size_t n = std::max(1u, std::thread::hardware_concurrency());  // reads a system file each call
  return n;
}

size_t usedHeap(v8::Isolate* iso) {
  v8::HeapStatistics st;
  iso->GetHeapStatistics(&st);
  return st.used_heap_size();
}

void dispose(v8::Isolate* iso) {
  iso->Dispose();
  v8::platform::NotifyIsolateShutdown(platform, iso);
}

void queueTrim(Pool& p, std::chrono::steady_clock::duration after);

// Runs on a platform worker: lets isolates idle past their life go.
class TrimTask final : public v8::Task {
 public:
  void Run() override {
    detail::trimIdle(std::chrono::steady_clock::now());
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    p.trimQueued = false;
    if (auto next = nextTrim(p)) queueTrim(p, *next - std::chrono::steady_clock::now());
  }
};

// Caller holds p.mu.
void queueTrim(Pool& p, std::chrono::steady_clock::duration after) {
  if (p.trimQueued) return;
  p.trimQueued = true;
  const double secs = std::max(0.05, std::chrono::duration<double>(after).count());
  platform->CallDelayedOnWorkerThread(std::make_unique<TrimTask>(), secs);
}

}  // namespace

namespace detail {

PoolStats poolStats() {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  return {p.created, p.idle.size(), detail::ProcessPages() ? detail::ProcessPages()->Held() : 0};
}

size_t trimIdle(std::chrono::steady_clock::time_point now) {
  std::vector<v8::Isolate*> gone;
  bool settle = false;
  {
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    std::vector<bool> warm;
    for (const Idle& i : p.idle) warm.push_back(isWarm(p, i));
    size_t warmGone = 0;
    bool shortGone = false;
    size_t at = 0;
    std::erase_if(p.idle, [&](const Idle& i) {
      const bool w = warm[at++];
      if (now - i.since < (w ? WarmLife : IdleLife)) return false;
      if (w) {
        ++warmGone;
      } else {
        shortGone = true;
      }
      gone.push_back(i.iso);
      return true;
    });
    // A warm isolate unused for its life was kept for nothing: one fewer.
    p.warm -= std::min(p.warm - 1, warmGone);
    if (shortGone) p.shortTrim = now;
    // The burst is over once every isolate left has been idle its short life.
    const bool over =
        std::all_of(p.idle.begin(), p.idle.end(), [&](const Idle& i) { return now - i.since >= IdleLife; });
    settle = !gone.empty() || (over && !p.settled);
    if (over) p.settled = true;
  }
  // Outside the lock: a dispose waits for the isolate's own background work.
  for (v8::Isolate* iso : gone) dispose(iso);
  if (settle && detail::ProcessPages()) detail::ProcessPages()->Release();
#ifdef __GLIBC__
  // The heaps just freed, and the burst of runs before them, leave free pages
  // inside the allocator's arenas, which it gives back only from their tops.
  if (settle) malloc_trim(0);
#endif
  return gone.size();
}

}  // namespace detail

Result<std::unique_ptr<Runtime>> NewRuntime(const RuntimeOptions& opt) {
  Initialize();
  auto impl = std::make_unique<Impl>();
  Impl* raw = impl.get();
  impl->opt = opt;
  {
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    // The most recently used isolate first: its memory is the warmest.
    auto it = std::find_if(p.idle.rbegin(), p.idle.rend(), [&](const Idle& i) { return i.heapLimit == opt.HeapLimit; });
    if (it != p.idle.rend()) {
      impl->iso = it->iso;
      impl->allocator = std::move(it->allocator);
      impl->startHeap = it->startHeap;
      p.idle.erase(std::next(it).base());
    }
  }
  bool fresh = !impl->iso;
  if (fresh) {
    impl->allocator = std::make_shared<CountingAllocator>(opt.HeapLimit);
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator_shared = impl->allocator;
    if (startup.data) params.snapshot_blob = &startup;
    params.constraints.ConfigureDefaultsFromHeapSize(0, opt.HeapLimit);
    impl->iso = v8::Isolate::New(params);
    if (!impl->iso) return Error("js: cannot create a runtime");
    impl->iso->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    impl->iso->SetPromiseRejectCallback(&onPromiseReject);
    impl->iso->SetHostImportModuleDynamicallyCallback(&refuseDynamicImport);
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    p.created++;
    if (p.shortTrim && std::chrono::steady_clock::now() < *p.shortTrim + detail::WarmLife) {
      p.warm = std::min(p.warm + 1, detail::WarmMost);
      p.shortTrim.reset();
    }
  }
  impl->allocator->Renew([raw] { raw->exhausted(); });
  v8::Isolate* iso = impl->iso;
  {
    v8::Locker locker(iso);
    v8::Isolate::Scope scope(iso);
    iso->SetData(0, raw);
    iso->AddNearHeapLimitCallback(&Impl::nearHeapLimit, raw);
    impl->jobs = v8::MicrotaskQueue::New(iso, v8::MicrotasksPolicy::kExplicit);
    v8::HandleScope hs(iso);
    v8::Local<v8::Context> c = v8::Context::New(iso, nullptr, {}, {}, {}, impl->jobs.get());
    if (c.IsEmpty()) {
      impl->jobs.reset();
      iso->RemoveNearHeapLimitCallback(&Impl::nearHeapLimit, 0);
      iso->SetData(0, nullptr);
    } else {
      impl->context.Reset(iso, c);
      if (fresh) impl->startHeap = usedHeap(iso);
    }
  }
  if (impl->context.IsEmpty()) {
    dispose(iso);
    return Error("js: cannot create a script context");
  }
  auto rt = std::unique_ptr<Runtime>(new Runtime(std::move(impl)));
  raw->self = rt.get();
  return rt;
}

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void Runtime::keepIsolate() { impl_->longLived = true; }

Runtime::~Runtime() {
  Impl& rt = *impl_;
  bool reuse = !rt.longLived && !rt.stopped && rt.depth == 0;
  {
    v8::Locker locker(rt.iso);
    v8::Isolate::Scope scope(rt.iso);
    {
      std::lock_guard lock(rt.handles->mu);
      rt.handles->dead = true;
      rt.handles->released.clear();
    }
    for (auto& s : rt.slots) s.Reset();
    rt.compiled.clear();
    rt.rejected.clear();
    rt.pendingExc.Reset();
    {
      // Nothing of this context may run once it is gone: its finalization
      // callbacks are dropped, its global is cut off, and its promise jobs go
      // with its queue below.
      v8::HandleScope hs(rt.iso);
      v8::Local<v8::Context> c = rt.ctx();
      {
        // The isolate lives on for later runtimes, as a page does for its
        // frames ("dependent" contexts): the collector keeps its limits. A
        // reset after every runtime made it start marking again and again.
        v8::Context::Scope cs(c);
        rt.iso->ContextDisposedNotification(true);
      }
      c->DetachGlobal();
    }
    rt.context.Reset();
    rt.jobs.reset();
    rt.iso->ClearKeptObjects();
    rt.iso->RemoveNearHeapLimitCallback(&Impl::nearHeapLimit, 0);
    rt.iso->SetData(0, nullptr);
    // The contexts of earlier runtimes are garbage that the collector takes
    // in its own time, usually well before half the limit: collecting it here
    // would cost more than that, and a new isolate more still. An isolate
    // with more than that in use has kept much more than a new one holds
    // (garbage or not) and is not worth keeping idle.
    if (reuse && usedHeap(rt.iso) > rt.startHeap + rt.opt.HeapLimit / 2) reuse = false;
  }
  if (reuse) {
    rt.allocator->Renew(nullptr);
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    if (p.idle.size() < poolCapacity()) {
      p.idle.push_back(Idle{rt.iso, std::move(rt.allocator), rt.opt.HeapLimit, rt.startHeap,
                            std::chrono::steady_clock::now()});
      p.settled = false;
      queueTrim(p, detail::IdleLife);
      return;
    }
  }
  dispose(rt.iso);
}

namespace {

uint32_t engineTag() {
  static const uint32_t tag = v8::ScriptCompiler::CachedDataVersionTag();
  return tag;
}

// Puts the module's code in the code cache unless the cached code already
// holds what ran ("" for the top-level code, else an export). The engine
// compiles functions when they first run, so data made after a call holds
// their code too, and the next runtime skips compiling them as well.
void keepCode(Impl& rt, v8::Local<v8::Module> mod, const std::string& ran) {
  if (mod.IsEmpty()) return;
  auto it = std::find_if(rt.compiled.begin(), rt.compiled.end(),
                         [&](const Impl::Compiled& c) { return c.module.Get(rt.iso) == mod; });
  if (it == rt.compiled.end() || it->ran.contains(ran)) return;
  it->ran.insert(ran);
  std::unique_ptr<v8::ScriptCompiler::CachedData> data(v8::ScriptCompiler::CreateCodeCache(it->code.Get(rt.iso)));
  if (!data || data->length <= 0) return;
  auto e = std::make_shared<detail::CodeEntry>();
  e->data.assign(reinterpret_cast<const char*>(data->data), static_cast<size_t>(data->length));
  e->ran = it->ran;
  detail::codeCache().Put(it->key, std::move(e));
}

}  // namespace

Result<Module> Runtime::Compile(const Context& ctx, std::string_view name, std::string_view source) {
  Impl& rt = *impl_;
  if (!rt.fits(source)) return Errorf("%s: script too large", name);
  return enter<Module>(rt, &ctx, [&](v8::TryCatch& tc) -> Result<Module> {
    v8::ScriptOrigin origin(rt.iso, rt.str(name), 0, 0, false, -1, v8::Local<v8::Value>(), false, false,
                            /*is_module=*/true);
    std::string key = detail::CodeKey(name, source, engineTag());
    std::shared_ptr<const detail::CodeEntry> hit = detail::codeCache().Get(key);
    // The source owns the cached data's descriptor; the bytes stay with hit.
    v8::ScriptCompiler::Source src(
        rt.str(source), origin,
        hit ? std::make_unique<v8::ScriptCompiler::CachedData>(reinterpret_cast<const uint8_t*>(hit->data.data()),
                                                               static_cast<int>(hit->data.size()))
                  .release()
            : nullptr);
    v8::Local<v8::Module> mod;
    if (!v8::ScriptCompiler::CompileModule(rt.iso, &src,
                                           hit ? v8::ScriptCompiler::kConsumeCodeCache
                                               : v8::ScriptCompiler::kNoCompileOptions)
             .ToLocal(&mod)) {
      if (!tc.HasCaught() || tc.HasTerminated() || rt.oom) return rt.failure(tc);
      v8::Local<v8::Message> msg = tc.Message();
      int line = msg.IsEmpty() ? 0 : msg->GetLineNumber(rt.ctx()).FromMaybe(0);
      int col = msg.IsEmpty() ? 0 : msg->GetStartColumn(rt.ctx()).FromMaybe(-1) + 1;
      return Wrap(format("%s:%d:%d: %s", name, line, col, rt.exceptionText(tc.Exception(), {})), ErrSyntax);
    }
    if (hit && src.GetCachedData()->rejected) {
      detail::codeCache().Drop(key, hit.get());
      hit.reset();
    }
    rt.compiled.push_back({v8::Global<v8::Module>(rt.iso, mod),
                           v8::Global<v8::UnboundModuleScript>(rt.iso, mod->GetUnboundModuleScript()),
                           std::move(key), hit ? hit->ran : std::set<std::string>{}});
    return moduleOf(rt.keep(mod));
  });
}

Result<void> Runtime::Load(const Context& ctx, const Module& m) {
  Impl& rt = *impl_;
  return enter<void>(rt, &ctx, [&](v8::TryCatch& tc) -> Result<void> {
    v8::Local<v8::Module> mod = rt.local(m);
    if (mod.IsEmpty()) return Error("js: module of another runtime");
    if (mod->GetStatus() == v8::Module::kUninstantiated &&
        !mod->InstantiateModule(rt.ctx(), &refuseImport).FromMaybe(false))
      return rt.failure(tc);
    v8::Local<v8::Value> done;
    if (!mod->Evaluate(rt.ctx()).ToLocal(&done)) return rt.failure(tc);
    rt.jobs->PerformCheckpoint(rt.iso);  // top-level await of settled promises
    if (rt.oom || rt.watch->fired || rt.iso->IsExecutionTerminating()) return rt.failure(tc);
    if (mod->GetStatus() == v8::Module::kErrored) {
      v8::Local<v8::Value> exc = mod->GetException();
      return Wrap(rt.exceptionText(exc, v8::Exception::CreateMessage(rt.iso, exc)), ErrThrown);
    }
    if (done->IsPromise() && done.As<v8::Promise>()->State() == v8::Promise::kPending)
      return Error("js: module did not finish loading (top-level await)");
    keepCode(rt, mod, "");
    return Ok();
  });
}

namespace {

v8::MaybeLocal<v8::Object> namespaceOf(Impl& rt, const Module& m) {
  v8::Local<v8::Module> mod = rt.local(m);
  if (mod.IsEmpty() || mod->GetStatus() < v8::Module::kEvaluated || mod->GetStatus() == v8::Module::kErrored)
    return {};
  return mod->GetModuleNamespace().As<v8::Object>();
}

}  // namespace

bool Runtime::HasExport(const Module& m, std::string_view name) {
  Impl& rt = *impl_;
  auto r = enter<bool>(rt, nullptr, [&](v8::TryCatch&) -> Result<bool> {
    v8::Local<v8::Object> ns;
    if (!namespaceOf(rt, m).ToLocal(&ns)) return false;
    return ns->Has(rt.ctx(), rt.str(name)).FromMaybe(false);
  });
  return r && *r;
}

Result<Value> Runtime::Export(const Module& m, std::string_view name) {
  Impl& rt = *impl_;
  return enter<Value>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<Value> {
    v8::Local<v8::Object> ns;
    if (!namespaceOf(rt, m).ToLocal(&ns)) return Error("js: module not loaded");
    if (!ns->Has(rt.ctx(), rt.str(name)).FromMaybe(false)) return Errorf("js: no export named %q", name);
    v8::Local<v8::Value> v;
    if (!ns->Get(rt.ctx(), rt.str(name)).ToLocal(&v)) return rt.failure(tc);
    return rt.value(v);
  });
}

namespace {

// The getter of a lazy member: parses its text (the getter's data) once; V8
// then keeps the value as a plain data property.
void parseLazyMember(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> v;
  if (v8::JSON::Parse(info.GetIsolate()->GetCurrentContext(), info.Data().As<v8::String>()).ToLocal(&v))
    info.GetReturnValue().Set(v);
}

}  // namespace

Result<Json> Runtime::CallExport(const Context& ctx, const Module& m, std::string_view name,
                                 std::string_view argJson, std::span<const LazyMember> lazy) {
  Impl& rt = *impl_;
  if (!rt.fits(argJson)) return Error("js: argument too large");
  for (const LazyMember& l : lazy) {
    if (!rt.fits(l.json)) return Error("js: argument too large");
  }
  auto text = enter<std::string>(rt, &ctx, [&](v8::TryCatch& tc) -> Result<std::string> {
    v8::Local<v8::Object> ns;
    if (!namespaceOf(rt, m).ToLocal(&ns)) return Error("js: module not loaded");
    if (!ns->Has(rt.ctx(), rt.str(name)).FromMaybe(false)) return Errorf("js: no export named %q", name);
    v8::Local<v8::Value> fn;
    if (!ns->Get(rt.ctx(), rt.str(name)).ToLocal(&fn)) return rt.failure(tc);
    if (!fn->IsFunction()) return Errorf("js: export %q is not a function", name);
    v8::Local<v8::Value> arg;
    if (!v8::JSON::Parse(rt.ctx(), rt.str(argJson)).ToLocal(&arg)) return rt.failure(tc);
    if (!lazy.empty()) {
      if (!arg->IsObject()) return Error("js: an argument with lazy members must be an object");
      for (const LazyMember& l : lazy) {
        if (arg.As<v8::Object>()->SetLazyDataProperty(rt.ctx(), rt.str(l.name), parseLazyMember, rt.str(l.json)).IsNothing())
          return rt.failure(tc);
      }
    }
    v8::Local<v8::Value> out;
    if (!fn.As<v8::Function>()->Call(rt.ctx(), v8::Undefined(rt.iso), 1, &arg).ToLocal(&out))
      return rt.failure(tc);
    if (out->IsPromise()) return ErrPromise;  // its JSON form, {}, would pass for an empty value
    keepCode(rt, rt.local(m), std::string(name));
    return stringify(rt, tc, out);
  });
  if (!text) return text.error();
  return parseJson(*text);
}

Result<Value> Runtime::Call(const Context& ctx, const Value& fn, const Value& self, std::span<const Value> args) {
  Impl& rt = *impl_;
  return enter<Value>(rt, &ctx, [&](v8::TryCatch& tc) -> Result<Value> {
    v8::Local<v8::Value> f = rt.local(fn);
    if (!f->IsFunction()) return Error("js: value is not a function");
    std::vector<v8::Local<v8::Value>> argv;
    argv.reserve(args.size());
    for (const Value& a : args) argv.push_back(rt.local(a));
    v8::Local<v8::Value> out;
    if (!f.As<v8::Function>()
             ->Call(rt.ctx(), rt.local(self), static_cast<int>(argv.size()), argv.data())
             .ToLocal(&out))
      return rt.failure(tc);
    return rt.value(out);
  });
}

Result<void> Runtime::Within(const Context& ctx, const std::function<void()>& fn) {
  Impl& rt = *impl_;
  return enter<void>(rt, &ctx, [&](v8::TryCatch& tc) -> Result<void> {
    fn();
    if (rt.oom || rt.watch->fired) return rt.failure(tc);
    return Ok();
  });
}

Value Runtime::Null() {
  Impl& rt = *impl_;
  return Must(enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> { return rt.value(v8::Null(rt.iso)); }));
}

Value Runtime::Bool(bool b) {
  Impl& rt = *impl_;
  return Must(enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> {
    return rt.value(v8::Boolean::New(rt.iso, b));
  }));
}

Value Runtime::Number(double d) {
  Impl& rt = *impl_;
  return Must(
      enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> { return rt.value(v8::Number::New(rt.iso, d)); }));
}

Value Runtime::String(std::string_view s) {
  Impl& rt = *impl_;
  return Must(enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> {
    return rt.value(rt.fits(s) ? rt.str(s) : v8::String::Empty(rt.iso));
  }));
}

Value Runtime::NewObject() {
  Impl& rt = *impl_;
  return Must(
      enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> { return rt.value(v8::Object::New(rt.iso)); }));
}

Value Runtime::Global() {
  Impl& rt = *impl_;
  return Must(enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> { return rt.value(rt.ctx()->Global()); }));
}

Result<Value> Runtime::ParseJson(std::string_view text) {
  Impl& rt = *impl_;
  if (!rt.fits(text)) return Error("js: JSON text too large");
  return enter<Value>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<Value> {
    v8::Local<v8::Value> v;
    if (!v8::JSON::Parse(rt.ctx(), rt.str(text)).ToLocal(&v)) return rt.failure(tc);
    return rt.value(v);
  });
}

Result<Value> Runtime::FromJson(const Json& j) {
  std::string text = VF_TRY(dumpJson(j));
  return ParseJson(text);
}

Kind Runtime::KindOf(const Value& v) {
  Impl& rt = *impl_;
  auto k = enter<Kind>(rt, nullptr, [&](v8::TryCatch&) -> Result<Kind> {
    v8::Local<v8::Value> x = rt.local(v);
    if (x->IsUndefined()) return Kind::Undefined;
    if (x->IsNull()) return Kind::Null;
    if (x->IsBoolean()) return Kind::Bool;
    if (x->IsNumber()) return Kind::Number;
    if (x->IsString()) return Kind::String;
    if (x->IsSymbol()) return Kind::Symbol;
    if (x->IsBigInt()) return Kind::BigInt;
    if (x->IsFunction()) return Kind::Function;
    if (x->IsArray()) return Kind::Array;
    return Kind::Object;
  });
  return k ? *k : Kind::Undefined;
}

Result<std::string> Runtime::ToJsonText(const Value& v) {
  Impl& rt = *impl_;
  return enter<std::string>(rt, nullptr, [&](v8::TryCatch& tc) { return stringify(rt, tc, rt.local(v)); });
}

Result<Json> Runtime::ToJson(const Value& v) {
  std::string text = VF_TRY(ToJsonText(v));
  return parseJson(text);
}

Result<Json> Runtime::ToHost(const Value& v) {
  Impl& rt = *impl_;
  return enter<Json>(rt, nullptr, [&](v8::TryCatch& tc) { return toHost(rt, tc, rt.local(v), 0); });
}

Result<std::string> Runtime::ToString(const Value& v) {
  Impl& rt = *impl_;
  return enter<std::string>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<std::string> {
    v8::Local<v8::String> s;
    if (!rt.local(v)->ToString(rt.ctx()).ToLocal(&s)) return rt.failure(tc);
    return utf8(rt.iso, s);
  });
}

Result<double> Runtime::ToNumber(const Value& v) {
  Impl& rt = *impl_;
  return enter<double>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<double> {
    v8::Local<v8::Number> n;
    if (!rt.local(v)->ToNumber(rt.ctx()).ToLocal(&n)) return rt.failure(tc);
    return n->Value();
  });
}

Result<Value> Runtime::Get(const Value& obj, std::string_view key) {
  Impl& rt = *impl_;
  return enter<Value>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<Value> {
    v8::Local<v8::Value> o = rt.local(obj);
    if (!o->IsObject()) return Errorf("js: cannot read %q of a non-object", key);
    v8::Local<v8::Value> v;
    if (!o.As<v8::Object>()->Get(rt.ctx(), rt.str(key)).ToLocal(&v)) return rt.failure(tc);
    return rt.value(v);
  });
}

Result<void> Runtime::Set(const Value& obj, std::string_view key, const Value& v) {
  Impl& rt = *impl_;
  return enter<void>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<void> {
    v8::Local<v8::Value> o = rt.local(obj);
    if (!o->IsObject()) return Errorf("js: cannot set %q of a non-object", key);
    if (!o.As<v8::Object>()->Set(rt.ctx(), rt.str(key), rt.local(v)).FromMaybe(false)) return rt.failure(tc);
    return Ok();
  });
}

namespace {

v8::Local<v8::Function> makeFunction(Impl& rt, std::string_view name, int length, HostFunction fn) {
  rt.hostFns.push_back(std::make_unique<HostFn>(HostFn{rt.self, std::move(fn)}));
  v8::Local<v8::FunctionTemplate> t =
      v8::FunctionTemplate::New(rt.iso, &trampoline, v8::External::New(rt.iso, rt.hostFns.back().get()),
                                v8::Local<v8::Signature>(), length, v8::ConstructorBehavior::kThrow);
  v8::Local<v8::Function> f = t->GetFunction(rt.ctx()).ToLocalChecked();
  f->SetName(rt.str(name));
  return f;
}

}  // namespace

Value Runtime::NewFunction(std::string_view name, int length, HostFunction fn) {
  Impl& rt = *impl_;
  return Must(enter<Value>(rt, nullptr, [&](v8::TryCatch&) -> Result<Value> {
    return rt.value(makeFunction(rt, name, length, std::move(fn)));
  }));
}

Result<void> Runtime::DefineGetter(const Value& obj, std::string_view key, HostFunction fn) {
  Impl& rt = *impl_;
  return enter<void>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<void> {
    v8::Local<v8::Value> o = rt.local(obj);
    if (!o->IsObject()) return Errorf("js: cannot define %q on a non-object", key);
    v8::Local<v8::Function> getter = makeFunction(rt, format("get %s", key), 0, std::move(fn));
    v8::PropertyDescriptor desc(getter, v8::Local<v8::Function>());
    desc.set_enumerable(true);
    desc.set_configurable(true);
    if (!o.As<v8::Object>()->DefineProperty(rt.ctx(), rt.str(key), desc).FromMaybe(false)) return rt.failure(tc);
    return Ok();
  });
}

Deferred Runtime::NewPromise() {
  Impl& rt = *impl_;
  return Must(enter<Deferred>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<Deferred> {
    v8::Local<v8::Promise::Resolver> r;
    if (!v8::Promise::Resolver::New(rt.ctx()).ToLocal(&r)) return rt.failure(tc);
    return Deferred{rt.value(r->GetPromise()), rt.value(r)};
  }));
}

Result<void> Runtime::Resolve(const Deferred& d, const Value& v) {
  Impl& rt = *impl_;
  return enter<void>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<void> {
    v8::Local<v8::Value> r = rt.local(d.Resolver);
    if (!r->IsPromise()) return Error("js: not a promise resolver");
    if (r.As<v8::Promise::Resolver>()->Resolve(rt.ctx(), rt.local(v)).IsNothing()) return rt.failure(tc);
    return Ok();
  });
}

Result<void> Runtime::Reject(const Deferred& d, const Error& err) {
  Impl& rt = *impl_;
  return enter<void>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<void> {
    v8::Local<v8::Value> r = rt.local(d.Resolver);
    if (!r->IsPromise()) return Error("js: not a promise resolver");
    if (r.As<v8::Promise::Resolver>()
            ->Reject(rt.ctx(), v8::Exception::Error(rt.str(err.Message())))
            .IsNothing())
      return rt.failure(tc);
    return Ok();
  });
}

std::vector<std::string> Runtime::TakeUnhandledRejections() {
  return std::exchange(impl_->unhandled, {});
}

// Args.

namespace {

const v8::FunctionCallbackInfo<v8::Value>& infoOf(const void* p) {
  return *static_cast<const v8::FunctionCallbackInfo<v8::Value>*>(p);
}

}  // namespace

size_t Args::Size() const { return static_cast<size_t>(infoOf(info_).Length()); }

bool Args::Given(size_t i) const {
  const auto& info = infoOf(info_);
  return i < Size() && !info[static_cast<int>(i)]->IsNullOrUndefined();
}

Kind Args::KindOf(size_t i) const { return rt_.KindOf(Get(i)); }

Value Args::Get(size_t i) const {
  if (i >= Size()) return Value();
  Impl& rt = *rt_.impl_;
  return rt.value(infoOf(info_)[static_cast<int>(i)]);
}

Value Args::This() const {
  Impl& rt = *rt_.impl_;
  return rt.value(infoOf(info_).This());
}

Result<std::string> Args::String(size_t i) const {
  bool cut = false;
  return String(i, std::numeric_limits<size_t>::max(), cut);
}

Result<std::string> Args::String(size_t i, size_t maxBytes, bool& cut) const {
  Impl& rt = *rt_.impl_;
  cut = false;
  return enter<std::string>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<std::string> {
    v8::Local<v8::Value> v = i < Size() ? infoOf(info_)[static_cast<int>(i)] : v8::Undefined(rt.iso).As<v8::Value>();
    v8::Local<v8::String> s;
    if (!v->ToString(rt.ctx()).ToLocal(&s)) return rt.failure(tc);
    return utf8Prefix(rt.iso, s, maxBytes, cut);
  });
}

Result<double> Args::Number(size_t i) const {
  Impl& rt = *rt_.impl_;
  return enter<double>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<double> {
    v8::Local<v8::Value> v = i < Size() ? infoOf(info_)[static_cast<int>(i)] : v8::Undefined(rt.iso).As<v8::Value>();
    v8::Local<v8::Number> n;
    if (!v->ToNumber(rt.ctx()).ToLocal(&n)) return rt.failure(tc);
    return n->Value();
  });
}

Result<Json> Args::Host(size_t i) const {
  Impl& rt = *rt_.impl_;
  return enter<Json>(rt, nullptr, [&](v8::TryCatch& tc) -> Result<Json> {
    v8::Local<v8::Value> v = i < Size() ? infoOf(info_)[static_cast<int>(i)] : v8::Undefined(rt.iso).As<v8::Value>();
    return toHost(rt, tc, v, 0);
  });
}

}  // namespace vf::js

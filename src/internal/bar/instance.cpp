/*
 * Runs one script component: NewInstance compiles the module, wires up storage, network and host
 * calls, starts the event loop and waits until a first job has loaded the module and rendered it.
 * Script runs in loop jobs, while public methods change state under mu_ and then post a job.
 * Renders, scheduled runs and clicks all end in renderNow, which publishes a new snapshot, and
 * notifyUpdate, which hands it out. mu_ guards the shared state and is released before script or
 * callbacks run, because both can call back into the instance. Close refuses new work first, then
 * cancels and stops what is running.
 */
#include "internal/bar/instance.h"

#include <cmath>
#include <cstdlib>

#include "internal/bar/bar_internal.h"
#include "internal/cred/manager.h"
#include "internal/cred/transport.h"
#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::bar {

using namespace vf::text;
using namespace std::chrono_literals;

namespace {


// Everything but "light" (any case, outer spaces ignored) becomes "dark", the empty text included,
// so " LIGHT " gives "light" and "blue" gives "dark". SetAppearance can then compare themes by
// plain equality.
std::string normalTheme(std::string_view t) { return EqualFold(TrimSpace(t), "light") ? "light" : "dark"; }

// Lays the given values over the declared defaults, so an input left out falls back to its
// default. Names the spec does not declare are kept: default city=Rome with given city=Oslo and
// x=1 yields city=Oslo and x=1.
std::map<std::string, std::string> inputValues(const Spec& spec,
                                               const std::map<std::string, std::string>& given) {
  std::map<std::string, std::string> out;
  for (const InputSpec& in : spec.Inputs) out[in.Name] = in.Default;
  for (const auto& [k, v] : given) out[k] = v;
  return out;
}

// Zero and negative timeouts become five seconds, so a caller's wait has a bound.
std::chrono::milliseconds orFive(std::chrono::milliseconds t) { return t.count() <= 0 ? 5000ms : t; }

// Command runs of one component: a few at once, a few more waiting; past
// that the call is refused. Logins, which may wait on the user for long,
// have a lane of their own so that pending ones never hold up a command.
constexpr size_t taskWorkers = 2;
constexpr size_t tasksInFlight = 16;
constexpr size_t loginWorkers = 2;
// The bound counts running logins as well as waiting ones: of five started together, two run, two
// wait and the fifth is refused.
constexpr size_t loginsInFlight = 4;

}  // namespace

// Builds the env object handed to render() and scheduled(), turning input texts into typed values
// by their declared type. A text that does not fit "number" is passed on as a string, not reported
// as an error.
Result<Json> EnvValue(const Spec& spec, const std::map<std::string, std::string>& inputs,
                      std::string_view lang, std::string_view theme, bool vibrancy, bool refreshing,
                      bool offline) {
  Json in = Json::object();
  std::map<std::string, std::string> types;
  for (const InputSpec& s : spec.Inputs) types[s.Name] = s.Type;
  for (const auto& [k, v] : inputs) {
    auto t = types.find(k);
    if (t != types.end() && t->second == "number") {
      std::string text = Trimmed(v);
      char* end = nullptr;
      double d = text.empty() ? 0 : std::strtod(text.c_str(), &end);
      // The whole trimmed text must parse: " 3.5 " becomes the number 3.5, while "3px" and a blank
      // text fall through and stay strings.
      if (!text.empty() && end == text.c_str() + text.size()) {
        // strtod accepts "nan" and "inf" and turns an overflow such as "1e999" into infinity. JSON
        // has no form for these, so one such input fails the whole env, and with it the render.
        if (!std::isfinite(d))
          return Errorf("json: unsupported value: %s", std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf"));
        in[k] = d;
        continue;
      }
    } else if (t != types.end() && t->second == "boolean") {
      std::string_view b = TrimSpace(v);
      // Only "true" in any case and "1" count as true; "yes", "0" and a blank text all give false.
      in[k] = EqualFold(b, "true") || b == "1";
      continue;
    }
    in[k] = v;
  }
  return Json{{"inputs", std::move(in)},     {"lang", lang.empty() ? "en" : std::string(lang)},
              {"theme", std::string(theme)}, {"vibrancy", vibrancy},
              {"refreshing", refreshing},    {"offline", offline},
              {"platform", "windows"}};
}

// A one-shot event shared by a waiter and the loop. done stays set once fired, so a Fire that
// comes before the wait is not lost. Holders use a shared_ptr because the waiter may time out and
// leave before Fire is called.
struct Instance::Signal {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  void Fire() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
  }
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu);
    return cv.wait_until(lock, deadline, [&] { return done; });
  }
};

// Moves only some fields out of opt, since NewInstance still reads others, such as Held and
// HTTPClient, afterwards. inputs_ is built from spec_ because opt.Spec is already moved from by
// then, so the class must declare spec_ ahead of inputs_.
Instance::Instance(InstanceOptions& opt)
    : spec_(std::move(opt.Spec)),
      commands_(opt.Commands),
      creds_(opt.Creds),
      ctx_(Context::Background()),
      onUpdate_(std::move(opt.OnUpdate)),
      onOpenURL_(std::move(opt.OnOpenURL)),
      onCopyText_(std::move(opt.OnCopyText)),
      inputs_(inputValues(spec_, opt.Inputs)),
      lang_(opt.Lang),
      theme_(normalTheme(opt.Theme)),
      vibrancy_(opt.Vibrancy),
      offline_(opt.Offline),
      tasks_(std::make_unique<TaskPool>(taskWorkers, tasksInFlight)),
      logins_(std::make_unique<TaskPool>(loginWorkers, loginsInFlight)) {
  // Replaces the plain background context with a cancellable one; Close calls cancel_ to end work
  // that runs under ctx_.
  std::tie(ctx_, cancel_) = WithCancel(Context::Background());
}

Instance::~Instance() { Close(); }

// Builds in order of dependency: runtime and module, jar and store, loop, network client, web API,
// host globals. The loop starts only after all of these, so no job meets a half-built instance.
// The call blocks until the first job reports, and a failed start returns an error instead of an
// instance.
Result<std::unique_ptr<Instance>> NewInstance(InstanceOptions opt) {
  if (TrimSpace(opt.Spec.Script).empty()) return Error("bar: empty script");
  // The stored id wins over the one the bundle writes: stored "gh-stars-17" with bundle id
  // "gh-stars" runs as "gh-stars-17". This id names both the owner of the declared credentials and
  // their consumer, so a bundle gains nothing by writing another component's id.
  const std::string id = opt.ID.empty() ? opt.Spec.ID : opt.ID;
  for (cred::Spec& c : opt.Spec.Credentials) c.SourcePlugin = id;
  const cred::Consumer who{id, std::move(opt.CredentialApproved)};
  std::shared_ptr<CookieJar> jar = std::move(opt.Cookies);
  std::shared_ptr<KVStore> store = std::move(opt.Storage);
  const std::string dataDir = opt.DataDir;
  // The constructor moves opt.Spec away, so id and the credential owners are settled before this
  // line, and later code reads inst->spec_.
  std::unique_ptr<Instance> inst(new Instance(opt));

  auto rt = js::NewRuntime({.HeapLimit = InstanceHeapLimit});
  if (!rt) return Errorf("bar runtime %s: %w", id, rt.error());
  inst->rt_ = std::move(*rt);
  js::Runtime& r = *inst->rt_;
  // The compile and loadRenderReader further down share this one deadline.
  const Context compileCtx = WithTimeout(Context::Background(), ScriptCallBound);
  auto mod = r.Compile(compileCtx, id + ".js", inst->spec_.Script);
  if (!mod) return Errorf("bar compile %s: %w", id, mod.error());
  inst->mod_ = *mod;

  if (!jar) {
    auto j = CookieJar::New(dataDir.empty() ? "" : dataDir + "/cookies.json");
    if (!j) return Errorf("bar cookies %s: %w", id, j.error());
    jar = std::move(*j);
  }
  if (!store) {
    auto s = KVStore::New(dataDir.empty() ? "" : dataDir + "/storage.json");
    if (!s) return Errorf("bar storage %s: %w", id, s.error());
    store = std::move(*s);
  }
  // The guard is put on a jar or store the caller passed in as well as on one opened here.
  if (opt.Held) {
    jar->GuardWrites(opt.Held);
    store->GuardWrites(opt.Held);
  }
  inst->cookies_ = jar;
  inst->storage_ = store;

  // The callbacks below keep this raw pointer. It stays valid after the return, since moving the
  // unique_ptr to the caller does not move the instance itself.
  Instance* self = inst.get();
  auto loop = js::NewLoop(r, {.OnError = [self](const std::string& t) { self->onLoopError(t); },
                              .JobTimeout = ScriptCallBound,
                              .MaxTimers = InstanceMaxTimers});
  if (!loop) return Errorf("bar eventloop %s: %w", id, loop.error());
  inst->loop_ = std::move(*loop);

  if (auto t = inst->loop_->InstallTimers(); !t) return Errorf("bar webapi %s: %w", id, t.error());
  std::shared_ptr<net::RoundTripper> client = opt.HTTPClient;
  if (!client) client = std::make_shared<net::Client>(net::ClientOptions{.Timeout = 15s});
  // Below the credential transport, so its repeat after a re-login asks too.
  if (opt.Held) {
    client = std::make_shared<net::GatedTransport>(
        std::move(client), [held = opt.Held]() -> Result<void> { return held() ? Ok() : Result<void>(ErrHolderGone); });
  }
  if (inst->creds_ && !inst->spec_.Credentials.empty()) {
    inst->creds_->RegisterSpecs(id, inst->spec_.Credentials);
    // Vault secrets, cookies included, reach requests only through this
    // transport; they are never copied into the component's cookies.json.
    client = inst->creds_->WrapClient(client, inst->spec_.Credentials, {}, who);
  }
  WebDeps web{client, jar.get(), inst->loop_.get(), inst->ctx_,
              [self, held = opt.Held](const std::string& url) -> Result<void> {
                // Every request may carry the holder's cookies, credentials or inputs.
                if (held && !held()) return ErrHolderGone;
                {
                  // Only offline_ needs the lock. spec_ does not change after construction, so the
                  // origin check runs without it.
                  std::shared_lock lock(self->mu_);
                  if (self->offline_) return Error("offline mode is enabled");
                }
                return OriginAllowed(url, self->spec_.Permissions);
              }};
  auto installed = InstallWebAPI(r, std::move(web));
  if (!installed) return Errorf("bar webapi %s: %w", id, installed.error());
  inst->web_ = std::move(*installed);
  auto helper = loadRenderReader(r, compileCtx);
  if (!helper) return Errorf("bar webapi %s: %w", id, helper.error());
  inst->reader_ = *helper;

  // The jar and store go in as raw pointers; cookies_ and storage_ keep them alive. The two spawn
  // hooks differ only in their pool, which is what keeps logins out of the command lane.
  HostDeps deps{.jar = jar.get(),
                .store = store.get(),
                .loop = inst->loop_.get(),
                .bridge = inst->commands_,
                .creds = inst->creds_,
                .who = who,
                .ctx = inst->ctx_,
                .spawn = [self](std::function<void()> work) { return self->spawnTask(*self->tasks_, std::move(work)); },
                .spawnLogin =
                    [self](std::function<void()> work) { return self->spawnTask(*self->logins_, std::move(work)); },
                .spec = inst->spec_};
  deps.copy = [self](const std::string& text) {
    if (self->onCopyText_) self->onCopyText_(text);
  };
  // Only a click opens a page, and one page a click: render, scheduled work,
  // timers and a promise that settles later cannot.
  deps.openURL = [self](const std::string& url) {
    // The rendering_ test matters when a click handler calls invalidate: render() then runs while
    // clickOpen_ is still set and could otherwise use up the click.
    if (!self->clickOpen_ || self->rendering_) {
      self->appendLog({"openURL ignored: only a click may open a page, once"});
      return;
    }
    // Cleared before the callback, so a second call in the same click is ignored. An address
    // turned down before it reaches this hook, such as "javascript:void(0)", leaves the click
    // unused.
    self->clickOpen_ = false;
    if (self->onOpenURL_) self->onOpenURL_(url);
  };
  deps.invalidate = [self] {
    // A call from inside render() is dropped whole; renderNow would return anyway, but the update
    // would still be sent with the old snapshot.
    if (self->rendering_) return;
    self->renderNow(*self->rt_);
    self->notifyUpdate();
  };
  deps.log = [self](std::vector<std::string> lines) { self->appendLog(std::move(lines)); };
  VF_TRY(installBarGlobals(r, std::move(deps)));

  if (auto s = inst->loop_->Start(); !s) return Errorf("bar start %s: %w", id, s.error());

  struct Startup {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Result<void>> out;
  };
  // Shared with the posted job, whose copy of deliver keeps this state alive independently of the
  // waiting frame.
  auto startup = std::make_shared<Startup>();
  auto deliver = [startup](Result<void> r) {
    {
      std::lock_guard lock(startup->mu);
      startup->out = std::move(r);
    }
    startup->cv.notify_all();
  };
  bool posted = inst->loop_->Post([self, id, deliver](js::Runtime& rt) {
    if (auto l = rt.Load(self->loop_->ctx(), self->mod_); !l) {
      self->noteLimitStop(l.error());
      return deliver(Errorf("bar load %s: %w", id, l.error()));
    }
    // A module without a default export, or with null or undefined as its default, cannot start.
    auto def = rt.Export(self->mod_, "default");
    if (!def || def->Empty() || rt.KindOf(*def) == js::Kind::Null ||
        rt.KindOf(*def) == js::Kind::Undefined)
      return deliver(Errorf("bar %s: default export missing", id));
    {
      std::unique_lock lock(self->mu_);
      self->defObj_ = *def;
    }
    // A render that fails does not fail the start: its message goes into the snapshot's Error and
    // NewInstance still returns the instance.
    self->renderNow(rt);
    // Its own job, so that the render's time bound is not shared with it;
    // queued before the caller hears of the start, so that anything the
    // caller posts next (a WaitIdle, say) comes after it.
    self->post([self](js::Runtime& rt) { self->runScheduled(rt); });
    deliver(Ok());
  });
  if (!posted) return Error("bar loop terminated before startup");
  std::unique_lock lock(startup->mu);
  // This wait has no timeout of its own. It relies on the job calling deliver at each of its exits
  // and on the loop's time bound for the script.
  startup->cv.wait(lock, [&] { return startup->out.has_value(); });
  if (!*startup->out) {
    Error err = startup->out->error();
    lock.unlock();
    inst->Close();
    return err;
  }
  return inst;
}

// Queues a job for the loop; false means it will not run, as after Close. mu_ is released before
// Post, so the loop is not entered with the lock held.
bool Instance::post(std::function<void(js::Runtime&)> job) {
  {
    std::shared_lock lock(mu_);
    if (closed_) return false;
  }
  return loop_ && loop_->Post(std::move(job));
}

// Counts a memory or time stop that the calling code reports itself. onLoopError uses up one count
// for each report it skips, so a stop must be noted exactly once: a missed note shows the error
// twice, an extra one hides a later, unrelated error.
void Instance::noteLimitStop(const Error& err) {
  if (Is(err, js::ErrOutOfMemory) || IsCancellation(err)) ++limitStops_;
}

void Instance::onLoopError(const std::string& text) {
  // A stop that a job of ours already turned into the snapshot's error.
  if (limitStops_ > 0) {
    --limitStops_;
    return;
  }
  {
    std::unique_lock lock(mu_);
    asyncErr_ = text;
  }
  // A job of its own: this hook runs outside the loop's time bound.
  post([this](js::Runtime& rt) {
    renderNow(rt);
    notifyUpdate();
  });
}

// Takes mu_ itself, so the caller must not hold it. The lock covers the reading of the state, not
// the conversion into a script value.
Result<js::Value> Instance::envValue(js::Runtime& rt) {
  Json env;
  {
    std::shared_lock lock(mu_);
    env = VF_TRY(EnvValue(spec_, inputs_, lang_, theme_, vibrancy_, schedRunning_, offline_));
  }
  return rt.FromJson(env);
}

// Changes only the error text and the time, so the last good tray, panel and actions stay on
// display next to the error. It sends no update; that is left to the caller.
void Instance::setErrorSnapshot(const std::string& text) {
  std::unique_lock lock(mu_);
  snap_.Error = text;
  snap_.UpdatedAt = SystemClock().Now();
}

// Calls render() and publishes the result. It must run in a loop job without mu_ held, and it does
// not notify. Failures go to the snapshot's Error and leave the former actions in place.
void Instance::renderNow(js::Runtime& rt) {
  if (rendering_) return;
  rendering_ = true;
  // Resets the flag on each return path; left set, it would block every later render.
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{rendering_};

  js::Value def;
  std::string lang;
  {
    // Copies what is needed and lets go of the lock: script that logs during render() reaches
    // appendLog, which takes mu_ exclusively and would deadlock.
    std::shared_lock lock(mu_);
    def = defObj_;
    lang = lang_;
  }
  if (def.Empty()) return;
  auto fail = [&](const Error& err) {
    noteLimitStop(err);
    setErrorSnapshot(err.Message());
  };
  auto render = rt.Get(def, "render");
  if (!render) return fail(render.error());
  if (!rt.IsCallable(*render)) return setErrorSnapshot("render() function not exported");
  auto env = envValue(rt);
  if (!env) return fail(env.error());
  js::Value envArg = *env;
  auto out = rt.Call(loop_->ctx(), *render, def, std::span(&envArg, 1));
  if (!out) return fail(out.error());
  auto read = readRender(rt, loop_->ctx(), reader_, *out);
  if (!read) return fail(read.error());
  Extracted& ex = read->Ex;
  std::unique_lock lock(mu_);
  if (lang != lang_) return;  // drawn in a language left meanwhile: the next render draws the new one
  ex.Snap.UpdatedAt = SystemClock().Now();
  ex.Snap.Refreshing = schedRunning_;
  // The tray's own error goes before asyncErr_. asyncErr_ outlives single renders: it shows until
  // another error replaces it, or until UpdateInputs or the next run of a scheduled() clears it.
  ex.Snap.Error = ex.Snap.Tray && !ex.Snap.Tray->Error.empty() ? ex.Snap.Tray->Error : asyncErr_;
  // An immutable copy, which copies of the snapshot can share. Lines logged later appear only with
  // the next successful render.
  ex.Snap.Logs = std::make_shared<const std::vector<std::string>>(logs_);
  // The snapshot, the action ids and their functions change under one lock, so an id is looked up
  // among the functions of the same render.
  snap_ = std::move(ex.Snap);
  actions_ = std::move(ex.Actions);
  actionFns_ = std::move(read->Fns);
}

// Runs the callback on the calling thread with a copy of the snapshot and without mu_, so the
// callback may read the instance.
void Instance::notifyUpdate() {
  if (!onUpdate_) return;
  onUpdate_(Snapshot());
}

// Refreshing is set on the current snapshot directly, so the update shows it even when rt is null
// and no render takes place, or when the render fails.
void Instance::startScheduled(js::Runtime* rt) {
  {
    std::unique_lock lock(mu_);
    schedRunning_ = true;
    snap_.Refreshing = true;
  }
  if (rt) renderNow(*rt);
  notifyUpdate();
}

// Ends a scheduled run. An empty err does not clear asyncErr_, so an error the loop reported
// during the run stays visible.
void Instance::finishScheduled(js::Runtime& rt, const std::string& err) {
  std::vector<std::shared_ptr<Signal>> waiters;
  {
    std::unique_lock lock(mu_);
    if (!err.empty()) asyncErr_ = err;
    schedRunning_ = false;
    snap_.Refreshing = false;
    // Taken under the same lock that clears schedRunning_. WaitIdle adds a waiter only while that
    // flag is set, so none can slip in after the swap and be left unfired.
    waiters.swap(schedWaiters_);
  }
  renderNow(rt);
  notifyUpdate();
  // Fired after the render and the update, so a woken WaitIdle caller finds the final state.
  for (auto& w : waiters) w->Fire();
}

namespace {
// The text of a rejection: its message, else the value as text.
std::string rejectionText(js::Args& a) {
  // Rejecting with new Error("x") gives "x", rejecting with the text "busy" gives "busy", and a
  // rejection without a value gives this fallback.
  const std::string fallback = "scheduled() failed";
  if (a.Size() == 0) return fallback;
  js::Runtime& rt = a.runtime();
  js::Value v = a.Get(0);
  js::Kind k = rt.KindOf(v);
  if (k == js::Kind::Object || k == js::Kind::Function || k == js::Kind::Array) {
    auto m = rt.Get(v, "message");
    if (m && rt.KindOf(*m) != js::Kind::Undefined) {
      auto s = rt.ToString(*m);
      return s ? *s : fallback;
    }
  }
  auto s = a.String(0);
  return s ? *s : fallback;
}

// Calls then(onResolve, onReject) when v is a thenable; false when it is not.
Result<bool> followThen(js::Runtime& rt, const js::Value& v, std::function<void()> onResolve,
                        std::function<void(std::string)> onReject) {
  js::Kind k = rt.KindOf(v);
  if (k != js::Kind::Object && k != js::Kind::Function) return false;
  js::Value then = VF_TRY(rt.Get(v, "then"));
  if (!rt.IsCallable(then)) return false;
  js::Value res = rt.NewFunction("onResolve", 1, [onResolve](js::Args&) -> Result<js::Value> {
    onResolve();
    return js::Value();
  });
  js::Value rej = rt.NewFunction("onReject", 1, [onReject](js::Args& a) -> Result<js::Value> {
    onReject(rejectionText(a));
    return js::Value();
  });
  js::Value args[] = {res, rej};
  // Once this succeeds, the callbacks finish the run and the caller must not do so itself. A then
  // that throws comes back as an error, not as false.
  VF_TRY(rt.Call(Context::Background(), then, v, args));
  return true;
}
}  // namespace

// Starts one scheduled run in the current job. An async scheduled() ends the run later, when its
// promise settles; otherwise the run ends before this returns.
void Instance::runScheduled(js::Runtime& rt) {
  js::Value def;
  {
    std::shared_lock lock(mu_);
    def = defObj_;
  }
  if (def.Empty()) return;
  auto sched = rt.Get(def, "scheduled");
  if (!sched || !rt.IsCallable(*sched)) {
    // Without a scheduled() function a refresh still goes on and off and renders once, so
    // observers and waiters see the same sequence.
    startScheduled(nullptr);
    finishScheduled(rt, "");
    return;
  }
  {
    std::unique_lock lock(mu_);
    // Cleared before startScheduled, whose render would otherwise show the previous run's error
    // again.
    asyncErr_.clear();
  }
  startScheduled(&rt);
  auto env = envValue(rt);
  if (!env) return finishScheduled(rt, env.error().Message());
  js::Value envArg = *env;
  auto out = rt.Call(loop_->ctx(), *sched, def, std::span(&envArg, 1));
  if (!out) {
    noteLimitStop(out.error());
    return finishScheduled(rt, out.error().Message());
  }
  auto followed = followThen(
      rt, *out, [this] { finishScheduled(*rt_, ""); },
      [this](std::string err) { finishScheduled(*rt_, err); });
  if (!followed) {
    noteLimitStop(followed.error());
    return finishScheduled(rt, followed.error().Message());
  }
  if (!*followed) finishScheduled(rt, "");
}

// deliver(false) means only that the id is unknown. A handler that throws or rejects still
// delivers true, with its error in the snapshot. For an async handler the delivery waits until the
// promise settles.
void Instance::runAction(js::Runtime& rt, const std::string& id, const std::optional<Json>& arg,
                         const std::function<void(bool)>& deliver) {
  js::Value fn;
  {
    std::shared_lock lock(mu_);
    auto it = actions_.find(id);
    // The function is copied out, because a handler that calls invalidate replaces actionFns_
    // while it is still running.
    if (it != actions_.end() && it->second < actionFns_.size()) fn = actionFns_[it->second];
  }
  if (fn.Empty()) return deliver(false);
  std::vector<js::Value> args;
  if (arg) {
    if (auto v = rt.FromJson(*arg)) args.push_back(*v);
  }
  auto record = [this](const std::string& text) {
    {
      std::unique_lock lock(mu_);
      asyncErr_ = text;
    }
    renderNow(*rt_);
    notifyUpdate();
  };
  // Set only for the synchronous part of the handler. Clearing it after the call also keeps an
  // unused click from being spent by later script.
  clickOpen_ = true;
  auto out = rt.Call(loop_->ctx(), fn, js::Value(), args);
  clickOpen_ = false;
  if (!out) {
    noteLimitStop(out.error());
    {
      std::unique_lock lock(mu_);
      asyncErr_ = out.error().Message();
    }
    // A stopped call leaves nothing worth rendering again inside this job.
    if (!Is(out.error(), js::ErrOutOfMemory) && !IsCancellation(out.error())) {
      renderNow(rt);
      notifyUpdate();
    } else {
      // Puts the error on show without running script; asyncErr_ holds it as well, so the next
      // render does not lose it.
      setErrorSnapshot(out.error().Message());
      notifyUpdate();
    }
    return deliver(true);
  }
  auto followed = followThen(
      rt, *out,
      [this, deliver] {
        renderNow(*rt_);
        notifyUpdate();
        deliver(true);
      },
      [record, deliver](std::string err) {
        record(err);
        deliver(true);
      });
  if (!followed) {
    record(followed.error().Message());
    return deliver(true);
  }
  if (!*followed) {
    renderNow(rt);
    notifyUpdate();
    deliver(true);
  }
}

bar::Snapshot Instance::Snapshot() const {
  std::shared_lock lock(mu_);
  return snap_;
}

bool Instance::Refreshing() const {
  std::shared_lock lock(mu_);
  return schedRunning_;
}

void Instance::Refresh() {
  post([this](js::Runtime& rt) { runScheduled(rt); });
}

void Instance::RefreshRender() {
  post([this](js::Runtime& rt) {
    renderNow(rt);
    notifyUpdate();
  });
}

// Replaces the whole set of inputs: a value given earlier but absent now returns to its default.
// The new inputs are rendered first and the scheduled run follows as a second job. An empty lang
// keeps the current one.
void Instance::UpdateInputs(const std::map<std::string, std::string>& values, std::string_view lang) {
  {
    std::unique_lock lock(mu_);
    if (closed_) return;
    inputs_ = inputValues(spec_, values);
    if (!lang.empty()) lang_ = lang;
    asyncErr_.clear();
  }
  post([this](js::Runtime& rt) {
    renderNow(rt);
    notifyUpdate();
  });
  Refresh();
}

void Instance::SetOffline(bool offline) {
  std::unique_lock lock(mu_);
  offline_ = offline;
}

void Instance::SetAppearance(std::string_view theme, bool vibrancy) {
  const std::string t = normalTheme(theme);
  {
    std::unique_lock lock(mu_);
    // An unchanged look posts no render.
    if (closed_ || (t == theme_ && vibrancy == vibrancy_)) return;
    theme_ = t;
    vibrancy_ = vibrancy;
  }
  RefreshRender();
}

void Instance::SetLang(std::string_view lang) {
  {
    std::unique_lock lock(mu_);
    if (closed_ || lang.empty() || lang == lang_) return;
    lang_ = lang;
  }
  RefreshRender();
}

// Returns without waiting; an unknown id or a closed instance is silently ignored.
void Instance::InvokeActionWithArg(const std::string& id, std::optional<Json> arg) {
  if (id.empty()) return;
  post([this, id, arg = std::move(arg)](js::Runtime& rt) { runAction(rt, id, arg, [](bool) {}); });
}

// Must not be called from a loop job, since it would block the very thread that has to run the
// action.
Instance::ActionOutcome Instance::InvokeActionSyncWithArg(const std::string& id, std::optional<Json> arg,
                                                          std::chrono::milliseconds timeout) {
  if (id.empty()) return {};
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<ActionOutcome> out;
  };
  auto slot = std::make_shared<Slot>();
  // The first delivery wins; the loop never waits on the caller.
  auto deliver = [this, slot](bool ok) {
    std::lock_guard lock(slot->mu);
    if (slot->out) return;
    slot->out = ActionOutcome{ok ? Snapshot() : bar::Snapshot{}, ok};
    slot->cv.notify_all();
  };
  if (!post([this, id, arg = std::move(arg), deliver](js::Runtime& rt) { runAction(rt, id, arg, deliver); }))
    return {};
  std::unique_lock lock(slot->mu);
  // On a timeout the action goes on running. The caller gets the snapshot as it stands, with Ok
  // false, and the shared slot takes the late delivery harmlessly.
  if (!slot->cv.wait_for(lock, orFive(timeout), [&] { return slot->out.has_value(); })) {
    lock.unlock();
    return {Snapshot(), false};
  }
  return *slot->out;
}

// Waits in three steps under one deadline: a round trip through the loop so that jobs posted
// earlier have run, the end of a scheduled run, and a second round trip for jobs queued meanwhile.
// Calling it from a loop job would only block until the deadline.
bool Instance::WaitIdle(std::chrono::milliseconds timeout) {
  if (!loop_) return false;
  const auto deadline = std::chrono::steady_clock::now() + orFive(timeout);
  auto roundTrip = [&] {
    auto sig = std::make_shared<Signal>();
    if (!post([sig](js::Runtime&) { sig->Fire(); })) return false;
    return sig->WaitUntil(deadline);
  };
  if (!roundTrip()) return false;
  std::shared_ptr<Signal> waiter;
  {
    std::unique_lock lock(mu_);
    if (closed_) return false;
    if (schedRunning_) {
      waiter = std::make_shared<Signal>();
      schedWaiters_.push_back(waiter);
    }
  }
  if (waiter && !waiter->WaitUntil(deadline)) return false;
  // Close also fires the waiters, but then this post is refused and the result is false.
  return roundTrip();
}

// Both are reloaded even if the first fails; two failures are joined into one message, one per
// line.
Result<void> Instance::ReloadState() {
  auto a = cookies_ ? cookies_->Reload() : Ok();
  auto b = storage_ ? storage_->Reload() : Ok();
  if (a && b) return Ok();
  if (!a && !b) return Error(a.error().Message() + "\n" + b.error().Message());
  return a ? b : a;
}

Result<void> Instance::spawnTask(TaskPool& pool, std::function<void()> work) {
  {
    std::shared_lock lock(mu_);
    if (closed_) return Error("component closed");
  }
  return pool.Submit(std::move(work));
}

void Instance::appendLog(std::vector<std::string> lines) {
  std::unique_lock lock(mu_);
  for (std::string& l : lines) logs_.push_back(std::move(l));
  // Keeps the newest 64 lines: with 70 stored, the first 6 go.
  if (logs_.size() > 64) logs_.erase(logs_.begin(), logs_.end() - 64);
}

// The closed flag comes first, so post and spawnTask refuse new work during the shutdown. A second
// call returns at once, which lets the destructor follow an explicit Close. web_ and loop_ are
// tested because NewInstance can fail before it sets them.
void Instance::Close() {
  std::vector<std::shared_ptr<Signal>> waiters;
  {
    std::unique_lock lock(mu_);
    if (closed_) return;
    closed_ = true;
    schedRunning_ = false;
    waiters.swap(schedWaiters_);
  }
  for (auto& w : waiters) w->Fire();
  // Cancelled before the pools close, so that tasks waiting on the context can end.
  if (cancel_) cancel_();
  tasks_->Close();  // each running task ends with the cancelled context
  logins_->Close();
  if (web_) web_->Close();
  if (loop_) loop_->Stop();
}

}  // namespace vf::bar

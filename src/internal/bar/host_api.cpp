/*
 * Builds the `$vantle`, `localStorage`, `console` and `log` globals of a component's script and
 * connects them to the native services in HostDeps. installBarGlobals creates one shared Host, the
 * make functions each build one script object from it, and their callbacks read the dependencies
 * when they are called. URL, command and credential arguments are checked against the component's
 * spec before the cookie jar, the command bridge or a credential's secret is touched. Command runs
 * and logins leave the script through a spawn function and come back through the loop, where their
 * promise is settled. Services are optional pointers or functions, so a missing one leads to an
 * empty result or an error, depending on the call.
 */
#include <cmath>
#include <memory>

#include "internal/bar/bar_internal.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/instance.h"
#include "internal/bar/kv_store.h"
#include "internal/cmdrun/style.h"
#include "internal/cred/manager.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/js/log.h"
#include "internal/net/public_suffix.h"
#include "internal/net/url.h"

namespace vf::bar {

using js::Args;
using js::Value;

namespace {

// Callbacks hold this through a shared_ptr, so deps lives as long as the last callback or login
// job that captured it. The runtime is only a reference: Host does not keep it alive, and it must
// outlive the use of fn.
struct Host {
  js::Runtime& rt;
  HostDeps deps;

  Value fn(std::string_view name, int length, js::HostFunction f) {
    return rt.NewFunction(name, length, std::move(f));
  }
};

// One log call, capped as every script log is.
Result<Value> logCall(Host& h, Args& a) {
  js::Log log;
  // The arguments are converted even when no log sink is set. If converting fails, the error goes
  // back to the script and nothing reaches the sink; otherwise the sink gets the whole call at
  // once.
  VF_TRY(log.Append(a));
  if (h.deps.log) h.deps.log(log.Take());
  return Value();
}

// get, set, delete and clear of the store, shared by $vantle.storage and
// localStorage under their own names.
struct StoreOps {
  js::HostFunction get, set, del, clear;
};
// The handlers capture the bare store pointer, so the store must outlive the functions made from
// them. With a null store, get gives null and the writing calls succeed without effect. Arguments
// are still read first, so a bad argument fails the same way with or without a store.
StoreOps storeOps(KVStore* store) {
  return {
      [store](Args& a) -> Result<Value> {
        std::string key = VF_TRY(a.String(0));
        auto v = store ? store->Get(key) : std::nullopt;
        return v ? a.runtime().String(*v) : a.runtime().Null();
      },
      [store](Args& a) -> Result<Value> {
        std::string key = VF_TRY(a.String(0));
        std::string value = VF_TRY(a.String(1));
        if (store) VF_TRY(store->Set(key, value));
        return Value();
      },
      [store](Args& a) -> Result<Value> {
        std::string key = VF_TRY(a.String(0));
        if (store) VF_TRY(store->Delete(key));
        return Value();
      },
      [store](Args&) -> Result<Value> {
        if (store) VF_TRY(store->Clear());
        return Value();
      },
  };
}

Result<Value> makeStorage(Host& h) {
  js::Runtime& rt = h.rt;
  KVStore* store = h.deps.store;
  StoreOps ops = storeOps(store);
  Value o = rt.NewObject();
  VF_TRY(rt.Set(o, "get", h.fn("get", 1, ops.get)));
  VF_TRY(rt.Set(o, "set", h.fn("set", 2, ops.set)));
  VF_TRY(rt.Set(o, "delete", h.fn("delete", 1, ops.del)));
  VF_TRY(rt.Set(o, "clear", h.fn("clear", 0, ops.clear)));
  VF_TRY(rt.Set(o, "keys", h.fn("keys", 0, [store](Args& a) -> Result<Value> {
    Json keys = Json::array();
    // Without a store the script gets an empty array rather than null, so it can loop over the
    // result unchecked.
    if (store)
      for (const std::string& k : store->Keys()) keys.push_back(k);
    return a.runtime().FromJson(keys);
  })));
  return o;
}

Result<Value> makeLocalStorage(Host& h) {
  js::Runtime& rt = h.rt;
  KVStore* store = h.deps.store;
  StoreOps ops = storeOps(store);
  Value o = rt.NewObject();
  VF_TRY(rt.Set(o, "getItem", h.fn("getItem", 1, ops.get)));
  VF_TRY(rt.Set(o, "setItem", h.fn("setItem", 2, ops.set)));
  VF_TRY(rt.Set(o, "removeItem", h.fn("removeItem", 1, ops.del)));
  VF_TRY(rt.Set(o, "clear", h.fn("clear", 0, ops.clear)));
  VF_TRY(rt.Set(o, "key", h.fn("key", 1, [store](Args& a) -> Result<Value> {
    double idx = VF_TRY(a.Number(0));
    // NaN and the infinities are turned away before the index is truncated and compared. The range
    // test is done on doubles, ahead of the cast to size_t, because casting a negative or too
    // large double is undefined. With two keys, 1.9 becomes 1 and gives the second key, -0.5
    // becomes 0 and gives the first, and 2 gives null.
    if (!store || !std::isfinite(idx)) return a.runtime().Null();
    idx = std::trunc(idx);
    std::vector<std::string> keys = store->Keys();
    if (idx < 0 || idx >= static_cast<double>(keys.size())) return a.runtime().Null();
    return a.runtime().String(keys[static_cast<size_t>(idx)]);
  })));
  // A getter rather than a plain property: the count is taken from the store at each read, so it
  // follows later writes. A value set here once would stay at the count of installation time.
  VF_TRY(rt.DefineGetter(o, "length", [store](Args& a) -> Result<Value> {
    return a.runtime().Number(store ? static_cast<double>(store->Count()) : 0);
  }));
  return o;
}

// The trimmed URL argument, checked against the declared origins, and its
// lower-case host.
struct CheckedURL {
  std::string url, host, scheme;
};
Result<CheckedURL> checkedURL(Host& h, Args& a) {
  std::string url = text::Trimmed(VF_TRY(a.String(0)));
  VF_TRY(OriginAllowed(url, h.deps.spec.Permissions));
  auto u = net::ParseURL(url);
  if (!u || u->Hostname().empty()) return Error("invalid url");
  return CheckedURL{url, text::ToLower(u->Hostname()), text::ToLower(u->Scheme)};
}

// Both parameters are the same Host: hp serves while the object is built, and h is the owning
// pointer the callbacks capture. Capturing hp by reference instead would not keep the Host alive
// after installation.
Result<Value> makeCookies(Host& hp, const std::shared_ptr<Host>& h) {
  js::Runtime& rt = hp.rt;
  Value o = rt.NewObject();
  VF_TRY(rt.Set(o, "get", hp.fn("get", 1, [h](Args& a) -> Result<Value> {
    CheckedURL u = VF_TRY(checkedURL(*h, a));
    Json out = Json::object();
    // Request order puts longer paths first; the shorter path's value wins.
    if (h->deps.jar)
      for (const CookiePair& c : h->deps.jar->Cookies(u.url)) out[c.Name] = c.Value;
    return a.runtime().FromJson(out);
  })));
  VF_TRY(rt.Set(o, "header", hp.fn("header", 1, [h](Args& a) -> Result<Value> {
    CheckedURL u = VF_TRY(checkedURL(*h, a));
    return a.runtime().String(h->deps.jar ? h->deps.jar->HeaderFor(u.url) : "");
  })));
  VF_TRY(rt.Set(o, "set", hp.fn("set", 3, [h](Args& a) -> Result<Value> {
    // Without a jar the call ends before its arguments are looked at, so even a URL that is not
    // permitted raises no error here. The get and header calls differ: they check the URL first
    // and then return an empty result.
    if (!h->deps.jar) return Value();
    CheckedURL u = VF_TRY(checkedURL(*h, a));
    std::string name = text::Trimmed(VF_TRY(a.String(1)));
    std::string value = VF_TRY(a.String(2));
    // The defaults are the URL's own host, the path "/" and Secure for https. The options below
    // replace them one by one, and an option of the wrong type is skipped, as is a path that does
    // not start with "/".
    StoredCookie c{std::move(name), std::move(value), u.host, std::string(1, '/')};
    c.Secure = u.scheme == "https";
    if (a.Given(3) && a.KindOf(3) == js::Kind::Object) {
      Json opt = VF_TRY(a.Host(3));
      if (auto p = opt.find("path"); p != opt.end() && p->is_string()) {
        const std::string& path = p->get_ref<const std::string&>();
        if (!path.empty() && path.front() == '/') c.Path = path;
      }
      if (auto d = opt.find("domain"); d != opt.end() && d->is_string() && !text::TrimSpace(d->get<std::string>()).empty()) {
        const std::string given = d->get<std::string>();
        // The domain is checked against the URL's host, so a script cannot store a cookie for a
        // domain that CookieDomainFor refuses. A refusal ends the call before anything is stored
        // or deleted.
        std::optional<std::string> dom = CookieDomainFor(u.host, given);
        if (!dom) return Errorf("cookie domain %q does not match %q", given, u.host);
        c.Domain = std::move(*dom);
      }
      if (auto v = opt.find("secure"); v != opt.end() && v->is_boolean()) c.Secure = v->get<bool>();
      if (auto v = opt.find("httpOnly"); v != opt.end() && v->is_boolean()) c.HttpOnly = v->get<bool>();
      // maxAge is handled last because a deletion needs the final domain and path to hit the
      // intended cookie. Zero or less deletes that cookie and returns without storing the new
      // value.
      if (auto v = opt.find("maxAge"); v != opt.end() && v->is_number()) {
        double age = v->get<double>();
        if (age <= 0) {
          VF_TRY(h->deps.jar->Delete(c.Domain, c.Name, c.Path));
          return Value();
        }
        // The cap of 3.0e9 seconds, about 95 years, keeps a huge maxAge within what the integer
        // cast and the time addition can hold. Fractions are dropped: 90.7 becomes 90 seconds.
        // When maxAge is not given, Expires stays at its default.
        c.Expires = SystemClock().Now() + std::chrono::seconds(static_cast<int64_t>(std::min(age, 3.0e9)));
      }
    }
    VF_TRY(h->deps.jar->Set(std::move(c)));
    return Value();
  })));
  VF_TRY(rt.Set(o, "delete", hp.fn("delete", 2, [h](Args& a) -> Result<Value> {
    if (!h->deps.jar) return Value();
    CheckedURL u = VF_TRY(checkedURL(*h, a));
    std::string name = VF_TRY(a.String(1));
    VF_TRY(h->deps.jar->DeleteForHost(u.host, name));
    return Value();
  })));
  VF_TRY(rt.Set(o, "clear", hp.fn("clear", 0, [h](Args& a) -> Result<Value> {
    if (!h->deps.jar) return Value();
    std::string raw = a.Given(0) ? text::Trimmed(VF_TRY(a.String(0))) : "";
    // A missing or blank argument clears without a URL, so no origin check applies. With a URL,
    // the argument goes through checkedURL and the deletion is limited to that host, the empty
    // name standing for no particular cookie.
    if (raw.empty()) {
      VF_TRY(h->deps.jar->Clear(""));
      return Value();
    }
    CheckedURL u = VF_TRY(checkedURL(*h, a));
    VF_TRY(h->deps.jar->DeleteForHost(u.host, ""));
    return Value();
  })));
  return o;
}

// A parameter value in Go's default text form.
std::string paramText(const Json& v) {
  // Strings are returned as they are, since the JSON text would add quotes: "x" stays x, true
  // becomes true and 5 becomes 5. Arrays and objects reach the last line and are passed as JSON
  // text.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer()) return v.dump();
  if (v.is_number_float()) return FormatFloatG(v.get<double>());
  return json::Dump(v);
}

Result<Value> recordValue(js::Runtime& rt, const cmdrun::Record& r) { return rt.FromJson(r.toJson()); }

Result<Value> makeCommand(Host& hp, const std::shared_ptr<Host>& h) {
  js::Runtime& rt = hp.rt;
  Value o = rt.NewObject();
  // Shared by the command calls so that the id is trimmed and checked against the declared command
  // permissions in one place, before the bridge is used. A new call that takes an id must start
  // with it too.
  auto allowedID = [h](Args& a) -> Result<std::string> {
    std::string id = text::Trimmed(VF_TRY(a.String(0)));
    VF_TRY(CommandAllowed(id, h->deps.spec.CommandPerms));
    return id;
  };
  VF_TRY(rt.Set(o, "run", hp.fn("run", 1, [h, allowedID](Args& a) -> Result<Value> {
    std::string id = VF_TRY(allowedID(a));
    // Up to this point, and while the parameters are read, a failure is returned from the call
    // itself. Once the promise exists, failures are delivered by rejecting it.
    if (!h->deps.bridge || !h->deps.loop || !h->deps.spawn) return Error("command bridge unavailable");
    std::map<std::string, std::string> params;
    if (a.Given(1) && a.KindOf(1) == js::Kind::Object) {
      Json p = VF_TRY(a.Host(1));
      // A null value is left out, so the command sees the parameter as not given instead of
      // receiving the text "null".
      for (auto it = p.begin(); it != p.end(); ++it)
        if (!it.value().is_null()) params[it.key()] = paramText(it.value());
    }
    js::Runtime& r = a.runtime();
    js::Deferred d = r.NewPromise();
    CommandBridge* bridge = h->deps.bridge;
    js::Loop* loop = h->deps.loop;
    Context ctx = h->deps.ctx;
    // The job works on copies of the id, parameters and context and does not touch the runtime.
    // The record is turned into a script value, and the promise settled, in the callback posted to
    // the loop, which is handed the runtime. The bridge and the loop are bare pointers and must
    // still exist when the job ends.
    auto started = h->deps.spawn([bridge, loop, ctx, id, params, d] {
      auto rec = bridge->Run(ctx, id, params);
      loop->Post([rec = std::move(rec), d](js::Runtime& rt) {
        if (!rec) return (void)rt.Reject(d, rec.error());
        auto v = recordValue(rt, *rec);
        if (!v) return (void)rt.Reject(d, v.error());
        (void)rt.Resolve(d, *v);
      });
    });
    // A full lane rejects the promise, as every other failure of a run does.
    if (!started) (void)r.Reject(d, Wrap("command.run: " + started.error().Message(), started.error()));
    return d.Promise;
  })));
  VF_TRY(rt.Set(o, "latest", hp.fn("latest", 1, [h, allowedID](Args& a) -> Result<Value> {
    std::string id = VF_TRY(allowedID(a));
    if (!h->deps.bridge) return a.runtime().Null();
    // A failed lookup is returned as an error, while a command without a record gives null, so a
    // script can tell the two apart.
    auto rec = VF_TRY(h->deps.bridge->Latest(id));
    return rec ? recordValue(a.runtime(), *rec) : a.runtime().Null();
  })));
  VF_TRY(rt.Set(o, "history", hp.fn("history", 2, [h, allowedID](Args& a) -> Result<Value> {
    std::string id = VF_TRY(allowedID(a));
    int limit = 30;
    if (a.Given(1)) {
      // The upper limit is tested before the cast, so a huge number does not overflow int. 500
      // gives 200, 12.8 gives 12 and 0.5 gives 1; zero, negative numbers, NaN and values that do
      // not convert keep the default of 30.
      if (auto n = a.Number(1); n && *n > 0) limit = *n >= 200 ? 200 : std::max(1, static_cast<int>(*n));
    }
    Json list = Json::array();
    if (h->deps.bridge)
      for (const cmdrun::Record& r : VF_TRY(h->deps.bridge->History(id, limit))) list.push_back(r.toJson());
    return a.runtime().FromJson(list);
  })));
  VF_TRY(rt.Set(o, "style", hp.fn("style", 1, [h, allowedID](Args& a) -> Result<Value> {
    std::string id = VF_TRY(allowedID(a));
    auto st = h->deps.bridge ? h->deps.bridge->Style(id) : std::nullopt;
    return st ? a.runtime().FromJson(st->toJson()) : a.runtime().Null();
  })));
  VF_TRY(rt.Set(o, "resolve", hp.fn("resolve", 2, [h, allowedID](Args& a) -> Result<Value> {
    std::string id = VF_TRY(allowedID(a));
    auto st = h->deps.bridge ? h->deps.bridge->Style(id) : std::nullopt;
    // The record to style starts as a successful one that carries only the id. It is then changed
    // by the script's second argument or, when there is none, replaced by the latest run.
    cmdrun::Record rec;
    rec.CommandID = id;
    rec.OK = true;
    if (a.Given(1)) {
      // The given fields are laid over the starting record in JSON form and parsed back, so the
      // script may pass just the fields it wants to change. Null fields keep the starting value,
      // and an argument that is not an object changes nothing.
      Json start = rec.toJson();
      Json given = VF_TRY(a.Host(1));
      if (given.is_object())
        for (auto it = given.begin(); it != given.end(); ++it)
          if (!it.value().is_null()) start[it.key()] = it.value();
      rec = VF_TRY(cmdrun::Record::fromJson(start));
      // The script's fields can blank the id, so the checked one is put back.
      if (rec.CommandID.empty()) rec.CommandID = id;
    } else if (h->deps.bridge) {
      // The task's own output is read only when the bridge allows it (it
      // refuses without the grant); otherwise the starting record stays.
      if (auto latest = h->deps.bridge->Latest(id); latest && *latest) rec = std::move(**latest);
    }
    return a.runtime().FromJson(cmdrun::ResolveRecord(st ? &*st : nullptr, rec).toJson());
  })));
  return o;
}

// The id must match a declared one exactly after trimming. The returned pointer points into the
// Host's spec, so it is valid only while the Host lives and that list is unchanged; login copies
// the spec for its job for this reason.
Result<const cred::Spec*> declared(Host& h, Args& a) {
  std::string id = text::Trimmed(VF_TRY(a.String(0)));
  for (const cred::Spec& c : h.deps.spec.Credentials)
    if (c.ID == id) return &c;
  return Errorf("credential %q is not declared in <credentials>", id);
}

// The owner and the consumers the user approved use a credential's secret.
bool mayUse(Host& h, const cred::Spec& decl) {
  // Without a credential manager the answer is no, so runtimeFor then falls back to the status
  // alone.
  return h.deps.creds && h.deps.creds->MayUse(decl.ID, h.deps.who.Source, h.deps.who.Approved);
}

// What this component may see of a credential: secret values only for one
// it may use; for others the status alone.
cred::RuntimeData runtimeFor(Host& h, const cred::Spec& decl) {
  // A credential the manager has no data for still gets a complete answer, built from its
  // declaration with the status "missing" and an empty secret. The filter on the return line
  // applies to both cases, so callers should go through here and not read the manager's data
  // directly.
  auto rd = h.deps.creds ? h.deps.creds->RuntimeDataOf(decl.ID) : std::nullopt;
  cred::RuntimeData d = rd ? *rd
                           : cred::BuildRuntimeData(cred::Record{.Spec = decl, .Status = "missing"},
                                                    cred::SecretPayload{}, false);
  return mayUse(h, decl) ? d : cred::StatusOnly(std::move(d));
}

Result<Value> makeCredentials(Host& hp, const std::shared_ptr<Host>& h) {
  js::Runtime& rt = hp.rt;
  Value o = rt.NewObject();
  VF_TRY(rt.Set(o, "status", hp.fn("status", 0, [h](Args& a) -> Result<Value> {
    if (!h->deps.creds) return a.runtime().FromJson(Json::object());
    auto all = h->deps.creds->StatusMap(h->deps.spec.Credentials);
    if (!a.Given(0)) {
      Json out = Json::object();
      for (const auto& [id, st] : all) out[id] = st.toJson();
      return a.runtime().FromJson(out);
    }
    std::string id = text::Trimmed(VF_TRY(a.String(0)));
    auto it = all.find(id);
    // An id that is not among the declared credentials gives null here, whereas get, cookies and
    // header report it as an error.
    return it == all.end() ? a.runtime().Null() : a.runtime().FromJson(it->second.toJson());
  })));
  VF_TRY(rt.Set(o, "get", hp.fn("get", 0, [h](Args& a) -> Result<Value> {
    if (!a.Given(0)) {
      Json out = Json::object();
      // Without a manager the call for all credentials gives an empty object, while the call for
      // one declared id still gives its "missing" status.
      if (h->deps.creds)
        for (const cred::Spec& c : h->deps.spec.Credentials) out[c.ID] = runtimeFor(*h, c).toJson();
      return a.runtime().FromJson(out);
    }
    const cred::Spec* c = VF_TRY(declared(*h, a));
    return a.runtime().FromJson(runtimeFor(*h, *c).toJson());
  })));
  VF_TRY(rt.Set(o, "cookies", hp.fn("cookies", 1, [h](Args& a) -> Result<Value> {
    const cred::Spec* c = VF_TRY(declared(*h, a));
    Json out = Json::object();
    for (const auto& [k, v] : runtimeFor(*h, *c).Cookies) out[k] = v;
    return a.runtime().FromJson(out);
  })));
  VF_TRY(rt.Set(o, "cookie", hp.fn("cookie", 2, [h](Args& a) -> Result<Value> {
    const cred::Spec* c = VF_TRY(declared(*h, a));
    std::string name = text::Trimmed(VF_TRY(a.String(1)));
    auto cookies = runtimeFor(*h, *c).Cookies;
    // A blank name is treated as not found without a lookup. The script gets null for it, as for a
    // cookie the credential does not have or may not show.
    auto it = name.empty() ? cookies.end() : cookies.find(name);
    return it == cookies.end() ? a.runtime().Null() : a.runtime().String(it->second);
  })));
  VF_TRY(rt.Set(o, "header", hp.fn("header", 1, [h](Args& a) -> Result<Value> {
    const cred::Spec* c = VF_TRY(declared(*h, a));
    cred::RuntimeData d = runtimeFor(*h, *c);
    Json out = Json::object();
    // At most one header is returned, and a header of the credential's own goes before its
    // cookies. It needs both name and value: with the name "X-Token", an empty value and the
    // cookie header "a=1", the result is {"Cookie": "a=1"}. With neither, the object is empty.
    if (!d.HeaderName.empty() && !d.HeaderValue.empty()) {
      out[d.HeaderName] = d.HeaderValue;
    } else if (!d.CookieHeader.empty()) {
      out["Cookie"] = d.CookieHeader;
    }
    return a.runtime().FromJson(out);
  })));
  VF_TRY(rt.Set(o, "set", hp.fn("set", 2, [h](Args& a) -> Result<Value> {
    if (!h->deps.creds) return Error("credential provider unavailable");
    const cred::Spec* c = VF_TRY(declared(*h, a));
    // Where a secret comes from is the owner's to say, approved or not.
    if (auto rec = h->deps.creds->Get(c->ID); rec && rec->Spec.SourcePlugin != h->deps.who.Source)
      return Errorf("credential %q belongs to another source", c->ID);
    // The type of the payload picks the way in: text is handed to the manager's manual import with
    // the format "auto", and an object has to parse as a SecretPayload. Other types are refused
    // before anything is saved.
    if (a.KindOf(1) == js::Kind::String) {
      std::string text = VF_TRY(a.String(1));
      VF_TRY(h->deps.creds->ImportManual(c->ID, "auto", text, "", "", "", ""));
    } else if (a.KindOf(1) == js::Kind::Object) {
      cred::SecretPayload p = VF_TRY(cred::SecretPayload::fromJson(VF_TRY(a.Host(1))));
      VF_TRY(h->deps.creds->SaveSecret(c->ID, std::move(p)));
    } else {
      return Error("payload must be a string or object");
    }
    // Reached only after a successful save, so a failed one does not trigger an invalidation. The
    // returned data is read again from the manager and therefore shows the state after the save.
    if (h->deps.invalidate) h->deps.invalidate();
    return a.runtime().FromJson(runtimeFor(*h, *c).toJson());
  })));
  VF_TRY(rt.Set(o, "login", hp.fn("login", 1, [h](Args& a) -> Result<Value> {
    if (!h->deps.creds || !h->deps.loop || !h->deps.spawnLogin) return Error("credential provider unavailable");
    const cred::Spec* c = VF_TRY(declared(*h, a));
    // A login stores a secret through the stored spec: the owner and the
    // consumers the user approved may start one.
    if (h->deps.creds->Get(c->ID) && !mayUse(*h, *c))
      return Errorf("credential %q belongs to another source", c->ID);
    js::Deferred d = a.runtime().NewPromise();
    // The acquired secret stays in the vault: requests get it from the
    // credential transport, never from the component's cookie jar.
    auto started = h->deps.spawnLogin([h, spec = *c, d] {
      auto got = h->deps.creds->Acquire(h->deps.ctx, spec, 0, cred::Force::Yes);
      // Only the error, if there is one, is carried to the loop; the acquired value is dropped
      // with the job. On success the posted callback builds its answer through runtimeFor, so the
      // usual limits on what the component may see hold for logins too.
      std::optional<Error> failed;
      if (!got) failed = got.error();
      h->deps.loop->Post([h, spec, d, failed](js::Runtime& rt) {
        if (failed) return (void)rt.Reject(d, *failed);
        if (h->deps.invalidate) h->deps.invalidate();
        auto v = rt.FromJson(runtimeFor(*h, spec).toJson());
        if (!v) return (void)rt.Reject(d, v.error());
        (void)rt.Resolve(d, *v);
      });
    });
    // A login that could not be started rejects the promise, so the script handles it in the same
    // place as a login that failed later.
    if (!started) (void)a.runtime().Reject(d, Wrap("credentials.login: " + started.error().Message(), started.error()));
    return d.Promise;
  })));
  return o;
}

}  // namespace

// The first failing step ends the installation, and globals set before it stay on the runtime, so
// an error means a partly prepared runtime. `$vantle` is published only once its members are
// complete, and the UI kit is installed last.
Result<void> installBarGlobals(js::Runtime& rt, HostDeps deps) {
  auto h = std::make_shared<Host>(Host{rt, std::move(deps)});
  Value vantle = rt.NewObject();
  VF_TRY(rt.Set(vantle, "invalidate", h->fn("invalidate", 0, [h](Args&) -> Result<Value> {
    if (h->deps.invalidate) h->deps.invalidate();
    return Value();
  })));
  VF_TRY(rt.Set(vantle, "openURL", h->fn("openURL", 1, [h](Args& a) -> Result<Value> {
    std::string url = text::Trimmed(VF_TRY(a.String(0)));
    auto u = net::ParseURL(url);
    if (u && (u->Scheme == "http" || u->Scheme == "https") && h->deps.openURL) h->deps.openURL(url);
    return Value();
  })));
  VF_TRY(rt.Set(vantle, "copy", h->fn("copy", 1, [h](Args& a) -> Result<Value> {
    std::string t = VF_TRY(a.String(0));
    // The clipboard is reached only with the declared permission.
    if (!h->deps.spec.ClipboardPerm) {
      // A refused copy is reported in the component's log and not raised as an error, so the
      // script runs on. The text itself is not logged.
      if (h->deps.log) h->deps.log({"clipboard is not permitted in <permissions>"});
      return Value();
    }
    if (h->deps.copy) h->deps.copy(t);
    return Value();
  })));
  VF_TRY(rt.Set(vantle, "log", h->fn("log", 0, [h](Args& a) { return logCall(*h, a); })));
  VF_TRY(rt.Set(vantle, "storage", VF_TRY(makeStorage(*h))));
  VF_TRY(rt.Set(vantle, "cookies", VF_TRY(makeCookies(*h, h))));
  VF_TRY(rt.Set(vantle, "command", VF_TRY(makeCommand(*h, h))));
  VF_TRY(rt.Set(vantle, "credentials", VF_TRY(makeCredentials(*h, h))));
  VF_TRY(rt.SetGlobal("$vantle", vantle));
  VF_TRY(rt.SetGlobal("localStorage", VF_TRY(makeLocalStorage(*h))));
  Value console = rt.NewObject();
  // The four console methods, `$vantle.log` and the global `log` share logCall. The method's name
  // is not passed on, so the sink cannot tell an error line from an info line.
  for (const char* name : {"log", "info", "warn", "error"})
    VF_TRY(rt.Set(console, name, h->fn(name, 0, [h](Args& a) { return logCall(*h, a); })));
  VF_TRY(rt.SetGlobal("console", console));
  VF_TRY(rt.SetGlobal("log", h->fn("log", 0, [h](Args& a) { return logCall(*h, a); })));
  return installBarUIKit(rt);
}

}  // namespace vf::bar

#include <mutex>
#include <thread>

#include "internal/bar/bar_internal.h"
#include "internal/bar/cookie_jar.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/net/url.h"

namespace vf::bar {

using namespace std::chrono_literals;

namespace {

constexpr int maxRedirects = 10;

// The script side: the web interfaces over two host functions that the shim
// takes off the global scope before any component code runs.
constexpr std::string_view shimSource = R"JS(
const hostFetch = globalThis.__barFetch, hostAbort = globalThis.__barAbort;
delete globalThis.__barFetch;
delete globalThis.__barAbort;
const lower = (k) => String(k).toLowerCase();
class Headers {
  #m = new Map();
  constructor(init) {
    if (init == null) return;
    if (init instanceof Headers) init.forEach((v, k) => this.append(k, v));
    else if (Array.isArray(init)) for (const [k, v] of init) this.append(k, v);
    else for (const k of Object.keys(init)) this.append(k, init[k]);
  }
  append(k, v) { const o = this.#m.get(lower(k)); this.#m.set(lower(k), o === undefined ? String(v) : o + ", " + v); }
  set(k, v) { this.#m.set(lower(k), String(v)); }
  get(k) { const v = this.#m.get(lower(k)); return v === undefined ? null : v; }
  has(k) { return this.#m.has(lower(k)); }
  delete(k) { this.#m.delete(lower(k)); }
  entries() { return [...this.#m.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))[Symbol.iterator](); }
  keys() { return [...this.entries()].map((e) => e[0])[Symbol.iterator](); }
  values() { return [...this.entries()].map((e) => e[1])[Symbol.iterator](); }
  forEach(cb, self) { for (const [k, v] of this.entries()) cb.call(self, v, k, this); }
  [Symbol.iterator]() { return this.entries(); }
}
class Response {
  #body;
  constructor(body, init = {}) {
    this.#body = body == null ? "" : String(body);
    this.status = init.status ?? 200;
    this.statusText = init.statusText ?? "";
    this.headers = new Headers(init.headers);
    this.url = "";
    this.redirected = false;
    this.bodyUsed = false;
  }
  get ok() { return this.status >= 200 && this.status < 300; }
  async text() {
    if (this.bodyUsed) throw new TypeError("body stream already read");
    this.bodyUsed = true;
    return this.#body;
  }
  async json() { return JSON.parse(await this.text()); }
  clone() { const r = new Response(this.#body, this); r.url = this.url; r.redirected = this.redirected; return r; }
}
class Request {
  constructor(input, init = {}) {
    const base = input instanceof Request ? input : null;
    this.url = base ? base.url : String(input);
    this.method = String(init.method ?? (base ? base.method : "GET")).toUpperCase();
    this.headers = new Headers(init.headers ?? (base ? base.headers : undefined));
    this.body = init.body != null ? String(init.body) : base ? base.body : null;
    this.signal = init.signal ?? (base ? base.signal : null);
  }
}
class AbortSignal {
  constructor() { this.aborted = false; this.reason = undefined; this.onabort = null; this._listeners = []; }
  addEventListener(type, fn) { if (type === "abort") this._listeners.push(fn); }
  removeEventListener(type, fn) { this._listeners = this._listeners.filter((f) => f !== fn); }
  throwIfAborted() { if (this.aborted) throw this.reason; }
}
class AbortController {
  constructor() { this.signal = new AbortSignal(); }
  abort(reason) {
    const s = this.signal;
    if (s.aborted) return;
    s.aborted = true;
    if (reason === undefined) { reason = new Error("This operation was aborted"); reason.name = "AbortError"; }
    s.reason = reason;
    const ev = { type: "abort", target: s };
    for (const f of s._listeners) f(ev);
    if (typeof s.onabort === "function") s.onabort(ev);
  }
}
function fetch(input, init) {
  const req = new Request(input, init ?? {});
  return new Promise((resolve, reject) => {
    const sig = req.signal;
    if (sig && sig.aborted) return reject(sig.reason);
    const headers = [];
    req.headers.forEach((v, k) => headers.push([k, v]));
    let done = false;
    const id = hostFetch(req.url, req.method, JSON.stringify(headers), req.body ?? "", (err, r) => {
      if (done) return;
      done = true;
      if (err !== null) return reject(new TypeError(err));
      const res = new Response(r.body, { status: r.status, statusText: r.statusText, headers: r.headers });
      res.url = r.url;
      res.redirected = r.redirected;
      resolve(res);
    });
    if (sig) sig.addEventListener("abort", () => {
      if (done) return;
      done = true;
      hostAbort(id);
      reject(sig.reason);
    });
  });
}
Object.assign(globalThis, { Headers, Request, Response, AbortController, AbortSignal, fetch });
)JS";

struct Transfer {
  std::string url, method, body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace

struct WebAPI::State {
  WebDeps deps;
  std::mutex mu;  // guards the fields below
  uint64_t nextID = 1;
  std::map<uint64_t, CancelFunc> running;
  std::vector<std::jthread> threads;
  bool closed = false;
};

WebAPI::WebAPI() : s_(std::make_shared<State>()) {}
WebAPI::~WebAPI() { Close(); }

void WebAPI::Close() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(s_->mu);
    if (s_->closed) return;
    s_->closed = true;
    for (auto& [id, cancel] : s_->running) cancel();
    threads.swap(s_->threads);
  }
  threads.clear();  // joins
}

Result<Fetched> FetchThrough(const Context& ctx, const WebDeps& d, net::Request req) {
  bool redirected = false;
  for (int hop = 0;; ++hop) {
    if (d.gate) VF_TRY(d.gate(req.URL));
    if (d.jar) {
      std::string cookie = d.jar->HeaderFor(req.URL);
      if (!cookie.empty()) {
        std::string own = req.Header.Get("Cookie");
        req.Header.Set("Cookie", own.empty() ? cookie : own + "; " + cookie);
      }
    }
    req.FollowRedirects = false;
    if (req.Timeout.count() == 0) req.Timeout = 15s;
    net::Response resp = VF_TRY(d.client->RoundTrip(ctx, req));
    if (d.jar) {
      std::vector<ResponseCookie> set;
      for (const std::string& h : resp.Header.Values("Set-Cookie"))
        if (auto c = ParseSetCookie(h)) set.push_back(std::move(*c));
      d.jar->SetCookies(req.URL, set);
    }
    const int code = resp.StatusCode;
    const std::string loc = resp.Header.Get("Location");
    if (code < 300 || code > 399 || code == 304 || loc.empty()) {
      if (resp.URL.empty()) resp.URL = req.URL;
      return Fetched{std::move(resp), redirected};
    }
    if (hop >= maxRedirects) return Error("stopped after 10 redirects");
    auto base = net::ParseURL(req.URL);
    auto ref = net::ParseURL(loc);
    if (!base || !ref) return Errorf("invalid redirect location %q", loc);
    std::string next = base->ResolveReference(*ref).String();
    if (code == 303 || ((code == 301 || code == 302) && req.Method == "POST")) {
      req.Method = "GET";
      req.Body.clear();
      req.Header.Del("Content-Type");
      req.Header.Del("Content-Length");
    }
    req.Header.Del("Cookie");
    req.URL = std::move(next);
    redirected = true;
  }
}

Result<std::unique_ptr<WebAPI>> InstallWebAPI(js::Runtime& rt, WebDeps deps) {
  std::unique_ptr<WebAPI> web(new WebAPI());
  web->s_->deps = std::move(deps);
  std::shared_ptr<WebAPI::State> st = web->s_;

  js::Value hostFetch = rt.NewFunction("__barFetch", 5, [st](js::Args& a) -> Result<js::Value> {
    Transfer t;
    t.url = VF_TRY(a.String(0));
    t.method = VF_TRY(a.String(1));
    Json hs = VF_TRY(json::Parse(VF_TRY(a.String(2))));
    for (const Json& h : hs)
      if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
        t.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    t.body = VF_TRY(a.String(3));
    js::Value cb = a.Get(4);

    std::lock_guard lock(st->mu);
    if (st->closed) return Error("fetch: component closed");
    const uint64_t id = st->nextID++;
    auto [ctx, cancel] = WithCancel(st->deps.ctx);
    st->running[id] = cancel;
    st->threads.emplace_back([st, id, ctx, t = std::move(t), cb]() {
      net::Request req;
      req.Method = t.method.empty() ? "GET" : t.method;
      req.URL = t.url;
      for (const auto& [k, v] : t.headers) req.Header.Add(k, v);
      req.Body = t.body;
      auto out = FetchThrough(ctx, st->deps, std::move(req));
      {
        std::lock_guard lock(st->mu);
        if (auto it = st->running.find(id); it != st->running.end()) {
          it->second();
          st->running.erase(it);
        }
      }
      st->deps.loop->Post([out = std::move(out), cb](js::Runtime& rt) {
        js::Value args[2];
        if (!out) {
          args[0] = rt.String(out.error().Message());
          args[1] = rt.Null();
        } else {
          Json headers = Json::array();
          for (const auto& [k, v] : out->Resp.Header.Entries()) headers.push_back(Json::array({k, v}));
          std::string statusText = out->Resp.Status;
          if (size_t sp = statusText.find(' '); sp != std::string::npos) statusText = statusText.substr(sp + 1);
          auto res = rt.FromJson(Json{{"status", out->Resp.StatusCode},
                                      {"statusText", statusText},
                                      {"url", out->Resp.URL},
                                      {"redirected", out->Redirected},
                                      {"headers", headers},
                                      {"body", out->Resp.Body}});
          args[0] = rt.Null();
          args[1] = res ? *res : js::Value();
        }
        (void)rt.Call(Context::Background(), cb, js::Value(), args);
      });
    });
    return a.runtime().Number(static_cast<double>(id));
  });
  js::Value hostAbort = rt.NewFunction("__barAbort", 1, [st](js::Args& a) -> Result<js::Value> {
    double id = VF_TRY(a.Number(0));
    std::lock_guard lock(st->mu);
    if (auto it = st->running.find(static_cast<uint64_t>(id)); it != st->running.end()) it->second();
    return js::Value();
  });
  VF_TRY(rt.SetGlobal("__barFetch", hostFetch));
  VF_TRY(rt.SetGlobal("__barAbort", hostAbort));
  const Context ctx = WithTimeout(Context::Background(), 3s);
  js::Module shim = VF_TRY(rt.Compile(ctx, "bar-web.js", shimSource));
  VF_TRY(rt.Load(ctx, shim));
  return web;
}

}  // namespace vf::bar

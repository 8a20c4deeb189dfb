/*
 * Gives a component's script its network access: a URL parser, a fetch that runs on worker
 * threads, and an abort. A fetch call checks the origin gate, registers a cancel function under a
 * new id and queues a task; the task follows the redirects, then posts the result to the loop,
 * where the script's callback runs. The state is shared by the WebAPI object, the host functions
 * and the queued tasks, and a mutex guards the id counter, the cancel map and the closed flag.
 * Closing cancels what is registered and then closes the pool.
 */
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

// Requests of one component: at most this many at once, and at most
// fetchInFlight running or waiting; past that a fetch is refused.
constexpr size_t fetchWorkers = 6;
constexpr size_t fetchInFlight = 256;


bool specialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// The parts of a URL as the script's URL class keeps them, or null when the
// text (resolved against the base, when one is given) is no absolute URL.
Result<js::Value> parseURLForScript(js::Args& a) {
  js::Runtime& rt = a.runtime();
  auto ref = net::ParseURL(text::Trimmed(VF_TRY(a.String(0))));
  if (!ref) return rt.Null();
  net::URL u = *ref;
  // With a base, the reference may be relative: "../c/./d" against a base path of "/a/b/" gives
  // "/a/c/d". The base itself must be absolute, or the result is null.
  if (a.Given(1)) {
    auto base = net::ParseURL(text::Trimmed(VF_TRY(a.String(1))));
    if (!base || !base->IsAbs()) return rt.Null();
    u = base->ResolveReference(*ref);
  } else {
    u = u.ResolveReference(u);  // removes dot segments as a resolved URL has none
  }
  if (!u.IsAbs()) return rt.Null();
  const bool special = specialScheme(u.Scheme);
  std::string host = text::ToLower(u.Hostname());
  if (special && host.empty()) return rt.Null();
  // A colon inside a host name means an IPv6 address, which needs its brackets back: "::1" becomes
  // "[::1]".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  // The fragment is cut from the serialized URL, so it keeps the escaping used there; the "#"
  // itself is left out.
  const std::string whole = u.String();
  const size_t hash = whole.find('#');
  std::string path = u.Opaque.empty() ? u.EscapedPath() : "";
  if (path.empty() && special) path.push_back('/');
  return rt.FromJson(Json{{"protocol", u.Scheme + ":"},
                          {"username", net::PathEscape(u.User)},
                          {"password", net::PathEscape(u.Password)},
                          {"hostname", host},
                          {"port", u.Port()},
                          {"pathname", path},
                          {"opaque", u.Opaque},
                          {"search", u.RawQuery},
                          {"hash", hash == std::string::npos ? "" : whole.substr(hash + 1)}});
}

struct Transfer {
  std::string url, method, body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace

struct WebAPI::State {
  WebDeps deps;
  std::mutex mu;  // guards the fields below
  uint64_t nextID = 1;
  // Cancel function by request id. An entry is added before the task is queued and is erased by
  // the task itself, or by the fetch call when the pool refuses it.
  std::map<uint64_t, CancelFunc> running;
  bool closed = false;
  TaskPool threads{fetchWorkers, fetchInFlight};  // last: joined before the fields above go
};

WebAPI::WebAPI() : s_(std::make_shared<State>()) {}
WebAPI::~WebAPI() { Close(); }

// Later calls return at once, so the destructor may follow an explicit Close. The pool is closed
// after the lock is released, because a finishing task takes the same mutex to erase its entry and
// joining it under the lock would deadlock.
void WebAPI::Close() {
  {
    std::lock_guard lock(s_->mu);
    if (s_->closed) return;
    s_->closed = true;
    for (auto& [id, cancel] : s_->running) cancel();
  }
  s_->threads.Close();
}

Result<Fetched> FetchThrough(const Context& ctx, const WebDeps& d, net::Request req) {
  // Zero stands for "not set" and becomes 15 seconds.
  if (req.Timeout.count() == 0) req.Timeout = 15s;
  // As in a browser, a hop to another origin goes without the script's
  // Authorization; a vault credential is injected per hop by the transport.
  req.OriginBound.push_back("Authorization");
  bool first = true;
  net::HopHooks hooks;
  // Runs before each hop. The gate comes first, so a refused address gets no cookies and a
  // redirect cannot lead past it.
  hooks.Before = [&](net::Request& hop) -> Result<void> {
    if (d.gate) VF_TRY(d.gate(hop.URL));
    // Later hops carry only the jar's cookies for their own address.
    if (!first) hop.Header.Del("Cookie");
    first = false;
    if (d.jar) {
      std::string cookie = d.jar->HeaderFor(hop.URL);
      if (!cookie.empty()) {
        std::string own = hop.Header.Get("Cookie");
        // The script's own cookies come first: "a=1" with "sid=abc" from the jar is sent as "a=1;
        // sid=abc".
        hop.Header.Set("Cookie", own.empty() ? cookie : own + "; " + cookie);
      }
    }
    return Ok();
  };
  // Cookies are stored under the address of the hop that set them, so those on a redirect response
  // count too. Headers that do not parse are skipped.
  hooks.After = [&](const net::Request& hop, net::Response& resp) {
    if (!d.jar) return;
    std::vector<ResponseCookie> set;
    for (const std::string& h : resp.Header.Values("Set-Cookie"))
      if (auto c = ParseSetCookie(h)) set.push_back(std::move(*c));
    d.jar->SetCookies(hop.URL, set);
  };
  net::Response resp = VF_TRY(net::FollowHops(ctx, *d.client, std::move(req), hooks));
  // Read before the move below, which comes first in the braces and would leave resp moved-from.
  const bool redirected = resp.Redirected;
  return Fetched{std::move(resp), redirected};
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
    // Headers arrive as a JSON list of name and value pairs, so a name may repeat. An entry of
    // another shape is dropped: [["A","1"],["B"]] sends only A.
    for (const Json& h : hs)
      if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
        t.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    t.body = VF_TRY(a.String(3));
    js::Value cb = a.Get(4);

    // A refused origin costs no queue place.
    if (st->deps.gate) VF_TRY(st->deps.gate(t.url));
    // Held until the task is queued, so Close cannot slip in between the closed check and the
    // registration and miss this request.
    std::lock_guard lock(st->mu);
    if (st->closed) return Error("fetch: component closed");
    const uint64_t id = st->nextID++;
    auto [ctx, cancel] = WithCancel(st->deps.ctx);
    st->running[id] = cancel;
    auto started = st->threads.Submit([st, id, ctx, t = std::move(t), cb]() {
      net::Request req;
      req.Method = t.method.empty() ? "GET" : t.method;
      req.URL = t.url;
      for (const auto& [k, v] : t.headers) req.Header.Add(k, v);
      req.Body = t.body;
      auto out = FetchThrough(ctx, st->deps, std::move(req));
      {
        std::lock_guard lock(st->mu);
        if (auto it = st->running.find(id); it != st->running.end()) {
          // Cancelling a finished request releases its context; it has no effect on the result
          // already in out.
          it->second();
          st->running.erase(it);
        }
      }
      // Script values may be built only on the loop, so the worker hands over plain data and the
      // callback gets (message, null) or (null, response).
      st->deps.loop->Post([out = std::move(out), cb](js::Runtime& rt) {
        js::Value args[2];
        if (!out) {
          args[0] = rt.String(out.error().Message());
          args[1] = rt.Null();
        } else {
          Json headers = Json::array();
          for (const auto& [k, v] : out->Resp.Header.Entries()) headers.push_back(Json::array({k, v}));
          std::string statusText = out->Resp.Status;
          // Drops the code from the status line: "404 Not Found" becomes "Not Found".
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
    if (!started) {
      st->running.erase(id);
      return Wrap("fetch: " + started.error().Message(), started.error());
    }
    return a.runtime().Number(static_cast<double>(id));
  });
  js::Value hostAbort = rt.NewFunction("__barAbort", 1, [st](js::Args& a) -> Result<js::Value> {
    double id = VF_TRY(a.Number(0));
    std::lock_guard lock(st->mu);
    // An id that has finished or was not issued is ignored. The entry stays, since the task erases
    // it when it ends.
    if (auto it = st->running.find(static_cast<uint64_t>(id)); it != st->running.end()) it->second();
    return js::Value();
  });
  // The host functions are set before bar-web.js loads, so they exist when its top-level code
  // runs.
  VF_TRY(rt.SetGlobal("__barFetch", hostFetch));
  VF_TRY(rt.SetGlobal("__barAbort", hostAbort));
  VF_TRY(rt.SetGlobal("__barParseURL", rt.NewFunction("__barParseURL", 2, parseURLForScript)));
  const Context ctx = WithTimeout(Context::Background(), 3s);
  js::Module shim = VF_TRY(rt.Compile(ctx, "bar-web.js", embeddedText("bar-web.js")));
  VF_TRY(rt.Load(ctx, shim));
  return web;
}

}  // namespace vf::bar

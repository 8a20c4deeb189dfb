// The credential tools: list, read, declare, import, clear or delete
// credentials, read cookies from a running browser, start and cancel logins.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/cred.h"
#include "internal/cred/manager.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"

namespace vf::mcpsvc {

namespace {

using namespace std::chrono_literals;

// Owns the logins started without waiting. They outlive their call but not
// the process: at exit each is cancelled and joined.
class backgroundLogins {
 public:
  using Work = std::function<void(const Context&)>;

  void Start(std::chrono::seconds limit, Work work) {
    std::lock_guard lock(mu_);
    reapLocked();
    auto [ctx, cancel] = WithTimeoutCancel(Context::Background(), limit);
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks_.push_back(task{cancel, done, std::jthread([ctx, cancel, done, work = std::move(work)] {
                            work(ctx);
                            cancel();
                            done->store(true);
                          })});
  }

  ~backgroundLogins() {
    std::lock_guard lock(mu_);
    for (auto& t : tasks_) t.cancel();
    tasks_.clear();  // joins
  }

 private:
  struct task {
    CancelFunc cancel;
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  void reapLocked() {
    tasks_.remove_if([](const task& t) { return t.done->load(); });
  }

  std::mutex mu_;  // guards tasks_
  std::list<task> tasks_;
};

backgroundLogins& logins() {
  static backgroundLogins l;
  return l;
}

std::vector<int64_t> parseRefreshOn(const Json* v) {
  std::vector<int64_t> out;
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) {
    if (e.is_number()) {
      out.push_back(truncInt(e.get<double>()));
    } else if (e.is_string()) {
      std::string_view t = text::TrimSpace(e.get_ref<const std::string&>());
      if (!t.empty() && t[0] == '+') t.remove_prefix(1);
      int64_t n = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      if (ec == std::errc() && p == t.data() + t.size() && !t.empty()) out.push_back(n);
    }
  }
  return out;
}

std::string trimmedIfText(const Json* v) {
  if (!v || !v->is_string()) return "";
  return text::Trimmed(v->get_ref<const std::string&>());
}

// The normalised spec of "cred_save" and its validation error.
std::pair<cred::Spec, Result<void>> parseCredSpecArgs(const Args& args) {
  cred::Spec spec;
  spec.ID = args.Trimmed("id");
  spec.Name = args.Trimmed("name");
  spec.Type = args.Trimmed("type");
  spec.Origin = args.Trimmed("origin");
  spec.Provider = args.Trimmed("provider");
  spec.LoginURL = args.Trimmed("loginUrl");
  spec.HeaderName = args.Trimmed("headerName");
  spec.CDPURL = args.Trimmed("cdpUrl");
  spec.HeaderPrefix = args.Str("headerPrefix");  // a trailing space is meant
  spec.CookieKey = args.Trimmed("cookieKey");
  if (const Json* r = args.Get("ready"); r && r->is_object()) {
    cred::ReadyCondition rc;
    auto it = r->find("urlIncludes");
    rc.URLIncludes = trimmedIfText(it == r->end() ? nullptr : &*it);
    it = r->find("titleIncludes");
    rc.TitleIncludes = trimmedIfText(it == r->end() ? nullptr : &*it);
    it = r->find("hasCookies");
    rc.HasCookies = toStringSlice(it == r->end() ? nullptr : &*it);
    spec.Ready = std::move(rc);
  }
  spec.RefreshOn = parseRefreshOn(args.Get("refreshOn"));
  spec.Cookies = toStringSlice(args.Get("cookies"));
  spec.Domains = toStringSlice(args.Get("domains"));
  spec.AllowedDomains = toStringSlice(args.Get("allowedDomains"));
  cred::Spec normalized = spec.Normalized();
  auto valid = normalized.Validate();
  return {std::move(normalized), std::move(valid)};
}

Result<std::string> recordText(const cred::Manager& m, std::string_view id) {
  auto rec = m.Get(id);
  if (!rec) return Errorf("没有凭据 %q", id);
  return indentJSON(rec->toJson());
}

Result<std::string> credList(const ToolCall& s) {
  auto a = VF_TRY(s.saved().credentials());
  Json list = Json::array();
  auto records = a.List();
  for (const auto& r : records) list.push_back(r.toJson());
  return indentJSON(sortedObject(
      {{"count", records.size()}, {"credentials", std::move(list)}, {"storageBackend", a.BackendName()}}));
}

Result<std::string> credGet(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  const bool secrets = args.Bool("includeSecrets");
  auto a = VF_TRY(s.saved().credentials());
  auto rec = a.Get(id);
  if (!rec) return Errorf("没有凭据 %q", id);
  Json out = rec->toJson();
  if (secrets) {
    auto rt = VF_TRY(a.Runtime(id));
    out["runtime"] = rt ? rt->toJson() : Json(nullptr);
  }
  return indentJSON(out);
}

Result<std::string> credSave(const ToolCall& s, const Args& args) {
  auto [spec, valid] = parseCredSpecArgs(args);
  if (!valid) return valid.error();
  auto m = VF_TRY(s.saved().credentialManager());
  auto rec = VF_TRY(m->SaveSpec(spec));
  s.notifyChange();
  return indentJSON(rec.toJson());
}

Result<std::string> credImport(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto m = VF_TRY(s.saved().credentialManager());
  auto rec = VF_TRY(m->ImportManual(id, args.Str("format"), args.Str("input"), args.Str("username"),
                                    args.Str("password"), args.Str("headerName"), args.Str("headerPrefix")));
  s.notifyChange();
  return indentJSON(rec.toJson());
}

Result<std::string> credDelete(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto m = VF_TRY(s.saved().credentialManager());
  if (!m->Get(id)) return Errorf("没有凭据 %q", id);
  if (args.Bool("secretOnly")) {
    VF_TRY(m->ClearSecret(id));
    s.notifyChange();
    return format("已清空凭据 %s 的密钥内容", id);
  }
  VF_TRY(m->Delete(id));
  s.notifyChange();
  return format("已删除凭据 %s", id);
}

// A positive whole number of seconds from the argument, at most max; else def.
std::chrono::seconds secondsArg(const Args& args, std::string_view key, int64_t def, int64_t max) {
  int64_t n = args.Int(key);
  if (n <= 0) n = def;
  return std::chrono::seconds(std::min(n, max));
}

Result<std::string> credSyncCDP(const ToolCall& s, const Context& ctx, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto m = VF_TRY(s.saved().credentialManager());
  const std::string endpoint = args.Trimmed("cdpUrl");
  std::string provider = text::ToLower(args.Trimmed("provider"));
  if (provider.empty()) provider = "ego";
  auto rec = VF_TRY(m->SyncCookies(WithTimeout(ctx, secondsArg(args, "timeoutSec", 30, 120)), id, provider, endpoint));
  s.notifyChange();
  return indentJSON(rec.toJson());
}

Result<std::string> credLogin(const ToolCall& s, const Context& ctx, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto m = VF_TRY(s.saved().credentialManager());
  auto rec = m->Get(id);
  if (!rec) return Errorf("没有凭据 %q", id);
  cred::Spec spec = rec->Spec;
  if (const std::string p = args.Trimmed("provider"); !p.empty()) spec.Provider = text::ToLower(p);
  const Json* w = args.Get("wait");
  const bool wait = (w && w->is_boolean()) ? w->get<bool>() : (spec.Provider == "ego" || spec.Provider == "cdp");

  if (wait) {
    auto limit = secondsArg(args, "timeoutSec", 120, 600);
    VF_TRY(m->Acquire(WithTimeout(ctx, limit), spec, 0, cred::Force::Yes));
    s.notifyChange();
    return recordText(*m, id);
  }
  // The login runs beside later calls under a limit of its own; its outcome
  // shows only on the credential's record.
  logins().Start(300s, [m, spec](const Context& loginCtx) {
    (void)m->Acquire(loginCtx, spec, 0, cred::Force::Yes);
  });
  return indentJSON(
      sortedObject({{"started", true}, {"id", spec.ID}, {"provider", spec.Provider}, {"origin", spec.Origin}}));
}

Result<std::string> credCancel(const ToolCall& s, const Args& args) {
  auto m = VF_TRY(s.saved().credentialManager());
  const std::string id = args.Trimmed("id");
  if (!id.empty()) return indentJSON(sortedObject({{"cancelled", m->Cancel(id)}, {"id", id}}));
  const int64_t n = m->CancelAll();
  return indentJSON(sortedObject({{"cancelled", n >= 1}, {"count", n}}));
}

}  // namespace

std::vector<Tool> credTools() {
  const Json strings = Json{{"type", "string"}};
  const Json integers = Json{{"type", "integer"}};
  return {
      tool("cred_list",
           "List all stored and plugin/bar-declared credentials with readiness status, authorized Origin, provider, "
           "storage backend, and redacted metadata (never exposes secret values)."),
      tool("cred_get",
           "Read one credential's specification, status, cookie names, redacted preview, and storage backend. Set "
           "includeSecrets=true to return decrypted runtime values (cookies/token/header) when authorized.",
           {{"id", "string", "credential id"},
            {"includeSecrets", "boolean",
             "if true, include decrypted runtime cookies/token/header data (default false)"}},
           {"id"}),
      tool("cred_save",
           "Create or update a credential provider specification (type, origin, provider, loginUrl, ready condition, "
           "refreshOn status codes, CDP URL, etc.).",
           {{"id", "string", "credential id (lowercase letters, digits, hyphens, dots, underscores)"},
            {"name", "string", "optional display name"},
            {"type", "string", "credential type: cookie (default), bearer, token, basic, or header"},
            {"origin", "string", "authorized origin URL, e.g. https://console.example.com"},
            {"provider", "string", "auth provider: webview (default), browser, manual, ego, or cdp"},
            {"loginUrl", "string", "optional sign-in URL (supports {callbackUrl} & {state} placeholders for browser)"},
            {"ready", "object", "optional readiness condition: {urlIncludes, hasCookies, titleIncludes}"},
            {"refreshOn", "array", "HTTP status codes triggering refresh (default [401, 403])", integers},
            {"headerName", "string", "header name for type=token/header (default Authorization)"},
            {"headerPrefix", "string", "optional header prefix (e.g. 'Bearer ')"},
            {"cdpUrl", "string", "optional Chromium CDP HTTP endpoint (default http://127.0.0.1:9222)"},
            {"domains", "array", "optional cookie/request matching domains", strings},
            {"allowedDomains", "array", "optional extra authorized cookie domains (alias of domains)", strings},
            {"cookies", "array", "optional cookie names to retain (empty keeps all cookies)", strings},
            {"cookieKey", "string", "optional single cookie name mapped into headerName"}},
           {"id"}),
      tool("cred_import",
           "Manually import credential secrets (Cookie header, Netscape cookies.txt, curl command, Bearer token, "
           "custom header/token, or Basic auth) into the encrypted vault scoped strictly to the credential's "
           "authorized origin.",
           {{"id", "string", "existing credential id"},
            {"format", "string", "import format: auto (default), cookie, netscape, curl, bearer, token, basic, or header"},
            {"input", "string", "raw Cookie header, Netscape cookies.txt content, curl command, or token string"},
            {"username", "string", "username (for basic auth)"},
            {"password", "string", "password (for basic auth)"},
            {"headerName", "string", "optional header name override for token/header"},
            {"headerPrefix", "string", "optional header prefix override"}},
           {"id"}),
      tool("cred_delete", "Clear stored secrets for a credential or delete the credential specification completely.",
           {{"id", "string", "credential id"},
            {"secretOnly", "boolean",
             "true to keep spec and wipe only encrypted secret payload; false (default) removes spec & secret"}},
           {"id"}),
      tool("cred_sync_cdp",
           "Sync origin-authorized cookies from a running ego-browser or a local Chromium DevTools (CDP) endpoint "
           "(default http://127.0.0.1:9222) and store them encrypted in the credential vault. The read is tracked by "
           "the credential manager and can be cancelled with cred_cancel or the Stop button in the UI.",
           {{"id", "string", "credential id"},
            {"provider", "string", "ego (default) or cdp"},
            {"cdpUrl", "string", "optional CDP endpoint override (e.g. http://127.0.0.1:9222)"},
            {"timeoutSec", "integer", "max seconds to wait for Ego/CDP cookie extraction (default 30, max 120)"}},
           {"id"}),
      tool("cred_login",
           "Trigger host authentication (webview, browser, ego, or cdp) for a credential inside the running "
           "Vellumfield app. Wait defaults to true for ego/cdp and false (non-blocking) for interactive "
           "webview/browser unless wait=true.",
           {{"id", "string", "credential id"},
            {"provider", "string", "optional provider override: webview, browser, ego, or cdp"},
            {"wait", "boolean", "true to block until login completes or times out"},
            {"timeoutSec", "integer", "max seconds to wait when wait=true (default 120)"}},
           {"id"}),
      tool("cred_cancel",
           "Cancel an in-flight credential login or Ego/CDP cookie sync. Omit id to cancel all active credential "
           "operations.",
           {{"id", "string", "optional credential id; omit to cancel all active credential reads/logins"}}),
  };
}

CallResult callCredCtx(const ToolCall& s, const Context& ctx, std::string_view name, const Args& args) {
  if (name == "cred_list") return credList(s);
  if (name == "cred_get") return credGet(s, args);
  if (name == "cred_save") return credSave(s, args);
  if (name == "cred_import") return credImport(s, args);
  if (name == "cred_delete") return credDelete(s, args);
  if (name == "cred_sync_cdp") return credSyncCDP(s, ctx, args);
  if (name == "cred_login") return credLogin(s, ctx, args);
  if (name == "cred_cancel") return credCancel(s, args);
  return std::nullopt;
}

}  // namespace vf::mcpsvc

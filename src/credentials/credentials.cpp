#include "credentials/credentials.h"

#include <cstdio>
#include <set>
#include <tuple>
#include <utility>

#include "app/app.h"
#include "app/grants.h"
#include "app/render_context.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/callback.h"
#include "internal/cred/capture.h"
#include "internal/cred/capture_scope.h"
#include "internal/net/url.h"
#include "internal/platform/browser.h"
#include "internal/platform/webview.h"
#include "internal/platform/window.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

#ifndef VF_CRED_MEMORY
#define VF_CRED_MEMORY "0"
#endif

namespace vf {

const std::string_view credMemory = VF_CRED_MEMORY;

std::shared_ptr<cred::SecretBackend> secretBackendFor(std::string_view memory,
                                                      std::shared_ptr<cred::SecretBackend> system) {
  if (memory == "1") return std::make_shared<cred::MemoryBackend>();
  return system;
}

std::function<std::shared_ptr<cred::SecretBackend>(const app& a)> newSecretBackend = [](const app& a) {
  return secretBackendFor(credMemory, a.secrets);
};

void initCredentials(app& a) {
  a.credBrowserURL.clear();
  cred::LoginHandlers handlers = credLoginHandlers(a);
  // The vault itself moves to its key file when the store is unsupported;
  // any other failure must not: that would write the key in the clear
  // against the store's (or the user's) refusal.
  auto m = cred::Manager::NewManager(a.dataDir, newSecretBackend(a), std::move(handlers));
  if (!m) {
    a.credInitErr = m.error().Message();
    return;
  }
  a.credInitErr.clear();
  a.credMgr = std::move(*m);
  (void)a.credMgr->BackendName();  // settles which store keeps the key before the page first shows it
}

namespace {

// Without sites a sign-in or capture keeps every cookie of the session or
// browser, and a declared credential's cookies reach the code that declared
// it (or, once that is deleted, the next declarer the user approves): only a
// credential the user made may go without them.
Result<void> declaredWithSites(const cred::Spec& s) {
  if (s.Declared() && text::TrimSpace(s.Origin).empty() && s.effectiveDomains().empty()) {
    return Error(tr("这个凭据由脚本或组件声明，但没有写明 Origin 或域名：内置登录窗不会为它打开"));
  }
  return Ok();
}

}  // namespace

cred::LoginHandlers credLoginHandlers(app& a) {
  cred::LoginHandlers h;
  h.WebView = [&a](const Context& ctx, const cred::Spec& s, cred::StartedBy by) {
    return openWebViewLogin(a, ctx, s, by);
  };
  h.Browser = [&a](const Context& ctx, const cred::Spec& s) { return openBrowserLogin(a, ctx, s); };
  // Every capture passes here, whoever starts it: a component's login or
  // re-login, a refresh, the credentials page.
  h.CDP = [&a](const Context& ctx, const cred::Spec& s, cred::StartedBy by) -> Result<cred::SecretPayload> {
    VF_TRY(browserCaptureAllowed(a, s, by));
    if (by == cred::StartedBy::User) VF_TRY(declaredWithSites(s));  // a source's is refused as a capture
    return cred::FetchCDPCookies(ctx, s.CDPURL, s, cred::UnscopedFor(by, s));
  };
  h.Ego = [&a](const Context& ctx, const cred::Spec& s, cred::StartedBy by) -> Result<cred::SecretPayload> {
    VF_TRY(browserCaptureAllowed(a, s, by));
    if (by == cred::StartedBy::User) VF_TRY(declaredWithSites(s));  // a source's is refused as a capture
    return cred::FetchEgoCookies(ctx, s, cred::UnscopedFor(by, s));
  };
  h.OnChange = [&a](const std::string& id) { onCredentialUpdated(a, id); };
  return h;
}

Result<void> browserCaptureAllowed(app& a, const cred::Spec& spec, cred::StartedBy by) {
  if (spec.SourcePlugin.empty() || by == cred::StartedBy::User) return Ok();
  // Read through the store: this runs on a login's task.
  const std::optional<store::Script> owner = a.store->Script(spec.SourcePlugin);
  // The owner's grant covers what the capture reads when it was given:
  // another site, provider or endpoint under the same id asks again.
  if (owner && (trustedBar(*owner) ||
                granted(a.store->Settings(), "cookies", *owner, {cred::CaptureScope::Of(spec).Key()})))
    return Ok();
  return errNeedsGrant({"cookies"});
}

std::string credDisplayName(const cred::Spec& s) {
  if (!text::TrimSpace(s.Name).empty()) return s.Name;
  if (auto u = net::ParseURL(s.Origin); u && !u->Hostname().empty()) return u->Hostname();
  return s.ID;
}

std::string loginSitesNote(const cred::Spec& s) {
  const std::vector<std::string> sites = cred::CaptureScope::Of(s).Sites();
  return sites.empty() ? "" : format(tr("这次登录保留这些网站的 Cookie：%s"), text::Join(sites, tr("、")));
}

namespace {

bool declares(const engine::Meta& meta, const std::string& id) {
  for (const cred::Spec& s : declaredCredentials(meta)) {
    if (s.ID == id) return true;
  }
  return false;
}

}  // namespace

void onCredentialUpdated(app& a, const std::string& id) {
  if (id.empty()) return;
  a.post([&a, id] {
    bool usable = false;
    if (a.credMgr) {
      auto r = a.credMgr->Get(id);
      usable = r && r->Status == cred::StatusReady && r->HasSecret;
      if (!a.credMgr->IsAuthenticating(id)) a.credBrowserURL.erase(id);
    }
    if (!usable) {
      if (a.settingsWin) a.settingsWin->RequestFrame();
      a.redrawFlyouts();
      return;
    }
    for (const store::Script& s : a.store->Scripts()) {
      if (s.IsTable()) continue;
      auto [meta, err] = a.metaOf(s);
      if (err || !declares(meta, id)) continue;
      if (s.IsBar()) {
        // The component host syncs the running instance's credentials and
        // refreshes it; a component that is not running is left alone.
        if (a.hooks.refreshBar) a.hooks.refreshBar(s.ID);
        continue;
      }
      a.forced[s.ID] = true;
      a.invalidate(s.ID);
    }
    syncMenuBar(a);  // the component items and the floating bar too
  });
}

std::string credSessionName(std::string_view id) { return "cred-" + std::string(id); }

std::filesystem::path credSessionDir(const app& a, std::string_view id) {
  return a.dataDir / "webview" / credSessionName(id);
}

// ---- ready check ----

std::vector<cred::StoredCookie> loginCookies(const cred::Spec& spec, const std::vector<cred::StoredCookie>& listed) {
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  std::vector<cred::StoredCookie> first;
  for (const cred::StoredCookie& c : listed) {
    if (seen.emplace(c.Domain, c.Path, c.Name).second) first.push_back(c);
  }
  // The window's session holds every site the sign-in passed through (an
  // identity provider's among them); only the credential's sites are its.
  return spec.SelectCookies(first, cred::DomainCheck::On);
}

bool loginReady(const cred::Spec& spec, std::string_view url, std::string_view title,
                const std::vector<cred::StoredCookie>& kept) {
  if (spec.Ready) return cred::Satisfied(spec.Ready, url, title, kept);
  if (kept.empty()) return false;
  if (!spec.Origin.empty()) return spec.MatchesURL(url);
  return true;
}

bool loginOutcome::finish(Result<cred::SecretPayload> r) {
  {
    std::lock_guard lock(mu_);
    if (out_) return false;
    out_.emplace(std::move(r));
  }
  cv_.notify_all();
  return true;
}

std::optional<Result<cred::SecretPayload>> loginOutcome::wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, d, [&] { return out_.has_value() || woken_; });
  woken_ = false;
  return out_;
}

void loginOutcome::wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

// ---- web-view login ----

namespace {

bool httpScheme(std::string_view raw) {
  auto u = net::ParseURL(text::TrimSpace(raw));
  if (!u) return false;
  return u->Scheme == "http" || u->Scheme == "https";
}

// What the window's events and the polling task share.
struct webLogin {
  cred::Spec spec;  // normalised
  // Ends only with Done: a login the user asked for whose credential names no
  // ready page of its own. The sign-in page's own cookies would otherwise end
  // it before the user has signed in.
  bool untilDone = false;
  Clock* clock = nullptr;
  loginOutcome outcome;
  std::mutex mu;  // guards everything below
  std::condition_variable created;
  std::optional<Result<void>> made;  // the window creation ran
  std::string url, title;
  // The window has reported a page: before that it has not shown, and the
  // address is only the one it was asked to open.
  bool shown = false;
  std::function<std::vector<cred::StoredCookie>()> cookies;
  std::unique_ptr<platform::webLoginWindow> window;  // touched on the interface thread only
};

void closeLogin(app& a, const std::shared_ptr<webLogin>& st) {
  a.post([st] {
    std::unique_ptr<platform::webLoginWindow> w;
    {
      std::lock_guard lock(st->mu);
      w = std::move(st->window);
    }
    if (w) w->Close();
  });
}

// What the login has captured. The listing runs outside the lock: it takes the jar's.
std::vector<cred::StoredCookie> keptCookies(const std::shared_ptr<webLogin>& st) {
  std::function<std::vector<cred::StoredCookie>()> list;
  {
    std::lock_guard lock(st->mu);
    list = st->cookies;
  }
  return loginCookies(st->spec, list ? list() : std::vector<cred::StoredCookie>{});
}

void finishWith(app& a, const std::shared_ptr<webLogin>& st, std::vector<cred::StoredCookie> kept) {
  cred::SecretPayload p;
  p.Type = "cookie";
  p.Cookies = std::move(kept);
  p.Provider = "webview";
  p.UpdatedAt = UnixMs(st->clock->Now());
  if (st->outcome.finish(std::move(p))) closeLogin(a, st);
}

void readyCheck(app& a, const std::shared_ptr<webLogin>& st) {
  std::string url, title;
  {
    std::lock_guard lock(st->mu);
    if (!st->shown || st->untilDone) return;
    url = st->url;
    title = st->title;
  }
  std::vector<cred::StoredCookie> kept = keptCookies(st);
  if (loginReady(st->spec, url, title, kept)) finishWith(a, st, std::move(kept));
}

void createLoginWindow(app& a, const std::shared_ptr<webLogin>& st, const std::string& loginURL) {
  std::weak_ptr<webLogin> weak = st;
  auto check = [&a, weak] {
    if (auto s = weak.lock()) readyCheck(a, s);
  };
  platform::webLoginOptions o;
  o.session = credSessionName(st->spec.ID);
  o.storage = credSessionDir(a, st->spec.ID);
  o.title = tr("登录凭据 · ") + credDisplayName(st->spec);
  o.url = loginURL;
  o.userAgentSuffix = "Version/17.0 Safari/605.1.15";
  o.doneLabel = tr("完成");
  o.cancelLabel = tr("取消");
  o.sitesNote = loginSitesNote(st->spec);
  o.navigating = [weak](const std::string& target) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mu);
      s->url = target;
    }
  };
  o.navigated = [weak, check](const std::string& u) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mu);
      s->url = u;
      s->shown = true;
    }
    check();
  };
  o.titleChanged = [weak, check](const std::string& t) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mu);
      s->title = t;
    }
    check();
  };
  o.loadFinished = [weak, check] {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mu);
      s->shown = true;
    }
    check();
  };
  o.closed = [weak] {
    if (auto s = weak.lock()) s->outcome.finish(Error(tr("用户取消了登录窗口")));
  };
  // Done takes what the session holds now, ready or not; with nothing to
  // keep, the credential stays as it was rather than giving way to an empty one.
  o.done = [&a, weak] {
    auto s = weak.lock();
    if (!s) return;
    std::vector<cred::StoredCookie> kept = keptCookies(s);
    if (kept.empty()) {
      s->outcome.finish(Wrap(tr("登录窗口里还没有可保存的 Cookie"), cred::ErrNothingCaptured));
    } else {
      finishWith(a, s, std::move(kept));
    }
  };
  // A cancellation leaves the credential as it was, status included.
  o.cancelled = [weak] {
    if (auto s = weak.lock()) s->outcome.finish(Wrap(tr("用户取消了登录窗口"), Canceled));
  };
  o.lost = [weak](const std::string& why) {
    std::fprintf(stderr, "web-view login: the window's process %s\n", why.c_str());
    if (auto s = weak.lock()) s->outcome.finish(Error(tr("登录窗口意外退出")));
  };
  auto w = platform::newWebLoginWindow(std::move(o));
  {
    std::lock_guard lock(st->mu);
    if (w) {
      st->cookies = (*w)->CookieSource();
      st->window = std::move(*w);
      st->made = Ok();
    } else {
      st->made = w.error();
    }
  }
  st->created.notify_all();
}

}  // namespace

Result<cred::SecretPayload> openWebViewLogin(app& a, const Context& ctx, const cred::Spec& in, cred::StartedBy by) {
  if (!a.hasLoop() || platform::OnInterfaceThread()) {
    return Error(tr("内置 WebView 登录窗口仅在桌面交互界面可用，请改用手动导入或 CDP 同步"));
  }
  auto st = std::make_shared<webLogin>();
  st->spec = in.Normalized();
  const std::optional<cred::ReadyCondition>& ready = st->spec.Ready;
  st->untilDone = by == cred::StartedBy::User &&
                  (!ready || (ready->URLIncludes.empty() && ready->TitleIncludes.empty() && ready->HasCookies.empty()));
  st->clock = &a.clock;
  const std::string loginURL = st->spec.EffectiveLoginURL();
  if (!httpScheme(loginURL)) return Error(tr("无效的登录地址（仅支持 http/https）"));
  VF_TRY(declaredWithSites(st->spec));
  st->url = loginURL;

  a.post([&a, st, loginURL] { createLoginWindow(a, st, loginURL); });
  const uint64_t hook = ctx.OnDone([st] {
    st->outcome.wake();
    st->created.notify_all();
  });
  struct unhook {
    const Context& ctx;
    uint64_t id;
    ~unhook() { ctx.RemoveHook(id); }
  } guard{ctx, hook};

  {
    std::unique_lock lock(st->mu);
    st->created.wait(lock, [&] { return st->made.has_value() || ctx.Done(); });
    if (st->made && !*st->made) {
      const Error err = st->made->error();
      if (Is(err, platform::ErrNoWebView)) {
        return Error(tr("这个版本没有内置 WebView，请改用手动导入、浏览器授权或 CDP 同步"));
      }
      return err;
    }
  }
  while (true) {
    if (auto out = st->outcome.wait(std::chrono::milliseconds(500))) {
      closeLogin(a, st);
      return std::move(*out);
    }
    if (auto err = ctx.Err()) {
      closeLogin(a, st);
      return *err;
    }
    readyCheck(a, st);
  }
}

// ---- system-browser login ----

Result<cred::SecretPayload> openBrowserLogin(app& a, const Context& ctx, const cred::Spec& spec) {
  auto sess = cred::StartCallbackServer(ctx, spec);
  if (!sess) return sess.error();
  const std::string id = spec.ID;
  struct cleanup {
    app& a;
    std::string id;
    cred::CallbackSession& s;
    ~cleanup() {
      a.post([&a = a, id = id] { a.credBrowserURL.erase(id); });
      (void)s.Close();
    }
  } guard{a, id, **sess};
  const bool interactive = a.hasLoop();
  a.post([&a, id, handoff = (*sess)->HandoffURL, launch = (*sess)->LaunchURL, interactive] {
    a.credBrowserURL[id] = handoff;
    if (interactive) (void)platform::openURL(launch);
  });
  return (*sess)->Wait(ctx);
}

// ---- from the interface ----

namespace {

// A login that ended without changing the credential (cancelled, or nothing
// captured) leaves no success or failure mark beside the card's status.
void endRefreshQuietly(app& a, const std::string& key) {
  a.refreshing.erase(key);
  a.refreshStates.erase(key);
  a.redrawFlyouts();
}

}  // namespace

void acquireCredentialAsync(app& a, const std::string& provider, const cred::Spec& spec) {
  if (!a.credMgr) return;
  const std::string key = "cred:" + spec.ID;
  if (a.isRefreshing(key) || a.credMgr->IsAuthenticating(spec.ID)) return;
  cred::Spec s = spec;
  if (!provider.empty()) s.Provider = provider;
  a.beginRefresh(key, 1);
  auto done = [&a, spec, key](Result<cred::SecretPayload> r) {
    a.credBrowserURL.erase(spec.ID);
    if (r) {
      a.credForm.note = format(tr("凭据 %s 已更新并加密保存"), credDisplayName(spec));
      a.credForm.noteAt.clear();
      a.finishRefresh(key, true, "");
    } else if (Is(r.error(), Canceled)) {
      a.credForm.note = tr("已终止获取凭据 ") + credDisplayName(spec);
      a.credForm.noteAt.clear();
      endRefreshQuietly(a, key);
    } else if (Is(r.error(), cred::ErrNothingCaptured)) {
      a.credForm.note = format(tr("%s：登录窗口里还没有这个凭据站点的 Cookie，凭据保持原样"), credDisplayName(spec));
      a.credForm.noteAt.clear();
      endRefreshQuietly(a, key);
    } else {
      a.credForm.note = credDisplayName(spec) + "：" + trErr(r.error());
      a.credForm.noteAt.clear();
      a.finishRefresh(key, false, r.error().Message());
    }
  };
  std::shared_ptr<cred::Manager> m = a.credMgr;
  // The click consents to the capture of this one login; a call that joins
  // it or comes later carries its own.
  if (!a.hasLoop()) {
    done(m->Acquire(Context::Background(), s, 0, cred::Force::Yes, cred::StartedBy::User));
    return;
  }
  // The loop's context ends only with the app, so quitting ends a login.
  a.background([m, s](const Context& ctx) { return m->Acquire(ctx, s, 0, cred::Force::Yes, cred::StartedBy::User); },
               std::move(done));
}

bool requestCredentialLogin(app& a, const std::string& provider, const cred::Spec& spec) {
  if (!a.credMgr) return false;
  // A login stores what it captures in place of the secret: a typed one goes
  // only once the user says so.
  if (auto r = a.credMgr->Get(spec.ID); r && r->HasSecret && r->CookieCount == 0) {
    a.credForm.replaceID = r->Spec.ID;
    a.credForm.replaceProvider = provider;
    return true;
  }
  acquireCredentialAsync(a, provider, spec);
  return false;
}

void cancelCredential(app& a, const cred::Spec& spec) {
  const std::string key = "cred:" + spec.ID;
  bool stopped = a.credMgr && a.credMgr->Cancel(spec.ID);
  a.credBrowserURL.erase(spec.ID);
  if (a.isRefreshing(key)) {
    endRefreshQuietly(a, key);
    stopped = true;
  }
  if (stopped) {
    a.credForm.note = tr("已终止获取凭据 ") + credDisplayName(spec);
    a.credForm.noteAt.clear();
  }
}

}  // namespace vf

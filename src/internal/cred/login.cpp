// Logins of the credential manager: start, join, refresh pause, cancel and
// cookie sync. A login runs on its caller's thread and never holds the
// manager's lock while its provider works.

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/capture.h"
#include "internal/cred/cred_internal.h"
#include "internal/cred/manager.h"

namespace vf::cred {

namespace {

using namespace std::chrono_literals;

constexpr auto defaultInteractiveTimeout = 300s;

}  // namespace

size_t loginJoiners(const Manager& m, std::string_view id) {
  std::shared_lock lock(m.mu_);
  auto it = m.inFlight_.find(id);
  return it == m.inFlight_.end() ? 0 : it->second->joiners;
}

std::chrono::nanoseconds Manager::InteractiveTimeout() const {
  std::shared_lock lock(mu_);
  return interactiveTimeout_;
}

void Manager::SetInteractiveTimeout(std::chrono::nanoseconds d) {
  std::unique_lock lock(mu_);
  interactiveTimeout_ = d;
}

void Manager::SetCooldown(std::chrono::nanoseconds d) {
  std::unique_lock lock(mu_);
  cooldown_ = d;
}

void Manager::SetClock(const Clock& clock) {
  std::unique_lock lock(mu_);
  clock_ = &clock;
}

bool Manager::IsAuthenticating(std::string_view id) const {
  const std::string key = text::Trimmed(id);
  std::shared_lock lock(mu_);
  return inFlight_.contains(key);
}

bool Manager::Cancel(std::string_view id) {
  const std::string key = text::Trimmed(id);
  CancelFunc cancel;
  {
    std::unique_lock lock(mu_);
    auto it = inFlight_.find(key);
    if (it == inFlight_.end()) return false;
    it->second->cancelledByUser = true;
    cancel = it->second->cancel;
  }
  if (cancel) cancel();
  return true;
}

int64_t Manager::CancelAll() {
  std::vector<CancelFunc> cancels;
  {
    std::unique_lock lock(mu_);
    for (auto& [id, login] : inFlight_) {
      login->cancelledByUser = true;
      cancels.push_back(login->cancel);
    }
  }
  for (auto& c : cancels) {
    if (c) c();
  }
  return static_cast<int64_t>(cancels.size());
}

Result<SecretPayload> Manager::waitForLogin(const Context& ctx, const std::shared_ptr<inflightAuth>& login) {
  // The hook holds the login, so it stays valid even if it runs after we return.
  const uint64_t hook = ctx.OnDone([login] {
    std::lock_guard lock(login->mu);
    login->cv.notify_all();
  });
  bool done = false;
  {
    std::unique_lock lock(login->mu);
    login->cv.wait(lock, [&] { return login->done || ctx.Done(); });
    done = login->done;
  }
  ctx.RemoveHook(hook);
  if (!done) return ctx.Err().value_or(Canceled);
  if (login->err) return *login->err;
  return login->payload;
}

Result<SecretPayload> Manager::dispatchProvider(const Context& ctx, const LoginHandlers& h, const Spec& spec,
                                                StartedBy by) {
  if (auto e = ctx.Err()) return *e;
  const std::string& p = spec.Provider;
  if (p == "cdp") return h.CDP ? h.CDP(ctx, spec, by) : FetchCDPCookies(ctx, spec.CDPURL, spec, UnscopedFor(by, spec));
  if (p == "ego") return h.Ego ? h.Ego(ctx, spec, by) : FetchEgoCookies(ctx, spec, UnscopedFor(by, spec));
  if (p == "browser") {
    if (h.Browser) return h.Browser(ctx, spec);
    return Error("system browser login handler is unavailable");
  }
  if (p == "webview") {
    if (h.WebView) return h.WebView(ctx, spec, by);
    if (h.Browser) return h.Browser(ctx, spec);
    return Error("webview login is only available in desktop UI mode");
  }
  return Errorf("unsupported provider %q", p);
}

Result<SecretPayload> Manager::Acquire(const Context& ctx, const Spec& spec, int64_t status, Force force,
                                       StartedBy by) {
  const Spec n = spec.Normalized();
  VF_TRY(n.Validate());
  const std::string& id = n.ID;
  if (!Get(id)) RegisterSpecs(n.SourcePlugin, {n});

  std::unique_lock lock(mu_);
  Record* rec = nullptr;
  if (auto it = records_.find(id); it != records_.end()) rec = &it->second;
  Spec eff = rec ? rec->Spec : n;
  if (std::string p = text::ToLower(text::TrimSpace(spec.Provider)); !p.empty()) eff.Provider = std::move(p);
  if (!text::TrimSpace(spec.CDPURL).empty()) eff.CDPURL = text::TrimRight(text::TrimSpace(spec.CDPURL), "/");

  if (auto it = inFlight_.find(id); it != inFlight_.end()) {
    std::shared_ptr<inflightAuth> running = it->second;
    ++running->joiners;
    lock.unlock();
    return waitForLogin(ctx, running);
  }

  if (force == Force::No) {
    if (auto it = cooldownUntil_.find(id); it != cooldownUntil_.end() && it->second > clock_->Now()) {
      if (rec && !rec->LastError.empty()) return Error(rec->LastError);
      return Error("credential refresh cooling down");
    }
  }

  if (eff.Provider == "manual") {
    lock.unlock();
    (void)change([&](const Vault::FilesLock&) -> Result<bool> {  // the error below is the answer
      std::unique_lock relock(mu_);
      if (auto it = records_.find(id); it != records_.end()) {
        it->second.Status = std::string(StatusExpired);
        it->second.LastStatusCode = status;
        it->second.LastError = "credential requires manual import in Credentials settings";
      }
      return true;
    });
    return Error("credential requires manual import");
  }

  const LoginHandlers handlers = handlers_;
  const auto limit = interactiveTimeout_ > std::chrono::nanoseconds::zero()
                         ? interactiveTimeout_
                         : std::chrono::nanoseconds(defaultInteractiveTimeout);
  auto [loginCtx, cancel] = WithTimeoutCancel(ctx, std::chrono::duration_cast<Context::Clock::duration>(limit));
  auto login = std::make_shared<inflightAuth>();
  login->cancel = cancel;
  login->provider = eff.Provider;
  login->startedAt = clock_->Now();
  inFlight_[id] = login;
  // What a login that captures nothing puts back.
  struct shown {
    std::string status, lastError;
    int64_t lastStatusCode = 0;
  };
  std::optional<shown> before;
  if (rec) before = shown{rec->Status, rec->LastError, rec->LastStatusCode};
  if (rec) {
    rec->Status = std::string(StatusAuthenticating);
    rec->LastStatusCode = status;
    rec->LastError.clear();
  }
  ++revision_;
  lock.unlock();
  notify(id);

  Result<SecretPayload> got = dispatchProvider(loginCtx, handlers, eff, by);
  if (got) {
    auto saved = SaveSecret(id, *got);
    if (saved) {
      {
        std::unique_lock relock(mu_);
        if (auto it = inFlight_.find(id); it != inFlight_.end() && it->second == login) inFlight_.erase(it);
        login->payload = *got;
        {
          std::lock_guard signal(login->mu);
          login->done = true;
        }
        login->cv.notify_all();
      }
      notify(id);
      cancel();
      return got;
    }
    got = saved.error();
  }

  Error err = got.error();
  // The outcome reaches memory and the joiners even when the records file
  // cannot be brought up to date.
  bool settled = false;
  auto settle = [&] {
    std::unique_lock relock(mu_);
    settled = true;
    const auto loginErr = loginCtx.Err();
    const bool cancelled = login->cancelledByUser || Is(err, Canceled) || (loginErr && Is(*loginErr, Canceled));
    Record* r = nullptr;
    if (auto it = records_.find(id); it != records_.end()) r = &it->second;
    const bool hasSecret = secrets_.contains(id);
    if (cancelled) {
      if (!Is(err, Canceled)) err = Errorf("cred: cancelled: %w", Canceled);
      if (r) {
        r->Status = std::string(hasSecret ? StatusReady : StatusMissing);
        r->LastError.clear();
      }
    } else {
      // Nothing captured pauses too, so a refused request does not reopen the window at once.
      if (cooldown_ > std::chrono::nanoseconds::zero()) {
        cooldownUntil_[id] = clock_->Now() + std::chrono::duration_cast<Clock::time_point::duration>(cooldown_);
      }
      if (Is(err, ErrNothingCaptured)) {
        if (r && before) {
          r->Status = hasSecret || before->status != StatusReady ? before->status : std::string(StatusMissing);
          r->LastError = before->lastError;
          r->LastStatusCode = before->lastStatusCode;
        }
      } else if (r) {
        r->Status = std::string(hasSecret ? StatusExpired : StatusError);
        r->LastStatusCode = status;
        r->LastError = err.Message();
      }
    }
    ++revision_;
    if (auto it = inFlight_.find(id); it != inFlight_.end() && it->second == login) inFlight_.erase(it);
    login->err = err;
    {
      std::lock_guard signal(login->mu);
      login->done = true;
    }
    login->cv.notify_all();
  };
  (void)change([&](const Vault::FilesLock&) -> Result<bool> {  // the outcome is returned either way
    settle();
    return true;
  });
  if (!settled) settle();
  notify(id);
  cancel();
  return err;
}

Result<Record> Manager::SyncCookies(const Context& ctx, std::string_view rawID, std::string_view provider,
                                    std::string_view endpoint) {
  const std::string id = text::Trimmed(rawID);
  std::optional<Record> rec = Get(id);
  if (!rec) return Errorf("cred: unknown credential %q", id);
  std::string p = text::ToLower(text::TrimSpace(provider));
  if (p.empty()) p = "ego";
  if (p != "ego" && p != "cdp") return Errorf("cred: SyncCookies supports only ego or cdp, got %q", p);
  Spec s = rec->Spec;
  s.Provider = p;
  if (std::string ep(text::TrimSpace(endpoint)); !ep.empty()) s.CDPURL = ep;
  VF_TRY(Acquire(ctx, s, 0, Force::Yes));
  std::optional<Record> after = Get(id);
  if (!after) return Errorf("cred: unknown credential %q", id);
  return *after;
}

}  // namespace vf::cred

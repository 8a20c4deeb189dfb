/*
 * Puts stored credentials on outgoing requests and recovers once from a refusal. WrapClient builds
 * a transport over a client; its RoundTrip calls sendAttempt, which has ApplyRequest find the spec
 * and write the secret into a copy, sends that copy, and lets keepCookies take rotated cookies out
 * of the answer. A refused answer goes through matchAuthFailure to Acquire, and a second
 * sendAttempt then reads the manager afresh. The lookups share the manager's records_ and secrets_
 * under a shared lock on mu_, which is released before anything goes over the network.
 */
#include "internal/cred/transport.h"

#include <algorithm>
#include <set>

#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/net/url.h"

namespace vf::cred {

namespace {

using namespace std::chrono_literals;

constexpr size_t maxRetryBody = 2 << 20;     // held for a repeat; larger bodies are sent once
constexpr size_t maxRefusedBody = 64 << 10;  // kept of a refused response when the re-login fails
constexpr auto defaultAttemptTimeout = 15s;
constexpr auto defaultInteractiveTimeout = 300s;

bool isBlank(std::string_view s) { return text::TrimSpace(s).empty(); }

// Whole seconds, the unit in which a cookie's Expires is compared; 1999 ms gives 1.
int64_t unixSeconds(const Clock& clock) { return clock.NowMs() / 1000; }

}  // namespace

// Keeps the input order. When no cookie fits host and path, the result is every named, unexpired
// cookie that the scheme allows.
std::vector<StoredCookie> matchingCookiesForURL(const std::vector<StoredCookie>& cookies,
                                                std::string_view hostIn, std::string_view pathIn,
                                                bool https, int64_t now) {
  const std::string host = text::ToLower(text::TrimSpace(hostIn));
  const std::string_view path = pathIn.empty() ? std::string_view("/") : pathIn;
  std::vector<StoredCookie> matched;
  std::vector<StoredCookie> travelling;  // valid and allowed on this scheme
  for (const auto& c : cookies) {
    // Expires of 0 or less means no expiry. Equality already counts as expired: with now 100, a
    // cookie with 100 is dropped and one with 101 stays.
    if (c.Name.empty() || (c.Expires > 0 && c.Expires <= now)) continue;
    // Checked before either list is filled, so a Secure cookie stays off plain http in the
    // fallback result too.
    if (c.Secure && !https) continue;
    travelling.push_back(c);
    const bool domainOK = c.Domain.empty() || c.Domain == "*" || domainAppliesToHost(host, c.Domain);
    const std::string_view cookiePath = c.Path.empty() ? std::string_view("/") : std::string_view(c.Path);
    if (domainOK && path.starts_with(cookiePath)) matched.push_back(c);
  }
  return matched.empty() ? travelling : matched;
}

// Existing pairs keep their place and a chosen cookie overwrites the value of the same name: "x=1;
// y=2" with y=5 and z=7 chosen gives "x=1; y=5; z=7".
std::string mergeCookieHeader(std::string_view existing, const std::vector<StoredCookie>& chosen) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::string> seen;
  for (auto part : text::Split(existing, ";")) {
    std::string_view p = text::TrimSpace(part);
    // Splitting at the first '=' lets a value hold more of them: "k=a=b" gives k and "a=b".
    auto eq = p.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(text::TrimSpace(p.substr(0, eq)));
    std::string value(text::TrimSpace(p.substr(eq + 1)));
    // Among equal names in the existing header the first wins.
    if (name.empty() || !seen.insert(name).second) continue;
    pairs.emplace_back(std::move(name), std::move(value));
  }
  for (const auto& c : chosen) {
    if (c.Name.empty()) continue;
    // pairs also holds cookies added by earlier turns, so of two chosen cookies with one name the
    // later value stays and the name is sent once.
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& kv) { return kv.first == c.Name; });
    if (it != pairs.end()) {
      it->second = c.Value;
    } else {
      pairs.emplace_back(c.Name, c.Value);
    }
  }
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += "; ";
    out += name + "=" + value;
  }
  return out;
}

// The secret's own Type goes before the spec's, and a type not listed here changes nothing.
// Header.Set replaces what the caller had put under that name.
void applySecretToRequest(net::Request& req, const Spec& spec, const SecretPayload& secret, int64_t now) {
  const std::string& type = secret.Type.empty() ? spec.Type : secret.Type;
  if (type == "basic") {
    if (secret.Username.empty()) return;
    req.Header.Set("Authorization", "Basic " + text::Base64Encode(secret.Username + ":" + secret.Password));
  } else if (type == "bearer") {
    if (isBlank(secret.Token)) return;
    // Only the secret's header fields count for a bearer token; the token branch below also falls
    // back to the spec's.
    const std::string name = secret.HeaderName.empty() ? "Authorization" : secret.HeaderName;
    const std::string prefix = secret.HeaderPrefix.empty() ? "Bearer " : secret.HeaderPrefix;
    req.Header.Set(name, prefix + std::string(text::TrimSpace(secret.Token)));
  } else if (type == "cookie") {
    auto u = net::ParseURL(req.URL);
    if (!u) return;
    const bool https = text::EqualFold(u->Scheme, "https");
    auto chosen = matchingCookiesForURL(secret.Cookies, u->Hostname(), u->Path, https, now);
    // An empty merge sets nothing, so a request without cookies gets no blank Cookie line.
    if (std::string merged = mergeCookieHeader(req.Header.Get("Cookie"), chosen); !merged.empty()) {
      req.Header.Set("Cookie", merged);
    }
    // Repeats one cookie's value in a header, for services that want a CSRF value in both places.
    // The first cookie of that name with a non-empty value is taken.
    if (!spec.CookieKey.empty() && !spec.HeaderName.empty()) {
      for (const auto& c : secret.Cookies) {
        if (c.Name == spec.CookieKey && !c.Value.empty()) {
          req.Header.Set(spec.HeaderName, spec.HeaderPrefix + c.Value);
          break;
        }
      }
    }
  } else if (type == "token" || type == "header") {
    if (isBlank(secret.Token)) return;
    std::string name = secret.HeaderName;
    if (name.empty()) name = spec.HeaderName;
    if (name.empty()) name = "Authorization";
    const std::string& prefix = secret.HeaderPrefix.empty() ? spec.HeaderPrefix : secret.HeaderPrefix;
    // The token goes out untrimmed here, unlike the bearer one: prefix "Key " and token "abc "
    // give "Key abc ".
    req.Header.Set(name, prefix + secret.Token);
  }
}

// The caller must hold mu_. A stored record with the same ID replaces the passed spec before the
// URL is tested, so the stored version decides the match and is what comes back.
std::optional<Spec> Manager::matchLocked(std::string_view url, const std::vector<Spec>& specs) const {
  for (const Spec& raw : specs) {
    Spec s = raw.Normalized();
    if (auto it = records_.find(s.ID); it != records_.end()) s = it->second.Spec;
    if (s.MatchesURL(url)) return s;
  }
  return std::nullopt;
}

// The flag says that a secret was on file for the matched spec, even if applySecretToRequest then
// found it blank and left the request alone.
std::pair<std::optional<Spec>, bool> Manager::ApplyRequest(net::Request& req, const std::vector<Spec>& specs) const {
  if (req.URL.empty() || specs.empty()) return {std::nullopt, false};
  // Held until the secret has been applied, because the iterator points into secrets_.
  std::shared_lock lock(mu_);
  std::optional<Spec> s = matchLocked(req.URL, specs);
  if (!s) return {std::nullopt, false};
  auto secret = secrets_.find(s->ID);
  if (secret == secrets_.end()) return {std::move(s), false};
  applySecretToRequest(req, *s, secret->second, unixSeconds(*clock_));
  return {std::move(s), true};
}

// Looks at specs alone; a true answer does not promise that a secret is stored.
bool Manager::Carries(std::string_view url, const std::vector<Spec>& specs) const {
  if (url.empty() || specs.empty()) return false;
  std::shared_lock lock(mu_);
  return matchLocked(url, specs).has_value();
}

// Unlike matchLocked, goes on past a spec that matches the URL but does not list the status, so a
// later one can take the refusal. Locks mu_ itself, so it must not be called with the lock held.
std::optional<Spec> Manager::matchAuthFailure(const std::vector<Spec>& specs, std::string_view url,
                                              int64_t status) const {
  std::shared_lock lock(mu_);
  for (const Spec& raw : specs) {
    Spec s = raw.Normalized();
    if (auto it = records_.find(s.ID); it != records_.end()) s = it->second.Spec;
    if (!s.MatchesURL(url)) continue;
    const bool listed = s.RefreshOn.empty() ? (status == 401 || status == 403) : s.ShouldRefreshStatus(status);
    if (listed) return s;
  }
  return std::nullopt;
}

// The transport borrows this manager by raw pointer, so the manager has to outlive it.
std::shared_ptr<AuthTransport> Manager::WrapClient(std::shared_ptr<net::RoundTripper> client,
                                                   const std::vector<Spec>& specs, AcquiredFunc onAcquired,
                                                   Consumer who) {
  auto t = std::make_shared<AuthTransport>();
  std::chrono::nanoseconds attempt = defaultAttemptTimeout;
  // Read before client is moved into Base below. A null client or another kind of RoundTripper
  // fails the cast and keeps the default.
  if (auto c = std::dynamic_pointer_cast<net::Client>(client); c && c->Options().Timeout.count() > 0) {
    attempt = c->Options().Timeout;
  }
  t->Base = client ? std::move(client) : net::DefaultClient();
  t->Manager = this;
  t->AttemptTimeout = attempt;
  // Copied once; a later change of the manager's limit reaches only transports wrapped after it.
  const auto interactive = InteractiveTimeout();
  t->InteractiveTimeout = interactive.count() > 0 ? interactive : std::chrono::nanoseconds(defaultInteractiveTimeout);
  t->Specs.reserve(specs.size());
  for (const Spec& s : specs) t->Specs.push_back(s.Normalized());
  t->OnAcquired = std::move(onAcquired);
  t->Who = std::move(who);
  return t;
}

std::vector<Spec> AuthTransport::usable() const { return Manager->Usable(Who, Specs); }

void AuthTransport::keepCookies(net::Response& resp, const net::Request& req, const Spec& applied) const {
  if (!resp.Header.Has("Set-Cookie")) return;
  auto secret = Manager->GetSecret(applied.ID);
  if (!secret) return;
  // The names that belong to the credential: those the spec declares plus those already stored.
  std::set<std::string> names(applied.Cookies.begin(), applied.Cookies.end());
  for (const StoredCookie& c : secret->Cookies) names.insert(c.Name);
  if (names.empty()) return;
  auto u = net::ParseURL(req.URL);
  const std::string host = u ? text::ToLower(u->Hostname()) : std::string();
  std::vector<StoredCookie> fresh;
  net::Headers rest;
  for (const auto& [name, value] : resp.Header.Entries()) {
    if (text::EqualFold(name, "Set-Cookie")) {
      std::string_view pair = value;
      pair = pair.substr(0, pair.find(';'));
      const size_t eq = pair.find('=');
      const std::string cname(eq == std::string_view::npos ? "" : text::TrimSpace(pair.substr(0, eq)));
      if (!cname.empty() && names.contains(cname)) {
        // A non-empty cname implies that '=' was found, so eq + 1 is a valid start. Attributes
        // after the first ';' are not kept: "sid=rotated; Path=/; HttpOnly" is stored as sid with
        // value rotated.
        const std::string cvalue(text::TrimSpace(pair.substr(eq + 1)));
        // A deletion of a vault cookie is not the component's to make.
        if (!cvalue.empty()) fresh.push_back(StoredCookie{.Name = cname, .Value = cvalue, .Domain = host, .Path = "/"});
        continue;
      }
    }
    rest.Add(name, value);
  }
  // Equal sizes mean no line was taken out. A dropped deletion leaves fresh empty but rest
  // shorter, so the headers are still replaced and nothing is stored.
  if (fresh.empty() && rest.Entries().size() == resp.Header.Entries().size()) return;
  resp.Header = std::move(rest);
  if (!fresh.empty()) Manager->KeepCookies(applied.ID, fresh);
}

Result<net::Response> AuthTransport::sendAttempt(const Context& parent, const net::Request& req,
                                                 std::chrono::milliseconds callerBound) const {
  // Rounds up, so a limit below one millisecond becomes 1 ms and not 0.
  const auto limit = std::chrono::ceil<std::chrono::milliseconds>(
      AttemptTimeout.count() > 0 ? AttemptTimeout : std::chrono::nanoseconds(defaultAttemptTimeout));
  auto [attemptCtx, cancel] = WithTimeoutCancel(parent, limit);
  CancelGuard release(cancel);
  net::Request copy = req;
  // The tighter bound wins, and a callerBound of zero means none: 5 s against a limit of 15 s
  // gives 5 s, while 60 s gives 15 s.
  copy.Timeout = callerBound.count() > 0 && callerBound < limit ? callerBound : limit;
  // usable() is asked on each attempt, so a right granted or withdrawn in between takes effect.
  auto [applied, injected] = Manager->ApplyRequest(copy, usable());
  net::Response resp = VF_TRY((Base ? Base : net::DefaultClient())->RoundTrip(attemptCtx, copy));
  if (applied && injected) keepCookies(resp, copy, *applied);
  return resp;
}

Result<net::Response> AuthTransport::RoundTrip(const Context& ctx, const net::Request& req) {
  if (!Manager || Specs.empty()) return (Base ? Base : net::DefaultClient())->RoundTrip(ctx, req);

  // Bodies are held in memory whole; only those up to the limit are repeated.
  const bool canRetry = req.Body.size() <= maxRetryBody;
  net::Response first = VF_TRY(sendAttempt(ctx, req, req.Timeout));
  std::optional<Spec> matched = Manager->matchAuthFailure(usable(), req.URL, first.StatusCode);
  // Returns before the cut below, so a refusal that starts no login keeps its whole body.
  if (!matched || !canRetry) return first;
  // Cut before the login, so no more than this is returned if the login fails.
  if (first.Body.size() > maxRefusedBody) first.Body.resize(maxRefusedBody);

  // The re-login and the repeat outlive the caller's cancellation: the user
  // may be logging in, and the answer is still wanted by the next request.
  auto [loginCtx, cancelLogin] = WithTimeoutCancel(
      Context::Background(),
      std::chrono::duration_cast<Context::Clock::duration>(
          InteractiveTimeout.count() > 0 ? InteractiveTimeout : std::chrono::nanoseconds(defaultInteractiveTimeout)));
  auto payload = Manager->Acquire(loginCtx, *matched, first.StatusCode, Force::No);
  cancelLogin();
  if (!payload) return first;
  if (OnAcquired) OnAcquired(*matched, *payload);
  // Returned as it comes, even if refused again, which is what limits a call to one re-login. Zero
  // drops the caller's own timeout and leaves the attempt limit.
  return sendAttempt(Context::Background(), req, std::chrono::milliseconds::zero());
}

}  // namespace vf::cred

/*
 * Turns the description of a credential and its stored secret into answers: which URLs and cookies
 * it covers, whether a page meets its ready condition, and which HTTP header to send. A Spec is
 * cleaned by Normalized, which Validate runs on a copy before checking it, while the matching
 * methods read the Spec as it stands and clean its domain lists as they go. Host comparisons go
 * through shared helpers that ignore case and one leading dot and stop at public suffixes. The
 * closing part maps the types to JSON through one field list per type, and no mutable state is
 * shared between calls.
 */
#include "internal/cred/cred.h"

#include <algorithm>
#include <set>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/net/public_suffix.h"
#include "internal/net/url.h"

namespace vf::cred {

namespace {

// Callers put a dot in front of the suffix so that a match starts at a label boundary:
// "app.example.com" ends with ".example.com", but "badexample.com" does not.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Trimmed, blanks dropped, exact repeats dropped, first-seen order.
std::vector<std::string> cleanNames(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& raw : in) {
    std::string s = text::Trimmed(raw);
    // The set sees the trimmed text, so " sid" and "sid" count as one name, while "SID" stays
    // separate because case is kept.
    if (s.empty() || !seen.insert(s).second) continue;
    out.push_back(std::move(s));
  }
  return out;
}

// Domains come before AllowedDomains, and the first spelling seen fixes the position. Entries are
// lower-cased but keep a leading dot, so ".example.com" and "example.com" remain two entries here;
// domainForm makes them equal when they are compared.
std::vector<std::string> mergedDomains(const Spec& s) {
  std::vector<std::string> all = s.Domains;
  all.insert(all.end(), s.AllowedDomains.begin(), s.AllowedDomains.end());
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& raw : all) {
    std::string d = text::ToLower(text::TrimSpace(raw));
    if (d.empty() || !seen.insert(d).second) continue;
    out.push_back(std::move(d));
  }
  return out;
}

// The lower-cased host name of a URL text, or "" when it does not parse or has none.
std::string hostNameOf(std::string_view raw) {
  auto u = net::ParseURL(text::TrimSpace(raw));
  if (!u) return "";
  return text::ToLower(u->Hostname());
}

std::string portOrDefault(const net::URL& u, std::string_view scheme) {
  std::string p = u.Port();
  if (!p.empty()) return p;
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return "";
}

// With schemeExact the scheme must be lower case as parsed, which suits an Origin that Normalized
// has rebuilt. LoginURL is merely trimmed by Normalized, so it is checked without regard to case.
bool isHTTPURL(std::string_view raw, bool schemeExact) {
  auto u = net::ParseURL(raw);
  if (!u) return false;
  std::string scheme = schemeExact ? u->Scheme : text::ToLower(u->Scheme);
  if (scheme != "http" && scheme != "https") return false;
  return !u->Hostname().empty();
}

// A candidate of nothing but white space counts as empty, and the winner is returned trimmed. The
// order of the list is therefore the order of precedence.
std::string firstNonEmpty(std::initializer_list<std::string_view> xs) {
  for (auto x : xs) {
    std::string_view t = text::TrimSpace(x);
    if (!t.empty()) return std::string(t);
  }
  return "";
}

}  // namespace

// ---- domains ----

std::string domainForm(std::string_view s) {
  std::string d = text::ToLower(text::TrimSpace(s));
  // One dot at most is removed, so ".example.com" becomes "example.com" but "..example.com" keeps
  // a dot.
  if (!d.empty() && d.front() == '.') d.erase(0, 1);
  return d;
}

// The domain covers itself and its subdomains, never its parents. Equality is tested before the
// public suffix check, so a domain that is itself a public suffix still matches the identical host
// but none below it: "com" does not cover "example.com".
bool domainAppliesToHost(std::string_view host, std::string_view domain) {
  std::string h = domainForm(host);
  std::string d = domainForm(domain);
  if (h.empty() || d.empty()) return false;
  if (h == d) return true;
  if (net::IsPublicSuffix(d)) return false;
  return endsWith(h, "." + d);
}

// Accepts a cookie domain that equals, contains or lies below the origin host or a listed domain.
// For origin "app.example.com", both ".example.com" and "x.app.example.com" pass, while
// "other.example.com" needs a listed domain to admit it. Whichever name is the shorter, covering
// one must not be a public suffix; exact equality is exempt from that test.
bool isCookieDomainAuthorized(std::string_view cookieDomain, std::string_view originHost,
                              const std::vector<std::string>& domains) {
  std::string cd = domainForm(cookieDomain);
  std::string oh = domainForm(originHost);
  if (cd.empty()) return false;
  // A name under a public suffix never covers the whole suffix, either way.
  const bool cdOwned = !net::IsPublicSuffix(cd);
  // An empty origin host must skip this block, since the suffix tests would otherwise run against
  // a bare dot. The listed domains can still admit the cookie.
  if (!oh.empty()) {
    if (cd == oh) return true;
    if (cdOwned && endsWith(oh, "." + cd)) return true;
    if (!net::IsPublicSuffix(oh) && endsWith(cd, "." + oh)) return true;
  }
  for (const auto& raw : domains) {
    std::string d = domainForm(raw);
    if (d.empty()) continue;
    if (d == cd) return true;
    if (!net::IsPublicSuffix(d) && endsWith(cd, "." + d)) return true;
    if (cdOwned && endsWith(d, "." + cd)) return true;
  }
  return false;
}

// ---- Spec ----

Spec Spec::Normalized() const {
  // Starting from a copy carries over the fields not rewritten below. HeaderPrefix is one of them
  // and must stay untrimmed, because its trailing space separates it from the token. The steps
  // below read from this object and write to s.
  Spec s = *this;
  s.ID = text::Trimmed(ID);
  s.Name = text::Trimmed(Name);
  s.LoginURL = text::Trimmed(LoginURL);
  s.CookieKey = text::Trimmed(CookieKey);
  s.HeaderName = text::Trimmed(HeaderName);
  s.SourcePlugin = text::Trimmed(SourcePlugin);
  s.CreatedBy = text::Trimmed(CreatedBy);

  s.Type = text::ToLower(text::TrimSpace(Type));
  if (s.Type.empty()) s.Type = "cookie";
  s.Provider = text::ToLower(text::TrimSpace(Provider));
  if (s.Provider.empty()) s.Provider = "webview";

  s.Origin = text::TrimRight(text::TrimSpace(Origin), "/");
  if (auto u = net::ParseURL(s.Origin); u && !u->Scheme.empty() && !u->Host.empty()) {
    s.Origin = text::ToLower(u->Scheme) + "://" + text::ToLower(u->Host);
  }
  s.CDPURL = text::TrimRight(text::TrimSpace(CDPURL), "/");

  s.RefreshOn.clear();
  for (int64_t code : RefreshOn) {
    // Codes outside 100 to 599 and repeats are dropped, and the given order is kept. If nothing
    // survives, as with {99, 700}, the default of 401 and 403 applies just as for an empty list.
    if (code < 100 || code > 599) continue;
    if (std::find(s.RefreshOn.begin(), s.RefreshOn.end(), code) != s.RefreshOn.end()) continue;
    s.RefreshOn.push_back(code);
  }
  if (s.RefreshOn.empty()) s.RefreshOn = {401, 403};

  // A condition that is present stays present even when all its parts are blank. It is rebuilt
  // part by part, so a field added to ReadyCondition must be copied here or it is lost.
  if (Ready) {
    ReadyCondition r;
    r.URLIncludes = text::Trimmed(Ready->URLIncludes);
    r.TitleIncludes = text::Trimmed(Ready->TitleIncludes);
    r.HasCookies = cleanNames(Ready->HasCookies);
    s.Ready = std::move(r);
  }
  s.Cookies = cleanNames(Cookies);

  std::vector<std::string> merged = mergedDomains(*this);
  s.Domains = merged;
  // AllowedDomains mirrors the merged list if it was given at all, and otherwise stays empty.
  // Normalizing again changes neither list, because the merge drops the repeats.
  if (!AllowedDomains.empty()) s.AllowedDomains = merged;
  return s;
}

// The checks run on a normalized copy, so a type of " Cookie " passes and this object is left
// unchanged. A caller that needs the cleaned values must call Normalized itself.
Result<void> Spec::Validate() const {
  Spec s = Normalized();
  // An id needs 1 to 64 characters, counted as runes after trimming, without slashes, backslashes
  // or a double dot. A single dot, as in "a.b", is allowed.
  if (s.ID.empty() || text::RuneCount(s.ID) > 64 || s.ID.find('/') != std::string::npos ||
      s.ID.find('\\') != std::string::npos || s.ID.find("..") != std::string::npos) {
    return Errorf("cred: invalid credential id %q", s.ID);
  }
  static const std::set<std::string, std::less<>> types = {"cookie", "bearer", "basic", "token",
                                                           "header"};
  if (!types.contains(s.Type)) return Errorf("cred: unsupported credential type %q", s.Type);
  static const std::set<std::string, std::less<>> providers = {"webview", "browser", "ego", "cdp",
                                                               "manual"};
  if (!providers.contains(s.Provider)) return Errorf("cred: unsupported provider %q", s.Provider);
  // Origin and LoginURL are both optional, so the URL checks apply to non-empty values.
  if (!s.Origin.empty() && !isHTTPURL(s.Origin, /*schemeExact=*/true)) {
    return Errorf("cred: invalid origin %q (must be http/https)", s.Origin);
  }
  if (!s.LoginURL.empty() && !isHTTPURL(s.LoginURL, /*schemeExact=*/false)) {
    return Errorf("cred: invalid loginUrl %q (must be http/https)", s.LoginURL);
  }
  return Ok();
}

std::vector<std::string> Spec::effectiveDomains() const { return mergedDomains(*this); }

// A Spec that was not normalized gets the same default here as Normalized would write. A non-empty
// list replaces the default instead of adding to it: with {419}, a 401 does not count.
bool Spec::ShouldRefreshStatus(int64_t status) const {
  if (RefreshOn.empty()) return status == 401 || status == 403;
  return std::find(RefreshOn.begin(), RefreshOn.end(), status) != RefreshOn.end();
}

std::string Spec::EffectiveLoginURL() const {
  std::string l = text::Trimmed(LoginURL);
  // The fallback returns Origin as stored, without trimming it, and so may be empty.
  return l.empty() ? Origin : l;
}

bool Spec::MatchesURL(std::string_view rawURL) const {
  auto u = net::ParseURL(text::TrimSpace(rawURL));
  if (!u) return false;
  const std::string scheme = text::ToLower(u->Scheme);
  if (scheme != "http" && scheme != "https") return false;
  const std::string host = text::ToLower(u->Hostname());
  if (host.empty()) return false;

  if (auto o = net::ParseURL(Origin); o && !o->Hostname().empty()) {
    const std::string oScheme = text::ToLower(o->Scheme);
    if (oScheme == scheme && portOrDefault(*o, oScheme) == portOrDefault(*u, scheme)) {
      const std::string oHost = text::ToLower(o->Hostname());
      if (host == oHost || domainAppliesToHost(host, oHost)) return true;
    }
  }
  for (const auto& d : effectiveDomains()) {
    if (domainAppliesToHost(host, d)) return true;
  }
  return false;
}

// Returns cleaned copies in input order and leaves the input untouched. An empty Cookies list in
// the Spec means that names are not filtered; otherwise a name must match exactly, including case,
// after trimming.
std::vector<StoredCookie> Spec::SelectCookies(const std::vector<StoredCookie>& cookies,
                                              DomainCheck check) const {
  std::vector<StoredCookie> out;
  if (cookies.empty()) return out;
  const std::string originHost = hostNameOf(Origin);
  const std::vector<std::string> domains = effectiveDomains();
  std::set<std::string, std::less<>> wanted;
  for (const auto& n : Cookies) {
    std::string t = text::Trimmed(n);
    if (!t.empty()) wanted.insert(std::move(t));
  }
  // Without an origin host or any domain there is nothing to compare against, so the domain check
  // does not run even when it is On.
  const bool canAuthorize = !originHost.empty() || !domains.empty();
  for (const auto& c : cookies) {
    StoredCookie k = c;
    k.Name = text::Trimmed(c.Name);
    if (k.Name.empty()) continue;
    if (!wanted.empty() && !wanted.contains(k.Name)) continue;
    k.Domain = text::ToLower(text::TrimSpace(c.Domain));
    // This default has to come before the check: a cookie without a domain is then judged as
    // belonging to the origin host and passes by equality. If there is no origin host either but
    // domains are listed, the domain stays empty and the check drops the cookie.
    if (k.Domain.empty()) k.Domain = originHost;
    if (check == DomainCheck::On && canAuthorize) {
      if (k.Domain.empty() || !isCookieDomainAuthorized(k.Domain, originHost, domains)) continue;
    }
    if (k.Path.empty() || k.Path.front() != '/') k.Path = "/";
    out.push_back(std::move(k));
  }
  return out;
}

// Domains are compared in merged form, so {a} plus allowed {b} equals {a, b} in Domains alone,
// though the order still counts. Other fields are compared as stored, so normalize both sides
// first if spelling should not matter. A field added to Spec has to be added here, or a change to
// it goes unnoticed.
bool specsEqual(const Spec& a, const Spec& b) {
  return a.ID == b.ID && a.Name == b.Name && a.Type == b.Type && a.Origin == b.Origin &&
         a.Provider == b.Provider && a.LoginURL == b.LoginURL && a.CookieKey == b.CookieKey &&
         a.HeaderName == b.HeaderName && a.HeaderPrefix == b.HeaderPrefix &&
         a.CDPURL == b.CDPURL && a.SourcePlugin == b.SourcePlugin && a.CreatedBy == b.CreatedBy && a.RefreshOn == b.RefreshOn &&
         a.Cookies == b.Cookies && a.effectiveDomains() == b.effectiveDomains() &&
         a.Ready == b.Ready;
}

// ---- cookies, tokens, ready condition ----

CookieMapResult CookieMap(const std::vector<StoredCookie>& cookies) {
  CookieMapResult r;
  for (const auto& c : cookies) {
    if (c.Name.empty()) continue;
    // A later cookie overwrites an earlier one of the same name, whatever its domain or path: a=1
    // followed by a=3 leaves a=3. The header is built from the map, so it names each cookie once.
    r.Map[c.Name] = c.Value;
  }
  std::vector<std::string> parts;
  parts.reserve(r.Map.size());
  for (const auto& [name, value] : r.Map) parts.push_back(name + "=" + value);
  r.Header = text::Join(parts, "; ");
  return r;
}

// Above 8 bytes the first 2 and last 4 are shown, so "abcdefghij" becomes "ab•••ghij". Shorter
// tokens show bullets alone, since six visible bytes would give away most or all of them. An empty
// result means there was no token.
std::string RedactToken(std::string_view token) {
  std::string_view t = text::TrimSpace(token);
  if (t.empty()) return "";
  if (t.size() > 8) return std::string(t.substr(0, 2)) + "•••" + std::string(t.substr(t.size() - 4));
  return "•••";
}

// All parts that are set must hold together. With no condition, or one whose parts are all empty,
// a single cookie of any name is enough. The URL text is matched with case, the title text
// without.
bool Satisfied(const std::optional<ReadyCondition>& cond, std::string_view pageURL,
               std::string_view title, const std::vector<StoredCookie>& cookies) {
  if (!cond) return !cookies.empty();
  const std::string_view urlText = text::TrimSpace(cond->URLIncludes);
  const std::string_view titleText = text::TrimSpace(cond->TitleIncludes);
  if (urlText.empty() && titleText.empty() && cond->HasCookies.empty()) return !cookies.empty();
  if (!urlText.empty() && pageURL.find(urlText) == std::string_view::npos) return false;
  if (!titleText.empty() &&
      text::ToLower(title).find(text::ToLower(titleText)) == std::string::npos) {
    return false;
  }
  if (cond->HasCookies.empty()) return true;
  std::set<std::string, std::less<>> present;
  for (const auto& c : cookies) {
    // A cookie with an empty value does not count as present, so a required name is met only once
    // it carries a value.
    if (!c.Name.empty() && !c.Value.empty()) present.insert(c.Name);
  }
  for (const auto& n : cond->HasCookies) {
    std::string_view name = text::TrimSpace(n);
    if (name.empty()) continue;
    if (!present.contains(name)) return false;
  }
  return true;
}

// ---- records ----

cred::Status Record::ToStatus() const {
  // Record has fields named Status and Spec that hide the types of those names, hence the
  // qualified cred::Status. The storage backend, last provider, token preview and last status code
  // are not passed on.
  cred::Status s;
  s.ID = Spec.ID;
  s.Name = Spec.Name;
  s.Type = Spec.Type;
  s.Origin = Spec.Origin;
  s.Provider = Spec.Provider;
  s.Status = Status;
  s.HasSecret = HasSecret;
  s.CookieCount = CookieCount;
  s.CookieNames = CookieNames;
  s.UpdatedAt = UpdatedAt;
  s.LastError = LastError;
  return s;
}

// The secret's own type takes precedence over the spec's, and the comparison is exact, so types
// must be in lower case. An empty pair, with its last member not set to true, means there is
// nothing to send: the secret lacks the needed value or the type is unknown.
HeaderPair resolvedHeaderPair(const Spec& spec, const SecretPayload& secret) {
  const std::string& type = secret.Type.empty() ? spec.Type : secret.Type;
  const auto blank = [](std::string_view s) { return text::TrimSpace(s).empty(); };
  if (type == "basic") {
    // The user name is required, but an empty password is still encoded, as the name followed by a
    // colon.
    if (secret.Username.empty()) return {};
    return {"Authorization", "Basic " + text::Base64Encode(secret.Username + ":" + secret.Password),
            true};
  }
  if (type == "bearer") {
    if (blank(secret.Token)) return {};
    // Bearer takes its overrides from the secret and ignores the spec's header name and prefix.
    // Prefix and token are joined with nothing between them, so a custom prefix must bring its own
    // space.
    std::string prefix = secret.HeaderPrefix.empty() ? "Bearer " : secret.HeaderPrefix;
    return {firstNonEmpty({secret.HeaderName, "Authorization"}),
            prefix + text::Trimmed(secret.Token), true};
  }
  if (type == "cookie") {
    // With a CookieKey, the first cookie of that name with a value is sent as a header value of
    // its own, by default in Authorization. If none is found, control falls through to the
    // ordinary Cookie header with all the cookies.
    if (!spec.CookieKey.empty()) {
      for (const auto& c : secret.Cookies) {
        if (c.Name != spec.CookieKey || c.Value.empty()) continue;
        std::string prefix = secret.HeaderPrefix.empty() ? spec.HeaderPrefix : secret.HeaderPrefix;
        return {firstNonEmpty({secret.HeaderName, spec.HeaderName, "Authorization"}),
                prefix + c.Value, true};
      }
    }
    std::string header = CookieMap(secret.Cookies).Header;
    if (header.empty()) return {};
    return {"Cookie", header, true};
  }
  if (type == "token" || type == "header") {
    // Trimming serves the emptiness test alone; the token itself is sent exactly as stored, unlike
    // in the bearer case.
    if (blank(secret.Token)) return {};
    std::string prefix = secret.HeaderPrefix.empty() ? spec.HeaderPrefix : secret.HeaderPrefix;
    return {firstNonEmpty({secret.HeaderName, spec.HeaderName, "Authorization"}),
            prefix + secret.Token, true};
  }
  return {};
}

// ---- JSON ----

namespace {

using json::OmitEmpty;

// Each such list serves both json::Write and json::Read, so the two directions cannot drift apart.
// The generic parameters let x be const when written. Renaming a key makes JSON written earlier
// lose that field on reading.
constexpr auto storedCookieFields = [](auto& c, auto& x) {
  c.Field("name", x.Name)
      .Field("value", x.Value)
      .Field("domain", x.Domain)
      .Field("path", x.Path, OmitEmpty)
      .Field("expires", x.Expires, OmitEmpty)
      .Field("secure", x.Secure, OmitEmpty)
      .Field("httpOnly", x.HTTPOnly, OmitEmpty)
      .Field("sameSite", x.SameSite, OmitEmpty);
};
constexpr auto readyConditionFields = [](auto& c, auto& x) {
  c.Field("urlIncludes", x.URLIncludes, OmitEmpty)
      .Field("hasCookies", x.HasCookies, OmitEmpty)
      .Field("titleIncludes", x.TitleIncludes, OmitEmpty);
};
// A present ready condition is written even when empty, so it reads back present.
constexpr auto specFields = [](auto& c, auto& x) {
  // Both domain lists are written as held, so a Spec that was not normalized keeps the split
  // between them.
  c.Field("id", x.ID)
      .Field("name", x.Name, OmitEmpty)
      .Field("type", x.Type)
      .Field("origin", x.Origin, OmitEmpty)
      .Field("provider", x.Provider, OmitEmpty)
      .Field("loginUrl", x.LoginURL, OmitEmpty)
      .Field("ready", x.Ready, OmitEmpty)
      .Field("refreshOn", x.RefreshOn, OmitEmpty)
      .Field("cookies", x.Cookies, OmitEmpty)
      .Field("cookieKey", x.CookieKey, OmitEmpty)
      .Field("headerName", x.HeaderName, OmitEmpty)
      .Field("headerPrefix", x.HeaderPrefix, OmitEmpty)
      .Field("cdpUrl", x.CDPURL, OmitEmpty)
      .Field("domains", x.Domains, OmitEmpty)
      .Field("allowedDomains", x.AllowedDomains, OmitEmpty)
      .Field("sourcePlugin", x.SourcePlugin, OmitEmpty)
      .Field("createdBy", x.CreatedBy, OmitEmpty);
};
// Token, password and cookie values are written in plain form here, so the resulting JSON is
// itself a secret.
constexpr auto secretPayloadFields = [](auto& c, auto& x) {
  c.Field("type", x.Type)
      .Field("cookies", x.Cookies, OmitEmpty)
      .Field("token", x.Token, OmitEmpty)
      .Field("username", x.Username, OmitEmpty)
      .Field("password", x.Password, OmitEmpty)
      .Field("headerName", x.HeaderName, OmitEmpty)
      .Field("headerPrefix", x.HeaderPrefix, OmitEmpty)
      .Field("provider", x.Provider, OmitEmpty)
      .Field("updatedAt", x.UpdatedAt, OmitEmpty);
};
// Origin and provider are written even when empty, unlike in the spec's JSON.
constexpr auto statusFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("name", x.Name, OmitEmpty)
      .Field("type", x.Type)
      .Field("origin", x.Origin)
      .Field("provider", x.Provider)
      .Field("status", x.Status)
      .Field("hasSecret", x.HasSecret)
      .Field("cookieCount", x.CookieCount, OmitEmpty)
      .Field("cookieNames", x.CookieNames, OmitEmpty)
      .Field("updatedAt", x.UpdatedAt, OmitEmpty)
      .Field("lastError", x.LastError, OmitEmpty);
};
// Nests the whole spec but has no field for cookie values, a full token or a password, which
// belong to SecretPayload.
constexpr auto recordFields = [](auto& c, auto& x) {
  c.Field("spec", x.Spec)
      .Field("status", x.Status)
      .Field("hasSecret", x.HasSecret)
      .Field("storageBackend", x.StorageBackend)
      .Field("lastProvider", x.LastProvider, OmitEmpty)
      .Field("updatedAt", x.UpdatedAt, OmitEmpty)
      .Field("cookieCount", x.CookieCount, OmitEmpty)
      .Field("cookieNames", x.CookieNames, OmitEmpty)
      .Field("tokenPreview", x.TokenPreview, OmitEmpty)
      .Field("lastError", x.LastError, OmitEmpty)
      .Field("lastStatusCode", x.LastStatusCode, OmitEmpty);
};
// Carries the cookies, token and finished header value in full, so this JSON needs the same care
// as the secret payload, although it has no password field.
constexpr auto runtimeDataFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("name", x.Name, OmitEmpty)
      .Field("type", x.Type)
      .Field("origin", x.Origin, OmitEmpty)
      .Field("provider", x.Provider)
      .Field("status", x.Status)
      .Field("hasSecret", x.HasSecret)
      .Field("cookieCount", x.CookieCount, OmitEmpty)
      .Field("cookieNames", x.CookieNames, OmitEmpty)
      .Field("cookies", x.Cookies, OmitEmpty)
      .Field("cookieHeader", x.CookieHeader, OmitEmpty)
      .Field("token", x.Token, OmitEmpty)
      .Field("username", x.Username, OmitEmpty)
      .Field("headerName", x.HeaderName, OmitEmpty)
      .Field("headerValue", x.HeaderValue, OmitEmpty)
      .Field("updatedAt", x.UpdatedAt, OmitEmpty)
      .Field("lastError", x.LastError, OmitEmpty);
};

}  // namespace

Json StoredCookie::toJson() const { return json::Write(*this, storedCookieFields); }

Result<StoredCookie> StoredCookie::fromJson(const Json& j) {
  return json::Read<StoredCookie>(j, "cookie", storedCookieFields);
}

Json ReadyCondition::toJson() const { return json::Write(*this, readyConditionFields); }

Result<ReadyCondition> ReadyCondition::fromJson(const Json& j) {
  return json::Read<ReadyCondition>(j, "ready condition", readyConditionFields);
}

Json Spec::toJson() const { return json::Write(*this, specFields); }

Result<Spec> Spec::fromJson(const Json& j) { return json::Read<Spec>(j, "credential spec", specFields); }

Json SecretPayload::toJson() const { return json::Write(*this, secretPayloadFields); }

Result<SecretPayload> SecretPayload::fromJson(const Json& j) {
  return json::Read<SecretPayload>(j, "secret payload", secretPayloadFields);
}

Json Status::toJson() const { return json::Write(*this, statusFields); }

Result<cred::Status> Status::fromJson(const Json& j) {
  // Status has a field of its own name, so inside its scope the type must be written as
  // cred::Status.
  return json::Read<cred::Status>(j, "credential status", statusFields);
}

Json Record::toJson() const { return json::Write(*this, recordFields); }

Result<Record> Record::fromJson(const Json& j) { return json::Read<Record>(j, "credential record", recordFields); }

Json RuntimeData::toJson() const { return json::Write(*this, runtimeDataFields); }

Result<RuntimeData> RuntimeData::fromJson(const Json& j) {
  return json::Read<RuntimeData>(j, "runtime data", runtimeDataFields);
}

}  // namespace vf::cred

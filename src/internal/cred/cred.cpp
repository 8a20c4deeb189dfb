#include "internal/cred/cred.h"

#include <algorithm>
#include <set>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/net/url.h"

namespace vf::cred {

namespace {

std::string trim(std::string_view s) { return std::string(text::TrimSpace(s)); }

std::string trimTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Trimmed, blanks dropped, exact repeats dropped, first-seen order.
std::vector<std::string> cleanNames(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& raw : in) {
    std::string s = trim(raw);
    if (s.empty() || !seen.insert(s).second) continue;
    out.push_back(std::move(s));
  }
  return out;
}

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

bool isHTTPURL(std::string_view raw, bool schemeExact) {
  auto u = net::ParseURL(raw);
  if (!u) return false;
  std::string scheme = schemeExact ? u->Scheme : text::ToLower(u->Scheme);
  if (scheme != "http" && scheme != "https") return false;
  return !u->Hostname().empty();
}

std::string firstNonEmpty(std::initializer_list<std::string_view> xs) {
  for (auto x : xs) {
    std::string_view t = text::TrimSpace(x);
    if (!t.empty()) return std::string(t);
  }
  return "";
}

Result<void> notObject(const Json& j, std::string_view what) {
  if (j.is_object()) return Ok();
  return Errorf("json: cannot unmarshal %s into %s", std::string(j.type_name()), what);
}

}  // namespace

// ---- domains ----

std::string domainForm(std::string_view s) {
  std::string d = text::ToLower(text::TrimSpace(s));
  if (!d.empty() && d.front() == '.') d.erase(0, 1);
  return d;
}

bool domainAppliesToHost(std::string_view host, std::string_view domain) {
  std::string h = domainForm(host);
  std::string d = domainForm(domain);
  if (h.empty() || d.empty()) return false;
  if (h == d) return true;
  if (d.find('.') == std::string::npos) return false;
  return endsWith(h, "." + d);
}

bool isCookieDomainAuthorized(std::string_view cookieDomain, std::string_view originHost,
                              const std::vector<std::string>& domains) {
  std::string cd = domainForm(cookieDomain);
  std::string oh = domainForm(originHost);
  if (cd.empty()) return false;
  const bool cdDot = cd.find('.') != std::string::npos;
  if (!oh.empty()) {
    if (cd == oh) return true;
    if (cdDot && endsWith(oh, "." + cd)) return true;
    if (oh.find('.') != std::string::npos && endsWith(cd, "." + oh)) return true;
  }
  for (const auto& raw : domains) {
    std::string d = domainForm(raw);
    if (d.empty()) continue;
    if (d == cd) return true;
    if (d.find('.') != std::string::npos && endsWith(cd, "." + d)) return true;
    if (cdDot && endsWith(d, "." + cd)) return true;
  }
  return false;
}

// ---- Spec ----

Spec Spec::Normalized() const {
  Spec s = *this;
  s.ID = trim(ID);
  s.Name = trim(Name);
  s.LoginURL = trim(LoginURL);
  s.CookieKey = trim(CookieKey);
  s.HeaderName = trim(HeaderName);
  s.SourcePlugin = trim(SourcePlugin);

  s.Type = text::ToLower(text::TrimSpace(Type));
  if (s.Type.empty()) s.Type = "cookie";
  s.Provider = text::ToLower(text::TrimSpace(Provider));
  if (s.Provider.empty()) s.Provider = "webview";

  s.Origin = trimTrailingSlashes(trim(Origin));
  if (auto u = net::ParseURL(s.Origin); u && !u->Scheme.empty() && !u->Host.empty()) {
    s.Origin = text::ToLower(u->Scheme) + "://" + text::ToLower(u->Host);
  }
  s.CDPURL = trimTrailingSlashes(trim(CDPURL));

  s.RefreshOn.clear();
  for (int64_t code : RefreshOn) {
    if (code < 100 || code > 599) continue;
    if (std::find(s.RefreshOn.begin(), s.RefreshOn.end(), code) != s.RefreshOn.end()) continue;
    s.RefreshOn.push_back(code);
  }
  if (s.RefreshOn.empty()) s.RefreshOn = {401, 403};

  if (Ready) {
    ReadyCondition r;
    r.URLIncludes = trim(Ready->URLIncludes);
    r.TitleIncludes = trim(Ready->TitleIncludes);
    r.HasCookies = cleanNames(Ready->HasCookies);
    s.Ready = std::move(r);
  }
  s.Cookies = cleanNames(Cookies);

  std::vector<std::string> merged = mergedDomains(*this);
  s.Domains = merged;
  if (!AllowedDomains.empty()) s.AllowedDomains = merged;
  return s;
}

Result<void> Spec::Validate() const {
  Spec s = Normalized();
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
  if (!s.Origin.empty() && !isHTTPURL(s.Origin, /*schemeExact=*/true)) {
    return Errorf("cred: invalid origin %q (must be http/https)", s.Origin);
  }
  if (!s.LoginURL.empty() && !isHTTPURL(s.LoginURL, /*schemeExact=*/false)) {
    return Errorf("cred: invalid loginUrl %q (must be http/https)", s.LoginURL);
  }
  return Ok();
}

std::vector<std::string> Spec::effectiveDomains() const { return mergedDomains(*this); }

bool Spec::ShouldRefreshStatus(int64_t status) const {
  if (RefreshOn.empty()) return status == 401 || status == 403;
  return std::find(RefreshOn.begin(), RefreshOn.end(), status) != RefreshOn.end();
}

std::string Spec::EffectiveLoginURL() const {
  std::string l = trim(LoginURL);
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

std::vector<StoredCookie> Spec::SelectCookies(const std::vector<StoredCookie>& cookies,
                                              DomainCheck check) const {
  std::vector<StoredCookie> out;
  if (cookies.empty()) return out;
  const std::string originHost = hostNameOf(Origin);
  const std::vector<std::string> domains = effectiveDomains();
  std::set<std::string, std::less<>> wanted;
  for (const auto& n : Cookies) {
    std::string t = trim(n);
    if (!t.empty()) wanted.insert(std::move(t));
  }
  const bool canAuthorize = !originHost.empty() || !domains.empty();
  for (const auto& c : cookies) {
    StoredCookie k = c;
    k.Name = trim(c.Name);
    if (k.Name.empty()) continue;
    if (!wanted.empty() && !wanted.contains(k.Name)) continue;
    k.Domain = text::ToLower(text::TrimSpace(c.Domain));
    if (k.Domain.empty()) k.Domain = originHost;
    if (check == DomainCheck::On && canAuthorize) {
      if (k.Domain.empty() || !isCookieDomainAuthorized(k.Domain, originHost, domains)) continue;
    }
    if (k.Path.empty() || k.Path.front() != '/') k.Path = "/";
    out.push_back(std::move(k));
  }
  return out;
}

bool specsEqual(const Spec& a, const Spec& b) {
  return a.ID == b.ID && a.Name == b.Name && a.Type == b.Type && a.Origin == b.Origin &&
         a.Provider == b.Provider && a.LoginURL == b.LoginURL && a.CookieKey == b.CookieKey &&
         a.HeaderName == b.HeaderName && a.HeaderPrefix == b.HeaderPrefix &&
         a.CDPURL == b.CDPURL && a.SourcePlugin == b.SourcePlugin && a.RefreshOn == b.RefreshOn &&
         a.Cookies == b.Cookies && a.effectiveDomains() == b.effectiveDomains() &&
         a.Ready == b.Ready;
}

// ---- cookies, tokens, ready condition ----

CookieMapResult CookieMap(const std::vector<StoredCookie>& cookies) {
  CookieMapResult r;
  for (const auto& c : cookies) {
    if (c.Name.empty()) continue;
    r.Map[c.Name] = c.Value;
  }
  std::vector<std::string> parts;
  parts.reserve(r.Map.size());
  for (const auto& [name, value] : r.Map) parts.push_back(name + "=" + value);
  r.Header = text::Join(parts, "; ");
  return r;
}

std::string RedactToken(std::string_view token) {
  std::string_view t = text::TrimSpace(token);
  if (t.empty()) return "";
  if (t.size() > 8) return std::string(t.substr(0, 2)) + "•••" + std::string(t.substr(t.size() - 4));
  return "•••";
}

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

HeaderPair resolvedHeaderPair(const Spec& spec, const SecretPayload& secret) {
  const std::string& type = secret.Type.empty() ? spec.Type : secret.Type;
  const auto blank = [](std::string_view s) { return text::TrimSpace(s).empty(); };
  if (type == "basic") {
    if (secret.Username.empty()) return {};
    return {"Authorization", "Basic " + text::Base64Encode(secret.Username + ":" + secret.Password),
            true};
  }
  if (type == "bearer") {
    if (blank(secret.Token)) return {};
    std::string prefix = secret.HeaderPrefix.empty() ? "Bearer " : secret.HeaderPrefix;
    return {firstNonEmpty({secret.HeaderName, "Authorization"}),
            prefix + trim(secret.Token), true};
  }
  if (type == "cookie") {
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
    if (blank(secret.Token)) return {};
    std::string prefix = secret.HeaderPrefix.empty() ? spec.HeaderPrefix : secret.HeaderPrefix;
    return {firstNonEmpty({secret.HeaderName, spec.HeaderName, "Authorization"}),
            prefix + secret.Token, true};
  }
  return {};
}

// ---- JSON ----

Json StoredCookie::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .Put("value", Value)
      .Put("domain", Domain)
      .PutOmitEmpty("path", Path)
      .PutOmitEmpty("expires", Expires)
      .PutOmitEmpty("secure", Secure)
      .PutOmitEmpty("httpOnly", HTTPOnly)
      .PutOmitEmpty("sameSite", SameSite)
      .Done();
}

Result<StoredCookie> StoredCookie::fromJson(const Json& j) {
  VF_TRY(notObject(j, "cookie"));
  StoredCookie c;
  json::Reader r(j, "cookie");
  r.Get("name", c.Name)
      .Get("value", c.Value)
      .Get("domain", c.Domain)
      .Get("path", c.Path)
      .Get("expires", c.Expires)
      .Get("secure", c.Secure)
      .Get("httpOnly", c.HTTPOnly)
      .Get("sameSite", c.SameSite);
  VF_TRY(r.Status());
  return c;
}

Json ReadyCondition::toJson() const {
  return json::Writer()
      .PutOmitEmpty("urlIncludes", URLIncludes)
      .PutOmitEmpty("hasCookies", HasCookies)
      .PutOmitEmpty("titleIncludes", TitleIncludes)
      .Done();
}

Result<ReadyCondition> ReadyCondition::fromJson(const Json& j) {
  VF_TRY(notObject(j, "ready condition"));
  ReadyCondition c;
  json::Reader r(j, "ready condition");
  r.Get("urlIncludes", c.URLIncludes).Get("hasCookies", c.HasCookies).Get("titleIncludes", c.TitleIncludes);
  VF_TRY(r.Status());
  return c;
}

Json Spec::toJson() const {
  json::Writer w;
  w.Put("id", ID)
      .PutOmitEmpty("name", Name)
      .Put("type", Type)
      .PutOmitEmpty("origin", Origin)
      .PutOmitEmpty("provider", Provider)
      .PutOmitEmpty("loginUrl", LoginURL);
  // A present condition is written even when empty, so it reads back present.
  if (Ready) w.Put("ready", *Ready);
  w.PutOmitEmpty("refreshOn", RefreshOn)
      .PutOmitEmpty("cookies", Cookies)
      .PutOmitEmpty("cookieKey", CookieKey)
      .PutOmitEmpty("headerName", HeaderName)
      .PutOmitEmpty("headerPrefix", HeaderPrefix)
      .PutOmitEmpty("cdpUrl", CDPURL)
      .PutOmitEmpty("domains", Domains)
      .PutOmitEmpty("allowedDomains", AllowedDomains)
      .PutOmitEmpty("sourcePlugin", SourcePlugin);
  return std::move(w).Done();
}

Result<Spec> Spec::fromJson(const Json& j) {
  VF_TRY(notObject(j, "credential spec"));
  Spec s;
  json::Reader r(j, "credential spec");
  r.Get("id", s.ID)
      .Get("name", s.Name)
      .Get("type", s.Type)
      .Get("origin", s.Origin)
      .Get("provider", s.Provider)
      .Get("loginUrl", s.LoginURL)
      .Get("ready", s.Ready)
      .Get("refreshOn", s.RefreshOn)
      .Get("cookies", s.Cookies)
      .Get("cookieKey", s.CookieKey)
      .Get("headerName", s.HeaderName)
      .Get("headerPrefix", s.HeaderPrefix)
      .Get("cdpUrl", s.CDPURL)
      .Get("domains", s.Domains)
      .Get("allowedDomains", s.AllowedDomains)
      .Get("sourcePlugin", s.SourcePlugin);
  VF_TRY(r.Status());
  return s;
}

Json SecretPayload::toJson() const {
  return json::Writer()
      .Put("type", Type)
      .PutOmitEmpty("cookies", Cookies)
      .PutOmitEmpty("token", Token)
      .PutOmitEmpty("username", Username)
      .PutOmitEmpty("password", Password)
      .PutOmitEmpty("headerName", HeaderName)
      .PutOmitEmpty("headerPrefix", HeaderPrefix)
      .PutOmitEmpty("provider", Provider)
      .PutOmitEmpty("updatedAt", UpdatedAt)
      .Done();
}

Result<SecretPayload> SecretPayload::fromJson(const Json& j) {
  VF_TRY(notObject(j, "secret payload"));
  SecretPayload p;
  json::Reader r(j, "secret payload");
  r.Get("type", p.Type)
      .Get("cookies", p.Cookies)
      .Get("token", p.Token)
      .Get("username", p.Username)
      .Get("password", p.Password)
      .Get("headerName", p.HeaderName)
      .Get("headerPrefix", p.HeaderPrefix)
      .Get("provider", p.Provider)
      .Get("updatedAt", p.UpdatedAt);
  VF_TRY(r.Status());
  return p;
}

Json Status::toJson() const {
  return json::Writer()
      .Put("id", ID)
      .PutOmitEmpty("name", Name)
      .Put("type", Type)
      .Put("origin", Origin)
      .Put("provider", Provider)
      .Put("status", Status)
      .Put("hasSecret", HasSecret)
      .PutOmitEmpty("cookieCount", CookieCount)
      .PutOmitEmpty("cookieNames", CookieNames)
      .PutOmitEmpty("updatedAt", UpdatedAt)
      .PutOmitEmpty("lastError", LastError)
      .Done();
}

Result<cred::Status> Status::fromJson(const Json& j) {
  VF_TRY(notObject(j, "credential status"));
  cred::Status s;
  json::Reader r(j, "credential status");
  r.Get("id", s.ID)
      .Get("name", s.Name)
      .Get("type", s.Type)
      .Get("origin", s.Origin)
      .Get("provider", s.Provider)
      .Get("status", s.Status)
      .Get("hasSecret", s.HasSecret)
      .Get("cookieCount", s.CookieCount)
      .Get("cookieNames", s.CookieNames)
      .Get("updatedAt", s.UpdatedAt)
      .Get("lastError", s.LastError);
  VF_TRY(r.Status());
  return s;
}

Json Record::toJson() const {
  return json::Writer()
      .Put("spec", Spec)
      .Put("status", Status)
      .Put("hasSecret", HasSecret)
      .Put("storageBackend", StorageBackend)
      .PutOmitEmpty("lastProvider", LastProvider)
      .PutOmitEmpty("updatedAt", UpdatedAt)
      .PutOmitEmpty("cookieCount", CookieCount)
      .PutOmitEmpty("cookieNames", CookieNames)
      .PutOmitEmpty("tokenPreview", TokenPreview)
      .PutOmitEmpty("lastError", LastError)
      .PutOmitEmpty("lastStatusCode", LastStatusCode)
      .Done();
}

Result<Record> Record::fromJson(const Json& j) {
  VF_TRY(notObject(j, "credential record"));
  Record rec;
  json::Reader r(j, "credential record");
  r.Get("spec", rec.Spec)
      .Get("status", rec.Status)
      .Get("hasSecret", rec.HasSecret)
      .Get("storageBackend", rec.StorageBackend)
      .Get("lastProvider", rec.LastProvider)
      .Get("updatedAt", rec.UpdatedAt)
      .Get("cookieCount", rec.CookieCount)
      .Get("cookieNames", rec.CookieNames)
      .Get("tokenPreview", rec.TokenPreview)
      .Get("lastError", rec.LastError)
      .Get("lastStatusCode", rec.LastStatusCode);
  VF_TRY(r.Status());
  return rec;
}

Json RuntimeData::toJson() const {
  return json::Writer()
      .Put("id", ID)
      .PutOmitEmpty("name", Name)
      .Put("type", Type)
      .PutOmitEmpty("origin", Origin)
      .Put("provider", Provider)
      .Put("status", Status)
      .Put("hasSecret", HasSecret)
      .PutOmitEmpty("cookieCount", CookieCount)
      .PutOmitEmpty("cookieNames", CookieNames)
      .PutOmitEmpty("cookies", Cookies)
      .PutOmitEmpty("cookieHeader", CookieHeader)
      .PutOmitEmpty("token", Token)
      .PutOmitEmpty("username", Username)
      .PutOmitEmpty("headerName", HeaderName)
      .PutOmitEmpty("headerValue", HeaderValue)
      .PutOmitEmpty("updatedAt", UpdatedAt)
      .PutOmitEmpty("lastError", LastError)
      .Done();
}

Result<RuntimeData> RuntimeData::fromJson(const Json& j) {
  VF_TRY(notObject(j, "runtime data"));
  RuntimeData d;
  json::Reader r(j, "runtime data");
  r.Get("id", d.ID)
      .Get("name", d.Name)
      .Get("type", d.Type)
      .Get("origin", d.Origin)
      .Get("provider", d.Provider)
      .Get("status", d.Status)
      .Get("hasSecret", d.HasSecret)
      .Get("cookieCount", d.CookieCount)
      .Get("cookieNames", d.CookieNames)
      .Get("cookies", d.Cookies)
      .Get("cookieHeader", d.CookieHeader)
      .Get("token", d.Token)
      .Get("username", d.Username)
      .Get("headerName", d.HeaderName)
      .Get("headerValue", d.HeaderValue)
      .Get("updatedAt", d.UpdatedAt)
      .Get("lastError", d.LastError);
  VF_TRY(r.Status());
  return d;
}

}  // namespace vf::cred

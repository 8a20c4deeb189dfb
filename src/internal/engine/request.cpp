#include "internal/engine/request.h"

#include <algorithm>

#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/engine/vars.h"
#include "internal/net/url.h"

namespace vf::engine {
namespace {

using Headers = std::map<std::string, std::string>;

// Headers under their canonical names; of two names that differ only in
// letter case the later one in name order wins.
Headers canonicalHeaders(const Headers& h) {
  Headers out;
  // The map iterates in name order, so a later spelling overwrites an earlier one: with "X-Key"
  // and "x-key" the value of "x-key" stays, as capitals sort first.
  for (const auto& [k, v] : h) out[net::CanonicalHeaderKey(k)] = v;
  return out;
}

// One declared source as a request without fallbacks or query.
Request build(const Source& s, const ZonedTime& now, const std::map<std::string, std::string>& vars) {
  Request r;
  r.Method = s.Method.empty() ? "GET" : text::ToUpper(s.Method);
  // Trimming follows expansion, so blanks from a variable go too. A URL of nothing but blanks
  // becomes empty, which Source::Request relies on to drop a fallback.
  r.URL = std::string(text::TrimSpace(ExpandVars(s.URL, now, vars)));
  r.Body = ExpandVars(s.Body, now, vars);
  for (const auto& [k, v] : s.Headers) r.Headers[k] = ExpandVars(v, now, vars);
  r.Paging = s.Paging;
  return r;
}

void appendQuery(Request& r, const Source& s, const ZonedTime& now, const std::map<std::string, std::string>& vars) {
  if (s.Query.empty()) return;
  net::Values q;
  for (const auto& [k, v] : s.Query) q.Set(k, ExpandVars(v, now, vars));
  r.URL += (r.URL.find('?') == std::string::npos ? "?" : "&") + q.Encode();
}

// ---- raw JSON: list elements keep their exact text ----

// The raw value of key in the object v (valid JSON, trimmed); the last one
// when the key repeats.
std::optional<std::string_view> rawMember(std::string_view v, std::string_view key) {
  if (v.empty() || v[0] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  size_t i = json::SkipSpace(v, 1);
  while (i < v.size() && v[i] == '"') {
    const size_t keyEnd = json::SkipString(v, i);
    // The key is decoded before the comparison, so one written with escapes still matches its
    // plain form.
    auto k = json::Parse(v.substr(i, keyEnd - i));
    // The inner skip lands on the colon, + 1 steps over it and the outer skip reaches the value.
    // In {"a": 1} the key ends at 4, the colon is at 4 and the value starts at 6.
    i = json::SkipSpace(v, json::SkipSpace(v, keyEnd) + 1);
    const size_t end = json::SkipValue(v, i);
    if (k && k->is_string() && k->get<std::string>() == key) found = v.substr(i, end - i);
    i = json::SkipSpace(v, end);
    if (i < v.size() && v[i] == ',') i = json::SkipSpace(v, i + 1);
  }
  return found;
}

// v must start with '[', which listAt checks first. Elements are copied, so they outlive the text
// they came from.
std::vector<std::string> rawElements(std::string_view v) {
  std::vector<std::string> out;
  size_t i = json::SkipSpace(v, 1);
  while (i < v.size() && v[i] != ']') {
    const size_t end = json::SkipValue(v, i);
    out.emplace_back(v.substr(i, end - i));
    i = json::SkipSpace(v, end);
    if (i < v.size() && v[i] == ',') i = json::SkipSpace(v, i + 1);
  }
  return out;
}

}  // namespace

void setHeader(std::map<std::string, std::string>& h, const std::string& name, const std::string& value) {
  // Without this, "content-type" and "Content-Type" would be two entries, and canonicalHeaders
  // would choose by name order instead of by which was set last.
  std::erase_if(h, [&](const auto& kv) { return kv.first != name && text::EqualFold(kv.first, name); });
  h[name] = value;
}

bool validJSON(std::string_view s) {
  if (Json::accept(s)) return true;
  // The second, lenient parse is only for text with invalid UTF-8; text in valid UTF-8 that was
  // refused above is simply malformed.
  return !text::ValidUTF8(s) && json::Parse(s).has_value();
}

Request Source::Request(const ZonedTime& now, const std::map<std::string, std::string>& vars) const {
  engine::Request main = build(*this, now, vars);
  appendQuery(main, *this, now, vars);
  // Taken by copy, because the fallback is completed below while the declared source stays
  // unchanged.
  for (Source fb : Fallbacks) {
    // A fallback written as an object keeps its own settings even where they are empty: under a
    // POST source, one without a method goes out as GET.
    if (fb.BareURL) {
      fb.Method = Method;
      fb.Body = Body;
      fb.Query = Query;
      fb.Paging = Paging;
    }
    if (!Headers.empty()) {
      std::map<std::string, std::string> merged = Headers;
      for (const auto& [k, v] : fb.Headers) setHeader(merged, k, v);
      fb.Headers = std::move(merged);
    }
    engine::Request r = build(fb, now, vars);
    // Checked before the query is added, since "?q=1" would no longer look empty.
    if (r.URL.empty()) continue;
    appendQuery(r, fb, now, vars);
    main.Fallbacks.push_back(std::move(r));
  }
  return main;
}

std::vector<Request> Request::Requests() const {
  std::vector<Request> out;
  out.reserve(1 + Fallbacks.size());
  Request first = *this;
  first.Fallbacks.clear();
  out.push_back(std::move(first));
  for (const Request& fb : Fallbacks) {
    out.push_back(fb);
    out.back().Fallbacks.clear();
  }
  return out;
}

bool Request::CarriesSecret() const {
  return Secret || std::any_of(Fallbacks.begin(), Fallbacks.end(), [](const Request& fb) { return fb.Secret; });
}

std::string SecretStandIn(std::string_view macKey, std::string_view value) {
  return text::HexEncode(crypto::HMACSHA256(macKey, value).substr(0, 8));
}

std::string Request::CacheKey() const {
  if (!PinnedKey.empty()) return PinnedKey;
  if (Method == "GET" && Body.empty() && !Paging && Headers.empty()) return URL;
  std::string key = Method + " " + URL + "\n" + Body;
  if (Paging) {
    // Paging is part of the key because the same URL with other page settings yields another
    // merged list.
    key += format("\n#paged %s %d %d %d %s", Paging->Param, Paging->Start, Paging->Step, Paging->Pages, Paging->Items);
  }
  if (!Headers.empty()) {
    std::string all;
    // Canonical names keep letter case out of the key, and the digest keeps header values from
    // appearing in it.
    for (const auto& [k, v] : canonicalHeaders(Headers)) all += k + ":" + v + "\n";
    key += "\n#hdr " + text::HexEncode(crypto::SHA256(all).substr(0, 8));
  }
  return key;
}

void Request::ExpandCredentials(const TemplateExpander& expand) {
  if (!expand) return;
  // Must come before any replacement, as CacheKey reads the URL, body and headers changed below. A
  // pin already set by BuildRequests stays.
  if (PinnedKey.empty()) PinnedKey = CacheKey();
  auto one = [&](Request& r) {
    std::string url = expand(r.URL);
    if (url != r.URL && r.ShownURL.empty()) r.ShownURL = r.URL;
    r.URL = std::move(url);
    r.Body = expand(r.Body);
    for (auto& [k, v] : r.Headers) v = expand(v);
  };
  one(*this);
  for (Request& fb : Fallbacks) one(fb);
}

SourceRequests BuildRequests(const Meta& meta, const ZonedTime& now, const std::map<std::string, std::string>& vars,
                             const TemplateExpander& cred, std::string_view macKey) {
  // Password values are secrets: keys and error texts get their stand-in (as
  // the run key does), only the requests themselves carry the values.
  std::map<std::string, std::string> shownVars = vars;
  bool hidden = false;
  for (const Var& v : meta.Vars) {
    auto it = shownVars.find(v.Key);
    if (v.Type != "password" || it == shownVars.end() || it->second.empty()) continue;
    it->second = SecretStandIn(macKey, it->second);
    hidden = true;
  }
  auto expandHeaders = [&](const std::map<std::string, std::string>& values) {
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const auto& [name, hs] : meta.SourceHeaders) {
      auto& expanded = out[name];
      for (const auto& [k, v] : hs) expanded[k] = ExpandVars(v, now, values);
    }
    return out;
  };
  // The extra headers go on every attempt, so that what carries a secret is
  // known of each.
  auto build = [&](const Source& src, const std::string& name, const std::map<std::string, std::string>& values,
                   const std::map<std::string, std::map<std::string, std::string>>& headers) {
    Request r = src.Request(now, values);
    if (auto it = headers.find(name); it != headers.end()) {
      for (const auto& [k, v] : it->second) {
        // Set after the source is built, so these replace the source's own headers of the same
        // name.
        setHeader(r.Headers, k, v);
        for (Request& fb : r.Fallbacks) setHeader(fb.Headers, k, v);
      }
    }
    return r;
  };
  // What differs from the request built without secrets carries one.
  auto markSecrets = [](Request& real, const Request& bare) {
    auto one = [](Request& r, const Request* b) {
      for (const auto& [k, v] : r.Headers) {
        // Without a counterpart the iterator is only a placeholder; the !b test below comes first,
        // so it is not used.
        auto it = b ? b->Headers.find(k) : std::map<std::string, std::string>::const_iterator{};
        if (!b || it == b->Headers.end() || it->second != v) r.SecretHeaders.insert(net::CanonicalHeaderKey(k));
      }
      r.SecretBody = !b || r.Body != b->Body;
      r.Secret = !r.SecretHeaders.empty() || r.SecretBody || !b || r.URL != b->URL;
    };
    one(real, &bare);
    const bool aligned = real.Fallbacks.size() == bare.Fallbacks.size();
    for (size_t i = 0; i < real.Fallbacks.size(); i++) one(real.Fallbacks[i], aligned ? &bare.Fallbacks[i] : nullptr);
  };

  SourceRequests out;
  out.Headers = expandHeaders(vars);
  const auto shownHeaders = hidden ? expandHeaders(shownVars) : out.Headers;
  for (const auto& [name, src] : meta.Sources) {
    Request r = build(src, name, vars, out.Headers);
    if (hidden || cred) {
      const Request shown = build(src, name, shownVars, shownHeaders);
      if (hidden) {
        // Pinned before ExpandCredentials, which would otherwise pin a key made from the real
        // password values.
        r.PinnedKey = shown.CacheKey();
        auto showURL = [](Request& real, const Request& as) {
          if (real.URL != as.URL) real.ShownURL = as.URL;
        };
        showURL(r, shown);
        // Only non-empty values were replaced, so both keep the same fallbacks
        // (unless a value of blanks emptied a URL).
        if (r.Fallbacks.size() == shown.Fallbacks.size()) {
          for (size_t i = 0; i < r.Fallbacks.size(); i++) showURL(r.Fallbacks[i], shown.Fallbacks[i]);
        }
      }
      if (cred) r.ExpandCredentials(cred);
      // Runs after the expansion to catch credentials as well: shown still has "{cred.gh.token}"
      // where r has the token, so that header is marked.
      markSecrets(r, shown);
    }
    out.Keys[name] = r.CacheKey();
    out.Requests[name] = std::move(r);
  }
  // Left to the end because the requests are built from these headers; expanding them sooner would
  // put credentials into the requests before their keys are taken.
  if (cred) {
    for (auto& [name, hs] : out.Headers) {
      for (auto& [k, v] : hs) v = cred(v);
    }
  }
  return out;
}

Error HTTPStatusError(int statusCode, std::string_view status) {
  return Error("HTTP " + std::string(status)).WithHTTPStatus(statusCode);
}

vf::Result<std::string> send(const vf::Context& ctx, const HTTPClient& client, const Request& req) {
  // Holds the default client for the whole exchange, as rt is only a plain pointer into it.
  std::shared_ptr<net::Client> fallback;
  net::RoundTripper* rt = client.Transport;
  if (!rt) {
    fallback = net::DefaultClient();
    rt = fallback.get();
  }
  // One limit covers the attempt with all its redirect hops, not each hop.
  const vf::Context attemptCtx = client.HandlesPerAttemptTimeout ? ctx : vf::WithTimeout(ctx, AttemptTimeout);

  net::Request hr;
  hr.Method = req.Method.empty() ? "GET" : req.Method;
  hr.URL = req.URL;
  hr.Body = req.Body;
  for (const auto& [k, v] : canonicalHeaders(req.Headers)) hr.Header.Set(k, v);
  if (!req.Body.empty() && !hr.Header.Has("Content-Type")) hr.Header.Set("Content-Type", "application/json");
  hr.OriginBound.assign(req.SecretHeaders.begin(), req.SecretHeaders.end());
  hr.BodyOriginBound = req.SecretBody;

  auto resp = net::FollowHops(attemptCtx, *rt, std::move(hr));
  if (!resp) return resp.error();
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    std::string status = resp->Status.empty() ? std::to_string(resp->StatusCode) : resp->Status;
    return HTTPStatusError(resp->StatusCode, status);
  }
  std::string body = std::move(resp->Body);
  // Cutting is not an error here; a paged answer cut inside its list then fails validJSON in
  // fetchPaged.
  if (body.size() > MaxResponse) body.resize(MaxResponse);
  return body;
}

vf::Result<std::string> fetchPaged(const vf::Context& ctx, const HTTPClient& client, const Request& req) {
  const engine::Paging p = req.Paging.value_or(engine::Paging{});
  const int64_t pages = std::min<int64_t>(p.Pages <= 0 ? 1 : p.Pages, MaxPages);
  // Zero counts as unset for start and step. Three pages with both unset ask for 1, 2, 3; start 10
  // and step 20 ask for 10, 30, 50.
  const int64_t start = p.Start == 0 ? 1 : p.Start;
  const int64_t step = p.Step == 0 ? 1 : p.Step;
  std::vector<std::string> items;
  for (int64_t i = 0; i < pages; i++) {
    Request page = req;
    // Built from req.URL each time, so page parameters do not pile up.
    page.URL = withQuery(req.URL, p.Param, std::to_string(start + step * i));
    auto body = send(ctx, client, page);
    if (body && !validJSON(*body)) body = vf::Error("response is not JSON");
    if (!body) {
      if (i == 0) return body.error();
      break;
    }
    auto list = listAt(*body, p.Items);
    if (!list) {
      if (i == 0) return Errorf("no list at %q", p.Items);
      break;
    }
    // An empty first page is a success and yields "[]".
    if (list->empty()) break;
    for (std::string& e : *list) items.push_back(std::move(e));
  }
  std::string out = "[";
  for (size_t i = 0; i < items.size(); i++) {
    if (i) out += ",";
    out += items[i];
  }
  return out + "]";
}

std::string withQuery(std::string_view url, std::string_view name, std::string_view value) {
  std::string out(url);
  out += url.find('?') == std::string_view::npos ? "?" : "&";
  return out + net::QueryEscape(name) + "=" + net::QueryEscape(value);
}

std::optional<std::vector<std::string>> listAt(std::string_view body, std::string_view items) {
  // The skipping helpers walk the text assuming valid JSON, so this check has to come first.
  if (!validJSON(body)) return std::nullopt;
  std::string_view v = text::TrimSpace(body);
  if (!items.empty()) {
    // With "data.list", {"data":{"list":[1.0,2]}} narrows to [1.0,2] and gives "1.0" and "2". A
    // step into anything but an object finds nothing.
    for (std::string_view part : text::Split(items, ".")) {
      auto m = rawMember(v, part);
      if (!m) return std::nullopt;
      v = *m;
    }
  }
  // Null or an object at the path gives nothing, an empty list gives an empty vector; fetchPaged
  // treats the first as a failure and the second as the end.
  if (v.empty() || v[0] != '[') return std::nullopt;
  return rawElements(v);
}

}  // namespace vf::engine

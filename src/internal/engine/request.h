#pragma once
// Request: a declared source turned into a concrete HTTP request (variables,
// dates and query expanded, fallbacks resolved), its cache key, and the two
// exchanges of one attempt: a single request (send) or a run of pages merged
// into one list (fetchPaged).

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/engine/source.h"
#include "internal/engine/zoned_time.h"
#include "internal/net/http.h"

namespace vf::engine {

// Puts secrets into a text: the credential placeholders of the declared
// credentials ("{cred.<id>.token}" ...). The app passes the credential
// manager's ExpandTemplate bound to the script's declared specs.
using TemplateExpander = std::function<std::string(std::string_view)>;

inline constexpr size_t MaxResponse = 2 << 20;  // answers are cut here
inline constexpr int64_t MaxPages = 50;

struct Request {
  std::string Method;  // upper case, never empty
  std::string URL;     // expanded, query appended
  std::vector<Request> Fallbacks;  // none of them has fallbacks
  std::map<std::string, std::string> Headers;
  std::string Body;
  std::optional<engine::Paging> Paging;

  // The cache key taken before credentials (or cookies) went into the
  // request; empty until then. A key is written in clear to the disk cache,
  // so once secrets are in, CacheKey answers this instead.
  std::string PinnedKey;
  // This attempt's URL before credentials went in; error texts show it in
  // place of the URL that carries the secret. Empty when nothing was put in.
  std::string ShownURL;
  // What of this attempt carries a secret (a password input, a vault value,
  // the jar's cookies), as it was built: header names in canonical form and
  // the body. A redirect to another origin goes without those headers.
  std::set<std::string> SecretHeaders;
  bool SecretBody = false;
  // A secret went into this attempt anywhere (URL, body or header).
  bool Secret = false;

  // The attempts in order: this request without fallbacks, then each fallback.
  std::vector<Request> Requests() const;
  // The bare URL for a plain GET; else method, URL and body, then the paging
  // and a digest of the headers. Fallbacks take no part. PinnedKey when set.
  std::string CacheKey() const;
  // Whether a secret went into this request or any of its fallbacks.
  bool CarriesSecret() const;
  // Pins the cache key, then expands credential placeholders in the URL,
  // body and header values of this request and of every fallback.
  void ExpandCredentials(const TemplateExpander& expand);
};

// The requests of one run, built from a script's metadata.
struct SourceRequests {
  std::map<std::string, Request> Requests;  // by source name
  std::map<std::string, std::string> Keys;  // cache keys (before credentials), by source name
  // sourceHeaders with every value expanded: the extra headers of the fetch.
  std::map<std::string, std::map<std::string, std::string>> Headers;
};

// Builds every declared source with now and the effective variables, and sets
// the expanded sourceHeaders on the request of the same name (replacing a
// header of that name in any letter case). Keys and error texts never carry a
// secret: the values of password variables appear there as their digest, and
// with credentials (cred not empty) the keys are taken before credential
// placeholders are expanded in the requests and in the extra headers. Each
// attempt says what of it carries a secret. A password value's stand-in is
// its MAC under macKey (a key of this install), never a bare digest.
SourceRequests BuildRequests(const Meta& meta, const ZonedTime& now, const std::map<std::string, std::string>& vars,
                             const TemplateExpander& cred = {}, std::string_view macKey = {});
// The stand-in of a secret value in keys and texts: 16 hex digits of its
// HMAC-SHA256 under macKey.
std::string SecretStandIn(std::string_view macKey, std::string_view value);

// The error of a non-2xx answer: "HTTP " and the status line, tagged with the
// status (HTTPStatusOf).
Error HTTPStatusError(int statusCode, std::string_view status);

// The HTTP client of a fetch: a transport (none: the program's default
// client) and whether it bounds each attempt itself, as the credential
// transport does; otherwise every exchange gets 8 s.
struct HTTPClient {
  net::RoundTripper* Transport = nullptr;
  bool HandlesPerAttemptTimeout = false;
};
inline constexpr std::chrono::seconds AttemptTimeout{8};

// A client over t that asks t, when its type can answer, whether it bounds
// its attempts itself (the credential transport answers true).
template <class T>
HTTPClient ClientOf(T* t) {
  HTTPClient c{t};
  if constexpr (requires { t->HandlesPerAttemptTimeout(); }) {
    c.HandlesPerAttemptTimeout = t && t->HandlesPerAttemptTimeout();
  }
  return c;
}

// One exchange of one attempt, its redirects followed hop by hop
// (net::FollowHops, the secret headers bound to the attempt's origin):
// transport errors unchanged, HTTPStatusError for a non-2xx answer, else the
// body cut at 2 MiB. Never retries. Blocks.
vf::Result<std::string> send(const vf::Context& ctx, const HTTPClient& client, const Request& req);
// Every page of a paged request merged into one JSON array. Fails only on
// the first page ("response is not JSON", "no list at %q", or the exchange's
// error); a later failure or an empty page ends the list. Blocks.
vf::Result<std::string> fetchPaged(const vf::Context& ctx, const HTTPClient& client, const Request& req);
// url with one more query parameter.
std::string withQuery(std::string_view url, std::string_view name, std::string_view value);
// The elements of the list at a dot-separated path (empty: the value
// itself) as raw JSON texts, exactly as written; nothing when not found.
std::optional<std::vector<std::string>> listAt(std::string_view body, std::string_view items);
// Sets a header, dropping any of the same name in other letter case, so the
// value set last is the one sent.
void setHeader(std::map<std::string, std::string>& h, const std::string& name, const std::string& value);
// JSON as the fetcher accepts it: invalid UTF-8 inside strings is allowed.
bool validJSON(std::string_view s);

}  // namespace vf::engine

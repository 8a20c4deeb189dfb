#pragma once
// Helpers shared by the files of the cred package; no other package includes this.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/cred/capture.h"
#include "internal/cred/cred.h"
#include "internal/net/http.h"

namespace vf::cred {

class Manager;

// Trimmed, lower-cased, one leading dot removed.
std::string domainForm(std::string_view s);
// Whether host is domain or lies under it; a domain without a dot covers only itself.
bool domainAppliesToHost(std::string_view host, std::string_view domain);
// Whether a cookie of cookieDomain belongs to a credential with this origin host and domains.
bool isCookieDomainAuthorized(std::string_view cookieDomain, std::string_view originHost,
                              const std::vector<std::string>& domains);
// Equality of specs as the manager decides whether a declaration changed anything.
bool specsEqual(const Spec& a, const Spec& b);

// The pair that runtime data shows for a secret: ok is false when there is none.
struct HeaderPair {
  std::string Name;
  std::string Value;
  bool ok = false;
};
HeaderPair resolvedHeaderPair(const Spec& spec, const SecretPayload& secret);

// Writes data as the whole file at path through a temporary file in the same
// folder and a rename; creates the folder (0700) first. On failure the target
// is as it was and no temporary file is left. Returns the file's identity.
Result<files::FileID> writeAtomicFile(const std::filesystem::path& path, std::string_view data, mode_t mode);

// Manual import internals.
Result<std::vector<std::string>> splitShellTokens(std::string_view text);
bool isCurlInput(std::string_view text);
bool looksLikeNetscape(std::string_view text);
std::string stripBearerPrefix(std::string_view text);

// DevTools capture internals.
// The WebSocket address to query and its target kind: a page at the origin,
// any page, any debuggable target, else the browser-wide channel.
Result<std::pair<std::string, std::string>> discoverCDPWebSocketURL(const Context& ctx,
                                                                   std::string_view endpoint,
                                                                   std::string_view origin);
// One cookie query over one WebSocket connection.
Result<std::vector<cdpCookie>> queryCDPCookiesWS(const Context& ctx, std::string_view wsURL,
                                                 std::string_view kind, std::string_view origin);
// A capture needs the credential's sites (an origin or domains) unless
// unscoped lets it read all: a browser holds the cookies of every site its
// user visits.
Result<void> checkCaptureScope(const Spec& spec, WithoutSites unscoped);
// The cookies of the credential's sites (all, where unscoped allows it), as
// its secret; an error when the capture may not run or no cookie is left.
Result<SecretPayload> finalizeCDPCookies(std::string_view provider, const std::vector<cdpCookie>& cookies,
                                         const Spec& spec, WithoutSites unscoped = WithoutSites::Refuse);

// Browser command-line capture internals.
inline constexpr std::string_view egoCookieMarker = "__VF_EGO_COOKIES__:";
struct egoRunResult {
  std::string Stdout;
  std::string Stderr;
  std::optional<Error> Err;  // set when the run failed (non-zero exit, kill, cancel)
};
std::string findEgoBrowserCLI();
std::vector<std::string> egoTargetURLs(const Spec& spec);
Result<std::string> buildEgoCookieScript(const Spec& spec);
egoRunResult runEgoCLIExec(const Context& ctx, const std::string& path, const std::string& script);
Result<SecretPayload> fetchViaEgoCLI(const Context& ctx, const std::string& path, const Spec& spec,
                                     WithoutSites unscoped = WithoutSites::Refuse);
Result<std::vector<cdpCookie>> parseCDPCookiesJSON(std::string_view output);
// Replaceable lookup and run; set once before use, read only afterwards.
extern std::function<std::string()> lookupEgoCLI;
extern std::function<egoRunResult(const Context&, const std::string&, const std::string&)> runEgoCLI;

// Request transport internals.
// The stored cookies that go with a request to host/path; when none matches,
// every valid cookie that may travel on this scheme.
std::vector<StoredCookie> matchingCookiesForURL(const std::vector<StoredCookie>& cookies,
                                                std::string_view host, std::string_view path,
                                                bool https, int64_t nowUnixSeconds);
// The existing Cookie header with the chosen cookies replacing or appended.
std::string mergeCookieHeader(std::string_view existing, const std::vector<StoredCookie>& chosen);
void applySecretToRequest(net::Request& req, const Spec& spec, const SecretPayload& secret,
                          int64_t nowUnixSeconds);

// How many callers have joined the running login of id (0 when none runs);
// tests use it to line callers up on one login.
size_t loginJoiners(const Manager& m, std::string_view id);

// Callback server pages.
std::string renderHandoffFormHTML(std::string_view state, std::string_view errorText, const Spec& spec);
std::string renderFragmentRelayHTML(std::string_view state);
std::string renderDoneHTML(bool ok, std::string_view message, const Spec& spec);

}  // namespace vf::cred

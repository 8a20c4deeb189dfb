#pragma once
// Helpers shared by the files of the cred package; no other package includes this.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "internal/base/error.h"
#include "internal/cred/cred.h"

namespace vf::cred {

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
// is as it was and no temporary file is left.
Result<void> writeAtomicFile(const std::filesystem::path& path, std::string_view data, mode_t mode);

// Manual import internals.
Result<std::vector<std::string>> splitShellTokens(std::string_view text);
bool isCurlInput(std::string_view text);
bool looksLikeNetscape(std::string_view text);
std::string stripBearerPrefix(std::string_view text);

}  // namespace vf::cred

#pragma once
// Turns pasted input into a secret for one credential: a Cookie header, a
// Netscape cookies.txt file, a curl command line, a bearer token, a header
// line, or a user name and password. Pure functions (apart from reading the
// clock); safe on any thread. Stores nothing.

#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/cred/cred.h"

namespace vf::cred {

// format: "auto" (or empty), "cookie", "netscape", "curl", "bearer", "token",
// "header" or "basic", in any case and with surrounding spaces. The payload's
// Provider is "manual" and UpdatedAt the present time. Errors carry the
// "cred: ..." messages of each format.
Result<SecretPayload> ParseManualImport(const Spec& spec, std::string_view format,
                                        std::string_view text, std::string_view username,
                                        std::string_view password, std::string_view headerName,
                                        std::string_view headerPrefix);

// "a=1; b=2" (an optional leading "Cookie:" is dropped). Cookies get the
// origin's host and its https flag, path "/".
Result<std::vector<StoredCookie>> ParseCookieHeader(std::string_view text, std::string_view origin);

// The Netscape cookie file format (curl -c, browser exports); "#HttpOnly_"
// lines are HTTP-only cookies.
Result<std::vector<StoredCookie>> ParseNetscapeCookies(std::string_view text);

// What authenticates a curl command line: cookies (-b, Cookie headers), an
// Authorization header, -u, or the credential's own header. The payload has no
// Provider or UpdatedAt. The credential spec is expected normalised.
Result<SecretPayload> ParseCurlAuth(std::string_view text, const Spec& spec);

}  // namespace vf::cred

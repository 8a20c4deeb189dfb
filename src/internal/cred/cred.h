#pragma once
// Credential value types and the pure operations on them: how a declared spec
// is normalised and validated, which request URLs and cookie domains belong to
// a credential, and when a login page counts as finished. Nothing here does
// I/O or takes a lock; every operation works on copies and may run on any
// thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::cred {

// Shared errors, recognised by identity through any wrapping.
inline const Error ErrSecretNotFound = Sentinel("credential secret not found");
inline const Error ErrUnsupportedOperation = Sentinel("unsupported operation");
inline const Error ErrReadOnlyVault = Sentinel("cred: the vault is open read-only");
// A login that ended without anything to store (the user finished it before
// signing in): the credential stays as it was.
inline const Error ErrNothingCaptured = Sentinel("cred: the login captured nothing");
// A save with Add::No of a credential that is not stored (any more).
inline const Error ErrGone = Sentinel("cred: the credential is no longer stored");

// Record statuses.
inline constexpr std::string_view StatusMissing = "missing";
inline constexpr std::string_view StatusReady = "ready";
inline constexpr std::string_view StatusAuthenticating = "authenticating";
inline constexpr std::string_view StatusExpired = "expired";
inline constexpr std::string_view StatusError = "error";

struct StoredCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  int64_t Expires = 0;  // Unix seconds; below 1: no expiry
  bool Secure = false;
  bool HTTPOnly = false;
  std::string SameSite;

  Json toJson() const;
  static Result<StoredCookie> fromJson(const Json& j);
  bool operator==(const StoredCookie&) const = default;
};

struct ReadyCondition {
  std::string URLIncludes;
  std::vector<std::string> HasCookies;
  std::string TitleIncludes;

  Json toJson() const;
  static Result<ReadyCondition> fromJson(const Json& j);
  bool operator==(const ReadyCondition&) const = default;
};

// Whether a login page counts as finished. An absent condition is satisfied
// by any cookie.
bool Satisfied(const std::optional<ReadyCondition>& cond, std::string_view pageURL,
               std::string_view title, const std::vector<StoredCookie>& cookies);

enum class DomainCheck { Off, On };

// Who made a credential (Spec::CreatedBy). It outlives the declarer: a
// credential a script or component declared stays declared once that is
// deleted and the record is ownerless.
inline constexpr std::string_view CreatedByUser = "user";      // the credentials page, SaveSpec
inline constexpr std::string_view CreatedBySource = "source";  // a script's or component's declaration

struct Spec {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Origin;
  std::string Provider;
  std::string LoginURL;
  std::optional<ReadyCondition> Ready;
  std::vector<int64_t> RefreshOn;
  std::vector<std::string> Cookies;
  std::string CookieKey;
  std::string HeaderName;
  std::string HeaderPrefix;
  std::string CDPURL;
  std::vector<std::string> Domains;
  std::vector<std::string> AllowedDomains;
  std::string SourcePlugin;
  // CreatedByUser or CreatedBySource; empty in a spec not stored yet and in
  // a record kept before the creator was (Manager::SettleCreators).
  std::string CreatedBy;

  // Whether a script or component declared the credential: it names its
  // declarer, or one declared it before it was deleted.
  bool Declared() const { return !SourcePlugin.empty() || CreatedBy == CreatedBySource; }
  // The canonical form; normalising twice gives the same spec.
  Spec Normalized() const;
  // Checks the normalised form; the error carries one of the "cred: invalid ..."
  // or "cred: unsupported ..." messages.
  Result<void> Validate() const;
  // Domains followed by AllowedDomains: trimmed, lower-cased, no blanks, no repeats.
  std::vector<std::string> effectiveDomains() const;
  bool ShouldRefreshStatus(int64_t status) const;
  std::string EffectiveLoginURL() const;
  // Whether the credential belongs to a request URL: the origin (same scheme
  // and port, the host or a host under it) or any extra domain (any http(s)
  // scheme and port).
  bool MatchesURL(std::string_view rawURL) const;
  // The cookies the credential spec keeps, cleaned: wanted names only, domain defaulting
  // to the origin host, path "/" when empty or relative; with DomainCheck::On
  // also only cookies of authorised domains.
  std::vector<StoredCookie> SelectCookies(const std::vector<StoredCookie>& cookies,
                                          DomainCheck check) const;
  std::vector<StoredCookie> FilterAuthorizedCookies(const std::vector<StoredCookie>& cookies) const {
    return SelectCookies(cookies, DomainCheck::On);
  }

  Json toJson() const;
  static Result<Spec> fromJson(const Json& j);
  bool operator==(const Spec&) const = default;
};

struct SecretPayload {
  std::string Type;
  std::vector<StoredCookie> Cookies;
  std::string Token;
  std::string Username;
  std::string Password;
  std::string HeaderName;
  std::string HeaderPrefix;
  std::string Provider;
  int64_t UpdatedAt = 0;  // Unix ms

  Json toJson() const;
  static Result<SecretPayload> fromJson(const Json& j);
  bool operator==(const SecretPayload&) const = default;
};

// The public view of a record for pages, components and tools.
struct Status {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Origin;
  std::string Provider;
  std::string Status;
  bool HasSecret = false;
  int64_t CookieCount = 0;
  std::vector<std::string> CookieNames;
  int64_t UpdatedAt = 0;
  std::string LastError;

  Json toJson() const;
  static Result<cred::Status> fromJson(const Json& j);
  bool operator==(const cred::Status&) const = default;
};

// The stored public state of one credential; never holds a secret value.
struct Record {
  cred::Spec Spec;
  std::string Status;
  bool HasSecret = false;
  std::string StorageBackend;
  std::string LastProvider;
  int64_t UpdatedAt = 0;
  int64_t CookieCount = 0;
  std::vector<std::string> CookieNames;
  std::string TokenPreview;
  std::string LastError;
  int64_t LastStatusCode = 0;

  cred::Status ToStatus() const;

  Json toJson() const;
  static Result<Record> fromJson(const Json& j);
  bool operator==(const Record&) const = default;
};

// What scripts and components see of a credential; never the password.
struct RuntimeData {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Origin;
  std::string Provider;
  std::string Status;
  bool HasSecret = false;
  int64_t CookieCount = 0;
  std::vector<std::string> CookieNames;
  std::map<std::string, std::string> Cookies;
  std::string CookieHeader;
  std::string Token;
  std::string Username;
  std::string HeaderName;
  std::string HeaderValue;
  int64_t UpdatedAt = 0;
  std::string LastError;

  Json toJson() const;
  static Result<RuntimeData> fromJson(const Json& j);
  bool operator==(const RuntimeData&) const = default;
};

struct CookieMapResult {
  std::map<std::string, std::string> Map;  // name -> value, the last value of a name wins
  std::string Header;                      // "a=1; b=2", names in byte order
};
CookieMapResult CookieMap(const std::vector<StoredCookie>& cookies);

// A short preview that hides a secret: "ab•••wxyz", or "•••" for 8 bytes or fewer.
std::string RedactToken(std::string_view token);

}  // namespace vf::cred

#pragma once
// A component's cookie jar, kept in cookies.json. Thread-safe: the loop, the
// HTTP client, the interface thread and the MCP service share one jar. Every
// method first re-reads the file when another writer replaced it since this
// jar last read or wrote it, so two processes never silently undo each other.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/base/json.h"

namespace vf::bar {

using Time = Clock::time_point;
// The zero time of the file format ("0001-01-01T00:00:00Z"): no expiry.
inline constexpr Time ZeroTime = Time::min();

// Times as the files write them: RFC 3339 in UTC with the fraction needed.
std::string FormatTime(Time t);
[[nodiscard]] Result<Time> ParseTime(std::string_view s);

// Bounds of a jar, checked whenever a cookie is stored: name and value of
// one cookie (refused past it), and names, values, domains and paths of all
// unexpired cookies together (the oldest evicted past it; cookies.json stays
// about the size of storage.json at most).
inline constexpr size_t CookieMaxBytes = 4096;
inline constexpr size_t CookieJarMaxBytes = 1 << 20;

struct StoredCookie {
  std::string Name;
  std::string Value;
  std::string Domain;  // lower case; a leading "." marks a domain cookie
  std::string Path;
  Time Expires = ZeroTime;
  bool Secure = false;
  bool HttpOnly = false;
  std::string SameSite;
  Time Updated = ZeroTime;

  Json toJson() const;
  static Result<StoredCookie> fromJson(const Json& j);
  bool operator==(const StoredCookie&) const = default;
};

// One cookie of a response, as a Set-Cookie header gives it.
struct ResponseCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  std::optional<Time> Expires;
  std::optional<int64_t> MaxAge;  // present when the attribute was given
  bool Secure = false;
  bool HttpOnly = false;
  std::string SameSite;  // as written
};
// Reads one Set-Cookie header value; nullopt when it holds no name=value pair.
std::optional<ResponseCookie> ParseSetCookie(std::string_view header);

// The domain a cookie set on host is stored under, given its Domain
// attribute: host (host-only) without one; "." and the domain for host or a
// domain above it, except that a public suffix is never a cookie's domain,
// so one that names the host itself keeps it host-only; nullopt (the cookie
// is refused) for any other domain. host is lower case.
std::optional<std::string> CookieDomainFor(std::string_view host, std::string_view domainAttr);

struct CookiePair {
  std::string Name;
  std::string Value;
  bool operator==(const CookiePair&) const = default;
};

class CookieJar {
 public:
  // Binds to path ("" = memory only) and loads it; a load error makes no jar.
  static Result<std::unique_ptr<CookieJar>> New(std::string path, const Clock& clock = SystemClock());
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Re-reads the file; on error the jar keeps its cookies.
  Result<void> Reload();
  // An in-memory copy of the unexpired cookies, in List order.
  std::unique_ptr<CookieJar> CloneInMemory();

  // Stores the cookies of a response to url; file errors are dropped.
  void SetCookies(std::string_view url, const std::vector<ResponseCookie>& cookies);
  // The cookies to send to url, longest path first.
  std::vector<CookiePair> Cookies(std::string_view url);
  // "a=1; b=2" for url, "" when nothing matches.
  std::string HeaderFor(std::string_view url);
  // Unexpired cookies sorted by domain, path, name.
  std::vector<StoredCookie> List();
  size_t Count();

  Result<void> Set(StoredCookie c);
  Result<size_t> SetHeader(std::string_view url, std::string_view header);
  struct CurlImport {
    std::string URL;
    size_t Count = 0;
  };
  // On error the URL may still be set (a command without cookies).
  Result<CurlImport> ImportCurl(std::string_view command, std::string* urlOut = nullptr);
  Result<size_t> Delete(std::string_view domain, std::string_view name, std::string_view path);
  Result<size_t> DeleteForHost(std::string_view host, std::string_view name);
  Result<void> Clear(std::string_view domain);
  // From now on a change reaches the file only while held() says its holder
  // still holds the id; else it fails with ErrHolderGone. Set before use.
  void GuardWrites(std::function<bool()> held) { held_ = std::move(held); }

 private:
  CookieJar(std::string path, const Clock& clock) : path_(std::move(path)), clock_(clock) {}
  // Reloads when the file is not the one last read or written.
  void syncWithDisk();
  Result<void> reloadFile();
  // Adds or replaces, then evicts the oldest cookies past the byte bound; a
  // cookie past its own size bound is refused, changing nothing.
  Result<void> upsertLocked(StoredCookie c, Time now);
  bool removeLocked(std::string_view domain, std::string_view name, std::string_view path);
  void pruneAndCapLocked(Time now);
  Result<void> saveLocked();

  const std::string path_;
  const Clock& clock_;
  std::shared_mutex mu_;  // guards cookies_, cleared_ and diskID_
  std::vector<StoredCookie> cookies_;
  bool cleared_ = false;  // emptied by a full clear: the file writes null
  std::optional<files::FileID> diskID_;
  std::function<bool()> held_;
};

// Shortens a secret-looking value for display: "ab…ij (10 chars)".
std::string MaskValue(std::string_view v);

}  // namespace vf::bar

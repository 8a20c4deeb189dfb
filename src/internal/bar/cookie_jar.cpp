/*
 * Keeps a component's cookies in a vector ordered by first storing, backed by a JSON file. A
 * Set-Cookie header becomes a ResponseCookie, which SetCookies resolves against the response URL
 * into a StoredCookie; Set, SetHeader and ImportCurl store cookies without a response. Both routes
 * pass through upsertLocked, pruneAndCapLocked and saveLocked, in that order. Public operations
 * call syncWithDisk before they take mu_, because a reload takes that lock itself; methods ending
 * in Locked expect the caller to hold it exclusively. Cookies picks what matches a URL, and
 * HeaderFor joins the result.
 */
#include "internal/bar/cookie_jar.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "internal/bar/bar_internal.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/feed/feed.h"
#include "internal/net/public_suffix.h"
#include "internal/net/url.h"

namespace vf::bar {

using namespace vf::text;
namespace {

// Count bound, applied by pruneAndCapLocked after expired cookies are gone; the byte bound is
// enforced separately in upsertLocked.
constexpr size_t maxCookies = 512;

// ZeroTime is the clock's minimum, so without the first test a cookie with no expiry would count
// as long expired. A cookie whose Expires equals now is already expired.
bool expired(const StoredCookie& c, Time now) { return c.Expires != ZeroTime && c.Expires <= now; }

// Expects host in lower case; the stored domain is lowered here. "h.test" matches that host alone,
// while ".h.test" matches "h.test" and "sub.h.test". The dot stays in the suffix test, so
// "xh.test" does not match.
bool cookieMatchesHost(std::string_view rawDomain, std::string_view host) {
  std::string domain = ToLower(rawDomain);
  if (!domain.starts_with('.')) return domain == host;
  return host == std::string_view(domain).substr(1) || host.ends_with(domain);
}

// Prefix match that must end on a segment boundary: cookie path "/api" covers "/api" and "/api/x"
// but not "/apix".
bool pathMatches(std::string_view p, std::string_view c) {
  if (c.empty() || c == "/" || c == p) return true;
  if (!p.starts_with(c)) return false;
  // In range: p starts with c and differs from it, so p is longer.
  return c.back() == '/' || p[c.size()] == '/';
}

// The request path up to, but without, its last slash: "/a/b/c" gives "/a/b", while "/a" gives
// "/".
std::string defaultPath(std::string_view p) {
  if (p.empty() || p.front() != '/') return "/";
  size_t i = p.rfind('/');
  return i == 0 ? "/" : std::string(p.substr(0, i));
}

// Removes one leading dot at most, so "h.test" and ".h.test" compare equal afterwards.
std::string stripDot(std::string_view d) {
  d = TrimSpace(d);
  if (d.starts_with('.')) d.remove_prefix(1);
  return ToLower(d);
}

// Normalizes the case of the three known values; anything else is stored as an empty string.
std::string sameSiteOf(std::string_view s) {
  if (EqualFold(s, "lax")) return "Lax";
  if (EqualFold(s, "strict")) return "Strict";
  if (EqualFold(s, "none")) return "None";
  return "";
}

struct ParsedURL {
  std::string scheme, host, path;
};
// Lowers scheme and host so that later comparisons can be exact; the path keeps its case. A URL
// without a host is treated like one that does not parse.
std::optional<ParsedURL> hostOf(std::string_view raw) {
  auto u = net::ParseURL(raw);
  if (!u) return std::nullopt;
  ParsedURL p{ToLower(u->Scheme), ToLower(u->Hostname()), u->Path};
  if (p.host.empty()) return std::nullopt;
  return p;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Division truncates toward zero; subtracting 399 first makes negative years round down to their
  // 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Check with 1970-01-01: the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A time from seconds since the epoch, clamped to what the clock holds rather
// than wrapped: servers write "31 Dec 9999" for never, and a time written as
// the last one the clock holds must read back as that time.
Time clampedTime(int64_t secs, int64_t nanos = 0) {
  using std::chrono::seconds;
  // One whole second is given up at each end, so adding a fraction below a second to an accepted
  // value cannot overflow.
  constexpr int64_t lo = std::chrono::duration_cast<seconds>(Time::min().time_since_epoch()).count() + 1;
  constexpr int64_t hi = std::chrono::duration_cast<seconds>(Time::max().time_since_epoch()).count() - 1;
  if (secs < lo) return Time::min();
  if (secs > hi) return Time::max();
  return Time(std::chrono::duration_cast<Time::duration>(seconds(secs) + std::chrono::nanoseconds(nanos)));
}

std::optional<Time> httpDate(std::string_view s) {
  std::tm tm{};
  std::string text(TrimSpace(s));
  // strptime succeeds without reading the whole text, so a trailing "GMT" is left unread and the
  // fields are taken as UTC. The four-digit forms come first; otherwise %y would take just "20"
  // from "2015".
  for (const char* f : {"%a, %d %b %Y %H:%M:%S", "%a, %d-%b-%Y %H:%M:%S", "%a, %d-%b-%y %H:%M:%S",
                        "%A, %d-%b-%y %H:%M:%S"}) {
    // A failed attempt may have filled some fields; they must not leak into the next one.
    tm = {};
    if (strptime(text.c_str(), f, &tm)) {
      // The four-digit form also reads "01-Jan-30" as the year 30: two digits
      // mean 1970 to 2069.
      int64_t year = int64_t{tm.tm_year} + 1900;
      if (year >= 0 && year < 100) year += year < 70 ? 2000 : 1900;
      int64_t days = daysFromCivil(year, tm.tm_mon + 1, tm.tm_mday);
      return clampedTime(days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    }
  }
  return std::nullopt;
}

}  // namespace

// ZeroTime gets its fixed text first, since converting it would print the clock's real minimum, a
// date in 1677.
std::string FormatTime(Time t) {
  if (t == ZeroTime) return "0001-01-01T00:00:00Z";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns / 1'000'000'000;
  int64_t frac = ns % 1'000'000'000;
  // The remainder is negative before 1970, so one second is borrowed: -0.5 s splits into 0 and
  // -500000000, then becomes second -1 with 500000000 ns, printed as 23:59:59.5.
  if (frac < 0) frac += 1'000'000'000, secs -= 1;
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  // Trailing zeros are dropped, so 500000000 prints as ".5". A nonzero fraction guarantees that
  // the loop stops at a digit.
  if (frac) {
    char f[16];
    std::snprintf(f, sizeof f, ".%09lld", static_cast<long long>(frac));
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  return out + "Z";
}

// Reads a fixed-width date and time, an optional fraction and a required zone, then converts to
// UTC. Dates outside the clock's range are clamped by clampedTime, not refused.
Result<Time> ParseTime(std::string_view s) {
  auto bad = [&] { return Errorf("parsing time %q: not RFC 3339", s); };
  int y, mo, d, h, mi, sec, n = 0;
  std::string text(s);
  // %n stores how many characters were read. Requiring 19 rejects shortened fields such as
  // "2024-1-1T..." and makes the substr(19) below valid.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &n) != 6 ||
      n != 19)
    return bad();
  std::string_view rest = std::string_view(s).substr(19);
  int64_t frac = 0;
  if (rest.starts_with('.')) {
    size_t i = 1;
    // Weight of the first fraction digit in nanoseconds: ".5" adds 500000000. After nine digits it
    // reaches 0, so further digits are consumed without effect.
    int64_t scale = 100'000'000;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      frac += (rest[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == 1) return bad();
    rest.remove_prefix(i);
  }
  int64_t offset = 0;
  if (rest == "Z" || rest == "z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    int oh = 0, om = 0;
    if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &oh, &om) != 2) return bad();
    // The offset is subtracted below: midnight at "+01:00" gives 3600 and becomes 23:00 UTC of the
    // previous day.
    offset = (oh * 3600 + om * 60) * (rest[0] == '-' ? -1 : 1);
  } else {
    return bad();
  }
  if (y == 1 && mo == 1 && d == 1 && h == 0 && mi == 0 && sec == 0 && frac == 0 && offset == 0)
    return ZeroTime;
  return clampedTime(daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec - offset, frac);
}

Json StoredCookie::toJson() const {
  return json::Writer()
      .Put("name", Name)
      .Put("value", Value)
      .Put("domain", Domain)
      .PutOmitEmpty("path", Path)
      .Put("expires", FormatTime(Expires))
      .PutOmitEmpty("secure", Secure)
      .PutOmitEmpty("httpOnly", HttpOnly)
      .PutOmitEmpty("sameSite", SameSite)
      .Put("updated", FormatTime(Updated))
      .Done();
}

// A missing key leaves its member at the default, so a record without "expires" has no expiry and
// one without "secure" is not secure. The first error ends the read.
Result<StoredCookie> StoredCookie::fromJson(const Json& j) {
  VF_TRY(json::WantObject(j, "Go value of type bar.StoredCookie"));
  StoredCookie c;
  auto str = [&](std::string_view key, std::string& out) -> Result<void> {
    if (const Json* v = json::Field(j, key)) return json::Decode(*v, out, "StoredCookie." + std::string(key));
    return Ok();
  };
  auto boolean = [&](std::string_view key, bool& out) -> Result<void> {
    if (const Json* v = json::Field(j, key)) return json::Decode(*v, out, "StoredCookie." + std::string(key));
    return Ok();
  };
  auto time = [&](std::string_view key, Time& out) -> Result<void> {
    std::string text;
    VF_TRY(str(key, text));
    // Covers both a missing key and an empty string: out keeps ZeroTime.
    if (text.empty()) return Ok();
    out = VF_TRY(ParseTime(text));
    return Ok();
  };
  VF_TRY(str("name", c.Name));
  VF_TRY(str("value", c.Value));
  VF_TRY(str("domain", c.Domain));
  VF_TRY(str("path", c.Path));
  VF_TRY(time("expires", c.Expires));
  VF_TRY(boolean("secure", c.Secure));
  VF_TRY(boolean("httpOnly", c.HttpOnly));
  VF_TRY(str("sameSite", c.SameSite));
  VF_TRY(time("updated", c.Updated));
  return c;
}

std::optional<ResponseCookie> ParseSetCookie(std::string_view header) {
  std::vector<std::string_view> parts = Split(header, ";");
  std::string_view first = TrimSpace(parts[0]);
  // Splits at the first "=", so the value may contain more of them.
  size_t eq = first.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  ResponseCookie c;
  c.Name = Trimmed(first.substr(0, eq));
  c.Value = Trimmed(first.substr(eq + 1));
  // The length test keeps a lone quote, which is both first and last character, from being
  // stripped as a pair.
  if (c.Value.size() >= 2 && c.Value.front() == '"' && c.Value.back() == '"')
    c.Value = c.Value.substr(1, c.Value.size() - 2);
  if (c.Name.empty()) return std::nullopt;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view a = TrimSpace(parts[i]);
    size_t e = a.find('=');
    // Without "=", e is npos and substr takes the whole piece, so flags like Secure reach the same
    // comparison as attributes with values.
    std::string key = ToLower(TrimSpace(a.substr(0, e)));
    std::string_view val = e == std::string_view::npos ? "" : TrimSpace(a.substr(e + 1));
    if (key == "domain") {
      c.Domain = val;
    } else if (key == "path") {
      c.Path = val;
    } else if (key == "expires") {
      // An unreadable date leaves Expires unset, which SetCookies treats as no expiry. It also
      // replaces a date from an earlier Expires attribute.
      c.Expires = httpDate(val);
    } else if (key == "max-age") {
      int64_t n = 0;
      auto [p, ec] = std::from_chars(val.data(), val.data() + val.size(), n);
      // The whole value must be a number that fits: "60s" or an overflowing one is ignored,
      // leaving Expires to decide.
      if (ec == std::errc() && p == val.data() + val.size() && !val.empty()) c.MaxAge = n;
    } else if (key == "secure") {
      c.Secure = true;
    } else if (key == "httponly") {
      c.HttpOnly = true;
    } else if (key == "samesite") {
      c.SameSite = val;
    }
  }
  return c;
}

// The constructor is private, so make_unique cannot be used. The jar holds the clock by reference;
// the clock must outlive it.
Result<std::unique_ptr<CookieJar>> CookieJar::New(std::string path, const Clock& clock) {
  std::unique_ptr<CookieJar> jar(new CookieJar(std::move(path), clock));
  VF_TRY(jar->Reload());
  return jar;
}

Result<void> CookieJar::Reload() { return reloadFile(); }

// Reads and decodes into locals and takes the lock just for the swap, so any failure leaves
// cookies_, cleared_ and diskID_ untouched. The caller must not hold mu_.
Result<void> CookieJar::reloadFile() {
  if (path_.empty()) return Ok();
  StateFile f = VF_TRY(readStateFile(path_));
  std::vector<StoredCookie> loaded;
  // Stays true when the file gives no list or a null one. It ends up in cleared_, so saving a
  // still empty jar writes null again rather than [].
  bool null = true;
  if (!f.text.empty()) {
    Json j = VF_TRY(json::Parse(f.text));
    const Json* list = &j;
    // A bare array of cookies is accepted as well as an object with a "cookies" key.
    if (!TrimSpace(f.text).starts_with('[')) {
      VF_TRY(json::WantObject(j, "Go value of type bar.cookieFile"));
      list = j.is_object() ? json::Field(j, "cookies") : nullptr;
    }
    if (list && !list->is_null()) {
      VF_TRY(json::Decode(*list, loaded, "cookieFile.cookies"));
      null = false;
    }
  }
  const Time now = clock_.Now();
  std::erase_if(loaded, [&](const StoredCookie& c) { return expired(c, now); });
  std::unique_lock lock(mu_);
  cookies_ = std::move(loaded);
  cleared_ = null;
  diskID_ = f.id;
  return Ok();
}

// Call without holding mu_: the shared lock here covers just the copy of the ID and is released
// before reloadFile takes the exclusive one.
void CookieJar::syncWithDisk() {
  if (path_.empty()) return;
  std::optional<files::FileID> known;
  {
    std::shared_lock lock(mu_);
    known = diskID_;
  }
  // A failed reload is dropped and the jar goes on with the cookies in memory. diskID_ is
  // unchanged then, so the next call compares against the same ID.
  if (stateFileChanged(path_, known)) (void)reloadFile();
}

std::optional<std::string> CookieDomainFor(std::string_view host, std::string_view domainAttr) {
  if (TrimSpace(domainAttr).empty()) return std::string(host);
  const std::string d = stripDot(domainAttr);
  // A lone "." ends up here and is refused, whereas a blank attribute gave a host-only cookie
  // above.
  if (d.empty()) return std::nullopt;
  // For "github.io", the host "github.io" gets a host-only cookie and "me.github.io" is refused;
  // otherwise every site under the suffix would share it.
  if (net::IsPublicSuffix(d)) {
    if (d == host) return std::string(host);
    return std::nullopt;
  }
  // The added dot demands a label boundary: "a.example.com" is inside "example.com",
  // "badexample.com" is not.
  if (d == host || host.ends_with("." + d)) return "." + d;
  return std::nullopt;
}

// The copy runs on the system clock, not this jar's. As List sorts, eviction in the copy follows
// domain, path and name order instead of the order of storing.
std::unique_ptr<CookieJar> CookieJar::CloneInMemory() {
  std::unique_ptr<CookieJar> out(new CookieJar("", SystemClock()));
  out->cookies_ = List();
  out->cleared_ = out->cookies_.empty();
  return out;
}

// Both size checks come before the first change, so a refused cookie leaves the jar as it was. The
// caller holds mu_ exclusively and follows with pruneAndCapLocked, which removes the expired
// cookies this method merely skips.
Result<void> CookieJar::upsertLocked(StoredCookie c, Time now) {
  if (c.Name.size() + c.Value.size() > CookieMaxBytes)
    return Errorf("cookie size limit (%d) exceeded", CookieMaxBytes);
  // Domain, path and name identify a cookie; storing the same three replaces the old value.
  auto same = [&](const StoredCookie& old) {
    return EqualFold(old.Domain, c.Domain) && old.Path == c.Path && old.Name == c.Name;
  };
  auto bytes = [](const StoredCookie& k) { return k.Name.size() + k.Value.size() + k.Domain.size() + k.Path.size(); };
  if (bytes(c) > CookieJarMaxBytes) return Errorf("cookie jar byte limit (%d) exceeded", CookieJarMaxBytes);
  cleared_ = false;
  auto at = std::find_if(cookies_.begin(), cookies_.end(), same);
  if (at != cookies_.end()) {
    *at = std::move(c);  // keeps its place
  } else {
    cookies_.push_back(std::move(c));
    at = cookies_.end() - 1;
  }
  // Eviction below works by index and marks entries before moving any, so this position stays
  // valid throughout.
  const size_t kept = static_cast<size_t>(at - cookies_.begin());
  // Past the byte bound the cookies stored first go first, as past the count
  // bound; the one just stored stays. A jar read above the bound from an
  // older file comes back under it here.
  size_t total = 0;
  for (const StoredCookie& k : cookies_)
    if (!expired(k, now)) total += bytes(k);
  std::vector<bool> evicted(cookies_.size(), false);
  // Example at the bound of 1048576: cookie 0 was just refreshed, the total is 1050775 and cookie
  // 1 weighs 4009. Cookie 0 is passed over, cookie 1 goes, and 1046766 ends the loop. The new
  // cookie was checked to fit alone, so evicting the others is enough.
  for (size_t i = 0; i < cookies_.size() && total > CookieJarMaxBytes; ++i) {
    if (i == kept || expired(cookies_[i], now)) continue;
    evicted[i] = true;
    total -= bytes(cookies_[i]);
  }
  size_t left = 0;
  // Closes the gaps in one pass and keeps the order, on which later evictions depend. The index
  // test avoids moving an element onto itself.
  for (size_t j = 0; j < cookies_.size(); ++j) {
    if (evicted[j]) continue;
    if (left != j) cookies_[left] = std::move(cookies_[j]);
    ++left;
  }
  cookies_.resize(left);
  return Ok();
}

bool CookieJar::removeLocked(std::string_view domain, std::string_view name, std::string_view path) {
  return std::erase_if(cookies_, [&](const StoredCookie& c) {
           return EqualFold(c.Domain, domain) && c.Path == path && c.Name == name;
         }) > 0;
}

// Expired cookies go first so that they do not use up places under the cap. Then the front is cut:
// of 513 live cookies the first is dropped.
void CookieJar::pruneAndCapLocked(Time now) {
  std::erase_if(cookies_, [&](const StoredCookie& c) { return expired(c, now); });
  if (cookies_.size() > maxCookies)
    cookies_.erase(cookies_.begin(), cookies_.end() - static_cast<ptrdiff_t>(maxCookies));
}

// Callers change cookies_ before saving, so after an error here the change is in memory but not in
// the file.
Result<void> CookieJar::saveLocked() {
  if (path_.empty()) return Ok();
  if (held_ && !held_()) return ErrHolderGone;
  Json list = Json::array();
  for (const StoredCookie& c : cookies_) list.push_back(c.toJson());
  // An empty jar is written as null after a full clear or a load without a list, and as [] when
  // removals emptied it.
  if (cookies_.empty() && cleared_) list = nullptr;
  Json doc = Json::object();
  doc["cookies"] = std::move(list);
  auto id = writeStateFile(path_, json::DumpIndent(doc) + "\n");
  if (!id) return id.error();
  // Remembering the ID of our own write keeps syncWithDisk from reading it back as a foreign
  // change.
  diskID_ = *id;
  return Ok();
}

void CookieJar::SetCookies(std::string_view url, const std::vector<ResponseCookie>& cookies) {
  if (cookies.empty()) return;
  auto u = hostOf(url);
  if (!u) return;
  syncWithDisk();
  const Time now = clock_.Now();
  std::unique_lock lock(mu_);
  bool changed = false;
  for (const ResponseCookie& rc : cookies) {
    std::string name = Trimmed(rc.Name);
    if (name.empty()) continue;
    const std::optional<std::string> dom = CookieDomainFor(u->host, rc.Domain);
    if (!dom) continue;
    const std::string& domain = *dom;
    // A Path that does not start with "/" is ignored in favour of the URL's directory: "/x/y"
    // gives "/x".
    std::string path = !rc.Path.empty() && rc.Path.front() == '/' ? rc.Path : defaultPath(u->path);
    Time expires = ZeroTime;
    // Max-Age takes precedence; Expires is looked at just when Max-Age is absent.
    if (rc.MaxAge) {
      // Zero or less is a request to delete the stored cookie with the same domain, path and name.
      if (*rc.MaxAge <= 0) {
        changed |= removeLocked(domain, rc.Name, path);
        continue;
      }
      // The cap of 36500 days keeps a huge Max-Age from overflowing the sum.
      expires = now + std::chrono::seconds(std::min<int64_t>(*rc.MaxAge, 100LL * 365 * 86400));
    } else if (rc.Expires) {
      if (*rc.Expires <= now) {
        changed |= removeLocked(domain, rc.Name, path);
        continue;
      }
      expires = *rc.Expires;
    }
    // A cookie past the size bounds is not kept, as a browser drops it.
    changed |= upsertLocked(StoredCookie{rc.Name, rc.Value, domain, path, expires, rc.Secure, rc.HttpOnly,
                                         sameSiteOf(rc.SameSite), now},
                            now)
                   .has_value();
  }
  // Skips the file write when every cookie was refused or had nothing to remove; otherwise one
  // save covers the whole response.
  if (!changed) return;
  pruneAndCapLocked(now);
  (void)saveLocked();
}

std::vector<CookiePair> CookieJar::Cookies(std::string_view url) {
  auto u = hostOf(url);
  if (!u) return {};
  syncWithDisk();
  const std::string path = u->path.empty() ? "/" : u->path;
  const bool https = u->scheme == "https";
  const Time now = clock_.Now();
  // Points into cookies_, so the shared lock below must be held until the pairs are copied out.
  std::vector<const StoredCookie*> sel;
  std::shared_lock lock(mu_);
  for (const StoredCookie& c : cookies_) {
    if (expired(c, now) || (c.Secure && !https)) continue;
    if (!cookieMatchesHost(c.Domain, u->host) || !pathMatches(path, c.Path)) continue;
    sel.push_back(&c);
  }
  // Longer paths come first, then names in byte order. Being stable, the sort leaves cookies equal
  // in both, such as one name on two domains, in stored order.
  std::stable_sort(sel.begin(), sel.end(), [](const StoredCookie* a, const StoredCookie* b) {
    if (a->Path.size() != b->Path.size()) return a->Path.size() > b->Path.size();
    return a->Name < b->Name;
  });
  std::vector<CookiePair> out;
  for (const StoredCookie* c : sel) out.push_back({c->Name, c->Value});
  return out;
}

std::string CookieJar::HeaderFor(std::string_view url) {
  std::string out;
  for (const CookiePair& p : Cookies(url)) {
    if (!out.empty()) out += "; ";
    out += p.Name + "=" + p.Value;
  }
  return out;
}

// Returns copies, so callers need no lock, and sorting happens after the lock is released.
std::vector<StoredCookie> CookieJar::List() {
  syncWithDisk();
  const Time now = clock_.Now();
  std::vector<StoredCookie> out;
  {
    std::shared_lock lock(mu_);
    for (const StoredCookie& c : cookies_)
      if (!expired(c, now)) out.push_back(c);
  }
  std::sort(out.begin(), out.end(), [](const StoredCookie& a, const StoredCookie& b) {
    return std::tie(a.Domain, a.Path, a.Name) < std::tie(b.Domain, b.Path, b.Name);
  });
  return out;
}

// Goes through List, so it syncs with the file and leaves out expired cookies, at the cost of a
// copy and a sort.
size_t CookieJar::Count() { return List().size(); }

Result<void> CookieJar::Set(StoredCookie c) {
  c.Name = Trimmed(c.Name);
  c.Domain = ToLower(TrimSpace(c.Domain));
  if (c.Name.empty()) return Error("cookie name cannot be empty");
  if (c.Domain.empty()) return Error("cookie domain cannot be empty");
  if (c.Path.empty() || c.Path.front() != '/') c.Path = "/";
  syncWithDisk();
  const Time now = clock_.Now();
  // Storing an already expired cookie means deleting it. Delete takes mu_ itself, so this must
  // stay ahead of the lock below.
  if (c.Expires != ZeroTime && c.Expires <= now) {
    auto r = Delete(c.Domain, c.Name, c.Path);
    if (!r) return r.error();
    return Ok();
  }
  // Overwrites whatever Updated the caller passed.
  c.Updated = now;
  std::unique_lock lock(mu_);
  VF_TRY(upsertLocked(std::move(c), now));
  pruneAndCapLocked(now);
  return saveLocked();
}

// Takes a request's Cookie header, with or without the "Cookie:" prefix, and stores its pairs as
// host-only cookies for the URL's host. The result counts pairs, so a repeated name counts each
// time.
Result<size_t> CookieJar::SetHeader(std::string_view rawURL, std::string_view header) {
  auto u = net::ParseURL(TrimSpace(rawURL));
  std::string scheme = u ? ToLower(u->Scheme) : "";
  if (!u || (scheme != "http" && scheme != "https") || u->Hostname().empty())
    return Error("需要有效的 http/https 目标地址");
  std::string_view h = TrimSpace(header);
  // The prefix has seven characters; the length test keeps substr(7) within the text.
  if (h.size() > 6 && HasPrefixFold(h, "cookie:")) h = TrimSpace(h.substr(7));
  std::vector<CookiePair> pairs;
  for (std::string_view piece : Split(h, ";")) {
    piece = TrimSpace(piece);
    size_t eq = piece.find('=');
    // Pieces without "=" or without a name are skipped: "a=1; =x; bare; b = 2" yields a and b.
    if (piece.empty() || eq == std::string_view::npos) continue;
    std::string name = Trimmed(piece.substr(0, eq));
    if (name.empty()) continue;
    pairs.push_back({std::move(name), Trimmed(piece.substr(eq + 1))});
  }
  if (pairs.empty()) return Error("没有解析到有效的 Cookie（格式：name=value; name2=value2）");
  const std::string host = ToLower(u->Hostname());
  // Each Set locks and saves by itself, so an error on a later pair leaves the earlier ones
  // stored. The URL's own path is not used; cookies get "/".
  for (CookiePair& p : pairs) {
    StoredCookie c{p.Name, p.Value, host, "/"};
    c.Secure = scheme == "https";
    VF_TRY(Set(std::move(c)));
  }
  return pairs.size();
}

// Stores the command's cookies through Set, one at a time, host-only and with path "/". They come
// from a map, so unlike in SetHeader a repeated name counts once.
Result<CookieJar::CurlImport> CookieJar::ImportCurl(std::string_view command, std::string* urlOut) {
  feed::Request req = VF_TRY(feed::ParseCurl(TrimSpace(command)));
  if (urlOut) *urlOut = req.URL;
  if (req.Cookies.empty())
    return Error("curl 命令中没有找到 Cookie（请确认包含 -b 或 -H 'Cookie: ...'）");
  auto u = net::ParseURL(req.URL);
  if (!u || u->Hostname().empty()) return Error("curl 命令中的 URL 无效");
  const std::string host = ToLower(u->Hostname());
  for (const auto& [name, value] : req.Cookies) {  // std::map: byte order
    StoredCookie c{name, value, host, "/"};
    c.Secure = ToLower(u->Scheme) == "https";
    VF_TRY(Set(std::move(c)));
  }
  return CurlImport{req.URL, req.Cookies.size()};
}

// An empty domain, name or path matches anything, so three empty arguments remove all cookies.
// Nothing is written when nothing matched.
Result<size_t> CookieJar::Delete(std::string_view domain, std::string_view name,
                                 std::string_view path) {
  const std::string a = stripDot(domain);
  syncWithDisk();
  std::unique_lock lock(mu_);
  size_t n = std::erase_if(cookies_, [&](const StoredCookie& c) {
    // The leading dot is ignored: "h.test" and ".H.test" both select cookies stored under "h.test"
    // and ".h.test", but not those of "sub.h.test".
    bool d = a.empty() || EqualFold(c.Domain, domain) || stripDot(c.Domain) == a;
    return d && (name.empty() || c.Name == name) && (path.empty() || c.Path == path);
  });
  if (n == 0) return size_t{0};
  VF_TRY(saveLocked());
  return n;
}

// Selects by the rule used for sending rather than by stored domain: for "a.example.com" it also
// removes cookies of ".example.com". Path and Secure play no part.
Result<size_t> CookieJar::DeleteForHost(std::string_view rawHost, std::string_view name) {
  const std::string host = ToLower(TrimSpace(rawHost));
  syncWithDisk();
  std::unique_lock lock(mu_);
  size_t n = std::erase_if(cookies_, [&](const StoredCookie& c) {
    return cookieMatchesHost(c.Domain, host) && (name.empty() || c.Name == name);
  });
  if (n == 0) return size_t{0};
  VF_TRY(saveLocked());
  return n;
}

Result<void> CookieJar::Clear(std::string_view domain) {
  syncWithDisk();
  std::unique_lock lock(mu_);
  // Just this branch sets cleared_; clearing by domain leaves the flag as it was.
  if (TrimSpace(domain).empty()) {
    cookies_.clear();
    cleared_ = true;
  } else {
    const std::string given(TrimSpace(domain));
    const std::string a = stripDot(domain);
    std::erase_if(cookies_, [&](const StoredCookie& c) {
      return EqualFold(c.Domain, given) || stripDot(c.Domain) == a;
    });
  }
  // Saves even if nothing was removed, unlike Delete, so the file exists after a successful clear
  // of a jar with a path.
  return saveLocked();
}

// Up to six bytes are hidden entirely, length included, since showing four of them would reveal
// most of the value. "abcdefg" becomes "ab…fg (7 chars)"; the count is in bytes.
std::string MaskValue(std::string_view v) {
  if (v.empty()) return "";
  if (v.size() <= 6) return "***";
  return format("%s\u2026%s (%d chars)", v.substr(0, 2), v.substr(v.size() - 2), v.size());
}

}  // namespace vf::bar

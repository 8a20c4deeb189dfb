/*
 * Splits URL text into its parts, writes the parts back as text and resolves references, with one
 * escape/unescape pair doing the percent-coding under an Enc mode. ParseURL cuts off the fragment
 * first, then parse peels off scheme, query and authority in that order and leaves the path. Path
 * holds decoded text, and RawPath the written form only where encoding Path would give something
 * else; setPath sets both together, and escapedPath checks one against the other before it uses
 * RawPath. Query strings pass through the same pair on their way into and out of Values.
 */
#include "internal/net/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "internal/base/format.h"

namespace vf::net {

namespace {

// Which part of a URL a text belongs to; decides what must be escaped.
enum class Enc { Path, PathSegment, Host, Zone, UserPassword, QueryComponent, Fragment };

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs a character that isHex accepts; anything else reaches the last line and gives a
// meaningless number.
unsigned char unhex(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return static_cast<unsigned char>(c - 'A' + 10);
}

// Letters and digits pass in every mode, then come the host rules, then the shared marks. What no
// branch clears is escaped, so a space, '%' and bytes from 0x80 up always are.
bool shouldEscape(unsigned char c, Enc mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (mode == Enc::Host || mode == Enc::Zone) {
    // Sub-delims may appear in a reg-name; ":" and "[]" because the host
    // keeps its port and IPv6 brackets; "<>\"" because a host cannot
    // %-encode ASCII, so escaping them would make the text unparsable.
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      case ',': case ';': case '=': case ':': case '[': case ']': case '<': case '>': case '"':
        return false;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      switch (mode) {
        case Enc::Path: return c == '?';
        // A '/' inside a segment must not split it: "a/b" becomes "a%2Fb" here, while Path mode
        // keeps the slash as a separator.
        case Enc::PathSegment: return c == '/' || c == ';' || c == ',' || c == '?';
        case Enc::UserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
        case Enc::QueryComponent: return true;
        case Enc::Fragment: return false;
        // Host and Zone get here only with '/', '?' or '@', which their own switch did not clear;
        // they fall through to the final return and are escaped.
        default: break;
      }
  }
  if (mode == Enc::Fragment) {
    switch (c) {
      case '!': case '(': case ')': case '*':
        return false;
    }
  }
  return true;
}

std::string escape(std::string_view s, Enc mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!shouldEscape(c, mode)) {
      out += ch;
    } else if (c == ' ' && mode == Enc::QueryComponent) {
      // A literal '+' is written as %2B in this mode, so unescape can read every bare '+' as a
      // space.
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Error escapeError(std::string_view s) { return Errorf("invalid URL escape %q", s); }

// Works in two passes. The first checks every escape and host character and is the only one that
// fails; the second may read two characters past each '%' without a bounds check because the first
// proved they are there.
Result<std::string> unescape(std::string_view s, Enc mode) {
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      // For "%41" at i = 0 the test is 2 >= 3, so it goes on; for a cut-off "%4" it is 2 >= 2 and
      // fails.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return escapeError(s.substr(i, 3));
      }
      std::string_view esc = s.substr(i, 3);
      // A host may %-encode only non-ASCII bytes, except "%25" that opens an
      // IPv6 zone.
      if (mode == Enc::Host && unhex(s[i + 1]) < 8 && esc != "%25") return escapeError(esc);
      // A zone may escape a space or whatever a host may hold plainly: %41 ('A') passes, %2F ('/')
      // does not.
      if (mode == Enc::Zone) {
        auto v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
        if (esc != "%25" && v != ' ' && shouldEscape(v, Enc::Host)) return escapeError(esc);
      }
      i += 3;
    } else {
      // Unescaped bytes from 0x80 up are let through; a plain space or '?' in a host is an error.
      if ((mode == Enc::Host || mode == Enc::Zone) && static_cast<unsigned char>(c) < 0x80 &&
          shouldEscape(static_cast<unsigned char>(c), mode)) {
        return Errorf("invalid character %q in host name", s.substr(i, 1));
      }
      ++i;
    }
  }
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && mode == Enc::QueryComponent) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Takes the text from the colon on: "", ":" and ":8080" pass, "8080" and ":80a" do not. Only
// digits are checked, not the number's range.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char b) { return b >= '0' && b <= '9'; });
}

bool validUserinfo(std::string_view s) {
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    // strchr also finds the terminating NUL of its set, so a NUL byte needs the second test to be
    // refused.
    if (!std::strchr("-._:~!$&'()*+,;=%@", c) || c == '\0') return false;
  }
  return true;
}

// True when s is a valid encoding of a path, so it may stand as written.
bool validEncodedPath(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // '%' passes without a look at the digits after it; escapedPath decodes the text next and
    // catches bad ones. Brackets may stand as written, though escape would encode them.
    if (std::strchr("!$&'()*+,;=:@[]%", ch) && ch != '\0') continue;
    if (shouldEscape(c, Enc::Path)) return false;
  }
  return true;
}

// Returns host and port as one decoded string, with IPv6 brackets kept; Hostname and Port take it
// apart later.
Result<std::string> parseHost(std::string_view host) {
  if (host.starts_with('[')) {
    auto i = host.rfind(']');
    if (i == std::string_view::npos) return Error("missing ']' in host");
    std::string_view colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort)) return Errorf("invalid port %q after host", colonPort);
    // "%25" opens an RFC 6874 zone, which may use any escapes it likes.
    auto zone = host.substr(0, i).find("%25");
    if (zone != std::string_view::npos) {
      // "[fe80::1%25en0]:80" is decoded as "[fe80::1", "%en0" and "]:80", so each piece follows
      // its own escape rules.
      std::string h1 = VF_TRY(unescape(host.substr(0, zone), Enc::Host));
      std::string h2 = VF_TRY(unescape(host.substr(zone, i - zone), Enc::Zone));
      std::string h3 = VF_TRY(unescape(host.substr(i), Enc::Host));
      return h1 + h2 + h3;
    }
  } else if (auto i = host.rfind(':'); i != std::string_view::npos) {
    std::string_view colonPort = host.substr(i);
    if (!validOptionalPort(colonPort)) return Errorf("invalid port %q after host", colonPort);
  }
  return unescape(host, Enc::Host);
}

// hasPassword tells "u:@h" from "u@h"; password is empty in both.
struct Authority {
  std::string user, password, host;
  bool hasUser = false, hasPassword = false;
};

Result<Authority> parseAuthority(std::string_view authority) {
  Authority a;
  // The last '@' ends the userinfo, so "a@b@h" has the user "a@b" and the host "h".
  auto at = authority.rfind('@');
  a.host = VF_TRY(parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1)));
  if (at == std::string_view::npos) return a;
  std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return Error("net/url: invalid userinfo");
  a.hasUser = true;
  // The first colon ends the user name: "u:p:q" has the password "p:q".
  auto colon = userinfo.find(':');
  a.user = VF_TRY(unescape(userinfo.substr(0, colon), Enc::UserPassword));
  if (colon != std::string_view::npos) {
    a.password = VF_TRY(unescape(userinfo.substr(colon + 1), Enc::UserPassword));
    a.hasPassword = true;
  }
  return a;
}

// Splits off "scheme:"; an empty scheme when the text does not start with one.
Result<std::pair<std::string_view, std::string_view>> getScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      // A scheme starts with a letter, so "8080/x" has none, which is not an error.
      if (i == 0) return std::pair{std::string_view(), raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Error("missing protocol scheme");
      // Whatever precedes the colon counts, so "localhost:80" yields the scheme "localhost" and
      // the rest "80".
      return std::pair{raw.substr(0, i), raw.substr(i + 1)};
    }
    break;  // not a scheme character: there is no scheme
  }
  return std::pair{std::string_view(), raw};
}

// "/a%2Fb" decodes to "/a/b", which encodes to "/a/b" and not to p, so RawPath keeps the written
// form. "/a%20b" survives the round trip and leaves RawPath empty.
Result<void> setPath(URL& u, std::string_view p) {
  u.Path = VF_TRY(unescape(p, Enc::Path));
  if (escape(u.Path, Enc::Path) == p) {
    u.RawPath.clear();
  } else {
    u.RawPath = std::string(p);
  }
  return Ok();
}

Result<URL> parse(std::string_view raw) {
  if (std::any_of(raw.begin(), raw.end(), [](char c) {
        return static_cast<unsigned char>(c) < ' ' || c == 0x7f;
      })) {
    return Error("net/url: invalid control character in URL");
  }
  URL u;
  // Handled apart because setPath would store a RawPath: escape turns '*' into %2A.
  if (raw == "*") {
    u.Path = "*";
    return u;
  }
  auto [scheme, rest] = VF_TRY(getScheme(raw));
  u.Scheme = std::string(scheme);
  std::transform(u.Scheme.begin(), u.Scheme.end(), u.Scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with('/')) {
    if (!u.Scheme.empty()) {
      // A rootless path after a scheme is opaque (RFC 3986).
      u.Opaque = std::string(rest);
      return u;
    }
    // Guards against malformed schemes like "cache_object:foo/bar".
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return Error("first path segment in URL cannot contain colon");
    }
  }

  if ((!u.Scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (auto slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    Authority a = VF_TRY(parseAuthority(authority));
    u.Host = std::move(a.host);
    u.User = std::move(a.user);
    u.Password = std::move(a.password);
    u.HasPassword = a.hasPassword;
  }
  VF_TRY(setPath(u, rest));
  return u;
}

// The path as written on the wire; "" for an empty path.
std::string escapedPath(const URL& u) {
  // A caller may change Path and leave RawPath behind, so RawPath is used only while it still
  // decodes to Path.
  if (!u.RawPath.empty() && validEncodedPath(u.RawPath)) {
    auto p = unescape(u.RawPath, Enc::Path);
    if (p && *p == u.Path) return u.RawPath;
  }
  if (u.Path == "*") return "*";
  return escape(u.Path, Enc::Path);
}

// Joins ref to base and removes dot segments (RFC 3986 5.2.4).
std::string resolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    auto i = base.rfind('/');
    // Keeps the base up to its last slash: "/a/b" with "c" gives "/a/c". A base without a slash
    // adds nothing.
    full = std::string(base.substr(0, i == std::string_view::npos ? 0 : i + 1));
    full += ref;
  } else {
    full = ref;
  }
  if (full.empty()) return "";

  // dst carries an extra leading slash while an absolute path is processed. "/a/b/../d" grows it
  // to "//a/b", ".." cuts it to "//a", "d" makes it "//a/d", and the end strips one slash. A
  // result that is not empty always starts with '/'.
  std::string dst = "/";
  bool first = true;
  std::string_view remaining = full;
  std::string_view elem;
  bool found = true;
  while (found) {
    auto slash = remaining.find('/');
    found = slash != std::string_view::npos;
    elem = remaining.substr(0, slash);
    remaining = found ? remaining.substr(slash + 1) : std::string_view();
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      std::string str = dst.substr(1);
      auto index = str.rfind('/');
      dst = "/";
      if (index == std::string::npos) {
        // Nothing is left to climb out of, so ".." stops at the root; first keeps the next element
        // from adding a second slash.
        first = true;
      } else {
        dst += str.substr(0, index);
      }
    } else {
      if (!first) dst += '/';
      dst += elem;
      first = false;
    }
  }
  // A final dot segment names a directory: "/a/b/.." gives "/a/", not "/a".
  if (elem == "." || elem == "..") dst += '/';
  if (dst.size() > 1 && dst[1] == '/') dst.erase(0, 1);
  return dst;
}

bool hasUser(const URL& u) { return !u.User.empty() || u.HasPassword; }

}  // namespace

Result<URL> ParseURL(std::string_view raw) {
  // The first '#' ends the URL proper, so a '?' or '/' after it is fragment text and never reaches
  // parse.
  auto hash = raw.find('#');
  std::string_view rest = raw.substr(0, hash);
  auto u = parse(rest);
  if (!u) return Errorf("parse %q: %s", rest, u.error().Message());
  if (hash == std::string_view::npos) return u;
  auto frag = unescape(raw.substr(hash + 1), Enc::Fragment);
  if (!frag) return Errorf("parse %q: %s", raw, frag.error().Message());
  u->Fragment = std::move(*frag);
  return u;
}

std::string URL::Hostname() const {
  std::string_view h = Host;
  auto colon = h.rfind(':');
  // In "[::1]" the last colon is followed by "1]", which is no port, so only the brackets go. A
  // bare "::1" would lose ":1" as a port; IPv6 hosts need their brackets.
  if (colon != std::string_view::npos && validOptionalPort(h.substr(colon))) h = h.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return std::string(h);
}

std::string URL::Port() const {
  auto colon = Host.rfind(':');
  if (colon == std::string::npos) return "";
  std::string_view port = std::string_view(Host).substr(colon);
  if (!validOptionalPort(port)) return "";
  return std::string(port.substr(1));
}

std::string URL::EscapedPath() const {
  std::string p = escapedPath(*this);
  if (p.empty() && !Host.empty()) return "/";
  return p;
}

std::string URL::RequestURI() const {
  std::string result = Opaque;
  if (result.empty()) {
    result = escapedPath(*this);
    // Applies even without a host, unlike in EscapedPath.
    if (result.empty()) result = "/";
  } else if (result.starts_with("//")) {
    // parse never stores an Opaque that starts with a slash, so this form comes from a URL filled
    // in by hand.
    result = Scheme + ":" + result;
  }
  if (!RawQuery.empty()) result += "?" + RawQuery;
  return result;
}

std::string URL::String() const {
  std::string buf;
  if (!Scheme.empty()) {
    buf += Scheme;
    buf += ':';
  }
  if (!Opaque.empty()) {
    buf += Opaque;
  } else {
    if (!Scheme.empty() || !Host.empty() || hasUser(*this)) {
      if (!Host.empty() || !Path.empty() || hasUser(*this)) buf += "//";
      if (hasUser(*this)) {
        buf += escape(User, Enc::UserPassword);
        if (HasPassword) {
          buf += ':';
          buf += escape(Password, Enc::UserPassword);
        }
        buf += '@';
      }
      buf += escape(Host, Enc::Host);
    }
    std::string path = escapedPath(*this);
    if (!path.empty() && path[0] != '/' && !Host.empty()) buf += '/';
    // A relative reference whose first segment has a colon would read as a
    // scheme: "./" keeps it a path.
    if (buf.empty() && path.substr(0, path.find('/')).find(':') != std::string::npos) buf += "./";
    buf += path;
  }
  if (!RawQuery.empty()) {
    buf += '?';
    buf += RawQuery;
  }
  if (!Fragment.empty()) {
    buf += '#';
    buf += escape(Fragment, Enc::Fragment);
  }
  return buf;
}

URL URL::ResolveReference(const URL& ref) const {
  // Starting from a copy, query and fragment are the reference's own unless replaced below.
  URL url = ref;
  if (ref.Scheme.empty()) url.Scheme = Scheme;
  // A reference with its own scheme, host or user takes at most the scheme from this URL; its path
  // only loses its dot segments.
  if (!ref.Scheme.empty() || !ref.Host.empty() || hasUser(ref)) {
    // Our own escaping of a parsed path always parses back.
    (void)setPath(url, resolvePath(escapedPath(ref), ""));
    return url;
  }
  auto clearAuthorityAndPath = [](URL& x) {
    x.User.clear();
    x.Password.clear();
    x.HasPassword = false;
    x.Host.clear();
    x.Path.clear();
    x.RawPath.clear();
  };
  if (!ref.Opaque.empty()) {
    clearAuthorityAndPath(url);
    return url;
  }
  // An empty reference means the same document: "#x" against "/a?q" gives "/a?q#x", while "?r"
  // replaces the query and drops the old fragment.
  if (ref.Path.empty() && ref.RawQuery.empty()) {
    url.RawQuery = RawQuery;
    if (ref.Fragment.empty()) url.Fragment = Fragment;
  }
  // There is no path to join to, so "mailto:x" with "#f" becomes "mailto:x#f".
  if (ref.Path.empty() && !Opaque.empty()) {
    url.Opaque = Opaque;
    clearAuthorityAndPath(url);
    return url;
  }
  url.Host = Host;
  url.User = User;
  url.Password = Password;
  url.HasPassword = HasPassword;
  (void)setPath(url, resolvePath(escapedPath(*this), escapedPath(ref)));
  return url;
}

void Values::Add(std::string_view k, std::string_view v) { m_[std::string(k)].emplace_back(v); }

void Values::Set(std::string_view k, std::string_view v) { m_[std::string(k)] = {std::string(v)}; }

// A missing key and an empty value both give ""; Has tells them apart.
std::string Values::Get(std::string_view k) const {
  auto it = m_.find(std::string(k));
  if (it == m_.end() || it->second.empty()) return "";
  return it->second.front();
}

bool Values::Has(std::string_view k) const { return m_.contains(std::string(k)); }

void Values::Del(std::string_view k) { m_.erase(std::string(k)); }

std::string Values::Encode() const {
  std::string buf;
  for (const auto& [k, vs] : m_) {  // std::map keeps keys sorted
    std::string key = QueryEscape(k);
    for (const auto& v : vs) {
      // Every pair writes at least '=', so buf is empty only before the first one.
      if (!buf.empty()) buf += '&';
      buf += key;
      buf += '=';
      buf += QueryEscape(v);
    }
  }
  return buf;
}

// The scan runs to the end, but the result is all or nothing: after any bad pair the first error
// is returned in place of the values.
Result<Values> ParseQuery(std::string_view query) {
  Values m;
  std::optional<Error> firstErr;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Tested before decoding, so an escaped %3B is still allowed in a value.
    if (pair.find(';') != std::string_view::npos) {
      if (!firstErr) firstErr = Error("invalid semicolon separator in query");
      continue;
    }
    if (pair.empty()) continue;
    // Splits at the first '=': "a=b=c" gives "b=c", and both "a" and "a=" give an empty value.
    auto eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    if (!key) {
      if (!firstErr) firstErr = key.error();
      continue;
    }
    auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!value) {
      if (!firstErr) firstErr = value.error();
      continue;
    }
    m.Add(*key, *value);
  }
  if (firstErr) return *firstErr;
  return m;
}

std::string QueryEscape(std::string_view s) { return escape(s, Enc::QueryComponent); }
Result<std::string> QueryUnescape(std::string_view s) { return unescape(s, Enc::QueryComponent); }
// A space becomes %20 here and '+' stays as it is; only the query pair trades one for the other.
std::string PathEscape(std::string_view s) { return escape(s, Enc::PathSegment); }
Result<std::string> PathUnescape(std::string_view s) { return unescape(s, Enc::PathSegment); }

bool IsLoopbackHost(std::string_view host) {
  if (host.empty()) return false;
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // An IPv4-mapped address is loopback when its IPv4 part is.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace vf::net

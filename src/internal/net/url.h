#pragma once
// URL parsing with the behaviour of Go's net/url where callers rely on it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace vf::net {

struct URL {
  std::string Scheme;  // lower case, no ":"
  std::string User;    // decoded user name, if any
  std::string Password;
  bool HasPassword = false;
  std::string Host;      // host[:port] as written, IPv6 in brackets
  std::string Path;      // decoded path
  std::string RawPath;   // encoded path when it differs from the default encoding
  std::string RawQuery;  // without "?"
  std::string Fragment;  // without "#"
  std::string Opaque;    // "mailto:x" style

  // Host without port and without IPv6 brackets.
  std::string Hostname() const;
  // Port text, or "".
  std::string Port() const;
  // Path with escapes, as it goes on the wire ("/" when empty and a host is set).
  std::string EscapedPath() const;
  // Path?query.
  std::string RequestURI() const;
  std::string String() const;
  bool IsAbs() const { return !Scheme.empty(); }
  // Resolves ref against this URL (RFC 3986).
  URL ResolveReference(const URL& ref) const;
};

Result<URL> ParseURL(std::string_view raw);

// Query values in order of first appearance per key.
class Values {
 public:
  void Add(std::string_view k, std::string_view v);
  void Set(std::string_view k, std::string_view v);
  std::string Get(std::string_view k) const;
  bool Has(std::string_view k) const;
  void Del(std::string_view k);
  // Keys sorted, as Go's Values.Encode.
  std::string Encode() const;
  const std::map<std::string, std::vector<std::string>>& All() const { return m_; }

 private:
  std::map<std::string, std::vector<std::string>> m_;
};

Result<Values> ParseQuery(std::string_view query);
std::string QueryEscape(std::string_view s);
Result<std::string> QueryUnescape(std::string_view s);
std::string PathEscape(std::string_view s);
Result<std::string> PathUnescape(std::string_view s);

// True for "localhost", 127.0.0.0/8 and ::1.
bool IsLoopbackHost(std::string_view host);

}  // namespace vf::net

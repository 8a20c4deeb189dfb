#pragma once
// Feeds: named sources of numbers polled on an interval. This header holds the
// records (Source, Request, Extract, Sample), their validation, the reduction
// of a response to numbers, the process-wide protocol table, and the import of
// a pasted curl command or address text into a Request.
//
// Every function here is safe to call from any thread: the records are values,
// and the protocol table is guarded by a reader-writer lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::net {
struct Request;
}  // namespace vf::net

namespace vf::feed {

struct Policy;  // runner.h

// One request of a feed. Method is used by http and https only.
struct Request {
  std::string Method;
  std::string URL;
  std::map<std::string, std::string> Headers;
  std::map<std::string, std::string> Cookies;
  std::string Body;

  // The scheme a fetch dispatches on: the address up to its first ":", in
  // lower case; empty when there is none.
  std::string Scheme() const;
  // Checks the address against the protocol registered for its scheme.
  [[nodiscard]] Result<void> Validate() const;
  // The HTTP request to send: validated, method upper case, Headers under
  // their canonical names, Cookies as one Cookie header, Body sent with any
  // method. The caller's context bounds it when it is sent.
  [[nodiscard]] Result<net::Request> HTTPRequest() const;

  Json toJson() const;
  static Result<Request> fromJson(const Json& j);
  bool operator==(const Request&) const = default;
};

// How numbers are taken from a response: Kind "json" walks Path, "regex"
// matches Pattern (RE2 syntax).
struct Extract {
  std::string Kind;
  std::string Path;
  std::string Pattern;

  [[nodiscard]] Result<void> Validate() const;
  // A non-empty list of numbers found in the response. Parses or compiles on
  // every call; nothing is cached.
  [[nodiscard]] Result<std::vector<double>> Numbers(std::string_view response) const;

  Json toJson() const;
  static Result<Extract> fromJson(const Json& j);
  bool operator==(const Extract&) const = default;
};

// One reading of a feed: T in Unix milliseconds, Values in extraction order.
struct Sample {
  int64_t T = 0;
  std::vector<double> Values;

  Json toJson() const;
  static Result<Sample> fromJson(const Json& j);
  bool operator==(const Sample&) const = default;
};

// One feed definition, as kept in the application's data file under "feeds".
struct Source {
  std::string ID;
  std::string Name;
  feed::Request Request;
  feed::Extract Extract;
  std::vector<std::string> Names;
  int64_t Every = 0;  // seconds
  std::string Agg;
  std::vector<feed::Request> Fallbacks;
  int64_t Timeout = 0;  // seconds per try; 0: the policy's default
  int64_t Retries = 0;  // extra tries; 0: default, negative: one try only

  // The first failure found, with the texts users see.
  [[nodiscard]] Result<void> Validate() const;
  // The primary request, then the fallbacks in order.
  std::vector<feed::Request> Requests() const;
  // Every, raised to 60 seconds.
  int64_t Interval() const;
  // Display name of value i (from 0): the trimmed name, else "值<i+1>".
  std::string NumberName(size_t i) const;
  // The retry policy of this feed (defined with the runner).
  feed::Policy Policy() const;

  Json toJson() const;
  static Result<Source> fromJson(const Json& j);
  bool operator==(const Source&) const = default;
};

// Whether id matches "^[a-z0-9][a-z0-9-]{1,39}$".
bool ValidID(std::string_view id);

// One request protocol. Implementations keep no mutable state and are called
// from many threads at once.
class Protocol {
 public:
  virtual ~Protocol() = default;
  // The response bytes. Blocks for the exchange; the context ends it.
  virtual Result<std::string> Fetch(const Context& ctx, const feed::Request& req) const = 0;
  // The scheme served, such as "https".
  virtual std::string Scheme() const = 0;
  virtual Result<void> Validate(const feed::Request& req) const = 0;
};

// Stores p in the process-wide table under its lower-case scheme, replacing
// an earlier one. Done at start-up (RegisterBuiltinProtocols in mux.h).
void Register(std::shared_ptr<const Protocol> p);
// Every registered scheme in ascending byte order.
std::vector<std::string> Schemes();

// Turns pasted text into a request: a curl command (first word "curl"), or an
// address of a registered scheme on the first line with an optional body
// under it. The address form is validated; the curl form is not.
[[nodiscard]] Result<feed::Request> ParseRequest(std::string_view text);
// Parses a curl command line as a browser's "Copy as cURL" writes it; a
// leading "curl" is optional. The URL is not validated.
[[nodiscard]] Result<feed::Request> ParseCurl(std::string_view command);

}  // namespace vf::feed

#pragma once
// HTTP over libcurl behind a RoundTripper interface that other layers wrap
// (credentials inject secrets by wrapping the client's transport).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace vf::net {

// Header names are kept in canonical form ("Content-Type"); lookups ignore case.
class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;
  void Add(std::string_view name, std::string_view value);
  // Replaces every value of name.
  void Set(std::string_view name, std::string_view value);
  // The first value, or "".
  std::string Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  void Del(std::string_view name);
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// "content-type" -> "Content-Type", as Go's textproto.CanonicalMIMEHeaderKey.
std::string CanonicalHeaderKey(std::string_view name);

struct Request {
  std::string Method = "GET";
  std::string URL;
  Headers Header;
  std::string Body;
  // Limit for this one attempt (connect to last byte); zero uses the client's.
  std::chrono::milliseconds Timeout{0};
  // Largest body read; a longer body fails with ErrBodyTooLarge. Zero: the client's.
  int64_t MaxBody = 0;
  // Client follows redirects hop by hop (FollowHops), every header but a few
  // that describe the exchange (Accept, Content-Type, User-Agent ...) bound
  // to the request's origin.
  bool FollowRedirects = true;
  // Names of headers built for this URL's origin (values from the vault or a
  // password input, the jar's cookies): FollowHops sends a hop to another
  // origin without them.
  std::vector<std::string> OriginBound;
  // The body carries such a value: FollowHops repeats it only to the same origin.
  bool BodyOriginBound = false;
  // When set, the body goes here piece by piece instead of into
  // Response::Body (MaxBody still counts). Returning false ends the transfer
  // early, which is not an error: what came so far is the body.
  std::function<bool(std::string_view)> BodySink;
};

struct Response {
  int StatusCode = 0;
  std::string Status;  // "200 OK"
  std::string Proto;   // "HTTP/1.1"
  Headers Header;
  std::string Body;
  std::string URL;  // final address after redirects
  bool Redirected = false;  // reached through a hop FollowHops followed
};

inline const Error ErrBodyTooLarge = Sentinel("http: response body too large");

// Sends one request. A response of any status is a success at this level; an
// error means no response: network failures carry ErrorKind::Network,
// cancellation wraps Canceled or DeadlineExceeded. Thread-safe.
class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  virtual Result<Response> RoundTrip(const Context& ctx, const Request& req) = 0;
};

struct ClientOptions {
  std::chrono::milliseconds Timeout{30'000};  // per request, when the request sets none
  int64_t MaxBody = 64 << 20;
  std::string UserAgent = "Vellumfield";
  // Proxies come from http_proxy/https_proxy/all_proxy/no_proxy; loopback
  // addresses never go through a proxy.
  bool UseEnvironmentProxy = true;
};

// The libcurl transport. Blocks the calling thread for the request; safe to use
// from many threads at once (one easy handle per request).
class Client : public RoundTripper {
 public:
  explicit Client(ClientOptions opts = {});
  Result<Response> RoundTrip(const Context& ctx, const Request& req) override;
  // Shorthand for RoundTrip through the transport (which may be wrapped).
  Result<Response> Do(const Context& ctx, const Request& req) { return RoundTrip(ctx, req); }
  const ClientOptions& Options() const { return opts_; }

 private:
  ClientOptions opts_;
  std::string upstream_;  // the test upstream in force when the client was made; "" none
};

// The test hook VELLUMFIELD_TEST_UPSTREAM: a loopback base URL
// ("http://127.0.0.1:PORT") to which every client sends its requests,
// "https://host/path?q" going to "<base>/host/path?q". Read when a client is
// made; any value that is not a loopback http base URL is ignored (and said
// so once on stderr). "" when unset or ignored.
std::string TestUpstream();
// url as the upstream receives it; loopback and non-http URLs unchanged.
std::string ToUpstream(std::string_view base, std::string_view url);

// What FollowHops does around each hop: Before may change or refuse the hop's
// request (an origin gate, a cookie jar), After sees each answer.
struct HopHooks {
  std::function<Result<void>(Request&)> Before;
  std::function<void(const Request&, Response&)> After;
};
inline const Error ErrSecretRedirect = Sentinel("http: a redirect would take a secret body to another origin");
// Sends req through t and follows its redirects one hop at a time (at most
// 10), so the transport decides for every hop by that hop's URL what goes
// with it, as the credential transport does. A hop to another origin
// (scheme, host or port) goes without the OriginBound headers; a 307 or 308
// that would repeat a BodyOriginBound body to another origin ends with
// ErrSecretRedirect. 303, and 301 or 302 after a POST, go on as a GET
// without a body. Blocks; errors as the transport's.
Result<Response> FollowHops(const Context& ctx, RoundTripper& t, Request req, const HopHooks& hooks = {});
// Whether two absolute URLs share scheme, host and effective port.
bool SameOrigin(std::string_view a, std::string_view b);

// A transport that asks gate before every request it sends, so a refusal
// stops each page, fallback, hop and repeat alike: the refusal is that
// request's error and inner sends nothing.
class GatedTransport : public RoundTripper {
 public:
  GatedTransport(std::shared_ptr<RoundTripper> inner, std::function<Result<void>()> gate)
      : inner_(std::move(inner)), gate_(std::move(gate)) {}
  Result<Response> RoundTrip(const Context& ctx, const Request& req) override;

 private:
  std::shared_ptr<RoundTripper> inner_;
  std::function<Result<void>()> gate_;
};

// An error for a non-2xx response: "http <code> <status text>" tagged with
// the status, or Ok for 2xx.
Result<void> CheckStatus(const Response& resp);
// Returns a client transport shared by the process (default options).
std::shared_ptr<Client> DefaultClient();
// Closes the connections that finished requests keep for the next ones (a
// server of this process that stops would otherwise wait for them).
void CloseIdleConnections();

}  // namespace vf::net

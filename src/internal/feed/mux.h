#pragma once
// Fetching a feed request: the built-in protocols (http, https, file, tcp,
// exec), the HTTP fetcher and the Mux that dispatches by scheme and gates
// local programs. Every answer is bounded: 1 MiB for an HTTP body, a file and
// each stream of a program; a TCP answer stops growing once it holds 1 MiB.
//
// Errors tell the retry policy what another try can cure: a failure no retry
// can cure is marked permanent (vf::IsPermanent), an HTTP answer outside 2xx
// carries its status (vf::HTTPStatusOf), network failures keep
// vf::ErrorKind::Network, and the end of a context is Canceled or
// DeadlineExceeded.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/feed/feed.h"
#include "internal/net/http.h"

namespace vf::feed {

inline constexpr size_t MaxResponseBytes = 1 << 20;

// Wrapped by the refusal of local programs while they are not allowed.
inline const Error ErrProtocolDisabled = Sentinel("这个协议没有开启");

// The error of an HTTP answer outside 200..299: "HTTP <status>", tagged with
// the status.
Error HTTPError(int status);

// Anything that turns a request into bytes. Safe from many threads at once.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // Blocks until the answer is read or the context ends.
  virtual Result<std::string> Fetch(const Context& ctx, const feed::Request& req) = 0;
};

// Fetches http and https requests through an HTTP client.
class HTTPFetcher : public Fetcher {
 public:
  // client null: the process's default client, whose only time limit is the
  // context of the try.
  explicit HTTPFetcher(std::shared_ptr<net::RoundTripper> client = nullptr)
      : Client(std::move(client)) {}
  // The body of a 2xx answer, cut to 1 MiB; HTTPError for any other status;
  // "请求失败：%w" when no answer came; an invalid request, marked permanent.
  Result<std::string> Fetch(const Context& ctx, const feed::Request& req) override;

  std::shared_ptr<net::RoundTripper> Client;
};

// Whether local programs may run. Asked afresh on every exec fetch, from any
// thread, so a change of the setting applies to the next try; it must never
// fail nor block. The application answers with its "allowExec" setting.
using AllowExecFunc = std::function<bool()>;

// Dispatches a request by the scheme of its address: http and https through
// HTTP when set, everything else through the registered protocol. An exec
// address is refused, permanently and without starting anything, unless
// AllowExec answers true.
class Mux : public Fetcher {
 public:
  Mux() = default;
  Mux(std::unique_ptr<Fetcher> http, AllowExecFunc allowExec)
      : HTTP(std::move(http)), AllowExec(std::move(allowExec)) {}
  Result<std::string> Fetch(const Context& ctx, const feed::Request& req) override;

  std::unique_ptr<Fetcher> HTTP;  // may be null: the http protocol's own fetch
  AllowExecFunc AllowExec;        // may be empty: counts as no
};

// Registers http, https, file, tcp and exec in the protocol table. Call once at
// start-up before any feed is validated; calling it again is harmless.
void RegisterBuiltinProtocols();

}  // namespace vf::feed

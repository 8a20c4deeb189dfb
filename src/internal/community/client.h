#pragma once
// The client of the community server: a small JSON service where anyone
// lists and downloads approved scripts and signed-in users upload scripts
// for review. A Client holds only its address and HTTP transport, so it is
// cheap to make for every operation.
//
// THREAD SAFETY: read-only after New; every operation blocks for its
// exchange and belongs off the interface thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/net/http.h"

namespace vf::community {

// One entry of the list.
struct Script {
  std::string ID;
  std::string Name;
  std::string Icon;
  std::string Description;
  std::string Author;  // "author_name"
  int64_t Downloads = 0;
  int64_t CreatedAt = 0;

  static Result<Script> fromJson(const Json& j);
};

struct Uploaded {
  std::string ID;
  std::string Message;
};

// Limits of one exchange; tests shorten them.
struct Limits {
  std::chrono::milliseconds request{15'000};  // the HTTP client's, per request
  std::chrono::milliseconds context{20'000};  // the whole exchange
  int64_t maxBody = 4 << 20;                  // longer replies are cut here (read up to the transport's own limit)
};

class Client {
 public:
  // The address is trimmed of white space and of every trailing "/". A null
  // transport uses a client of its own (environment proxies apply).
  static Client New(std::string_view address, Limits limits = {}, std::shared_ptr<net::RoundTripper> http = {});

  const std::string& BaseURL() const { return base_; }
  bool Configured() const { return !base_.empty(); }

  Result<std::vector<Script>> List(const Context& ctx, int limit) const;
  // The body as it came: a share document, a module source or a bundle.
  Result<std::string> Download(const Context& ctx, std::string_view id) const;
  Result<Uploaded> Upload(const Context& ctx, std::string_view token, std::string_view name, std::string_view icon,
                          std::string_view description, std::string_view source) const;
  Result<std::string> Login(const Context& ctx, std::string_view user, std::string_view password) const;
  Result<std::string> Register(const Context& ctx, std::string_view user, std::string_view password) const;
  Result<void> Logout(const Context& ctx, std::string_view token) const;

 private:
  Result<std::string> raw(const Context& ctx, std::string_view method, std::string_view path, const Json* body,
                          std::string_view token) const;
  Result<std::string> auth(const Context& ctx, std::string_view path, std::string_view user,
                           std::string_view password) const;

  std::string base_;
  Limits limits_;
  std::shared_ptr<net::RoundTripper> http_;
};

}  // namespace vf::community

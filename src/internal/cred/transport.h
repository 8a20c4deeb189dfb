#pragma once
// The credential request transport: a RoundTripper that puts the matching
// credential on every request and, when the response shows the credential was
// refused, logs in again once and repeats the request once.

#include <chrono>
#include <memory>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cred/cred.h"
#include "internal/cred/manager.h"
#include "internal/net/http.h"

namespace vf::cred {

// Made by Manager::WrapClient; the fields are fixed once it is in use.
// THREAD SAFETY: RoundTrip may run on many threads at once; records and
// secrets are read afresh from the manager on every attempt.
class AuthTransport : public net::RoundTripper {
 public:
  std::shared_ptr<net::RoundTripper> Base;  // sends the prepared requests
  cred::Manager* Manager = nullptr;         // borrowed; none: requests pass unchanged
  std::vector<Spec> Specs;                  // normalised, in declaration order
  std::chrono::nanoseconds AttemptTimeout{0};      // each attempt, body included (0: 15 s)
  std::chrono::nanoseconds InteractiveTimeout{0};  // a re-login (0: 300 s)
  AcquiredFunc OnAcquired;                         // optional; on the requesting thread
  Consumer Who;                                    // whose credentials these are

  // Sends req with its credential. A refusal that a spec lists for the URL
  // starts one re-login (joining a running one; a refresh pause refuses at
  // once) and a second attempt with the new secret and the same body; the
  // re-login and the second attempt do not end with ctx, only with their
  // own limits. When the re-login fails, the refused response comes back with
  // its body cut to 64 KiB and no error. A body over 2 MiB is never repeated.
  Result<net::Response> RoundTrip(const Context& ctx, const net::Request& req) override;
  // Each attempt is bounded here; callers set no per-request bound of their own.
  bool HandlesPerAttemptTimeout() const { return true; }

 private:
  // The specs Who may use now.
  std::vector<Spec> usable() const;
  Result<net::Response> sendAttempt(const Context& parent, const net::Request& req,
                                    std::chrono::milliseconds callerBound) const;
  // Moves the Set-Cookie lines of the applied credential's cookies into the vault.
  void keepCookies(net::Response& resp, const net::Request& req, const Spec& applied) const;
};

}  // namespace vf::cred

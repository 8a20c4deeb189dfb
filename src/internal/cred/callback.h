#pragma once
// The loopback callback server of a system-browser login: a small HTTP server
// on 127.0.0.1, guarded by a random state, that takes the login's result from
// the site's redirect ("/callback", query or URL fragment) or from the user's
// paste on the hand-off page ("/handoff").
//
// Calling order: StartCallbackServer, open LaunchURL (and offer HandoffURL),
// Wait, Close.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cred/cred.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vf::net {
class LoopbackServer;
}  // namespace vf::net

namespace vf::cred {

class CallbackSession;

// Starts serving one callback login for the credential spec. When ctx ends (it may be
// Context::Background() for none) the login ends with its error and the
// server closes itself. Errors: the random source's, or "cred callback
// listen: ...". Does not block beyond starting the server.
Result<std::unique_ptr<CallbackSession>> StartCallbackServer(const Context& ctx, const Spec& spec);

// THREAD SAFETY: Wait and Close may be called from any thread; the server's
// handlers run on its own threads and deliver through a once-only slot.
class CallbackSession {
 public:
  ~CallbackSession();  // closes and joins its threads
  CallbackSession(const CallbackSession&) = delete;
  CallbackSession& operator=(const CallbackSession&) = delete;

  const cred::Spec Spec;         // normalised
  const std::string State;       // 48 lower-case hex digits
  const std::string CallbackURL;  // http://127.0.0.1:<port>/callback?state=...
  const std::string HandoffURL;   // http://127.0.0.1:<port>/handoff?state=...
  const std::string LaunchURL;    // what the system browser opens

  // Blocks until the login's result arrives or ctx ends (then ctx's error).
  // The result is handed out once: a second Wait only sees ctx end.
  Result<SecretPayload> Wait(const Context& ctx);
  // Shuts the server down (2 s grace) and ends a pending login with "browser
  // authorization closed". Only the first call acts; it returns an error when
  // requests were still running at the end of the grace.
  Result<void> Close();

 private:
  friend Result<std::unique_ptr<CallbackSession>> StartCallbackServer(const Context& ctx, const cred::Spec& spec);

  using Values = std::map<std::string, std::vector<std::string>>;

  // The one result of the login, shared with context hooks that may outlive a wait.
  struct resultSlot {
    std::mutex mu;  // guards everything below
    std::condition_variable cv;
    bool sent = false;
    std::optional<Result<SecretPayload>> result;
  };
  // Wakes the context watcher; shared with the start context's hook.
  struct watchSignal {
    std::mutex mu;  // guards fired
    std::condition_variable_any cv;
    bool fired = false;
  };

  CallbackSession(cred::Spec spec, std::string state, std::string callbackURL, std::string handoffURL,
                  std::string launchURL);

  void finish(Result<SecretPayload> result);
  void handleCallback(const httplib::Request& req, httplib::Response& res);
  void handleHandoff(const httplib::Request& req, httplib::Response& res);
  // A payload found in the values (nullopt: none of the keys carries one), or
  // the import's error.
  Result<std::optional<SecretPayload>> extractPayloadFromValues(const Values& values) const;
  bool validState(std::string_view state) const;

  std::unique_ptr<net::LoopbackServer> srv_;
  std::shared_ptr<resultSlot> res_ = std::make_shared<resultSlot>();
  std::once_flag closeOnce_;
  std::thread stopper_;  // stops the server within Close's grace; joined on destruction
  // The start context watcher (none without a context).
  std::optional<Context> startCtx_;
  uint64_t startHook_ = 0;
  std::shared_ptr<watchSignal> watch_ = std::make_shared<watchSignal>();
  std::jthread watcher_;
};

}  // namespace vf::cred

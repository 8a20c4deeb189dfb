#pragma once
// The MCP service of the windowed app: an HTTP endpoint "/mcp" on a local
// port, guarded by the bearer key of the settings' "mcp" block, started and
// stopped from those settings, with a status line for the settings section.
// The app reaches it through mcpHost; what the tools change reaches the app
// through the reload hook, queued on the interface thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/store/settings.h"

namespace vf::net {
class LoopbackServer;
}  // namespace vf::net

namespace vf::cred {
class Manager;
class SecretBackend;
}  // namespace vf::cred

namespace vf {

// What the service needs of the running app. Empty callbacks are absent
// features. The thread each is called on is noted.
struct mcpHost {
  std::filesystem::path dataDir;
  std::shared_ptr<cred::SecretBackend> secrets;
  // A copy of the stored settings; any thread (the store has its own lock).
  std::function<store::Settings()> settings;
  // Queues fn on the interface thread and returns at once; any thread.
  std::function<void(std::function<void()>)> post;
  // Re-reads what an agent may have changed; interface thread.
  std::function<void()> reloadFromMCP;
  // The connected displays; any thread.
  std::function<std::vector<mcpsvc::DisplayInfo>()> displays;
  // The menu bar payload of an item as shown now, never starting anything;
  // interface thread.
  std::function<mcpsvc::MenuBarPayload(const std::string& id)> liveMenuBar;
  // The live menu bar payload of an item, its instance or run started when
  // it has none; interface thread.
  std::function<mcpsvc::MenuBarPayload(const std::string& id)> menuBarSnapshot;
  // The app's credential manager, or null; any thread.
  std::function<std::shared_ptr<cred::Manager>()> credManager;
};

// The mcpsvc server as the app fills it: read-only flag from the stored
// settings on every call, change notifications queued as reloads, the menu
// bar payloads (the live one to observe, the one that starts the item to act)
// fetched from the interface thread. A payload wait ends when serving ends
// (ctx), so a stopped service never leaves a request blocked.
mcpsvc::Server mcpServerFor(const mcpHost& host, const Context& ctx);

// The running HTTP server of the app (one per app). apply, stop and status
// run on the interface thread; requests are served on the server's threads.
class mcpRunner {
 public:
  mcpRunner() = default;
  ~mcpRunner();  // stops
  mcpRunner(const mcpRunner&) = delete;
  mcpRunner& operator=(const mcpRunner&) = delete;

  // Stops the running server and starts one from block: nothing when it is
  // not enabled, a "no key" note without a key, else a listener on
  // 127.0.0.1 (every interface with lan) at the block's port. A failed
  // listen is kept for the status and not retried. The key counts as it is
  // now; a new key needs another apply.
  void apply(const store::MCPSettings& block, const mcpHost& host);
  // Closes the listener and every open connection; requests still running
  // are told to stop. No-op when stopped.
  void stop();
  // The status line of the settings section for the stored block.
  std::string status(const store::MCPSettings& block);
  // The port the server listens on, or 0.
  int port();

 private:
  // A stopped server whose requests may still run: its threads are joined
  // away from the interface thread, and at the latest by the destructor.
  struct retiring {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread joiner;
  };
  void retireLocked(std::unique_ptr<net::LoopbackServer> srv);

  std::mutex mu_;  // guards the fields below
  std::unique_ptr<net::LoopbackServer> srv_;
  CancelFunc cancel_;  // ends the requests of srv_
  std::string port_;
  std::string err_;
  std::vector<retiring> retiring_;
};

// The app's applyMCP: the runner restarted from the stored settings.
void applyMCP(mcpRunner& runner, const mcpHost& host);

}  // namespace vf

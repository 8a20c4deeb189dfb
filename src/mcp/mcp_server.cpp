#include "mcp/mcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <optional>

#include <httplib.h>

#include "internal/base/format.h"
#include "internal/net/guarded_server.h"
#include "internal/net/server.h"
#include "look/tr.h"

namespace vf {

namespace {

using namespace std::chrono_literals;

// The loopback server binds with SO_REUSEPORT, which would let a second app
// (any program of this user) share the port and its requests instead of
// being refused. So a port that already accepts connections counts as in
// use. Connections the last server left (TIME_WAIT) do not count, so a
// restart on the same port works.
Result<void> portFree(const std::string& addr, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Ok();  // let the listen itself report
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, addr == "0.0.0.0" ? "127.0.0.1" : addr.c_str(), &sa.sin_addr);
  const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  if (taken) return Errorf("listen tcp %s:%d: bind: %s", addr, port, std::strerror(EADDRINUSE));
  return Ok();
}

// A payload hook of the interface thread, called from a request's thread:
// the request waits for the step it queued, or for serving to end.
std::function<mcpsvc::MenuBarPayload(const std::string&)> onInterfaceThread(
    std::function<void(std::function<void()>)> post, std::function<mcpsvc::MenuBarPayload(const std::string&)> fn,
    Context ctx) {
  return [post = std::move(post), fn = std::move(fn), ctx = std::move(ctx)](const std::string& id) {
    struct answer {
      std::mutex mu;  // guards value
      std::condition_variable cv;
      std::optional<mcpsvc::MenuBarPayload> value;
    };
    auto a = std::make_shared<answer>();
    post([a, fn, id] {
      auto v = fn(id);
      std::lock_guard lock(a->mu);
      a->value = std::move(v);
      a->cv.notify_all();
    });
    const uint64_t hook = ctx.OnDone([a] {
      std::lock_guard lock(a->mu);
      a->cv.notify_all();
    });
    std::unique_lock lock(a->mu);
    a->cv.wait(lock, [&] { return a->value.has_value() || ctx.Done(); });
    auto result = a->value ? std::move(*a->value) : mcpsvc::MenuBarPayload{nullptr, false};
    lock.unlock();
    ctx.RemoveHook(hook);
    return result;
  };
}

}  // namespace

mcpsvc::Server mcpServerFor(const mcpHost& host, const Context& ctx) {
  mcpsvc::Server s;
  s.DataDir = host.dataDir;
  s.Secrets = host.secrets;
  if (host.settings) {
    // Read afresh on every call: a change of the flag counts from the next call.
    s.ReadOnly = [settings = host.settings] { return settings().MCP.ReadOnly; };
  }
  s.Observe.Displays = host.displays;
  s.CredManager = host.credManager;
  if (host.post && host.reloadFromMCP) {
    s.Act.OnChange = [post = host.post, reload = host.reloadFromMCP] { post(reload); };
  }
  if (host.post && host.liveMenuBar) s.Observe.LiveMenuBar = onInterfaceThread(host.post, host.liveMenuBar, ctx);
  if (host.post && host.menuBarSnapshot) s.Act.MenuBarSnapshot = onInterfaceThread(host.post, host.menuBarSnapshot, ctx);
  return s;
}

mcpRunner::~mcpRunner() {
  stop();
  std::vector<retiring> rest;
  {
    std::lock_guard lock(mu_);
    rest = std::move(retiring_);
  }
  rest.clear();  // joins
}

void mcpRunner::retireLocked(std::unique_ptr<net::LoopbackServer> srv) {
  std::erase_if(retiring_, [](const retiring& r) { return r.done->load(); });
  if (!srv) return;
  srv->Server().stop();  // the listener closes now; running requests finish on their own
  auto done = std::make_shared<std::atomic<bool>>(false);
  retiring_.push_back({done, std::jthread([s = std::move(srv), done]() mutable {
                         s.reset();
                         done->store(true);
                       })});
}

void mcpRunner::apply(const store::MCPSettings& block, const mcpHost& host) {
  stop();
  std::lock_guard lock(mu_);
  err_.clear();
  if (!block.Enabled) return;
  if (block.Key.empty()) {
    err_ = tr("还没有密钥");
    return;
  }
  const int64_t port = block.PortOrDefault();
  const std::string addr = block.LAN ? "0.0.0.0" : "127.0.0.1";
  if (port < 1 || port > 65535) {
    err_ = format("listen tcp %s:%d: invalid port", addr, port);
    return;
  }

  if (auto probe = portFree(addr, static_cast<int>(port)); !probe) {
    err_ = probe.error().Message();
    return;
  }

  auto [ctx, cancel] = WithCancel(Context::Background());
  // A request's head must arrive whole within 10 s; a worker serves it only
  // then, so clients that send their heads slowly cannot hold the workers.
  auto http = std::make_unique<net::GuardedServer>(net::GuardLimits{.HeadDeadline = 10s});
  http->set_read_timeout(10s);
  mcpServerFor(host, ctx).HTTPHandler(*http, block.Key, ctx, {.LAN = block.LAN, .PublicURL = block.PublicURL});
  auto started = net::LoopbackServer::Start(std::move(http), static_cast<int>(port), addr);
  if (!started) {
    cancel();
    err_ = started.error().Message();
    return;
  }
  srv_ = std::move(*started);
  cancel_ = std::move(cancel);
  port_ = std::to_string(port);
}

void mcpRunner::stop() {
  std::lock_guard lock(mu_);
  // Requests waiting on a login or on the interface thread end now.
  if (cancel_) cancel_();
  cancel_ = nullptr;
  port_.clear();
  retireLocked(std::move(srv_));
}

std::string mcpRunner::status(const store::MCPSettings& block) {
  std::lock_guard lock(mu_);
  if (srv_) {
    if (srv_->Server().is_running()) return tr("正在监听端口 ") + port_;
    // Serving ended on its own: the line must not go on saying it listens.
    err_ = "mcp: the server stopped serving";
    std::fprintf(stderr, "vellumfield: mcp: %s\n", err_.c_str());
    if (cancel_) cancel_();
    cancel_ = nullptr;
    port_.clear();
    retireLocked(std::move(srv_));
  }
  if (!err_.empty()) return tr("没有启动：") + err_;
  if (block.Enabled) return tr("正在启动…");
  return tr("已关闭");
}

int mcpRunner::port() {
  std::lock_guard lock(mu_);
  return port_.empty() ? 0 : std::stoi(port_);
}

void applyMCP(mcpRunner& runner, const mcpHost& host) {
  store::MCPSettings block;
  if (host.settings) block = host.settings().MCP;
  runner.apply(block, host);
}

}  // namespace vf

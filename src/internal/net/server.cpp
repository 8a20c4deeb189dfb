#include "internal/net/server.h"

#include <atomic>
#include <chrono>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "internal/base/format.h"
#include "internal/net/http.h"

namespace vf::net {

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::Start(std::unique_ptr<httplib::Server> server,
                                                              int port, std::string host) {
  if (!server) return Error("net: no server to start");
  // cpp-httplib listens with a backlog of 5: a burst of connects beyond that
  // costs each dropped SYN a one-second retransmit. Keep the listening socket
  // so its backlog can be raised once bound.
  auto listener = std::make_shared<std::atomic<int>>(-1);
  // SO_REUSEADDR only: cpp-httplib's defaults add SO_REUSEPORT, which would let
  // a second process silently share the port instead of failing to bind.
  // TCP_NODELAY, which accepted sockets inherit: cpp-httplib writes a
  // response's head and body apart, and on a kept-alive connection the body
  // would wait for the client's delayed acknowledgement (40 ms).
  server->set_socket_options([listener](socket_t fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    listener->store(fd);
  });
  int bound = -1;
  if (port == 0) {
    bound = server->bind_to_any_port(host);
  } else if (server->bind_to_port(host, port)) {
    bound = port;
  }
  if (bound <= 0) return Errorf("net: listen on %s:%d failed", host, port);
  if (int fd = listener->load(); fd >= 0) ::listen(fd, SOMAXCONN);

  std::unique_ptr<LoopbackServer> s(new LoopbackServer(std::move(server), std::move(host), bound));
  auto ended = std::make_shared<std::atomic<bool>>(false);
  httplib::Server* srv = s->server_.get();
  s->thread_ = std::thread([srv, ended] {
    srv->listen_after_bind();
    ended->store(true);
  });
  // The socket already accepts connections, but stop() is a no-op until the
  // accept loop runs; wait for it so that Stop() can never miss it.
  while (!srv->is_running() && !ended->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!srv->is_running()) {
    s->thread_.join();
    return Errorf("net: serving on %s:%d failed", s->host_, bound);
  }
  return s;
}

LoopbackServer::~LoopbackServer() { Stop(); }

std::string LoopbackServer::BaseURL() const {
  // An IPv6 host needs brackets in a URL.
  if (host_.find(':') != std::string::npos) return format("http://[%s]:%d", host_, port_);
  return format("http://%s:%d", host_, port_);
}

void LoopbackServer::Stop() {
  if (!thread_.joinable()) return;
  // The server's threads serve kept-alive connections until they close or
  // time out (seconds): this process's own idle ones close now.
  CloseIdleConnections();
  server_->stop();
  thread_.join();
}

}  // namespace vf::net

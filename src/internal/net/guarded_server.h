#pragma once
// A cpp-httplib server whose workers serve only requests whose head has
// arrived whole. cpp-httplib hands a connection to a worker at accept and
// limits each read, not the head: a client that sends a header line now and
// then keeps its worker as long as it likes, and a few dozen such clients keep
// them all. Here one thread watches every connection until its head is in,
// with a deadline for the whole head, and bounds the connections one peer may
// keep waiting long. A worker serves one request and hands a kept-alive
// connection back to that thread.
//
// The bounds never close an honest client: a connection counts towards them
// only once it has waited a grace without a whole head, so one just accepted,
// or sending its head at a normal pace, is never the one closed. On loopback
// every local client is one peer, and a burst of calls is not a flood.
//
// A response that carries "Connection: close" closes its connection, so a
// handler may answer without reading the body. The post-routing handler is
// the server's own: do not replace it.

#include <chrono>
#include <cstddef>
#include <memory>

#include <httplib.h>

#include "internal/base/clock.h"

namespace vf::net {

struct GuardLimits {
  // The whole head of a request must arrive within this, counted from accept
  // or, on a kept-alive connection, from the first byte of the request.
  std::chrono::milliseconds HeadDeadline{10000};
  // How long a kept-alive connection waits for its next request.
  std::chrono::milliseconds KeepAliveIdle{5000};
  // Connections one peer address may keep waiting longer than Grace for a
  // head; past it that peer's longest waiting are closed, slow heads before
  // idle kept-alive connections.
  size_t WaitingPerPeer = 16;
  // The same bound over every peer.
  size_t WaitingMax = 512;
  // A head that grows past this without ending closes its connection.
  size_t HeadMaxBytes = 64u << 10;
  // Threads serving requests whose head is in.
  size_t Workers = 8;
  // How long a connection may wait for its head, from accept or from the end
  // of its last answer, before it counts towards the bounds.
  std::chrono::milliseconds Grace{2000};
  // The clock of deadlines and the grace; it must outlive the server (none:
  // a monotonic clock). The server wakes for its own deadlines and on every
  // connection event, not when a fake clock is moved.
  const vf::Clock* Clock = nullptr;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(GuardLimits limits = {});
  ~GuardedServer() override;  // closes every connection and joins the threads
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

 private:
  struct conn;
  struct state;
  // Called by the accept loop: the socket joins the waiting connections.
  bool process_and_close_socket(socket_t sock) override;
  // One request on a connection whose head is buffered; false closes it.
  bool serveOne(conn& c);

  std::unique_ptr<state> st_;
};

}  // namespace vf::net

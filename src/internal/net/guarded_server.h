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
// One bound holds at every moment, counted from accept: the server never
// holds more connections than its share of the process's descriptors, so the
// app's own files always find one. At that bound each new connection closes
// the oldest one still without a whole head (those past the grace first, slow
// heads before idle ones), and while none is left to close the server accepts
// nothing until a worker lets one go.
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
  // At most this many connections are held at once, waiting or served.
  size_t ConnectionsMax = 1024;
  // Descriptors the server leaves to the rest of the process: it holds at most
  // the descriptor limit less these (and ConnectionsMax).
  size_t DescriptorReserve = 256;
  // The descriptor limit; 0 reads the process's soft limit when the server is made.
  size_t DescriptorLimit = 0;
  // The clock of deadlines and the grace; it must outlive the server (none:
  // a monotonic clock). The server wakes for its own deadlines and on every
  // connection event, not when a fake clock is moved.
  const vf::Clock* Clock = nullptr;
};

// The connections a server may hold under limits: ConnectionsMax, or less
// where the descriptor limit less the reserve is smaller (at least 1).
size_t ConnectionBound(const GuardLimits& limits);

// Raises the process's soft limit on open descriptors to its hard limit (at
// most 65536), so a flood of connections runs out of its bound before the
// process runs out of descriptors. Call once at start; failure changes nothing.
void RaiseDescriptorLimit();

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

// The tcp protocol: connect, write the body, read the answer until the peer
// closes or falls silent.

#include "internal/feed/mux.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "internal/base/format.h"
#include "internal/feed/feed_internal.h"
#include "internal/net/url.h"

namespace vf::feed {

namespace {

using steady = std::chrono::steady_clock;

const char* const tcpAddressMsg = "TCP 地址应写成 tcp://主机:端口";

// An eventfd that the context's end makes readable, so that a poll on the
// socket wakes at once. Shared with the context's hook, which may still run
// on the cancelling thread after the exchange has returned.
struct Wake {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~Wake() {
    if (fd >= 0) ::close(fd);
  }
  void signal() const {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
};

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Error netError(std::string_view op, const std::string& addr, std::string_view what) {
  return Error(format("%s tcp %s: %s", op, addr, what)).WithKind(ErrorKind::Network);
}

Error netErrno(std::string_view op, const std::string& addr, int err) {
  return netError(op, addr, std::strerror(err));
}

// A wait cut short by the context's deadline reports the deadline even when
// the poll's own timeout came before the context marked itself done.
bool deadlinePassed(const Context& ctx) {
  auto d = ctx.Deadline();
  return d && steady::now() >= *d;
}

Error ctxError(std::string_view op, const std::string& addr, const Context& ctx) {
  Error why = ctx.Err().value_or(deadlinePassed(ctx) ? DeadlineExceeded : Canceled);
  return Errorf("%s tcp %s: %w", op, addr, why).WithKind(ErrorKind::Network);
}

// A host name lookup that the context can cut short. getaddrinfo cannot be
// interrupted, so it runs on a thread of its own that is left to end by
// itself when the exchange gives up: a name server that drops the query
// holds it 5 s and more per try, which held up quitting.
struct Lookup {
  Wake done;  // readable once the lookup has ended
  std::atomic<bool> ended = false;
  int rc = 0;
  addrinfo* found = nullptr;  // set before ended
  ~Lookup() {
    if (found) ::freeaddrinfo(found);
  }
  void run(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    ended.store(true);
    done.signal();
  }
};

enum class Ready { IO, Done, Timeout, Failed };

// Waits for events on fd, the end of the context (through wake) or until.
Ready waitFor(int fd, short events, const Wake& wake, const Context& ctx,
              std::optional<steady::time_point> until) {
  for (;;) {
    if (ctx.Done()) return Ready::Done;
    int timeoutMs = -1;
    if (until) {
      auto left = *until - steady::now();
      if (left <= steady::duration::zero()) return deadlinePassed(ctx) ? Ready::Done : Ready::Timeout;
      timeoutMs = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[2] = {{fd, events, 0}, {wake.fd, POLLIN, 0}};
    int n = ::poll(fds, 2, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Ready::Failed;
    }
    if (fds[1].revents) return Ready::Done;
    if (n == 0) continue;  // loop re-checks the time left
    return Ready::IO;
  }
}

// The earlier of t and the context's deadline.
steady::time_point capByContext(steady::time_point t, const Context& ctx) {
  if (auto d = ctx.Deadline(); d && *d < t) return *d;
  return t;
}

class tcpProtocol : public Protocol {
 public:
  std::string Scheme() const override { return "tcp"; }
  Result<void> Validate(const Request& req) const override {
    VF_TRY(tcpAddr(req.URL));
    return Ok();
  }
  Result<std::string> Fetch(const Context& ctx, const Request& req) const override {
    return tcpExchange(ctx, req, std::chrono::seconds(5), std::chrono::seconds(2));
  }
};

}  // namespace

std::shared_ptr<const Protocol> newTCPProtocol() { return std::make_shared<tcpProtocol>(); }

Result<std::string> tcpAddr(std::string_view address) {
  auto u = net::ParseURL(address);
  if (!u || u->Scheme != "tcp") return Error(tcpAddressMsg);
  std::string host = u->Hostname();
  std::string port = u->Port();
  if (host.empty() || port.empty()) return Error(tcpAddressMsg);
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

Result<std::string> tcpExchange(const Context& ctx, const Request& req,
                                std::chrono::milliseconds firstByte,
                                std::chrono::milliseconds quiet) {
  auto addr = tcpAddr(req.URL);
  if (!addr) return Permanent(addr.error());
  auto u = net::ParseURL(req.URL);  // parsed above already
  const std::string host = u->Hostname();
  const std::string port = u->Port();

  auto wake = std::make_shared<Wake>();
  if (wake->fd < 0) return netErrno("dial", *addr, errno);
  const uint64_t hook = ctx.OnDone([wake] { wake->signal(); });
  struct Unhook {
    const Context& ctx;
    uint64_t id;
    ~Unhook() { ctx.RemoveHook(id); }
  } unhook{ctx, hook};
  if (ctx.Done()) return ctxError("dial", *addr, ctx);

  auto lookup = std::make_shared<Lookup>();
  if (lookup->done.fd < 0) return netErrno("dial", *addr, errno);
  try {
    std::thread([lookup, host, port] { lookup->run(host, port); }).detach();
  } catch (const std::system_error& e) {
    return netError("dial", *addr, e.what());
  }
  const Ready looked = waitFor(lookup->done.fd, POLLIN, *wake, ctx, std::nullopt);
  if (looked == Ready::Done) return ctxError("dial", *addr, ctx);
  if (looked != Ready::IO || !lookup->ended.load()) return netErrno("dial", *addr, errno);
  if (lookup->rc != 0) return netError("dial", *addr, format("lookup %s: %s", host, gai_strerror(lookup->rc)));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(std::exchange(lookup->found, nullptr), ::freeaddrinfo);

  std::optional<Socket> sock;
  Error lastErr = netError("dial", *addr, "no address");
  for (addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastErr = netErrno("dial", *addr, errno);
      continue;
    }
    Socket s(fd);
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        lastErr = netError("dial", *addr, format("connect: %s", std::strerror(errno)));
        continue;
      }
      Ready r = waitFor(fd, POLLOUT, *wake, ctx, std::nullopt);
      if (r == Ready::Done) return ctxError("dial", *addr, ctx);
      int soErr = 0;
      socklen_t len = sizeof soErr;
      if (r == Ready::Failed || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) {
        soErr = errno;
      }
      if (soErr != 0) {
        lastErr = netError("dial", *addr, format("connect: %s", std::strerror(soErr)));
        continue;
      }
    }
    sock.emplace(s.release());
    break;
  }
  if (!sock) return lastErr;
  const int fd = sock->fd();

  size_t sent = 0;
  while (sent < req.Body.size()) {
    ssize_t n = ::send(fd, req.Body.data() + sent, req.Body.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return netErrno("write", *addr, errno);
    Ready r = waitFor(fd, POLLOUT, *wake, ctx, std::nullopt);
    if (r == Ready::Done) return ctxError("write", *addr, ctx);
    if (r == Ready::Failed) return netErrno("write", *addr, errno);
  }

  std::string buf;
  char chunk[4096];
  for (;;) {
    if (buf.size() >= MaxResponseBytes) return buf;
    auto until = capByContext(steady::now() + (buf.empty() ? firstByte : quiet), ctx);
    Ready r = waitFor(fd, POLLIN, *wake, ctx, until);
    if (r == Ready::Done) return ctxError("read", *addr, ctx);
    if (r == Ready::Failed) return netErrno("read", *addr, errno);
    if (r == Ready::Timeout) {
      if (!buf.empty()) return buf;  // the peer's silence ends the answer
      return netError("read", *addr, "i/o timeout");
    }
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      buf.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return buf;  // the peer closed the stream
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return netErrno("read", *addr, errno);
    }
  }
}

}  // namespace vf::feed

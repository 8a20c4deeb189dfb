#include "internal/net/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace vf::net {

namespace {

// The default clock: monotonic, so that a change of the wall clock moves no
// deadline.
class steadyClock final : public Clock {
 public:
  time_point Now() const override {
    return time_point(std::chrono::duration_cast<time_point::duration>(
        std::chrono::steady_clock::now().time_since_epoch()));
  }
};

const Clock& monotonic() {
  static const steadyClock clock;
  return clock;
}

// Set by the post-routing handler when the response being written closes
// its connection; read by the worker that wrote it.
thread_local bool responseCloses = false;

// Waits for one of events on fd; a hang-up or error counts, so that the
// following call reports it.
bool waitFor(int fd, short events, std::chrono::microseconds timeout) {
  pollfd p{fd, events, 0};
  const int ms = static_cast<int>(std::min<int64_t>(INT_MAX, (timeout.count() + 999) / 1000));
  while (true) {
    const int n = ::poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void addressOf(int fd, bool local, std::string& ip, int& port) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  auto* sa = reinterpret_cast<sockaddr*>(&ss);
  if ((local ? ::getsockname(fd, sa, &len) : ::getpeername(fd, sa, &len)) != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    if (::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) ip = buf;
    port = ntohs(in->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (::inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf)) ip = buf;
    port = ntohs(in6->sin6_port);
  }
}

// The socket with the bytes the watcher already read in front of it. Reads
// and writes wait at most the server's time-outs, as cpp-httplib's own do.
class bufferedStream final : public httplib::Stream {
 public:
  bufferedStream(int fd, std::string head, std::chrono::microseconds readTimeout,
                 std::chrono::microseconds writeTimeout)
      : fd_(fd), buf_(std::move(head)), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  bool is_readable() const override { return off_ < buf_.size() || waitFor(fd_, POLLIN, readTimeout_); }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (off_ < buf_.size()) {
      const size_t n = std::min(size, buf_.size() - off_);
      std::memcpy(ptr, buf_.data() + off_, n);
      off_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!waitFor(fd_, POLLIN, readTimeout_)) return -1;
    while (true) {
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!waitFor(fd_, POLLOUT, writeTimeout_)) return -1;
    while (true) {
      const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
  socket_t socket() const override { return fd_; }

  // What was read but not served: the start of the next request.
  std::string rest() const { return buf_.substr(off_); }

 private:
  int fd_;
  std::string buf_;
  size_t off_ = 0;
  std::chrono::microseconds readTimeout_;
  std::chrono::microseconds writeTimeout_;
};

// Runs the accept loop's task at once (it only hands the socket over) and
// tells the server when the loop ends.
class handOver final : public httplib::TaskQueue {
 public:
  explicit handOver(std::function<void()> ended) : ended_(std::move(ended)) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { ended_(); }

 private:
  std::function<void()> ended_;
};

std::chrono::microseconds micros(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

}  // namespace

size_t ConnectionBound(const GuardLimits& limits) {
  size_t fds = limits.DescriptorLimit;
  if (fds == 0) {
    rlimit rl{};
    fds = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? static_cast<size_t>(rl.rlim_cur)
                                                                                : SIZE_MAX;
  }
  const size_t share = fds > limits.DescriptorReserve ? fds - limits.DescriptorReserve : 1;
  return std::max<size_t>(1, std::min(limits.ConnectionsMax, share));
}

void RaiseDescriptorLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  // Kept within reach of select(): a library may still use it on small numbers.
  const rlim_t want = rl.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(rl.rlim_max, 65536);
  if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur >= want) return;
  rl.rlim_cur = want;
  (void)::setrlimit(RLIMIT_NOFILE, &rl);
}

struct GuardedServer::conn {
  int fd = -1;
  std::string peer;
  std::string buf;        // read and not yet served
  size_t scanned = 0;     // bytes of buf known not to end the head
  Clock::time_point since;     // accepted, answered last, or the first byte of its next request
  Clock::time_point deadline;
  bool idle = false;      // kept alive, no byte of its next request yet
  size_t served = 0;      // requests answered on it

  bool headIn() {
    const size_t from = scanned >= 3 ? scanned - 3 : 0;
    if (buf.find("\r\n\r\n", from) != std::string::npos) return true;
    scanned = buf.size();
    return false;
  }
};

struct GuardedServer::state {
  GuardedServer& srv;
  GuardLimits limits;
  int wake = -1;  // eventfd that wakes the watcher

  std::mutex mu;  // guards the fields below
  std::vector<conn> incoming;  // accepted or handed back, for the watcher
  std::deque<conn> ready;      // heads in, for the workers
  std::set<int> serving;       // sockets a worker holds
  size_t held = 0;             // every connection accepted and not yet closed
  bool stopping = false;
  std::condition_variable readyCv;
  std::condition_variable roomCv;  // held fell below bound
  const size_t bound;

  std::thread watcher;
  std::vector<std::thread> workers;

  state(GuardedServer& s, GuardLimits l)
      : srv(s), limits(l), bound(ConnectionBound(l)), clock(l.Clock ? *l.Clock : monotonic()) {}
  const Clock& clock;

  void poke() {
    const uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }

  // Closes a connection the server held.
  void release(int fd) {
    ::close(fd);
    {
      std::lock_guard lock(mu);
      held--;
    }
    roomCv.notify_all();
  }

  bool full() {
    std::lock_guard lock(mu);
    return held >= bound;
  }

  void hand(conn c) {
    {
      std::lock_guard lock(mu);
      if (!stopping) {
        incoming.push_back(std::move(c));
        c.fd = -1;
      }
    }
    if (c.fd >= 0) {
      release(c.fd);
    } else {
      poke();
    }
  }

  // The listener closed: every connection ends now, requests in progress too.
  void stop() {
    std::vector<conn> dropped;
    {
      std::lock_guard lock(mu);
      stopping = true;
      for (int fd : serving) ::shutdown(fd, SHUT_RDWR);
      for (auto& c : incoming) dropped.push_back(std::move(c));
      for (auto& c : ready) dropped.push_back(std::move(c));
      incoming.clear();
      ready.clear();
    }
    readyCv.notify_all();
    roomCv.notify_all();
    poke();
    for (auto& c : dropped) release(c.fd);
  }

  void watch() {
    std::list<conn> waiting;  // oldest first
    auto drop = [&](std::list<conn>::iterator it, bool closeIt) {
      if (closeIt) release(it->fd);
      return waiting.erase(it);
    };
    auto dispatch = [&](conn c) {
      {
        std::lock_guard lock(mu);
        ready.push_back(std::move(c));
      }
      readyCv.notify_one();
    };
    auto admit = [&](conn c) {
      if (c.headIn()) return dispatch(std::move(c));
      waiting.push_back(std::move(c));
    };
    // Closes what waited past the grace beyond the bounds: slow heads before
    // idle connections, the longest waiting first. Nothing younger counts.
    auto evict = [&](Clock::time_point now) {
      std::vector<std::list<conn>::iterator> stale;
      std::map<std::string, size_t> stalePerPeer;
      for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (now - it->since < limits.Grace) continue;
        stale.push_back(it);
        stalePerPeer[it->peer]++;
      }
      if (stale.size() <= limits.WaitingMax &&
          std::none_of(stalePerPeer.begin(), stalePerPeer.end(),
                       [&](const auto& p) { return p.second > limits.WaitingPerPeer; })) {
        return;
      }
      std::stable_sort(stale.begin(), stale.end(),
                       [](auto a, auto b) { return std::pair(a->idle, a->since) < std::pair(b->idle, b->since); });
      size_t total = stale.size();
      for (auto it : stale) {
        size_t& mine = stalePerPeer[it->peer];
        if (mine <= limits.WaitingPerPeer && total <= limits.WaitingMax) continue;
        mine--;
        total--;
        drop(it, true);
      }
    };
    // At the bound on held connections the oldest without a whole head
    // goes: those past the grace first, slow heads before idle ones.
    auto makeRoom = [&](Clock::time_point now) {
      while (!waiting.empty() && full()) {
        auto rank = [&](const conn& c) { return std::tuple(now - c.since < limits.Grace, c.idle, c.since); };
        auto victim = waiting.begin();
        for (auto it = std::next(waiting.begin()); it != waiting.end(); ++it) {
          if (rank(*it) < rank(*victim)) victim = it;
        }
        drop(victim, true);
      }
    };
    std::vector<pollfd> fds;
    std::vector<char> chunk(16u << 10);
    while (true) {
      std::vector<conn> in;
      {
        std::lock_guard lock(mu);
        if (stopping) break;
        in.swap(incoming);
      }
      for (auto& c : in) admit(std::move(c));

      auto now = clock.Now();
      makeRoom(now);
      auto next = Clock::time_point::max();
      for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->deadline <= now) {
          it = drop(it, true);
          continue;
        }
        next = std::min(next, it->deadline);
        if (now - it->since < limits.Grace) next = std::min(next, it->since + limits.Grace);
        ++it;
      }
      evict(now);
      fds.assign(1, pollfd{wake, POLLIN, 0});
      for (const auto& c : waiting) fds.push_back(pollfd{c.fd, POLLIN, 0});
      int timeout = -1;
      if (next != Clock::time_point::max()) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        timeout = static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      if (fds[0].revents) {
        uint64_t n;
        (void)!::read(wake, &n, sizeof n);
      }

      now = clock.Now();
      size_t i = 1;
      for (auto it = waiting.begin(); it != waiting.end(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
          ++it;
          continue;
        }
        const size_t room = std::min(chunk.size(), limits.HeadMaxBytes - it->buf.size());
        const ssize_t n = ::recv(it->fd, chunk.data(), room, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
          ++it;
          continue;
        }
        if (n <= 0) {
          it = drop(it, true);
          continue;
        }
        it->buf.append(chunk.data(), static_cast<size_t>(n));
        if (it->idle) {
          it->idle = false;
          it->since = now;
          it->deadline = now + limits.HeadDeadline;
        }
        if (it->headIn()) {
          conn c = std::move(*it);
          it = drop(it, false);
          dispatch(std::move(c));
        } else if (it->buf.size() >= limits.HeadMaxBytes) {
          it = drop(it, true);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : waiting) release(c.fd);
  }

  void work() {
    while (true) {
      conn c;
      {
        std::unique_lock lock(mu);
        readyCv.wait(lock, [&] { return stopping || !ready.empty(); });
        if (stopping) return;
        c = std::move(ready.front());
        ready.pop_front();
        serving.insert(c.fd);
      }
      const bool keep = srv.serveOne(c);
      {
        std::lock_guard lock(mu);
        serving.erase(c.fd);
      }
      if (!keep) {
        release(c.fd);
        continue;
      }
      c.scanned = 0;
      c.idle = c.buf.empty();
      c.since = clock.Now();
      c.deadline = c.since + (c.idle ? limits.KeepAliveIdle : limits.HeadDeadline);
      hand(std::move(c));
    }
  }
};

GuardedServer::GuardedServer(GuardLimits limits) : st_(std::make_unique<state>(*this, limits)) {
  st_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  new_task_queue = [st = st_.get()] { return new handOver([st] { st->stop(); }); };
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") responseCloses = true;
  });
  st_->watcher = std::thread([st = st_.get()] { st->watch(); });
  for (size_t i = 0; i < std::max<size_t>(1, limits.Workers); i++) {
    st_->workers.emplace_back([st = st_.get()] { st->work(); });
  }
}

GuardedServer::~GuardedServer() {
  st_->stop();
  st_->watcher.join();
  for (auto& t : st_->workers) t.join();
  ::close(st_->wake);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  conn c;
  c.fd = sock;
  int port = 0;
  addressOf(sock, false, c.peer, port);
  c.since = st_->clock.Now();
  c.deadline = c.since + st_->limits.HeadDeadline;
  {
    std::lock_guard lock(st_->mu);
    st_->held++;
  }
  st_->hand(std::move(c));
  // Called on the accept loop: the next accept waits until the watcher has
  // made room, so the bound holds at every moment.
  std::unique_lock lock(st_->mu);
  st_->roomCv.wait(lock, [st = st_.get()] { return st->stopping || st->held < st->bound; });
  return true;
}

bool GuardedServer::serveOne(conn& c) {
  bufferedStream strm(c.fd, std::move(c.buf), micros(read_timeout_sec_, read_timeout_usec_),
                      micros(write_timeout_sec_, write_timeout_usec_));
  responseCloses = false;
  const bool last = ++c.served >= keep_alive_max_count_;
  bool closed = false;
  bool ok = false;
  try {
    ok = process_request(strm, last, closed, nullptr);
  } catch (...) {
    ok = false;
  }
  c.buf = strm.rest();
  return ok && !closed && !last && !responseCloses;
}

}  // namespace vf::net

#pragma once
// Loopback stand-ins for the probe's outside services.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/format.h"
#include "internal/net/http.h"
#include "internal/net/server.h"

namespace vf::netprobe::testing {

// An HTTP fake with routes set before it starts, on a pool wide enough for
// every task of a run to be served at once.
inline std::unique_ptr<net::LoopbackServer> serve(std::function<void(httplib::Server&)> routes) {
  auto svr = std::make_unique<httplib::Server>();
  svr->new_task_queue = [] { return new httplib::ThreadPool(32); };
  routes(*svr);
  return Must(net::LoopbackServer::Start(std::move(svr)));
}

// A bare TCP listener whose connections are handled by a script: the n-th
// accepted connection (from 0) either gets a short HTTP answer, is closed at
// once without one, or is held open without an answer until Stop.
class RawServer {
 public:
  enum class Act { Answer, Close, Hang };

  explicit RawServer(std::function<Act(int)> script) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) {
      ADD_FAILURE() << "raw server: cannot listen";
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(stop_, O_CLOEXEC) != 0) ADD_FAILURE() << "raw server: pipe";
    thread_ = std::thread([this] { loop(); });
  }
  ~RawServer() { Stop(); }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string URL(std::string_view path = "/") const { return format("http://127.0.0.1:%d%s", port_, path); }
  int Accepted() const { return accepted_.load(); }

  void Stop() {
    if (!thread_.joinable()) return;
    char b = 0;
    (void)!::write(stop_[1], &b, 1);
    thread_.join();
    std::lock_guard lock(mu_);
    for (int c : held_) ::close(c);
    held_.clear();
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

 private:
  void loop() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const int n = accepted_++;
      switch (script_(n)) {
        case Act::Answer: {
          readRequest(c);
          static const char answer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
          (void)!::write(c, answer, sizeof answer - 1);
          ::close(c);
          break;
        }
        case Act::Close:
          ::close(c);
          break;
        case Act::Hang: {
          std::lock_guard lock(mu_);
          held_.push_back(c);
          break;
        }
      }
    }
  }
  static void readRequest(int c) {
    std::string got;
    char buf[1024];
    while (got.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<size_t>(n));
    }
  }

  std::function<Act(int)> script_;
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::mutex mu_;  // guards held_
  std::vector<int> held_;
  std::thread thread_;
};

// One client for all the tests of the binary, as the program keeps one.
inline std::shared_ptr<net::Client> sharedClient() {
  static auto c = std::make_shared<net::Client>();
  return c;
}
inline const Context bg = Context::Background();

}  // namespace vf::netprobe::testing

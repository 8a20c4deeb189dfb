#pragma once
// A client on a raw loopback socket, for tests that send what no HTTP client
// sends: heads in pieces, heads never finished, bodies announced and not sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "internal/base/files.h"

namespace vf::net {

class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }

  // False when the connection failed or the server closed it.
  bool Send(const std::string& s) {
    return connected_ && ::send(fd_.get(), s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // True when the server wrote or closed the connection within the wait.
  bool Stirs(std::chrono::milliseconds wait) {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }
  // What the server wrote up to and including the first end, which a kept-alive
  // connection leaves open; a failure after 20 s.
  std::string ReadUntil(const std::string& end) {
    std::string got;
    char c;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!got.ends_with(end) && std::chrono::steady_clock::now() < until) {
      if (!Stirs(std::chrono::milliseconds(100))) continue;
      if (::recv(fd_.get(), &c, 1, 0) != 1) break;
      got.push_back(c);
    }
    if (!got.ends_with(end)) ADD_FAILURE() << "no " << end << " came; read so far: " << got;
    return got;
  }
  // Everything until the server closes the connection; a failure after 20 s.
  std::string ReadToEnd() {
    std::string got;
    char buf[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (!Stirs(std::chrono::milliseconds(100))) continue;
      const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
    ADD_FAILURE() << "the connection stayed open; read so far: " << got;
    return got;
  }

 private:
  files::UniqueFd fd_;
  bool connected_ = false;
};

}  // namespace vf::net

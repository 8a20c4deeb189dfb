#pragma once
// A cpp-httplib server on a loopback port of its own, served on a background
// thread: for the program's loopback endpoints and for fakes in tests.

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "internal/base/error.h"

namespace vf::net {

class LoopbackServer {
 public:
  // Binds 127.0.0.1 on `port` (0 picks a free one) and starts serving. The
  // server's socket options are replaced by the defaults.
  static Result<std::unique_ptr<LoopbackServer>> Start(std::unique_ptr<httplib::Server> server,
                                                       int port = 0,
                                                       std::string host = "127.0.0.1");
  ~LoopbackServer();  // stops and joins
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseURL() const;
  httplib::Server& Server() { return *server_; }
  void Stop();

 private:
  LoopbackServer(std::unique_ptr<httplib::Server> s, std::string host, int port)
      : server_(std::move(s)), host_(std::move(host)), port_(port) {}
  std::unique_ptr<httplib::Server> server_;
  std::string host_;
  int port_;
  std::thread thread_;
};

}  // namespace vf::net

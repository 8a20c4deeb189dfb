#pragma once
// A connection flood from another process, for tests of a server's bounds
// under a descriptor limit of their own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

namespace vf::net {

// Lowers this process's soft descriptor limit for the object's life.
class LowDescriptorLimit {
 public:
  explicit LowDescriptorLimit(rlim_t soft) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &was_), 0);
    rlimit low = was_;
    low.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  ~LowDescriptorLimit() { (void)::setrlimit(RLIMIT_NOFILE, &was_); }
  LowDescriptorLimit(const LowDescriptorLimit&) = delete;
  LowDescriptorLimit& operator=(const LowDescriptorLimit&) = delete;

 private:
  rlimit was_{};
};

// A child process that opens connections to a loopback port and never sends
// a byte, as fast as they are taken, keeping its newest `keep` open (its own
// descriptor limit raised to the hard one). Once the first `keep` are out
// the constructor returns; the flood goes on until the object goes.
class Flood {
 public:
  Flood(int port, size_t keep) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    child_ = ::fork();
    if (child_ == 0) run(port, keep, ready[1]);
    ::close(ready[1]);
    char x;
    EXPECT_EQ(::read(ready[0], &x, 1), 1);
    ::close(ready[0]);
  }
  ~Flood() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

 private:
  // Runs in the forked child of a process with threads: system calls only,
  // no allocation.
  [[noreturn]] static void run(int port, size_t keep, int ready) {
    rlimit rl{};
    (void)::getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &rl);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static int ring[maxKeep];
    if (keep > maxKeep) keep = maxKeep;
    size_t open = 0;
    for (size_t n = 0;; n++) {
      if (open == keep) ::close(ring[n % keep]);
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      ring[n % keep] = fd;
      if (open < keep) open++;
      if (n + 1 == keep) (void)!::write(ready, "x", 1);
      if (n >= keep) ::usleep(100);  // a steady flood that leaves the machine to the test
    }
  }

  static constexpr size_t maxKeep = 4096;
  pid_t child_ = -1;
};

}  // namespace vf::net

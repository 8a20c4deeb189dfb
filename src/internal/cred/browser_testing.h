#pragma once
// Test helpers for the browser captures: a fake DevTools endpoint (HTTP
// target list plus a WebSocket that answers one query) and a real headless
// Chromium started on a loopback debugging port. Included by tests only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/net/http.h"
#include "internal/net/server.h"
#include "internal/proc/proc.h"

namespace vf::cred::testing {

// A loopback port that nothing listens on.
int closedPort();

// The endpoint's HTTP side is a cpp-httplib server; its WebSocket side
// accepts one connection, records the handshake and the first message, sends
// the configured replies and then reads until the client goes away. Defined
// in browser_testing_test.cpp, so the WebSocket code is compiled once.
class FakeDevTools {
 public:
  FakeDevTools();
  ~FakeDevTools();
  FakeDevTools(const FakeDevTools&) = delete;
  FakeDevTools& operator=(const FakeDevTools&) = delete;

  std::string Endpoint() const;
  std::string WSURL(std::string_view path) const;
  void SetList(int status, std::string body);
  void SetVersion(std::string body);
  void SetReplies(std::vector<std::string> replies);
  // Waits up to 10 s for the query; returns it ("" when none came).
  std::string WaitQuery();
  std::string Origin();
  std::string Target();

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// A headless Chromium in a process group of its own with a fresh profile,
// listening for DevTools on a loopback port. The destructor kills the whole
// group (and any process of this profile that left it) and removes the
// profile, whatever the test's outcome.
class HeadlessBrowser {
 public:
  // The browser's path, or "" when it is not installed.
  static std::string Find() {
    for (const char* name : {"chromium", "chromium-browser"}) {
      if (auto p = proc::LookPath(name)) return *p;
    }
    return "";
  }

  // Starts the browser on the given pages; blocks until its DevTools
  // endpoint listens (at most 60 s).
  static Result<std::unique_ptr<HeadlessBrowser>> Start(const std::vector<std::string>& urls) {
    const std::string path = Find();
    if (path.empty()) return Error("chromium not installed");
    std::unique_ptr<HeadlessBrowser> b(new HeadlessBrowser());
    if (b->profile_.path().empty()) return Error("mkdtemp failed");

    std::vector<std::string> args = {
        path,
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--remote-debugging-address=127.0.0.1",
        "--remote-debugging-port=0",
        // The browser refuses DevTools WebSockets from other origins.
        "--remote-allow-origins=http://127.0.0.1",
        "--user-data-dir=" + b->profile_.path().string(),
    };
    args.insert(args.end(), urls.begin(), urls.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(b->wake_, O_CLOEXEC) != 0) return Error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) return Error("fork failed");
    if (pid == 0) {
      setpgid(0, 0);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(errPipe[1], 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid, pid);
    b->pid_ = pid;
    close(errPipe[1]);
    b->errFd_ = errPipe[0];

    // Reads stderr up to the line that names the DevTools port, then keeps
    // draining it so that the browser never blocks on a full pipe.
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (b->port_ == 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Errorf("chromium did not start: %s", seen);
      pollfd p{b->errFd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(b->errFd_, chunk, sizeof chunk);
      if (n <= 0) return Errorf("chromium exited: %s", seen);
      seen.append(chunk, static_cast<size_t>(n));
      constexpr std::string_view mark = "DevTools listening on ws://127.0.0.1:";
      if (auto at = seen.find(mark); at != std::string::npos) {
        auto slash = seen.find('/', at + mark.size());
        if (slash != std::string::npos) b->port_ = std::stoi(seen.substr(at + mark.size(), slash - at - mark.size()));
      }
    }
    b->drain_ = std::thread([fd = b->errFd_, wake = b->wake_[0]] {
      char chunk[4096];
      for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) return;
        if (read(fd, chunk, sizeof chunk) <= 0) return;
      }
    });
    return b;
  }

  ~HeadlessBrowser() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      killProfileStragglers();
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (drain_.joinable()) {
      (void)!write(wake_[1], "x", 1);
      drain_.join();
    }
    for (int fd : {errFd_, wake_[0], wake_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  std::string Endpoint() const { return format("http://127.0.0.1:%d", port_); }

  // Opens another page (headless mode takes one page on its command line).
  Result<void> OpenPage(const std::string& url) const {
    net::Request r;
    r.Method = "PUT";
    r.URL = Endpoint() + "/json/new?" + url;
    auto resp = net::DefaultClient()->RoundTrip(Context::Background(), r);
    if (!resp) return resp.error();
    if (resp->StatusCode != 200) return Errorf("open page: %s", resp->Status);
    return Ok();
  }

 private:
  HeadlessBrowser() = default;

  // Helper processes that moved to a group of their own still carry this
  // profile's unique folder on their command line.
  void killProfileStragglers() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(e.path() / "cmdline", std::ios::binary);
      std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find("--user-data-dir=" + profile_.path().string()) != std::string::npos) {
        kill(std::stoi(name), SIGKILL);
      }
    }
  }

  pid_t pid_ = -1;
  int port_ = 0;
  int errFd_ = -1;
  int wake_[2] = {-1, -1};
  files::TempDir profile_{"vf-chromium"};  // removed after the browser is gone
  std::thread drain_;
};

}  // namespace vf::cred::testing

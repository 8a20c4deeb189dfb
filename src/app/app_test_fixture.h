#pragma once
// Set-up shared by the application tests: a temporary data folder, a fake
// clock, secrets in memory, a loopback server whose answers each test sets,
// and a Qt core application for the tests that queue posts.

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/app.h"
#include "internal/base/files.h"
#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"
#include "look/tr.h"

namespace vf::testing {

// One Qt core application for the whole test binary, made on first use.
inline void ensureQt() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "app_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication qapp(argc, argv);
}

// Runs the Qt event loop until done() holds or 10 s passed; false then.
inline bool pumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What is awaited happens on other threads: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A loopback HTTP server: each path answers with what its handler returns
// (status and body) and counts its hits. A path can be held: its requests
// wait until released.
class fakeServer {
 public:
  // Gets the hit number of the request on its path (1 for the first).
  using handler = std::function<std::pair<int, std::string>(int n)>;

  fakeServer() {
    auto svr = std::make_unique<httplib::Server>();
    svr->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      handler h;
      int n = 0;
      {
        std::unique_lock lock(mu_);
        n = ++hits_[req.path];
        lastCookie_[req.path + (req.params.empty() ? "" : "?")] = req.get_header_value("Cookie");
        lastAuth_[req.path] = req.get_header_value("Authorization");
        cv_.wait(lock, [&] { return !held_.contains(req.path); });
        auto it = routes_.find(req.path);
        if (it != routes_.end()) h = it->second;
      }
      if (!h) {
        res.status = 404;
        return;
      }
      auto [status, body] = h(n);
      res.status = status;
      res.set_content(body, "application/json");
    });
    server_ = Must(net::LoopbackServer::Start(std::move(svr)));
  }
  ~fakeServer() {
    releaseAll();
    server_.reset();
  }

  std::string url(const std::string& path) const { return server_->BaseURL() + path; }
  void route(const std::string& path, handler h) {
    std::lock_guard lock(mu_);
    routes_[path] = std::move(h);
  }
  void answer(const std::string& path, std::string body, int status = 200) {
    route(path, [body = std::move(body), status](int) { return std::pair{status, body}; });
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }
  // The Cookie header of the last request of path ("?" appended when it
  // had a query).
  std::string lastCookie(const std::string& key) {
    std::lock_guard lock(mu_);
    return lastCookie_[key];
  }
  // The Authorization header of the last request of path.
  std::string lastAuthorization(const std::string& path) {
    std::lock_guard lock(mu_);
    return lastAuth_[path];
  }
  void hold(const std::string& path) {
    std::lock_guard lock(mu_);
    held_.insert(path);
  }
  void release(const std::string& path) {
    {
      std::lock_guard lock(mu_);
      held_.erase(path);
    }
    cv_.notify_all();
  }
  void releaseAll() {
    {
      std::lock_guard lock(mu_);
      held_.clear();
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;  // guards routes_, hits_, held_
  std::condition_variable cv_;
  std::map<std::string, handler> routes_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> lastCookie_;
  std::map<std::string, std::string> lastAuth_;
  std::set<std::string> held_;
  std::unique_ptr<net::LoopbackServer> server_;
};

// A widget script with one source v whose answer {"value": x} becomes the
// big value; extra is spliced into meta's object.
// A loopback port nothing listens on right now.
inline int64_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int64_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

inline std::string sourceScript(const std::string& url, const std::string& extra = "") {
  return "export function meta() { return {name: 'T', sources: {v: '" + url + "'}" + (extra.empty() ? "" : ", ") +
         extra +
         "}; }\n"
         "export function render(ctx) {\n"
         "  if (ctx.metrics.fail) throw new Error('asked to fail');\n"
         "  const v = ctx.sources.v;\n"
         "  return {big: v && v.value !== undefined ? String(v.value) : ''};\n"
         "}\n";
}

class appTest : public ::testing::Test {
 protected:
  // Runs the event loop until every background task has returned and its
  // posts have been delivered.
  bool settle() {
    do {
      if (!pumpUntil([&] { return a->tasksRunning() == 0; })) return false;
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    } while (a->tasksRunning() > 0);
    return true;
  }
  void SetUp() override {
    static std::atomic<int> n{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("vf-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir_);
    open();
  }
  void TearDown() override {
    server.releaseAll();
    a.reset();
    std::filesystem::remove_all(dir_);
  }
  void open() {
    a.reset();
    a = Must(newApp(dir_, {.clock = &clock, .secrets = secrets_, .probe = probe}));
    setLang("zh");  // the texts the tests compare are the Chinese ones
  }
  // Makes posts queue on the Qt event loop, with runs on background tasks.
  void useLoop() {
    ensureQt();
    a->startTimer = [this](std::chrono::milliseconds d, std::function<void()> fn) {
      timers.push_back({d, std::move(fn)});
    };
    a->attachLoop({});
  }
  store::Script addScript(const std::string& id, const std::string& source) {
    store::Script s{.ID = id, .Name = id, .Source = source, .Home = true, .Origin = "user"};
    Must(a->store->SaveScript(s));
    return s;
  }
  // The run key of a script's card as the board forms it.
  std::string keyOf(const store::Script& s) {
    auto [meta, err] = a->metaOf(s);
    auto [idx, values] = a->viewOf(s.ID, meta.Dims);
    return a->runKeyOf(s.ID, values, s, meta);
  }
  const runState& ensureCard(const store::Script& s) {
    auto [meta, err] = a->metaOf(s);
    auto [idx, values] = a->viewOf(s.ID, meta.Dims);
    return a->ensure(a->runKeyOf(s.ID, values, s, meta), values, s);
  }

  struct timer {
    std::chrono::milliseconds after;
    std::function<void()> fn;
  };

  FakeClock clock;
  // The network probe's collector the app is made with (see open); empty: the real one.
  netProbeCache::runFunc probe;
  std::shared_ptr<cred::SecretBackend> secrets_ = std::make_shared<cred::MemoryBackend>();
  std::filesystem::path dir_;
  std::unique_ptr<app> a;
  std::vector<timer> timers;
  fakeServer server;
};

}  // namespace vf::testing

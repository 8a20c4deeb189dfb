// One MCP message line through the server's handler, over an empty data
// folder. The server is read-only, so no tool writes, runs a command or hands
// out a secret; feed_test, which reaches the network even then, is answered
// here and not called.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "internal/base/context.h"
#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"

using namespace vf;
using namespace std::chrono_literals;

namespace {

bool reachesNetwork(std::string_view line) {
  auto j = json::Parse(line);
  if (!j || !j->is_object()) return false;
  const Json* params = json::Field(*j, "params");
  const Json* name = params ? json::Field(*params, "name") : nullptr;
  return name && name->is_string() && name->get_ref<const std::string&>() == "feed_test";
}

// Cancels each call after a second, so a looping script ends below the
// fuzzer's timeout. One thread serves the whole run: a deadline context per
// call would leave an entry in the process's timer after the call, and
// libFuzzer then scans for leaks after every input.
class Watchdog {
 public:
  Context Start() {
    auto [ctx, cancel] = WithCancel(Context::Background());
    {
      std::lock_guard lock(mu_);
      cancel_ = std::move(cancel);
      at_ = std::chrono::steady_clock::now() + 1s;
    }
    cv_.notify_one();
    return ctx;
  }
  void Stop() {
    std::lock_guard lock(mu_);
    cancel_ = nullptr;
    at_.reset();
  }

 private:
  void loop(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      if (!at_) {
        cv_.wait(lock, stop, [&] { return at_.has_value(); });
      } else if (!cv_.wait_until(lock, stop, *at_, [] { return false; }) && at_ &&
                 std::chrono::steady_clock::now() >= *at_) {
        if (cancel_) cancel_();
        at_.reset();
      }
    }
  }

  std::mutex mu_;  // guards cancel_ and at_
  std::condition_variable_any cv_;
  CancelFunc cancel_;
  std::optional<std::chrono::steady_clock::time_point> at_;
  std::jthread thread_{[this](std::stop_token st) { loop(st); }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const files::TempDir tmp("vf-fuzz-mcp");
  static const mcpsvc::Server server{.DataDir = tmp.path(), .ReadOnly = [] { return true; }};
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (reachesNetwork(line)) return 0;
  static Watchdog watchdog;
  (void)server.HandleContext(watchdog.Start(), line);
  watchdog.Stop();
  return 0;
}

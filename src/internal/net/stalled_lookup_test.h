#pragma once
// A name server that never answers, for tests: looking up a host name that
// ends in ".stalled.test" blocks until the test releases it (then fails as an
// unknown name). It defines getaddrinfo for the whole process, libcurl's
// resolver threads included, so exactly one file of a binary (or of a
// preloaded library) includes it; every other name goes to the C library.
// With VF_STALLED_LOOKUP_MARK set, a waiting lookup creates that file: the
// sign for a test that the program it preloaded into is looking up.

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

namespace vf::testing {

class stalledLookups {
 public:
  // Never destroyed: a lookup thread left to itself may still wait at exit.
  static stalledLookups& Get() {
    static auto* s = new stalledLookups;
    return *s;
  }
  // Lookups waiting now.
  int Waiting() {
    std::lock_guard lock(mu_);
    return waiting_;
  }
  bool Released() {
    std::lock_guard lock(mu_);
    return released_;
  }
  // Ends the waiting lookups and lets every later one fail at once.
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  // A thread that releases the lookups after a minute unless stopped first:
  // a test whose code under test waits for its lookup fails instead of hanging.
  std::jthread ReleaseLater() {
    return std::jthread([this](std::stop_token stop) {
      std::mutex mu;
      std::unique_lock lock(mu);
      std::condition_variable_any().wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
      Release();
    });
  }
  void Wait() {
    if (const char* mark = std::getenv("VF_STALLED_LOOKUP_MARK")) {
      if (std::FILE* f = std::fopen(mark, "a")) std::fclose(f);
    }
    std::unique_lock lock(mu_);
    ++waiting_;
    cv_.wait(lock, [this] { return released_; });
    --waiting_;
  }

 private:
  std::mutex mu_;  // guards the two below
  std::condition_variable cv_;
  int waiting_ = 0;
  bool released_ = false;
};

}  // namespace vf::testing

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  if (node && std::string_view(node).ends_with(".stalled.test")) {
    vf::testing::stalledLookups::Get().Wait();
    return EAI_NONAME;
  }
  using lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, res);
}

#pragma once
// Polling wait for tests. Included by tests only.

#include <chrono>
#include <thread>

namespace vf::cred::testing {

// Spins (yielding) until pred holds; false after 10 s. For states that have
// no notification of their own, such as a caller joining a login.
template <class Pred>
bool eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace vf::cred::testing

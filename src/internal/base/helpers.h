#pragma once
// Short blocking jobs (a fetch beside others) on threads kept between them:
// a job takes an idle helper when there is one, else a new thread, and a
// helper idle for HelperLife ends. At rest a thread made and ended per job
// costs more than the job.

#include <chrono>
#include <cstddef>
#include <functional>

namespace vf {

inline constexpr std::chrono::seconds HelperLife{60};

// Runs fn on a helper thread and returns at once. fn must not throw.
void RunOnHelper(std::function<void()> fn);

// Helper threads alive now, idle or busy. For tests.
size_t HelperThreads();

}  // namespace vf

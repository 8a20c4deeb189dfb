#pragma once
// Inside js only: how the runtimes share isolates, for tests.

#include <cstddef>

namespace vf::js::detail {

struct PoolStats {
  size_t Created = 0;  // isolates made since the process started
  size_t Idle = 0;     // isolates waiting for a runtime
};

PoolStats poolStats();

}  // namespace vf::js::detail

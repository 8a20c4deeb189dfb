#pragma once
// Which addresses of this machine reach beyond it.

#include <cstdint>

namespace vf::net {

// An IPv4 address (host byte order) that can reach beyond this machine:
// not loopback (127/8), not link-local (169.254/16).
bool UsableIPv4(uint32_t hostOrder);

}  // namespace vf::net

#pragma once
// Whether this machine has a network at all, as the system reports it.

#include <cstdint>

namespace vf::net {

// An IPv4 address (host byte order) that can reach beyond this machine:
// not loopback (127/8), not link-local (169.254/16).
bool UsableIPv4(uint32_t hostOrder);

// True when an interface other than loopback is up and running with an
// address that is not link-local. Says nothing of whether a host answers.
// Any thread; one system call.
bool SystemHasNetwork();

}  // namespace vf::net

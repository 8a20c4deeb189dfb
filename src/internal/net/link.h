#pragma once
// Whether this machine has a network at all, as the system reports it.

namespace vf::net {

// True when an interface other than loopback is up and running with an
// address that is not link-local. Says nothing of whether a host answers.
// Any thread; one system call.
bool SystemHasNetwork();

}  // namespace vf::net

#include "internal/net/link.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>

namespace vf::net {

namespace {

bool routable(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    return (ip >> 24) != 127 && (ip >> 16) != 0xA9FE;  // not loopback, not 169.254/16
  }
  if (sa->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    return !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a);
  }
  return false;
}

}  // namespace

bool SystemHasNetwork() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return true;  // cannot tell: assume there is one
  bool up = false;
  for (ifaddrs* it = list; it && !up; it = it->ifa_next) {
    const unsigned flags = it->ifa_flags;
    if (!it->ifa_addr || (flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    up = routable(it->ifa_addr);
  }
  ::freeifaddrs(list);
  return up;
}

}  // namespace vf::net

#include "internal/net/link.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>

namespace vf::net {

bool UsableIPv4(uint32_t hostOrder) {
  const uint8_t first = static_cast<uint8_t>(hostOrder >> 24);
  const uint8_t second = static_cast<uint8_t>(hostOrder >> 16);
  return first != 127 && !(first == 169 && second == 254);
}

namespace {

bool routable(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) return UsableIPv4(ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr));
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

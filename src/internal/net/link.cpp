#include "internal/net/link.h"

#include <cstdint>

namespace vf::net {

bool UsableIPv4(uint32_t hostOrder) {
  const uint8_t first = static_cast<uint8_t>(hostOrder >> 24);
  const uint8_t second = static_cast<uint8_t>(hostOrder >> 16);
  return first != 127 && !(first == 169 && second == 254);
}

}  // namespace vf::net

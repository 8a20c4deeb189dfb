// The check every plugin icon passes before it is saved.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/plugins/plugins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vf::plugins::ValidateSVG(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

// The JSON reader and the engine's record decoders: what a widget script's
// meta() and render() hand back reaches these as parsed JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/base/json.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto j = json::Parse(text);
  if (!j) return 0;
  // What the writer produces must read back.
  if (!json::Parse(json::Dump(*j))) std::abort();
  // A record written out (caches, the MCP replies) must read back.
  if (auto r = engine::Result::fromJson(*j)) {
    auto again = json::Parse(json::Dump(r->toJson()));
    if (!again || !engine::Result::fromJson(*again)) std::abort();
  }
  if (auto m = engine::Meta::fromJson(*j)) {
    auto again = json::Parse(json::Dump(m->toJson()));
    if (!again || !engine::Meta::fromJson(*again)) std::abort();
  }
  (void)engine::FeedData::fromJson(*j);
  (void)engine::CommandData::fromJson(*j);
  return 0;
}

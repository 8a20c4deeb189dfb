// A component bundle as the menubar importer reads it (pasted, downloaded
// from the community or found in the plugins folder): the XML, the id and
// script checks, then the record the settings pages and the MCP tools show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/bar/bar.h"
#include "internal/base/json.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)bar::IsBarSource(text);
  auto spec = bar::Parse(text);
  if (!spec) return 0;
  if (spec->ID.empty() || spec->Script.empty()) std::abort();
  // The record is written out as JSON (MCP replies, the settings page): it must read back.
  if (!json::Parse(json::Dump(spec->toJson()))) std::abort();
  if (bar::RefreshDuration(*spec) < std::chrono::seconds(10)) std::abort();
  return 0;
}

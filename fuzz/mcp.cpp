// One MCP message line through the server's handler, over an empty data
// folder. The server is read-only, so no tool writes, runs a command or hands
// out a secret; feed_test, which reaches the network even then, is answered
// here and not called.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"

using namespace vf;
using namespace std::chrono_literals;

namespace {

bool reachesNetwork(std::string_view line) {
  auto j = json::Parse(line);
  if (!j || !j->is_object()) return false;
  const Json* params = json::Field(*j, "params");
  const Json* name = params ? json::Field(*params, "name") : nullptr;
  return name && name->is_string() && name->get_ref<const std::string&>() == "feed_test";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const files::TempDir tmp("vf-fuzz-mcp");
  static const mcpsvc::Server server{.DataDir = tmp.path(), .ReadOnly = [] { return true; }};
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (reachesNetwork(line)) return 0;
  // Script calls end with the context; a second keeps a looping script below the fuzzer's timeout.
  (void)server.HandleContext(WithTimeout(Context::Background(), 1s), line);
  return 0;
}

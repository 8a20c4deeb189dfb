// One MCP message line through the server's handler, over an empty data
// folder. The server is read-only, so no tool writes, runs a command or hands
// out a secret. feed_test tries its requests on a fetcher that never leaves
// the process: it answers with the request's body, or a sample of JSON and
// text when there is none, so the extract rules are fuzzed with the tool.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/files.h"
#include "internal/feed/mux.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "watchdog.h"

using namespace vf;

namespace {

class EchoFetcher : public feed::Fetcher {
 public:
  Result<std::string> Fetch(const Context& ctx, const feed::Request& req) override {
    if (ctx.Err()) return *ctx.Err();
    // What the HTTP client would send must build; other schemes (tcp) only validate.
    if (req.Scheme().starts_with("http")) {
      VF_TRY(req.HTTPRequest());
    } else {
      VF_TRY(req.Validate());
    }
    if (req.URL.find("fail") != std::string::npos) return feed::HTTPError(503);
    if (!req.Body.empty()) return req.Body;
    return std::string(R"({"data":{"price":"64,210.5","list":[1,-2.5e3,null,{"v":7}]},"ok":true} up 42 ms)");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const files::TempDir tmp("vf-fuzz-mcp");
  static const mcpsvc::Server server{
      .DataDir = tmp.path(), .ReadOnly = [] { return true; }, .FeedFetcher = std::make_shared<EchoFetcher>()};
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  static fuzz::Watchdog watchdog;
  (void)server.HandleContext(watchdog.Start(), line);
  watchdog.Stop();
  return 0;
}

// A pasted curl command (a browser's "Copy as cURL", a shell history line) or
// an address text, as the feed editor and the MCP feed tools import it, and
// as the credential import reads what authenticates it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cred_spec.h"
#include "internal/base/json.h"
#include "internal/cred/manual_import.h"
#include "internal/feed/feed.h"
#include "internal/feed/mux.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (feed::RegisterBuiltinProtocols(), true);
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto r = feed::ParseRequest(text)) {
    (void)r->HTTPRequest();
    // Saved feeds keep the request as JSON: it must read back as the same
    // JSON (invalid UTF-8 turns into U+FFFD on the first write).
    auto saved = json::Parse(json::Dump(r->toJson()));
    if (!saved) std::abort();
    auto back = feed::Request::fromJson(*saved);
    if (!back) std::abort();
    if (auto again = json::Parse(json::Dump(back->toJson())); !again || *again != *saved) std::abort();
  }
  (void)feed::ParseCurl(text);
  static constexpr std::string_view origin = "https://api.example.com";
  static const cred::Spec specs[] = {fuzz::CredSpec("cookie", origin), fuzz::CredSpec("header", origin),
                                     fuzz::CredSpec("bearer", origin)};
  for (const cred::Spec& s : specs) (void)cred::ParseCurlAuth(text, s);
  return 0;
}

// Pasted credentials as the import dialog, the login callback page and the
// MCP import tool take them: a Cookie header, a Netscape cookies.txt, a
// header line, a token, or user:password, each format tried on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cred_spec.h"
#include "internal/base/json.h"
#include "internal/cred/manual_import.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static constexpr std::string_view origin = "https://console.example.com";
  static const cred::Spec specs[] = {fuzz::CredSpec("cookie", origin), fuzz::CredSpec("header", origin),
                                     fuzz::CredSpec("basic", origin)};
  for (const cred::Spec& s : specs) {
    for (std::string_view format : {"auto", "cookie", "netscape", "header", "token", "bearer", "basic"}) {
      auto p = cred::ParseManualImport(s, format, text, "", "", "", "");
      if (!p) continue;
      // The vault keeps the payload as JSON: it must read back.
      auto again = json::Parse(json::Dump(p->toJson()));
      if (!again || !cred::SecretPayload::fromJson(*again)) std::abort();
    }
  }
  (void)cred::ParseCookieHeader(text, "http://localhost:8080");
  (void)cred::ParseNetscapeCookies(text);
  return 0;
}

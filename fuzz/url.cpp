// The URL parser and the query and escape helpers behind every address a
// user, a script or a curl command gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/net/url.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto u = net::ParseURL(text)) {
    (void)u->Hostname();
    (void)u->Port();
    (void)u->RequestURI();
    (void)net::IsLoopbackHost(u->Hostname());
    (void)net::ParseURL(u->String());
    static const net::URL base = *net::ParseURL("https://user:pw@example.com:8443/a/b/c?q=1#f");
    (void)base.ResolveReference(*u).String();
  }
  if (auto q = net::ParseQuery(text)) (void)q->Encode();
  (void)net::QueryUnescape(text);
  (void)net::PathUnescape(text);
  (void)net::QueryEscape(text);
  (void)net::PathEscape(text);
  return 0;
}

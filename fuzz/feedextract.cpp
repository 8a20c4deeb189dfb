// A feed's response reduced to numbers. The first line is the rule, taken
// both as a JSON path and as a regular expression; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/feed/feed.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  if (nl == std::string_view::npos) return 0;
  const std::string rule(in.substr(0, nl));
  const std::string_view body = in.substr(nl + 1);
  for (const feed::Extract& ex : {feed::Extract{.Kind = "json", .Path = rule},
                                  feed::Extract{.Kind = "regex", .Pattern = rule}}) {
    // The runner only reaches a saved feed, and saving validates.
    if (ex.Validate()) (void)ex.Numbers(body);
  }
  return 0;
}

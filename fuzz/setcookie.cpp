// The Set-Cookie headers of a component's fetch stored in its jar, as the
// fetch path does: the first line is the response's URL, every further line
// one header value. What the jar then holds must write to cookies.json and
// read back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/bar/cookie_jar.h"
#include "internal/base/clock.h"
#include "internal/base/json.h"

using namespace vf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t nl = text.find('\n');
  const std::string_view url = text.substr(0, nl);
  std::vector<bar::ResponseCookie> set;
  std::string_view rest = nl == std::string_view::npos ? "" : text.substr(nl + 1);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (auto c = bar::ParseSetCookie(rest.substr(0, end))) set.push_back(std::move(*c));
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
  }
  static const FakeClock clock;
  auto jar = bar::CookieJar::New("", clock);
  if (!jar) std::abort();
  (*jar)->SetCookies(url, set);
  for (const bar::StoredCookie& c : (*jar)->List()) {
    // Bytes that are not UTF-8 are written as replacement characters, so
    // what holds is that the written record reads back to itself.
    auto written = json::Parse(json::Dump(c.toJson()));
    if (!written) std::abort();
    auto back = bar::StoredCookie::fromJson(*written);
    if (!back || back->toJson() != *written || back->Expires != c.Expires || back->Updated != c.Updated)
      std::abort();
  }
  (void)(*jar)->HeaderFor(url);
  return 0;
}

// A component's cookies.json as a component's jar reads it at start-up or
// after another writer replaced it (an older version, the MCP service, a
// hand edit). What loads must answer lookups for its own domains, and once
// written again read back to the same cookies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/bar/cookie_jar.h"
#include "internal/base/clock.h"
#include "internal/base/files.h"
#include "internal/base/json.h"

using namespace vf;

namespace {

// Non-UTF-8 bytes are written as replacement characters: compare as written.
std::string written(const std::vector<bar::StoredCookie>& list) {
  Json j = Json::array();
  for (const bar::StoredCookie& c : list) j.push_back(c.toJson());
  return json::Dump(j);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const files::TempDir tmp("vf-fuzz-jarfile");
  static const std::string path = (tmp.path() / "cookies.json").string();
  static const FakeClock clock;
  if (!files::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size), 0600)) std::abort();
  auto jar = bar::CookieJar::New(path, clock);
  if (!jar) return 0;
  const std::vector<bar::StoredCookie> list = (*jar)->List();
  for (const bar::StoredCookie& c : list) {
    std::string host = c.Domain.starts_with('.') ? c.Domain.substr(1) : c.Domain;
    (void)(*jar)->HeaderFor("https://" + host + c.Path);
    (void)(*jar)->HeaderFor("http://www." + host + "/");
  }
  // Storing one more cookie writes the file; a jar that reads it holds the
  // same cookies, the new one included.
  if (!(*jar)->Set({.Name = "fz", .Value = "1", .Domain = "fuzz.example"})) return 0;
  const std::vector<bar::StoredCookie> now = (*jar)->List();
  auto again = bar::CookieJar::New(path, clock);
  if (!again || written((*again)->List()) != written(now)) {
    std::fprintf(stderr, "held:    %s\nread back: %s\n", written(now).c_str(),
                 again ? written((*again)->List()).c_str() : again.error().Message().c_str());
    std::abort();
  }
  return 0;
}

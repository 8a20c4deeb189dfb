/*
 * Builds an ASCII identifier from a name, byte by byte, falling back to a numbered one.
 */
#include "app/slug.h"

#include "internal/base/format.h"

namespace vf {

namespace {

std::string trimDashes(std::string s) {
  const size_t b = s.find_first_not_of('-');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of('-') - b + 1);
}

}  // namespace

std::string slugOf(std::string_view name, int64_t unixSeconds, std::string_view fallback) {
  std::string out;
  bool dash = false;
  // Bytes of non-ASCII letters count as separators, so a purely Chinese name leaves nothing and at
  // 1710504000 gives "feed-4000".
  for (char ch : name) {
    const char c = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += c;
    } else {
      dash = true;
    }
  }
  out = trimDashes(std::move(out));
  // Trimmed again because the cut at 40 can end on a dash.
  if (out.size() > 1) return trimDashes(out.substr(0, 40));
  return format("%s-%d", fallback, unixSeconds % 100000);
}

}  // namespace vf

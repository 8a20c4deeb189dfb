#pragma once
// Identifiers made from names typed by the user.

#include <cstdint>
#include <string>
#include <string_view>

namespace vf {

// The name in lower case, each run of characters outside a-z and 0-9 one
// "-", trimmed of "-", cut to 40 characters; a result of one character or
// none gives "<fallback>-%d" of unixSeconds modulo 100000.
std::string slugOf(std::string_view name, int64_t unixSeconds, std::string_view fallback = "feed");

}  // namespace vf

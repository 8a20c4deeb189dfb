#pragma once
// The standard reason phrase of an HTTP status code ("Not Found"), "" when
// the code has none.

#include <string_view>

namespace vf::net {

std::string_view StatusText(int code);

}  // namespace vf::net

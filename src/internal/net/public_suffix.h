#pragma once
// Public suffixes: names under which anyone may register a name of their own
// ("com", "co.uk", "github.io"), by the public suffix list the system ships.

#include <string_view>

namespace vf::net {

// Whether host (lower case, without a trailing dot) is a public suffix. A
// single label counts as one, known or not; "" does not.
bool IsPublicSuffix(std::string_view host);

}  // namespace vf::net

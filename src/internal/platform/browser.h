#pragma once
// The desktop's web browser.

#include <functional>
#include <string_view>

#include "internal/base/error.h"

namespace vf::platform {

// Opens an http or https address in the user's browser; other schemes are
// refused, so a page never hands the desktop a local file or program. A
// process-wide value so tests can replace it. Interface thread.
extern std::function<Result<void>(std::string_view url)> openURL;

}  // namespace vf::platform

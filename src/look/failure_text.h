#pragma once
// A script's text that shows the message of a failed fetch, with the message
// told by its kind in the interface language.

#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace vf {

// text with the message of each failure in it replaced by trFailure of that
// failure; other text is kept. The original is for a tooltip or a page.
std::string trFailuresIn(std::string_view text, std::span<const Error> failures);

}  // namespace vf

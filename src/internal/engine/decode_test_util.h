#pragma once
// Shared by the package's tests, which compile several to a unit.

#include <string_view>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/engine/result.h"

namespace vf::engine {

// A result from its JSON text; bad text stops the test binary.
inline Result DecodeResult(std::string_view text) { return Must(Result::fromJson(Must(json::Parse(text)))); }

}  // namespace vf::engine

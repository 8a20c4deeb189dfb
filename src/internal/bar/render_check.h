#pragma once
// The author's validator of a bundle: parse, check the declarations, and run
// one render in a throw-away runtime without network, loop or saved state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/bar/bar.h"
#include "internal/bar/snapshot.h"
#include "internal/base/error.h"

namespace vf::bar {

struct CheckResult {
  bar::Spec Spec;          // empty when parsing failed
  bar::Snapshot Snapshot;  // the dry run's tray, panel and logs; empty unless the check reached its end
  std::vector<std::string> Warnings;  // problems that do not stop the component, in the order found
  std::optional<Error> Err;           // the first problem that does
};

// Blocks for the check: compile, load and render are each bounded to 3 s.
// Touches no file. lang reaches the script as env.lang ("en" when empty).
CheckResult CheckRender(std::string_view text, std::string_view lang);

}  // namespace vf::bar

#pragma once

#include <string>
#include <string_view>

namespace vf::caps {

// The OS chosen from the two variables' values and the native OS.
std::string resolveOS(std::string_view osVar, std::string_view platformVar, std::string_view native);

}  // namespace vf::caps

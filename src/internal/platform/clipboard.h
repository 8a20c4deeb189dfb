#pragma once
// The system clipboard.

#include <functional>
#include <string_view>

namespace vf::platform {

// The one way pages copy text: writes it to the system clipboard once a Qt
// GUI application exists (before that, nothing); no failure is reported. A
// process-wide value so tests can replace it. Interface thread.
extern std::function<void(std::string_view text)> copyToClipboard;

}  // namespace vf::platform

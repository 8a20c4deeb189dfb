#pragma once
// The visual mode of the component page: the template grid, the basic
// fields and icon picker, platforms and menubar, the card layout and
// advanced sections of hand-written scripts, and the form of a visual script
// with its type swaps and tabs. Interface thread.

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// The whole visual mode for the draft and its metadata as metaOf gave them.
void visualScriptEditor(ui::Frame& f, app& a, bool compact, const std::optional<Error>& metaErr,
                        const engine::Meta& meta);

// The targets a type converts to, in the order of the header's buttons.
std::vector<std::string_view> swapTargets(std::string_view type);

}  // namespace vf

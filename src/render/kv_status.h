#pragma once
// The status colour of a key-value item: its own colour when it names one,
// else the colour of its status word. Shared by the key-value list and the
// bento inspector. Pure; any thread.

#include <optional>
#include <string_view>

#include "look/palette.h"

namespace vf::render {

// A custom colour (adapted to the palette's darkness) wins; then "ok" down,
// "warn" warn, "err" up, "info" accent (exact words); none otherwise.
std::optional<ui::Color> kvStatusColor(std::string_view status, std::string_view color, const palette& p);

}  // namespace vf::render

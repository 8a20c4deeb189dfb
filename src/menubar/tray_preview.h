#pragma once
// Small previews of a script's tray presence for its pages: a strip that
// imitates a system tray with the title pill, and the list of menu entries.
// Interface thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

// "45s", "2m", "1m30s"; "" for 0 or less.
std::string formatRefreshCadence(int64_t seconds);

// The strip: caption, cadence, and the pill with its dot, icon and title.
ui::El renderTrayPreviewBar(ui::Frame& f, std::string_view iconName, std::string_view title,
                            std::string_view tooltip, bool degraded, int64_t refreshSec, const palette& p);
// The entries under a header; nothing (an empty El) for no entries.
ui::El renderMenuEntriesPreview(ui::Frame& f, const std::vector<engine::MenuEntry>& entries, const palette& p);

}  // namespace vf

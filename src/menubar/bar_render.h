#pragma once
// How the application draws component panels: the panel colours follow only
// the application's dark flag (never a skin's colours), the icon lookup is
// the application's icon set, and actions go to the caller's callbacks.
// Interface thread only.

#include <functional>
#include <string>
#include <string_view>

#include "internal/bar/snapshot.h"
#include "internal/barui/barui.h"
#include "internal/ui/ui.h"

namespace vf {

// The application's copy of the panel colours.
struct barTheme {
  bool dark = false;
  ui::Color surface, hover, pressed, text, muted, accent, warning, danger, success, border;

  // The panel theme of these colours; vibrant panels keep their tints.
  barui::Theme toBarUI(bool vibrancy) const;
};

// mode 1: light, 2: dark, anything else: the dark flag of the application's
// palette for this frame.
barTheme barThemeFor(const ui::Frame& f, int mode);

using barAction = std::function<void(const std::string&)>;
using barActionArg = std::function<void(const std::string&, const Json&)>;

// A component's panel as the app draws it; a width of exactly 300 (or none)
// leaves the panel its own preferred width.
ui::El renderBarPanelInteractive(ui::Frame& f, std::string_view material, barAction onAction,
                                 barActionArg onActionArg, float width, const bar::Snapshot& s, const barTheme& c);
void renderBarNodeInteractive(ui::Frame& f, const bar::Node& n, bool vibrancy, barAction onAction,
                              barActionArg onActionArg, const barTheme& c);

}  // namespace vf

#pragma once
// The settings window, a second top-level window beside the main one, and
// the shortcuts of the settings pages into the main window's pages.
// Interface thread only.

#include <string>

#include "internal/ui/ui.h"

namespace vf {

class app;

// Opens the settings window, or raises it when it is open already.
void openSettings(app& a);
// The settings window's content, every frame: title bar, Esc, the page.
void settingsView(ui::Frame& f, app& a);
// Show the main window on that page; the settings window stays open.
void openFeeds(app& a);
void openCommands(app& a);
void openCredentials(app& a);

}  // namespace vf

#pragma once
// Component tray items: every component placed, enabled, in the menu bar
// gets a tray item "bar-<id>" showing its snapshot's tray record (title,
// icon, tooltip and, in "menu" mode, a native menu), touched only when what
// it shows changed. In "panel" mode a click toggles the flyout panel and a
// right click pops up the menu.
//
// Menu entries map to the component's actions by their place in the menu:
// a click runs the action that the entry at that place holds in the
// instance's current snapshot, and whether an entry has an action at all
// is part of what the item shows. An entry that gains a callback before
// another (which renumbers the action ids) thus never fires the other's.
//
// THREAD SAFETY: interface thread only; barTrayIconPNG from any thread.

#include <string>

#include "internal/platform/tray.h"
#include "internal/store/settings.h"
#include "internal/store/store.h"

namespace vf {

class app;

// A 32x32 PNG of the icon set's icon (name normalised by barIconName),
// black for a template icon, else #4F7CFF; cached per name, flag and colour.
std::string barTrayIconPNG(const std::string& iconName, bool templateIcon);

// Some component is enabled and in the menu bar.
bool barMenuBarActive(app& a);
// Brings every component tray item up to date, then the floating bar.
void syncBarTrays(app& a);
void showBarInMenuBar(app& a, const store::Script& s, const store::BarPlacement& p);
platform::TrayMenu barTrayMenu(app& a, const std::string& id);
void toggleBarFlyout(app& a, const std::string& id);

// Fills the instance layer's tray slots (sync, removal of one or all items).
void installBarTray(app& a);

}  // namespace vf

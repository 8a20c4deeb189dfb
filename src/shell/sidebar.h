#pragma once
// The navigation of the main window: the sidebar, the collapsed rail and the
// phone tab bar, all drawn from one table of entries.

#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/components.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

struct navItem {
  std::string path;
  std::string icon;
  std::string label;  // Chinese; shown through tr
  std::vector<std::string> also;
  // The route path belongs to this entry.
  bool active(std::string_view route) const;
};

const std::vector<navItem>& navItems();

// Flips the collapsed sidebar and stores the settings.
void toggleSidebar(app& a);

void sidebar(ui::Frame& f, app& a, const std::string& path, const palette& p);
void sidebarRail(ui::Frame& f, app& a, const std::string& path, const palette& p);
void sidebarSettingsButton(ui::Frame& f, app& a, bool active, const palette& p);
void sidebarStatus(ui::Frame& f, app& a, const palette& p);
// The collapse and expand button.
ui::Control sidebarToggle(ui::Frame& f, std::string_view iconName, std::string_view label);
bool macOrRailItem(ui::Frame& f, bool active, const navItem& item, const palette& p);
void tabBar(ui::Frame& f, app& a, const std::string& path, const palette& p);

}  // namespace vf

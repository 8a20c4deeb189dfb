#pragma once
// The settings page: six tabs, a side list on wide windows or a scrolling
// strip of tabs on narrow ones, and one keyed pane per tab so each keeps its
// scroll position and fields. Drawn by the settings window and by the main
// window's "/settings" route. Interface thread only.

#include <span>
#include <string>
#include <string_view>

#include "internal/platform/updater.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

struct settingsTab {
  std::string_view key;
  std::string_view icon;
  std::string_view label;  // Chinese; shown through tr
};

std::span<const settingsTab> settingsTabs();
// The tab with that key, or the first ("appearance") when none matches.
const settingsTab& settingsTabByKey(std::string_view key);

// The whole page. compact forces the strip layout; inMainWindow adds the
// page heading and leaves room for the main window's sidebar.
void settingsBody(ui::Frame& f, app& a, bool compact, bool inMainWindow);
void settingsNav(ui::Frame& f, app& a, std::string_view current, const palette& p);
void settingsTabStrip(ui::Frame& f, app& a, std::string_view current, const palette& p);
// cramped: the pane cannot hold a choice's options side by side, nor a
// field beside its title: menus hold the choices and the field goes under.
void settingsTabContent(ui::Frame& f, app& a, const settingsTab& tab, bool narrow, bool cramped = false);

// The data-source row's note: what feeds do and the registered protocols, sorted.
std::string feedsNote();

// The interface language changed: every card runs again and both windows
// take the title of the new language in the same step.
void applyLanguage(app& a, std::string_view lang);

// Removes the disk cache and the network-probe readings; every card runs
// again whatever the outcome. The status text says how it went.
void clearCache(app& a);

// The status line of the update group, read from the updater.
std::string updateLine(const platform::Updater& u);
// The "更新" group of the about tab: the check row, and the source and the
// daily check where the updater can update this build.
void updateGroup(ui::Frame& f, app& a, bool narrow, platform::Updater& u = platform::SystemUpdater());

}  // namespace vf

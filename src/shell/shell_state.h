#pragma once
// What the window shell reads and writes each frame. The application object
// will hold these fields; until it exists the shell's views take this struct.
// Interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/ui/router.h"
#include "internal/ui/ui.h"

namespace vf {

namespace platform {
class Window;
}

// The program draws its own caption buttons: the windows are frameless on
// every desktop this build runs on, so no system buttons sit in the title bar.
inline constexpr bool windowsChromeBuild = true;

// Pages and operations that other parts of the program provide. An absent
// page draws an empty page frame; an absent operation does nothing.
struct shellHooks {
  std::function<void(ui::Frame&, bool compact)> home, barView, componentListPage, componentDetailPage, feedsPage,
      commandsPage, credentialsPage, community;
  std::function<void(ui::Frame&, bool compact, bool inMainWindow)> settingsBody;
  std::function<void(ui::Frame&, const std::string& id, bool compact)> fullView;
  std::function<void(const std::string& id)> openEditor;
  std::function<void()> openSettings, quitApp, saveSettings;
  // the display name of a stored script; empty when there is none
  std::function<std::string(const std::string& id)> scriptDisplayName;
  // home toolbar of the top bar
  std::function<void(ui::Frame&)> homeViewTabs, homeScaleControl;
  std::function<void(int64_t size)> switchSizePreset;
  std::function<void()> refreshAllHome, resetActivePresetSizes, openEditHomeViewEditor;
  std::function<void(const std::string& text)> toast;
  // a menubar component's panel in a dock, with its close action
  std::function<void(ui::Frame&, const std::string& id, const std::function<void()>& close)> dockedBarPanel;
  std::function<void(const std::string& id, bool left, bool right, bool bottom)> closeDock;
};

struct shellState {
  ui::Router router;
  float width = 0, height = 0;  // main window content size, kept from the last measured frame
  bool compact = false;
  bool lastDark = false;
  // settings the shell reads (the settings record holds them)
  bool sidebarCollapsed = false;  // "sidebarCollapsed"
  bool offline = false;           // "offline"
  std::string contentWidth;       // "contentWidth"
  bool english = false;           // interface language is English
  bool mobile = false;            // the platform is "mobile"
  bool windowsChrome = windowsChromeBuild;
  bool settingsWinOpen = false;  // the settings window exists
  // routes
  std::string barRouteID, editorRouteID, barSelectedID, barOverlayID;
  std::string draftName;  // display name of the script open in the editor
  // docks: components placed in each dock, in the order of the components list
  std::vector<std::string> leftDock, rightDock, bottomDock, shortcutComponents;
  // home toolbar
  int64_t cardSize = 1;
  bool editing = false;
  int homeScriptCount = 0;
  platform::Window* win = nullptr;
  shellHooks hooks;
};

}  // namespace vf

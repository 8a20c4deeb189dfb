#pragma once
// The main window's own state: its router, what the last frame measured and
// decided, and the ids its routes and docks follow. One member of the app
// (app::mainWindow); interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/ui/router.h"

namespace vf {

// The program draws its own caption buttons: the windows are frameless on
// every desktop this build runs on, so no system buttons sit in the title bar.
inline constexpr bool windowsChromeBuild = true;

struct mainWindowState {
  ui::Router router;
  float width = 0, height = 0;  // content size, kept from the last measured frame
  bool compact = false;         // this frame uses the phone layout
  // Platform flags, fixed for a build; tests set them.
  bool mobile = false;  // the platform is "mobile"
  bool windowsChrome = windowsChromeBuild;
  bool settingsWinOpen = false;  // the settings window exists
  // The id of the current "/bar/{id}" or "/edit/{id}" route; empty elsewhere.
  std::string barRouteID, editorRouteID;
  std::string barOverlayID;  // the component in the shortcut overlay; empty when it is closed
  std::string drawnPath;     // the route path the last frame drew

  // Held here until the menubar hosting and the editor keep their own state:
  // the selected component and the name of the script open in the editor.
  std::string barSelectedID;
  std::string draftName;
};

}  // namespace vf

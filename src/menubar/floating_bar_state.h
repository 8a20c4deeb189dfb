#pragma once
// The floating bar and the panel windows (flyouts) of tray items and of the
// bar. A member of menubarState (app::menubar). Interface thread only.
//
// Windows here delete themselves once closed: a pointer is valid while it is
// held here, and every closed handler clears the field that still holds it.

#include <map>
#include <string>

#include "internal/base/clock.h"

namespace vf {

namespace platform {
class Window;
}

struct barFloatState {
  platform::Window* floatingBarWin = nullptr;
  int floatingBarW = 0;  // 0 while there is no bar
  platform::Window* floatingBarFlyout = nullptr;
  std::string floatingBarFlyoutID;  // the script id of the bar's open flyout

  // The open panel windows of tray items, by component or script id.
  std::map<std::string, platform::Window*> barFlyouts;
  // When each id's panel (the bar's flyout too) last closed.
  std::map<std::string, Clock::time_point> barFlyoutClosedAt;
};

}  // namespace vf

#pragma once
// Component and script tray items, their signatures and the flyout windows.
// A member of menubarState (app::menubar). Interface thread only.

namespace vf {

struct barTrayState {};

}  // namespace vf

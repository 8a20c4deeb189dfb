#pragma once
// The floating bar, the docks and the shortcut overlay.
// A member of menubarState (app::menubar). Interface thread only.

namespace vf {

struct barFloatState {};

}  // namespace vf

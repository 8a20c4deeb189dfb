#pragma once
// The menu components page.
// A member of menubarState (app::menubar). Interface thread only.

namespace vf {

struct barPageState {};

}  // namespace vf

#pragma once
// Quitting the application.

#include <functional>

namespace vf::platform {

// Asks the application to quit: the quit is posted onto Qt's event loop, so
// it happens after the current frame. Without an application, nothing. A
// process-wide value so tests can replace it. Interface thread.
extern std::function<void()> quitApp;

// Calls fn once when the application starts to quit: on its quit event,
// before Qt asks the windows to close (so a window that only hides on close
// can let itself close), or on aboutToQuit when the loop is left without
// one. Without an application, nothing.
void onQuit(std::function<void()> fn);

}  // namespace vf::platform

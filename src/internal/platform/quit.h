#pragma once
// Quitting the application.

#include <functional>

namespace vf::platform {

// Asks the application to quit: the quit is posted onto Qt's event loop, so
// it happens after the current frame. Without an application, nothing. A
// process-wide value so tests can replace it. Interface thread.
extern std::function<void()> quitApp;

// Calls fn when the application is about to quit (Qt's aboutToQuit).
// Without an application, nothing.
void onQuit(std::function<void()> fn);

}  // namespace vf::platform

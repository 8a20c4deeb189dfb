#pragma once
// Component and script tray items, their signatures and the tray host.
// A member of menubarState (app::menubar). Interface thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "internal/platform/tray.h"

namespace vf {

struct barTrayState {
  // The system tray; set when the main window is attached. Null: a
  // windowless run, which has no tray items at all.
  std::unique_ptr<platform::Tray> host;
  bool noHostLogged = false;  // the one line about a desktop without a tray host

  // Script tray items ("card-" + id) and what each shows.
  std::map<std::string, std::unique_ptr<platform::TrayItem>> bars;
  std::map<std::string, std::string> barSig;
  // Component tray items ("bar-" + id) and what each shows.
  std::map<std::string, std::unique_ptr<platform::TrayItem>> barTrays;
  std::map<std::string, std::string> barTraySig;

  // Set once the application quits: the main window's close goes through.
  bool quitting = false;

  // The standard log; tests capture its lines.
  std::function<void(const std::string& line)> log;
};

}  // namespace vf

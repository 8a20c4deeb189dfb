#pragma once
// Script tray cards: a widget script whose metadata declares menubar use
// and whose id is in the settings' menu-bar list gets a tray item
// "card-<id>" showing its big value or menubar title, a glyph icon and, by
// its click mode, the script menu, a flyout panel or the card's full page.
// Also the application-level behaviours the tray needs: showing the main
// window, keeping the application running when it is closed, and the
// 15 s refresh of listed scripts.
//
// THREAD SAFETY: interface thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_state.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/store/store.h"

namespace vf {

class app;
class ticker;
namespace platform {
class Tray;
class Window;
}  // namespace platform

// A title of more than 12 runes as its first 11 and "…".
std::string cutTrayTitle(std::string_view title);

// The tray item's title and tooltip for a run state.
std::pair<std::string, std::string> menuBarText(const runState& st, const store::Script& s);

// What a script's tray presence shows: the tray title and tooltip, the
// refresh cadence the result asks for (0: none), whether the reading is
// missing or failed, and the menu (the result's, else the fallback).
struct scriptMenuBarView {
  std::string title, tooltip;
  int64_t refreshSec = 0;
  bool degraded = false;
  std::vector<engine::MenuEntry> menu;
};
// st null: the script has not run yet.
scriptMenuBarView resolveScriptMenuBar(const store::Script& s, const runState* st);
// "复制读数" (copy_headline) when copyable, then "立即刷新" (refresh).
std::vector<engine::MenuEntry> defaultFallbackMenu(bool copyable);

// The click mode: a placement mode of exactly "menu", "open" or "panel",
// else "open" when the result asks for it, else "menu".
std::string scriptClickMode(const store::Settings& set, const store::Script& s, const engine::Result& res);

// A listed script resolved for the tray: its run state (started when
// missing) and the script. ok false: missing, metadata failing or not
// declaring menubar use (script set when it was found).
struct menuBarCardRef {
  const runState* st = nullptr;
  std::optional<store::Script> sc;
  bool ok = false;
};
menuBarCardRef menuBarCard(app& a, const std::string& id);

// Adds the id to the menu-bar list or takes every occurrence out, saves and
// syncs; brings the main window up when nothing is left in the tray.
void toggleMenuBar(app& a, const std::string& id);
// Appends the id unless listed, saves and syncs.
void addToMenuBar(app& a, const std::string& id);

// Brings every script tray item up to date, then the component tray items
// and the floating bar. Nothing in a windowless run.
void syncMenuBar(app& a);
void showInBar(app& a, const runState& st, const store::Script& s);
// Opens or closes the flyout of a "panel" item.
void toggleScriptFlyout(app& a, const std::string& id);

// The full page of the card in the main window.
void openCard(app& a, const std::string& id);
// Restores, shows and focuses the main window.
void showWindow(app& a);
// Closing the main window minimises it until the application quits; the
// quit closes every component instance.
void keepRunning(app& a, platform::Window& win);
// A run of the script finished.
void menuBarRan(app& a, const std::string& id);

// One refresh pass at tick (barLoop's, every 15 s): listed scripts whose
// period (the result's refreshSec when at least 15, else 60 s) has passed
// since their time in last run again; a sync follows when any did.
void refreshMenuBarDue(app& a, Clock::time_point tick, std::map<std::string, Clock::time_point>& last);

// Fills the application's tray hooks; while the app is built.
void installTray(app& a);
// The main window is attached: the tray host (null: no tray items), the
// keep-running rule of the window (when given) and a first sync.
void attachTray(app& a, std::unique_ptr<platform::Tray> host, platform::Window* win);

// The line in the standard log ("menu bar: ..." and such).
void trayLog(app& a, const std::string& line);

}  // namespace vf

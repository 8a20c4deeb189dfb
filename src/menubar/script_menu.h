#pragma once
// The script menu of a script tray item: a disabled header, the result's
// menu entries (links, copied texts, named actions, one submenu level), the
// variable and dimension choices, and a fixed tail. Handlers keep what they
// need from the moment the menu is built.
//
// THREAD SAFETY: interface thread only; handlers run there too.

#include <functional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "internal/engine/meta.h"
#include "internal/platform/tray.h"
#include "internal/store/store.h"

namespace vf {

class app;

platform::TrayMenu menuBarMenu(app& a, const runState& st, const store::Script& s);
platform::TrayMenu menuEntryItemsWithState(app& a, const runState& st, const std::vector<engine::MenuEntry>& entries,
                                           int depth, const store::Script& s);
// The click handler of an action text; empty when the text is no action.
std::function<void()> menuActionWithState(app& a, const runState& st, const std::string& action,
                                          const store::Script& s);
// A separator and one submenu per variable and per dimension with options;
// empty when there are none.
platform::TrayMenu menuVarDimItems(app& a, const store::Script& s, const engine::Meta& meta);

}  // namespace vf

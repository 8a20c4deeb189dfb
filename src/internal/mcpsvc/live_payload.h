#pragma once
// The live menu bar payload: what the running application shows for one
// tray item, in the shape the menubar_show tool hands to agents. The
// application gathers the parts on its interface thread; the shape lives
// here beside the headless items of the same tool.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/bar/bar.h"
#include "internal/bar/snapshot.h"
#include "internal/base/json.h"
#include "internal/engine/result.h"
#include "internal/store/settings.h"

namespace vf::mcpsvc {

// A component as the application runs it.
struct LiveBar {
  std::string ID;
  std::string ScriptName;
  const bar::Spec* Spec = nullptr;  // null when the bundle does not read
  store::BarPlacement Placement;    // the effective one
  std::map<std::string, std::string> Inputs;
  bar::Snapshot Snap;
  size_t CookieCount = 0;
  std::optional<std::vector<std::string>> StorageKeys;  // none without a store
  std::string StartError;  // making the instance failed; else the snapshot's error counts
};
// The 17-key payload of a component.
Json LiveBarPayload(const LiveBar& b);

// A widget script card as the application runs it.
struct LiveScript {
  std::string ID;
  std::string Name;
  store::BarPlacement Placement;  // the effective one
  bool Pinned = false;            // the id is in the menu-bar list
  std::string Mode;               // the click mode
  const engine::Result* Result = nullptr;  // null while no result exists
};
// The 14-key payload of a script card.
Json LiveScriptPayload(const LiveScript& s);

}  // namespace vf::mcpsvc

#pragma once
// Menu-bar parts of a result: the action texts of menu entries, and the
// warnings (Chinese texts) about a result's menu-bar parts against its
// metadata. Nothing here refuses a result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/meta.h"
#include "internal/engine/result.h"

namespace vf::engine {

// The fixed action names and the menu-bar icons, in their order.
inline const std::vector<std::string> MenuActions = {"refresh",  "refresh_all",    "open",         "window",
                                                     "settings", "toggle_offline", "copy_headline"};
inline const std::vector<std::string> MenuBarIcons = {"bars", "dot", "ring", "up", "down", "pulse"};

struct MenuAction {
  std::string Kind;   // a fixed name, "set_var" or "set_dim"
  std::string Key;    // trimmed; set_var and set_dim only
  std::string Value;  // as written; set_var and set_dim only
};

// Parses the action of a menu entry; nothing when it is not valid.
std::optional<MenuAction> ParseMenuAction(std::string_view action);

// What is wrong with the result's menubar block and menu against the
// metadata, in a fixed order; empty when all is well.
std::vector<std::string> MenuBarProblems(const Meta& m, const Result& r);

// The text parses as a URL whose scheme is http or https and whose host is
// not empty.
bool webURL(std::string_view text);

}  // namespace vf::engine

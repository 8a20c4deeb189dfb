#pragma once
// What a component shows after a render: the tray record and the panel tree,
// extracted from the host view of render's return value.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/bar/cookie_jar.h"  // Time, FormatTime
#include "internal/base/json.h"

namespace vf::bar {

struct MenuItemSpec {
  std::string Label;
  std::string ActionID;
  bool Separator = false;
  bool Disabled = false;

  Json toJson() const;
  bool operator==(const MenuItemSpec&) const = default;
};

struct TraySpec {
  std::string Title;
  std::string Icon;
  bool IconTemplate = true;
  std::string Tooltip;
  std::string Error;
  std::vector<MenuItemSpec> Menu;

  Json toJson() const;
};

struct Node {
  std::string Type;
  Json Props;  // an object with keys in byte order, or null when none survived
  std::string Text;
  std::vector<Node> Children;
  std::string OnClickID;
  std::string OnChangeID;
  std::string OnSubmitID;
  std::map<std::string, std::string> Shortcuts;

  Json toJson() const;
};

// Published snapshots never change, so copies share the tree and the log.
struct Snapshot {
  std::optional<TraySpec> Tray;
  std::shared_ptr<const Node> Panel;
  bool Refreshing = false;
  Time UpdatedAt = ZeroTime;
  std::string Error;
  std::shared_ptr<const std::vector<std::string>> Logs;

  Json toJson() const;
};

struct ActionInfo {
  std::string ID;
  std::string Type;
  std::string Text;
  std::string Tooltip;

  Json toJson() const;
  bool operator==(const ActionInfo&) const = default;
};

// The host view of a render value marks each script function as an object
// whose only key is FunctionMarker and whose value is the function's index in
// the list of functions kept beside the tree.
inline constexpr std::string_view FunctionMarker = "\x01" "fn";

// An action id and the index of the function it calls.
using ActionMap = std::map<std::string, size_t>;

struct Extracted {
  Snapshot Snap;  // Tray and Panel only
  ActionMap Actions;
};
// Never fails: a value of the wrong shape gives an empty snapshot.
Extracted ExtractSnapshot(const Json& host);

std::vector<ActionInfo> CollectActions(const Snapshot& s);
std::vector<std::string> CollectTexts(const Node* n);

// The text rule of records: strings as they are, numbers in plain decimal
// (no exponent, fewest digits that read back), anything else "".
std::string AsString(const Json& v);

}  // namespace vf::bar

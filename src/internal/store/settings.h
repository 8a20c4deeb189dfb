#pragma once
// Settings: every user setting, kept as the object "settings" of data.json.
// The secret-bearing values (Token, MCP.Key, every Usage key and the values
// of password-type script variables) are kept in the system secret store by
// the store; data.json holds them blank (see store.h).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::store {

inline constexpr int DefaultMCPPort = 47831;

struct MCPSettings {
  bool Enabled = false;
  std::string Key;  // secret
  int64_t Port = 0;
  bool LAN = false;
  bool ReadOnly = false;
  std::string PublicURL;

  // Port, or 47831 when it is 0; the stored value stays 0.
  int64_t PortOrDefault() const { return Port == 0 ? DefaultMCPPort : Port; }

  Json toJson() const;
  static Result<MCPSettings> fromJson(const Json& j);
  bool operator==(const MCPSettings&) const = default;
};

struct UsageConfig {
  std::string Key;  // secret
  double Budget = 0;
  double BlockBudget = 0;

  Json toJson() const;
  static Result<UsageConfig> fromJson(const Json& j);
  bool operator==(const UsageConfig&) const = default;
};

struct CardBox {
  int64_t Span = 0;
  float Height = 0;

  Json toJson() const;
  static Result<CardBox> fromJson(const Json& j);
  bool operator==(const CardBox&) const = default;
};

struct BarPlacement {
  bool Enabled = false;
  bool MenuBar = false;
  std::string MenuBarMode;  // "panel" or "menu"; left out when empty
  std::string Display;      // "", "internal" or "external"; left out when empty
  bool LeftSidebar = false;
  bool RightSidebar = false;
  bool BottomBar = false;
  bool Shortcut = false;
  std::string ShortcutKey;  // left out when empty

  Json toJson() const;
  static Result<BarPlacement> fromJson(const Json& j);
  bool operator==(const BarPlacement&) const = default;
};

struct HomeView {
  std::string ID;
  std::string Name;
  std::string Icon;                   // left out when empty
  bool All = false;                   // left out when false
  bool Builtin = false;               // left out when false
  std::vector<std::string> Scripts;   // left out when empty
  std::vector<std::string> Order;     // left out when empty
  int64_t SizeMode = 0;               // 0 small, 1 medium, 2 large; left out when 0
  // Preset name ("small", "medium", "large") to script id to box; left out when empty.
  std::map<std::string, std::map<std::string, CardBox>> SizeBoxes;

  Json toJson() const;
  static Result<HomeView> fromJson(const Json& j);
  bool operator==(const HomeView&) const = default;
};

// Fields in the order their keys are written. Empty maps and lists are
// written as null unless the key is left out when empty.
struct Settings {
  std::string WeightUnit;
  std::string Lang;
  std::string Skin;
  std::string ThemeMode;
  std::string ContentWidth;
  bool SidebarCollapsed = false;
  std::optional<bool> FloatingBar;  // left out when absent
  int64_t FloatingBarX = 0;         // left out when 0
  int64_t FloatingBarY = 0;         // left out when 0
  bool FloatingBarHasXY = false;    // left out when false
  std::map<std::string, std::vector<std::string>> Grants;
  // Script id to need to what the script declared for it when the grant was
  // given (command ids for "exec", capture scopes for "cookies"); a grant
  // covers no more. Left out when empty.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> GrantScopes;
  std::string UpdateSource;
  bool AllowExec = false;
  bool Offline = false;
  std::string RemindAt;
  std::string CommunityURL;
  std::string Username;
  std::string Token;  // secret
  MCPSettings MCP;
  std::map<std::string, UsageConfig> Usage;
  std::map<std::string, int64_t> CardSizes;
  std::map<std::string, CardBox> CardBoxes;
  std::vector<std::string> CardOrder;
  std::map<std::string, bool> LegendHidden;
  std::map<std::string, std::string> CardStyles;  // left out when empty
  std::vector<std::string> MenuBar;
  std::map<std::string, std::map<std::string, std::string>> ScriptVars;
  double CardScale = 0;
  std::map<std::string, BarPlacement> BarPlacements;  // left out when empty
  std::vector<HomeView> HomeViews;                    // left out when empty
  std::string ActiveHomeView;                         // left out when empty
  bool NetworkViewSeeded = false;                     // left out when false
  // Credentials kept under the bundle id of a component stored under another
  // id were handed to it, once. Left out when false.
  bool CredOwnersAdopted = false;

  // Script id to the keys of its password-type variables. Their values in
  // ScriptVars are secrets: the store keeps them in the secret store and
  // leaves them out of data.json. Never written to data.json itself; the
  // application adds a key when it stores a password variable's value.
  std::map<std::string, std::set<std::string>> PasswordVars;

  // Script id to the holder (store::Script::Holder) that the id's grants,
  // scopes, password inputs, placement and menu bar entry belong to; the
  // store stamps it and drops entries stamped for a holder the id no longer
  // has. An id without a stamp has entries of no holder yet (an unsaved
  // draft's). Left out when empty.
  std::map<std::string, std::string> Holders;

  // The whole record as data.json holds it (secrets as they are in memory;
  // the store blanks them before writing).
  Json toJson() const;
  static Result<Settings> fromJson(const Json& j);
  bool operator==(const Settings&) const = default;
};

// The record a load gives a data file without usable settings: "kg",
// "20:00" and every other field zero.
Settings DefaultSettings();

}  // namespace vf::store

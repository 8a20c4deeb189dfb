/*
 * Converts the settings records to and from JSON. Each record has one generic lambda pairing its
 * keys with its fields; toJson passes it to json::Write and fromJson passes the same one to
 * json::Read, so a key added or renamed there changes both directions at once. Secrets go through
 * like any other value, and blanking them is a separate step on the resulting JSON.
 */
#include "internal/store/settings.h"

namespace vf::store {
namespace {

using json::OmitEmpty;

// Each record's fields, in the order they are written.
constexpr auto mcpSettingsFields = [](auto& c, auto& x) {
  // The parameters are auto& so that one lambda serves a const record when writing and a mutable
  // one when reading. The port goes through as the raw field, not as PortOrDefault, so 0 stays 0.
  c.Field("enabled", x.Enabled).Field("key", x.Key).Field("port", x.Port).Field("lan", x.LAN)
      .Field("readOnly", x.ReadOnly).Field("publicURL", x.PublicURL);
};
// blankSecrets empties "key" in every usage entry by that name, so the two must change together.
constexpr auto usageConfigFields = [](auto& c, auto& x) {
  c.Field("key", x.Key).Field("budget", x.Budget).Field("blockBudget", x.BlockBudget);
};
// Shared by Settings::CardBoxes and HomeView::SizeBoxes, so a change here alters both.
constexpr auto cardBoxFields = [](auto& c, auto& x) { c.Field("span", x.Span).Field("height", x.Height); };
// The flags are written even when false and only the strings can drop out: a default placement
// gives six keys.
constexpr auto barPlacementFields = [](auto& c, auto& x) {
  c.Field("enabled", x.Enabled).Field("menuBar", x.MenuBar).Field("menuBarMode", x.MenuBarMode, OmitEmpty)
      .Field("display", x.Display, OmitEmpty).Field("leftSidebar", x.LeftSidebar)
      .Field("rightSidebar", x.RightSidebar).Field("bottomBar", x.BottomBar).Field("shortcut", x.Shortcut)
      .Field("shortcutKey", x.ShortcutKey, OmitEmpty);
};
// A default view writes just "id" and "name"; size mode small is 0 and so shows as a missing key.
constexpr auto homeViewFields = [](auto& c, auto& x) {
  c.Field("id", x.ID).Field("name", x.Name).Field("icon", x.Icon, OmitEmpty).Field("all", x.All, OmitEmpty)
      .Field("builtin", x.Builtin, OmitEmpty).Field("scripts", x.Scripts, OmitEmpty)
      .Field("order", x.Order, OmitEmpty).Field("sizeMode", x.SizeMode, OmitEmpty)
      .Field("sizeBoxes", x.SizeBoxes, OmitEmpty);
};
// The order of these calls, not that of the struct, sets the key order: grantScopes comes near the
// end here. blankSecrets finds "token", "mcp", "usage" and "scriptVars" by name, so renaming one
// only here would leave its secrets in the output. PasswordVars has no entry and is lost in a
// round trip; secretStore::Fill rebuilds it from the stored script variables.
constexpr auto settingsFields = [](auto& c, auto& x) {
  c.Field("weightUnit", x.WeightUnit)
      .Field("lang", x.Lang)
      .Field("skin", x.Skin)
      .Field("themeMode", x.ThemeMode)
      .Field("contentWidth", x.ContentWidth)
      .Field("sidebarCollapsed", x.SidebarCollapsed)
      .Field("floatingBar", x.FloatingBar, OmitEmpty)
      .Field("floatingBarX", x.FloatingBarX, OmitEmpty)
      .Field("floatingBarY", x.FloatingBarY, OmitEmpty)
      .Field("floatingBarHasXY", x.FloatingBarHasXY, OmitEmpty)
      .Field("grants", x.Grants)
      .Field("updateSource", x.UpdateSource)
      .Field("allowExec", x.AllowExec)
      .Field("offline", x.Offline)
      .Field("remindAt", x.RemindAt)
      .Field("communityURL", x.CommunityURL)
      .Field("username", x.Username)
      .Field("token", x.Token)
      .Field("mcp", x.MCP)
      .Field("usage", x.Usage)
      .Field("cardSizes", x.CardSizes)
      .Field("cardBoxes", x.CardBoxes)
      .Field("cardOrder", x.CardOrder)
      .Field("legendHidden", x.LegendHidden)
      .Field("cardStyles", x.CardStyles, OmitEmpty)
      .Field("menuBar", x.MenuBar)
      .Field("scriptVars", x.ScriptVars)
      .Field("cardScale", x.CardScale)
      .Field("barPlacements", x.BarPlacements, OmitEmpty)
      .Field("homeViews", x.HomeViews, OmitEmpty)
      .Field("activeHomeView", x.ActiveHomeView, OmitEmpty)
      .Field("networkViewSeeded", x.NetworkViewSeeded, OmitEmpty)
      .Field("credOwnersAdopted", x.CredOwnersAdopted, OmitEmpty)
      .Field("grantScopes", x.GrantScopes, OmitEmpty)
      .Field("holders", x.Holders, OmitEmpty);
};

}  // namespace

Json MCPSettings::toJson() const { return json::Write(*this, mcpSettingsFields); }

Result<MCPSettings> MCPSettings::fromJson(const Json& j) {
  return json::Read<MCPSettings>(j, "MCPSettings", mcpSettingsFields);
}

Json UsageConfig::toJson() const { return json::Write(*this, usageConfigFields); }

Result<UsageConfig> UsageConfig::fromJson(const Json& j) {
  return json::Read<UsageConfig>(j, "UsageConfig", usageConfigFields);
}

Json CardBox::toJson() const { return json::Write(*this, cardBoxFields); }

Result<CardBox> CardBox::fromJson(const Json& j) { return json::Read<CardBox>(j, "CardBox", cardBoxFields); }

Json BarPlacement::toJson() const { return json::Write(*this, barPlacementFields); }

Result<BarPlacement> BarPlacement::fromJson(const Json& j) {
  return json::Read<BarPlacement>(j, "BarPlacement", barPlacementFields);
}

Json HomeView::toJson() const { return json::Write(*this, homeViewFields); }

Result<HomeView> HomeView::fromJson(const Json& j) { return json::Read<HomeView>(j, "HomeView", homeViewFields); }

Json Settings::toJson() const { return json::Write(*this, settingsFields); }

// For a record read from data.json, Token, the MCP key and the usage keys normally come back
// blank. secretStore::Fill then loads the empty ones, while a value found in the clear is kept and
// moved to the secret store.
Result<Settings> Settings::fromJson(const Json& j) { return json::Read<Settings>(j, "Settings", settingsFields); }

// Fields not set here rely on their initializers in the struct, so MCP.Port is 0 and PortOrDefault
// answers 47831.
Settings DefaultSettings() {
  Settings s;
  s.WeightUnit = "kg";
  s.RemindAt = "20:00";
  return s;
}

}  // namespace vf::store

#include "internal/store/settings.h"

#include "internal/store/store_internal.h"

namespace vf::store {

Json MCPSettings::toJson() const {
  return fieldWriter()
      .Put("enabled", Enabled)
      .Put("key", Key)
      .Put("port", Port)
      .Put("lan", LAN)
      .Put("readOnly", ReadOnly)
      .Put("publicURL", PublicURL)
      .Done();
}

Result<MCPSettings> MCPSettings::fromJson(const Json& j) {
  MCPSettings m;
  VF_TRY(fieldReader(j, "MCPSettings")
             .Get("enabled", m.Enabled)
             .Get("key", m.Key)
             .Get("port", m.Port)
             .Get("lan", m.LAN)
             .Get("readOnly", m.ReadOnly)
             .Get("publicURL", m.PublicURL)
             .Status());
  return m;
}

Json UsageConfig::toJson() const {
  return fieldWriter().Put("key", Key).Put("budget", Budget).Put("blockBudget", BlockBudget).Done();
}

Result<UsageConfig> UsageConfig::fromJson(const Json& j) {
  UsageConfig u;
  VF_TRY(fieldReader(j, "UsageConfig")
             .Get("key", u.Key)
             .Get("budget", u.Budget)
             .Get("blockBudget", u.BlockBudget)
             .Status());
  return u;
}

Json CardBox::toJson() const { return fieldWriter().Put("span", Span).Put("height", Height).Done(); }

Result<CardBox> CardBox::fromJson(const Json& j) {
  CardBox b;
  VF_TRY(fieldReader(j, "CardBox").Get("span", b.Span).Get("height", b.Height).Status());
  return b;
}

Json BarPlacement::toJson() const {
  return fieldWriter()
      .Put("enabled", Enabled)
      .Put("menuBar", MenuBar)
      .PutOmitEmpty("menuBarMode", MenuBarMode)
      .PutOmitEmpty("display", Display)
      .Put("leftSidebar", LeftSidebar)
      .Put("rightSidebar", RightSidebar)
      .Put("bottomBar", BottomBar)
      .Put("shortcut", Shortcut)
      .PutOmitEmpty("shortcutKey", ShortcutKey)
      .Done();
}

Result<BarPlacement> BarPlacement::fromJson(const Json& j) {
  BarPlacement p;
  VF_TRY(fieldReader(j, "BarPlacement")
             .Get("enabled", p.Enabled)
             .Get("menuBar", p.MenuBar)
             .Get("menuBarMode", p.MenuBarMode)
             .Get("display", p.Display)
             .Get("leftSidebar", p.LeftSidebar)
             .Get("rightSidebar", p.RightSidebar)
             .Get("bottomBar", p.BottomBar)
             .Get("shortcut", p.Shortcut)
             .Get("shortcutKey", p.ShortcutKey)
             .Status());
  return p;
}

Json HomeView::toJson() const {
  return fieldWriter()
      .Put("id", ID)
      .Put("name", Name)
      .PutOmitEmpty("icon", Icon)
      .PutOmitEmpty("all", All)
      .PutOmitEmpty("builtin", Builtin)
      .PutOmitEmpty("scripts", Scripts)
      .PutOmitEmpty("order", Order)
      .PutOmitEmpty("sizeMode", SizeMode)
      .PutOmitEmpty("sizeBoxes", SizeBoxes)
      .Done();
}

Result<HomeView> HomeView::fromJson(const Json& j) {
  HomeView v;
  VF_TRY(fieldReader(j, "HomeView")
             .Get("id", v.ID)
             .Get("name", v.Name)
             .Get("icon", v.Icon)
             .Get("all", v.All)
             .Get("builtin", v.Builtin)
             .Get("scripts", v.Scripts)
             .Get("order", v.Order)
             .Get("sizeMode", v.SizeMode)
             .Get("sizeBoxes", v.SizeBoxes)
             .Status());
  return v;
}

Json Settings::toJson() const {
  return fieldWriter()
      .Put("weightUnit", WeightUnit)
      .Put("lang", Lang)
      .Put("skin", Skin)
      .Put("themeMode", ThemeMode)
      .Put("contentWidth", ContentWidth)
      .Put("sidebarCollapsed", SidebarCollapsed)
      .PutOmitEmpty("floatingBar", FloatingBar)
      .PutOmitEmpty("floatingBarX", FloatingBarX)
      .PutOmitEmpty("floatingBarY", FloatingBarY)
      .PutOmitEmpty("floatingBarHasXY", FloatingBarHasXY)
      .Put("grants", Grants)
      .Put("updateSource", UpdateSource)
      .Put("allowExec", AllowExec)
      .Put("offline", Offline)
      .Put("remindAt", RemindAt)
      .Put("communityURL", CommunityURL)
      .Put("username", Username)
      .Put("token", Token)
      .Put("mcp", MCP)
      .Put("usage", Usage)
      .Put("cardSizes", CardSizes)
      .Put("cardBoxes", CardBoxes)
      .Put("cardOrder", CardOrder)
      .Put("legendHidden", LegendHidden)
      .PutOmitEmpty("cardStyles", CardStyles)
      .Put("menuBar", MenuBar)
      .Put("scriptVars", ScriptVars)
      .Put("cardScale", CardScale)
      .PutOmitEmpty("barPlacements", BarPlacements)
      .PutOmitEmpty("homeViews", HomeViews)
      .PutOmitEmpty("activeHomeView", ActiveHomeView)
      .PutOmitEmpty("networkViewSeeded", NetworkViewSeeded)
      .Done();
}

Result<Settings> Settings::fromJson(const Json& j) {
  Settings s;
  VF_TRY(fieldReader(j, "Settings")
             .Get("weightUnit", s.WeightUnit)
             .Get("lang", s.Lang)
             .Get("skin", s.Skin)
             .Get("themeMode", s.ThemeMode)
             .Get("contentWidth", s.ContentWidth)
             .Get("sidebarCollapsed", s.SidebarCollapsed)
             .Get("floatingBar", s.FloatingBar)
             .Get("floatingBarX", s.FloatingBarX)
             .Get("floatingBarY", s.FloatingBarY)
             .Get("floatingBarHasXY", s.FloatingBarHasXY)
             .Get("grants", s.Grants)
             .Get("updateSource", s.UpdateSource)
             .Get("allowExec", s.AllowExec)
             .Get("offline", s.Offline)
             .Get("remindAt", s.RemindAt)
             .Get("communityURL", s.CommunityURL)
             .Get("username", s.Username)
             .Get("token", s.Token)
             .Get("mcp", s.MCP)
             .Get("usage", s.Usage)
             .Get("cardSizes", s.CardSizes)
             .Get("cardBoxes", s.CardBoxes)
             .Get("cardOrder", s.CardOrder)
             .Get("legendHidden", s.LegendHidden)
             .Get("cardStyles", s.CardStyles)
             .Get("menuBar", s.MenuBar)
             .Get("scriptVars", s.ScriptVars)
             .Get("cardScale", s.CardScale)
             .Get("barPlacements", s.BarPlacements)
             .Get("homeViews", s.HomeViews)
             .Get("activeHomeView", s.ActiveHomeView)
             .Get("networkViewSeeded", s.NetworkViewSeeded)
             .Status());
  return s;
}

Settings DefaultSettings() {
  Settings s;
  s.WeightUnit = "kg";
  s.RemindAt = "20:00";
  return s;
}

}  // namespace vf::store

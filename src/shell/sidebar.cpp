#include "shell/sidebar.h"

#include "app/app.h"
#include "look/icons.h"
#include "look/kit.h"
#include "shell/routes.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

bool navItem::active(std::string_view route) const {
  if (path == "/") {
    if (route == "/") return true;
  } else if (route == path || (route.size() > path.size() && route.substr(0, path.size()) == path &&
                               route[path.size()] == '/')) {
    return true;
  }
  for (const std::string& prefix : also)
    if (route.substr(0, prefix.size()) == prefix) return true;
  return false;
}

const std::vector<navItem>& navItems() {
  static const std::vector<navItem> items{
      {"/", "layout-grid", "首页", {"/full/"}},
      {"/edit", "pencil-line", "组件管理", {"/edit/"}},
      {"/bar", "gauge", "菜单管理", {"/bar/"}},
      {"/community", "users", "社区", {}},
      {"/settings", "settings", "设置", {"/feeds", "/commands", "/credentials"}},
  };
  return items;
}

void toggleSidebar(app& a) {
  a.set.SidebarCollapsed = !a.set.SidebarCollapsed;
  a.saveSettings();
}

namespace {

void statusDot(ui::Frame& f, app& a, const palette& p) {
  ui::Box(f, {.width = 6, .height = 6, .shrink = 0, .background = a.set.Offline ? p.warn : p.down, .radius = 3});
}

}  // namespace

ui::El sidebarToggle(ui::Frame& f, std::string_view iconName, std::string_view labelText) {
  const palette p = pal(f);
  ui::Stack b(f, {.key = "sidebar-toggle", .width = 26, .height = 26, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer});
  b.Tooltip(labelText);
  if (b.Hovered()) b.Background(p.hover);
  ui::Icon(f, icon(iconName), {.size = 15, .color = p.muted});
  return b;
}

void sidebarStatus(ui::Frame& f, app& a, const palette& p) {
  ui::Row r(f, {.padding = {6, 10}, .gap = 7, .align = ui::Align::Center});
  statusDot(f, a, p);
  ui::Text(f, a.set.Offline ? tr("离线模式") : tr("在线"), {.size = sizeCaption, .color = p.muted, .noWrap = true});
}

void sidebarSettingsButton(ui::Frame& f, app& a, bool active, const palette& p) {
  const navItem& item = navItems()[4];
  const bool selected = active || a.mainWindow.settingsWinOpen;
  auto hint = [&] {
    if (a.mainWindow.mobile) return;
    ui::Text(f, a.mainWindow.windowsChrome ? "Ctrl+," : "⌘,", {.size = sizeCaption, .color = p.faint, .noWrap = true});
  };
  if (navRow(f, "nav:settings", item.icon, tr(item.label), selected, hint, 212)) a.goTo("/settings");
}

void sidebar(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  if (a.set.SidebarCollapsed) {
    sidebarRail(f, a, path, p);
    return;
  }
  const bool classic = classicSkin();
  ui::Column c(f, {.key = "sidebar", .width = 232, .shrink = 0, .padding = {classic ? 14.f : 8.f, 12, 14, 12},
                   .gap = 3, .background = p.sidebar});
  c.Border(ui::Insets(0, 1, 0, 0), classic ? macInk : p.hairline);
  const auto& items = navItems();
  if (!classic) {
    for (size_t i = 0; i < 4; i++) {
      if (navRow(f, "nav:" + items[i].path, items[i].icon, tr(items[i].label), items[i].active(path), nullptr, 212))
        a.goTo(items[i].path);
    }
    ui::Spacer(f);
    ui::Column foot(f, {.padding = ui::Insets(8, 0, 0, 0), .gap = 2});
    foot.Border(ui::Insets(1, 0, 0, 0), p.hairline);
    sidebarSettingsButton(f, a, items[4].active(path), p);
    sidebarStatus(f, a, p);
    return;
  }
  {
    ui::Row head(f, {.padding = {4, 8, 18, 8}, .gap = 9, .align = ui::Align::Center});
    ui::El sq = ui::Box(f, {.width = 10, .height = 10, .shrink = 0, .background = macInk});
    macBevel(sq, false);
    {
      ui::Column names(f, {.minWidth = 0, .grow = 1, .gap = 1});
      ui::Text(f, appName(),
               {.size = 15, .weight = 650, .color = p.text, .letterSpacing = -0.35f, .singleLine = true});
      ui::Text(f, tr("脚本小组件"), {.size = 10.5f, .color = p.faint, .singleLine = true});
    }
    if (sidebarToggle(f, "panel-left", tr("收起侧栏")).Clicked()) toggleSidebar(a);
  }
  for (size_t i = 0; i < 4; i++) {
    ui::Row keyed(f, {.key = "nav:" + items[i].path});
    if (macSidebarItem(f, tr(items[i].label), items[i].icon, items[i].active(path), 212)) a.goTo(items[i].path);
  }
  ui::Spacer(f);
  ui::Column foot(f, {.padding = ui::Insets(8, 0, 0, 0), .gap = 2});
  foot.Border(ui::Insets(1, 0, 0, 0), p.border);
  {
    ui::Row keyed(f, {.key = "nav:settings"});
    const bool active = items[4].active(path) || a.mainWindow.settingsWinOpen;
    if (macSidebarItem(f, tr(items[4].label), items[4].icon, active, 212)) a.goTo("/settings");
  }
  sidebarStatus(f, a, p);
}

bool macOrRailItem(ui::Frame& f, bool active, const navItem& item, const palette& p) {
  const bool classic = classicSkin();
  const std::string text = tr(item.label);
  ui::Stack b(f, {.key = "nav:" + item.path, .width = 34, .height = 34, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = 8, .cursor = ui::Cursor::Pointer});
  b.Tooltip(text);
  if (active) {
    b.Background(p.rowSel);
    if (!classic && !p.dark) b.Border(1, p.hairline);
  } else if (b.Hovered()) {
    b.Background(p.hover);
  }
  ui::Icon(f, icon(item.icon), {.size = 17, .color = active || classic ? p.text : p.muted});
  return b.Clicked();
}

void sidebarRail(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  const bool classic = classicSkin();
  ui::Column c(f, {.key = "rail", .width = 46, .shrink = 0, .padding = {10, 6, 14, 6}, .gap = 6,
                   .align = ui::Align::Center, .background = p.sidebar});
  c.Border(ui::Insets(0, 1, 0, 0), classic ? macInk : p.hairline);
  if (classic && sidebarToggle(f, "panel-left", tr("展开侧栏")).Clicked()) toggleSidebar(a);
  const auto& items = navItems();
  for (size_t i = 0; i < 4; i++)
    if (macOrRailItem(f, items[i].active(path), items[i], p)) a.goTo(items[i].path);
  ui::Spacer(f);
  ui::Box(f, {.width = 24, .height = 1, .shrink = 0, .background = p.hairline});
  if (macOrRailItem(f, items[4].active(path) || a.mainWindow.settingsWinOpen, items[4], p)) a.goTo("/settings");
  statusDot(f, a, p);
}

void tabBar(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  const ui::Insets inset = f.SafeArea();
  if (inset.bottom > 120) return;  // the on-screen keyboard is up
  ui::Row bar(f, {.key = "tabbar", .padding = {7, 6, 9 + inset.bottom, 6}, .background = p.card});
  bar.Border(ui::Insets(1, 0, 0, 0), p.hairline).Margin(ui::Insets(0, 0, -inset.bottom, 0)).Shrink(0);
  for (const navItem& item : navItems()) {
    const bool active = item.active(path);
    ui::Column tab(f, {.key = "tab:" + item.path, .minWidth = 0, .grow = 1, .basis = 0, .padding = {4, 0}, .gap = 3,
                       .align = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer});
    if (active) tab.Background(p.chip);
    ui::Icon(f, icon(item.icon), {.size = 20, .color = active ? p.text : p.muted});
    ui::Text(f, tr(item.label), {.size = sizeCaption, .weight = active ? 700 : 400, .color = active ? p.text : p.muted,
                                 .noWrap = true});
    if (tab.Clicked()) {
      if (!active) hapticSelection(a);
      a.goTo(item.path);
    }
  }
}

}  // namespace vf

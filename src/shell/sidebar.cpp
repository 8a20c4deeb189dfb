/*
 * Draws the main window's navigation in three shapes from one table, and sends clicks to the
 * application's goTo. The functions run anew for each drawn frame: they take the current route,
 * ask the entries which of them it belongs to, and act on a click while drawing the control. The
 * collapsed flag in the settings decides between the full sidebar and the rail, and toggleSidebar
 * flips and saves it. The table's order matters, because the sidebar and the rail address entries
 * by index.
 */
#include "shell/sidebar.h"

#include "app/app.h"
#include "look/icons.h"
#include "look/kit.h"
#include "shell/routes.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

// Home's "/" matches itself alone, as it would otherwise prefix every route. Other paths match
// whole segments: "/edit" takes "/edit" and "/edit/a" but not "/editor", because the character
// after the prefix must be a slash.
bool navItem::active(std::string_view route) const {
  if (path == "/") {
    if (route == "/") return true;
  } else if (route == path || (route.size() > path.size() && route.substr(0, path.size()) == path &&
                               route[path.size()] == '/')) {
    return true;
  }
  // These are plain prefixes with no segment check, so an entry that needs a boundary carries its
  // own slash: "/full/" lights Home for "/full/a" but not for "/full".
  for (const std::string& prefix : also)
    if (route.substr(0, prefix.size()) == prefix) return true;
  return false;
}

const std::vector<navItem>& navItems() {
  // Settings has to stay at index 4: the sidebar and the rail list indexes 0 to 3 at the top and
  // place index 4 at the foot. An entry added here shows up in the tab bar by itself, but in the
  // other two only once their loops and indexes change.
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
  // desktopTopBar reads the same flag, so the top bar's layout changes along with the sidebar.
  a.set.SidebarCollapsed = !a.set.SidebarCollapsed;
  a.saveSettings();
}

namespace {

void statusDot(ui::Frame& f, app& a, const palette& p) {
  ui::Box(f, {.width = 6, .height = 6, .shrink = 0, .background = a.set.Offline ? p.warn : p.down, .radius = 3});
}

}  // namespace

// Reports the click without acting on it; the caller flips the setting.
ui::Control sidebarToggle(ui::Frame& f, std::string_view iconName, std::string_view labelText) {
  return ghostIconBtn(f, "sidebar-toggle", icon(iconName), labelText, {.iconSize = 15});
}

void sidebarStatus(ui::Frame& f, app& a, const palette& p) {
  ui::Row r(f, {.padding = {6, 10}, .gap = 7, .align = ui::Align::Center});
  statusDot(f, a, p);
  ui::Text(f, a.set.Offline ? tr("离线模式") : tr("在线"),
           {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
}

void sidebarSettingsButton(ui::Frame& f, app& a, bool active, const palette& p) {
  const navItem& item = navItems()[4];
  // An open settings window keeps the row selected even while the main window shows another route.
  const bool selected = active || a.mainWindow.settingsWinOpen;
  auto hint = [&] {
    if (a.mainWindow.mobile) return;
    ui::Text(f, a.mainWindow.windowsChrome ? "Ctrl+," : "⌘,", {.size = f.Theme().sizeCaption, .color = p.faint, .noWrap = true});
  };
  if (navRow(f, "nav:settings", item.icon, tr(item.label), selected, hint, 212).clicked) a.goTo("/settings");
}

void sidebar(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  // Callers need not choose a shape: the collapsed case is handed to the rail here.
  if (a.set.SidebarCollapsed) {
    sidebarRail(f, a, path, p);
    return;
  }
  ui::Column c(f, {.key = "sidebar", .width = 232, .shrink = 0, .padding = {8, 12, 14, 12}, .gap = 3,
                   .background = p.sidebar});
  skinSidePanel(f, c);
  sideHead(f, false, appName(), tr("脚本小组件"), [&] {
    if (sidebarToggle(f, "panel-left", tr("收起侧栏")).clicked) toggleSidebar(a);
  });
  const auto& items = navItems();
  for (size_t i = 0; i < 4; i++) {
    if (navRow(f, "nav:" + items[i].path, items[i].icon, tr(items[i].label), items[i].active(path), nullptr, 212)
            .clicked)
      a.goTo(items[i].path);
  }
  ui::Spacer(f);
  ui::Column foot(f, {.padding = ui::Insets(8, 0, 0, 0), .gap = 2});
  foot.Border(ui::Insets(1, 0, 0, 0), p.hairline);
  sidebarSettingsButton(f, a, items[4].active(path), p);
  sidebarStatus(f, a, p);
}

bool macOrRailItem(ui::Frame& f, bool active, const navItem& item, const palette&) {
  return ghostIconBtn(f, "nav:" + item.path, icon(item.icon), tr(item.label),
                      {.size = 34, .iconSize = 17, .radius = 8, .nav = true, .selected = active})
      .clicked;
}

// The 46 px width less 6 px of padding on both sides leaves 34 px, the size of a rail button.
void sidebarRail(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  ui::Column c(f, {.key = "rail", .width = 46, .shrink = 0, .padding = {10, 6, 14, 6}, .gap = 6,
                   .align = ui::Align::Center, .background = p.sidebar});
  skinSidePanel(f, c);
  sideHead(f, true, {}, {}, [&] {
    if (sidebarToggle(f, "panel-left", tr("展开侧栏")).clicked) toggleSidebar(a);
  });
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
  // The negative margin offsets the inset added to the padding. With a bottom inset of 34 the
  // padding is 43 and the margin -34, so the bar's background reaches under the inset while the
  // tabs stay above it.
  bar.Border(ui::Insets(1, 0, 0, 0), p.hairline).Margin(ui::Insets(0, 0, -inset.bottom, 0)).Shrink(0);
  for (const navItem& item : navItems()) {
    const bool active = item.active(path);
    // Growing from a basis of 0 with no minimum width gives the tabs equal shares, however long
    // their labels are.
    ui::Column tab(f, {.key = "tab:" + item.path, .minWidth = 0, .grow = 1, .basis = 0, .padding = {4, 0}, .gap = 3,
                       .align = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer,
                       .sense = ui::Sense::Click});
    if (active) tab.Background(p.chip);
    ui::Icon(f, icon(item.icon), {.size = 20, .color = active ? p.text : p.muted});
    // A long label ("Widget manager") takes a second line instead of running
    // into its neighbour's.
    ui::Text(f, tr(item.label), {.size = f.Theme().sizeCaption, .weight = active ? 700 : 400,
                                 .color = active ? p.text : p.muted, .align = ui::TextAlign::Center,
                                 .maxLines = 2, .lineHeight = 1.1f});
    if (tab.Clicked()) {
      // The haptic marks a change of selection, so tapping the current tab gives none, though it
      // still navigates: from "/edit/a" the tab leads back to "/edit".
      if (!active) hapticSelection(a);
      a.goTo(item.path);
    }
  }
}

}  // namespace vf

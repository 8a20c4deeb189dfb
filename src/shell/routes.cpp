#include "shell/routes.h"

#include "app/app.h"
#include "commands/command_form.h"
#include "commands/commands_page.h"
#include "community/community_page.h"
#include "credentials/credentials_page.h"
#include "editor/component_detail.h"
#include "editor/component_list.h"
#include "editor/drafts.h"
#include "feeds/feed_form.h"
#include "feeds/feeds_page.h"
#include "home/full/full_view.h"
#include "home/home_page.h"
#include "home/view_editor.h"
#include "home/views.h"
#include "internal/base/format.h"
#include "internal/platform/quit.h"
#include "internal/ui/menus.h"
#include "look/page_width.h"
#include "menubar/bar_page.h"
#include "shell/settings_page.h"
#include "shell/settings_window.h"
#include "shell/sidebar.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "shell/title_bar.h"
#include "look/tr.h"
#include "menubar/bar_docks.h"
#include "menubar/instances.h"

namespace vf {

namespace {

void homePage(ui::Frame& f, app& a, const ui::RouteParams&) { home(f, a, a.mainWindow.compact); }

void barPage(ui::Frame& f, app& a, const ui::RouteParams& params) {
  mainWindowState& w = a.mainWindow;
  const std::string id = params.Get("id");
  // Only a change of the route's id selects: a selection made on the page
  // itself survives later frames.
  if (id != w.barRouteID) {
    w.barRouteID = id;
    selectBarEntry(a, id);
  }
  barView(f, a, w.compact);
}

void barListPage(ui::Frame& f, app& a, const ui::RouteParams&) {
  a.mainWindow.barRouteID.clear();
  barView(f, a, a.mainWindow.compact);
}

void editorPage(ui::Frame& f, app& a, const ui::RouteParams& params) {
  mainWindowState& w = a.mainWindow;
  const std::string id = params.Get("id");
  // Once per id: later frames keep what the page changed in the draft.
  if (id != w.editorRouteID) {
    w.editorRouteID = id;
    openEditor(a, id);
  }
  w.draftName = a.draft.Name.empty() ? "" : scriptDisplayName(a, a.draft);
  if (!w.draftName.empty()) w.router.SetTitle(w.draftName);
  componentDetailPage(f, a, w.compact);
}

void widgetsPage(ui::Frame& f, app& a, const ui::RouteParams&) {
  a.mainWindow.editorRouteID.clear();
  componentListPage(f, a, a.mainWindow.compact);
}

void fullPage(ui::Frame& f, app& a, const ui::RouteParams& params) { fullView(f, a, params.Get("id"), a.mainWindow.compact); }
void feedsRoute(ui::Frame& f, app& a, const ui::RouteParams&) { feedsPage(f, a, a.mainWindow.compact); }
void commandsRoute(ui::Frame& f, app& a, const ui::RouteParams&) { commandsPage(f, a, a.mainWindow.compact); }
void credentialsRoute(ui::Frame& f, app& a, const ui::RouteParams&) { credentialsPage(f, a, a.mainWindow.compact); }
void communityPage(ui::Frame& f, app& a, const ui::RouteParams&) { communityView(f, a, a.mainWindow.compact); }
void settingsPage(ui::Frame& f, app& a, const ui::RouteParams&) { settingsBody(f, a, a.mainWindow.compact, true); }

// The stored script's display name; the id itself when there is no such script.
std::string fullPageName(app& a, const ui::RouteParams& params) {
  const std::string id = params.Get("id");
  auto s = a.store->Script(id);
  return s ? scriptDisplayName(a, *s) : id;
}
std::string draftName(app& a, const ui::RouteParams&) { return a.mainWindow.draftName; }

// TODO(menubar): "/bar" and "/bar/{id}" name the selected component after their title.
const route table[] = {
    {.pattern = "/", .title = "首页", .page = homePage},
    {.pattern = "/bar/{id}", .title = "菜单管理", .page = barPage},
    {.pattern = "/bar", .title = "菜单管理", .page = barListPage},
    {.pattern = "/edit/{id}", .title = "组件设置", .back = true, .page = editorPage, .name = draftName},
    {.pattern = "/edit", .title = "组件管理", .page = widgetsPage},
    {.pattern = "/full/{id}", .title = "查看", .back = true, .page = fullPage, .name = fullPageName,
     .nameIsTitle = true},
    {.pattern = "/feeds", .title = "数据源", .back = true, .page = feedsRoute},
    {.pattern = "/commands", .title = "命令任务", .back = true, .page = commandsRoute},
    {.pattern = "/credentials", .title = "凭据管理", .back = true, .page = credentialsRoute},
    {.pattern = "/community", .title = "社区", .page = communityPage},
    {.pattern = "/settings", .title = "设置", .page = settingsPage},
};

void shortcuts(ui::Frame& f, app& a) {
  mainWindowState& w = a.mainWindow;
  // An open menu, pop-over or dialog takes Esc before this sees it.
  if (f.Shortcut(ui::Key::Escape)) {
    if (!a.mainWindow.barOverlayID.empty()) a.mainWindow.barOverlayID.clear();
    else w.router.Back(1);
  }
  toggleBarOverlay(f, a);
  if (!w.mobile && f.Shortcut(ui::KeyOf(','), ui::ModPrimary)) a.goTo("/settings");
  if (w.windowsChrome && f.Shortcut(ui::KeyOf('Q'), ui::ModCtrl)) platform::quitApp();
}

// Every form or editor open on a stored record notes once the record is
// gone, whoever deleted it (a page, an agent, the other process whose change
// the app read again): it keeps what was typed and saves it only as new.
void seeGoneRecords(app& a) {
  seeGoneCommand(a);
  seeGoneFeed(a);
  seeGoneCredential(a);
  seeGoneHomeView(a);
}

void pageArea(ui::Frame& f, app& a) {
  ui::Column area(f, {.key = "page-area", .minHeight = 0, .grow = 1});
  skinSurface(f, area);
  routeTable(f, a);
  const palette p = pal(f);
  ui::Toasts(f, p.text, p.card);
}

void frame(ui::Frame& f, app& a) {
  mainWindowState& w = a.mainWindow;
  const palette p = pal(f);
  const std::string path = w.router.Current();
  if (!w.compact && !macMenuBar(f, a)) desktopTopBar(f, a, path, p);
  if (!path.starts_with("/bar/")) w.barRouteID.clear();
  if (!path.starts_with("/edit/")) w.editorRouteID.clear();
  if (w.compact) {
    ui::Column c(f, {.minHeight = 0, .grow = 1});
    pageArea(f, a);
    tabBar(f, a, path, p);
    return;
  }
  const auto [left, right, bottom] = dockedBarSides(a);
  ui::Row r(f, {.key = "frame", .minHeight = 0, .grow = 1, .align = ui::Align::Stretch});
  sidebar(f, a, path, p);
  if (!left.empty()) renderBarDockSide(f, a, left, false, p);
  {
    ui::Column mid(f, {.minWidth = 0, .grow = 1});
    {
      ui::Column inner(f, {.minHeight = 0, .grow = 1});
      pageArea(f, a);
    }
    if (!bottom.empty()) renderBarDockBottom(f, a, bottom, p);
  }
  if (!right.empty()) renderBarDockSide(f, a, right, true, p);
}

}  // namespace

std::span<const route> routes() { return table; }

std::optional<routeMatch> matchRoute(std::string_view path) {
  for (const route& r : table) {
    if (auto m = ui::MatchRoute(r.pattern, path)) return routeMatch{&r, std::move(*m)};
  }
  return std::nullopt;
}

// On the desktop "/settings" is its own window; without a main window
// (headless) and on phones it stays a route.
void app::goTo(const std::string& path) {
  if (path == "/settings" && !mainWindow.mobile && win) openSettings(*this);
  else mainWindow.router.Push(path);
}

void hapticSelection(app&) {}

void routeTable(ui::Frame& f, app& a) {
  ui::Router& router = a.mainWindow.router;
  auto m = matchRoute(router.Current());
  if (!m) {
    router.SetTitle("");
    ui::Column nf(f, {.grow = 1, .padding = 24});
    ui::Text(f, tr("页面不存在"), {.key = "not-found", .color = pal(f).muted});
    return;
  }
  router.SetTitle(tr(m->r->title));
  // Each history entry draws its page under a key of its own, so a page
  // opened on top of another starts at the top instead of sharing its
  // scroll area, and going back shows the page where it was left.
  const int index = router.Index();
  const std::string path = router.Current();
  // A card's full page shows the status line of what was done on it: a line
  // left by another page (a removal on the board, a copy on another card)
  // would speak of something else there.
  if (path != a.mainWindow.drawnPath && path.starts_with("/full/")) a.status.clear();
  a.mainWindow.drawnPath = path;
  ui::Keyed entry(f, format("%d %s", index, path));
  // a copy: the page may navigate, which changes the history under it
  ui::Point scroll = router.Entries()[size_t(index)].scroll;
  keepPageScroll(&scroll);
  m->r->page(f, a, m->params);
  keepPageScroll(nullptr);
  const auto& entries = router.Entries();
  if (size_t(index) < entries.size() && entries[size_t(index)].path == path) router.SetScroll(index, scroll);
}

namespace {

// The close button of a docked panel takes the item out of that dock.
std::function<void()> undock(app& a, const store::Script& s, bool store::BarPlacement::*dock) {
  return [&a, s, dock] {
    store::BarPlacement pl = effectiveBarPlacement(a.set, s);
    pl.*dock = false;
    setBarPlacement(a, s.ID, pl);
  };
}

}  // namespace

void renderBarDockSide(ui::Frame& f, app& a, const std::vector<store::Script>& items, bool right, const palette& p) {
  ui::Column dock(f, {.key = right ? "dock-right" : "dock-left", .width = 324, .shrink = 0, .padding = {14, 12},
                      .background = p.sidebar});
  dock.Border(right ? ui::Insets(0, 0, 0, 1) : ui::Insets(0, 1, 0, 0), p.hairline);
  ui::Scroll sc(f, {.minHeight = 0, .grow = 1});
  ui::Column col(f, {.gap = 14});
  for (const store::Script& s : items)
    renderDockedBarPanel(f, a, undock(a, s, right ? &store::BarPlacement::RightSidebar : &store::BarPlacement::LeftSidebar),
                         s, p);
}

void renderBarDockBottom(ui::Frame& f, app& a, const std::vector<store::Script>& items, const palette& p) {
  ui::Column dock(f, {.key = "dock-bottom", .height = 250, .shrink = 0, .padding = {12, 16}, .background = p.sidebar});
  dock.Border(ui::Insets(1, 0, 0, 0), p.hairline);
  ui::Scroll sc(f, {.minHeight = 0, .grow = 1});
  ui::Row row(f, {.gap = 16, .wrap = true});
  for (const store::Script& s : items) renderDockedBarPanel(f, a, undock(a, s, &store::BarPlacement::BottomBar), s, p);
}

void view(ui::Frame& f, app& a) {
  mainWindowState& w = a.mainWindow;
  applySkin(f);
  const palette p = pal(f);
  a.lastDark = p.dark;
  const ui::Size size = f.WindowSize();
  if (size.w > 0) {
    w.width = size.w;
    w.height = size.h;
  }
  w.compact = w.width == 0 ? w.mobile : w.width < 640;
  setPageWidth(a.set.ContentWidth);
  ui::Column root(f, {.key = "root", .minHeight = 0, .grow = 1});
  skinBackground(f, root);
  shortcuts(f, a);
  seeGoneRecords(a);
  frame(f, a);
  barShortcutOverlay(f, a, p);
  barReplacePrompt(f, a, p);
}

}  // namespace vf

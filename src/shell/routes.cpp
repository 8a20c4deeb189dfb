#include "shell/routes.h"

#include "internal/ui/router.h"
#include "look/page_width.h"
#include "shell/shell_state.h"
#include "shell/sidebar.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "shell/title_bar.h"
#include "look/tr.h"

namespace vf {

namespace {

using PageFn = std::function<void(ui::Frame&, bool)>;

// A page whose implementation is not part of this build shows its frame.
void page(ui::Frame& f, const PageFn& fn, bool compact, bool fill) {
  if (fn) fn(f, compact);
  else pageIn(f, compact, fill, nullptr);
}

void shortcuts(ui::Frame& f, shellState& s) {
  if (f.Shortcut(ui::Key::Escape)) {
    if (!s.barOverlayID.empty()) s.barOverlayID.clear();
    else s.router.Back(1);
  }
  if (!s.shortcutComponents.empty() && f.Shortcut(ui::KeyOf('W'), ui::ModAlt)) {
    if (!s.barOverlayID.empty()) s.barOverlayID.clear();
    else s.barOverlayID = s.shortcutComponents.front();
  }
  if (!s.mobile && f.Shortcut(ui::KeyOf(','), ui::ModPrimary)) goTo(s, "/settings");
  if (s.windowsChrome && f.Shortcut(ui::KeyOf('Q'), ui::ModCtrl) && s.hooks.quitApp) s.hooks.quitApp();
}

void pageArea(ui::Frame& f, shellState& s) {
  ui::Column area(f, {.key = "page-area", .minHeight = 0, .grow = 1});
  skinSurface(f, area);
  routeTable(f, s);
}

void frame(ui::Frame& f, shellState& s) {
  const palette p = pal(f);
  const std::string path = s.router.Current();
  if (!s.compact && !macMenuBar(f, s)) desktopTopBar(f, s, path, p);
  if (!path.starts_with("/bar/")) s.barRouteID.clear();
  if (!path.starts_with("/edit/")) s.editorRouteID.clear();
  if (s.compact) {
    ui::Column c(f, {.minHeight = 0, .grow = 1});
    pageArea(f, s);
    tabBar(f, s, path, p);
    return;
  }
  ui::Row r(f, {.key = "frame", .minHeight = 0, .grow = 1, .align = ui::Align::Stretch});
  sidebar(f, s, path, p);
  if (!s.leftDock.empty()) renderBarDockSide(f, s, s.leftDock, false, p);
  {
    ui::Column mid(f, {.minWidth = 0, .grow = 1});
    {
      ui::Column inner(f, {.minHeight = 0, .grow = 1});
      pageArea(f, s);
    }
    if (!s.bottomDock.empty()) renderBarDockBottom(f, s, s.bottomDock, p);
  }
  if (!s.rightDock.empty()) renderBarDockSide(f, s, s.rightDock, true, p);
}

void closeDockOf(shellState& s, const std::string& id, bool left, bool right, bool bottom) {
  if (s.hooks.closeDock) s.hooks.closeDock(id, left, right, bottom);
}

}  // namespace

void goTo(shellState& s, const std::string& path) {
  if (path == "/settings" && !s.mobile && s.win && s.hooks.openSettings) {
    s.hooks.openSettings();
    return;
  }
  s.router.Push(path);
}

void hapticSelection(shellState&) {}

void routeTable(ui::Frame& f, shellState& s) {
  const std::string path = s.router.Current();
  const bool c = s.compact;
  auto& h = s.hooks;
  if (ui::MatchRoute("/", path)) {
    s.router.SetTitle(tr("首页"));
    page(f, h.home, c, true);
  } else if (auto m = ui::MatchRoute("/bar/{id}", path)) {
    s.router.SetTitle(tr("菜单管理"));
    const std::string id = m->Get("id");
    if (id != s.barRouteID) {
      s.barRouteID = id;
      if (id != s.barSelectedID) s.barSelectedID = id;
    }
    page(f, h.barView, c, false);
  } else if (ui::MatchRoute("/bar", path)) {
    s.router.SetTitle(tr("菜单管理"));
    s.barRouteID.clear();
    page(f, h.barView, c, false);
  } else if (auto m = ui::MatchRoute("/edit/{id}", path)) {
    s.router.SetTitle(s.draftName.empty() ? tr("组件设置") : s.draftName);
    const std::string id = m->Get("id");
    if (id != s.editorRouteID) {
      s.editorRouteID = id;
      if (h.openEditor) h.openEditor(id);
    }
    page(f, h.componentDetailPage, c, false);
  } else if (ui::MatchRoute("/edit", path)) {
    s.router.SetTitle(tr("组件管理"));
    s.editorRouteID.clear();
    page(f, h.componentListPage, c, true);
  } else if (auto m = ui::MatchRoute("/full/{id}", path)) {
    s.router.SetTitle(tr("查看"));
    if (h.fullView) h.fullView(f, m->Get("id"), c);
    else pageIn(f, c, true, nullptr);
  } else if (ui::MatchRoute("/feeds", path)) {
    s.router.SetTitle(tr("数据源"));
    page(f, h.feedsPage, c, false);
  } else if (ui::MatchRoute("/commands", path)) {
    s.router.SetTitle(tr("命令任务"));
    page(f, h.commandsPage, c, false);
  } else if (ui::MatchRoute("/credentials", path)) {
    s.router.SetTitle(tr("凭据管理"));
    page(f, h.credentialsPage, c, false);
  } else if (ui::MatchRoute("/community", path)) {
    s.router.SetTitle(tr("社区"));
    page(f, h.community, c, false);
  } else if (ui::MatchRoute("/settings", path)) {
    s.router.SetTitle(tr("设置"));
    if (h.settingsBody) h.settingsBody(f, c, true);
    else pageIn(f, c, false, nullptr);
  } else {
    s.router.SetTitle("");
    ui::Column nf(f, {.grow = 1, .padding = 24});
    ui::Text(f, tr("页面不存在"), {.key = "not-found", .color = pal(f).muted});
  }
}

void renderBarDockSide(ui::Frame& f, shellState& s, const std::vector<std::string>& components, bool right,
                       const palette& p) {
  ui::Column dock(f, {.key = right ? "dock-right" : "dock-left", .width = 324, .shrink = 0, .padding = {14, 12},
                      .background = p.sidebar});
  dock.Border(right ? ui::Insets(0, 0, 0, 1) : ui::Insets(0, 1, 0, 0), p.hairline);
  ui::Scroll sc(f, {.minHeight = 0, .grow = 1});
  ui::Column col(f, {.gap = 14});
  for (const std::string& id : components) {
    ui::Keyed keyed(f, id);
    if (s.hooks.dockedBarPanel)
      s.hooks.dockedBarPanel(f, id, [&s, id, right] { closeDockOf(s, id, !right, right, false); });
  }
}

void renderBarDockBottom(ui::Frame& f, shellState& s, const std::vector<std::string>& components, const palette& p) {
  ui::Column dock(f, {.key = "dock-bottom", .height = 250, .shrink = 0, .padding = {12, 16}, .background = p.sidebar});
  dock.Border(ui::Insets(1, 0, 0, 0), p.hairline);
  ui::Scroll sc(f, {.minHeight = 0, .grow = 1});
  ui::Row row(f, {.gap = 16, .wrap = true});
  for (const std::string& id : components) {
    ui::Keyed keyed(f, id);
    if (s.hooks.dockedBarPanel) s.hooks.dockedBarPanel(f, id, [&s, id] { closeDockOf(s, id, false, false, true); });
  }
}

void view(ui::Frame& f, shellState& s) {
  applySkin(f);
  const palette p = pal(f);
  s.lastDark = p.dark;
  const ui::Size size = f.WindowSize();
  if (size.w > 0) {
    s.width = size.w;
    s.height = size.h;
  }
  s.compact = s.width == 0 ? s.mobile : s.width < 640;
  setPageWidth(s.contentWidth);
  ui::Column root(f, {.key = "root", .minHeight = 0, .grow = 1});
  skinBackground(f, root);
  shortcuts(f, s);
  frame(f, s);
  // the component shortcut overlay (barShortcutOverlay) belongs to the menubar hosting
}

}  // namespace vf

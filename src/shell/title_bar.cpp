/*
 * Draws the bar along the top of a window, which doubles as the area to drag the window by.
 * titleBarIn wraps content supplied by the caller, while desktopTopBar lays out the main window's
 * bar to line up with the sidebar below and fills it through topBarMainContent. Both consult
 * windowsChrome: when it is set they end with the program's caption buttons, otherwise they leave
 * room at the left. The drawing functions also carry out clicks, on the window or on the sidebar
 * setting.
 */
#include "shell/title_bar.h"

#include "app/app.h"
#include "home/home_page.h"
#include "look/icons.h"
#include "internal/base/format.h"
#include "internal/platform/window.h"
#include "internal/ui/components.h"
#include "look/kit.h"
#include "shell/routes.h"
#include "shell/sidebar.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

namespace {

void divider(ui::Frame& f, const palette& p) {
  ui::Box(f, {.width = 1, .height = 16, .shrink = 0, .background = p.hairline});
}

}  // namespace

void titleBarIn(ui::Frame& f, app& a, platform::Window* win, const std::function<void()>& content) {
  ui::Row bar(f, {.key = "titlebar", .height = 44, .align = ui::Align::Center});
  bar.DragWindow().Shrink(0);
  skinTitleBar(bar);
  // Without the program's own buttons, 78 px stay empty at the left for the system's window
  // buttons.
  if (!a.mainWindow.windowsChrome) ui::Box(f, {.width = 78, .shrink = 0});
  if (content) content();
  // Takes up the free width, which pushes the caption buttons to the far end.
  ui::Spacer(f);
  if (a.mainWindow.windowsChrome) windowButtons(f, a, win);
}

ui::Control captionButton(ui::Frame& f, std::string_view iconName, std::string_view label, bool closeStyle,
                          ui::Color iconColor, ui::Color hoverColor) {
  ui::Stack b(f, {.key = iconName, .width = 46, .height = 44, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .sense = ui::Sense::Click});
  b.Access(ui::Role::Button, label);
  const bool hover = b.Hovered();
  if (hover) b.Background(hoverColor);
  // The close button's icon turns white to stand out on its red hover background; the other
  // buttons keep their icon colour.
  ui::Icon(f, icon(iconName), {.size = 16, .color = hover && closeStyle ? ui::Color::Hex(0xFFFFFF) : iconColor});
  return {.el = b, .clicked = b.Clicked()};
}

// win may be null: the buttons are still drawn, but clicks on them do nothing.
void windowButtons(ui::Frame& f, app& a, platform::Window* win) {
  const palette p = pal(f);
  ui::Row r(f, {.key = "window-buttons", .height = 44, .shrink = 0});
  if (captionButton(f, "minus", tr("最小化"), false, p.text, p.hover).clicked && win) win->Minimize();
  // Asked on each draw rather than remembered, so the icon and label also follow a change made by
  // other means than this button.
  const bool maximized = win && win->IsMaximized();
  if (captionButton(f, maximized ? "copy" : "square", maximized ? tr("还原") : tr("最大化"), false, p.text, p.hover)
          .clicked &&
      win)
    win->ToggleMaximize();
  if (captionButton(f, "x", tr("关闭"), true, p.text, ui::Color::Hex(0xE81123)).clicked && win) win->Close();
  (void)a;
}

void topBarMainContent(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  mainWindowState& w = a.mainWindow;
  // Home puts its own toolbar here and has no title or back button from the route table.
  if (path == "/") {
    homeTopBarContent(f, a, p);
    return;
  }
  // The route's row names the page; a path no route matches shows the program's name.
  bool back = false;
  std::string title = appName(), suffix;
  bool titleCut = false;
  if (auto m = matchRoute(path)) {
    const route& r = *m->r;
    back = r.back;
    title = tr(r.title);
    // A route without a name function yields an empty name, and the suffix below is then left out.
    const std::string name = r.name ? r.name(a, m->params) : std::string();
    // The name either replaces the title or follows it, as in "title · name". Only a name used as
    // the title may be cut.
    if (r.nameIsTitle) {
      title = name;
      titleCut = true;
    } else {
      suffix = name;
    }
  }
  ui::Row r(f, {.minWidth = 0, .grow = 1, .gap = 8, .align = ui::Align::Center});
  if (back) ui::BackButton(f, w.router).el.AccessName(tr("返回"));
  ui::El t = ui::Text(f, title, {.key = "page-title", .size = 13.5f, .weight = 600, .color = p.text,
                                 .singleLine = titleCut, .noWrap = !titleCut});
  t.Access(ui::Role::Heading);
  // Without this the text's own width would be its minimum, and a long name could push the caption
  // buttons out instead of being shortened.
  if (titleCut) t.MinWidth(0);
  if (!suffix.empty())
    ui::Text(f, "· " + suffix, {.size = 12.5f, .color = p.muted, .singleLine = true}).MinWidth(0);
  ui::Spacer(f);
}

void desktopTopBar(ui::Frame& f, app& a, const std::string& path, const palette& p) {
  const bool chrome = a.mainWindow.windowsChrome;
  // The layout is chosen before the toggle inside it is handled, so a click still finishes this
  // bar in the old layout.
  if (a.set.SidebarCollapsed) {
    ui::Row bar(f, {.key = "topbar", .height = 44, .padding = {0, 14, 0, chrome ? 10.f : 0.f}, .gap = 10,
                    .align = ui::Align::Center, .background = p.canvas});
    bar.Border(ui::Insets(0, 0, 1, 0), p.hairline).DragWindow().Shrink(0);
    if (!chrome) ui::Box(f, {.width = 78, .shrink = 0});
    if (sidebarToggle(f, "panel-left", tr("展开侧栏")).clicked) toggleSidebar(a);
    divider(f, p);
    topBarMainContent(f, a, path, p);
    if (chrome) windowButtons(f, a, a.win);
    return;
  }
  ui::Row bar(f, {.key = "topbar", .height = 44, .align = ui::Align::Center});
  bar.Shrink(0);
  {
    // 232 px is the width of the expanded sidebar, and the background is the same, so the two read
    // as one column. Change both widths together.
    ui::Row head(f, {.key = "topbar-head", .width = 232, .height = 44, .shrink = 0,
                     .padding = {0, 10, 0, chrome ? 14.f : 0.f}, .gap = 8, .align = ui::Align::Center,
                     .background = p.sidebar});
    head.Border(ui::Insets(0, 1, 0, 0), p.hairline).DragWindow();
    if (!chrome) ui::Box(f, {.width = 78, .shrink = 0});
    ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = p.text, .radius = 2.5f});
    ui::Text(f, appName(), {.size = 13.5f, .weight = 650, .color = p.text, .letterSpacing = -0.3f, .noWrap = true});
    ui::Spacer(f);
    if (sidebarToggle(f, "panel-left", tr("收起侧栏")).clicked) toggleSidebar(a);
  }
  // Takes the width the head leaves; the zero minimum lets a long title shrink rather than widen
  // the bar.
  ui::Row main(f, {.key = "topbar-main", .height = 44, .minWidth = 0, .grow = 1, .padding = {0, 14, 0, 16},
                   .gap = 10, .align = ui::Align::Center, .background = p.canvas});
  main.Border(ui::Insets(0, 0, 1, 0), p.hairline).DragWindow();
  topBarMainContent(f, a, path, p);
  if (chrome) windowButtons(f, a, a.win);
}

bool macMenuBar(ui::Frame& f, app& a) {
  // The skin is asked before any row is opened, so a caller that gets false can still draw another
  // bar in the same frame.
  const auto content = menuBarContent(f, appName());
  if (!content) return false;
  titleBarIn(f, a, a.win, content);
  return true;
}

}  // namespace vf

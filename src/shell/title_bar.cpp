#include "shell/title_bar.h"

#include "look/icons.h"
#include "internal/base/format.h"
#include "internal/platform/window.h"
#include "look/kit.h"
#include "shell/shell_state.h"
#include "shell/sidebar.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

namespace {

void flipSidebar(shellState& s) {
  s.sidebarCollapsed = !s.sidebarCollapsed;
  if (s.hooks.saveSettings) s.hooks.saveSettings();
}

std::string appName(const shellState& s) { return s.english ? "Vellumfield" : "观澜台"; }

void divider(ui::Frame& f, const palette& p) {
  ui::Box(f, {.width = 1, .height = 16, .shrink = 0, .background = p.hairline});
}

std::string displayName(shellState& s, const std::string& id) {
  return s.hooks.scriptDisplayName ? s.hooks.scriptDisplayName(id) : std::string();
}

}  // namespace

void titleBarIn(ui::Frame& f, shellState& s, platform::Window* win, const std::function<void()>& content) {
  ui::Row bar(f, {.key = "titlebar", .height = 44, .align = ui::Align::Center});
  bar.DragWindow().Shrink(0);
  skinTitleBar(bar);
  if (!s.windowsChrome) ui::Box(f, {.width = 78, .shrink = 0});
  if (content) content();
  ui::Spacer(f);
  if (s.windowsChrome) windowButtons(f, s, win);
}

ui::Control captionButton(ui::Frame& f, std::string_view iconName, bool closeStyle, ui::Color iconColor,
                          ui::Color hoverColor) {
  ui::Stack b(f, {.key = iconName, .width = 46, .height = 44, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .sense = ui::Sense::Click});
  const bool hover = b.Hovered();
  if (hover) b.Background(hoverColor);
  ui::Icon(f, icon(iconName), {.size = 16, .color = hover && closeStyle ? ui::Color::Hex(0xFFFFFF) : iconColor});
  return {.el = b, .clicked = b.Clicked()};
}

void windowButtons(ui::Frame& f, shellState& s, platform::Window* win) {
  const palette p = pal(f);
  ui::Row r(f, {.key = "window-buttons", .height = 44, .shrink = 0});
  if (captionButton(f, "minus", false, p.text, p.hover).clicked && win) win->Minimize();
  const bool maximized = win && win->IsMaximized();
  if (captionButton(f, maximized ? "copy" : "square", false, p.text, p.hover).clicked && win) win->ToggleMaximize();
  if (captionButton(f, "x", true, p.text, ui::Color::Hex(0xE81123)).clicked && win) win->Close();
  (void)s;
}

void topBarMainContent(ui::Frame& f, shellState& s, const std::string& path, const palette& p) {
  if (path == "/") {
    {
      ui::Row left(f, {.minWidth = 0, .grow = 1, .gap = 10, .align = ui::Align::Center});
      if (s.hooks.homeViewTabs) s.hooks.homeViewTabs(f);
      if (s.width >= 1160) {
        ui::Text(f, vf::format(tr("%d 个组件"), s.homeScriptCount),
                 {.size = 11.5f, .weight = 500, .color = p.muted, .tabular = true, .noWrap = true})
            .Shrink(0);
      }
      ui::Spacer(f);
    }
    ui::Row tools(f, {.key = "home-toolbar", .shrink = 0, .gap = 8, .align = ui::Align::Center});
    if (paperSegmented(f, "size-preset", s.cardSize, {tr("小"), tr("中"), tr("大")}).changed && s.hooks.switchSizePreset)
      s.hooks.switchSizePreset(s.cardSize);
    divider(f, p);
    if (s.hooks.homeScaleControl) s.hooks.homeScaleControl(f);
    if (ghostIconBtn(f, "home-bar-ref", icon("refresh-cw"), tr("刷新当前视图"), {.size = 28}).clicked &&
        s.hooks.refreshAllHome)
      s.hooks.refreshAllHome();
    if (s.editing) {
      if (ghostIconBtn(f, "home-edit-add", icon("plus"), tr("添加组件"), {.size = 28, .strong = true}).clicked &&
          s.hooks.openEditHomeViewEditor)
        s.hooks.openEditHomeViewEditor();
      if (paperToolbarBtn(f, "reset-sizes", tr("重置本尺寸"), false).clicked) {
        if (s.hooks.resetActivePresetSizes) s.hooks.resetActivePresetSizes();
        if (s.hooks.toast) s.hooks.toast(tr("已重置布局"));
      }
      if (paperToolbarBtn(f, "edit-done", tr("完成"), true).clicked) s.editing = false;
    } else if (paperToolbarBtn(f, "edit-layout", tr("编辑布局"), false).clicked) {
      s.editing = true;
    }
    return;
  }
  bool back = false;
  std::string title, suffix;
  bool titleCut = false;
  if (path.starts_with("/full/")) {
    back = true;
    const std::string id = path.substr(6);
    title = displayName(s, id);
    if (title.empty()) title = id;
    titleCut = true;
  } else if (path == "/edit") {
    title = tr("组件管理");
  } else if (path.starts_with("/edit/")) {
    back = true;
    title = tr("组件设置");
    suffix = s.draftName;
  } else if (path == "/bar" || path.starts_with("/bar/")) {
    title = tr("菜单管理");
    if (!s.barSelectedID.empty()) suffix = displayName(s, s.barSelectedID);
  } else if (path == "/community") {
    title = tr("社区");
  } else if (path == "/feeds") {
    back = true;
    title = tr("数据源");
  } else if (path == "/commands") {
    back = true;
    title = tr("命令任务");
  } else if (path == "/credentials") {
    back = true;
    title = tr("凭据管理");
  } else if (path == "/settings") {
    title = tr("设置");
  } else {
    title = appName(s);
  }
  ui::Row r(f, {.minWidth = 0, .grow = 1, .gap = 8, .align = ui::Align::Center});
  if (back) ui::BackButton(f, s.router);
  ui::El t = ui::Text(f, title, {.key = "page-title", .size = 13.5f, .weight = 600, .color = p.text,
                                 .singleLine = titleCut, .noWrap = !titleCut});
  if (titleCut) t.MinWidth(0);
  if (!suffix.empty())
    ui::Text(f, "· " + suffix, {.size = 12.5f, .color = p.muted, .singleLine = true}).MinWidth(0);
  ui::Spacer(f);
}

void desktopTopBar(ui::Frame& f, shellState& s, const std::string& path, const palette& p) {
  if (s.sidebarCollapsed) {
    ui::Row bar(f, {.key = "topbar", .height = 44, .padding = {0, 14, 0, s.windowsChrome ? 10.f : 0.f}, .gap = 10,
                    .align = ui::Align::Center, .background = p.canvas});
    bar.Border(ui::Insets(0, 0, 1, 0), p.hairline).DragWindow().Shrink(0);
    if (!s.windowsChrome) ui::Box(f, {.width = 78, .shrink = 0});
    if (sidebarToggle(f, "panel-left", tr("展开侧栏")).clicked) flipSidebar(s);
    divider(f, p);
    topBarMainContent(f, s, path, p);
    if (s.windowsChrome) windowButtons(f, s, s.win);
    return;
  }
  ui::Row bar(f, {.key = "topbar", .height = 44, .align = ui::Align::Center});
  bar.Shrink(0);
  {
    ui::Row head(f, {.key = "topbar-head", .width = 232, .height = 44, .shrink = 0,
                     .padding = {0, 10, 0, s.windowsChrome ? 14.f : 0.f}, .gap = 8, .align = ui::Align::Center,
                     .background = p.sidebar});
    head.Border(ui::Insets(0, 1, 0, 0), p.hairline).DragWindow();
    if (!s.windowsChrome) ui::Box(f, {.width = 78, .shrink = 0});
    ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = p.text, .radius = 2.5f});
    ui::Text(f, appName(s), {.size = 13.5f, .weight = 650, .color = p.text, .letterSpacing = -0.3f, .noWrap = true});
    ui::Spacer(f);
    if (sidebarToggle(f, "panel-left", tr("收起侧栏")).clicked) flipSidebar(s);
  }
  ui::Row main(f, {.key = "topbar-main", .height = 44, .minWidth = 0, .grow = 1, .padding = {0, 14, 0, 16},
                   .gap = 10, .align = ui::Align::Center, .background = p.canvas});
  main.Border(ui::Insets(0, 0, 1, 0), p.hairline).DragWindow();
  topBarMainContent(f, s, path, p);
  if (s.windowsChrome) windowButtons(f, s, s.win);
}

bool macMenuBar(ui::Frame& f, shellState& s) {
  const auto content = menuBarContent(f, appName(s));
  if (!content) return false;
  titleBarIn(f, s, s.win, content);
  return true;
}

}  // namespace vf

// The workspace of a widget script that declares a menu, and the script
// card panel that its tray flyout, the docks and the preview show.
#include <algorithm>

#include "app/app.h"
#include "app/components.h"
#include "app/refresh_controls.h"
#include "app/spec_view.h"
#include "home/card.h"
#include "home/card_menu.h"
#include "home/full/info_block.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/bar_render.h"
#include "menubar/script_menu_card.h"
#include "menubar/script_tray.h"
#include "menubar/instances.h"

namespace vf {

namespace {

bool listedInMenuBar(const store::Settings& set, const std::string& id) {
  return std::find(set.MenuBar.begin(), set.MenuBar.end(), id) != set.MenuBar.end();
}

// The hook is set by installTray; before that a click on the switch has no effect.
void toggleListed(app& a, const std::string& id) {
  if (a.hooks.toggleMenuBar) a.hooks.toggleMenuBar(id);
}

}  // namespace

// Lets the user choose where the script appears. The switch and the dropdown work on local copies
// and write through the settings functions; the new state comes back through listed and pl on a
// later call.
void scriptMenuPlacementSection(ui::Frame& f, app& a, bool listed, const palette& p, const store::Script& s,
                                const engine::Result& res, const store::BarPlacement& pl) {
  ui::Column sec(f, {.key = "bar-placement", .fillWidth = true, .gap = 6});
  barSectionTitle(f, tr("显示位置"), p);
  ui::Column card(f, barSectionCard(p, 0, 0));
  if (a.mainWindow.mobile) {
    ui::Column note(f, {.fillWidth = true, .padding = 12});
    ui::Text(f, tr("移动端在应用内「菜单管理」与首页卡片中显示"), {.size = f.Theme().sizeSmall, .color = p.muted});
    return;
  }
  barPlacementRow(
      f, barDrawnIcon("menubar"), tr("菜单栏"), true,
      [&] {
        // The click mode concerns the tray item, so the choice is offered while the script is
        // listed.
        if (listed) {
          static constexpr const char* modes[] = {"panel", "menu", "open"};
          const std::string mode = scriptClickMode(a.set, s, res);
          // Positions in the dropdown, in the order of modes: a stored "menu" shows as 1, and
          // picking the third entry gives index 2 and writes "open".
          const int64_t shown = mode == "panel" ? 0 : mode == "menu" ? 1 : 2;
          int64_t idx = shown;
          // Picking the shown mode again writes nothing, and the range check guards the read of
          // modes.
          if (dropdown(f, "sc-mode", idx, {tr("浮动面板"), tr("下拉菜单"), tr("打开详情")}).changed && idx != shown &&
              idx >= 0 && idx < 3) {
            // Copied from pl so that changing the mode carries the other placement fields along.
            store::BarPlacement next = pl;
            next.MenuBarMode = modes[idx];
            setBarPlacement(a, s.ID, next);
            syncBarMenuBar(a);
          }
        }
        bool on = listed;
        if (sw(f, "sc-menubar", on).el.AccessName(tr("在菜单栏显示")).Clicked()) toggleListed(a, s.ID);
      },
      p);
  barSecondaryPlacements(f, a, s.ID, true, [&a] { syncBarMenuBar(a); }, p, pl);
}

// Lays out the page of one script: a header, then a body with the preview and the settings. The
// callbacks capture locals by reference, so the bar helpers must run them before this function
// returns.
void scriptMenuWorkspace(ui::Frame& f, app& a, bool compact, const palette& p, const store::Script& s) {
  barPageState& b = a.menubar.page;
  const auto [meta, metaErr] = a.metaOf(s);
  // Handed to scriptRunState and kept in this scope, since st is a reference and may refer to it
  // for the rest of the frame.
  runState failed;
  const runState& st = scriptRunState(a, s, meta, metaErr, failed);
  const store::BarPlacement pl = effectiveBarPlacement(a.set, s);
  const bool listed = listedInMenuBar(a.set, s.ID);
  const std::string version = meta.Version.empty() ? "1.0" : meta.Version;

  workspaceHead h;
  h.iconName = meta.Icon;
  h.title = meta.Name.empty() ? tr(s.Name) : meta.Name;
  h.meta = tr("脚本") + " · v" + version + " · " + originLabel(originOf(s));
  ui::Column ws(f, {.key = "sc-ws:" + s.ID, .minHeight = 0, .grow = compact ? 0.f : 1.f, .fillWidth = true});
  // Shared by the header and the source footer; the distinct key prefixes sc-ws-ref and sc-src-ref
  // keep the two buttons apart.
  auto refresh = [&a, s] {
    a.refreshScript(s);
    syncBarMenuBar(a);
  };
  barWorkspaceHeader(
      f, a, p, h,
      [&] {
        bool on = listed;
        if (sw(f, "sc-ws-on", on).el.AccessName(tr("在菜单栏显示")).Clicked()) toggleListed(a, s.ID);
        refreshGhostButton(f, a, "sc-ws-ref:" + s.ID, s.ID, refresh);
      },
      [&] {
        if (btn(f, "sc-act-edit", tr("在组件管理中编辑")).clicked) {
          // The open flag lives in the page state across frames, so each action clears it;
          // otherwise the action list would still be open on return.
          b.barActionsOpen = false;
          a.goTo("/edit/" + s.ID);
        }
        if (btn(f, "sc-act-full", tr("查看全屏详情")).clicked) {
          b.barActionsOpen = false;
          a.goTo("/full/" + s.ID);
        }
        if (btn(f, "sc-act-home", s.Home ? tr("从首页移除") : tr("显示在首页")).clicked) {
          // s is const, so the flag is flipped on a copy and the whole script is saved.
          store::Script next = s;
          next.Home = !next.Home;
          (void)a.store->SaveScript(next);
          b.barActionsOpen = false;
        }
      });
  barWorkspaceBody(
      f, a, compact,
      [&] {
        barPreviewHeading(f, a, p);
        ui::Column stage(f, {.key = "sc-preview", .fillWidth = true, .padding = barStagePad, .align = ui::Align::Center,
                             .background = barStageColor(p), .radius = 16, .border = 1, .borderColor = p.hairline});
        if (!compact) stage.Grow().MinHeight(560);
        // vibrancy is false, so the card paints its own surface and border on the stage; its theme
        // follows the preview's choice, not the page's palette.
        renderScriptMenuCard(f, a, st, false, s, meta, barThemeFor(f, b.barPreviewTheme));
      },
      [&] {
        scriptMenuPlacementSection(f, a, listed, p, s, st.res, pl);
        if (!meta.Vars.empty() || !meta.Dims.empty()) {
          ui::Column sec(f, {.key = "sc-inputs", .fillWidth = true, .gap = 6});
          barSectionTitle(f, tr("输入参数"), p);
          ui::Column card(f, barSectionCard(p, 12, 10));
          if (!meta.Vars.empty()) varRow(f, a, s, meta);
          if (!meta.Dims.empty()) dimRow(f, a.dims[s.ID], meta.Dims);
        }
        const std::string defaultURL = firstSourceURL(meta);
        // Cookies already stored keep the section reachable even when the script declares no
        // source.
        if (!meta.Sources.empty() || barCookieCount(a, s.ID) > 0) componentCookiesSection(f, a, s.ID, defaultURL, p);
        ui::Column sec(f, {.key = "sc-source", .fillWidth = true, .gap = 6});
        barSectionTitle(f, tr("来源"), p);
        ui::Column card(f, barSectionCard(p, 12, 8));
        {
          ui::Row head(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
          ui::Text(f, format("%s · v%s", originLabel(originOf(s)), version),
                   {.size = f.Theme().sizeSmall, .weight = 500})
              .Grow()
              .MinWidth(0);
          chip(f, tr("脚本"), p.muted, p.chip);
          if (btn(f, "sc-src-toggle", b.barSourceOpen ? tr("收起") : tr("展开")).clicked)
            b.barSourceOpen = !b.barSourceOpen;
        }
        // Checked after the toggle, so a click takes effect in the same frame; the return leaves
        // just this callback, skipping the description and the footer.
        if (!b.barSourceOpen) return;
        if (!meta.Description.empty())
          ui::Text(f, meta.Description, {.size = f.Theme().sizeCaption, .color = p.muted});
        ui::Row foot(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center});
        if (btn(f, "sc-src-edit", tr("在组件管理中编辑")).clicked) a.goTo("/edit/" + s.ID);
        ui::Spacer(f);
        refreshGhostButton(f, a, "sc-src-ref:" + s.ID, s.ID, refresh);
      });
}

}  // namespace vf

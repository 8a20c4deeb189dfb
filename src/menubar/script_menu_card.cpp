// The script card panel: a widget script's latest result in compact form.
#include "menubar/script_menu_card.h"

#include <algorithm>
#include <chrono>

#include "app/app.h"
#include "app/components.h"
#include "app/refresh_controls.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

// Draws top to bottom: the heading comes first in every state, then a loading or failed run
// returns early, so the code below those checks deals with a run that is neither.
void renderScriptMenuCard(ui::Frame& f, app& a, const runState& st, bool vibrancy, const store::Script& s,
                          const engine::Meta& meta, const barTheme& t) {
  const engine::Result& res = st.res;
  const std::string name = tr(s.Name);
  const std::string title = res.Title.empty() ? name : res.Title;
  const std::string iconName = !res.Icon.empty() ? res.Icon : meta.Icon;
  ui::ThemeScope scope(f, t.dark ? themeSet().dark : themeSet().light);
  // The side padding leaves 300 - 16 - 16 = 268, the Width handed to RenderCard below; change them
  // together.
  ui::Column panel(f, {.key = "sc-card:" + s.ID, .width = 300, .padding = {10, 16, 16, 16}, .gap = 14});
  if (!vibrancy) panel.Background(t.surface).Radius(14).Border(1, t.border);
  {
    ui::Row head(f, {.height = 26, .fillWidth = true, .gap = 6, .align = ui::Align::Center});
    ui::Icon(f, icon(iconName), {.size = 13, .color = t.accent});
    // Growing from a minimum of zero lets a long title give way to the chip and the refresh button
    // instead of pushing them out.
    ui::Text(f, title, {.size = 13, .weight = 600, .color = t.text, .singleLine = true}).Grow().MinWidth(0);
    if (res.MenuBar && !res.MenuBar->Title.empty()) chip(f, res.MenuBar->Title, t.accent, t.accent.Alpha(0.14f));
    refreshIconButton(f, a, "sc-ref:" + s.ID, s.ID, tr("刷新"), true, 26, 13,
                      {t.hover, t.muted, t.accent, t.success, t.danger}, [&a, s] { a.refreshScript(s); });
  }
  // Tested before the error, so a state that is loading again after a failure shows the loading
  // text rather than the message.
  if (st.loading) {
    ui::Text(f, tr("加载中…"), {.size = 12, .color = t.muted});
    return;
  }
  if (st.err) {
    ui::Text(f, trMsg(st.err->Message()), {.key = "sc-err", .size = 12, .color = t.danger});
    return;
  }
  auto divider = [&] { ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = t.border}); };
  // Looked up with find so that drawing does not add an entry for a script without a chosen style.
  auto style = a.styles.find(s.ID);
  const resolvedComponent rc = resolveComponent(style == a.styles.end() ? "" : style->second, res);
  // Skipped when isSelfHeroResult holds for the view, asked with the same size 1 that RenderCard
  // gets, so that the reading is not drawn twice.
  if (!isSelfHeroResult(rc.view.get(), 1, res)) {
    if (!res.Big.empty()) {
      ui::Row hero(f, {.fillWidth = true, .gap = 12, .align = ui::Align::Center});
      {
        ui::Column col(f, {.minWidth = 0, .grow = 1, .gap = 3});
        ui::Text(f, res.Big, {.key = "sc-big", .size = 46, .weight = 300, .color = t.text, .tabular = true,
                              .letterSpacing = -2, .singleLine = true});
        if (!res.Sub.empty()) ui::Text(f, res.Sub, {.size = 12.5f, .color = t.muted, .singleLine = true});
      }
      ui::Icon(f, icon(iconName), {.size = 40, .color = t.accent});
    } else if (!res.Sub.empty()) {
      ui::Text(f, res.Sub, {.size = 12.5f, .color = t.muted, .singleLine = true});
    }
  }
  if (rc.view) {
    divider();
    // try_emplace starts the selection at -1 and leaves one from an earlier frame in place; the
    // view gets a pointer to the stored value.
    int& sel = a.home.sels.try_emplace("sc-menu:" + s.ID, -1).first->second;
    rc.view->RenderCard(f, {.App = &a, .Script = &s, .Result = &rc.result(res), .Style = rc.style, .Size = 1,
                            .Width = 268, .Height = 140, .Selected = &sel,
                            .Now = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              a.clock.Now().time_since_epoch()).count()) / 1000});
  }
  if (!res.Menu.empty()) {
    divider();
    ui::Column menu(f, {.key = "sc-menu", .fillWidth = true, .gap = 2});
    // Separators count towards the six: in a longer menu with one separator at index 2, five
    // labelled rows show.
    for (size_t i = 0; i < std::min<size_t>(res.Menu.size(), 6); i++) {
      const engine::MenuEntry& e = res.Menu[i];
      if (e.Separator) {
        ui::Box(f, {.height = 1, .fillWidth = true, .background = t.border});
        continue;
      }
      // The index keeps keys apart when labels repeat: two entries "Open" at 0 and 1 become
      // scm-0-Open and scm-1-Open.
      ui::Row row(f, {.key = format("scm-%d-%s", i, e.Label),
                      .fillWidth = true,
                      .padding = {5, 8},
                      .align = ui::Align::Center,
                      .radius = 7,
                      .sense = ui::Sense::Click});
      if (row.Hovered()) row.Background(t.hover);
      ui::Text(f, e.Label, {.size = 12, .color = t.muted, .singleLine = true});
    }
  } else if (!res.Lines.empty()) {
    // Lines stand in for a missing menu, so a result with both shows its menu and no lines.
    divider();
    ui::Column lines(f, {.key = "sc-lines", .fillWidth = true, .gap = 3});
    for (size_t i = 0; i < std::min<size_t>(res.Lines.size(), 4); i++)
      ui::Text(f, res.Lines[i], {.size = 12, .color = t.muted, .singleLine = true});
  }
}

}  // namespace vf

// The display-locations section: where a component or script is shown.
// Every control changes one field of a copy of the effective placement and
// stores the whole of it.
#include "app/app.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/row_label.h"
#include "look/tr.h"
#include "menubar/bar_display.h"
#include "menubar/bar_page.h"
#include "menubar/instances.h"

namespace vf {

// The trailing callback runs before this function returns, while the controls row is the innermost
// open container, so whatever it draws lands in the right-aligned part. That is also why callers
// can pass lambdas that capture their locals by reference. A null callback leaves the row with
// just icon and label.
void barPlacementRow(ui::Frame& f, const ui::Svg& icon, std::string_view label, bool divider,
                     const std::function<void()>& trailing, const palette& p) {
  // A narrow inspector puts the controls on a line of their own, to the right.
  ui::Row row(f, {.fillWidth = true, .padding = {10, 12}, .gap = 8, .align = ui::Align::Center, .wrap = true});
  row.CrossGap(6);
  if (divider) row.Border(ui::Insets(0, 0, 1, 0), p.hairline);
  ui::Icon(f, icon, {.size = 15, .color = p.muted});
  ui::Text(f, label, {.size = f.Theme().sizeSmall, .weight = 500, .noWrap = true});
  ui::Row controls(f, {.grow = 1, .gap = 8, .align = ui::Align::Center, .justify = ui::Align::End});
  // Must be a named object: it has to live until trailing() has run, and a temporary would be gone
  // at the end of this statement.
  rowLabel named(label);
  if (trailing) trailing();
}

// pl is taken by value, so the callback can edit it freely and hand it on whole. extra, when
// given, runs after the new placement has been stored.
void barDisplayRow(ui::Frame& f, app& a, const std::string& id, const std::function<void()>& extra,
                   const palette& p, store::BarPlacement pl) {
  ui::Keyed scope(f, "bar-display");
  barPlacementRow(
      f, barDrawnIcon("display"), tr("显示器"), true,
      [&] {
        // A Display value other than "internal" or "external" is shown as entry 0, the one stored
        // as an empty string.
        const int64_t shown = pl.Display == "external" ? 2 : pl.Display == "internal" ? 1 : 0;
        int64_t idx = shown;
        if (dropdown(f, "bar-display", idx, {tr("跟随点击"), tr("内接显示器"), tr("外接显示器")}).changed) {
          static constexpr const char* values[] = {"", "internal", "external"};
          // The entry order of the dropdown and of values must match: picking entry 2 stores
          // "external". An index outside 0 to 2 stores the empty string instead of reading past
          // the array.
          pl.Display = idx >= 0 && idx < 3 ? values[idx] : "";
          setBarPlacement(a, id, pl);
          if (extra) extra();
        }
      },
      p);
}

// Counts the places for the header chip. Display counts whenever it is set, while the four flags
// count only if the placement is enabled or gate is off. With Display "external", LeftSidebar and
// Shortcut set but Enabled false, the result is 1 when gated and 3 when not. MenuBar is left out.
int barActivePlaces(const store::BarPlacement& pl, bool gate) {
  int n = pl.Display.empty() ? 0 : 1;
  if (!gate || pl.Enabled) n += int(pl.LeftSidebar) + int(pl.RightSidebar) + int(pl.BottomBar) + int(pl.Shortcut);
  return n;
}

// A folding group whose open state lives in the page state, so it is shared by all ids rather than
// kept for each. gate decides whether Enabled takes part, both in the count and in the switches.
void barSecondaryPlacements(ui::Frame& f, app& a, const std::string& id, bool gate,
                            const std::function<void()>& extra, const palette& p, store::BarPlacement pl) {
  bool& open = a.menubar.page.barPlacementsMoreOpen;
  const int count = barActivePlaces(pl, gate);
  ui::Column group(f, {.key = "bar-place-more:" + id, .fillWidth = true});
  {
    ui::Row head(f, {.key = "head", .fillWidth = true, .padding = {9, 12}, .gap = 8, .align = ui::Align::Center,
                     .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    if (open) head.Border(ui::Insets(0, 0, 1, 0), p.hairline);
    if (head.Hovered()) head.Background(p.hover);
    // Flipped before the chevron, the caption and the early return below, so those follow the new
    // state within the same frame.
    if (head.Clicked()) open = !open;
    ui::Icon(f, icon("chevron-right"), {.size = 11, .color = p.muted}).Rotate(open ? 90.f : 0.f);
    ui::Text(f, tr("显示器、侧栏与快捷键"), {.size = f.Theme().sizeSmall, .weight = 500, .color = p.muted})
        .MinWidth(0)
        .Shrink(1);
    ui::Spacer(f);
    if (count > 0) chip(f, format(tr("已启用 %d 项"), count), p.accent, p.accentSoft);
    ui::Text(f, open ? tr("收起") : tr("展开"), {.size = f.Theme().sizeCaption, .color = p.faint, .noWrap = true});
  }
  if (!open) return;
  barDisplayRow(f, a, id, extra, p, pl);
  // A switch shows its flag (gated: only while the placement is enabled);
  // a change stores the flag, and gated also enables the placement.
  auto flagSwitch = [&](std::string_view key, bool store::BarPlacement::*flag) {
    // Gated, with LeftSidebar true but Enabled false, the switch shows off; turning it on stores
    // LeftSidebar true and Enabled true together. Ungated, it shows the flag alone and Enabled is
    // left as it was.
    bool on = pl.*flag && (!gate || pl.Enabled);
    if (sw(f, key, on).changed) {
      store::BarPlacement next = pl;
      next.*flag = on;
      if (gate) next.Enabled = true;
      setBarPlacement(a, id, next);
    }
  };
  barPlacementRow(
      f, barDrawnIcon("dock-left"), tr("左侧栏"), true,
      [&] { flagSwitch("bar-left", &store::BarPlacement::LeftSidebar); }, p);
  barPlacementRow(
      f, barDrawnIcon("dock-right"), tr("右侧栏"), true,
      [&] { flagSwitch("bar-right", &store::BarPlacement::RightSidebar); }, p);
  barPlacementRow(
      f, barDrawnIcon("dock-bottom"), tr("底部侧栏"), true,
      [&] { flagSwitch("bar-bottom", &store::BarPlacement::BottomBar); }, p);
  // The last row of the group, so it is the one that asks for no divider.
  barPlacementRow(
      f, barDrawnIcon("shortcut"), tr("快捷键"), false,
      [&] {
        chip(f, "Alt+W", p.muted, p.chip);
        flagSwitch("bar-shortcut", &store::BarPlacement::Shortcut);
      },
      p);
  if (!a.win) return;
  if (const std::string shown = displaysSummary(connectedDisplays()); !shown.empty()) {
    ui::Row row(f, {.fillWidth = true, .padding = {0, 12, 10, 12}});
    ui::Text(f, shown, {.size = f.Theme().sizeCaption, .color = p.faint}).MinWidth(0);
  }
}

// On mobile only a note is drawn and no placement can be changed. Elsewhere the menu bar row comes
// first, followed by the folding group for the other places.
void barPlacementSection(ui::Frame& f, app& a, const std::string& id, const palette& p, store::BarPlacement pl) {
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
        if (pl.MenuBar) {
          const int64_t shown = pl.MenuBarMode == "menu" ? 1 : 0;
          int64_t idx = shown;
          // The idx != shown test keeps a repeated choice from writing. An empty MenuBarMode is
          // shown as entry 0, and picking entry 0 again does not turn it into "panel".
          if (dropdown(f, "bar-mode", idx, {tr("浮动面板"), tr("下拉菜单")}).changed && idx != shown) {
            store::BarPlacement next = pl;
            next.MenuBarMode = idx == 1 ? "menu" : "panel";
            setBarPlacement(a, id, next);
          }
        }
        // sw writes the new state into this local, which is why it is read back once changed is
        // true.
        bool on = pl.MenuBar;
        if (sw(f, "bar-menubar", on).changed) {
          store::BarPlacement next = pl;
          next.MenuBar = on;
          setBarPlacement(a, id, next);
        }
      },
      p);
  // gate is false here, so flags show and count whatever Enabled says, and flipping one leaves
  // Enabled alone.
  barSecondaryPlacements(f, a, id, false, nullptr, p, pl);
}

}  // namespace vf

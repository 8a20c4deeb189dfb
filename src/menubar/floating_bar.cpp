// The floating bar window, its chips and its flyout.
#include "menubar/floating_bar.h"

#include <algorithm>

#include "app/app.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/quit.h"
#include "internal/platform/window.h"
#include "look/icons.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/bar_docks.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {

namespace {

// The width the bar sets aside for a chip with this title.
int chipBudget(std::string_view title) { return std::clamp(8 * int(text::RuneCount(title)) + 42, 68, 152); }

}  // namespace

// Sums the chip budgets, 7 px between two chips and a fixed 68. Titles of 4 and 10 runes give 68 +
// 74 + 7 + 122 = 271. Below 176 the width is raised to 176. The limit comes last and so wins even
// over that minimum; zero, a negative one or one above 860 counts as 860.
int floatingBarDesiredWidth(const std::vector<floatingBarItem>& items, int limit) {
  if (items.empty()) return 176;
  if (limit <= 0 || limit > 860) limit = 860;
  int width = 68;
  for (size_t i = 0; i < items.size(); i++) width += chipBudget(items[i].Title) + (i > 0 ? 7 : 0);
  return std::min(std::max(width, 176), limit);
}

// Leaves 40 px of the first listed display's work area free: 800 gives 760, 1920 gives the cap of
// 860. With no display, or a work area of 80 px or less, the cap applies, so the result is always
// positive.
int floatingBarWidthLimit(const std::vector<displayInfo>& displays) {
  if (displays.empty() || displays.front().WorkArea.width <= 80) return 860;
  return std::min(displays.front().WorkArea.width - 40, 860);
}

// Keeps a saved place only while some display still shows enough of the bar to grab; after a
// display is unplugged the bar thus comes back centred on the primary one. Without any display
// there is nothing to check against, and the saved place or a fixed one is returned. The height is
// not used.
std::pair<int, int> resolveFloatingBarPos(const std::vector<displayInfo>& displays, int width, int,
                                          std::optional<std::pair<int, int>> saved) {
  if (displays.empty()) return saved.value_or(std::pair{400, 12});
  if (saved) {
    const auto [x, y] = *saved;
    for (const displayInfo& d : displays) {
      const screenRect& w = d.WorkArea;
      // For a 400 px bar on a 1920x1080 work area at 0,0, x may run from -200 to 1888 and y from
      // -8 to 1060: half the bar may hang out on the left, and 32 px must remain on the right.
      if (x >= w.x - width / 2 && x <= w.x + w.width - 32 && y >= w.y - 8 && y <= w.y + w.height - 20) return *saved;
    }
  }
  // The first display serves if none is marked primary.
  const displayInfo* primary = &displays.front();
  for (const displayInfo& d : displays) {
    if (d.Primary) {
      primary = &d;
      break;
    }
  }
  const screenRect& w = primary->WorkArea;
  // Centred, 10 px below the top: 400 px on 1920 starts at 760. A bar wider than the work area
  // starts 8 px inside its left edge instead of beyond it.
  return {std::max(w.x + (w.width - width) / 2, w.x + 8), w.y + 10};
}

// Starts centred under the bar with a gap of 6 px, then corrects this by the first display the bar
// touches. If no display matches, the uncorrected place is returned.
std::pair<int, int> floatingBarFlyoutPos(const std::vector<displayInfo>& displays, const screenRect& bar) {
  int x = bar.x + (bar.width - floatingBarFlyoutW) / 2;
  int y = bar.y + bar.height + 6;
  for (const displayInfo& d : displays) {
    const screenRect& w = d.WorkArea;
    // Skips displays the bar lies wholly outside of. The comparisons are strict, so a bar that
    // just touches an edge still counts as on that display.
    if (bar.x < w.x - bar.width || bar.x > w.x + w.width || bar.y < w.y - bar.height || bar.y > w.y + w.height)
      continue;
    // Too little room below: the flyout goes above the bar, with the same gap.
    if (w.y + w.height < bar.y + bar.height + floatingBarFlyoutH + 6) y = bar.y - floatingBarFlyoutH - 6;
    x = std::max(x, w.x + 8);
    // The right edge is checked after the left one and so wins where the work area is too narrow
    // for both margins.
    if (w.x + w.width - 8 < x + floatingBarFlyoutW) x = w.x + w.width - floatingBarFlyoutW - 8;
    break;
  }
  return {x, y};
}

namespace {

// What a chip takes from a widget script's run; the title is still uncut here.
struct chipText {
  std::string title, tooltip;
  bool degraded = false;
};

// A widget script's chip: the same title and tooltip as its tray item;
// degraded while it has nothing to show or its run failed.
chipText scriptChipText(const runState& st, const store::Script& s) {
  auto [title, tooltip] = menuBarText(st, s);
  // Worked out before the strings are moved into the result. A failed run counts as degraded even
  // if it still has a title to show.
  const bool degraded = title == "--" || title == "…" || st.err.has_value();
  return {std::move(title), std::move(tooltip), degraded};
}

}  // namespace

// Components come first, then widget scripts. syncFloatingBar sizes the window from this list and
// floatingBarView draws from it, so both see the same titles. Listing an item also ensures its
// instance or run, and this happens on each redraw of the bar.
std::vector<floatingBarItem> floatingBarItems(app& a) {
  std::vector<floatingBarItem> out;
  for (const store::Script& s : barScripts(a)) {
    const store::BarPlacement p = effectiveBarPlacement(a.set, s);
    // Tested before the instance is ensured, so a component that is not placed here is not started
    // for the bar's sake.
    if (!p.Enabled || !p.MenuBar) continue;
    const barInstance bi = ensureBarInstance(a, s);
    // The name is title and tooltip until the snapshot offers something better, so a component
    // that failed to start still gets a chip with a label.
    const std::string name = bi.spec && !bi.spec->Title.empty() ? bi.spec->Title : s.Name;
    floatingBarItem it{.Script = s, .Title = name, .Tooltip = name, .Degraded = !bi, .IsBar = true};
    if (bi) {
      const bar::Snapshot snap = bi.inst->Snapshot();
      // The error goes into the tooltip, though a tooltip from the tray record takes its place
      // below; the degraded mark remains either way.
      if (!snap.Error.empty()) {
        it.Tooltip = name + ": " + snap.Error;
        it.Degraded = true;
      }
      if (snap.Tray) {
        const std::string title = text::Trimmed(snap.Tray->Title);
        // Cut here, before the bar's width is worked out from the titles. A title of blanks leaves
        // the name in place.
        if (!title.empty()) it.Title = cutTrayTitle(title);
        if (!snap.Tray->Tooltip.empty()) it.Tooltip = snap.Tray->Tooltip;
      }
    }
    if (bi.spec) {
      it.Icon = barIconName(bi.spec->Icon);
      it.Material = bi.spec->Material;
    } else {
      it.Icon = barIconName("");
    }
    out.push_back(std::move(it));
  }
  for (const store::Script& s : a.store->Scripts()) {
    // Components were handled above. The user's MenuBar list only selects: the chips follow the
    // store's order, not the list's.
    if (s.IsBar() || std::find(a.set.MenuBar.begin(), a.set.MenuBar.end(), s.ID) == a.set.MenuBar.end()) continue;
    auto [meta, err] = a.metaOf(s);
    // A listed script still gets no chip if its metadata cannot be read or does not declare a menu
    // bar use.
    if (err || !meta.Menubar) continue;
    const auto [sel, values] = a.viewOf(s.ID, meta.Dims);
    // The key is built from the values now chosen for the script's dimensions, so the chip shows
    // the run that belongs to that choice.
    const runState& st = a.ensure(a.runKeyOf(s.ID, values, s, meta), values, s);
    auto [title, tooltip, degraded] = scriptChipText(st, s);
    out.push_back({.Script = s,
                   .Title = cutTrayTitle(title),
                   .Tooltip = std::move(tooltip),
                   .Icon = !st.res.Icon.empty() ? st.res.Icon : meta.Icon,
                   .Degraded = degraded});
  }
  return out;
}

namespace {

barFloatState& fb(app& a) { return a.menubar.floating; }

// Does nothing without an open flyout, so callers need not test. The id is marked as just closed
// before it is cleared; recentlyClosedFlyout relies on that mark when the chip is pressed next.
void closeFlyout(app& a) {
  barFloatState& st = fb(a);
  if (!st.floatingBarFlyout) return;
  st.floatingBarFlyout->Close();
  // The window's own closed handler finds it replaced and leaves the fields alone.
  markFlyoutClosed(a, st.floatingBarFlyoutID);
  st.floatingBarFlyout = nullptr;
  st.floatingBarFlyoutID.clear();
}

// The flag decides, not the coordinates: 0,0 is a valid place.
std::optional<std::pair<int, int>> savedPos(const store::Settings& set) {
  if (!set.FloatingBarHasXY) return std::nullopt;
  return std::pair{int(set.FloatingBarX), int(set.FloatingBarY)};
}

// The flyout's content: the item's panel, on the panel colours of the app's mode.
void floatingBarFlyoutView(ui::Frame& f, app& a, const floatingBarItem& item) {
  // Looked up again for each frame, so an edited script shows its current state and a deleted one
  // leaves the flyout empty. The material stays the one from when the flyout was opened.
  auto s = a.store->Script(item.Script.ID);
  if (!s) return;
  renderBarItemContent(f, a, *s, item.Material, true);
}

}  // namespace

// Asks the host anew each time, because the tray can go away while its items are still kept in the
// maps. An item of either kind, widget script or component, is enough.
bool trayOffersQuit(const app& a) {
  const barTrayState& t = a.menubar.tray;
  return t.host && t.host->Available() && (!t.bars.empty() || !t.barTrays.empty());
}

bool floatingBarShown(const app& a) { return a.menubar.floating.floatingBarWin != nullptr; }

// Built anew for each popup, so the Quit entry follows the tray's present state. An entry with
// empty text and no callback is a separator.
std::vector<platform::MenuEntry> floatingBarMenu(app& a) {
  std::vector<platform::MenuEntry> menu{{tr("打开主窗口"), [&a] { showWindow(a); }},
                                        {tr("菜单管理"),
                                         [&a] {
                                           showWindow(a);
                                           a.goTo("/bar");
                                         }},
                                        {"", nullptr},
                                        {tr("重置位置"), [&a] { resetFloatingBarPosition(a); }},
                                        {tr("隐藏悬浮条"), [&a] { setFloatingBarEnabled(a, false); }}};
  // Without a tray item no menu offers Quit: the bar is where the mouse finds it.
  if (!trayOffersQuit(a)) {
    menu.push_back({"", nullptr});
    menu.push_back({tr("退出"), [] {
                      // Tested at the click: quitApp is a replaceable function and may be empty.
                      if (platform::quitApp) platform::quitApp();
                    }});
  }
  return menu;
}

// The first two hooks are filled only if nobody set them, so a caller can put in its own
// beforehand. redraw is extended instead, and each further call would wrap it once more.
void installFloatingBar(app& a) {
  barSurfaces& s = a.menubar.surfaces;
  if (!s.syncBarMenuBar) s.syncBarMenuBar = [&a] { syncFloatingBar(a); };
  if (!s.closeFloatingBar) s.closeFloatingBar = [&a] { closeFloatingBar(a); };
  // The old hook moves into the new one before the assignment replaces it, and still runs first.
  // Only flyouts are redrawn here; the bar gets its frame from syncFloatingBar.
  s.redraw = [&a, before = std::move(s.redraw)] {
    if (before) before();
    barFloatState& st = fb(a);
    if (st.floatingBarFlyout) st.floatingBarFlyout->RequestFrame();
    for (auto& [id, w] : st.barFlyouts) w->RequestFrame();
  };
}

// Runs when a drag ends. A drop on the saved place writes nothing. If the store refuses the new
// settings, the stored ones are read back, so memory does not keep a place that was not saved.
void floatingBarMoved(app& a, int x, int y) {
  store::Settings& set = a.set;
  if (set.FloatingBarHasXY && set.FloatingBarX == x && set.FloatingBarY == y) return;
  set.FloatingBarX = x;
  set.FloatingBarY = y;
  set.FloatingBarHasXY = true;
  // Only the place changed: no card has to run again.
  if (!a.store->SetSettings(set)) set = a.store->Settings();
}

// Brings the window in line with the settings and items; it may be called at any time. The setting
// has three states: false closes the bar, true shows it even when empty, and unset shows it only
// while there are items. Without a main window, or on mobile, nothing happens.
void syncFloatingBar(app& a) {
  if (!a.win || a.mainWindow.mobile) return;
  barFloatState& st = fb(a);
  if (a.set.FloatingBar == std::optional<bool>(false)) return closeFloatingBar(a);
  const std::vector<floatingBarItem> items = floatingBarItems(a);
  // The ! asks whether the setting is absent, not whether it is false; false has already returned
  // above.
  if (!a.set.FloatingBar && items.empty()) return closeFloatingBar(a);
  const std::vector<displayInfo> displays = connectedDisplays();
  const int width = floatingBarDesiredWidth(items, floatingBarWidthLimit(displays));
  if (st.floatingBarWin) {
    // An open bar is resized but not moved, so it stays where the user put it; an unchanged width
    // makes no window call.
    if (width != st.floatingBarW) {
      st.floatingBarW = width;
      st.floatingBarWin->Resize(width, floatingBarHeight);
    }
    st.floatingBarWin->RequestFrame();
    return;
  }
  const auto [x, y] = resolveFloatingBarPos(displays, width, floatingBarHeight, savedPos(a.set));
  platform::WindowOptions o = panelWindowOptions(x, y, width, floatingBarHeight, 19);
  o.ownMove = true;  // the drop, not every move, saves the place
  auto* w = new platform::Window(std::move(o), [&a](ui::Frame& f) { floatingBarView(f, a); });
  w->OnMoveEnded([&a](int nx, int ny) { floatingBarMoved(a, nx, ny); });
  w->OnContextMenu([&a] { platform::PopupMenu(floatingBarMenu(a)); });
  w->OnClosed([&a, w] {
    barFloatState& s = fb(a);
    // closeFloatingBar clears the field before closing, and a new bar may have been opened since;
    // without this test the old window's handler would wipe the new one's state.
    if (s.floatingBarWin == w) {
      s.floatingBarWin = nullptr;
      s.floatingBarW = 0;
    }
    closeFlyout(a);
    // The window is still running its own handler here, so it must not be deleted at once.
    platform::DeleteLater(w);
  });
  st.floatingBarW = width;
  st.floatingBarWin = w;
  w->Move(x, y);
  w->Show();
}

// Stores an explicit choice, which ends the unset state where the bar comes and goes with its
// items. The setting must be written before syncFloatingBar, which reads it.
void setFloatingBarEnabled(app& a, bool on) {
  a.set.FloatingBar = on;
  a.saveSettings();
  syncFloatingBar(a);
}

// Forgets the saved place, so the next bar to open is centred as well, and moves an open one right
// away.
void resetFloatingBarPosition(app& a) {
  a.set.FloatingBarHasXY = false;
  a.set.FloatingBarX = a.set.FloatingBarY = 0;
  a.saveSettings();
  barFloatState& st = fb(a);
  if (!st.floatingBarWin) return;
  const int width = st.floatingBarW > 0 ? st.floatingBarW : 176;
  const auto [x, y] = resolveFloatingBarPos(connectedDisplays(), width, floatingBarHeight, std::nullopt);
  st.floatingBarWin->Move(x, y);
}

// The flyout goes first, as it belongs to the bar. The fields are cleared before Close, so the
// window's closed handler leaves them alone and sees to its own deletion.
void closeFloatingBar(app& a) {
  closeFlyout(a);
  barFloatState& st = fb(a);
  if (!st.floatingBarWin) return;
  platform::Window* w = st.floatingBarWin;
  st.floatingBarWin = nullptr;
  st.floatingBarW = 0;
  w->Close();
}

// A press on the chip of the open flyout closes it; a press on another chip closes that flyout and
// opens the new one in the same call. A flyout that closed by itself a moment ago is not reopened
// for the same chip.
void toggleFloatingBarFlyout(app& a, const floatingBarItem& item) {
  barFloatState& st = fb(a);
  const std::string id = item.Script.ID;
  if (st.floatingBarFlyout) {
    const bool same = st.floatingBarFlyoutID == id;
    closeFlyout(a);
    if (same) return;
  } else if (recentlyClosedFlyout(a, id)) {
    // The press on the chip took the focus from the flyout, which closed it.
    return;
  }
  // Without the bar's window there is no geometry to place the flyout by.
  if (!st.floatingBarWin) return;
  const auto [x, y] = floatingBarFlyoutPos(connectedDisplays(), st.floatingBarWin->Geometry());
  platform::Window* w = openPanelWindow(
      a, x, y, floatingBarFlyoutW, floatingBarFlyoutH,
      [&a, item](ui::Frame& f) { floatingBarFlyoutView(f, a, item); },
      [&a, id](platform::Window* closed) {
        barFloatState& s = fb(a);
        // True only if the flyout closed by itself: closeFlyout and a switch to another chip have
        // already changed the field and set the mark.
        if (s.floatingBarFlyout == closed) {
          s.floatingBarFlyout = nullptr;
          s.floatingBarFlyoutID.clear();
          markFlyoutClosed(a, id);
        }
        // The bar draws again so that the chip loses its highlight and gets its tooltip back.
        if (s.floatingBarWin) s.floatingBarWin->RequestFrame();
      });
  st.floatingBarFlyout = w;
  st.floatingBarFlyoutID = id;
}

// Collects the items afresh for each frame, then lays out grip, chips or the empty hint, and the
// home button. The window's width was set by syncFloatingBar from the same budgets used here, so
// changes to gaps or paddings must be made in both places.
void floatingBarView(ui::Frame& f, app& a) {
  applySkin(f);
  const palette p = pal(f);
  const std::vector<floatingBarItem> items = floatingBarItems(a);
  const barFloatState& st = fb(a);
  ui::Row bar(f, {.key = "floating-bar",
                  .grow = 1,
                  .fillWidth = true,
                  .fillHeight = true,
                  .padding = {0, 8},
                  .align = ui::Align::Center,
                  .background = p.dark ? ui::Color::Hex(0x18181B, 0xE6) : ui::Color::Hex(0xFAF9F6, 0xEB),
                  .radius = 19,
                  .border = 1,
                  .borderColor = p.dark ? ui::Color::Hex(0xFFFFFF, 0x24) : ui::Color::Hex(0x1C1917, 0x24)});
  bar.DragWindow();
  {
    // Only a sign and a tooltip: the drag itself is sensed by the whole bar.
    ui::Column grip(f, {.key = "fb-grip", .width = 12, .gap = 2, .align = ui::Align::Center});
    grip.Tooltip(tr("拖动悬浮条"));
    for (int i = 0; i < 3; i++) ui::Box(f, {.width = 3, .height = 3, .background = p.faint.Alpha(0.65f), .radius = 1.5f});
  }
  if (items.empty()) {
    ui::Row empty(f, {.key = "fb-empty", .height = 26, .minWidth = 0, .grow = 1, .padding = {0, 8}, .gap = 6,
                      .align = ui::Align::Center, .radius = 13, .cursor = ui::Cursor::Pointer,
                      .sense = ui::Sense::Click});
    if (empty.Hovered()) empty.Background(p.hover);
    ui::Icon(f, icon("gauge"), {.size = 13, .color = p.accent});
    ui::Text(f, tr("点击配置菜单组件"), {.size = 12, .color = p.muted, .singleLine = true});
    if (empty.Clicked()) {
      showWindow(a);
      a.goTo("/bar");
    }
  }
  for (size_t i = 0; i < items.size(); i++) {
    const floatingBarItem& it = items[i];
    // The bar's width gives each chip its budget and 7 px between two: the
    // rule and its room take exactly that, so no chip is squeezed.
    if (i > 0) {
      // 3 px on each side of the 1 px rule make up the 7.
      ui::Row sep(f, {.shrink = 0, .padding = {0, 3}});
      ui::Box(f, {.width = 1, .height = 14, .shrink = 0, .background = p.hairline});
    }
    const std::string key = "fb-item:" + it.Script.ID;
    // Each chip keeps within the share the bar's width gave it, so one long
    // title is cut rather than every chip. Padding, dot, icon and gaps take
    // the 42 px of that share that are not the title's.
    ui::Row chip(f, {.key = key, .height = 26, .minWidth = 0, .maxWidth = float(chipBudget(it.Title)),
                     .padding = {0, 8}, .gap = 4, .align = ui::Align::Center, .radius = 13,
                     .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    // The open flyout shows what the tooltip would, and a tooltip left
    // standing over the bar would hide it.
    const bool open = st.floatingBarFlyoutID == it.Script.ID;
    if (!open) chip.Tooltip(it.Tooltip);
    // Tells assistive tools whether this chip's flyout is open, which sighted users see from the
    // background.
    chip.AccessStates(open ? ui::AExpanded : ui::ACollapsed);
    if (st.floatingBarFlyout && open) chip.Background(p.rowSel);
    else if (chip.Hovered()) chip.Background(p.hover);
    ui::Box(f, {.width = 6, .height = 6, .shrink = 0, .background = it.Degraded ? p.warn : p.accent, .radius = 3});
    // With an icon the sum is 16 px of padding, 6 for the dot, 12 for the icon and two gaps of 4:
    // 42. Without one the title gains 16 px.
    if (!it.Icon.empty()) ui::Icon(f, icon(it.Icon), {.size = 12, .color = p.muted});
    ui::Text(f, it.Title, {.size = 12, .weight = 600, .color = p.text, .tabular = true, .singleLine = true});
    if (chip.Clicked()) toggleFloatingBarFlyout(a, it);
  }
  // Pushes the home button to the right end; with no items the hint row grows and does the same.
  if (!items.empty()) ui::Spacer(f);
  ui::Row home(f, {.key = "fb-home", .width = 22, .height = 22, .shrink = 0, .align = ui::Align::Center,
                   .justify = ui::Align::Center, .radius = 11, .cursor = ui::Cursor::Pointer,
                   .sense = ui::Sense::Click});
  home.Tooltip(tr("打开主窗口"));
  if (home.Hovered()) home.Background(p.hover);
  ui::Icon(f, icon("layout-grid"), {.size = 12, .color = p.muted});
  if (home.Clicked()) showWindow(a);
}

}  // namespace vf

// Docked panels and the shortcut overlay.
#include "menubar/bar_docks.h"

#include "app/app.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/tr.h"
#include "menubar/bar_render.h"
#include "menubar/instances.h"
#include "menubar/script_menu_card.h"

namespace vf {

// Draws components in docks and in the shortcut overlay, and selects which components belong
// there. Both surfaces use renderBarItemContent, which paints the snapshot of a live instance for
// bar scripts and a menu card fed by a run for the others. The placement of each script decides
// where it appears, and only enabled placements count. The overlay's whole state is one id in
// a.mainWindow.barOverlayID: toggleBarOverlay sets or clears it, barShortcutOverlay draws while it
// is set, and empty means closed.
void renderBarItemContent(ui::Frame& f, app& a, const store::Script& s, std::string_view material, bool transparent) {
  const barTheme theme = barThemeFor(f, 0);
  if (s.IsBar()) {
    const barInstance bi = ensureBarInstance(a, s);
    bar::Snapshot snap;
    if (!bi) {
      // A failed instance still goes through the normal panel, with just the error in its
      // snapshot.
      snap.Error = bi.err ? bi.err->Message() : "";
    } else {
      // The mode has to be set before the snapshot is taken, so that the snapshot can reflect it.
      bi.inst->SetAppearance(theme.dark ? "dark" : "light", false);
      snap = bi.inst->Snapshot();
    }
    // The callbacks hold a copy of the id rather than s, which is only a reference, and look the
    // component up again when an action arrives.
    const std::string id = s.ID;
    renderBarPanelInteractive(
        f, material, [&a, id](const std::string& action) { invokeBarAction(a, id, action); },
        [&a, id](const std::string& action, const Json& value) {
          if (action.empty()) return;
          // The instance may have gone since the panel was drawn; the action is then dropped.
          if (bar::Instance* inst = liveBarInstance(a, id)) inst->InvokeActionWithArg(action, value);
        },
        300, snap, theme);
    return;
  }
  auto [meta, err] = a.metaOf(s);
  if (err) {
    // A script whose metadata cannot be read is never run. A local state carrying only the error
    // lets the same card show it.
    runState failed{.err = err};
    renderScriptMenuCard(f, a, failed, transparent, s, meta, theme);
    return;
  }
  const auto [sel, values] = a.viewOf(s.ID, meta.Dims);
  // The same values go into the run key and the run, so the card shows the result for the current
  // selection.
  const runState& st = a.ensure(a.runKeyOf(s.ID, values, s, meta), values, s);
  renderScriptMenuCard(f, a, st, transparent, s, meta, theme);
}

std::vector<store::Script> dockedBarComponents(app& a, const std::function<bool(const store::BarPlacement&)>& test) {
  std::vector<store::Script> out;
  for (const store::Script& s : menuManageScripts(a)) {
    const store::BarPlacement p = effectiveBarPlacement(a.set, s);
    // Order is kept from menuManageScripts, which matters to toggleBarOverlay because it opens the
    // first match.
    if (p.Enabled && test(p)) out.push_back(s);
  }
  return out;
}

barDocks dockedBarSides(app& a) {
  barDocks d;
  for (const store::Script& s : menuManageScripts(a)) {
    const store::BarPlacement p = effectiveBarPlacement(a.set, s);
    if (!p.Enabled) continue;
    // The sides are independent, so a script enabled for two of them appears in both lists.
    if (p.LeftSidebar) d.left.push_back(s);
    if (p.RightSidebar) d.right.push_back(s);
    if (p.BottomBar) d.bottom.push_back(s);
  }
  return d;
}

namespace {

// The title and icon a dock's header shows.
std::pair<std::string, std::string> dockTitle(app& a, const store::Script& s) {
  std::string title, iconName;
  if (s.IsBar()) {
    if (auto spec = barSpecOf(a, s)) {
      title = (*spec)->Title;
      iconName = barIconName((*spec)->Icon);
    } else {
      iconName = barIconName("");
    }
  } else {
    auto [meta, err] = a.metaOf(s);
    // The error is not checked here: an empty name falls back to the script's own name below, and
    // the content area shows the error itself.
    title = meta.Name;
    iconName = meta.Icon;
  }
  if (title.empty()) title = tr(s.Name);
  return {title, iconName};
}

}  // namespace

void renderDockedBarPanel(ui::Frame& f, app& a, const std::function<void()>& close, const store::Script& s,
                          const palette& p) {
  const auto [title, iconName] = dockTitle(a, s);
  ui::Column col(f, {.key = "dock:" + s.ID, .gap = 6});
  {
    // The width equals the 300 passed for the panel content, so the header's buttons line up with
    // its right edge.
    ui::Row head(f, {.key = "head", .width = 300, .gap = 6, .align = ui::Align::Center});
    ui::Icon(f, icon(iconName), {.size = 13, .color = p.muted});
    // A minimum width of 0 together with shrinking lets a long title give way instead of pushing
    // the buttons out of the row.
    ui::Text(f, title, {.size = f.Theme().sizeCaption, .weight = 600, .color = p.muted, .singleLine = true})
        .MinWidth(0)
        .Shrink(1);
    ui::Spacer(f);
    if (ghostIconBtn(f, "open", icon("maximize-2"), tr("打开组件详情")).clicked) a.goTo("/bar/" + s.ID);
    // The content below is still drawn in this frame after close() returns, so the callback must
    // leave s valid.
    if (ghostIconBtn(f, "close", icon("x"), tr("关闭")).clicked) close();
  }
  renderBarItemContent(f, a, s, "", false);
}

void barShortcutOverlay(ui::Frame& f, app& a, const palette& p) {
  // A reference to the app's state, so clearing it anywhere below closes the overlay.
  std::string& id = a.mainWindow.barOverlayID;
  if (id.empty()) return;
  auto s = a.store->Script(id);
  // Checked on every frame: a component that is deleted or disabled while shown closes its
  // overlay.
  if (!s || !effectiveBarPlacement(a.set, *s).Enabled) {
    id.clear();
    return;
  }
  ui::Column backdrop(f, {.key = "bar-shortcut-overlay",
                          .align = ui::Align::Center,
                          .justify = ui::Align::Center,
                          .background = ui::Color::Hex(0x000000, 97),
                          .sense = ui::Sense::Click});
  backdrop.Absolute(0, 0, 0, 0);
  bool inside = false;
  {
    ui::Column box(f, {.key = "overlay-box", .gap = 8, .align = ui::Align::End, .sense = ui::Sense::Click});
    // Remembered here because box is gone by the time the backdrop's click is tested.
    inside = box.Hovered();
    {
      ui::Row bar(f, {.key = "overlay-toolbar", .padding = {4, 6}, .gap = 6, .align = ui::Align::Center,
                      .background = p.card.Alpha(0.92f), .radius = 10, .border = 1, .borderColor = p.border});
      if (btn(f, "open", tr("打开组件详情")).clicked) {
        // The path is built before id is cleared, since id is the stored string itself and would
        // leave just "/bar/".
        const std::string path = "/bar/" + id;
        id.clear();
        a.goTo(path);
      }
      if (btn(f, "close", tr("关闭")).clicked) id.clear();
    }
    // Either button may have cleared the id just above, and then no content is drawn.
    if (!id.empty()) renderBarItemContent(f, a, *s, "", false);
  }
  // A click inside the box may reach the backdrop as well, so only one outside it closes the
  // overlay.
  if (backdrop.Clicked() && !inside) id.clear();
}

bool toggleBarOverlay(ui::Frame& f, app& a) {
  const std::vector<store::Script> items =
      dockedBarComponents(a, [](const store::BarPlacement& pl) { return pl.Shortcut; });
  // With no component placed on the shortcut the key is not even queried, and the false result
  // tells the caller that nothing was toggled.
  if (items.empty() || !f.Shortcut(ui::KeyOf('W'), ui::ModAlt)) return false;
  std::string& id = a.mainWindow.barOverlayID;
  // An open overlay closes whichever component it shows.
  if (!id.empty()) id.clear();
  else id = items.front().ID;
  return true;
}

}  // namespace vf

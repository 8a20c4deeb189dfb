// Component cards on the home board.
#include "home/bar_card.h"

#include <algorithm>

#include "app/app.h"
#include "home/card.h"
#include "home/card_menu.h"
#include "home/grid.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/bar_render.h"
#include "menubar/instances.h"

namespace vf {

// Draws a component's live panel as a card on the home board and binds the card's menu and
// gestures. On each draw barHomeCard takes a snapshot of the component's instance, shows its panel
// or else its error text, and sends panel actions back to the instance by script ID. In edit
// layout it adds the editing controls and makes the card a drag source and drop target. Height is
// clamped before scaling: a box of 96 at scale 1.5 gives 192, not 144.
float barCardHeight(float boxHeight, float scale) {
  return std::max(boxHeight * scale, barCardMinHeight * scale);
}

// The open flag lives in the app, keyed by script ID, so it outlasts the frame. The entries are
// built only when the menu is open or a secondary click has just arrived.
void barCardContextMenu(ui::Frame& f, app& a, const ui::El& card, const store::Script& s) {
  bool& open = a.cardUI.cardMenus[s.ID];
  if (ui::MenuKey(f, card)) open = true;
  if (!open && !card.SecondaryClicked()) {
    cardMenuPopup(f, card, open, {}, 168);  // keeps the menu bound while closed (ui::OverlayOpen)
    return;
  }
  const store::CardBox box = boxOf(a, s);
  const int cls = sizeClassOf(box.Span, float(box.Height));
  std::vector<cardMenuEntry> entries;
  const std::vector<std::string> names = sizeNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // The index is both the size class compared here and the value given to setSize, so names must
    // stay in size class order. ID and index are captured by copy.
    entries.push_back({.text = names[i], .selected = int(i) == cls,
                       .act = [&a, id = s.ID, i] { setSize(a, id, int64_t(i)); }});
  }
  entries.push_back({.separator = true});
  entries.push_back({.text = tr("刷新数据"), .act = [&a, id = s.ID] { refreshBar(a, id); }});
  entries.push_back({.text = tr("编辑"), .act = [&a, id = s.ID] { a.goTo("/bar/" + id); }});
  cardMenuPopup(f, card, open, entries, 168);
}

void barHomeCard(ui::Frame& f, app& a, int64_t /*span*/, int64_t packed, float height, float width, float scale,
                 const store::Script& s) {
  const palette p = pal(f);
  const barTheme theme = barThemeFor(f, 0);
  const barInstance bi = ensureBarInstance(a, s);
  bar::Snapshot snap;
  if (!bi) {
    // With neither an instance nor an error the card stays blank.
    snap.Error = bi.err ? bi.err->Message() : std::string();
  } else {
    bi.inst->SetAppearance(theme.dark ? "dark" : "light", false);
    snap = bi.inst->Snapshot();
  }

  const bool editing = a.home.editing;
  skinCard el(f, {.key = "card-el", .width = width, .height = barCardHeight(height, scale), .clip = true,
                  .cursor = editing ? ui::Cursor::Grab : ui::Cursor::Pointer,
                  .sense = editing ? ui::Sense::Drag : ui::Sense::Click});
  // reads as the component's name, its tray line as its value
  el.Access(ui::Role::Group, editing ? "card:" + s.ID : s.Name);
  if (snap.Tray && !snap.Tray->Title.empty()) el.AccessValue(snap.Tray->Title);
  if (!snap.Error.empty()) el.AccessDescription(snap.Error);
  else if (snap.Refreshing) el.AccessStates(ui::ABusy);
  {
    // Edit layout puts the card's × in the top corner, where a panel's top
    // bar has its own buttons: the panel starts under it.
    ui::Scroll area(f, {.key = "bar-area", .grow = 1, .fillWidth = true, .padding = {editing ? 34.f : 0.f, 0, 0, 0}});
    // A panel wins over an error, which then reaches only the accessible description.
    if (snap.Panel) {
      const std::string id = s.ID;
      renderBarNodeInteractive(
          f, *snap.Panel, false, [&a, id](const std::string& action) { invokeBarAction(a, id, action); },
          [&a, id](const std::string& action, const Json& v) {
            if (action.empty()) return;
            // Looked up again when the action fires; without a live instance the action is
            // dropped.
            if (bar::Instance* inst = liveBarInstance(a, id)) inst->InvokeActionWithArg(action, v);
          },
          theme);
    } else if (!snap.Error.empty()) {
      ui::Column c(f, {.padding = 16});
      ui::Text(f, snap.Error, {.size = f.Theme().sizeSmall, .color = p.up});
    }
  }
  // Comes after the panel, so a press on a panel control drags the card instead.
  if (editing) {
    editCover(f, el);
    removeRow(f, a, s);
    resizeHandle(f, a, s.ID, packed, height);
  }

  barCardContextMenu(f, a, el, s);
  const ui::LongPressState lp = ui::LongPress(f, "long-press", el);
  if (!editing && lp.fired) openCardSheet(a, s.ID);
  if (editing) {
    homeState& home = a.home;
    const bool resizing = home.rz && home.rz->id == s.ID;
    el.Border(resizing ? 2.f : 1.f, resizing ? p.accent : p.accent.Alpha(0.55f));
    el.DragSource(cardRef{s.ID});
    cardGhost(f, el, tr(s.Name), "");
    // Only records the drop, dragged card first; a card dropped on itself is ignored.
    if (auto from = el.DropTarget<cardRef>(); from && from->id != s.ID) home.dropped = cardDrop{from->id, s.ID};
  }
  // swallowClick keeps a long press from also opening the page.
  if (!editing && el.Clicked() && !lp.swallowClick) a.goTo("/bar/" + s.ID);
}

}  // namespace vf

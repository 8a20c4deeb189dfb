/*
 * Builds the choices a home card offers, as a context menu on the desktop and as an action sheet
 * opened by card id, and carries out removal from a view or from the home page. Both lists are
 * made anew from the app's present state whenever they are shown, and their entries hold callbacks
 * that change the size, legend, style or menu bar. The sheet keeps just a script id and an open
 * flag in a.cardUI, so openCardSheet must set both before cardActionSheet has rows to draw. A
 * script deleted in the meantime closes the sheet. The menu works from the result the card is
 * drawing, while the sheet looks up the stored run itself.
 */
#include "home/card_menu.h"

#include <algorithm>

#include "app/app.h"
#include "app/components.h"
#include "home/card.h"
#include "home/full/modes.h"
#include "home/grid.h"
#include "home/views.h"
#include "internal/caps/caps.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/app_state.h"
#include "shell/share_doc.h"

namespace vf {

namespace {

// The class is worked out from the card's current box each time and is not stored, so it follows a
// box changed by other means.
int classOf(app& a, const store::Script& s) {
  const store::CardBox b = boxOf(a, s);
  return sizeClassOf(b.Span, float(b.Height));
}

bool inMenuBar(app& a, const std::string& id) {
  return std::find(a.set.MenuBar.begin(), a.set.MenuBar.end(), id) != a.set.MenuBar.end();
}

// The style a swap to type t stores: none for the result's own type.
std::string swapStyle(const engine::Result& r, const std::string& t) {
  // For a barh result, a swap to donut gives "view:donut" and a swap back to barh gives the empty
  // style.
  return t == baseTypeOf(r) ? "" : "view:" + t;
}

}  // namespace

std::vector<cardMenuEntry> cardMenuEntries(app& a, const runState& st, const store::Script& s,
                                           const engine::Meta& meta, const engine::Result& r,
                                           const engine::WidgetSpec& spec, int cls) {
  std::vector<cardMenuEntry> out;
  const std::string id = s.ID;
  const std::vector<std::string> names = sizeNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // The position in the list is the size class, so the order of sizeNames must match what
    // setSize expects. The callback copies id and i because it runs after this function has
    // returned.
    out.push_back({.text = names[i], .selected = int(i) == cls, .act = [&a, id, i] { setSize(a, id, int64_t(i)); }});
  }
  // Two series are not enough by themselves: the widget must also be a plot, so horizontal bars
  // get no legend entry.
  const bool legend = spec.Capabilities.Plot && r.Chart && r.Chart->Series.size() > 1;
  if (legend || meta.Menubar) out.push_back({.separator = true});
  if (legend) {
    // Uses find so that building a menu does not add an entry to the settings. No entry means the
    // legend is shown.
    const auto h = a.set.LegendHidden.find(id);
    const bool hidden = h != a.set.LegendHidden.end() && h->second;
    out.push_back({.text = hidden ? tr("显示图例") : tr("隐藏图例"), .act = [&a, id] { toggleLegend(a, id); }});
  }
  if (meta.Menubar) {
    const bool on = inMenuBar(a, id);
    out.push_back({.text = on ? tr("从菜单栏移除") : tr("在菜单栏显示"), .selected = on, .act = [&a, id] {
                     // The hook may not be set, in which case the entry does nothing.
                     if (a.hooks.toggleMenuBar) a.hooks.toggleMenuBar(id);
                   }});
  }
  const std::vector<std::string> opts = visualSwapOptions(st.res);
  // With fewer than two types there is nothing to swap to, so the separator is left out as well.
  if (opts.size() < 2) return out;
  out.push_back({.separator = true});
  for (const std::string& t : opts) {
    if (t == spec.Type) continue;
    out.push_back({.text = tr("切换为 ") + widgetDisplayName(t),
                   .act = [&a, id, style = swapStyle(st.res, t)] { setCardStyle(a, id, style); }});
  }
  return out;
}

void cardMenuPopup(ui::Frame& f, const ui::El& card, bool& open, const std::vector<cardMenuEntry>& entries,
                   float minWidth) {
  const palette p = pal(f);
  const bool classic = classicSkin();
  ui::ContextMenu(f, "card-menu", card, open,
                  {.minWidth = minWidth, .padding = 6, .gap = 2, .background = p.card, .radius = 12, .border = 1,
                   .borderColor = p.border},
                  [&] {
                    for (size_t i = 0; i < entries.size(); ++i) {
                      const cardMenuEntry& e = entries[i];
                      if (e.separator) {
                        ui::Box(f, {.height = 1, .shrink = 0, .background = p.hairline});
                        continue;
                      }
                      // Separators use up an index too. With five sizes and a separator at 5, the
                      // next entry is "entry:6".
                      const std::string key = "entry:" + std::to_string(i);
                      ui::Control row = classic ? btn(f, key, e.text)
                                                : popoverMenuRow(f, key, e.text, e.selected, false);
                      row.el.Access(ui::Role::MenuItem).AccessStates(ui::AChecked, e.selected);
                      const bool clicked = row.clicked;
                      if (clicked) {
                        // Closes the menu before running the action, so the flag is already
                        // settled whatever the action changes.
                        open = false;
                        if (e.act) e.act();
                      }
                    }
                  },
                  classic ? std::nullopt : std::optional<ui::Shadow>(ui::Shadow{.y = 8, .blur = 24,
                                                                                .color = ui::Color::Hex(0, 61)}));
}

void cardContextMenu(ui::Frame& f, app& a, const runState& st, const ui::El& card, const store::Script& s,
                     const engine::Meta& meta, const engine::Result& r, const engine::WidgetSpec& spec) {
  // Indexing creates a closed entry the first time a card is drawn. The reference lets the popup
  // change the flag in place.
  bool& open = a.cardUI.cardMenus[s.ID];
  if (ui::MenuKey(f, card)) open = true;
  if (!open && !card.SecondaryClicked()) {
    cardMenuPopup(f, card, open, {});  // keeps the menu bound while closed (ui::OverlayOpen)
    return;
  }
  // In the frame of the secondary click the flag can still be false, so the full list is passed at
  // once and the menu does not open empty.
  cardMenuPopup(f, card, open, cardMenuEntries(a, st, s, meta, r, spec, classOf(a, s)));
}

void dimRow(ui::Frame& f, std::vector<int64_t>& idx, const std::vector<engine::Dim>& dims) {
  if (dims.empty()) return;
  // When the number of dimensions has changed, the old choices no longer line up, so they all go
  // back to the first option. Indices are not checked against the option counts here.
  if (idx.size() != dims.size()) idx.assign(dims.size(), 0);
  const palette p = pal(f);
  ui::Row row(f, {.key = "dims", .minWidth = 0, .gap = 14, .align = ui::Align::Center, .wrap = true});
  for (size_t i = 0; i < dims.size(); ++i) {
    const engine::Dim& d = dims[i];
    // the choices go under their label when both do not fit on one line
    ui::Row item(f, {.key = "dim:" + d.Key, .gap = 8, .align = ui::Align::Center, .wrap = true});
    item.CrossGap(6);
    ui::Text(f, d.Label, {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
    std::vector<std::string> labels;
    for (const engine::DimOption& o : d.Options) labels.push_back(o.Label);
    // The choice is written straight into idx[i]. The width comes from the row's last layout, and
    // a dimension without options shows just its label.
    if (!labels.empty()) choices(f, "pick", idx[i], labels, row.LastRect().w);
  }
}

std::string removeText(app& a) {
  const store::HomeView* v = activeHomeView(a);
  // With no active view, or in one that shows all, removal acts on the script itself, and the
  // wording says so. The condition must stay the same as in removeFromHome.
  return v && !v->All ? tr("从当前视图移除") : tr("从首页移除");
}

void removeRow(ui::Frame& f, app& a, const store::Script& s) {
  const palette p = pal(f);
  const std::string text = removeText(a);
  ui::Row row(f, {.key = "remove:" + s.ID, .padding = 2, .background = p.card.Alpha(0.92f), .radius = 7, .border = 1,
                  .borderColor = p.hairline});
  row.Absolute(6, 6);
  // The board is still drawing the card (and may be going through the list
  // it is taken from).
  if (ghostIconBtn(f, "x", icon("x"), text, {.size = 22, .iconSize = 13}).clicked)
    f.AfterFrame([&a, s](ui::Frame&) { removeFromHome(a, s); });
}

void removeFromHome(app& a, const store::Script& s) {
  if (store::HomeView* v = activeHomeView(a); v && !v->All) {
    // Takes out each occurrence of the id, so a script listed twice goes in one step. Its Home
    // flag is left alone and other views keep it.
    std::erase(v->Scripts, s.ID);
    a.saveSettings();
    a.status = tr("已从当前视图移除");
    return;
  }
  // Changes a copy and saves that. When the save fails, the caller's script is untouched and the
  // status gives the reason.
  store::Script changed = s;
  changed.Home = false;
  if (auto r = a.store->SaveScript(changed); !r) {
    a.status = tr("移除失败：") + r.error().Message();
    return;
  }
  a.status = tr("已从首页移除，在「编辑」里可以再显示");
}

// There are five classes, so 4 (mini) is followed by 0 (small).
int nextSizeClass(int cls) { return (cls + 1) % 5; }

std::string nextSwapType(const std::vector<std::string>& options, const std::string& current) {
  if (options.empty()) return "";
  auto it = std::find(options.begin(), options.end(), current);
  // The order of the tests matters: the iterator is advanced only after it is known not to be the
  // end. The last option and an unknown one both lead to the first.
  if (it == options.end() || ++it == options.end()) return options.front();
  return *it;
}

void shareCardScript(app& a, const store::Script& s) { shareContent(a, exportScript(s), "", 0, 0, ""); }

void openCardSheet(app& a, const std::string& id) {
  hapticMedium(a);
  a.cardUI.sheetScriptID = id;
  a.cardUI.sheetOpen = true;
}

std::vector<ui::SheetRow> cardSheetRows(app& a) {
  // The script is looked up on each call because the sheet holds an id alone. If it is gone, the
  // open flag is cleared here, so asking for the rows can close the sheet.
  const auto found = a.store->Script(a.cardUI.sheetScriptID);
  if (!found) {
    a.cardUI.sheetOpen = false;
    return {};
  }
  const store::Script s = *found;
  const bool mobile = caps::Platform() == "mobile";
  std::vector<ui::SheetRow> rows;
  // A bar script has no size, legend or type to change, so it gets its own short list with its own
  // refresh hook and edit page.
  if (s.Kind == "bar") {
    rows.push_back({.text = tr("刷新数据"), .onTap = [&a, id = s.ID] {
                      if (a.hooks.refreshBar) a.hooks.refreshBar(id);
                    }});
    rows.push_back({.text = tr("编辑"), .onTap = [&a, id = s.ID] { a.goTo("/bar/" + id); }});
    if (mobile) rows.push_back({.text = tr("分享脚本"), .onTap = [&a, s] { shareCardScript(a, s); }});
    rows.push_back({.text = tr("从首页移除"), .destructive = true, .onTap = [&a, s] { removeFromHome(a, s); }});
    return rows;
  }
  rows.push_back({.text = tr("刷新数据"), .onTap = [&a, s] { a.refreshScript(s); }});
  // The target is fixed when the row is built, so a tap sets exactly the size named in its text.
  const int next = nextSizeClass(classOf(a, s));
  rows.push_back({.text = tr("切换大小：") + sizeNames()[size_t(next)],
                  .onTap = [&a, id = s.ID, next] { setSize(a, id, next); }});
  auto [meta, err] = a.metaOf(s);
  // If the meta cannot be read, the legend and swap rows are left out, but the rows for editing
  // and removal remain so that the script can still be dealt with.
  if (!err) {
    auto [idx, values] = a.viewOf(s.ID, meta.Dims);
    // Looks for a stored run and does not start one. A run that is absent, loading or failed has
    // no result to base a legend or swap on.
    auto st = a.runs.find(a.runKeyOf(s.ID, values, s, meta));
    if (st != a.runs.end() && !st->second.loading && !st->second.err) {
      const engine::Result& res = st->second.res;
      auto style = a.styles.find(s.ID);
      const resolvedComponent rc = resolveComponent(style == a.styles.end() ? "" : style->second, res);
      if (rc.view && rc.view->Spec().Capabilities.Plot && res.Chart && res.Chart->Series.size() > 1) {
        const auto h = a.set.LegendHidden.find(s.ID);
        const bool hidden = h != a.set.LegendHidden.end() && h->second;
        rows.push_back({.text = hidden ? tr("显示图例") : tr("隐藏图例"),
                        .onTap = [&a, id = s.ID] { toggleLegend(a, id); }});
      }
      const std::vector<std::string> opts = visualSwapOptions(res);
      if (opts.size() >= 2 && rc.view) {
        const std::string cur = rc.view->Spec().Type;
        const std::string next = nextSwapType(opts, cur);
        // The next type can equal the current one, and such a row would change nothing.
        if (next != cur) {
          rows.push_back({.text = tr("切换为 ") + widgetDisplayName(next),
                          .onTap = [&a, id = s.ID, style = swapStyle(res, next)] { setCardStyle(a, id, style); }});
        }
      }
    }
  }
  rows.push_back({.text = tr("编辑"), .onTap = [&a, id = s.ID] { a.goTo("/edit/" + id); }});
  if (mobile) rows.push_back({.text = tr("分享脚本"), .onTap = [&a, s] { shareCardScript(a, s); }});
  rows.push_back({.text = tr("从首页移除"), .destructive = true, .onTap = [&a, s] { removeFromHome(a, s); }});
  return rows;
}

void cardActionSheet(ui::Frame& f, app& a) {
  // Drawn closed too: the toolkit drops a flag its page left set.
  std::vector<ui::SheetRow> rows;
  // The rows come first because building them may clear the open flag. The lookup below then sees
  // the sheet as closed and the title stays empty.
  if (a.cardUI.sheetOpen) rows = cardSheetRows(a);
  const auto s = a.cardUI.sheetOpen ? a.store->Script(a.cardUI.sheetScriptID) : std::nullopt;
  const palette p = pal(f);
  ui::ActionSheet(f, "card-sheet", a.cardUI.sheetOpen, s ? tr(s->Name) : "", "", tr("取消"), rows,
                  {.background = p.card, .text = p.text, .muted = p.muted, .danger = p.up, .hairline = p.hairline,
                   .backdrop = ui::Color::Hex(0x000000, 0x55)});
}

}  // namespace vf

/*
 * Draws the strip of home view tabs and the panel that creates or edits a view, and writes the
 * outcome to the settings. The two share the draft in a.home.viewEdit: an open function fills it,
 * the panel changes it frame by frame, and saveHomeViewEditor alone carries it over into
 * a.set.HomeViews or, for the built-in overview, into the scripts' Home flags. Opening an existing
 * view also records its editable parts, which saving checks against the stored view. Deletions
 * asked for while drawing wait until the frame is over, because drawing still uses the views.
 */
#include "home/view_editor.h"

#include <algorithm>
#include <optional>

#include "app/app.h"
#include "home/views.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/menus.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

namespace {

// A draft holds an index into this table while a stored view holds the icon's name, so reordering
// leaves saved views alone. The first entry is the fallback for a name not found here and for an
// index out of range.
constexpr std::string_view homeViewIcons[] = {"layout-grid", "activity",      "globe", "chart-line", "gauge",
                                              "wallet",      "calendar-days", "bot",   "zap"};

// The scripts the panel offers. A view may also list members that are not among them, which the
// panel neither shows nor counts.
std::vector<store::Script> candidates(app& a) {
  std::vector<store::Script> out;
  for (store::Script& s : a.store->Scripts()) {
    if (scriptSupported(a, s)) out.push_back(std::move(s));
  }
  return out;
}

// Null when no view has the id. The pointer goes into the settings' vector, so adding or erasing a
// view invalidates it.
store::HomeView* findView(app& a, std::string_view id) {
  for (store::HomeView& v : a.set.HomeViews) {
    if (v.ID == id) return &v;
  }
  return nullptr;
}

// A square button of the strip; name is its accessible name, tip its tooltip.
bool stripButton(ui::Frame& f, std::string_view key, std::string_view iconName, float iconSize,
                 std::string_view name, std::string_view tip, bool active, float side, const palette& p) {
  const bool classic = classicSkin();
  ui::Stack b(f, {.key = key, .width = side, .height = side, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = classic ? 0.f : 7.f, .cursor = ui::Cursor::Pointer,
                  .sense = ui::Sense::Click});
  b.Tooltip(tip).Access(ui::Role::Toggle, name).AccessStates(ui::AChecked, active);
  // The classic skin ignores hovering; otherwise the active look wins over the hover look.
  if (classic) b.Background(ui::Color::Hex(0xEEEEEE)).Border(1, active ? ui::Color::Hex(0x888888) : ui::Color::Hex(0x111111));
  else if (active) b.Background(p.card).Border(1, p.accent);
  else if (b.Hovered()) b.Background(p.hover);
  ui::Icon(f, icon(iconName), {.size = iconSize, .color = active ? p.accent : p.muted});
  return b.Clicked();
}

// A view tab of the title bar's strip: its width when last drawn whole, and
// whether it was.
struct tabFit {
  float whole = 0;
  bool natural = false;
};

}  // namespace

void deleteHomeView(app& a, std::string_view id) {
  auto& views = a.set.HomeViews;
  auto it = std::find_if(views.begin(), views.end(), [&](const store::HomeView& v) { return v.ID == id; });
  // An unknown id and the built-in overview are left alone, without closing the editor or saving.
  if (it == views.end() || it->All) return;
  // Has to be read before the erase, which invalidates the iterator.
  const bool wasActive = it->ID == a.set.ActiveHomeView;
  views.erase(it);
  if (wasActive) {
    if (!views.empty()) {
      // The first remaining view takes over with its own size preset and the boxes stored for that
      // preset. Without clearing the boxes when it has none, the deleted view's layout would carry
      // over to it.
      const store::HomeView& first = views.front();
      a.set.ActiveHomeView = first.ID;
      a.home.cardSize = presetOf(first.SizeMode);
      auto boxes = first.SizeBoxes.find(std::string(presetName(a.home.cardSize)));
      if (boxes != first.SizeBoxes.end()) a.set.CardBoxes = boxes->second;
      else a.set.CardBoxes.clear();
    } else {
      a.set.ActiveHomeView.clear();
      a.set.CardBoxes.clear();
    }
  }
  a.home.rz.reset();
  a.home.viewEdit.open = false;
  a.saveSettings();
}


// In the title bar the tabs stand in a horizontal scroll; in the page they wrap and there is no
// scroll, so the cutting and revealing below do not apply there.
void homeViewTabs(ui::Frame& f, app& a, bool topBar, const palette& p) {
  const float th = topBar ? 28 : 30;
  const int active = activeHomeViewIndex(a);
  const std::string activeID = active < 0 ? "" : a.set.HomeViews[size_t(active)].ID;
  const bool classic = classicSkin();
  homeViewEditor& ed = a.home.viewEdit;
  ui::Row strip(f, {.key = "hview-strip", .minWidth = 0, .gap = 6, .align = ui::Align::Center});
  {
    std::optional<ui::Scroll> scroll;
    if (topBar) scroll.emplace(f, ui::Style{.key = "hview-scroll", .minWidth = 0}, ui::ScrollAxis::Horizontal);
    ui::Row tabs(f, {.key = "hview-tabs", .gap = 4, .align = ui::Align::Center, .wrap = !topBar});
    tabs.Access(ui::Role::TabList);
    // a copy: a tab's menu may delete or switch views
    const std::vector<store::HomeView> views = a.set.HomeViews;
    // the tabs never shrink, in the title bar or in the page: their widths
    // last frame are what they need whole; the buttons as the title bar has
    // them, so that where the strip stands does not change what it needs
    float whole = 2 * 28 + 2 * 6 + 4 * float(std::max<size_t>(views.size(), 1) - 1);
    for (const store::HomeView& v : views) {
      const bool on = v.ID == activeID;
      ui::Row tab(f, {.key = "hview:" + v.ID, .height = th, .shrink = 0, .padding = {0, 10}, .gap = 6,
                      .align = ui::Align::Center, .justify = ui::Align::Center, .radius = classic ? 0.f : 7.f,
                      .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      const ui::Rect last = tab.LastRect();
      // A tab the strip's right edge cuts keeps its whole width, and its
      // label ends in "…" at the edge instead of in the middle of a word.
      // Its whole width is the one it had drawn whole under this title.
      tabFit& fit = f.Keep<tabFit>("fit\n" + homeViewTitle(v));
      // Learns the width only from a frame that drew the tab whole. The title is part of the key,
      // so a renamed view starts without a width and is not cut until it has been measured.
      if (fit.natural && !last.Empty()) fit.whole = last.w;
      const ui::Rect box = scroll ? scroll->LastRect() : ui::Rect{};
      // The active tab is never cut. Example: with the edge at 300, a tab starting at 260 with a
      // whole width of 90 would end at 350, so it is cut and its label gets 300 - 260 - 29 = 11.
      // The half pixel on both tests keeps rounding from cutting a tab that fits.
      const bool cut = !on && fit.whole > 0 && !box.Empty() && last.x < box.Right() - 0.5f &&
                       last.x + fit.whole > box.Right() + 0.5f;
      fit.natural = !cut;
      if (cut) tab.Width(fit.whole).Justify(ui::Align::Start);
      // One tab without a rectangle from the last frame turns the sum to -1, and it stays there
      // for the rest of the loop. Three tabs of 80, 90 and 70 give 76 for buttons and gaps plus
      // 240, so 316.
      whole = whole < 0 || last.Empty() ? -1 : whole + last.w;
      if (on && scroll) revealTab(f, *scroll, last, activeID);
      ui::Color ink = p.muted;
      int weight = 500;
      if (classic) {
        tab.Background(ui::Color::Hex(on ? 0x111111 : 0xEEEEEE)).Border(1, ui::Color::Hex(0x111111));
        ink = ui::Color::Hex(on ? 0xFFFFFF : 0x111111);
        weight = on ? 650 : 500;
      } else if (on) {
        tab.Background(p.dark ? ui::Color::Hex(0x26262A) : p.card).Border(1, p.border);
        ink = p.text;
        weight = 600;
      } else if (tab.Hovered()) {
        tab.Background(p.hover);
        ink = p.text;
      }
      tab.Tooltip(homeViewTitle(v)).Access(ui::Role::Tab, homeViewTitle(v)).AccessStates(ui::ASelected, on);
      ui::Icon(f, icon(homeViewIconName(v)), {.size = 13, .color = ink});
      if (cut) {
        // the room left of the edge after the padding, the icon and the gap
        ui::Text(f, homeViewTitle(v), {.size = 12.5f, .weight = weight, .color = ink, .singleLine = true})
            .MinWidth(0)
            .MaxWidth(std::max(0.f, box.Right() - last.x - 10 - 13 - 6));
      } else {
        ui::Text(f, homeViewTitle(v), {.size = 12.5f, .weight = weight, .color = ink, .noWrap = true});
      }
      if (tab.Clicked() && !on) selectHomeView(a, v.ID);
      // The menu's open state is kept per view id, outside the frame, and each row below clears it
      // when clicked.
      bool& menu = a.home.viewTabMenus[v.ID];
      ui::ContextMenu(
          f, "hview-menu", tab, menu,
          {.minWidth = 160, .padding = 6, .gap = 2, .background = p.card, .radius = 12, .border = 1,
           .borderColor = p.border},
          [&] {
            if (popoverMenuRow(f, "edit", tr("编辑视图"), false, false).clicked) {
              menu = false;
              openEditHomeViewEditor(a, v.ID);
            }
            if (popoverMenuRow(f, "new", tr("新建视图"), false, false).clicked) {
              menu = false;
              openNewHomeViewEditor(a);
            }
            if (!v.All) {
              ui::Box(f, {.height = 1, .shrink = 0, .background = p.hairline});
              if (popoverMenuRow(f, "delete", tr("删除视图"), false, true).clicked) {
                menu = false;
                // The id is captured by value because v belongs to this function's copy of the
                // views, which no longer exists when the callback runs.
                f.AfterFrame([&a, id = v.ID](ui::Frame&) { deleteHomeView(a, id); });
              }
            }
          },
          classic ? std::nullopt : std::optional<ui::Shadow>(ui::Shadow{.y = 8, .blur = 24, .color = ui::Color::Hex(0, 0x3D)}));
    }
    // An incomplete sum is not published, so the last complete width stands until every tab has
    // been measured.
    if (whole > 0) a.home.tabStripSeen = whole;
  }
  // Both modes share one draft, so each button closes the editor in its own mode and otherwise
  // opens that mode, replacing the draft of the other.
  const bool creating = ed.open && ed.creating, editingView = ed.open && !ed.creating;
  if (stripButton(f, "hview-add", "plus", 14, tr("新建视图"), tr("新建视图"), creating, th, p)) {
    if (creating) ed.open = false;
    else openNewHomeViewEditor(a);
  }
  if (stripButton(f, "hview-edit", "pencil-line", 13.5f, tr("管理组件"), tr("自定义当前视图组件"), editingView, th,
                  p)) {
    if (editingView) ed.open = false;
    else openEditHomeViewEditor(a, activeID);
  }
}

namespace {

// The parts of a view the editor changes: a view stored anew under the id
// differs in them, the board's own order and sizes do not count.
std::optional<store::HomeView> editedPart(const store::HomeView* v) {
  // A missing view gives no value, which sets it apart from a view with empty fields.
  if (!v) return std::nullopt;
  store::HomeView out{.ID = v->ID, .Name = v->Name, .Icon = v->Icon, .All = v->All, .Scripts = v->Scripts};
  // Sorted so that members b, a and a, b compare as equal.
  std::ranges::sort(out.Scripts);
  return out;
}

}  // namespace

// An empty id means the active view. If no view is found, the function returns before touching a
// draft that may be open.
void openEditHomeViewEditor(app& a, std::string_view idIn) {
  std::string id(idIn);
  if (id.empty()) {
    if (store::HomeView* v = activeHomeView(a)) id = v->ID;
  }
  const store::HomeView* v = findView(a, id);
  if (!v) return;
  std::map<std::string, bool> selected;
  // The overview has no member list of its own to start from: its ticks come from the Home flag of
  // each supported script.
  if (v->All) {
    for (const store::Script& s : a.store->Scripts()) {
      if (s.Home && scriptSupported(a, s)) selected[s.ID] = true;
    }
  } else {
    // Takes over every member, including scripts that are not supported here, so that saving an
    // untouched draft does not drop them.
    for (const std::string& sid : v->Scripts) selected[sid] = true;
  }
  int64_t iconIdx = 0;
  const std::string shown = homeViewIconName(*v);
  for (size_t i = 0; i < std::size(homeViewIcons); ++i) {
    if (homeViewIcons[i] == shown) iconIdx = int64_t(i);
  }
  a.home.rz.reset();
  // A built-in name shows in the interface language; saved unchanged, the stored name stays.
  a.home.viewEdit = {.open = true, .viewID = id, .name = homeViewTitle(*v), .iconIdx = iconIdx, .selected = selected};
  // Must follow the assignment above, which replaces the whole editor state, this record included.
  a.home.viewEdit.rec.open(*editedPart(v));
}

// The draft starts with no name, no ticks and the first icon, and has no record, since there is no
// stored view to compare with.
void openNewHomeViewEditor(app& a) {
  a.home.rz.reset();
  a.home.viewEdit = {.open = true, .creating = true};
}

void saveHomeViewEditor(app& a) {
  homeViewEditor& ed = a.home.viewEdit;
  // Gone (deleted, or stored anew elsewhere): the editor says so and keeps its choices.
  if (!ed.creating && !ed.rec.holds(editedPart(findView(a, ed.viewID)))) return;
  // Trimmed first, so a name of spaces counts as empty; the editor then stays open with the note
  // and its choices.
  const std::string name = text::Trimmed(ed.name);
  if (name.empty()) {
    ed.note = tr("请填写视图名称");
    return;
  }
  const std::string iconName(
      homeViewIcons[ed.iconIdx >= 0 && size_t(ed.iconIdx) < std::size(homeViewIcons) ? size_t(ed.iconIdx) : 0]);
  const std::vector<store::Script> cands = candidates(a);
  // Looks up with find so that asking does not add entries. An id without an entry and one set to
  // false both count as not chosen.
  auto chosen = [&](const std::string& id) {
    auto it = ed.selected.find(id);
    return it != ed.selected.end() && it->second;
  };
  if (ed.creating) {
    store::HomeView v{.ID = uniqueHomeViewID(a, name), .Name = name, .Icon = iconName, .SizeMode = 1};
    for (const store::Script& s : cands) {
      if (chosen(s.ID)) v.Scripts.push_back(s.ID);
    }
    // The id is read before the view is moved into the list. The new view becomes active at once,
    // so the card size is set to match its SizeMode of 1 and the previous view's boxes are
    // cleared.
    a.set.ActiveHomeView = v.ID;
    a.set.HomeViews.push_back(std::move(v));
    a.home.cardSize = 1;
    a.set.CardBoxes.clear();
    a.home.rz.reset();
    a.saveSettings();
  } else if (store::HomeView* v = findView(a, ed.viewID)) {
    if (name != homeViewTitle(*v)) v->Name = name;
    v->Icon = iconName;
    // For the overview the ticks go to the scripts' Home flags in the store, and its Scripts list
    // stays as it is.
    if (v->All) {
      for (store::Script s : cands) {
        // Skips scripts whose flag already agrees, so only real changes are written to the store.
        if (chosen(s.ID) == s.Home) continue;
        s.Home = chosen(s.ID);
        // a failed store leaves that flag as it was: say so
        if (auto r = a.store->SaveScript(s); !r) a.status = tr("保存失败：") + r.error().Message();
      }
    } else {
      std::vector<std::string> members;
      // Existing members keep their order and lose duplicates, then new ones follow in candidate
      // order. With c, a, c stored and a, b, c ticked, the result is c, a, b. Members that are not
      // candidates survive through this first loop, as the second cannot add them.
      for (const std::string& id : v->Scripts) {
        if (chosen(id) && std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
      }
      for (const store::Script& s : cands) {
        if (chosen(s.ID) && std::find(members.begin(), members.end(), s.ID) == members.end())
          members.push_back(s.ID);
      }
      v->Scripts = std::move(members);
    }
    a.saveSettings();
  }
  ed.open = false;
}

void seeGoneHomeView(app& a) {
  homeViewEditor& ed = a.home.viewEdit;
  // A new view's draft is left out, since its id is not stored yet and would look gone.
  if (ed.open && !ed.creating) ed.rec.see(findView(a, ed.viewID) != nullptr);
}

void homeViewEditorPanel(ui::Frame& f, app& a, bool compact) {
  const palette p = pal(f);
  homeViewEditor& ed = a.home.viewEdit;
  // Null for a new view and for one that is gone; the title, the overview hint and the delete
  // button below depend on it.
  const store::HomeView* v = ed.creating || ed.rec.gone ? nullptr : findView(a, ed.viewID);
  std::string title = tr("新建视图");
  if (v) title = tr("编辑视图") + " · " + homeViewTitle(*v);
  else if (ed.rec.gone) title = tr("编辑视图");
  const std::vector<store::Script> cands = candidates(a);
  skinCard panel(f, {.key = "home-view-editor", .padding = 18, .gap = 14});
  {
    ui::Row head(f, {.gap = 8, .align = ui::Align::Center});
    ui::Text(f, title, {.size = f.Theme().sizeSection, .weight = 600, .color = p.text});
    ui::Spacer(f);
    if (ghostIconBtn(f, "hv-close", icon("x"), tr("取消")).clicked) {
      ed.open = false;
      return;
    }
  }
  if (ed.rec.gone && goneRecordNote(f, "hv-gone", ed.rec.base ? ed.rec.base->Name : ed.name).saveAsNew) {
    // The mode changes before saving, because for an existing view the save would stop at the
    // record check. The draft is then stored as a new view under a fresh id. With an empty name it
    // stays open as a draft for a new view.
    ed.creating = true;
    ed.rec = {};
    saveHomeViewEditor(a);
    return;
  }
  if (v && v->All) hint(f, tr("内置默认视图「总览」显示所有开启「显示在首页」的组件，可直接勾选调整。"));
  {
    ui::Row r(f, {.gap = 16, .align = ui::Align::End, .wrap = true});
    {
      ui::Column c(f, {.minWidth = 200, .grow = 1, .gap = 6});
      label(f, tr("视图名称"));
      textInput(f, "hv-name-in", ed.name, tr("例如：网络排查、工作台"));
    }
    ui::Column c(f, {.gap = 6});
    label(f, tr("视图图标"));
    ui::Row icons(f, {.gap = 4, .align = ui::Align::Center, .wrap = true});
    icons.Access(ui::Role::RadioGroup, tr("视图图标"));
    for (size_t i = 0; i < std::size(homeViewIcons); ++i) {
      const std::string_view name = homeViewIcons[i];
      ui::Stack b(f, {.key = "hv-ic:" + std::string(name), .width = 30, .height = 30, .align = ui::Align::Center,
                      .justify = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer,
                      .sense = ui::Sense::Click});
      b.Access(ui::Role::Radio, name).AccessStates(ui::AChecked | ui::ASelected, int64_t(i) == ed.iconIdx);
      ui::Color ink = p.muted;
      if (int64_t(i) == ed.iconIdx) {
        b.Background(p.card).Border(1, p.border);
        ink = p.accent;
      } else if (b.Hovered()) {
        b.Background(p.hover);
        ink = p.text;
      } else {
        b.Background(p.chip);
      }
      ui::Icon(f, icon(name), {.size = 14, .color = ink});
      if (b.Clicked()) ed.iconIdx = int64_t(i);
    }
  }
  ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = p.hairline});
  size_t count = 0;
  // Counts candidates only: a view with five members, one of them unsupported, shows 4. The lookup
  // adds false entries, which saving treats as not chosen.
  for (const store::Script& s : cands) count += ed.selected[s.ID] ? 1 : 0;
  {
    ui::Row r(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
    ui::Text(f, format(tr("包含组件（已选 %d 个）"), count),
             {.size = f.Theme().sizeSmall, .weight = 600, .color = p.muted, .tabular = true});
    ui::Spacer(f);
    {
      ui::Column w(f, {.width = 180});
      textInput(f, "hv-search-in", ed.search, tr("筛选组件名称或 ID"));
    }
    if (!compact) {
      if (btn(f, "hv-all", tr("全选")).clicked) {
        // Ticks every candidate, including those the search hides at the moment.
        for (const store::Script& s : cands) ed.selected[s.ID] = true;
      }
      // Also forgets members that are not candidates, so saving afterwards removes them from the
      // view, and selecting all does not bring them back.
      if (btn(f, "hv-none", tr("清空")).clicked) ed.selected.clear();
    }
  }
  {
    const std::string filter = text::ToLower(text::Trimmed(ed.search));
    ui::Row chips(f, {.key = "hv-chips", .gap = 8, .wrap = true});
    for (const store::Script& s : cands) {
      const std::string shown = scriptDisplayName(a, s);
      // Matches part of the id, the stored name or the shown name, ignoring case. A hidden chip
      // keeps its tick.
      if (!filter.empty() && text::ToLower(s.ID + " " + s.Name + " " + shown).find(filter) == std::string::npos)
        continue;
      const bool on = ed.selected[s.ID];
      ui::Row c(f, {.key = "hv-pick:" + s.ID, .height = 34, .padding = {0, 10}, .gap = 8, .align = ui::Align::Center,
                    .radius = 8, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      c.Access(ui::Role::Toggle, shown).AccessStates(ui::AChecked, on);
      ui::Color ink = p.muted;
      if (on) {
        c.Background(p.accentSoft).Border(1, p.accent);
        ink = p.text;
      } else if (c.Hovered()) {
        c.Background(p.hover).Border(1, p.border);
        ink = p.text;
      } else {
        c.Background(p.card).Border(1, p.hairline);
      }
      ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = on ? p.accent : p.hairline, .radius = 4});
      ui::Text(f, shown, {.size = 12.5f, .weight = 550, .color = ink, .noWrap = true});
      if (s.IsBar()) ui::Text(f, "BAR", {.size = 10, .weight = 600, .color = p.faint, .noWrap = true});
      if (c.Clicked()) ed.selected[s.ID] = !on;
    }
  }
  if (!ed.note.empty()) ui::Text(f, ed.note, {.size = f.Theme().sizeSmall, .color = p.up});
  ui::Row foot(f, {.gap = 8, .align = ui::Align::Center});
  // Offered for a stored view other than the overview, which deleteHomeView would refuse.
  if (v && !v->All) {
    if (confirmBtn(f, "hv-delete", tr("删除视图"), tr("确认删除")).step == confirmStep::confirmed) {
      // Runs after the frame with its own copy of the id; the deletion itself closes the editor.
      f.AfterFrame([&a, id = std::string(ed.viewID)](ui::Frame&) { deleteHomeView(a, id); });
      return;
    }
  }
  ui::Spacer(f);
  if (btn(f, "hv-cancel", tr("取消")).clicked) {
    // Closing is enough to discard the changes: nothing in the draft has reached the settings, and
    // opening the editor again replaces it.
    ed.open = false;
  }
  // Comes last, as saving may close the editor and change the views that the code above has drawn
  // from.
  if (paperOutlineBtn(f, "hv-save", tr("保存视图"), true).clicked) saveHomeViewEditor(a);
}

}  // namespace vf

/*
 * Draws the component manager's list and carries out the actions that lead from it to the editor.
 * Each frame the stored scripts are filtered by search and kind, sorted into fixed categories and
 * drawn as collapsible blocks of cards; the compact layout goes to the phone list instead. Opening
 * a component first prepares the draft and then pushes its route, so the detail page finds the
 * draft in place. Restoring and deleting from a card's menu wait until the frame has ended,
 * because the cards and the editor may still be drawing what they change.
 */
#include "editor/component_list.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/app.h"
#include "app/spec_view.h"
#include "editor/drafts.h"
#include "editor/phone_list.h"
#include "internal/bar/bar.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/ui/menus.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "shell/share_doc.h"
#include "tables/table_editor.h"

namespace vf {

namespace {

// The key is what scriptCategoryKey returns and what the open state is stored under; the label is
// translated only when it is drawn.
struct category {
  const char* key;
  const char* label;
};
// The order here is the order of the blocks on the page. A key returned by scriptCategoryKey but
// absent from this table would match no group, and its scripts would vanish from the list.
constexpr std::array<category, 5> categories{{
    {"custom", "自定义与插件"},
    {"finance", "金融行情"},
    {"life", "生活与天气"},
    {"network", "网络与监控"},
    {"tables", "数据表"},
}};

// A bundle that does not parse or a script whose meta fails gives an empty category, so
// scriptCategoryKey goes on to its list of ids.
std::string declaredCategory(app& a, const store::Script& s) {
  if (s.IsBar()) {
    auto spec = bar::Parse(s.Source);
    return spec ? spec->Category : std::string();
  }
  auto [meta, err] = a.metaOf(s);
  return err ? std::string() : meta.Category;
}

// Shrink(0) keeps the line one unit high when its column runs short of space.
void separator(ui::Frame& f, const palette& p) {
  ui::Box(f, {.height = 1, .fillWidth = true, .background = p.hairline}).Shrink(0);
}

// Conditions stand before entry() on purpose: entry draws its row as it is called, so a false
// condition in front of it leaves the row out altogether. The open flag belongs to the caller and
// outlives the frame.
void cardMenu(ui::Frame& f, app& a, const ui::El& card, const store::Script& s, bool& open) {
  const palette p = pal(f);
  const bool classic = classicSkin();
  const std::optional<ui::Shadow> shadow =
      classic ? std::nullopt : std::optional<ui::Shadow>(ui::Shadow{.y = 8, .blur = 24, .color = ui::Color::Hex(0, 61)});
  ui::ContextMenu(
      f, "edit:" + s.ID, card, open,
      {.minWidth = 176, .padding = 6, .gap = 2, .background = p.card, .radius = 12, .border = 1, .borderColor = p.border},
      [&] {
        auto entry = [&](std::string_view key, const std::string& text, bool selected) {
          const bool hit = classic ? btn(f, key, text).clicked : popoverMenuRow(f, key, text, selected, false).clicked;
          // Every chosen row closes the menu, whichever action follows.
          if (hit) open = false;
          return hit;
        };
        if (entry("m-edit", tr("编辑"), false)) openFromList(a, s.ID);
        if (!s.IsTable() && entry("m-source", tr("编辑源码"), false)) {
          openEditor(a, s.ID);
          // Tab 1 is the source in both cases, but menubar components keep their tab in a field of
          // their own.
          if (s.IsBar()) a.editor.barDetailTab = 1;
          else a.editor.editMode = 1;
          a.mainWindow.editorRouteID = s.ID;
          a.mainWindow.router.Push("/edit/" + s.ID);
        }
        separator(f, p);
        if (entry("m-home", tr("显示在首页"), s.Home)) {
          // The switch goes straight to the store on a changed copy, without passing through the
          // draft.
          store::Script flipped = s;
          flipped.Home = !flipped.Home;
          if (auto r = a.store->SaveScript(flipped); !r) ui::ShowToast(f, tr("保存失败：") + r.error().Message());
          a.invalidate(s.ID);
        }
        separator(f, p);
        if (entry("m-copy", tr("复制"), false)) {
          // duplicateDraft works on the draft, so this script has to be loaded into it first. Its
          // outcome is known by the status text, and the toast appears only for the success
          // message.
          openEditor(a, s.ID);
          duplicateDraft(a);
          if (a.status == tr("已复制，可以修改后保存")) ui::ShowToast(f, tr("已复制"));
        }
        if (entry("m-export", tr("导出"), false)) {
          a.tables.panel = "export";
          // Clears the message of an earlier transfer, which would otherwise stand beside the new
          // text.
          a.tables.transferErr.clear();
          a.tables.transferText = exportScript(s);
        }
        const std::string origin = originOf(s);
        if (origin == "builtin" && !s.IsBar() && !s.IsTable() && entry("m-restore", tr("还原"), false)) {
          // The id is captured by value because s refers to the page's list, which is gone by the
          // time this runs.
          f.AfterFrame([&a, id = s.ID](ui::Frame& f) {  // it replaces the draft the editor beside may draw
            // restoreDraft acts on the current draft, so the order matters: the chosen script must
            // be opened before it is restored.
            openEditor(a, id);
            restoreDraft(a);
            ui::ShowToast(f, tr("已还原"));
          });
        }
        if ((origin == "user" || origin == "community") && entry("m-delete", tr("删除"), false)) {
          // The list is still drawing this script's card.
          f.AfterFrame([&a, id = s.ID, bar = s.IsBar()](ui::Frame& f) {
            // A menubar component is deleted through its hosting and other kinds through
            // forgetScript; both report failure the same way, so one toast serves them.
            if (auto r = bar ? deleteBarComponent(a, id) : a.forgetScript(id); !r) {
              ui::ShowToast(f, tr("删除失败：") + r.error().Message());
            } else {
              ui::ShowToast(f, tr("已删除"));
            }
          });
        }
      },
      shadow);
}

// The description falls back step by step: the script's meta, then the bundle's own text, then the
// note that also stands in the chip row. The icon does the same and ends at "puzzle", so a script
// that fails to load still gets a complete card.
void gridCard(ui::Frame& f, app& a, const palette& p, const store::Script& s) {
  auto [meta, err] = a.metaOf(s);
  const spec::Resolved r = specOf(err ? nullptr : &meta);
  std::string iconName = !err && !meta.Icon.empty() ? meta.Icon : "puzzle";
  std::string desc = err ? std::string() : text::Trimmed(meta.Description);
  if (s.IsBar()) {
    if (auto spec = bar::Parse(s.Source)) {
      if (!spec->Icon.empty()) iconName = spec->Icon;
      if (desc.empty()) desc = tr(text::Trimmed(spec->Description));  // a built-in's is an interface text
    }
  }
  const std::string note = scriptNote(s, r);
  if (desc.empty()) desc = note;

  // Zero basis and equal growth give the cards of a row the same width, however long their texts
  // are.
  ui::Column card(f, {.key = "ecard:" + s.ID, .minWidth = 0, .grow = 1, .basis = 0, .padding = {12, 14}, .gap = 6,
                      .align = ui::Align::Stretch, .background = p.card, .radius = 12, .border = 1,
                      .borderColor = p.hairline, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  if (card.Hovered()) card.Background(p.hover).Border(1, p.border);
  if (card.Clicked()) openFromList(a, s.ID);
  {
    ui::Row head(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center});
    ui::Icon(f, icon(iconName), {.size = 16, .color = p.accent});
    ui::Text(f, tr(s.Name.empty() ? s.ID : s.Name),
             {.size = f.Theme().sizeBody, .weight = 600, .color = supported(r) ? p.text : p.warn, .singleLine = true})
        .Grow()
        .MinWidth(0);
    ui::Icon(f, icon("chevron-right"), {.size = 14, .color = p.faint});
  }
  ui::Text(f, desc, {.size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true});
  {
    ui::Row chips(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center, .wrap = true});
    ui::Text(f, note, {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true}).Grow().MinWidth(0);
    if (s.Home) chip(f, tr("首页"), p.down, p.down.Alpha(0.11f));
    // At most one chip tells the kind, and the order decides: a script that declares Menubar shows
    // that chip, accented when it is in the menu bar's list and muted when it is not.
    if (s.IsBar()) {
      chip(f, ".bar", p.accent, p.accentSoft);
    } else if (!err && meta.Menubar) {
      const bool on = std::find(a.set.MenuBar.begin(), a.set.MenuBar.end(), s.ID) != a.set.MenuBar.end();
      chip(f, tr("菜单栏"), on ? p.accent : p.muted, on ? p.accentSoft : p.chip);
    } else if (s.IsTable()) {
      chip(f, tr("数据表"), p.muted, p.chip);
    }
  }
  // Kept in the editor's state by script id, so an open menu survives from frame to frame; the
  // menu key opens it as well.
  bool& open = a.editor.cardMenus["edit:" + s.ID];
  if (ui::MenuKey(f, card)) open = true;
  cardMenu(f, a, card, s, open);
}

// columns must be at least 1, or the loop over the rows would not advance; listColumns returns 1
// to 3.
void groupBlock(ui::Frame& f, app& a, const palette& p, const scriptGroup& g, int columns, bool searching) {
  bool fresh = true;
  // During a search, open refers to the local flag, so every group starts unfolded and the stored
  // states are left as they were. Otherwise a group is open the first time it is drawn and then
  // remembers its state.
  bool& open = searching ? fresh : a.editor.editorCatOpen.try_emplace(g.key, true).first->second;
  ui::Column block(f, {.key = "ecat:" + g.key, .fillWidth = true});
  {
    ui::Row head(f, {.key = "ecat-head", .fillWidth = true, .padding = {5, 8}, .gap = 8, .align = ui::Align::Center,
                     .radius = 7, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    head.Border(ui::Insets{0, 0, 1, 0}, p.hairline);
    if (head.Hovered()) head.Background(p.hover);
    // Toggled before the arrow and the panel are drawn, so both follow the click in the same
    // frame.
    if (head.Clicked()) open = !open;
    ui::Icon(f, icon("chevron-right"), {.size = 12, .color = p.muted}).Rotate(open ? 90.f : 0.f);
    ui::Text(f, tr(g.label), {.size = f.Theme().sizeSmall, .weight = 650, .color = p.text});
    ui::Text(f, std::to_string(g.scripts.size()), {.size = f.Theme().sizeCaption, .color = p.faint, .tabular = true});
    ui::Spacer(f);
  }
  if (!open) return;
  ui::Column panel(f, {.fillWidth = true, .padding = {8, 0, 0, 0}, .gap = 8});
  // Seven scripts in three columns make rows starting at 0, 3 and 6; the last holds one card and
  // two empty boxes.
  for (size_t i = 0; i < g.scripts.size(); i += size_t(columns)) {
    ui::Row row(f, {.fillWidth = true, .gap = 12, .align = ui::Align::Stretch});
    for (size_t c = 0; c < size_t(columns); ++c) {
      // The filler grows like a card, so a lone last card keeps its column's width instead of
      // filling the row.
      if (i + c < g.scripts.size()) gridCard(f, a, p, g.scripts[i + c]);
      else ui::Box(f, {.minWidth = 0, .grow = 1, .basis = 0});
    }
  }
}

}  // namespace

// Gives a way back to the draft that is still being written. Unlike openFromList it pushes the
// route without calling openEditor.
void unsavedDraftCard(ui::Frame& f, app& a, const palette& p) {
  const store::Script& d = a.draft;
  ui::Row card(f, {.key = "unsaved-draft", .fillWidth = true, .padding = {10, 14}, .gap = 10,
                   .align = ui::Align::Center, .background = p.card, .radius = 12, .border = 1,
                   .borderColor = p.accent, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  if (card.Hovered()) card.Background(p.hover);
  ui::Icon(f, icon(d.IsTable() ? "table" : "file-pen-line"), {.size = 16, .color = p.accent});
  ui::Text(f, format(tr("未保存的草稿：%s"), d.Name.empty() ? d.ID : d.Name),
           {.size = f.Theme().sizeBody, .weight = 600, .color = p.text, .singleLine = true})
      .Grow()
      .MinWidth(0);
  chip(f, tr("未保存"), p.warn, p.warn.Alpha(0.12f));
  ui::Icon(f, icon("chevron-right"), {.size = 14, .color = p.faint});
  if (card.Clicked()) {
    // The editor keeps the draft: opening its own id changes nothing.
    a.mainWindow.editorRouteID = d.ID;
    a.mainWindow.router.Push("/edit/" + d.ID);
  }
}

std::vector<store::Script> filteredComponents(app& a) {
  const std::string q = text::ToLower(text::Trimmed(a.editor.editorSearch));
  const bool en = currentLang() == "en";
  std::vector<store::Script> out;
  for (store::Script& s : a.store->Scripts()) {
    // 0 shows all kinds, 1 scripts that are neither tables nor menubar components, 2 tables and 3
    // menubar components.
    const int64_t k = a.editor.editorKind;
    if (k == 1 && (s.IsTable() || s.IsBar())) continue;
    if (k == 2 && !s.IsTable()) continue;
    if (k == 3 && !s.IsBar()) continue;
    if (!q.empty()) {
      // In English the translated name is searched next to the stored one, so a built-in is found
      // by the name its card shows as well as by its id.
      const std::string hay = text::ToLower(s.Name + " " + (en ? tr(s.Name) : s.Name) + " " + s.ID);
      if (hay.find(q) == std::string::npos) continue;
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The first match wins: origin, table, declared category, known ids, then "life" for the rest. A
// built-in declaring " Weather" is trimmed and lowered to "weather" and lands in "life"; one with
// no category and the id "btc" lands in "finance".
std::string scriptCategoryKey(app& a, const store::Script& s) {
  // Returning here also spares reading the category of scripts that are not built in, as it would
  // not count.
  if (originOf(s) != "builtin") return "custom";
  if (s.IsTable()) return "tables";
  const std::string cat = text::ToLower(text::Trimmed(declaredCategory(a, s)));
  for (const char* c : {"dev", "developer", "system", "network", "monitor"})
    if (cat == c) return "network";
  for (const char* c : {"life", "weather", "productivity"})
    if (cat == c) return "life";
  if (cat == "finance") return "finance";
  for (const char* id : {"fx", "btc", "goldk", "hs300", "gold-kv"})
    if (s.ID == id) return "finance";
  if (s.ID == "vf-ping" || s.ID == "ip-dashboard") return "network";
  return "life";
}

// Groups keep the order of the table and scripts the order they came in. Empty groups are dropped,
// so no matches at all means an empty result, which the page uses to show its empty state.
std::vector<scriptGroup> categorizeScripts(app& a, const std::vector<store::Script>& scripts) {
  std::vector<scriptGroup> groups;
  for (const category& c : categories) groups.push_back({c.key, c.label, {}});
  for (const store::Script& s : scripts) {
    const std::string key = scriptCategoryKey(a, s);
    for (scriptGroup& g : groups)
      if (g.key == key) g.scripts.push_back(s);
  }
  std::erase_if(groups, [](const scriptGroup& g) { return g.scripts.empty(); });
  return groups;
}

void openFromList(app& a, const std::string& id) {
  openEditor(a, id);
  a.mainWindow.editorRouteID = id;
  a.mainWindow.router.Push("/edit/" + id);
}

void openNewScript(app& a) {
  newScript(a);
  // The new id is read back from editorID, so newScript has to come first.
  a.mainWindow.router.Push("/edit/" + a.editor.editorID);
}

void openNewTable(app& a) {
  a.draft = newTable(a);
  // Dumped before any edit, so it records the table exactly as newTable made it.
  a.editor.newDraftBase = json::Dump(a.draft.toJson());
  a.editor.editorID = a.draft.ID;
  a.mainWindow.editorRouteID = a.draft.ID;
  a.mainWindow.router.Push("/edit/" + a.draft.ID);
}

void openImportPanel(app& a) {
  a.tables.panel = "import";
  // Export fills the same text field, so it is emptied to keep an exported script out of the
  // import box.
  a.tables.transferText.clear();
  a.tables.transferErr.clear();
}

// With the sidebar open, a window of 1280 leaves 1000 and gets three columns, 1200 leaves 920 and
// gets two, and 800 leaves 520 and gets one.
int listColumns(float windowWidth, bool sidebarCollapsed) {
  const float w = windowWidth - (sidebarCollapsed ? 46.f : 232.f) - 48.f;
  return w < 600 ? 1 : w < 960 ? 2 : 3;
}

void componentListPage(ui::Frame& f, app& a, bool compact) {
  if (compact) {
    phoneList(f, a);
    return;
  }
  const palette p = pal(f);
  // Computed before the search box and the kind switch are drawn, so a change in either reaches
  // the list in the next frame.
  const std::vector<store::Script> shown = filteredComponents(a);
  const std::vector<scriptGroup> groups = categorizeScripts(a, shown);
  // Trimmed like the query in filteredComponents, so spaces alone neither filter nor unfold the
  // groups.
  const bool searching = !text::Trimmed(a.editor.editorSearch).empty();
  const int columns = compact ? 1 : listColumns(a.mainWindow.width, a.set.SidebarCollapsed);
  pageIn(f, compact, true, [&] {
    pageHead(
        f, nullptr, tr("组件管理"),
        trCount("共 %d 个组件", int(shown.size())) + " · " + tr("点击任意组件打开详情设置"),
        [&] {
          if (btn(f, "new-script", tr("+ 脚本")).clicked) openNewScript(a);
          if (btn(f, "new-table", tr("+ 数据表")).clicked) openNewTable(a);
          if (btn(f, "import", tr("导入脚本")).clicked) {
            // A second press closes the import panel; while the export panel is open, the press
            // switches to import instead.
            if (a.tables.panel == "import") a.tables.panel.clear();
            else openImportPanel(a);
          }
        },
        f.Theme().sizePageTitle);
    {
      ui::Row tools(f, {.fillWidth = true, .gap = 10, .align = ui::Align::Center, .wrap = true});
      {
        ui::Column search(f, {.width = 280});
        textInput(f, "search", a.editor.editorSearch, tr("搜索组件…"));
      }
      ui::Spacer(f);
      segmented(f, "kind", a.editor.editorKind, {tr("全部"), tr("脚本"), tr("数据表"), ".bar"});
    }
    transferPanel(f, a);
    // Drawn ahead of the check for empty groups, so the draft stays reachable when the search
    // matches nothing.
    if (draftOnlyHere(a)) unsavedDraftCard(f, a, p);
    if (groups.empty()) {
      skinCard card(f, {.fillWidth = true});
      empty(f, "search", tr("没有匹配的组件"), tr("点击任意组件打开详情设置"));
      return;
    }
    ui::Column list(f, {.key = "groups", .fillWidth = true, .gap = 14});
    for (const scriptGroup& g : groups) groupBlock(f, a, p, g, columns, searching);
  });
}

}  // namespace vf

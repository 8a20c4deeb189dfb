// The menu components page: selection, search, rail and import box.
#include "menubar/bar_page.h"

#include <algorithm>
#include <optional>

#include "app/app.h"
#include "internal/bar/templates.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/instances.h"

namespace vf {

namespace {

// Draws the page that manages menu components: a searchable list, the import box, and the
// workspace of the selected entry. On each frame barView settles the selection, filters the list,
// chooses the stacked or the split layout and draws the parts in it. What must survive a frame
// lives in a.menubar, a.editor and a.mainWindow.barSelectedID, not in the drawing functions.
// Template and paste imports go through importBarAsking; when that leaves a question open,
// barReplacePrompt shows it and hands the answer back after the frame.
constexpr float defaultRailWidth = 220;

// The script's name, in English mode the catalogue's English when it has one.
std::string displayName(const store::Script& s) { return tr(s.Name); }

}  // namespace

// Matching ignores case and outer blanks, so " Finance " gets the finance label. A category not
// listed here comes back exactly as written, and a blank one gives an empty string.
std::string barCategoryLabel(std::string_view category) {
  const std::string c = text::ToLower(text::Trimmed(category));
  if (c.empty()) return "";
  if (c == "system") return tr("系统");
  if (c == "finance") return tr("财经");
  if (c == "weather") return tr("天气");
  if (c == "dev" || c == "developer") return tr("开发");
  if (c == "productivity") return tr("效率");
  return std::string(category);
}

std::string barRelativeTime(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // Both values stand for "not yet updated". The test must come before the subtraction, since now
  // minus the smallest time point would overflow.
  if (t == system_clock::time_point{} || t == system_clock::time_point::min()) return tr("未更新");
  const auto d = now - t;
  // A time ahead of now gives a negative span and so also reads as just now. Whole units are cut,
  // not rounded: 59 s is just now, 119 s is 1 minute, 3599 s is 59 minutes, 3600 s is 1 hour.
  // Hours are not turned into days, so two days read as 48 hours.
  if (d < 60s) return tr("刚刚");
  const int64_t m = duration_cast<minutes>(d).count();
  if (m < 60) return format(tr("%d 分钟前"), m);
  return format(tr("%d 小时前"), duration_cast<hours>(d).count());
}

std::vector<store::Script> barFilter(app& a, const std::vector<store::Script>& list, std::string_view search) {
  const std::string q = text::ToLower(text::Trimmed(search));
  // A blank search returns the list whole, before any metadata or spec is looked up.
  if (q.empty()) return list;
  std::vector<store::Script> out;
  for (const store::Script& s : list) {
    const auto [meta, err] = a.metaOf(s);
    // The fields are joined into one text and searched as a lower-case substring, so a query finds
    // a component by its stored name as well as by its translated one. The blanks keep the end of
    // one field from running into the start of the next.
    std::string hay = s.Name + " " + displayName(s) + " " + s.ID + " " + meta.Name + " " + meta.Description;
    if (s.IsBar()) {
      // A component whose text does not parse can still be found by its name, id and metadata.
      if (auto spec = barSpecOf(a, s))
        hay += " " + (*spec)->Title + " " + (*spec)->Category + " " + (*spec)->Description;
    }
    if (text::ToLower(hay).find(q) != std::string::npos) out.push_back(s);
  }
  return out;
}

// Clears what belongs to the component shown until now. The cookie fields matter most: text typed
// for one component must not stay in the box and be imported into the next.
void resetBarPanelState(app& a) {
  barPageState& b = a.menubar.page;
  b.barActionsOpen = false;
  b.barPlacementsMoreOpen = false;
  b.barSourceOpen = false;
  a.editor.barCookieOpen = false;
  a.editor.barCookieURL.clear();
  a.editor.barCookieInput.clear();
  a.editor.barCookieNote.clear();
}

void selectBarEntry(app& a, const std::string& id) {
  // Choosing the entry already selected must not reset the panel, or a click on its row would
  // close open sections and drop typed cookies.
  if (id == a.mainWindow.barSelectedID) return;
  a.mainWindow.barSelectedID = id;
  resetBarPanelState(a);
}

namespace {

void railRow(ui::Frame& f, app& a, const store::Script& s, const palette& p) {
  std::string title = displayName(s);
  std::string iconName;
  const bar::Spec* spec = nullptr;
  if (s.IsBar()) {
    // On a parse failure spec stays null and the row falls back to the stored name and the
    // metadata's icon, so a broken component can still be selected.
    if (auto r = barSpecOf(a, s)) spec = *r;
  }
  if (spec) {
    if (!spec->Title.empty()) title = tr(spec->Title);
    iconName = barIconName(spec->Icon);
  } else {
    const auto [meta, err] = a.metaOf(s);
    // The metadata name is used only for scripts; a bar component without a readable spec keeps
    // its stored name.
    if (!s.IsBar() && !meta.Name.empty()) title = meta.Name;
    iconName = meta.Icon;
  }
  // Taken before the click is handled below, so a newly chosen row gets its background on the next
  // draw.
  const bool selected = s.ID == a.mainWindow.barSelectedID;
  ui::Row row(f, {.key = "bar-item:" + s.ID, .fillWidth = true, .padding = {8, 10}, .gap = 8,
                  .align = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  if (selected) {
    row.Background(p.rowSel);
    if (!p.dark) row.Border(1, p.hairline);
  } else if (row.Hovered()) {
    row.Background(p.hover);
  }
  if (row.Clicked()) selectBarEntry(a, s.ID);
  ui::Icon(f, icon(iconName), {.size = 15, .color = p.text});
  ui::Text(f, title, {.size = f.Theme().sizeSmall, .weight = 500, .singleLine = true}).Grow().MinWidth(0);
  const bool active = menuItemActive(a, s);
  ui::Box(f, {.width = 7, .height = 7, .shrink = 0, .background = active ? p.accent : p.faint.Alpha(0.45f),
              .radius = 3.5f});
}

void railSection(ui::Frame& f, app& a, std::string_view key, std::string_view title,
                 const std::vector<store::Script>& entries, const palette& p) {
  if (entries.empty()) return;
  barPageState& b = a.menubar.page;
  bool fresh = true;
  // Without a search, open refers to the remembered state of this section, which starts as open.
  // During a search it refers to the local fresh instead, so sections with matches show their rows
  // and a click on the head does not alter what is remembered for afterwards.
  bool& open = b.barSearch.empty() ? b.barCatOpen.try_emplace(std::string(key), true).first->second : fresh;
  ui::Column block(f, {.key = "bar-cat:" + std::string(key), .fillWidth = true, .gap = 3});
  {
    ui::Row head(f, {.key = "head", .fillWidth = true, .padding = {5, 6}, .gap = 5, .align = ui::Align::Center,
                     .radius = 7, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    if (head.Hovered()) head.Background(p.hover);
    if (head.Clicked()) open = !open;
    ui::Icon(f, icon("chevron-right"), {.size = 11, .color = p.muted}).Rotate(open ? 90.f : 0.f);
    ui::Text(f, title, {.size = f.Theme().sizeCaption, .weight = 600, .color = p.muted});
    ui::Spacer(f);
    ui::Text(f, std::to_string(entries.size()), {.size = f.Theme().sizeCaption, .color = p.faint, .tabular = true});
  }
  // The count in the head is drawn before this return, so a closed section still tells how many
  // entries it has.
  if (!open) return;
  for (const store::Script& s : entries) railRow(f, a, s, p);
}

}  // namespace

// entries is the list after the search, total the number before it. The overview count therefore
// stays the same while the user types, and the section counts shrink.
void barRail(ui::Frame& f, app& a, const std::vector<store::Script>& entries, size_t total, bool compact,
             const palette& p) {
  barPageState& b = a.menubar.page;
  menubarState& m = a.menubar;
  {
    ui::Row head(f, {.key = "bar-rail-head", .fillWidth = true, .gap = 6, .align = ui::Align::Center});
    {
      ui::Column search(f, {.minWidth = 0, .grow = 1});
      textInput(f, "bar-search", b.barSearch, tr("搜索"));
    }
    if (ghostIconBtn(f, "bar-import", icon("plus"), tr("导入 .bar 组件"), {.size = 24, .iconSize = 14}).clicked) {
      m.barImportOpen = !m.barImportOpen;
      // Cleared on opening and on closing, so an error from an earlier attempt does not greet the
      // next one.
      m.barImportErr.clear();
    }
  }
  {
    ui::Row ov(f, {.fillWidth = true, .padding = {4, 6}, .gap = 6, .align = ui::Align::Center});
    ui::Text(f, tr("概览"), {.size = f.Theme().sizeCaption, .weight = 600, .color = p.muted});
    ui::Spacer(f);
    ui::Text(f, std::to_string(total), {.key = "bar-total", .size = f.Theme().sizeCaption, .color = p.faint});
  }
  std::vector<store::Script> bars, scripts;
  // Splits by kind while keeping the given order within each section.
  for (const store::Script& s : entries) (s.IsBar() ? bars : scripts).push_back(s);
  auto list = [&] {
    railSection(f, a, "bar", tr(".bar 组件"), bars, p);
    railSection(f, a, "script", tr("脚本菜单"), scripts, p);
    if (entries.empty())
      ui::Text(f, tr("没有匹配的组件"), {.key = "bar-none", .size = f.Theme().sizeCaption, .color = p.faint})
          .Padding(8);
  };
  // In the compact layout the page itself scrolls, so the list is a plain column. Otherwise it
  // scrolls on its own, and minHeight 0 lets it become shorter than its rows instead of pushing
  // the rail out of the window.
  if (compact) {
    ui::Column col(f, {.key = "bar-list", .fillWidth = true, .gap = 4});
    list();
  } else {
    ui::Scroll sc(f, {.key = "bar-list", .minHeight = 0, .grow = 1, .fillWidth = true});
    ui::Column col(f, {.fillWidth = true, .gap = 3});
    list();
  }
}

namespace {

// After a successful import: the box closes and the new component is
// selected; the panel state starts afresh when the selection changed.
void importDone(app& a, const std::string& before, const std::string& id) {
  menubarState& m = a.menubar;
  m.barImportText.clear();
  m.barImportErr.clear();
  m.barImportOpen = false;
  a.mainWindow.barSelectedID = id;
  // before has to be the selection from when the button was pressed. barSelectedID cannot be
  // compared here, because importBarSource has already set it to the new id.
  if (id != before) resetBarPanelState(a);
  syncBarMenuBar(a);
}

void templateCard(ui::Frame& f, app& a, const bar::Template& t, const palette& p) {
  ui::Column card(f, {.key = "bar-tpl:" + t.ID, .minWidth = 180, .grow = 1, .basis = 180, .padding = 12, .gap = 6,
                      .background = p.chip, .radius = 10, .sense = ui::Sense::Click});
  if (card.Hovered()) card.Background(p.hover);
  {
    ui::Row head(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
    ui::Icon(f, icon(barIconName(t.Icon)), {.size = 14, .color = p.accent});
    ui::Text(f, t.Name, {.size = f.Theme().sizeSmall, .weight = 600, .singleLine = true}).Grow().MinWidth(0);
    // The name keeps its room first; the style gives way.
    ui::Text(f, t.Style, {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true}).MinWidth(0).Shrink(4);
  }
  ui::Text(f, t.Description, {.size = f.Theme().sizeCaption, .color = p.muted, .singleLine = true});
  ui::Row foot(f, {.fillWidth = true, .align = ui::Align::Center});
  ui::Spacer(f);
  if (btn(f, "use", tr("使用模板")).clicked) {
    // A template takes the same path as pasted text, so one whose id a user's component already
    // has raises the replace question. before is captured by value because the callback may run in
    // a later frame.
    importBarAsking(a, t.Source, [&a, before = a.mainWindow.barSelectedID](const Result<store::Script>& r) {
      if (!r) {
        a.menubar.barImportErr = r.error().Message();
        return;
      }
      importDone(a, before, r->ID);
      // Using a template also opens the component's page; importing pasted text only selects it.
      a.goTo("/bar/" + r->ID);
    });
  }
}

}  // namespace

void barImportBox(ui::Frame& f, app& a, const palette& p) {
  menubarState& m = a.menubar;
  if (!m.barImportOpen) return;
  skinCard box(f, {.key = "bar-import-box", .fillWidth = true, .padding = 14, .gap = 10});
  {
    ui::Row head(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center});
    ui::Text(f, tr("导入 .bar 组件"), {.size = f.Theme().sizeBody, .weight = 600});
    ui::Spacer(f);
    // The button is left out when there is no window, where openBarFileDialog would return at
    // once.
    if (a.win && btn(f, "bar-file", tr("选择 .bar 文件")).clicked) openBarFileDialog(a);
  }
  hint(f, tr("选择一个标杆样式一键创建，或粘贴/导入自定义 .bar XML。"));
  {
    ui::Column tpl(f, {.fillWidth = true, .gap = 6});
    ui::Text(f, tr("参考样式模板"), {.size = f.Theme().sizeSmall, .weight = 500, .color = p.muted});
    ui::Row cards(f, {.key = "bar-tpls", .fillWidth = true, .gap = 8, .wrap = true});
    cards.CrossGap(8);
    for (const bar::Template& t : bar::Templates()) templateCard(f, a, t, p);
  }
  textArea(f, "bar-import-text", m.barImportText, "<bar id=\"...\" title=\"...\">...</bar>", 6);
  if (!m.barImportErr.empty())
    ui::Text(f, m.barImportErr, {.key = "bar-import-err", .size = f.Theme().sizeSmall, .color = p.up});
  ui::Row actions(f, {.gap = 8});
  if (primaryBtn(f, "bar-import-go", tr("导入")).clicked) {
    // The text stays in the box when the import fails, so it can be corrected and tried again;
    // importDone clears it after a success.
    importBarAsking(a, m.barImportText, [&a, before = a.mainWindow.barSelectedID](const Result<store::Script>& r) {
      if (!r) a.menubar.barImportErr = r.error().Message();
      else importDone(a, before, r->ID);
    });
  }
  if (btn(f, "bar-import-close", tr("关闭")).clicked) {
    m.barImportOpen = false;
    m.barImportErr.clear();
  }
}

namespace {

// Where a declared credential's secret goes: its origin's host and its domains.
std::string credentialLabel(const cred::Spec& c) {
  std::vector<std::string> sites;
  if (!c.Origin.empty()) sites.push_back(barPermissionLabel(c.Origin));
  for (const std::string& d : c.effectiveDomains()) {
    // A domain equal to the origin's label or to an earlier domain is listed once. The origin
    // comes first, when there is one.
    if (std::find(sites.begin(), sites.end(), d) == sites.end()) sites.push_back(d);
  }
  const std::string name = c.Name.empty() ? c.ID : c.Name;
  // The name falls back to the id, and without any site the brackets are left out rather than
  // shown empty.
  return sites.empty() ? name : name + tr("（") + text::Join(sites, ", ") + tr("）");
}

void declaredLine(ui::Frame& f, std::string_view key, std::string_view labelText, const std::vector<std::string>& items,
                  const palette& p) {
  ui::Row line(f, {.key = key, .fillWidth = true, .gap = 4, .align = ui::Align::Start});
  ui::Text(f, labelText, {.size = f.Theme().sizeSmall, .weight = 500, .color = p.muted, .noWrap = true});
  // An empty list is written out as "none" in a faint colour, so the user sees that nothing was
  // declared and does not take a missing line for an oversight.
  ui::Text(f, items.empty() ? tr("无") : text::Join(items, ", "),
           {.size = f.Theme().sizeSmall, .color = items.empty() ? p.faint : p.text})
      .Grow()
      .MinWidth(0);
}

}  // namespace

void barReplacePrompt(ui::Frame& f, app& a, const palette& p) {
  if (!a.menubar.replaceAsk) return;
  // ask and spec refer into replaceAsk, so nothing may reset it until drawing is over.
  const menubarState::barReplaceAsk& ask = *a.menubar.replaceAsk;
  const bar::Spec& spec = ask.spec;
  const ui::Size win = f.WindowSize();
  // answer and cancel are only noted while drawing and acted on at the end. If both come in one
  // frame, the answer counts.
  std::optional<barClash> answer;
  bool cancel = false;
  {
    // The anchor is the whole window, which centres the dialog. It is 460 wide at most and leaves
    // 24 free in a narrow window: 400 gives 376.
    ui::Overlay ov(f, {.key = "bar-replace-ask", .anchor = {0, 0, win.w, win.h}, .placement = ui::Placement::Center,
                       .backdrop = true, .backdropColor = ui::Color::Hex(0x000000, p.dark ? 0x80 : 0x4D)},
                   {.width = std::min(460.f, win.w - 24)});
    // Dismissing the overlay counts as cancelling, the same as the cancel button: the stored
    // component stays and nothing is imported.
    cancel = ov.Dismissed();
    skinCard card(f, {.fillWidth = true, .padding = 18, .gap = 12});
    if (!classicSkin()) card.AddShadow({.y = 12, .blur = 32, .color = ui::Color::Hex(0x000000, 0x40)});
    {
      ui::Row head(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Start});
      ui::Icon(f, icon("triangle-alert"), {.size = 18, .color = p.warn});
      ui::Text(f, format(tr("替换组件「%s」？"), tr(ask.storedName)),
               {.key = "bar-replace-title", .size = f.Theme().sizeBody, .weight = 650})
          .Grow()
          .MinWidth(0);
    }
    ui::Text(f,
             format(tr("已有一个 id 为「%s」的组件。替换后，新代码会接管它的凭据、Cookie 和存储的数据。"), spec.ID),
             {.key = "bar-replace-what", .size = f.Theme().sizeSmall, .color = p.text, .lineHeight = 1.4f});
    {
      ui::Column decl(f, {.fillWidth = true, .padding = {10, 12}, .gap = 6, .background = p.chip,
                          .radius = classicSkin() ? 0.f : 8.f});
      // A spec without a version is shown as 1.0.0.
      const std::string version = spec.Version.empty() ? "1.0.0" : spec.Version;
      ui::Text(f, format(tr("新的「%s」（v%s）声明了："), tr(spec.Title), version),
               {.size = f.Theme().sizeSmall, .weight = 600});
      std::vector<std::string> hosts, creds;
      // These lists come from the new text, not from the stored component: they tell the user what
      // the code that would take over the stored data asks for.
      for (const std::string& perm : spec.Permissions) hosts.push_back(barPermissionLabel(perm));
      for (const cred::Spec& c : spec.Credentials) creds.push_back(credentialLabel(c));
      declaredLine(f, "net", tr("联网权限："), hosts, p);
      declaredLine(f, "cred", tr("凭据："), creds, p);
      declaredLine(f, "cmd", tr("命令权限："), spec.CommandPerms, p);
    }
    hint(f, tr("不替换时，它会作为另一个组件导入，原来的组件和它的数据保持不变。"));
    ui::Row actions(f, {.fillWidth = true, .gap = 8, .justify = ui::Align::End, .wrap = true});
    actions.CrossGap(8);
    if (btn(f, "bar-replace-cancel", tr("取消")).clicked) cancel = true;
    if (btn(f, "bar-replace-beside", tr("作为新组件导入")).clicked) answer = barClash::beside;
    if (primaryBtn(f, "bar-replace-yes", tr("替换")).clicked) answer = barClash::replace;
  }
  // The answer replaces the stored component (or drops the question this
  // dialog reads): after the frame.
  if (answer) f.AfterFrame([&a, answer](ui::Frame&) { answerBarReplace(a, answer); });
  else if (cancel) f.AfterFrame([&a](ui::Frame&) { answerBarReplace(a, std::nullopt); });
}

void barView(ui::Frame& f, app& a, bool compact) {
  menubarState& m = a.menubar;
  barPageState& b = m.page;
  const palette p = pal(f);
  const std::vector<store::Script> list = menuManageScripts(a);
  // A reference, so the assignments below change the app's selection and not a copy.
  std::string& sel = a.mainWindow.barSelectedID;
  if (sel.empty() && !list.empty()) sel = list.front().ID;
  // Points into list, which must stay unchanged until the workspace is drawn. A click in the rail
  // changes sel during this frame, but the workspace follows only on the next.
  const store::Script* selected = nullptr;
  for (const store::Script& s : list) {
    if (s.ID == sel) {
      selected = &s;
      break;
    }
  }
  // The selected id may no longer be in the list, for example after a removal; the first entry
  // then takes its place.
  if (!selected && !list.empty()) {
    selected = &list.front();
    sel = selected->ID;
  }
  // Only the rail gets the filtered list. The selected component stays in the workspace even when
  // the search hides its row.
  const std::vector<store::Script> shown = barFilter(a, list, b.barSearch);
  // beside the list a workspace too narrow for its preview stage would spill
  // the preview past its frame: the list goes above it
  const float pageW = a.mainWindow.width - (a.set.SidebarCollapsed ? 46.f : 232.f);
  const float railW = b.barRailWidth > 0 ? b.barRailWidth : defaultRailWidth;
  // With a window of 1000, an open sidebar and the rail at 220, 1000 - 232 - 220 - 5 leaves 543
  // for the workspace; the 5 is the divider drawn below. A dragged rail counts with its own width,
  // so widening it can also bring on the compact layout. A window width of 0 leaves the caller's
  // choice alone.
  if (a.mainWindow.width > 0 && pageW - railW - 5 < barStageMinWidth + 2 * barBodyPad) compact = true;

  // Dereferences selected, so it may be called only after a check that it is not null.
  auto workspace = [&] {
    if (selected->IsBar()) barWorkspace(f, a, compact, p, *selected);
    else scriptMenuWorkspace(f, a, compact, p, *selected);
  };
  if (compact) {
    ui::Scroll sc(f, {.key = "bar-page", .minHeight = 0, .grow = 1, .fillWidth = true});
    ui::Column col(f, {.fillWidth = true, .padding = 16, .gap = 14});
    barRail(f, a, shown, list.size(), true, p);
    barImportBox(f, a, p);
    if (selected) workspace();
    return;
  }
  // The width is stored before the first drag, because dragging adds to the stored value.
  if (b.barRailWidth <= 0) b.barRailWidth = defaultRailWidth;
  ui::Row split(f, {.key = "bar-page", .minHeight = 0, .grow = 1, .fillWidth = true, .align = ui::Align::Stretch});
  {
    ui::Column rail(f, {.key = "bar-rail", .width = b.barRailWidth, .shrink = 0, .padding = {14, 12}, .gap = 10,
                        .background = p.sidebar});
    rail.Border(ui::Insets(0, 1, 0, 0), p.hairline);
    barRail(f, a, shown, list.size(), false, p);
  }
  {
    ui::El div = ui::Box(f, {.key = "bar-rail-divider", .width = 5, .shrink = 0, .cursor = ui::Cursor::ResizeH,
                             .sense = ui::Sense::Drag});
    div.Access(ui::Role::Separator);  // a pointer's handle: the keyboard resizes nothing here
    // A double click restores the default and takes precedence over a drag in the same frame.
    // Dragging keeps the rail between 160 and 480: from 470, a move of 20 ends at 480.
    if (div.DoubleClicked()) b.barRailWidth = defaultRailWidth;
    else if (const ui::DragState d = div.Drag(); d.active)
      b.barRailWidth = std::clamp(b.barRailWidth + d.dx, 160.f, 480.f);
  }
  // The import box above a component leaves too little height for its
  // preview: then the two scroll as one page.
  const ui::Style stageStyle{.key = "bar-stage", .minWidth = 0, .minHeight = 0, .grow = 1};
  // One of the two is created below and stays open until the function returns, so all that follows
  // is drawn inside it. A container made within the if would close at the end of that branch.
  std::optional<ui::Scroll> tall;
  std::optional<ui::Column> fixed;
  // Without a selection the fixed column is used even with the import box open, so that the empty
  // notice can grow and centre itself in the room left.
  if (m.barImportOpen && selected) tall.emplace(f, stageStyle);
  else fixed.emplace(f, stageStyle);
  if (m.barImportOpen) {
    ui::Column box(f, {.fillWidth = true, .padding = {16, 20, 0, 20}});
    barImportBox(f, a, p);
  }
  if (selected) {
    workspace();
  } else {
    // Reached only when there are no entries at all, since a non-empty list always yields a
    // selection above. A search without matches is reported in the rail instead.
    ui::Column none(f, {.key = "bar-empty",
                        .grow = 1,
                        .fillWidth = true,
                        .padding = 24,
                        .align = ui::Align::Center,
                        .justify = ui::Align::Center});
    empty(f, "gauge", tr("还没有组件"), tr("点击左上角 + 导入 .bar 组件文件。"));
  }
}

}  // namespace vf

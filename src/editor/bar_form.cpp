/*
 * Draws the settings form of a bar component from the app's current draft. The page function wraps
 * the form in a page head and a card and asks for the compact layout. The form puts toolbar,
 * status, transfer panel, errors and alerts above a tab choice that selects settings, source or
 * preview. Fields edit a.draft directly, and the open row and chosen tab stay in a.editor between
 * frames.
 */
#include "editor/bar_form.h"

#include <string>

#include "app/app.h"
#include "app/spec_view.h"
#include "editor/component_detail.h"
#include "editor/draft_actions.h"
#include "editor/drafts.h"
#include "internal/base/text.h"
#include "internal/ui/menus.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "shell/share_doc.h"

namespace vf {

namespace {

void toolbar(ui::Frame& f, app& a) {
  const palette p = pal(f);
  editorState& e = a.editor;
  const std::string id = a.draft.ID;
  ui::Row bar(f, {.key = "bar-form-toolbar", .fillWidth = true, .gap = 6, .align = ui::Align::Center, .wrap = true});
  sectionTitle(f, tr("组件设置"));
  if (draftDirty(a)) chip(f, tr("未保存"), p.warn, p.warn.Alpha(0.14f));
  ui::Spacer(f);
  if (btn(f, "bar-refresh", tr("刷新")).clicked) refreshBar(a, id);
  deleteButton(f, a, a.draft);
  // The label is picked before the flip, so it changes on the next frame, while barComponentForm
  // tests the flag after the toolbar and shows or hides the row in this one.
  if (btn(f, "ed-more-btn", e.editorMoreOpen ? tr("收起") : tr("更多操作")).clicked) e.editorMoreOpen = !e.editorMoreOpen;
  if (primaryBtn(f, "ed-save", tr("保存")).clicked) {
    saveDraft(a);
    // Success is recognised by the status text alone, so this string must stay the same as the one
    // saveDraft leaves in a.status.
    if (a.status == tr("已保存")) ui::ShowToast(f, tr("已保存"));
  }
}

void barMoreRow(ui::Frame& f, app& a) {
  ui::Row more(f, {.key = "ed-more", .gap = 6, .align = ui::Align::Center, .wrap = true});
  copyDraftButton(f, a);
  // A component travels as its bundle text, not as a share document.
  if (btn(f, "ed-export", tr("导出")).clicked) {
    // Takes the draft's source as it stands, unsaved edits included; barComponentForm calls
    // transferPanel after this row.
    a.tables.panel = "export";
    a.tables.transferText = a.draft.Source;
    a.tables.transferErr.clear();
  }
}

void basicsTab(ui::Frame& f, app& a, const barStage& in) {
  const palette p = pal(f);
  store::Script& d = a.draft;
  if (const std::string desc = tr(text::Trimmed(in.spec().Description)); !desc.empty()) hint(f, desc);
  field(f, tr("名称"), "", [&] { textInput(f, "bar-name", d.Name, tr("组件名称")); });
  homeSwitch(f, "bar-home", d.Home);
  {
    // The placement is a setting of the component, stored at once; the
    // draft does not change.
    ui::Row r(f, {.key = "bar-enabled-row", .fillWidth = true, .gap = 10, .align = ui::Align::Center});
    ui::Text(f, tr("启用菜单栏与停靠能力"), {.size = f.Theme().sizeBody}).Grow().MinWidth(0);
    bool on = in.pl.Enabled;
    if (sw(f, "bar-enabled", on).el.AccessName(tr("启用菜单栏与停靠能力")).Clicked()) {
      // The stage is const, so the change goes into a copy that carries the other placement fields
      // along unchanged.
      store::BarPlacement next = in.pl;
      next.Enabled = on;
      setBarPlacement(a, d.ID, next);
    }
  }
  // With a bundle error the inspector is left out; barComponentForm prints the message above the
  // tabs.
  if (!in.bi.err) barInspectorSections(f, a, p, d, in.spec(), in.pl);
}

}  // namespace

void barComponentForm(ui::Frame& f, app& a, bool compact, const barStage& in) {
  const palette p = pal(f);
  editorState& e = a.editor;
  {
    ui::Column top(f, {.key = "bar-form-top", .fillWidth = true, .gap = 6});
    toolbar(f, a);
    if (const std::string status = draftStatus(a); !status.empty())
      ui::Text(f, status, {.size = f.Theme().sizeCaption, .color = p.muted});
    if (e.editorMoreOpen) barMoreRow(f, a);
  }
  transferPanel(f, a);
  if (in.bi.err)
    ui::Text(f, in.bi.err->Message(), {.key = "bar-form-error", .size = f.Theme().sizeSmall, .color = p.up});
  if (const auto [meta, err] = a.metaOf(a.draft); !err) specAlertsView(f, a, a.draft, meta);
  // The order must match the case numbers below. Preview comes last so that leaving it out shifts
  // no other tab.
  std::vector<std::string> tabs{tr("基本设置"), tr("源码")};
  if (compact) tabs.push_back(tr("预览"));
  // The index outlives a layout change: 2 chosen while compact is out of range once only two tabs
  // remain, and falls back to 0.
  if (e.barDetailTab < 0 || size_t(e.barDetailTab) >= tabs.size()) e.barDetailTab = 0;
  {
    ui::Row r(f, {.gap = 0});  // the choice keeps its own width
    segmented(f, "bar-tab", e.barDetailTab, tabs);
  }
  switch (e.barDetailTab) {
    case 1:
      field(f, tr("源码"), tr(".bar XML 组件定义：包含权限、输入参数与 ES 模块脚本"), [&] {
        codeArea(f, "bar-xml", a.draft.Source, sourceRows(a.mainWindow.height, compact));
      });
      break;
    case 2:
      barComponentPreview(f, a, true, in);
      break;
    default:
      basicsTab(f, a, in);
  }
}

void barComponentPage(ui::Frame& f, app& a, const barStage& in) {
  pageIn(f, true, false, [&] {
    const auto [meta, err] = a.metaOf(a.draft);
    pageHead(f, nullptr, tr(a.draft.Name), scriptNote(a.draft, specOf(err ? nullptr : &meta)), nullptr,
             f.Theme().sizeSubPageTitle);
    skinCard card(f, {.key = "ed-form", .fillWidth = true, .padding = 14, .gap = 12});
    barComponentForm(f, a, true, in);
  });
}

void barComponentPreview(ui::Frame& f, app& a, bool compact, const barStage& in) {
  // The stage's spec, snapshot and placement belong to in.id and must not be drawn with another
  // draft.
  if (a.draft.ID != in.id) return;  // deleted or copied earlier in this frame
  barPreviewStage(f, a, compact, pal(f), a.draft, in.spec(), in.snap, in.pl);
}

}  // namespace vf

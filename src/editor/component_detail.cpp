/*
 * Draws the detail page of the component held in a.draft and picks its layout. An empty draft id
 * gives the not-found card, a narrow page hands scripts and tables to the phone editor, a compact
 * menubar component gets a page of its own, and everything else is a form and a preview in a
 * resizable split. The form and preview are closures over the same draft, so an edit in one is
 * what the other works from. A script's preview is asked to run again by invalidating "draft",
 * which the Run button and a change of edit mode do here.
 */
#include "editor/component_detail.h"

#include <algorithm>
#include <optional>

#include "app/app.h"
#include "editor/bar_form.h"
#include "editor/draft_actions.h"
#include "editor/drafts.h"
#include "editor/draft_preview.h"
#include "editor/phone_editor.h"
#include "editor/visual_page.h"
#include "home/full/info_block.h"
#include "internal/ui/menus.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/share_doc.h"
#include "tables/table_editor.h"

namespace vf {

namespace {

void moreRow(ui::Frame& f, app& a) {
  ui::Row more(f, {.key = "ed-more", .gap = 6, .align = ui::Align::Center, .wrap = true});
  copyDraftButton(f, a);
  restoreDraftButton(f, a);
  exportDraftButton(f, a);
  resetButton(f, a, a.draft);
}

void scriptForm(ui::Frame& f, app& a, bool compact) {
  const palette p = pal(f);
  editorState& e = a.editor;
  {
    ui::Column top(f, {.fillWidth = true, .gap = 6});
    {
      ui::Row bar(f, {.key = "ed-toolbar", .fillWidth = true, .gap = 6, .align = ui::Align::Center, .wrap = true});
      sectionTitle(f, tr("编辑脚本"));
      // Checked before the editor below is drawn, so typing in the source area shows this chip one
      // frame later.
      if (draftDirty(a)) chip(f, tr("未保存"), p.warn, p.warn.Alpha(0.14f));
      ui::Spacer(f);
      if (btn(f, "ed-run", tr("运行")).clicked) a.invalidate("draft");
      deleteButton(f, a, a.draft);
      if (btn(f, "ed-more-btn", e.editorMoreOpen ? tr("收起") : tr("更多操作")).clicked) e.editorMoreOpen = !e.editorMoreOpen;
      if (primaryBtn(f, "ed-save", tr("保存")).clicked) {
        saveDraft(a);
        // The outcome of saveDraft is read from the status text, so this comparison must use the
        // same translated string. Any other status gets no toast here.
        if (a.status == tr("已保存")) ui::ShowToast(f, tr("已保存"));
      }
    }
    if (e.editorMoreOpen) moreRow(f, a);
  }
  transferPanel(f, a);
  // Kept because segmented writes the new choice straight into e.editMode; comparing the two
  // afterwards detects the switch.
  const int64_t mode = e.editMode;
  {
    // the choice keeps its own width; the status beside it, so that a save
    // or a template never moves it
    ui::Row modes(f, {.gap = 12, .align = ui::Align::Center, .wrap = true});
    segmented(f, "ed-mode", e.editMode, {tr("可视化"), tr("源码")});
    if (const std::string status = draftStatus(a); !status.empty())
      ui::Text(f, status, {.key = "ed-status", .size = f.Theme().sizeCaption, .color = p.muted});
  }
  if (e.editMode != mode) a.invalidate("draft");
  if (e.editMode == 0) {
    auto [meta, err] = a.metaOf(a.draft);
    visualScriptEditor(f, a, compact, err, meta);
  }
  // Tested anew instead of with an else: should the visual editor change the mode while it draws,
  // the source form still appears in the same frame.
  if (e.editMode == 1) {
    field(f, tr("源码"), tr("ES 模块：导出 meta() 与 render(ctx)；log(...) 的输出会显示在预览里"), [&] {
      codeArea(f, "ed-source", a.draft.Source, sourceRows(a.mainWindow.height, compact));
    });
  }
}

void notFound(ui::Frame& f, app& a, bool compact) {
  pageIn(f, compact, false, [&] {
    pageHead(f, nullptr, tr("组件设置"), "", nullptr, f.Theme().sizePageTitle);
    skinCard card(f, {.fillWidth = true, .padding = 16});
    empty(f, "pencil-line", tr("找不到组件"), tr("点击任意组件打开详情设置"));
    ui::Row back(f, {.fillWidth = true, .padding = {8, 0, 0, 0}, .justify = ui::Align::Center});
    // Replace rather than Push, so that the missing component's route does not stay behind as a
    // page to go back to.
    if (primaryBtn(f, "ed-back", tr("返回组件管理")).clicked) a.mainWindow.router.Replace("/edit");
  });
}

// A script keeps the visual or source form it showed when the layout
// changes between the split and the phone's tabs.
void keepScriptTab(editorState& e, int64_t& editTab, bool phone) {
  // phoneLayout is empty until the first draw, so that draw records the layout and carries nothing
  // over. Later, a form on tab 1 becomes edit mode 1 in the split, while the preview tab, 2,
  // leaves the mode as it was.
  if (e.phoneLayout && *e.phoneLayout != phone) {
    if (phone) editTab = e.editMode;
    else if (editTab < 2) e.editMode = editTab;  // the preview tab has no form of its own
  }
  e.phoneLayout = phone;
}

}  // namespace

// A window 800 high gives (800 - 230) / 17 = 33.5, cut to 33 rows; one 500 high would give 15 and
// is raised to 24.
int sourceRows(float windowHeight, bool compact) {
  if (compact) return 16;
  return std::max(24, int((windowHeight - 230) / 17));
}

float tableFormWidth(float windowWidth, bool sidebarCollapsed, float formPercent, bool compact) {
  if (compact) return windowWidth - 96;
  return (windowWidth - (sidebarCollapsed ? 46.f : 232.f) - 32) * formPercent / 100 - 72;
}

void componentDetailPage(ui::Frame& f, app& a, bool compact) {
  if (a.draft.ID.empty()) {
    notFound(f, a, compact);
    return;
  }
  editorState& e = a.editor;
  // Beside the form the preview needs room for its head and a large card;
  // a narrower page takes the phone's tabs, the preview one of them.
  const float pageW = a.mainWindow.width - (a.set.SidebarCollapsed ? 46.f : 232.f);
  // With the sidebar open, a window of 980 leaves 748 and takes the tabs; collapsed, it leaves 934
  // and keeps the split. A width of zero does not count as narrow.
  const bool phone = (compact || (a.mainWindow.width > 0 && pageW < 760)) && !a.draft.IsBar();
  // Has to run before the phone branch returns, so that layout changes in both directions are
  // noticed.
  if (!a.draft.IsTable()) keepScriptTab(e, a.tables.editTab, phone);
  if (phone) {
    goneDraftNote(f, a);
    phoneEditor(f, a, [&] { previewContent(f, a, compact); });
    return;
  }
  if (e.editorFormPercent <= 0) e.editorFormPercent = 64;
  std::optional<barStage> bar;  // a menubar component's live instance, once a frame
  // Fetched before either pane is drawn, because the form and the preview share this one stage.
  if (a.draft.IsBar()) bar = barStageOf(f, a, a.draft);
  auto form = [&] {
    goneDraftNote(f, a);
    if (bar) return barComponentForm(f, a, compact, *bar);
    if (a.draft.IsTable()) {
      const float w = tableFormWidth(a.mainWindow.width, a.set.SidebarCollapsed, e.editorFormPercent, compact);
      tableForm(f, a, a.draft, std::max(0.f, w));
      return;
    }
    scriptForm(f, a, compact);
  };
  if (compact) return barComponentPage(f, a, *bar);  // the phone editor takes every other kind
  const palette p = pal(f);
  const bool classic = classicSkin();
  auto formPane = [&] {
    // The zero minimum height lets the pane become shorter than its content, which then scrolls
    // instead of stretching the page.
    ui::Scroll sc(f, {.key = "ed-form-pane", .minHeight = 0, .grow = 1, .fillWidth = true});
    if (classic) {
      skinCard card(f, {.key = "ed-form", .fillWidth = true, .padding = 20, .gap = 12});
      form();
    } else {
      ui::Column col(f, {.key = "ed-form", .fillWidth = true, .padding = {20, 24}, .gap = 12});
      form();
    }
  };
  auto previewPane = [&] {
    ui::Scroll sc(f, {.key = "ed-preview-pane", .minHeight = 0, .grow = 1, .fillWidth = true,
                      .background = classic ? ui::Color{} : p.sidebar});
    if (!classic) sc.Border({0, 0, 0, 1}, p.hairline);
    ui::Column col(f, {.key = "ed-preview", .fillWidth = true, .padding = classic ? ui::Insets(0) : ui::Insets{18, 16},
                       .gap = classic ? 16.f : 12.f});
    if (bar) return barComponentPreview(f, a, compact, *bar);
    skinCard card(f, {.fillWidth = true, .padding = 16, .gap = 10});
    previewContent(f, a, compact);
  };
  // A double click on the divider goes back to this share, the same one used above when none is
  // set.
  const ui::SplitStyle split{.key = "ed-split", .reset = 64};
  if (classic) {
    ui::Column page(f, {.minHeight = 0, .grow = 1, .fillWidth = true, .padding = 16});
    ui::SplitPanes(f, e.editorFormPercent, formPane, previewPane, split).el.Grow().FillWidth();
  } else {
    ui::SplitPanes(f, e.editorFormPercent, formPane, previewPane, split).el.Grow().FillWidth();
  }
}

}  // namespace vf

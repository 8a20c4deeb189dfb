/*
 * Draws one draft as a single column: the head with the save button, the tab row with its status,
 * then one card whose body follows the tab. phoneEditor runs once per frame and first brings
 * a.tables.editTab into range for the draft's kind; the steps after it rely on that index. The
 * script tabs edit a.draft in place and end in the same action row, while the preview body comes
 * from the caller.
 */
#include "editor/phone_editor.h"

#include "app/app.h"
#include "app/spec_view.h"
#include "editor/draft_actions.h"
#include "editor/drafts.h"
#include "editor/visual_controls.h"
#include "editor/visual_page.h"
#include "home/card_menu.h"
#include "home/full/info_block.h"
#include "internal/caps/caps.h"
#include "internal/ui/menus.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/share_doc.h"
#include "tables/table_editor.h"
#include "tables/table_grid.h"

namespace vf {

std::vector<std::string> phoneTabs(bool table) {
  if (table) return {"表格", "预览"};
  return {"可视化", "源码", "预览"};
}

// The range depends on the kind: 2 is the preview of a script, but a table has only tabs 0 and 1,
// so there it gives 0.
int64_t phoneTab(int64_t tab, bool table) {
  return tab >= 0 && tab < int64_t(phoneTabs(table).size()) ? tab : 0;
}

void phoneScriptActions(ui::Frame& f, app& a) {
  {
    ui::Row row(f, {.key = "ped-actions", .fillWidth = true, .gap = 8, .align = ui::Align::Center, .wrap = true});
    // A copy changes editorID; the route has to follow it, or it would still name the component
    // that was copied.
    if (copyDraftButton(f, a)) a.mainWindow.router.Replace("/edit/" + a.editor.editorID);
    exportDraftButton(f, a);
    if (caps::Platform() == "mobile" && btn(f, "ed-share", tr("分享")).clicked) shareCardScript(a, a.draft);
    resetIcon(f, a, a.draft);
    restoreDraftButton(f, a);
    deleteButton(f, a, a.draft);
  }
  transferPanel(f, a);
}

void phoneScript(ui::Frame& f, app& a) {
  // With a failing meta the alerts are left out, but the source below is still drawn so that the
  // error can be corrected.
  if (auto [meta, err] = a.metaOf(a.draft); !err) specAlertsView(f, a, a.draft, meta);
  field(f, tr("源码"), tr("ES 模块：导出 meta() 与 render(ctx)；log(...) 的输出会显示在预览里"),
        [&] { codeArea(f, "ed-source", a.draft.Source, phoneSourceRows(a.mainWindow.height)); });
  phoneScriptActions(f, a);
}

namespace {

void visualTab(ui::Frame& f, app& a) {
  const palette p = pal(f);
  auto [meta, err] = a.metaOf(a.draft);
  if (!err) {
    ui::Text(f, specSummaryCaption(a.draft, meta), {.size = f.Theme().sizeCaption, .color = p.muted});
    specAlertsView(f, a, a.draft, meta);
  }
  visualScriptEditor(f, a, true, err, meta);
  phoneScriptActions(f, a);
}

}  // namespace

void phoneEditor(ui::Frame& f, app& a, const std::function<void()>& preview) {
  const palette p = pal(f);
  const bool table = a.draft.IsTable();
  int64_t& tab = a.tables.editTab;
  tab = phoneTab(tab, table);
  pageIn(f, true, false, [&] {
    {
      auto [meta, err] = a.metaOf(a.draft);
      const std::string title = a.draft.Name.empty() ? tr("组件设置") : tr(a.draft.Name);
      pageHead(
          f, nullptr, title, scriptNote(a.draft, specOf(err ? nullptr : &meta)),
          [&] {
            if (!primaryBtn(f, "ed-save", tr("保存")).clicked) return;
            // Both saves report through a.status, so the toast depends on its exact text; any
            // other outcome shows only in the status line.
            if (table) saveTable(a, a.draft);
            else saveDraft(a);
            if (a.status == tr("已保存")) ui::ShowToast(f, tr("已保存"));
          },
          18);
    }
    {
      // the status beside the tabs: a save or a template never moves them
      ui::Row tabs(f, {.gap = 12, .align = ui::Align::Center, .wrap = true});
      // Rerunning here lets the preview tab show what was typed in another tab without a save.
      if (segmented(f, "ped-tab", tab, trAll(phoneTabs(table))).changed) a.invalidate("draft");
      // the edits a save would keep, as the split's toolbar marks them: opening
      // another component drops them
      if (!table && draftDirty(a)) chip(f, tr("未保存"), p.warn, p.warn.Alpha(0.14f));
      if (const std::string status = table ? a.status : draftStatus(a); !status.empty())
        ui::Text(f, status, {.key = "ped-status", .size = f.Theme().sizeSmall, .color = p.muted});
    }
    // The preview is the last tab of either kind: 1 for a table, 2 for a script.
    const bool previewTab = tab == int64_t(phoneTabs(table).size()) - 1;
    if (previewTab) {
      skinCard card(f, {.key = "ped-body", .fillWidth = true, .padding = 16, .gap = 10});
      preview();
      return;
    }
    skinCard card(f, {.key = "ped-body", .fillWidth = true, .padding = 14, .gap = 12});
    if (table) {
      phoneTable(f, a, a.draft);
    } else if (tab == 0) {
      visualTab(f, a);
    } else {
      phoneScript(f, a);
    }
  });
}

}  // namespace vf

/*
 * Draws the stored components as one card per category group, under the buttons that create or
 * import one. Each frame groups the store's scripts anew, and phoneRow evaluates the meta of its
 * own script, so a row reflects the stored text and not the open draft. A press on a row passes
 * only the id to openFromList.
 */
#include "editor/phone_list.h"

#include <vector>

#include "app/app.h"
#include "app/spec_view.h"
#include "editor/component_list.h"
#include "editor/drafts.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/share_doc.h"

namespace vf {

void phoneRow(ui::Frame& f, app& a, bool separator, const palette& p, const store::Script& s) {
  // A failing meta does not drop the row: it falls back to the icon for an empty name and to a
  // note made without a spec.
  auto [meta, err] = a.metaOf(s);
  const spec::Resolved r = specOf(err ? nullptr : &meta);
  ui::Row row(f, {.key = "prow:" + s.ID, .fillWidth = true, .padding = {11, 14}, .gap = 12,
                  .align = ui::Align::Center, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  if (separator) row.Border(ui::Insets{0, 0, 1, 0}, p.hairline);
  if (row.Clicked()) openFromList(a, s.ID);
  ui::Icon(f, icon(err ? "" : meta.Icon), {.size = 18, .color = p.accent}).Shrink(0);
  {
    // A minimum width of 0 lets long texts shrink, so the icon and the chevron keep their size.
    ui::Column texts(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 1});
    {
      ui::Row name(f, {.minWidth = 0, .gap = 6, .align = ui::Align::Center, .clip = true});
      ui::Text(f, tr(s.Name.empty() ? s.ID : s.Name), {.size = f.Theme().sizeBody, .noWrap = true});
      if (s.Home) chip(f, tr("首页"), p.down, p.down.Alpha(0.11f)).Shrink(0);
      // The stored kind is enough for a bar; for others the flag counts only when meta was read.
      if (s.IsBar() || (!err && meta.Menubar)) chip(f, tr("菜单栏"), p.accent, p.accentSoft).Shrink(0);
    }
    ui::Text(f, scriptNote(s, r),
             {.size = f.Theme().sizeCaption, .color = supported(r) ? p.muted : p.warn, .singleLine = true});
  }
  ui::Icon(f, icon("chevron-right"), {.size = 16, .color = p.faint}).Shrink(0);
}

void phoneList(ui::Frame& f, app& a) {
  const palette p = pal(f);
  const std::vector<scriptGroup> groups = categorizeScripts(a, a.store->Scripts());
  pageIn(f, true, false, [&] {
    pageHead(f, nullptr, tr("组件管理"), tr("脚本与数据表"), nullptr, f.Theme().sizePageTitle);
    {
      ui::Row actions(f, {.key = "plist-actions", .fillWidth = true, .gap = 8, .align = ui::Align::Center,
                          .wrap = true});
      if (primaryBtn(f, "new-script", tr("+ 脚本")).clicked) openNewScript(a);
      if (btn(f, "new-table", tr("+ 数据表")).clicked) openNewTable(a);
      if (btn(f, "import", tr("导入脚本")).clicked) openImportPanel(a);
    }
    transferPanel(f, a);
    // The rows below come from the store alone, so a draft held only in memory needs its own card.
    if (draftOnlyHere(a)) unsavedDraftCard(f, a, p);
    for (const scriptGroup& g : groups) {
      ui::Column group(f, {.key = "pcat:" + g.key, .fillWidth = true, .gap = 8});
      label(f, format("%s · %d", tr(g.label), int(g.scripts.size())));
      skinCard card(f, {.fillWidth = true, .padding = {4, 0}});
      // Of three rows, 0 and 1 get a hairline and 2 does not; a single row has none.
      for (size_t i = 0; i < g.scripts.size(); ++i) phoneRow(f, a, i + 1 < g.scripts.size(), p, g.scripts[i]);
    }
  });
}

}  // namespace vf

/*
 * Draws the buttons that act on the editor's draft, and the chips and grant rows of a script's
 * spec. Copy and export act in the frame that sees the click, while restore and delete need a
 * second press and then run through AfterFrame, because the rest of the page still draws the draft
 * they replace. Both deferred steps capture the draft's id by value and compare it again before
 * acting. Copy and restore read their outcome from the text in a.status, delete from a return
 * value.
 */
#include "editor/draft_actions.h"

#include "app/app.h"
#include "app/grants.h"
#include "app/spec_view.h"
#include "editor/drafts.h"
#include "internal/ui/menus.h"
#include "look/kit.h"
#include "look/tr.h"
#include "shell/share_doc.h"

namespace vf {

bool copyDraftButton(ui::Frame& f, app& a) {
  if (!btn(f, "ed-copy", tr("复制")).clicked) return false;
  duplicateDraft(a);
  // The status text is the only sign of success here, so it must stay the same string that
  // duplicateDraft sets; with any other text the button returns false and shows no toast.
  if (a.status != tr("已复制，可以修改后保存")) return false;
  ui::ShowToast(f, tr("已复制"));
  return true;
}

void exportDraftButton(ui::Frame& f, app& a) {
  if (!btn(f, "ed-export", tr("导出")).clicked) return;
  a.tables.panel = "export";
  a.tables.transferText = exportScript(a.draft);
  a.tables.transferErr.clear();
}

void restoreDraftButton(ui::Frame& f, app& a) {
  if (originOf(a.draft) != "builtin") return;
  // Restoring replaces the stored script and every edit: it asks first.
  const confirmStep step = confirmBtn(f, "ed-restore", tr("还原"), tr("确认还原")).step;
  if (step == confirmStep::armed) a.status = tr("再点一次「确认还原」：换回内置版本，你的修改会丢失");
  if (step != confirmStep::confirmed) return;
  // It replaces the draft the rest of the page draws.
  f.AfterFrame([&a, id = a.draft.ID](ui::Frame& f) {
    // The editor may hold another draft by the time the frame ends, and restoreDraft works on
    // whatever a.draft is then.
    if (a.draft.ID != id) return;
    restoreDraft(a);
    if (a.status == tr("已还原为内置版本")) ui::ShowToast(f, tr("已还原"));
  });
}

void deleteButton(ui::Frame& f, app& a, const store::Script& draft, std::string key) {
  if (!deletableDraft(draft)) return;
  // What the id holds now is not this draft's to delete; the draft's note offers to drop it.
  if (draft.ID == a.draft.ID && draftGone(a)) return;
  if (key.empty()) key = "ed-del:" + draft.ID;
  const confirmStep step = confirmBtn(f, key, tr("删除"), tr("确认删除")).step;
  if (step == confirmStep::armed) a.status = tr("再点一次「确认删除」才会删除");
  if (step != confirmStep::confirmed) return;
  f.AfterFrame([&a, id = draft.ID](ui::Frame& f) {
    if (a.draft.ID != id) return;  // the editor moved on before the frame ended
    if (deleteDraft(a)) ui::ShowToast(f, tr("已删除"));
  });
}

ui::El specChipView(ui::Frame& f, const palette& p, const specChip& c) {
  const ui::Color tone = c.tone == chipTone::accent ? p.accent
                         : c.tone == chipTone::warn ? p.warn
                         : c.tone == chipTone::down ? p.down
                                                    : p.muted;
  return chip(f, c.text, tone, c.tone == chipTone::neutral ? p.chip : tone.Alpha(0.14f));
}

void specAlertsView(ui::Frame& f, app& a, const store::Script& s, const engine::Meta& meta) {
  const palette p = pal(f);
  const std::vector<std::string> scope = execScope(*a.store, &meta);
  const specAlerts al =
      specInfoAlerts(meta, grantRows(a.set, s, needsOf(*a.store, &meta, a.credMgr.get(), s.ID), scope));
  if (al.grants.empty() && al.unsupported.empty() && al.problems.empty()) return;
  ui::Column box(f, {.key = "spec-alerts", .fillWidth = true, .gap = 6});
  for (const grantRow& g : al.grants) {
    ui::Row row(f, {.key = "grant:" + g.need, .fillWidth = true, .gap = 8, .align = ui::Align::Center});
    // Growing with a minimum width of 0 lets a long label give way, so the chip and the button
    // keep their room.
    ui::Text(f, g.label, {.size = f.Theme().sizeSmall, .singleLine = true}).Grow().MinWidth(0);
    specChipView(f, p, g.chip).Shrink(0);
    if (btn(f, "grant-btn:" + g.need, g.button).clicked) {
      // Passes the opposite of the current state, so one button both grants and revokes. Only
      // "exec" carries a scope; other needs get an empty list.
      setGrant(*a.store, a.set, s.ID, g.need, !g.granted, g.need == "exec" ? scope : std::vector<std::string>{});
      a.invalidate(s.ID);
      // The editor's preview keys its runs under "draft" and not under the script's id, so both
      // are invalidated after a grant changes.
      a.invalidate("draft");
    }
  }
  if (!al.unsupported.empty()) ui::Text(f, al.unsupported, {.size = f.Theme().sizeSmall, .color = p.warn});
  for (const std::string& line : al.problems)
    ui::Text(f, line, {.size = f.Theme().sizeCaption, .color = p.warn});
}

}  // namespace vf

/*
 * Carries one component at a time between the store and app::draft, with editorID naming what the
 * editor has open and status taking the outcome. Opening or making a component fills the draft and
 * resets the editor; saving checks the draft, writes it and drops the cached runs. A draft also
 * carries the holder the store gave its record, and comparing the two tells a record deleted or
 * replaced elsewhere from the one that was opened. Changes of draft, editorID and route therefore
 * have to stay in step.
 */
#include "editor/drafts.h"

#include <chrono>
#include <optional>

#include "app/app.h"
#include "editor/visual_editor.h"
#include "internal/bar/bar.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "look/kit.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "tables/data_table.h"
#include "tables/table_editor.h"

namespace vf {

namespace {

constexpr std::string_view pluginPrefix = "plugin-";

// The bare prefix counts too: "plugin-" is a plugin id, while "plugin" and "plugins" are not.
bool isPluginID(std::string_view id) { return id.starts_with(pluginPrefix); }

// An id from the nanosecond clock. A coarse or held clock can give the same
// instant twice: the next free nanosecond is taken, so a copy never replaces
// the record it was taken from.
std::string newScriptID(app& a) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(a.clock.Now().time_since_epoch()).count();
  for (;; ++ns) {
    std::string id = "script-" + std::to_string(ns);
    // An unsaved draft is not in the store, so its id is compared separately. If script-100 and
    // script-101 are taken, a clock at 100 gives script-102.
    if (id != a.draft.ID && !a.store->Script(id)) return id;
  }
}

void resetEditor(app& a) {
  editorState& e = a.editor;
  e.barDetailTab = 0;
  e.editorMoreOpen = false;
  e.barCookieOpen = false;
  e.barCookieURL.clear();
  e.barCookieInput.clear();
  e.barCookieNote.clear();
}

}  // namespace

void keepHolder(app& a, store::Script& draft) {
  // Without a holder in the store the draft keeps the one it has. Skipping this after a first save
  // would leave the holder empty, and draftGone would then take the draft for one never saved.
  if (auto holder = a.store->HolderOf(draft.ID)) draft.Holder = std::move(*holder);
}

std::string starterSource(std::string_view lang) {
  if (lang == "en") {
    return "// New script: render(ctx) returns what to show.\n"
           "// ctx.lang is \"zh\" or \"en\", the language of the user.\n"
           "export function meta() {\n"
           "  return { name: \"New script\", sources: {} };\n"
           "}\n"
           "\n"
           "export function render(ctx) {\n"
           "  const pts = ctx.metrics.weight || [];\n"
           "  return {\n"
           "    title: \"New script\",\n"
           "    big: String(pts.length),\n"
           "    sub: \"weight records\",\n"
           "    lines: [],\n"
           "    chart: null,\n"
           "  };\n"
           "}\n";
  }
  return "// 新脚本：render(ctx) 返回要显示的内容。\n"
         "export function meta() {\n"
         "  return { name: \"新脚本\", sources: {} };\n"
         "}\n"
         "\n"
         "export function render(ctx) {\n"
         "  const pts = ctx.metrics.weight || [];\n"
         "  return {\n"
         "    title: \"新脚本\",\n"
         "    big: String(pts.length),\n"
         "    sub: \"条体重记录\",\n"
         "    lines: [],\n"
         "    chart: null,\n"
         "  };\n"
         "}\n";
}

bool draftDirty(app& a) {
  const store::Script& d = a.draft;
  if (d.ID.empty() || isPluginID(d.ID)) return false;
  // The stored name is translated before it is compared because openEditor put the translated name
  // into the draft; compared raw, a built-in could look edited as soon as it was opened.
  const std::optional<store::Script> stored = a.store->Script(d.ID);
  if (!stored) return true;
  // Kind, origin and table cells alone do not count: the table form keeps
  // its own save.
  return tr(stored->Name) != d.Name || stored->Source != d.Source || stored->Home != d.Home;
}

std::string draftStatus(app& a) {
  // Only these three messages go stale through typing; a failure message stays while the draft is
  // dirty.
  const bool stale = a.status == tr("已保存") || a.status == tr("已还原为内置版本") || a.status == tr("未保存");
  return stale && draftDirty(a) ? std::string() : a.status;
}

void openEditor(app& a, const std::string& id) {
  // Returning before the store is read is what keeps unsaved edits when the same id is opened
  // again. Code that wants a reload has to clear editorID first.
  if (id.empty() || id == a.editor.editorID) return;
  std::optional<store::Script> s = a.store->Script(id);
  if (!s) return;
  a.editor.editorID = id;
  a.draft = std::move(*s);
  // A built-in's name shows in the interface language; saved unchanged, the stored name stays.
  a.draft.Name = tr(a.draft.Name);
  a.status.clear();
  resetEditor(a);
  resetVisualEditor(a.visual, false);
  if (a.draft.IsTable() && a.draft.Table && !a.draft.Table->Metric.empty()) loadBound(*a.store, a.draft);
  afterOpenTable(a, a.draft);
}

void newScript(app& a) {
  // Taken while the old draft is still in place, so the new id differs from that one as well.
  const std::string id = newScriptID(a);
  a.editor.editorID = id;
  a.mainWindow.editorRouteID = id;
  a.draft = store::Script{.ID = id, .Name = tr("新脚本"), .Source = starterSource(currentLang()), .Origin = "user"};
  // The baseline for draftOnlyHere, dumped once the draft is complete: a new script nobody has
  // touched still equals it and is not offered in the list.
  a.editor.newDraftBase = json::Dump(a.draft.toJson());
  a.status = tr("未保存");
  resetEditor(a);
  resetVisualEditor(a.visual, true);
  a.editor.editMode = 0;
  afterOpenTable(a, a.draft);
}

void duplicateDraft(app& a) {
  const store::Script& d = a.draft;
  // Holder, community id, position and size are not copied, so the copy starts as a record of its
  // own.
  store::Script copy{.ID = newScriptID(a),
                     .Name = d.Name + " " + tr("副本"),
                     .Source = d.Source,
                     .Home = true,
                     .Origin = "user",
                     .Kind = d.Kind,
                     .Table = d.Table};
  // Stored before any editor state changes: a failed copy leaves the original draft open with its
  // edits.
  if (auto r = a.store->SaveScript(copy); !r) {
    a.status = tr("复制失败：") + r.error().Message();
    return;
  }
  keepHolder(a, copy);
  a.editor.editorID = copy.ID;
  a.mainWindow.editorRouteID = copy.ID;
  // From here on d refers to the copy, since it is a reference to a.draft.
  a.draft = std::move(copy);
  afterOpenTable(a, a.draft);
  a.invalidate(a.draft.ID);
  a.status = tr("已复制，可以修改后保存");
  ui::Router& router = a.mainWindow.router;
  if (router.Current().starts_with("/edit/")) router.Replace("/edit/" + a.draft.ID);
}

void saveDraft(app& a) {
  store::Script& d = a.draft;
  if (isPluginID(d.ID)) {
    a.status = tr("插件的脚本请在插件文件夹里修改，或用 MCP 工具修改");
    return;
  }
  if (d.IsBar()) {
    // A bundle that does not parse returns here, before its instance is dropped or anything is
    // written.
    if (auto spec = bar::Parse(d.Source); !spec) {
      a.status = tr("保存失败：") + spec.error().Message();
      return;
    }
    // The hosting starts the next instance from the stored source.
    dropBarInstance(a, d.ID);
  }
  // A script still under the placeholder name of a new one takes the name its
  // code declares, which its card and preview already show.
  if (!d.IsBar() && !d.IsTable() && (d.Name == "新脚本" || d.Name == tr("新脚本"))) {
    // If meta fails or declares a blank name, the placeholder stays and the save goes on, so a
    // script that does not compile can still be stored.
    auto [meta, err] = a.metaOf(d);
    if (!err && !text::TrimSpace(meta.Name).empty()) d.Name = text::Trimmed(meta.Name);
  }
  store::Script saved = d;
  // A draft name equal to the translation of the stored one means nobody renamed it, so the stored
  // name is written back. Otherwise saving in another language would replace it with its
  // translation.
  if (auto stored = a.store->Script(d.ID); stored && d.Name == tr(stored->Name)) saved.Name = stored->Name;
  if (auto r = a.store->SaveScript(saved); !r) {
    // The editor leaves it on the next frame (leaveGoneDraft).
    a.status = Is(r.error(), store::ErrStaleHolder) ? draftGoneStatus(d) : tr("保存失败：") + r.error().Message();
    return;
  }
  keepHolder(a, d);
  a.invalidate(d.ID);
  // The preview runs under keys beginning with "draft", apart from the runs under the component's
  // own id.
  a.invalidate("draft");
  if (d.IsBar()) syncBarMenuBar(a);
  a.status = tr("已保存");
}

bool deleteDraft(app& a) {
  if (!deletableDraft(a.draft)) return false;
  if (draftGone(a)) return false;  // never what the id holds now
  const std::string id = a.draft.ID;
  // A component takes its instance, trays, placement and data folder along.
  if (auto r = a.draft.IsBar() ? deleteBarComponent(a, id) : a.forgetScript(id); !r) {
    a.status = tr("删除失败：") + r.error().Message();
    return false;
  }
  a.editor.editorID.clear();
  mainWindowState& w = a.mainWindow;
  if (!w.compact && !w.router.Current().starts_with("/edit/")) {
    // On the list the editor moves on to what is left.
    const std::vector<store::Script> left = a.store->Scripts();
    if (left.empty()) newScript(a);
    else openEditor(a, left.front().ID);
    // Set last, because newScript and openEditor both overwrite the status.
    a.status = tr("已删除");
  } else {
    closeDeletedDraft(a);
  }
  return true;
}

void closeDeletedDraft(app& a) {
  a.editor.editorID.clear();
  // With an empty id, draftDirty, draftGone and draftOnlyHere all answer false.
  a.draft = store::Script{};
  a.mainWindow.router.Replace("/edit");
  a.status.clear();
}

void restoreDraft(app& a) {
  std::optional<std::string> src = builtinSource(a.draft.ID);
  if (!src) return;
  // Only the source is replaced; a name or home flag edited in the draft is saved along with it.
  a.draft.Source = std::move(*src);
  saveDraft(a);
  // A failed save keeps its own message.
  if (a.status == tr("已保存")) a.status = tr("已还原为内置版本");
}

void forgetDeleted(app& a, const std::string& id) {
  // While the draft still has this id, editorID stays, so openEditor returns early and cannot
  // overwrite what was typed.
  if (a.editor.editorID == id && a.draft.ID != id) a.editor.editorID.clear();
}

std::string draftGoneStatus(const store::Script& draft) { return format(tr("%s 已被删除，没有保存"), draft.Name); }

bool draftGone(app& a) {
  // HolderOf gives an empty optional for a missing record, which also differs from the draft's
  // holder. With holder A in the draft, both no record and a record of holder B count as gone.
  const store::Script& d = a.draft;
  // A draft never saved has no holder yet.
  return !d.ID.empty() && !d.Holder.empty() && a.store->HolderOf(d.ID) != d.Holder;
}

void saveDraftAsNew(app& a) {
  store::Script& d = a.draft;
  d.ID = newScriptID(a);
  // The old holder belongs to the old id; kept, it would make the draft count as gone under the
  // new one.
  d.Holder.clear();
  d.Origin = "user";
  d.CommunityID.clear();
  a.editor.editorID = d.ID;
  a.mainWindow.editorRouteID = d.ID;
  ui::Router& router = a.mainWindow.router;
  if (router.Current().starts_with("/edit/")) router.Replace("/edit/" + d.ID);
  a.invalidate("draft");
  if (d.IsTable()) saveTable(a, d);
  else saveDraft(a);
}

void discardGoneDraft(app& a) {
  const std::string id = a.draft.ID;
  // Read before closeDeletedDraft, which moves the route to the list. That call also clears
  // editorID, without which openEditor would ignore the same id below.
  const bool shown = a.mainWindow.router.Current() == "/edit/" + id;
  closeDeletedDraft(a);
  if (!shown) return;
  if (a.store->Script(id)) {
    openEditor(a, id);
    a.mainWindow.editorRouteID = id;
    a.mainWindow.router.Replace("/edit/" + id);
  }
}

bool draftOnlyHere(app& a) {
  const store::Script& d = a.draft;
  if (d.ID.empty() || d.ID != a.editor.editorID) return false;
  if (draftGone(a)) return true;
  // A record that is still stored under the draft's holder gives false even with unsaved edits;
  // only a draft absent from the store is compared with its baseline.
  return !a.store->Script(d.ID) && json::Dump(d.toJson()) != a.editor.newDraftBase;
}

void goneDraftNote(ui::Frame& f, app& a) {
  if (!draftGone(a)) return;
  const goneRecordPress press = goneRecordNote(f, "ed-gone", a.draft.Name, true);
  // Both replace the draft the rest of the frame draws.
  if (press.saveAsNew) f.AfterFrame([&a](ui::Frame&) { saveDraftAsNew(a); });
  if (press.discard) f.AfterFrame([&a](ui::Frame&) { discardGoneDraft(a); });
}

}  // namespace vf

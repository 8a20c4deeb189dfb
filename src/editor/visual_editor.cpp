/*
 * Keeps the visual editor's state and the draft's source text in agreement, in both directions.
 * syncVisualFromDraft reads a changed source into the record, the meta fields and the layout
 * flags; applyVisualConfig renders record and flags back into source. Both store the text in
 * sourceSig, so what the editor wrote itself is not parsed again.
 */
#include "editor/visual_editor.h"

#include "app/app.h"
#include "editor/source_patch.h"
#include "internal/base/text.h"

namespace vf {

engine::Layout defaultVisualLayout() {
  return engine::Layout{.Legend = "show", .Summary = "top", .Stats = "bottom", .Actions = "hover", .Title = "hide"};
}

engine::Layout layoutOfFlags(const visualEditor& v) {
  engine::Layout l = defaultVisualLayout();
  if (v.layoutTitle == 1) l.Title = "show";
  if (v.layoutSummary == 1) l.Summary = "hide";
  if (v.layoutActions == 1) l.Actions = "always";
  if (v.layoutLegend == 1) l.Legend = "hide";
  if (v.layoutStats == 1) l.Stats = "hide";
  return l;
}

void setLayoutFlags(visualEditor& v, const engine::Layout& l) {
  v.layoutTitle = l.Title == "show";
  v.layoutSummary = l.Summary == "hide";
  v.layoutActions = l.Actions == "always";
  v.layoutLegend = l.Legend == "hide";
  v.layoutStats = l.Stats == "hide";
}

void syncVisualFromDraft(app& a) {
  visualEditor& v = a.visual;
  if (a.draft.Source == v.sourceSig) return;
  v.sourceSig = a.draft.Source;
  if (std::optional<visualConfig> cfg = parseVisualConfig(a.draft.Source)) {
    v.metaIcon = cfg->Icon;
    v.metaMenubar = cfg->Menubar;
    v.metaPlat = cfg->Platform == "mobile" ? 2 : cfg->Platform == "desktop" ? 1 : 0;
    setLayoutFlags(v, cfg->Layout);
    v.cfg = std::move(cfg);
    return;
  }
  v.cfg.reset();
  auto [meta, err] = a.metaOf(a.draft);
  // On an error the previous meta values stay, so they do not flicker while someone is typing.
  if (!err) {
    v.metaIcon = meta.Icon;
    v.metaMenubar = meta.Menubar;
    v.metaPlat = 0;
    // Only a single listed platform selects one; a list of two leaves 0.
    if (meta.Platforms && meta.Platforms->size() == 1) {
      if ((*meta.Platforms)[0] == "desktop") v.metaPlat = 1;
      if ((*meta.Platforms)[0] == "mobile") v.metaPlat = 2;
    }
  }
  setLayoutFlags(v, parseLayoutFromSource(a.draft.Source));
}

void applyVisualConfig(app& a) {
  visualEditor& v = a.visual;
  if (!v.cfg) return;
  visualConfig c = *v.cfg;
  // The flags win over the record's layout, and fields without a flag return to their defaults.
  c.Layout = layoutOfFlags(v);
  if (!text::TrimSpace(c.Name).empty()) a.draft.Name = c.Name;
  else c.Name = a.draft.Name;
  a.draft.Source = renderVisualScript(c);
  v.sourceSig = a.draft.Source;
  v.metaMenubar = c.Menubar;
  v.cfg = std::move(c);
  a.invalidate("draft");
}

draftWidget draftWidgetType(app& a) {
  if (a.visual.cfg) return {a.visual.cfg->Type, false};
  auto [meta, err] = a.metaOf(a.draft);
  if (err) return {};
  auto [idx, values] = a.viewOf("draft", meta.Dims);
  auto it = a.runs.find(a.runKeyOf("draft", values, a.draft, meta));
  // A missing, running or failed preview gives no type rather than a stale one.
  if (it == a.runs.end() || it->second.loading || it->second.err) return {};
  const engine::Result& r = it->second.res;
  draftWidget w{.hasStats = !r.Stats.empty()};
  if (r.ProgressBar) {
    w.type = "progressBar";
  } else if (r.Chart) {
    w.type = r.Chart->Type.empty() ? "line" : r.Chart->Type == "progress" ? "progressBar" : r.Chart->Type;
  }
  return w;
}

void resetVisualEditor(visualEditor& v, bool newDraft) {
  // With the signature empty, any non-empty source counts as changed.
  v.sourceSig.clear();
  v.iconOpen = false;
  v.layoutOpen = false;
  v.advOpen = false;
  v.tab = 0;
  v.previewSize = 0;
  v.tplOpen = newDraft;
}

}  // namespace vf

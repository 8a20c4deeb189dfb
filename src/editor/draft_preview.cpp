/*
 * Draws the editor's draft as a card, as a menu bar item or as both, at the size picked in the
 * header. previewContent reads the draft's meta, settles the size and one option per dimension,
 * asks a.ensure for the run of those values and hands its state to cardPreview and menubarPreview.
 * If the meta fails, it shows the error under the header and requests no run. The size, options
 * and selected point live in the app, so they last between frames and are corrected in place
 * before use.
 */
#include "editor/draft_preview.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/components.h"
#include "home/card.h"
#include "home/card_menu.h"
#include "home/card_pager.h"
#include "home/full/info_block.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/bar_render.h"
#include "menubar/script_menu_card.h"
#include "menubar/script_tray.h"
#include "menubar/tray_preview.h"
#include "render/chart.h"
#include "render/stats.h"

namespace vf {

namespace {

// Chart types whose headline carries the change chip of the series.
bool heroChartType(std::string_view t) {
  return t.empty() || t == "dot" || t == "line" || t == "combo" || t == "candle" || t == "panels";
}

// The card of the draft's run: size class S, item limit L, body height H.
void cardPreview(ui::Frame& f, app& a, const runState& st, int S, int L, float H) {
  const palette p = pal(f);
  const ui::Theme& t = f.Theme();
  // Loading and failed runs end the card here, before anything reads the result, so no lines or
  // logs show for them either.
  if (st.loading) {
    ui::Text(f, tr("运行中…"), {.key = "preview-running", .size = t.sizeBody, .color = p.muted});
    return;
  }
  if (st.err) {
    ui::Text(f, st.err->Message(), {.key = "preview-error", .size = t.sizeSmall, .color = p.up});
    return;
  }
  const engine::Result& R = st.res;
  // The card's display options, as the visual editor has just written them.
  const engine::Layout lay = layoutOf(R);
  const engine::Chart* ch = R.Chart ? &*R.Chart : nullptr;
  const bool progress = R.ProgressBar || (ch && (ch->Type == "progress" || ch->Type == "progressBar"));
  // Starts at -1, no selection, the first time only; later frames keep what was chosen. The detail
  // below turns a negative value into nullopt.
  int& sel = a.home.sels.try_emplace("draft", -1).first->second;
  if (ch && ch->Type == "calendar") {
    ui::Column cal(f, {.key = "preview-calendar", .width = 280});
    calendarPreview(a, f, &sel, 280);
  } else {
    const resolvedComponent rc = resolveComponent("", R);
    // When isSelfHeroResult holds, the title, headline and sub line are left out here and the body
    // is left to the view.
    if (!isSelfHeroResult(rc.view.get(), S, R)) {
      if (!R.Title.empty()) ui::Text(f, R.Title, {.size = t.sizeSmall, .color = p.muted});
      const bool heroChart = !progress && ch && heroChartType(ch->Type);
      // Either part is enough for the row: a "line" chart with an empty Big still gets its change
      // chip, while a Big over a "bar" chart shows without one. A progress result never gets the
      // chip, even if its chart type is empty.
      if (!R.Big.empty() || heroChart) {
        ui::Row hero(f, {.key = "preview-hero", .gap = 10, .align = ui::Align::Center});
        ui::Text(f, R.Big, {.size = 36, .weight = 300, .tabular = true, .letterSpacing = -1.5f, .singleLine = true})
            .MinWidth(0);
        if (heroChart) {
          const render::seriesSummary sum = render::summarize(ch);
          if (sum.ok) deltaChip(f, sum.change, sum.changePct).Shrink(0);
        }
      }
      if (!R.Sub.empty() && lay.Summary != "hide") ui::Text(f, R.Sub, {.size = t.sizeSmall, .color = p.muted});
    }
    if (rc.view) {
      // The view may draw a result derived from R, so the detail and legend read the chart from
      // shown to match it. Stats, pager and actions still come from R.
      const engine::Result& shown = rc.result(R);
      // Seconds with the fraction kept: the division is done in double, so 1500 ms becomes 1.5.
      const double now =
          double(std::chrono::duration_cast<std::chrono::milliseconds>(a.clock.Now().time_since_epoch()).count()) /
          1000;
      const ComponentRenderReq req{.App = &a, .Script = &a.draft, .Result = &shown, .Style = rc.style, .Size = S,
                                   .Width = 332, .Height = H, .Limit = L, .Selected = &sel, .Now = now};
      rc.view->RenderCard(f, req);
      // Only the large card passes S = 2, so the medium card and the card in the combined preview
      // have neither detail nor legend.
      if (S > 1 && rc.view->Spec().Capabilities.HasDetail)
        render::Detail(f, shown.Chart ? &*shown.Chart : nullptr, sel >= 0 ? std::optional<int>(sel) : std::nullopt,
                       a.mainWindow.mobile ? render::Platform::Mobile : render::Platform::Desktop);
      if (S > 1 && lay.Legend != "hide" && rc.view->Spec().Capabilities.Plot && shown.Chart)
        render::legendRow(f, &*shown.Chart);
    }
    if (lay.Stats != "hide") cardStats(f, R.Stats);
    if (R.Pager) renderCardPager(f, a, p, a.draft, *R.Pager);
    if (!R.Actions.empty()) renderCardActions(f, a, R.Actions, nullptr, R.Pager ? &*R.Pager : nullptr, p, a.draft);
  }
  // Outside the branch above, so a calendar shows its lines and logs too.
  for (const std::string& line : R.Lines) ui::Text(f, line, {.size = t.sizeCaption, .color = p.muted});
  for (const std::string& line : R.Logs) ui::Text(f, "log: " + line, {.size = t.sizeCaption, .color = p.muted});
}

// The draft as a tray item: the strip, the theme switch, the tray card and,
// with entries, the menu it would offer.
void menubarPreview(ui::Frame& f, app& a, const runState& st, const engine::Meta& meta, bool entries) {
  const palette p = pal(f);
  const scriptMenuBarView v = resolveScriptMenuBar(a.draft, &st);
  // The run's icon wins over the declared one, which stands in while the result has none.
  renderTrayPreviewBar(f, !st.res.Icon.empty() ? st.res.Icon : meta.Icon, v.title, v.tooltip, v.degraded,
                       v.refreshSec, p);
  {
    ui::Row r(f, {.key = "preview-theme", .fillWidth = true, .align = ui::Align::Center});
    ui::Spacer(f);
    barThemeSwitcher(f, a, p);
  }
  {
    ui::Row r(f, {.key = "preview-tray-card", .fillWidth = true, .padding = {4, 0}, .justify = ui::Align::Center});
    renderScriptMenuCard(f, a, st, false, a.draft, meta, barThemeFor(f, a.menubar.page.barPreviewTheme));
  }
  if (entries) renderMenuEntriesPreview(f, v.menu, p);
}

void styleLabel(ui::Frame& f, std::string_view text) {
  ui::Text(f, text, {.size = f.Theme().sizeCaption, .weight = 600, .color = pal(f).muted});
}

}  // namespace

void previewContent(ui::Frame& f, app& a, bool compact) {
  (void)compact;
  const palette p = pal(f);
  store::Script& d = a.draft;
  const auto [meta, err] = a.metaOf(d);
  // The menu panel sizes only for a script that compiles and declares a
  // menu; a size no longer offered falls back to the medium card.
  const bool menubar = !err && meta.Menubar;
  int64_t& size = a.visual.previewSize;
  // Writes through the reference, so the stored choice changes too: a 3 kept from a script that
  // had a menu becomes 0 once the menu is gone or the meta fails. This has to come before
  // segmented, which then offers two options only.
  if (size < 0 || size > 3 || (size >= 2 && !menubar)) size = 0;
  {
    // Four sizes in English need more than a narrow pane: they wrap under the title.
    ui::Row head(f, {.key = "preview-head", .fillWidth = true, .gap = 8, .align = ui::Align::Center, .wrap = true});
    sectionTitle(f, tr("预览")).Shrink(0);
    ui::Spacer(f);
    std::vector<std::string> sizes{tr("中卡"), tr("大卡")};
    if (menubar) sizes.insert(sizes.end(), {tr("菜单面板"), tr("双览")});
    segmented(f, "preview-size", size, sizes);
  }
  if (err) {
    ui::Text(f, err->Message(), {.key = "preview-error", .size = f.Theme().sizeSmall, .color = p.up});
    return;
  }
  // one chosen option per dimension; a list of another length starts over
  std::vector<int64_t>& idx = a.dims["draft"];
  if (idx.size() != meta.Dims.size()) idx.assign(meta.Dims.size(), 0);
  std::map<std::string, double> values;
  for (size_t i = 0; i < meta.Dims.size(); i++) {
    const engine::Dim& dim = meta.Dims[i];
    // A dimension without options adds no value, but keeps its slot in idx so that the positions
    // still match meta.Dims.
    if (dim.Options.empty()) continue;
    // An edit can shorten the option list without changing the number of dimensions: a stored
    // index of 4 with three options left falls back to 0.
    if (idx[i] < 0 || size_t(idx[i]) >= dim.Options.size()) idx[i] = 0;
    values[dim.Key] = dim.Options[size_t(idx[i])].Value;
  }
  // Needs the corrected indexes, since values is part of the run key. dimRow comes after it, so a
  // change it makes to idx reaches the run in the next frame.
  const runState& st = a.ensure(a.runKeyOf("draft", values, d, meta), values, d);
  dimRow(f, idx, meta.Dims);
  varRow(f, a, d, meta);
  // Sizes follow the order of the header's options: 0 is the medium card, 1 the large one, 2 the
  // menu panel and 3 both. The combined preview draws its two halves from the same run state and
  // leaves out the menu entries.
  switch (size) {
    case 1:
      cardPreview(f, a, st, 2, 0, 185);
      break;
    case 2:
      menubarPreview(f, a, st, meta, true);
      break;
    case 3:
      styleLabel(f, tr("首页卡片样式"));
      cardPreview(f, a, st, 1, 3, 110);
      ui::Box(f, {.key = "preview-rule", .height = 1, .shrink = 0, .fillWidth = true, .background = p.hairline});
      styleLabel(f, tr("菜单栏样式"));
      menubarPreview(f, a, st, meta, false);
      break;
    default:
      cardPreview(f, a, st, 1, 3, 120);
  }
}

}  // namespace vf

/*
 * Draws the full page of one script. fullView fetches the script and its run state, condenses the
 * result into pageFacts once per frame, and then draws a loading card, an error, a calendar, or
 * the body of the chosen mode: visual, table or raw. The drawing helpers take their decisions from
 * those facts rather than working them out again. The selected and the pinned point live in the
 * app's maps and are passed down by reference, so a change made by a key, the chart or a button is
 * still there in the next frame.
 */
#include "home/full/full_view.h"

#include <algorithm>

#include "app/app.h"
#include "app/components.h"
#include "app/refresh_controls.h"
#include "home/card.h"
#include "home/card_menu.h"
#include "home/full/info_block.h"
#include "home/full/inspect.h"
#include "home/full/modes.h"
#include "home/quick_entry.h"
#include "internal/base/format.h"
#include "internal/caps/caps.h"
#include "internal/engine/extract_table.h"
#include "internal/engine/widgets.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/number_ticks.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/chart.h"
#include "render/kinds.h"
#include "render/stats.h"
#include "tables/table_widget.h"

namespace vf {

// A single shared object whose functions may be unset, so each use on this page tests carousel or
// gallery before calling it.
fullImageViews& imageViews() {
  static fullImageViews v;
  return v;
}

// The large size leaves 340 of the window for the rest of the page but never goes below the normal
// height: a window of 900 gives 560, one of 600 stays at 340. Compact pages ignore the switch.
float fullChartHeight(app& a, bool compact, bool plotted) {
  if (compact) return 300;
  float h = 340;
  if (a.full.big && plotted) h = std::max(340.f, a.mainWindow.height - 340);
  return h;
}

// Takes off the card padding on both sides, 14 or 20, which must match the padding of the cards
// the chart is drawn in. A content width of 800 leaves 760 on a wide page.
float fullChartWidth(app& a, bool compact) {
  return std::max(0.f, contentW(a.mainWindow.width, compact, a.set.SidebarCollapsed) - 2 * (compact ? 14.f : 20.f));
}

namespace {

bool isCalendar(const engine::Result& r) { return r.Chart && r.Chart->Type == "calendar"; }

bool isProgress(const engine::Result& shown) {
  if (shown.ProgressBar) return true;
  return shown.Chart && (shown.Chart->Type == "progress" || shown.Chart->Type == "progressBar");
}

int localImages(const engine::Result& r) {
  return int(std::count_if(r.Images.begin(), r.Images.end(), [](const engine::Image& i) { return !i.Local.empty(); }));
}

// Declared ahead because headActions calls it before its definition.
void shareScript(app& a, const store::Script& s);

// What one frame of the page knows about the result.
struct pageFacts {
  resolvedComponent rc;
  engine::Result shown;  // adapted, hidden series taken out
  engine::WidgetCapabilities caps;
  // calendar is judged on the result as given, progress on the adapted one, so a chosen component
  // can turn a result into a progress display.
  bool calendar = false, progress = false, imageOnly = false, plotted = false, tableAvail = false;
  std::optional<engine::TableSpec> table;
  // The mode as stored; fullView passes it through effectiveFullMode before choosing the body.
  int mode = 0;
};

// The order matters: the component is resolved first, then the result adapted to it, then hidden
// series removed, and the flags are read from that. The lookups use find, so a script without
// stored choices gets no map entries here.
pageFacts factsOf(app& a, const std::string& id, const engine::Result& res) {
  pageFacts p;
  auto st = a.styles.find(id);
  p.rc = resolveComponent(st == a.styles.end() ? "" : st->second, res);
  p.shown = p.rc.result(res);
  if (p.rc.view) p.caps = p.rc.view->Spec().Capabilities;
  if (p.caps.Plot && p.shown.Chart) {
    auto h = a.full.hiddenSeries.find(id);
    if (h != a.full.hiddenSeries.end()) p.shown.Chart = withoutHidden(*p.shown.Chart, h->second);
  }
  p.calendar = isCalendar(res);
  p.progress = isProgress(p.shown);
  // A result that has a chart or shows progress keeps the visual page, and its pictures go to
  // imageStrip instead.
  p.imageOnly = localImages(res) > 0 && !p.progress && !res.Chart;
  p.plotted = p.caps.Plot && !p.progress;
  // A calendar or a chart that already is a table gets no extracted table, which leaves tableAvail
  // false for it.
  if (!p.calendar && !(res.Chart && res.Chart->Type == "table")) p.table = engine::ExtractTable(currentLang(), res);
  p.tableAvail = p.table.has_value();
  auto m = a.full.modes.find(id);
  p.mode = m == a.full.modes.end() ? 0 : m->second;
  return p;
}

void linesCard(ui::Frame& f, const engine::Result& r) {
  if (r.Lines.empty() && r.Logs.empty()) return;
  const palette p = pal(f);
  skinCard card(f, {.key = "lines", .padding = 16, .gap = 4});
  for (const std::string& l : r.Lines) ui::Text(f, l, {.size = f.Theme().sizeMeta});
  for (const std::string& l : r.Logs) ui::Text(f, "log: " + l, {.size = f.Theme().sizeCaption, .color = p.muted});
}

// The first source that has something wins: the result's own stats, then the view's tiles, then
// tiles for the chart kind, and last a plain summary of the series. Progress results stop before
// the chart-based ones.
void tiles(ui::Frame& f, app& a, bool compact, const pageFacts& pf) {
  const render::pageInfo page{contentW(a.mainWindow.width, compact, a.set.SidebarCollapsed), compact};
  if (!pf.shown.Stats.empty()) {
    render::statsTiles(f, page, pf.shown.Stats);
    return;
  }
  if (pf.rc.view && pf.rc.view->SummaryTiles(a, f, pf.shown)) return;
  if (pf.progress) return;
  const engine::Chart* c = pf.shown.Chart ? &*pf.shown.Chart : nullptr;
  if (!render::kindTiles(f, c, page)) render::statTiles(f, page, render::summarize(c));
}

void heroRow(ui::Frame& f, const store::Script& s, const engine::Meta& meta, const engine::Result& res,
             const pageFacts& pf, int& sel) {
  const palette p = pal(f);
  ui::Row row(f, {.key = "hero", .fillWidth = true, .gap = 14, .align = ui::Align::Center});
  {
    ui::Column col(f, {.minWidth = 0, .grow = 1, .gap = 4});
    // The title stands in when there is neither a big value nor a plot. As visualCard shows the
    // hero just for a big value, a sub line or a plot, that case always comes with a sub line.
    if (!res.Big.empty() || pf.plotted) {
      ui::Text(f, tickText(f, "hero:" + s.ID, heroText(&sel, pf.shown)),
               {.size = 46, .weight = 300, .tabular = true, .letterSpacing = -2, .noWrap = true});
    } else if (!res.Title.empty()) {
      ui::Text(f, res.Title, {.size = f.Theme().sizeSection, .weight = 650, .noWrap = true});
    }
    ui::Row line(f, {.key = "hero-sub", .gap = 8, .align = ui::Align::Center});
    const engine::Chart* c = pf.shown.Chart ? &*pf.shown.Chart : nullptr;
    // Results that bring their own stats get no computed change chip.
    if (pf.plotted && res.Stats.empty()) {
      if (const render::seriesSummary sum = render::summarize(c); sum.ok) deltaChip(f, sum.change, sum.changePct).Shrink(0);
    }
    // While a point is selected its details take the place of the sub line, which returns when the
    // index is -1.
    if (const int i = pf.plotted ? hoveredIndex(c, &sel) : -1; i >= 0) {
      detailRow(f, *c, i);
    } else if (!res.Sub.empty()) {
      ui::Text(f, res.Sub, {.size = f.Theme().sizeMeta, .color = p.muted}).MinWidth(0);
    }
  }
  const std::string ic = !res.Icon.empty() ? res.Icon : meta.Icon;
  ui::Icon(f, icon(ic), {.size = 42, .color = accentFor(p.dark, res, p.accent)});
}

void pickers(ui::Frame& f, app& a, const store::Script& s, const engine::Meta& meta, const engine::Result& res,
             const pageFacts& pf, bool compact, bool heroShown) {
  const engine::Chart* c = pf.shown.Chart ? &*pf.shown.Chart : nullptr;
  const std::string ct = c ? c->Type : "";
  const size_t chartStyles = pf.plotted ? render::stylesFor(c).size() : 0;
  const bool clock = ct == "clock";
  const bool matrix = !pf.plotted && !pf.progress && !clock &&
                      (ct == "donut" || ct == "gauge" || ct == "contrib" || ct == "progressRing");
  const std::vector<std::string> types = visualSwapOptions(res);
  // Leaves before drawing anything, so a page without choices shows neither the hairline nor an
  // empty row.
  if (!(chartStyles > 1 || pf.progress || clock || matrix || types.size() > 1 || !meta.Dims.empty() ||
        !meta.Vars.empty()))
    return;
  const palette p = pal(f);
  if (heroShown) ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = p.hairline});
  ui::Row row(f, {.key = "pickers", .gap = 18, .align = ui::Align::Center, .wrap = true});
  if (types.size() > 1) componentSwapPicker(f, a, s.ID, types, pf.rc.view ? pf.rc.view->Type() : "", compact);
  // At most one style picker is drawn. Several chart styles imply a plot, which excludes progress,
  // and matrix excludes both of those and the clock.
  if (chartStyles > 1) chartStylePicker(f, a, s.ID, *c, pf.rc.style, compact);
  else if (pf.progress) progressBarStylePicker(f, a, s.ID, pf.rc.style, pf.shown);
  else if (clock) clockStylePicker(f, a, s.ID, c->Clock ? &*c->Clock : nullptr, pf.rc.style);
  else if (matrix) matrixWidgetStylePicker(f, a, s.ID, *c, pf.rc.style);
  // The subscript creates the script's index list when it is missing, because dimRow binds its
  // pickers to that list and needs a lasting one.
  dimRow(f, a.dims[s.ID], meta.Dims);
  varRow(f, a, s, meta);
}

void visualCard(ui::Frame& f, app& a, const store::Script& s, const engine::Meta& meta, const engine::Result& res,
                const pageFacts& pf, bool compact, int& sel, int& pin) {
  const palette p = pal(f);
  skinCard card(f, {.key = "visual", .padding = compact ? 14.f : 20.f, .gap = 12});
  // A view that draws its own headline suppresses the page's, which would otherwise show the value
  // twice.
  const bool heroShown = !isSelfHeroResult(pf.rc.view.get(), -1, pf.shown) &&
                         (!res.Big.empty() || !res.Sub.empty() || pf.plotted);
  if (heroShown) heroRow(f, s, meta, res, pf, sel);
  if (!a.status.empty()) ui::Text(f, a.status, {.size = f.Theme().sizeCaption, .color = p.accent});
  pickers(f, a, s, meta, res, pf, compact, heroShown);
  if (pf.rc.view) {
    // Seconds with the milliseconds kept as a fraction: 1500 ms becomes 1.5.
    const double now =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(a.clock.Now().time_since_epoch()).count()) /
        1000;
    // The request holds pointers into this frame's data and the selection cells, so it must not be
    // kept after RenderFull. Legend is off because the page draws its own interactive one further
    // down.
    ComponentRenderReq req{.App = &a, .Script = &s, .Result = &pf.shown, .Style = pf.rc.style, .Size = -1,
                           .Width = fullChartWidth(a, compact),
                           .Height = fullChartHeight(a, compact, pf.plotted), .Limit = 0, .Selected = &sel,
                           .Pinned = &pin, .Now = now, .Legend = false, .Full = true};
    pf.rc.view->RenderFull(f, req);
    const engine::Chart* c = pf.shown.Chart ? &*pf.shown.Chart : nullptr;
    if (pf.caps.HasDetail) {
      ui::Row row(f, {.key = "detail-row", .gap = 10, .align = ui::Align::Center, .wrap = true});
      render::Detail(f, c, sel >= 0 ? std::optional<int>(sel) : std::nullopt,
                     caps::Platform() == "mobile" ? render::Platform::Mobile : render::Platform::Desktop,
                     /*apart=*/true);
      if (pf.plotted) {
        if (pin >= 0) {
          // Both are reset: clearing the pin alone would leave the same point selected.
          if (btn(f, "unpin:" + s.ID, tr("取消固定")).clicked) pin = sel = -1;
        } else if (!compact && pointCount(c) > 1) {
          ui::Text(f, tr("←/→ 逐点查看 · 点击固定"), {.size = f.Theme().sizeCaption, .color = p.faint});
        }
      }
    }
    // Counts the series of the result as given. Counting those still shown would remove the legend
    // once hiding left a single series, and with it the way to bring the others back.
    if (pf.plotted && res.Chart && res.Chart->Series.size() > 1) {
      // The legend gets the chart from before the hiding, so hidden series keep their entries.
      const engine::Chart* given = pf.rc.adapted && pf.rc.adapted->Chart ? &*pf.rc.adapted->Chart : &*res.Chart;
      interactiveLegendRow(f, a, s.ID, given);
    }
  }
  if (!meta.Inputs.empty()) {
    ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = p.hairline});
    ui::Column col(f, {.key = "inputs", .maxWidth = 420, .gap = 8});
    for (const engine::ManualInput& in : meta.Inputs)
      quickEntryWidth(f, a, s.ID, 0, in.Metric, in.Label, in.Unit, in.Step);
  }
}

void imageStrip(ui::Frame& f, app& a, const store::Script& s, const engine::Result& res, bool compact) {
  if (localImages(res) == 0) return;
  skinCard card(f, {.key = "images", .padding = compact ? 14.f : 20.f, .gap = 12});
  if (imageViews().carousel) imageViews().carousel(f, a, s, res.Images, fullChartWidth(a, compact), 360);
  ui::Row row(f, {.gap = 8, .align = ui::Align::Center});
  ui::Spacer(f);
  // Clearing waits until the frame is finished, as this frame still draws from the result. The
  // script is captured by copy because the caller's object is gone by then.
  if (btn(f, "clear-images", tr("清空图片历史")).clicked) f.AfterFrame([&a, s](ui::Frame&) { a.clearImages(s); });
}

// A calendar offers just editing. Compact pages use icon buttons and wide ones text, and sharing
// appears on compact mobile pages for scripts that are not tables.
void headActions(ui::Frame& f, app& a, const store::Script& s, const pageFacts& pf, bool compact, bool calendar) {
  auto edit = [&] {
    const bool clicked = compact ? ghostIconBtn(f, "edit", icon("pencil-line"), tr("编辑"), {.size = 28}).clicked
                                 : btn(f, "edit", tr("编辑")).clicked;
    if (clicked) a.goTo("/edit/" + s.ID);
  };
  if (calendar) {
    edit();
    return;
  }
  if (compact) {
    refreshButton(f, a, true, s);
    resetIcon(f, a, s);
    if (caps::Platform() == "mobile" && s.Kind != "table" &&
        ghostIconBtn(f, "share", icon("share-2"), tr("分享"), {.size = 28}).clicked)
      shareScript(a, s);
    edit();
    return;
  }
  // The size switch affects just a plotted chart in visual mode, so it is hidden elsewhere.
  if (pf.plotted && pf.mode == 0) {
    ui::Row big(f, {.key = "big", .gap = 8, .align = ui::Align::Center});
    {
      ui::Row lbl(f, {.key = "big-label", .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      ui::Text(f, tr("大图"), {.size = f.Theme().sizeMeta, .noWrap = true});
      // A click on the label flips the same flag that the switch beside it shows.
      if (lbl.Clicked()) a.full.big = !a.full.big;
    }
    sw(f, "big-switch", a.full.big).el.AccessName(tr("大图"));
  }
  refreshTextButton(f, a, s.ID, [&a, s] { a.refreshScript(s); });
  resetButton(f, a, s);
  edit();
}

void shareScript(app& a, const store::Script& s) { shareCardScript(a, s); }

}  // namespace

void fullView(ui::Frame& f, app& a, const std::string& id, bool compact) {
  // An unknown id ends here with a bare heading, before any selection or refresh state is created
  // for it.
  const auto found = a.store->Script(id);
  if (!found) {
    pageIn(f, compact, false, [&] {
      pageHead(f, &a.mainWindow.router, tr("没有这个脚本"), "", nullptr, f.Theme().sizeSubPageTitle);
    });
    return;
  }
  const store::Script s = *found;
  auto [meta, metaErr] = a.metaOf(s);
  runState failed;
  // a copy: the pickers and actions may drop the state mid-frame
  const runState st = scriptRunState(a, s, meta, metaErr, failed);
  // -1 means no point. try_emplace sets it on the first visit and leaves a later value alone; a
  // plain subscript would start at 0, the first point.
  int& sel = a.home.sels.try_emplace("full:" + id, -1).first->second;
  int& pin = a.full.pinnedSels.try_emplace(id, -1).first->second;
  // One indicator serves all the full pages, so moving to another script must not carry a running
  // one along.
  if (a.full.refreshID != id) {
    a.full.refreshID = id;
    a.full.fullRefresh.refreshing = false;
  }
  // Ends the pull indicator once neither source reports the script as refreshing. It runs at the
  // start of the frame and again right after a refresh is requested, so a request that starts
  // nothing does not leave it turning.
  const auto settleRefresh = [&] {
    if (a.full.fullRefresh.refreshing && !a.isRefreshing(id) && a.refreshStateOf(id).phase != refreshPhase::running)
      a.full.fullRefresh.refreshing = false;
  };
  settleRefresh();

  const bool ok = !st.err && !st.loading;
  const engine::Result& res = st.res;
  pageFacts pf = factsOf(a, id, res);

  // page keys step through the points; a focused text field keeps its keys
  if (ok && pf.mode == 0 && pf.caps.Plot) {
    const engine::Chart* adapted = pf.rc.result(res).Chart ? &*pf.rc.result(res).Chart : nullptr;
    // A key step pins the point as well, so it stays selected without the pointer over it.
    if (auto to = steppedIndex(f, sel, pointCount(adapted))) sel = pin = *to;
  }
  if (pf.plotted && pf.mode == 0 && pin >= 0) {
    const int n = pointCount(pf.shown.Chart ? &*pf.shown.Chart : nullptr);
    // A refresh may bring fewer points: pin 9 of 5 points moves to 4, and with no points it
    // becomes -1, which unpins. The selection then falls back to the pin when nothing else is
    // selected.
    if (pin >= n) pin = n - 1;
    if (sel < 0 && pin >= 0) sel = pin;
  }

  // The returns inside this lambda leave just the page body, so pulling to refresh still works
  // while loading and after an error.
  const ui::El page = pageIn(f, compact, true, [&] {
    std::string subtitle;
    // The title is left out when it would repeat the script's name, and a calendar gets no
    // subtitle.
    if (ok && !pf.calendar && res.Title != tr(s.Name)) {
      subtitle = pf.imageOnly ? trCount("共 %d 张", localImages(res)) : res.Title;
    }
    pageHead(f, &a.mainWindow.router, tr(s.Name), subtitle,
             [&] { headActions(f, a, s, pf, compact, ok && pf.calendar); }, f.Theme().sizeSubPageTitle);
    const palette p = pal(f);
    if (st.loading && !st.err) {
      skinCard card(f, {.key = "loading"});
      empty(f, "activity", tr("加载中…"), "");
      return;
    }
    // An error is shown even while loading is set, because the branch above asks for no error.
    if (st.err) {
      skinCard card(f, {.key = "error", .padding = 16});
      ui::Text(f, st.err->Message(), {.color = p.up});
      return;
    }
    if (pf.calendar) {
      // the calendar page of the renderers draws through the calendar view
      if (pf.rc.view) {
        skinCard card(f, {.key = "calendar", .padding = compact ? 14.f : 20.f});
        ComponentRenderReq req{.App = &a, .Script = &s, .Result = &pf.shown, .Size = -1,
                               .Width = fullChartWidth(a, compact), .Height = fullChartHeight(a, compact, false),
                               .Selected = &sel, .Full = true};
        pf.rc.view->RenderFull(f, req);
      }
      infoBlock(f, a, compact, s, meta);
      return;
    }
    if (!(pf.imageOnly && pf.mode == 0)) fullViewModeBar(f, a, id, pf.tableAvail, compact);
    // The table branch dereferences pf.table, so mode 1 may come out of this step only when a
    // table is available.
    const int mode = effectiveFullMode(pf.mode, pf.tableAvail);
    if (mode == 1) {
      skinCard card(f, {.key = "table", .padding = compact ? 14.f : 20.f, .gap = 12});
      // The dimension and variable pickers are repeated here because visualCard, which normally
      // draws them, is skipped in this mode.
      if (!meta.Dims.empty() || !meta.Vars.empty()) {
        ui::Row row(f, {.gap = 18, .align = ui::Align::Center, .wrap = true});
        dimRow(f, a.dims[s.ID], meta.Dims);
        varRow(f, a, s, meta);
      }
      tableWidgetViewWidth(f, a, "fullmode:" + id, &*pf.table, true, 0, fullChartWidth(a, compact));
    } else if (mode == 2) {
      rawInspectorCard(f, a, compact, s, meta, res);
    } else if (pf.imageOnly) {
      // Stats and lines still follow when no gallery is set.
      if (imageViews().gallery) imageViews().gallery(f, a, compact, s, res);
      if (!res.Stats.empty())
        render::statsTiles(f, {contentW(a.mainWindow.width, compact, a.set.SidebarCollapsed), compact}, res.Stats);
      linesCard(f, res);
    } else {
      visualCard(f, a, s, meta, res, pf, compact, sel, pin);
      // Pictures that come along with a chart or progress display are drawn here, below it.
      imageStrip(f, a, s, res, compact);
      tiles(f, a, compact, pf);
      linesCard(f, res);
    }
    infoBlock(f, a, compact, s, meta);
  });
  if (pullToRefresh(f, page, a.full.fullRefresh)) {
    a.refreshScript(s);
    settleRefresh();
  }
}

}  // namespace vf

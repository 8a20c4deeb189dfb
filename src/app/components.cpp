/*
 * Chooses and draws the view for a script's result, as a card, a full page or summary tiles. A
 * registry maps type names to views built from drawing functions; registerBuiltinComponents has to
 * fill it before resolveComponent can find one. resolveComponent derives the base type from the
 * result and, when the style asks for another view, has adaptResultForType reshape a copy, going
 * back to the base view if that fails. The drawing functions take a ComponentRenderReq and pass
 * selections, copied text and status messages back through its pointers. The registry is shared
 * state behind a reader-writer lock.
 */
#include "app/components.h"

#include <cmath>
#include <map>
#include <shared_mutex>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/engine/extract_table.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/tr.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "tables/table_widget.h"
#include "render/chart.h"
#include "render/bento.h"
#include "render/kinds.h"
#include "render/month_calendar.h"
#include "render/progress_bar.h"
#include "render/progress_ring.h"
#include "render/small_widgets.h"
#include "render/stats.h"

namespace vf {

namespace {

std::shared_mutex registryMu;  // guards registry
// std::less<> allows lookup by string_view without building a std::string.
std::map<std::string, componentPtr, std::less<>> registry;

// No decimals for a whole number, else two.
std::string trimNum(double v) {
  // The bound keeps the cast within int64_t, and infinity, which equals its own floor, fails it
  // too. So 3 gives "3", 2.5 gives "2.50", and NaN takes the decimal branch.
  if (v == std::floor(v) && std::abs(v) < 1e15) return format("%d", int64_t(v));
  return format("%.2f", v);
}

// One decimal, halves away from zero: 33.333 becomes 33.3.
double round1(double v) { return std::round(v * 10) / 10; }

}  // namespace

// ---- the view ----

ui::El ComponentView::RenderCard(ui::Frame& f, const ComponentRenderReq& r) const {
  // A view without a card function shows its full form on the card.
  return cardFn_ ? cardFn_(f, r) : RenderFull(f, r);
}

ui::El ComponentView::RenderFull(ui::Frame& f, const ComponentRenderReq& r) const {
  return fullFn_ ? fullFn_(f, r) : ui::Text(f, "");
}

const engine::WidgetSpec& ComponentView::Spec() const {
  // An unknown type gets this shared empty spec; being static, it keeps the returned reference
  // valid.
  static const engine::WidgetSpec none;
  const auto& specs = engine::WidgetSpecs();
  auto it = specs.find(typ_);
  return it != specs.end() ? it->second : none;
}

bool ComponentView::SummaryTiles(app& a, ui::Frame& f, const engine::Result& r) const {
  // False means the view has no tiles function, which differs from noTiles, where the view has one
  // that draws nothing and returns true.
  return tilesFn_ ? tilesFn_(a, f, r) : false;
}

// Registering a type again replaces its view. v must not be null, since its Type() is the key.
void registerComponent(componentPtr v) {
  std::unique_lock lock(registryMu);
  registry[v->Type()] = std::move(v);
}

// Returns a shared pointer copied under the lock, so the view stays alive for the caller even if
// the type is registered again meanwhile. An unknown type gives null.
componentPtr componentOf(std::string_view type) {
  std::shared_lock lock(registryMu);
  auto it = registry.find(type);
  return it != registry.end() ? it->second : nullptr;
}

// ---- resolving and adapting ----

std::string baseTypeOf(const engine::Result& r) {
  // A progress bar wins over a chart in the same result. An empty return means there is nothing to
  // draw as a component, and resolveComponent then returns without a view.
  if (r.ProgressBar) return "progressBar";
  if (!r.Chart) return "";
  if (r.Chart->Type.empty()) return "line";
  // Both spellings lead to one base type, so a chart of type "progress" uses the progressBar view.
  if (r.Chart->Type == "progress") return "progressBar";
  return r.Chart->Type;
}

// Splits a style into the requested view and the style left for it: "view:kv:compact" gives {"kv",
// "compact"}, "view:kv" gives {"kv", ""}, and a plain "gradient" gives {"", "gradient"}.
std::pair<std::string, std::string> parseViewOverride(std::string_view style) {
  if (style.size() < 5 || !style.starts_with("view:")) return {"", std::string(style)};
  const std::string_view rest = style.substr(5);
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return {std::string(rest), ""};
  return {std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

// The view may be null, either for a result without a base type or when the base type is not
// registered, so callers must check it. When adapted is set, that copy is what the view should
// draw instead of r.
resolvedComponent resolveComponent(std::string_view style, const engine::Result& r) {
  const std::string base = baseTypeOf(r);
  if (base.empty()) return {};
  auto [override, rest] = parseViewOverride(style);
  // The remaining style is kept even if the override fails, so the base view then receives it.
  resolvedComponent out{.style = rest};
  std::string name = base;
  if (!override.empty() && override != base) {
    if (auto adapted = adaptResultForType(override, r)) {
      name = override;
      out.adapted = std::move(adapted);
    }
  }
  if ((out.view = componentOf(name))) return out;
  // The requested type has no registered view. The reshaped data must go too, because the base
  // view expects the original shape.
  out.adapted.reset();
  out.view = componentOf(base);
  return out;
}

// Tells whether the view itself shows the main value. The order matters: a bento with a hero
// qualifies at every size, a clock or a single countdown at any size but 0, and the rest depend on
// the capability in the type's spec.
bool isSelfHeroResult(const ComponentView* v, int sizeClass, const engine::Result& r) {
  if (!r.Chart) return false;
  const engine::Chart& c = *r.Chart;
  if (c.Type == "bento" && c.Bento && c.Bento->Hero) return true;
  if (c.Type == "clock") return sizeClass != 0;
  if (c.Type == "countdown") return sizeClass != 0 && c.Countdown.size() == 1;
  if (!v || sizeClass == 0) return false;
  // A bento that gets this far has no hero, so the spec must not decide for it.
  if (c.Type == "bento" && c.Bento) return false;
  return v->Spec().Capabilities.SelfHero;
}

// Tries the progress bar, then the chart's progress list, then a gauge, which becomes one item. A
// gauge without a positive limit is skipped because it has no maximum to measure against.
std::vector<engine::Progress> extractProgressItems(const engine::Result& r) {
  if (r.ProgressBar && !r.ProgressBar->Items.empty()) return r.ProgressBar->Items;
  if (!r.Chart) return {};
  if (!r.Chart->Progress.empty()) return r.Chart->Progress;
  if (r.Chart->Gauge && r.Chart->Gauge->Limit > 0) {
    const engine::Gauge& g = *r.Chart->Gauge;
    return {{.Name = g.Label.empty() ? tr("额度") : g.Label, .Value = g.Used, .Max = g.Limit, .Unit = g.Unit}};
  }
  return {};
}

namespace {

// Turns the first kind of data found in the chart into label and value rows, so the order of the
// checks decides when a chart holds several. nullopt means no kind matched; a set but empty list
// is also possible, for instance from a table with two columns and no rows.
std::optional<std::vector<engine::KVItem>> kvItemsOf(const engine::Chart& c) {
  std::vector<engine::KVItem> items;
  if (!c.KV.empty()) return c.KV;
  if (!c.Slices.empty()) {
    double total = 0;
    // Negative values stay out of the total, so they cannot distort the shares of the others.
    // Slices of 1, 1 and 2 get 25%, 25% and 50%; a slice at or below zero still gets a row,
    // without a badge.
    for (const engine::Slice& s : c.Slices) total += s.Value > 0 ? s.Value : 0;
    for (const engine::Slice& s : c.Slices) {
      std::string badge;
      if (total > 0 && s.Value > 0) badge = format("%.0f%%", std::round(s.Value / total * 100));
      items.push_back({.Label = s.Name, .Value = trimNum(s.Value) + s.Unit, .Badge = badge, .Color = s.Color});
    }
    return items;
  }
  if (!c.Checklist.empty()) {
    for (const engine::CheckItem& i : c.Checklist)
      items.push_back({.Label = i.Label, .Value = i.Done ? tr("已完成") : tr("未完成"), .Sub = i.Note,
                       .Badge = i.Badge, .Status = i.Done ? "ok" : "warn", .Color = i.Color});
    return items;
  }
  if (!c.Countdown.empty()) {
    for (const engine::CountdownItem& i : c.Countdown)
      items.push_back({.Label = i.Label, .Value = i.Target, .Sub = i.Note, .Color = i.Color});
    return items;
  }
  if (c.Type == "barh" && !c.Series.empty()) {
    const auto& pts = c.Series.front().Points;
    for (size_t i = 0; i < pts.size(); ++i) {
      // Missing or empty labels are numbered from 1, so the first point becomes "#1".
      const std::string label = i < c.Labels.size() && !c.Labels[i].empty() ? c.Labels[i] : format("#%d", i + 1);
      items.push_back({.Label = label, .Value = trimNum(pts[i])});
    }
    return items;
  }
  if (c.Table && c.Table->Columns.size() >= 2) {
    for (const auto& row : c.Table->Rows) {
      engine::KVItem it{.Label = row.empty() ? "" : row[0], .Value = row.size() > 1 ? row[1] : ""};
      // Cells after the second are joined into the sub line: a row of a, 1, x, y has label a,
      // value 1 and sub "x · y". Short rows leave the absent parts empty.
      for (size_t i = 2; i < row.size(); ++i) it.Sub += (i > 2 ? " · " : "") + row[i];
      items.push_back(std::move(it));
    }
    return items;
  }
  // Hero, probes, pills and cells are appended in turn to one list. A bento with none of them
  // falls through to nullopt.
  if (c.Bento) {
    const engine::BentoSpec& b = *c.Bento;
    if (b.Hero)
      items.push_back({.Label = b.Hero->Label.empty() ? "IP" : b.Hero->Label, .Value = b.Hero->Value,
                       .Sub = b.Hero->Location, .Badge = b.Hero->Meta});
    if (b.Probes) {
      for (const engine::BentoProbe& p : b.Probes->Items) {
        std::string value = p.Text;
        // A negative latency stands for a timeout; text supplied by the probe takes precedence
        // over both forms.
        if (value.empty()) value = p.Latency < 0 ? tr("超时") : format("%dms", p.Latency);
        // The worse of latency and reported status wins: 450 ms is "warn" even if the probe says
        // ok, and a negative latency is "err" whatever its text says.
        const std::string status = p.Latency < 0 || p.Status == "err"                                   ? "err"
                                   : p.Latency >= 400 || p.Status == "warn" || p.Status == "slow" ? "warn"
                                                                                                  : "ok";
        items.push_back({.Label = p.Name, .Value = value, .Badge = p.Tag, .Status = status});
      }
    }
    if (b.Pills) {
      for (const engine::BentoPill& p : b.Pills->Items) {
        std::string flag = p.Flag;
        // The cast is needed because toupper is undefined for negative char values.
        for (char& ch : flag) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        items.push_back({.Label = flag, .Value = p.Value, .Sub = p.Sub, .Badge = p.Badge});
      }
    }
    for (const engine::BentoCell& cell : b.Cells)
      items.push_back({.Label = cell.Title, .Value = cell.Value, .Sub = cell.Sub, .Badge = cell.Badge,
                       .Status = cell.Status, .Color = cell.Color});
    if (!items.empty()) return items;
  }
  return std::nullopt;
}

}  // namespace

// Works on a copy and leaves r as it was. nullopt means the data cannot fill the target view, and
// resolveComponent then keeps the base view.
std::optional<engine::Result> adaptResultForType(std::string_view target, const engine::Result& r) {
  const std::string base = baseTypeOf(r);
  if (target.empty() || target == base) return r;
  engine::Result out = r;
  // Replaces the copy's chart with an empty one and drops its progress bar, which would otherwise
  // still win in baseTypeOf. Fields outside these two, such as the title, survive. The old chart
  // data is gone from out afterwards, so the branches read from r or from values gathered
  // beforehand.
  auto newChart = [&](std::string type) {
    out.Chart = engine::Chart{.Type = std::move(type)};
    out.ProgressBar.reset();
    return &*out.Chart;
  };
  if (target == "line" || target == "dot") {
    if (!r.Chart || r.Chart->Series.empty()) return std::nullopt;
    out.Chart->Type = std::string(target);
    return out;
  }
  if (target == "barh") {
    // Progress data comes first since it converts to percentages; slices and then series are tried
    // when there is none.
    if (auto items = extractProgressItems(r); !items.empty()) {
      engine::Chart* c = newChart("barh");
      engine::Series s{.Name = tr("完成度") + " (%)"};
      for (const engine::Progress& p : items) {
        // A value of 1 with a maximum of 3 becomes 33.3. Without a positive maximum the value is
        // taken as it is, and nothing caps results above 100.
        double v = p.Max > 0 ? p.Value / p.Max * 100 : p.Value;
        // Written as a negation so that NaN becomes 0 along with negative numbers.
        if (!(v >= 0)) v = 0;
        c->Labels.push_back(p.Name);
        s.Points.push_back(round1(v));
      }
      c->Series.push_back(std::move(s));
      return out;
    }
    if (r.Chart && !r.Chart->Slices.empty()) {
      const std::vector<engine::Slice> slices = r.Chart->Slices;
      engine::Chart* c = newChart("barh");
      engine::Series s{.Name = r.Title};
      for (const engine::Slice& sl : slices) {
        c->Labels.push_back(sl.Name);
        s.Points.push_back(sl.Value);
      }
      c->Series.push_back(std::move(s));
      return out;
    }
    if (r.Chart && !r.Chart->Series.empty()) {
      // Series data already fits, so the type changes and labels and points stay.
      out.Chart->Type = "barh";
      return out;
    }
    return std::nullopt;
  }
  if (target == "donut") {
    if (!r.Chart) return std::nullopt;
    if (!r.Chart->Slices.empty()) return r;
    if (r.Chart->Series.empty()) return std::nullopt;
    std::vector<engine::Slice> slices;
    const auto& pts = r.Chart->Series.front().Points;
    for (size_t i = 0; i < pts.size(); ++i) {
      // Zero, negative and NaN points have no share of a ring. Numbering follows the original
      // position: if the second of three unlabeled points is dropped, the rest are "#1" and "#3".
      if (!(pts[i] > 0)) continue;
      const auto& labels = r.Chart->Labels;
      slices.push_back({.Name = i < labels.size() && !labels[i].empty() ? labels[i] : format("#%d", i + 1),
                        .Value = pts[i]});
    }
    if (slices.empty()) return std::nullopt;
    newChart("donut")->Slices = std::move(slices);
    return out;
  }
  if (target == "table") {
    auto t = engine::ExtractTable(currentLang(), r);
    if (!t) return std::nullopt;
    newChart("table")->Table = std::move(t);
    return out;
  }
  if (target == "kv") {
    if (!r.Chart) return std::nullopt;
    auto items = kvItemsOf(*r.Chart);
    // Both checks are needed, because kvItemsOf can return a list without rows.
    if (!items || items->empty()) return std::nullopt;
    newChart("kv")->KV = std::move(*items);
    return out;
  }
  if (target == "progressBar") {
    auto items = extractProgressItems(r);
    if (items.empty()) return std::nullopt;
    // Used when neither the progress bar nor the chart brings a bar style of its own.
    engine::BarStyle style{.Style = "gradient", .Height = 9};
    if (r.ProgressBar) style = r.ProgressBar->Style;
    else if (r.Chart && r.Chart->Bar) style = *r.Chart->Bar;
    out.Chart.reset();
    out.ProgressBar = engine::ProgressBar{.Items = std::move(items), .Style = style};
    return out;
  }
  if (target == "progressRing") {
    auto items = extractProgressItems(r);
    if (items.empty()) return std::nullopt;
    engine::RingStyle ring;
    if (r.Chart && r.Chart->Ring) ring = *r.Chart->Ring;
    else ring.Layout = items.size() >= 2 && items.size() <= 4 ? "concentric" : "row";
    engine::Chart* c = newChart("progressRing");
    c->Progress = std::move(items);
    c->Ring = ring;
    return out;
  }
  return std::nullopt;
}

// ---- the built-in views ----

namespace {

ui::El mutedLine(ui::Frame& f, std::string_view text) {
  return ui::Text(f, text, {.size = 12, .color = pal(f).muted, .singleLine = true});
}

// Seconds; a request without a positive time uses the frame's clock.
double nowOf(ui::Frame& f, const ComponentRenderReq& r) { return r.Now > 0 ? r.Now : f.Now(); }

// Shared by card and full page. The selection goes in and its outcome is written back through
// r.Selected, while the pin is passed in both directions for the full page alone.
render::outcome plotChart(ui::Frame& f, const ComponentRenderReq& r, std::string_view style, bool full) {
  render::chartArgs args{.style = style, .height = r.Height, .interactive = full, .now = nowOf(f, r)};
  if (r.Selected) args.sel = *r.Selected;
  if (full && r.Pinned) args.pin = *r.Pinned;
  render::outcome o = render::Chart(f, r.Result->Chart ? &*r.Result->Chart : nullptr, args);
  o.applyTo(r.Selected, full ? r.Pinned : nullptr);
  return o;
}

bool chartTiles(app& a, ui::Frame& f, const engine::Result& res) {
  const engine::Chart* c = res.Chart ? &*res.Chart : nullptr;
  const render::pageInfo page{contentW(a.mainWindow.width, a.mainWindow.compact, a.set.SidebarCollapsed),
                              a.mainWindow.compact};
  // The summary figures are the fallback for charts that have no tiles of their own kind.
  if (!render::kindTiles(f, c, page)) render::statTiles(f, page, render::summarize(c));
  return true;
}

bool noTiles(app&, ui::Frame&, const engine::Result&) { return true; }

// The full page applies the style to the whole bar with limit 0, whereas a card lets
// progressBarCard work out bar and limit from the size and passes on the room it has.
ui::El barCard(ui::Frame& f, const ComponentRenderReq& r, bool full) {
  auto bar = render::progressBarOf(*r.Result);
  if (!bar) return ui::Text(f, "");
  ui::Column col(f, {.minWidth = 0});
  if (full) {
    const engine::ProgressBar styled = render::applyBarStyleOverride(*bar, r.Style);
    render::progressBarView(f, &styled, 0);
  } else {
    const render::progressCard card = render::progressBarCard(*bar, r.Style, r.Size, r.Limit);
    render::progressBarView(f, &card.bar, card.limit, r.Room);
  }
  return col;
}

ui::El ringView(ui::Frame& f, const ComponentRenderReq& r, bool full) {
  if (!r.Result->Chart) return ui::Text(f, "");
  const engine::Chart c = render::applyRingStyleOverride(*r.Result->Chart, r.Style);
  ui::Column col(f, {.minWidth = 0});
  if (full) render::progressRingView(f, &c, 0, r.Width, 84);
  else render::progressRingView(f, &c, r.Size < 2 ? r.Limit : 0, r.Width, r.Size < 2 ? 46 : 64);
  return col;
}

// The prefix keeps a card's view state apart from its full page: script w has "card:w" and
// "full:w". Requests without a script share the bare prefix.
std::string stateKey(const ComponentRenderReq& r, bool full) {
  return (full ? "full:" : "card:") + (r.Script ? r.Script->ID : std::string());
}

ui::El tableView(ui::Frame& f, const ComponentRenderReq& r, bool full) {
  const engine::Chart* c = r.Result->Chart ? &*r.Result->Chart : nullptr;
  // The table widget works on the app, so a request without one gets the placeholder even when
  // there is table data.
  if (!c || !c->Table || !r.App) return mutedLine(f, tr("暂无数据"));
  ui::Column col(f, {.minWidth = 0});
  tableWidgetViewWidth(f, *r.App, stateKey(r, full), &*c->Table, full, full ? 0 : r.Limit, full ? 0 : r.Width);
  return col;
}

// Takes seconds since the clock's epoch; duration_cast cuts off what is finer than the clock's
// tick.
Clock::time_point atSeconds(double s) {
  return Clock::time_point(std::chrono::duration_cast<Clock::time_point::duration>(std::chrono::duration<double>(s)));
}

// A small widget of a card or the full page: the app's checklist toggles of
// the script, and a key-value click copied with its confirmation.
ui::El smallWidget(ui::Frame& f, const ComponentRenderReq& r, bool full) {
  if (!r.Result->Chart) return ui::Text(f, "");
  const std::string id = r.Script ? r.Script->ID : std::string();
  // Null without an app or a script id, so that widgets without an id do not share one set of
  // toggles.
  render::checkToggles* toggles = r.App && !id.empty() ? &r.App->checkOverrides[id] : nullptr;
  const render::widgetOutcome o = render::widgetViewWith(
      f, *r.Result->Chart,
      {.style = r.Style, .sel = r.Selected, .toggles = toggles, .full = full, .width = r.Width, .height = r.Height,
       .now = atSeconds(nowOf(f, r)),
       .limit = full ? 0 : r.Limit, .room = full ? 0 : r.Room});
  if (o.copy) {
    platform::copyToClipboard(*o.copy);
    if (r.App) r.App->status = tr("已复制：") + *o.copy;
  }
  return o.el;
}

// The board's copy and open requests are carried out here: the clipboard,
// and the browser for the http(s) addresses the board offers.
ui::El bentoView(ui::Frame& f, const ComponentRenderReq& r, bool full) {
  const engine::Chart* c = r.Result->Chart ? &*r.Result->Chart : nullptr;
  if (!c || !c->Bento) return mutedLine(f, tr("暂无看板数据"));
  const std::string key = stateKey(r, full);
  // Without an app there is nowhere to keep state between frames, so the board gets null.
  render::bentoViewState* st = r.App ? &r.App->home.bentoViews[key] : nullptr;
  const render::bentoOutcome o = render::bentoWidgetView(
      f, &*c->Bento,
      {.key = key,
       .size = full ? -1 : r.Size,
       .full = full,
       .width = r.Width,
       .state = st,
       .table = r.App ? render::bentoTableFn([a = r.App](ui::Frame& f2, std::string_view k, const engine::TableSpec& t) {
         tableWidgetViewWidth(f2, *a, std::string(k), &t, true, 0, 0);
       })
                      : render::bentoTableFn()});
  if (o.copy) platform::copyToClipboard(*o.copy);
  if (o.open) {
    // A failed open is reported in the app's status line, which needs an app.
    if (auto opened = platform::openURL(*o.open); !opened && r.App) r.App->status = opened.error().Message();
  }
  return o.el;
}

}  // namespace

// The app's clock, the local time zone and the current language are filled in here, so callers
// pass just the layout.
ui::El calendarHomeCard(app& a, ui::Frame& f, int sizeClass, float scale, float cardHeight, float innerWidth,
                        float headEnd) {
  return render::calendarHomeCard(f, sizeClass, scale, cardHeight, innerWidth, a.clock.Now(), render::location::Local,
                                  currentLang(), headEnd);
}

ui::El calendarPage(app& a, ui::Frame& f, int* sel, bool compact) {
  return render::calendarPage(f, sel, a.clock.Now(), render::location::Local, currentLang(), compact,
                              contentW(a.mainWindow.width, a.mainWindow.compact, a.set.SidebarCollapsed),
                              a.mainWindow.height);
}

ui::El calendarPreview(app& a, ui::Frame& f, int* sel, float height) {
  return render::calendarPreview(f, sel, a.clock.Now(), render::location::Local, currentLang(), height);
}

// Fills the registry with the built-in types; until then componentOf finds none of them. Running
// it again replaces the entries with equal ones.
void registerBuiltinComponents() {
  using req = const ComponentRenderReq&;
  for (const char* t : {"line", "dot", "candle", "gauge", "barh", "combo", "heat", "panels"}) {
    registerComponent(std::make_shared<ComponentView>(
        t,
        [](ui::Frame& f, req r) {
          const engine::Chart* c = r.Result->Chart ? &*r.Result->Chart : nullptr;
          // Size 1 gets the small spark form; other card sizes get the chart, not interactive.
          if (r.Size == 1) return render::SparkStyled(f, c, r.Style, r.Height);
          return plotChart(f, r, r.Style, false).el;
        },
        [](ui::Frame& f, req r) { return plotChart(f, r, r.Style, true).el; }, chartTiles));
  }
  for (const char* t : {"progressBar", "progress"}) {
    registerComponent(std::make_shared<ComponentView>(
        t, [](ui::Frame& f, req r) { return barCard(f, r, false); },
        [](ui::Frame& f, req r) { return barCard(f, r, true); }, noTiles));
  }
  registerComponent(std::make_shared<ComponentView>(
      "progressRing", [](ui::Frame& f, req r) { return ringView(f, r, false); },
      [](ui::Frame& f, req r) { return ringView(f, r, true); },
      [](app& a, ui::Frame& f, const engine::Result& res) {
        const render::pageInfo page{contentW(a.mainWindow.width, a.mainWindow.compact, a.set.SidebarCollapsed),
                                    a.mainWindow.compact};
        // Unlike chartTiles this returns what kindTiles reports and has no summary fallback.
        return render::kindTiles(f, res.Chart ? &*res.Chart : nullptr, page);
      }));
  registerComponent(std::make_shared<ComponentView>(
      "calendar",
      [](ui::Frame& f, req r) {
        // With an app its own clock sets the date and r.Now is ignored; the request's time counts
        // when there is no app.
        if (r.App) return calendarHomeCard(*r.App, f, r.Size, 1, r.Height, r.Width);
        return render::calendarHomeCard(f, r.Size, 1, r.Height, r.Width, atSeconds(nowOf(f, r)),
                                        render::location::Local, currentLang());
      },
      [](ui::Frame& f, req r) {
        if (r.App) return calendarPage(*r.App, f, r.Selected, r.App->mainWindow.compact);
        return render::calendarPage(f, r.Selected, atSeconds(nowOf(f, r)), render::location::Local, currentLang(),
                                    false, r.Width, 0);
      },
      noTiles));
  for (const char* t : {"donut", "checklist", "kv", "countdown", "clock", "contrib"}) {
    registerComponent(std::make_shared<ComponentView>(
        t, [](ui::Frame& f, req r) { return smallWidget(f, r, false); },
        [](ui::Frame& f, req r) { return smallWidget(f, r, true); },
        [](app& a, ui::Frame& f, const engine::Result& res) {
          const render::pageInfo page{contentW(a.mainWindow.width, a.mainWindow.compact, a.set.SidebarCollapsed),
                                      a.mainWindow.compact};
          // The widget's own answer is returned, so these types may report that no tiles were
          // drawn.
          return render::widgetTiles(f, res.Chart ? &*res.Chart : nullptr, page);
        }));
  }
  registerComponent(std::make_shared<ComponentView>(
      "table", [](ui::Frame& f, req r) { return tableView(f, r, false); },
      [](ui::Frame& f, req r) { return tableView(f, r, true); }, noTiles));
  registerComponent(std::make_shared<ComponentView>(
      "bento", [](ui::Frame& f, req r) { return bentoView(f, r, false); },
      [](ui::Frame& f, req r) { return bentoView(f, r, true); }, noTiles));
}

}  // namespace vf

#include "internal/engine/result.h"

#include <algorithm>
#include <cmath>

#include "internal/engine/engine_internal.h"

namespace vf::engine {

using json::Reader;
using json::Writer;

Json Series::toJson() const {
  return Writer().Put("name", Name).Put("color", Color).Put("points", Points).Put("offset", Offset)
      .Put("dashed", Dashed).Done();
}

vf::Result<Series> Series::fromJson(const Json& j) {
  Series s;
  VF_TRY(readObject(j, "Series", [&](Reader& r) {
    r.Get("name", s.Name).Get("color", s.Color).Get("points", s.Points).Get("offset", s.Offset)
        .Get("dashed", s.Dashed);
  }));
  return s;
}

Json Point::toJson() const { return Writer().Put("t", T).Put("v", V).Done(); }

vf::Result<Point> Point::fromJson(const Json& j) {
  Point p;
  VF_TRY(readObject(j, "Point", [&](Reader& r) { r.Get("t", p.T).Get("v", p.V); }));
  return p;
}

Json Candle::toJson() const { return Writer().Put("o", O).Put("h", H).Put("l", L).Put("c", C).Done(); }

vf::Result<Candle> Candle::fromJson(const Json& j) {
  Candle c;
  VF_TRY(readObject(j, "Candle", [&](Reader& r) { r.Get("o", c.O).Get("h", c.H).Get("l", c.L).Get("c", c.C); }));
  return c;
}

Json Gauge::toJson() const {
  return Writer().Put("used", Used).Put("limit", Limit).Put("unit", Unit).Put("label", Label).Put("reset", Reset)
      .PutOmitEmpty("style", Style).Done();
}

vf::Result<Gauge> Gauge::fromJson(const Json& j) {
  Gauge g;
  VF_TRY(readObject(j, "Gauge", [&](Reader& r) {
    r.Get("used", g.Used).Get("limit", g.Limit).Get("unit", g.Unit).Get("label", g.Label).Get("reset", g.Reset)
        .Get("style", g.Style);
  }));
  return g;
}

Json Ring::toJson() const {
  return Writer().Put("label", Label).Put("percent", Percent).Put("text", Text).Put("color", Color).Done();
}

vf::Result<Ring> Ring::fromJson(const Json& j) {
  Ring x;
  VF_TRY(readObject(j, "Ring", [&](Reader& r) {
    r.Get("label", x.Label).Get("percent", x.Percent).Get("text", x.Text).Get("color", x.Color);
  }));
  return x;
}

Json GridRow::toJson() const { return Writer().Put("label", Label).Put("note", Note).Put("cells", Cells).Done(); }

vf::Result<GridRow> GridRow::fromJson(const Json& j) {
  GridRow g;
  VF_TRY(readObject(j, "GridRow", [&](Reader& r) {
    r.Get("label", g.Label).Get("note", g.Note).Get("cells", g.Cells);
  }));
  return g;
}

Json Grid::toJson() const {
  return Writer().Put("columns", Columns).Put("rows", Rows).Put("average", Average).Put("footer", Footer).Done();
}

vf::Result<Grid> Grid::fromJson(const Json& j) {
  Grid g;
  VF_TRY(readObject(j, "Grid", [&](Reader& r) {
    r.Get("columns", g.Columns).Get("rows", g.Rows).Get("average", g.Average).Get("footer", g.Footer);
  }));
  return g;
}

Json Panel::toJson() const {
  return Writer().Put("title", Title).Put("style", Style).Put("weight", Weight).Put("series", Series).Done();
}

vf::Result<Panel> Panel::fromJson(const Json& j) {
  Panel p;
  VF_TRY(readObject(j, "Panel", [&](Reader& r) {
    r.Get("title", p.Title).Get("style", p.Style).Get("weight", p.Weight).Get("series", p.Series);
  }));
  return p;
}

double Progress::Percent() const {
  double p = Max > 0 ? Value / Max * 100 : Value;
  if (std::isnan(p)) return 0;
  return std::clamp(p, 0.0, 100.0);
}

double Progress::Raw() const {
  double p = Max > 0 ? Value / Max * 100 : Value;
  if (std::isnan(p) || p < 0) return 0;
  return p;
}

Json Progress::toJson() const {
  return Writer().Put("name", Name).Put("value", Value).Put("max", Max).PutOmitEmpty("unit", Unit)
      .PutOmitEmpty("color", Color).PutOmitEmpty("to", To).Done();
}

vf::Result<Progress> Progress::fromJson(const Json& j) {
  Progress p;
  VF_TRY(readObject(j, "Progress", [&](Reader& r) {
    r.Get("name", p.Name).Get("value", p.Value).Get("max", p.Max).Get("unit", p.Unit).Get("color", p.Color)
        .Get("to", p.To);
  }));
  return p;
}

void BarStyle::writeTo(Json& obj) const {
  Writer w;
  w.PutOmitEmpty("style", Style).PutOmitEmpty("height", f32(Height)).PutOmitEmpty("track", Track)
      .PutOmitEmpty("glow", f32(Glow)).PutOmitEmpty("segments", Segments).PutOmitEmpty("rows", Rows)
      .PutOmitEmpty("cols", Cols).PutOmitEmpty("total", Total).PutOmitEmpty("stacked", Stacked)
      .PutOmitEmpty("animate", Animate).PutOmitEmpty("hideLabel", HideLabel);
  const Json style = std::move(w).Done();
  for (const auto& [k, v] : style.items()) obj[k] = v;
}

vf::Result<void> BarStyle::readFrom(const Json& obj, std::string_view what) {
  VF_TRY(readObject(obj, what, [&](Reader& r) {
    r.Get("style", Style).Get("track", Track).Get("segments", Segments).Get("rows", Rows).Get("cols", Cols)
        .Get("total", Total).Get("stacked", Stacked).Get("animate", Animate).Get("hideLabel", HideLabel);
  }));
  if (obj.is_object()) {
    VF_TRY(getFloat32(obj, what, "height", Height));
    VF_TRY(getFloat32(obj, what, "glow", Glow));
  }
  return Ok();
}

Json BarStyle::toJson() const {
  Json obj = Json::object();
  writeTo(obj);
  return obj;
}

vf::Result<BarStyle> BarStyle::fromJson(const Json& j) {
  BarStyle b;
  VF_TRY(b.readFrom(j, "BarStyle"));
  return b;
}

Json ProgressBar::toJson() const {
  Json obj = Writer().Put("items", Items).Done();
  Style.writeTo(obj);
  return obj;
}

vf::Result<ProgressBar> ProgressBar::fromJson(const Json& j) {
  ProgressBar p;
  if (j.is_array()) {
    // A bare list of items, without style.
    const Json wrap = Json::object({{"items", j}});
    VF_TRY(readObject(wrap, "ProgressBar", [&](Reader& r) { r.Get("items", p.Items); }));
    return p;
  }
  std::vector<Progress> progress;
  VF_TRY(readObject(j, "ProgressBar", [&](Reader& r) { r.Get("items", p.Items).Get("progress", progress); }));
  VF_TRY(p.Style.readFrom(j, "ProgressBar"));
  if (p.Items.empty()) p.Items = std::move(progress);
  return p;
}

Json RingStyle::toJson() const {
  return Writer().PutOmitEmpty("layout", Layout).PutOmitEmpty("size", f32(Size))
      .PutOmitEmpty("thickness", f32(Thickness)).PutOmitEmpty("cap", Cap).PutOmitEmpty("track", Track)
      .PutOmitEmpty("fill", Fill).PutOmitEmpty("center", Center).PutOmitEmpty("align", Align)
      .PutOmitEmpty("valign", VAlign).Done();
}

vf::Result<RingStyle> RingStyle::fromJson(const Json& j) {
  RingStyle s;
  VF_TRY(readObject(j, "RingStyle", [&](Reader& r) {
    r.Get("layout", s.Layout).Get("cap", s.Cap).Get("track", s.Track).Get("fill", s.Fill).Get("center", s.Center)
        .Get("align", s.Align).Get("valign", s.VAlign);
  }));
  if (j.is_object()) {
    VF_TRY(getFloat32(j, "RingStyle", "size", s.Size));
    VF_TRY(getFloat32(j, "RingStyle", "thickness", s.Thickness));
  }
  return s;
}

Json Slice::toJson() const {
  return Writer().Put("name", Name).Put("value", Value).PutOmitEmpty("color", Color).PutOmitEmpty("unit", Unit)
      .Done();
}

vf::Result<Slice> Slice::fromJson(const Json& j) {
  Slice s;
  VF_TRY(readObject(j, "Slice", [&](Reader& r) {
    r.Get("name", s.Name).Get("value", s.Value).Get("color", s.Color).Get("unit", s.Unit);
  }));
  return s;
}

Json DonutStyle::toJson() const {
  return Writer().PutOmitEmpty("center", Center).PutOmitEmpty("sub", Sub).PutOmitEmpty("thickness", f32(Thickness))
      .PutOmitEmpty("neon", Neon).PutOmitEmpty("style", Style).Done();
}

vf::Result<DonutStyle> DonutStyle::fromJson(const Json& j) {
  DonutStyle d;
  VF_TRY(readObject(j, "DonutStyle", [&](Reader& r) {
    r.Get("center", d.Center).Get("sub", d.Sub).Get("neon", d.Neon).Get("style", d.Style);
  }));
  if (j.is_object()) VF_TRY(getFloat32(j, "DonutStyle", "thickness", d.Thickness));
  return d;
}

Json CheckItem::toJson() const {
  return Writer().Put("label", Label).Put("done", Done).PutOmitEmpty("note", Note).PutOmitEmpty("badge", Badge)
      .PutOmitEmpty("color", Color).Done();
}

vf::Result<CheckItem> CheckItem::fromJson(const Json& j) {
  CheckItem c;
  VF_TRY(readObject(j, "CheckItem", [&](Reader& r) {
    r.Get("label", c.Label).Get("done", c.Done).Get("note", c.Note).Get("badge", c.Badge).Get("color", c.Color);
  }));
  return c;
}

Json KVItem::toJson() const {
  return Writer().Put("label", Label).Put("value", Value).PutOmitEmpty("sub", Sub).PutOmitEmpty("badge", Badge)
      .PutOmitEmpty("status", Status).PutOmitEmpty("color", Color).Done();
}

vf::Result<KVItem> KVItem::fromJson(const Json& j) {
  KVItem k;
  VF_TRY(readObject(j, "KVItem", [&](Reader& r) {
    r.Get("label", k.Label).Get("value", k.Value).Get("sub", k.Sub).Get("badge", k.Badge).Get("status", k.Status)
        .Get("color", k.Color);
  }));
  return k;
}

Json CountdownItem::toJson() const {
  return Writer().Put("label", Label).Put("target", Target).PutOmitEmpty("start", Start).PutOmitEmpty("note", Note)
      .PutOmitEmpty("color", Color).PutOmitEmpty("to", To).PutOmitEmpty("style", Style).Done();
}

vf::Result<CountdownItem> CountdownItem::fromJson(const Json& j) {
  CountdownItem c;
  VF_TRY(readObject(j, "CountdownItem", [&](Reader& r) {
    r.Get("label", c.Label).Get("target", c.Target).Get("start", c.Start).Get("note", c.Note).Get("color", c.Color)
        .Get("to", c.To).Get("style", c.Style);
  }));
  return c;
}

Json ClockZone::toJson() const { return Writer().Put("label", Label).Put("offset", Offset).Done(); }

vf::Result<ClockZone> ClockZone::fromJson(const Json& j) {
  ClockZone z;
  VF_TRY(readObject(j, "ClockZone", [&](Reader& r) { r.Get("label", z.Label).Get("offset", z.Offset); }));
  return z;
}

Json ClockSpec::toJson() const {
  return Writer().PutOmitEmpty("style", Style).PutOmitEmpty("zones", Zones).PutOmitEmpty("seconds", Seconds)
      .PutOmitEmpty("color", Color).PutOmitEmpty("neon", Neon).Done();
}

vf::Result<ClockSpec> ClockSpec::fromJson(const Json& j) {
  ClockSpec c;
  VF_TRY(readObject(j, "ClockSpec", [&](Reader& r) {
    r.Get("style", c.Style).Get("zones", c.Zones).Get("seconds", c.Seconds).Get("color", c.Color)
        .Get("neon", c.Neon);
  }));
  return c;
}

Json ContribCell::toJson() const {
  return Writer().Put("date", Date).Put("value", Value).PutOmitEmpty("label", Label).Done();
}

vf::Result<ContribCell> ContribCell::fromJson(const Json& j) {
  ContribCell c;
  VF_TRY(readObject(j, "ContribCell", [&](Reader& r) {
    r.Get("date", c.Date).Get("value", c.Value).Get("label", c.Label);
  }));
  return c;
}

Json ContribSpec::toJson() const {
  return Writer().Put("cells", Cells).PutOmitEmpty("color", Color).PutOmitEmpty("max", Max)
      .PutOmitEmpty("weeks", Weeks).PutOmitEmpty("unit", Unit).PutOmitEmpty("neon", Neon)
      .PutOmitEmpty("style", Style).Done();
}

vf::Result<ContribSpec> ContribSpec::fromJson(const Json& j) {
  ContribSpec c;
  VF_TRY(readObject(j, "ContribSpec", [&](Reader& r) {
    r.Get("cells", c.Cells).Get("color", c.Color).Get("max", c.Max).Get("weeks", c.Weeks).Get("unit", c.Unit)
        .Get("neon", c.Neon).Get("style", c.Style);
  }));
  return c;
}

Json TableColumn::toJson() const {
  return Writer().Put("title", Title).PutOmitEmpty("align", Align).PutOmitEmpty("format", Format)
      .PutOmitEmpty("width", Width).Done();
}

vf::Result<TableColumn> TableColumn::fromJson(const Json& j) {
  TableColumn c;
  VF_TRY(readObject(j, "TableColumn", [&](Reader& r) {
    r.Get("title", c.Title).Get("align", c.Align).Get("format", c.Format).Get("width", c.Width);
  }));
  return c;
}

Json TableSpec::toJson() const {
  return Writer().Put("columns", Columns).Put("rows", Rows).PutOmitEmpty("sortBy", SortBy)
      .PutOmitEmpty("desc", Desc).PutOmitEmpty("searchable", Searchable).PutOmitEmpty("compact", Compact)
      .PutOmitEmpty("striped", Striped).Done();
}

vf::Result<TableSpec> TableSpec::fromJson(const Json& j) {
  TableSpec t;
  VF_TRY(readObject(j, "TableSpec", [&](Reader& r) {
    r.Get("columns", t.Columns).Get("sortBy", t.SortBy).Get("desc", t.Desc).Get("searchable", t.Searchable)
        .Get("compact", t.Compact).Get("striped", t.Striped);
  }));
  if (j.is_object()) VF_TRY(getTextRows(j, "TableSpec", "rows", t.Rows));
  return t;
}

Json BentoHero::toJson() const {
  return Writer().PutOmitEmpty("label", Label).PutOmitEmpty("flag", Flag).Put("value", Value)
      .PutOmitEmpty("masked", Masked).PutOmitEmpty("location", Location).PutOmitEmpty("meta", Meta)
      .PutOmitEmpty("badge", Badge).PutOmitEmpty("badgeColor", BadgeColor).PutOmitEmpty("copy", Copy)
      .PutOmitEmpty("details", Details).Done();
}

vf::Result<BentoHero> BentoHero::fromJson(const Json& j) {
  BentoHero h;
  VF_TRY(readObject(j, "BentoHero", [&](Reader& r) {
    r.Get("label", h.Label).Get("flag", h.Flag).Get("value", h.Value).Get("masked", h.Masked)
        .Get("location", h.Location).Get("meta", h.Meta).Get("badge", h.Badge).Get("badgeColor", h.BadgeColor)
        .Get("copy", h.Copy).Get("details", h.Details);
  }));
  return h;
}

Json BentoProbe::toJson() const {
  return Writer().Put("name", Name).PutOmitEmpty("icon", Icon).PutOmitEmpty("color", Color).PutOmitEmpty("flag", Flag)
      .PutOmitEmpty("tag", Tag).Put("latency", Latency).PutOmitEmpty("minMs", MinMs).PutOmitEmpty("maxMs", MaxMs)
      .PutOmitEmpty("success", Success).PutOmitEmpty("total", Total).PutOmitEmpty("status", Status)
      .PutOmitEmpty("text", Text).PutOmitEmpty("dots", Dots).PutOmitEmpty("url", URL).Done();
}

vf::Result<BentoProbe> BentoProbe::fromJson(const Json& j) {
  BentoProbe p;
  VF_TRY(readObject(j, "BentoProbe", [&](Reader& r) {
    r.Get("name", p.Name).Get("icon", p.Icon).Get("color", p.Color).Get("flag", p.Flag).Get("tag", p.Tag)
        .Get("latency", p.Latency).Get("minMs", p.MinMs).Get("maxMs", p.MaxMs).Get("success", p.Success)
        .Get("total", p.Total).Get("status", p.Status).Get("text", p.Text).Get("dots", p.Dots).Get("url", p.URL);
  }));
  return p;
}

Json BentoProbeGroup::toJson() const {
  return Writer().PutOmitEmpty("title", Title).PutOmitEmpty("actionText", ActionText)
      .PutOmitEmpty("actionUrl", ActionURL).PutOmitEmpty("columns", Columns).PutOmitEmpty("items", Items).Done();
}

vf::Result<BentoProbeGroup> BentoProbeGroup::fromJson(const Json& j) {
  BentoProbeGroup g;
  VF_TRY(readObject(j, "BentoProbeGroup", [&](Reader& r) {
    r.Get("title", g.Title).Get("actionText", g.ActionText).Get("actionUrl", g.ActionURL).Get("columns", g.Columns)
        .Get("items", g.Items);
  }));
  return g;
}

Json BentoPill::toJson() const {
  return Writer().PutOmitEmpty("flag", Flag).Put("value", Value).PutOmitEmpty("masked", Masked)
      .PutOmitEmpty("sub", Sub).PutOmitEmpty("badge", Badge).PutOmitEmpty("badgeColor", BadgeColor)
      .PutOmitEmpty("mono", Mono).PutOmitEmpty("copy", Copy).PutOmitEmpty("url", URL)
      .PutOmitEmpty("details", Details).Done();
}

vf::Result<BentoPill> BentoPill::fromJson(const Json& j) {
  BentoPill p;
  VF_TRY(readObject(j, "BentoPill", [&](Reader& r) {
    r.Get("flag", p.Flag).Get("value", p.Value).Get("masked", p.Masked).Get("sub", p.Sub).Get("badge", p.Badge)
        .Get("badgeColor", p.BadgeColor).Get("mono", p.Mono).Get("copy", p.Copy).Get("url", p.URL)
        .Get("details", p.Details);
  }));
  return p;
}

Json BentoPillGroup::toJson() const {
  return Writer().PutOmitEmpty("title", Title).PutOmitEmpty("columns", Columns).PutOmitEmpty("items", Items).Done();
}

vf::Result<BentoPillGroup> BentoPillGroup::fromJson(const Json& j) {
  BentoPillGroup g;
  VF_TRY(readObject(j, "BentoPillGroup", [&](Reader& r) {
    r.Get("title", g.Title).Get("columns", g.Columns).Get("items", g.Items);
  }));
  return g;
}

Json BentoCell::toJson() const {
  return Writer().PutOmitEmpty("title", Title).PutOmitEmpty("value", Value).PutOmitEmpty("sub", Sub)
      .PutOmitEmpty("icon", Icon).PutOmitEmpty("flag", Flag).PutOmitEmpty("badge", Badge)
      .PutOmitEmpty("status", Status).PutOmitEmpty("color", Color).PutOmitEmpty("span", Span)
      .PutOmitEmpty("dots", Dots).PutOmitEmpty("kv", KV).Done();
}

vf::Result<BentoCell> BentoCell::fromJson(const Json& j) {
  BentoCell c;
  VF_TRY(readObject(j, "BentoCell", [&](Reader& r) {
    r.Get("title", c.Title).Get("value", c.Value).Get("sub", c.Sub).Get("icon", c.Icon).Get("flag", c.Flag)
        .Get("badge", c.Badge).Get("status", c.Status).Get("color", c.Color).Get("span", c.Span)
        .Get("dots", c.Dots).Get("kv", c.KV);
  }));
  return c;
}

Json BentoSpec::toJson() const {
  return Writer().PutOmitEmpty("theme", Theme).PutOmitEmpty("maskable", Maskable).PutOmitEmpty("hero", Hero)
      .PutOmitEmpty("probes", Probes).PutOmitEmpty("pills", Pills).PutOmitEmpty("cells", Cells)
      .PutOmitEmpty("detailTitle", DetailTitle).PutOmitEmpty("detailDesc", DetailDesc)
      .PutOmitEmpty("detailTable", DetailTable).Done();
}

vf::Result<BentoSpec> BentoSpec::fromJson(const Json& j) {
  BentoSpec b;
  VF_TRY(readObject(j, "BentoSpec", [&](Reader& r) {
    r.Get("theme", b.Theme).Get("maskable", b.Maskable).Get("hero", b.Hero).Get("probes", b.Probes)
        .Get("pills", b.Pills).Get("cells", b.Cells).Get("detailTitle", b.DetailTitle)
        .Get("detailDesc", b.DetailDesc).Get("detailTable", b.DetailTable);
  }));
  return b;
}

Json Chart::toJson() const {
  return Writer().Put("type", Type).Put("series", Series).Put("candles", Candles).Put("gauge", Gauge)
      .Put("labels", Labels).Put("xLabels", XLabels).Put("ticks", Ticks).Put("period", Period)
      .Put("limit", Limit).Put("rings", Rings).Put("grid", Grid).Put("panels", Panels).Put("progress", Progress)
      .PutOmitEmpty("bar", Bar).PutOmitEmpty("ring", Ring).PutOmitEmpty("slices", Slices)
      .PutOmitEmpty("donut", Donut).PutOmitEmpty("checklist", Checklist).PutOmitEmpty("kv", KV)
      .PutOmitEmpty("countdown", Countdown).PutOmitEmpty("clock", Clock).PutOmitEmpty("contrib", Contrib)
      .PutOmitEmpty("table", Table).PutOmitEmpty("bento", Bento).Done();
}

vf::Result<Chart> Chart::fromJson(const Json& j) {
  Chart c;
  VF_TRY(readObject(j, "Chart", [&](Reader& r) {
    r.Get("type", c.Type).Get("series", c.Series).Get("candles", c.Candles).Get("gauge", c.Gauge)
        .Get("labels", c.Labels).Get("xLabels", c.XLabels).Get("ticks", c.Ticks).Get("period", c.Period)
        .Get("limit", c.Limit).Get("rings", c.Rings).Get("grid", c.Grid).Get("panels", c.Panels)
        .Get("progress", c.Progress).Get("bar", c.Bar).Get("ring", c.Ring).Get("slices", c.Slices)
        .Get("donut", c.Donut).Get("checklist", c.Checklist).Get("kv", c.KV).Get("countdown", c.Countdown)
        .Get("clock", c.Clock).Get("contrib", c.Contrib).Get("table", c.Table).Get("bento", c.Bento);
  }));
  return c;
}

Json Stat::toJson() const { return Writer().Put("label", Label).Put("value", Value).Put("sub", Sub).Done(); }

vf::Result<Stat> Stat::fromJson(const Json& j) {
  Stat s;
  VF_TRY(readObject(j, "Stat", [&](Reader& r) { r.Get("label", s.Label).Get("value", s.Value).Get("sub", s.Sub); }));
  return s;
}

Json Image::toJson() const {
  return Writer().Put("url", URL).PutOmitEmpty("caption", Caption).PutOmitEmpty("source", Source)
      .PutOmitEmpty("local", Local).Done();
}

vf::Result<Image> Image::fromJson(const Json& j) {
  Image i;
  VF_TRY(readObject(j, "Image", [&](Reader& r) {
    r.Get("url", i.URL).Get("caption", i.Caption).Get("source", i.Source).Get("local", i.Local);
  }));
  return i;
}

Json CardAction::toJson() const {
  return Writer().PutOmitEmpty("id", ID).Put("label", Label).PutOmitEmpty("icon", Icon).PutOmitEmpty("style", Style)
      .Put("action", Action).PutOmitEmpty("disabled", Disabled).Done();
}

vf::Result<CardAction> CardAction::fromJson(const Json& j) {
  CardAction a;
  VF_TRY(readObject(j, "CardAction", [&](Reader& r) {
    r.Get("id", a.ID).Get("label", a.Label).Get("icon", a.Icon).Get("style", a.Style).Get("action", a.Action)
        .Get("disabled", a.Disabled);
  }));
  return a;
}

Json Pager::toJson() const {
  return Writer().PutOmitEmpty("key", Key).Put("index", Index).Put("total", Total).PutOmitEmpty("label", Label)
      .Put("showProgress", ShowProgress).Put("drag", Drag).Put("wrap", Wrap).Done();
}

vf::Result<Pager> Pager::fromJson(const Json& j) {
  Pager p;
  VF_TRY(readObject(j, "Pager", [&](Reader& r) {
    r.Get("key", p.Key).Get("index", p.Index).Get("total", p.Total).Get("label", p.Label)
        .Get("showProgress", p.ShowProgress).Get("drag", p.Drag).Get("wrap", p.Wrap);
  }));
  return p;
}

Json Layout::toJson() const {
  return Writer().PutOmitEmpty("legend", Legend).PutOmitEmpty("summary", Summary).PutOmitEmpty("stats", Stats)
      .PutOmitEmpty("actions", Actions).PutOmitEmpty("title", Title).PutOmitEmpty("image", Image).Done();
}

vf::Result<Layout> Layout::fromJson(const Json& j) {
  Layout l;
  VF_TRY(readObject(j, "Layout", [&](Reader& r) {
    r.Get("legend", l.Legend).Get("summary", l.Summary).Get("stats", l.Stats).Get("actions", l.Actions)
        .Get("title", l.Title).Get("image", l.Image);
  }));
  return l;
}

Json MenuBar::toJson() const {
  return Writer().Put("title", Title).Put("tooltip", Tooltip).PutOmitEmpty("mono", Mono).PutOmitEmpty("click", Click)
      .PutOmitEmpty("icon", Icon).PutOmitEmpty("color", Color).PutOmitEmpty("refreshSec", RefreshSec).Done();
}

vf::Result<MenuBar> MenuBar::fromJson(const Json& j) {
  MenuBar m;
  VF_TRY(readObject(j, "MenuBar", [&](Reader& r) {
    r.Get("title", m.Title).Get("tooltip", m.Tooltip).Get("mono", m.Mono).Get("click", m.Click).Get("icon", m.Icon)
        .Get("color", m.Color).Get("refreshSec", m.RefreshSec);
  }));
  return m;
}

Json MenuEntry::toJson() const {
  return Writer().Put("label", Label).PutOmitEmpty("url", URL).PutOmitEmpty("separator", Separator)
      .PutOmitEmpty("copy", Copy).PutOmitEmpty("action", Action).PutOmitEmpty("sub", Sub)
      .PutOmitEmpty("badge", Badge).PutOmitEmpty("disabled", Disabled).PutOmitEmpty("checked", Checked)
      .PutOmitEmpty("items", Items).Done();
}

vf::Result<MenuEntry> MenuEntry::fromJson(const Json& j) {
  MenuEntry e;
  VF_TRY(readObject(j, "MenuEntry", [&](Reader& r) {
    r.Get("label", e.Label).Get("url", e.URL).Get("separator", e.Separator).Get("copy", e.Copy)
        .Get("action", e.Action).Get("sub", e.Sub).Get("badge", e.Badge).Get("disabled", e.Disabled)
        .Get("checked", e.Checked).Get("items", e.Items);
  }));
  return e;
}

bool Result::HasContent() const {
  return (!Big.empty() && Big != "--") || Chart || ProgressBar || !Images.empty() || !Stats.empty();
}

Json Result::toJson() const {
  return Writer().Put("title", Title).Put("icon", Icon).Put("big", Big).Put("sub", Sub).Put("lines", Lines)
      .Put("chart", Chart).PutOmitEmpty("progressBar", ProgressBar).Put("stats", Stats).Put("images", Images)
      .PutOmitEmpty("actions", Actions).PutOmitEmpty("pager", Pager).PutOmitEmpty("layout", Layout)
      .PutOmitEmpty("menubar", MenuBar).PutOmitEmpty("menu", Menu).Put("dataAt", DataAt).Put("stale", Stale)
      .Done();
}

vf::Result<Result> Result::fromJson(const Json& j) {
  Result res;
  VF_TRY(readObject(j, "Result", [&](Reader& r) {
    r.Get("title", res.Title).Get("icon", res.Icon).Get("big", res.Big).Get("sub", res.Sub).Get("lines", res.Lines)
        .Get("chart", res.Chart).Get("progressBar", res.ProgressBar).Get("stats", res.Stats)
        .Get("images", res.Images).Get("actions", res.Actions).Get("pager", res.Pager).Get("layout", res.Layout)
        .Get("menubar", res.MenuBar).Get("menu", res.Menu).Get("dataAt", res.DataAt).Get("stale", res.Stale);
  }));
  return res;
}

}  // namespace vf::engine

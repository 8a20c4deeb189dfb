/*
 * Maps the records of a widget result to and from JSON and holds the few calculations that go with
 * them. Each record has one generic field list: toJson passes it to json::Write and fromJson to
 * json::Read, so the keys cannot drift apart between the two directions. A field marked OmitEmpty
 * is left out when empty; the others are written whatever their value. A new member needs an entry
 * in its list, or it is neither written nor read. ProgressBar departs from the pattern when
 * reading, because it accepts further input shapes.
 */
#include "internal/engine/result.h"

#include <algorithm>
#include <cmath>

namespace vf::engine {
namespace {

using json::OmitEmpty;

// Each record's fields, in the order they are written.
constexpr auto seriesFields = [](auto& c, auto& x) {
  // The generic parameters let one lambda serve both directions: x is const when called from
  // toJson and writable when a record is being filled. Offset is written even at 0, where the
  // first point sits on the first label.
  c.Field("name", x.Name).Field("color", x.Color).Field("points", x.Points).Field("offset", x.Offset)
      .Field("dashed", x.Dashed);
};
constexpr auto pointFields = [](auto& c, auto& x) {
  c.Field("t", x.T).Field("v", x.V);
};
constexpr auto candleFields = [](auto& c, auto& x) {
  c.Field("o", x.O).Field("h", x.H).Field("l", x.L).Field("c", x.C);
};
// Used and Limit are written even at 0, so a gauge with nothing used still shows both numbers in
// the JSON. Style is the one key that disappears when empty.
constexpr auto gaugeFields = [](auto& c, auto& x) {
  c.Field("used", x.Used).Field("limit", x.Limit).Field("unit", x.Unit).Field("label", x.Label)
      .Field("reset", x.Reset).Field("style", x.Style, OmitEmpty);
};
constexpr auto ringFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("percent", x.Percent).Field("text", x.Text).Field("color", x.Color);
};
// Cells go out as they are, including the negative numbers that mark a missing value. A row of 3,
// -1, 5 therefore keeps three entries, and the third still lines up with the third column.
constexpr auto gridRowFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("note", x.Note).Field("cells", x.Cells);
};
// Average uses the same negative marker as the cells, so its entries keep their positions as well.
constexpr auto gridFields = [](auto& c, auto& x) {
  c.Field("columns", x.Columns).Field("rows", x.Rows).Field("average", x.Average).Field("footer", x.Footer);
};
constexpr auto panelFields = [](auto& c, auto& x) {
  c.Field("title", x.Title).Field("style", x.Style).Field("weight", x.Weight).Field("series", x.Series);
};
// Max is written even at 0, because a Max not above 0 changes the meaning of Value: it is then a
// percentage already. With value 62 and max 0 the bar stands at 62 percent.
constexpr auto progressFields = [](auto& c, auto& x) {
  c.Field("name", x.Name).Field("value", x.Value).Field("max", x.Max).Field("unit", x.Unit, OmitEmpty)
      .Field("color", x.Color, OmitEmpty).Field("to", x.To, OmitEmpty);
};
// Stacked and Animate are optionals because absent and false mean different things: without the
// animate key the animation is on, so only an explicit false turns it off. The plain numbers have
// no such distinction, and a 0 is simply left out.
constexpr auto barStyleFields = [](auto& c, auto& x) {
  c.Field("style", x.Style, OmitEmpty).Field("height", x.Height, OmitEmpty).Field("track", x.Track, OmitEmpty)
      .Field("glow", x.Glow, OmitEmpty).Field("segments", x.Segments, OmitEmpty).Field("rows", x.Rows, OmitEmpty)
      .Field("cols", x.Cols, OmitEmpty).Field("total", x.Total, OmitEmpty).Field("stacked", x.Stacked, OmitEmpty)
      .Field("animate", x.Animate, OmitEmpty).Field("hideLabel", x.HideLabel, OmitEmpty);
};
// The bar style's keys sit beside the items in the same object.
constexpr auto progressBarFields = [](auto& c, auto& x) {
  c.Field("items", x.Items);
  // Calling the style's list with the same c puts its keys beside "items" instead of in a nested
  // object. The "style" key here is therefore the text in BarStyle::Style. A new BarStyle key must
  // not be named "items" or "progress", since ProgressBar already reads both from this object.
  barStyleFields(c, x.Style);
};
// Nothing here is written unconditionally, so a ring style with no settings yields no keys. A size
// or thickness of 0 cannot be told from one that was not set.
constexpr auto ringStyleFields = [](auto& c, auto& x) {
  c.Field("layout", x.Layout, OmitEmpty).Field("size", x.Size, OmitEmpty)
      .Field("thickness", x.Thickness, OmitEmpty).Field("cap", x.Cap, OmitEmpty)
      .Field("track", x.Track, OmitEmpty).Field("fill", x.Fill, OmitEmpty).Field("center", x.Center, OmitEmpty)
      .Field("align", x.Align, OmitEmpty).Field("valign", x.VAlign, OmitEmpty);
};
// Value stays in the JSON at 0, so an empty slice keeps its entry and its name.
constexpr auto sliceFields = [](auto& c, auto& x) {
  c.Field("name", x.Name).Field("value", x.Value).Field("color", x.Color, OmitEmpty)
      .Field("unit", x.Unit, OmitEmpty);
};
constexpr auto donutStyleFields = [](auto& c, auto& x) {
  c.Field("center", x.Center, OmitEmpty).Field("sub", x.Sub, OmitEmpty).Field("thickness", x.Thickness, OmitEmpty)
      .Field("neon", x.Neon, OmitEmpty).Field("style", x.Style, OmitEmpty);
};
// Done is written when false too, so an open item is stated outright and not implied by a missing
// key.
constexpr auto checkItemFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("done", x.Done).Field("note", x.Note, OmitEmpty)
      .Field("badge", x.Badge, OmitEmpty).Field("color", x.Color, OmitEmpty);
};
constexpr auto kVItemFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("value", x.Value).Field("sub", x.Sub, OmitEmpty)
      .Field("badge", x.Badge, OmitEmpty).Field("status", x.Status, OmitEmpty).Field("color", x.Color, OmitEmpty);
};
// Label and target are the two keys that are written even when empty; start and the rest appear
// only when they are set.
constexpr auto countdownItemFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("target", x.Target).Field("start", x.Start, OmitEmpty)
      .Field("note", x.Note, OmitEmpty).Field("color", x.Color, OmitEmpty).Field("to", x.To, OmitEmpty)
      .Field("style", x.Style, OmitEmpty);
};
// Offset carries two units in one number: 5.5 means five and a half hours, and 330, being above
// 14, means 330 minutes, which is the same zone. It is written without conversion, so whoever uses
// it must apply the rule. Zero is kept, as it stands for UTC.
constexpr auto clockZoneFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("offset", x.Offset);
};
constexpr auto clockSpecFields = [](auto& c, auto& x) {
  c.Field("style", x.Style, OmitEmpty).Field("zones", x.Zones, OmitEmpty).Field("seconds", x.Seconds, OmitEmpty)
      .Field("color", x.Color, OmitEmpty).Field("neon", x.Neon, OmitEmpty);
};
// A value of 0 is written, so a day without activity stays distinct from a day that has no cell.
constexpr auto contribCellFields = [](auto& c, auto& x) {
  c.Field("date", x.Date).Field("value", x.Value).Field("label", x.Label, OmitEmpty);
};
// Cells appears even as an empty list, while a Max or Weeks of 0 is dropped and reads as not set.
constexpr auto contribSpecFields = [](auto& c, auto& x) {
  c.Field("cells", x.Cells).Field("color", x.Color, OmitEmpty).Field("max", x.Max, OmitEmpty)
      .Field("weeks", x.Weeks, OmitEmpty).Field("unit", x.Unit, OmitEmpty).Field("neon", x.Neon, OmitEmpty)
      .Field("style", x.Style, OmitEmpty);
};
constexpr auto tableColumnFields = [](auto& c, auto& x) {
  c.Field("title", x.Title).Field("align", x.Align, OmitEmpty).Field("format", x.Format, OmitEmpty)
      .Field("width", x.Width, OmitEmpty);
};
// SortBy counts columns from 1, which leaves 0 free for no sorting and lets it be omitted; sorting
// by the first column is 1. A Compact of 0 may be omitted as well, because any number below 1
// means the default of four rows.
constexpr auto tableSpecFields = [](auto& c, auto& x) {
  c.Field("columns", x.Columns).Field("rows", x.Rows).Field("sortBy", x.SortBy, OmitEmpty)
      .Field("desc", x.Desc, OmitEmpty).Field("searchable", x.Searchable, OmitEmpty)
      .Field("compact", x.Compact, OmitEmpty).Field("striped", x.Striped, OmitEmpty);
};
constexpr auto bentoHeroFields = [](auto& c, auto& x) {
  c.Field("label", x.Label, OmitEmpty).Field("flag", x.Flag, OmitEmpty).Field("value", x.Value)
      .Field("masked", x.Masked, OmitEmpty).Field("location", x.Location, OmitEmpty)
      .Field("meta", x.Meta, OmitEmpty).Field("badge", x.Badge, OmitEmpty)
      .Field("badgeColor", x.BadgeColor, OmitEmpty).Field("copy", x.Copy, OmitEmpty)
      .Field("details", x.Details, OmitEmpty);
};
// Latency has no OmitEmpty because its sign carries meaning: a negative number is a time-out, and
// a 0 should not vanish either. The minimum, the maximum and the counters are dropped at 0, so
// there a 0 cannot be told from no measurement.
constexpr auto bentoProbeFields = [](auto& c, auto& x) {
  c.Field("name", x.Name).Field("icon", x.Icon, OmitEmpty).Field("color", x.Color, OmitEmpty)
      .Field("flag", x.Flag, OmitEmpty).Field("tag", x.Tag, OmitEmpty).Field("latency", x.Latency)
      .Field("minMs", x.MinMs, OmitEmpty).Field("maxMs", x.MaxMs, OmitEmpty)
      .Field("success", x.Success, OmitEmpty).Field("total", x.Total, OmitEmpty)
      .Field("status", x.Status, OmitEmpty).Field("text", x.Text, OmitEmpty).Field("dots", x.Dots, OmitEmpty)
      .Field("url", x.URL, OmitEmpty);
};
// The member ActionURL has the key actionUrl. Keys follow their own spelling, so renaming a member
// must leave the string alone, or JSON already stored would no longer match.
constexpr auto bentoProbeGroupFields = [](auto& c, auto& x) {
  c.Field("title", x.Title, OmitEmpty).Field("actionText", x.ActionText, OmitEmpty)
      .Field("actionUrl", x.ActionURL, OmitEmpty).Field("columns", x.Columns, OmitEmpty)
      .Field("items", x.Items, OmitEmpty);
};
// Value is written even when empty, so a pill has at least that key.
constexpr auto bentoPillFields = [](auto& c, auto& x) {
  c.Field("flag", x.Flag, OmitEmpty).Field("value", x.Value).Field("masked", x.Masked, OmitEmpty)
      .Field("sub", x.Sub, OmitEmpty).Field("badge", x.Badge, OmitEmpty)
      .Field("badgeColor", x.BadgeColor, OmitEmpty).Field("mono", x.Mono, OmitEmpty)
      .Field("copy", x.Copy, OmitEmpty).Field("url", x.URL, OmitEmpty).Field("details", x.Details, OmitEmpty);
};
constexpr auto bentoPillGroupFields = [](auto& c, auto& x) {
  c.Field("title", x.Title, OmitEmpty).Field("columns", x.Columns, OmitEmpty).Field("items", x.Items, OmitEmpty);
};
// Unlike the hero, probe and pill records, a cell has no key that is written regardless, so a cell
// with nothing set yields no keys.
constexpr auto bentoCellFields = [](auto& c, auto& x) {
  c.Field("title", x.Title, OmitEmpty).Field("value", x.Value, OmitEmpty).Field("sub", x.Sub, OmitEmpty)
      .Field("icon", x.Icon, OmitEmpty).Field("flag", x.Flag, OmitEmpty).Field("badge", x.Badge, OmitEmpty)
      .Field("status", x.Status, OmitEmpty).Field("color", x.Color, OmitEmpty).Field("span", x.Span, OmitEmpty)
      .Field("dots", x.Dots, OmitEmpty).Field("kv", x.KV, OmitEmpty);
};
// Hero, Probes, Pills and DetailTable are optionals, so a part that is absent is left out whole.
constexpr auto bentoSpecFields = [](auto& c, auto& x) {
  c.Field("theme", x.Theme, OmitEmpty).Field("maskable", x.Maskable, OmitEmpty).Field("hero", x.Hero, OmitEmpty)
      .Field("probes", x.Probes, OmitEmpty).Field("pills", x.Pills, OmitEmpty).Field("cells", x.Cells, OmitEmpty)
      .Field("detailTitle", x.DetailTitle, OmitEmpty).Field("detailDesc", x.DetailDesc, OmitEmpty)
      .Field("detailTable", x.DetailTable, OmitEmpty);
};
// The keys from type to progress are written even when empty; those from bar to bento appear only
// when filled. Two pairs are easy to mix up: "rings" holds the data and "ring" the style for
// drawing it, just as "progress" holds the items and "bar" their style. Period must stay in the
// first group, since its 0 means a candle of one day.
constexpr auto chartFields = [](auto& c, auto& x) {
  c.Field("type", x.Type).Field("series", x.Series).Field("candles", x.Candles).Field("gauge", x.Gauge)
      .Field("labels", x.Labels).Field("xLabels", x.XLabels).Field("ticks", x.Ticks).Field("period", x.Period)
      .Field("limit", x.Limit).Field("rings", x.Rings).Field("grid", x.Grid).Field("panels", x.Panels)
      .Field("progress", x.Progress).Field("bar", x.Bar, OmitEmpty).Field("ring", x.Ring, OmitEmpty)
      .Field("slices", x.Slices, OmitEmpty).Field("donut", x.Donut, OmitEmpty)
      .Field("checklist", x.Checklist, OmitEmpty).Field("kv", x.KV, OmitEmpty)
      .Field("countdown", x.Countdown, OmitEmpty).Field("clock", x.Clock, OmitEmpty)
      .Field("contrib", x.Contrib, OmitEmpty).Field("table", x.Table, OmitEmpty)
      .Field("bento", x.Bento, OmitEmpty);
};
constexpr auto statFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("value", x.Value).Field("sub", x.Sub);
};
constexpr auto imageFields = [](auto& c, auto& x) {
  c.Field("url", x.URL).Field("caption", x.Caption, OmitEmpty).Field("source", x.Source, OmitEmpty)
      .Field("local", x.Local, OmitEmpty);
};
// Label and action are written even when empty; disabled shows up only when true, so a missing key
// means the action is enabled.
constexpr auto cardActionFields = [](auto& c, auto& x) {
  c.Field("id", x.ID, OmitEmpty).Field("label", x.Label).Field("icon", x.Icon, OmitEmpty)
      .Field("style", x.Style, OmitEmpty).Field("action", x.Action).Field("disabled", x.Disabled, OmitEmpty);
};
// The three switches are written when false too, as are index and total at 0. Only the key and the
// label can be missing.
constexpr auto pagerFields = [](auto& c, auto& x) {
  c.Field("key", x.Key, OmitEmpty).Field("index", x.Index).Field("total", x.Total)
      .Field("label", x.Label, OmitEmpty).Field("showProgress", x.ShowProgress).Field("drag", x.Drag)
      .Field("wrap", x.Wrap);
};
// An omitted key leaves its field empty, and the default is then chosen where the layout is used.
// The list does not write the default words themselves, so an unset legend does not turn into
// "show" on disk.
constexpr auto layoutFields = [](auto& c, auto& x) {
  c.Field("legend", x.Legend, OmitEmpty).Field("summary", x.Summary, OmitEmpty).Field("stats", x.Stats, OmitEmpty)
      .Field("actions", x.Actions, OmitEmpty).Field("title", x.Title, OmitEmpty)
      .Field("image", x.Image, OmitEmpty);
};
constexpr auto menuBarFields = [](auto& c, auto& x) {
  c.Field("title", x.Title).Field("tooltip", x.Tooltip).Field("mono", x.Mono, OmitEmpty)
      .Field("click", x.Click, OmitEmpty).Field("icon", x.Icon, OmitEmpty).Field("color", x.Color, OmitEmpty)
      .Field("refreshSec", x.RefreshSec, OmitEmpty);
};
// Items holds further MenuEntry records, so this list describes submenus at every depth. A leaf
// has no items and its key is left out.
constexpr auto menuEntryFields = [](auto& c, auto& x) {
  c.Field("label", x.Label).Field("url", x.URL, OmitEmpty).Field("separator", x.Separator, OmitEmpty)
      .Field("copy", x.Copy, OmitEmpty).Field("action", x.Action, OmitEmpty).Field("sub", x.Sub, OmitEmpty)
      .Field("badge", x.Badge, OmitEmpty).Field("disabled", x.Disabled, OmitEmpty)
      .Field("checked", x.Checked, OmitEmpty).Field("items", x.Items, OmitEmpty);
};
// Logs is missing from this list on purpose of the format: it is not serialised, so a result read
// back from JSON has no logs. The chart key is written even without a chart, whereas progressBar
// is left out when absent. Note the lower-case "menubar", unlike the camel case in "progressBar"
// and "dataAt".
constexpr auto resultFields = [](auto& c, auto& x) {
  c.Field("title", x.Title).Field("icon", x.Icon).Field("big", x.Big).Field("sub", x.Sub).Field("lines", x.Lines)
      .Field("chart", x.Chart).Field("progressBar", x.ProgressBar, OmitEmpty).Field("stats", x.Stats)
      .Field("images", x.Images).Field("actions", x.Actions, OmitEmpty).Field("pager", x.Pager, OmitEmpty)
      .Field("layout", x.Layout, OmitEmpty).Field("menubar", x.MenuBar, OmitEmpty)
      .Field("menu", x.Menu, OmitEmpty).Field("dataAt", x.DataAt).Field("stale", x.Stale);
};

}  // namespace

// The calls below repeat this pairing for each record. When adding one, make sure both directions
// name the same field list, or what is written cannot be read back.
Json Series::toJson() const { return json::Write(*this, seriesFields); }

vf::Result<Series> Series::fromJson(const Json& j) { return json::Read<Series>(j, "Series", seriesFields); }
Json Point::toJson() const { return json::Write(*this, pointFields); }

vf::Result<Point> Point::fromJson(const Json& j) { return json::Read<Point>(j, "Point", pointFields); }
Json Candle::toJson() const { return json::Write(*this, candleFields); }

vf::Result<Candle> Candle::fromJson(const Json& j) { return json::Read<Candle>(j, "Candle", candleFields); }
Json Gauge::toJson() const { return json::Write(*this, gaugeFields); }

vf::Result<Gauge> Gauge::fromJson(const Json& j) { return json::Read<Gauge>(j, "Gauge", gaugeFields); }
Json Ring::toJson() const { return json::Write(*this, ringFields); }

vf::Result<Ring> Ring::fromJson(const Json& j) { return json::Read<Ring>(j, "Ring", ringFields); }
Json GridRow::toJson() const { return json::Write(*this, gridRowFields); }

vf::Result<GridRow> GridRow::fromJson(const Json& j) { return json::Read<GridRow>(j, "GridRow", gridRowFields); }
Json Grid::toJson() const { return json::Write(*this, gridFields); }

vf::Result<Grid> Grid::fromJson(const Json& j) { return json::Read<Grid>(j, "Grid", gridFields); }
Json Panel::toJson() const { return json::Write(*this, panelFields); }

vf::Result<Panel> Panel::fromJson(const Json& j) { return json::Read<Panel>(j, "Panel", panelFields); }
// With a Max above 0 this is the share of it: 30 of 40 gives 75, and 50 of 40 gives 125, which is
// cut to 100. Otherwise Value is used as the percentage, so the division never sees a Max of 0.
double Progress::Percent() const {
  double p = Max > 0 ? Value / Max * 100 : Value;
  // Tested before the clamp, because comparisons with NaN are false and std::clamp would hand it
  // back unchanged.
  if (std::isnan(p)) return 0;
  return std::clamp(p, 0.0, 100.0);
}

// Uses the same formula as Percent but lets overshoot through, so 50 of 40 stays 125. Callers must
// therefore be ready for numbers above 100, including infinity.
double Progress::Raw() const {
  double p = Max > 0 ? Value / Max * 100 : Value;
  if (std::isnan(p) || p < 0) return 0;
  return p;
}

// Stores Value and Max, not the computed percentage, so both calculations give the same answer
// after a round trip.
Json Progress::toJson() const { return json::Write(*this, progressFields); }

vf::Result<Progress> Progress::fromJson(const Json& j) { return json::Read<Progress>(j, "Progress", progressFields); }
// Gives the style an object of its own, as Chart holds it under "bar". ProgressBar bypasses this
// method and runs the field list directly to merge the keys.
Json BarStyle::toJson() const { return json::Write(*this, barStyleFields); }

vf::Result<BarStyle> BarStyle::fromJson(const Json& j) { return json::Read<BarStyle>(j, "BarStyle", barStyleFields); }
Json ProgressBar::toJson() const { return json::Write(*this, progressBarFields); }

// Accepts three shapes: a bare array of items, an object with "items", and an object with
// "progress" in its place. toJson writes only the "items" form, so the other two are normalised
// after one round trip.
vf::Result<ProgressBar> ProgressBar::fromJson(const Json& j) {
  ProgressBar p;
  if (j.is_array()) {  // a bare list of items, without style
    VF_TRY(json::Decode(j, p.Items, "ProgressBar"));
    return p;
  }
  std::vector<Progress> progress;  // the items under their other key
  // ReadInto fills the existing p and takes a custom lambda, which allows an extra key to be read
  // into a local vector along with the shared list.
  VF_TRY(json::ReadInto(j, "ProgressBar", p, [&](json::Reader& r, ProgressBar& x) {
    progressBarFields(r, x);
    // Read here and not in progressBarFields, because that list also drives writing and would put
    // the second key into the output.
    r.Get("progress", progress);
  }));
  // Non-empty items win and the other list is dropped, not appended. An empty "items" counts as
  // missing: with "items" [] and one entry under "progress", the result has that one entry.
  if (p.Items.empty()) p.Items = std::move(progress);
  return p;
}

Json RingStyle::toJson() const { return json::Write(*this, ringStyleFields); }

vf::Result<RingStyle> RingStyle::fromJson(const Json& j) { return json::Read<RingStyle>(j, "RingStyle", ringStyleFields); }
Json Slice::toJson() const { return json::Write(*this, sliceFields); }

vf::Result<Slice> Slice::fromJson(const Json& j) { return json::Read<Slice>(j, "Slice", sliceFields); }
Json DonutStyle::toJson() const { return json::Write(*this, donutStyleFields); }

vf::Result<DonutStyle> DonutStyle::fromJson(const Json& j) { return json::Read<DonutStyle>(j, "DonutStyle", donutStyleFields); }
Json CheckItem::toJson() const { return json::Write(*this, checkItemFields); }

vf::Result<CheckItem> CheckItem::fromJson(const Json& j) { return json::Read<CheckItem>(j, "CheckItem", checkItemFields); }
Json KVItem::toJson() const { return json::Write(*this, kVItemFields); }

vf::Result<KVItem> KVItem::fromJson(const Json& j) { return json::Read<KVItem>(j, "KVItem", kVItemFields); }
Json CountdownItem::toJson() const { return json::Write(*this, countdownItemFields); }

vf::Result<CountdownItem> CountdownItem::fromJson(const Json& j) { return json::Read<CountdownItem>(j, "CountdownItem", countdownItemFields); }
Json ClockZone::toJson() const { return json::Write(*this, clockZoneFields); }

vf::Result<ClockZone> ClockZone::fromJson(const Json& j) { return json::Read<ClockZone>(j, "ClockZone", clockZoneFields); }
Json ClockSpec::toJson() const { return json::Write(*this, clockSpecFields); }

vf::Result<ClockSpec> ClockSpec::fromJson(const Json& j) { return json::Read<ClockSpec>(j, "ClockSpec", clockSpecFields); }
Json ContribCell::toJson() const { return json::Write(*this, contribCellFields); }

vf::Result<ContribCell> ContribCell::fromJson(const Json& j) { return json::Read<ContribCell>(j, "ContribCell", contribCellFields); }
Json ContribSpec::toJson() const { return json::Write(*this, contribSpecFields); }

vf::Result<ContribSpec> ContribSpec::fromJson(const Json& j) { return json::Read<ContribSpec>(j, "ContribSpec", contribSpecFields); }
Json TableColumn::toJson() const { return json::Write(*this, tableColumnFields); }

vf::Result<TableColumn> TableColumn::fromJson(const Json& j) { return json::Read<TableColumn>(j, "TableColumn", tableColumnFields); }
Json TableSpec::toJson() const { return json::Write(*this, tableSpecFields); }

vf::Result<TableSpec> TableSpec::fromJson(const Json& j) { return json::Read<TableSpec>(j, "TableSpec", tableSpecFields); }
Json BentoHero::toJson() const { return json::Write(*this, bentoHeroFields); }

vf::Result<BentoHero> BentoHero::fromJson(const Json& j) { return json::Read<BentoHero>(j, "BentoHero", bentoHeroFields); }
Json BentoProbe::toJson() const { return json::Write(*this, bentoProbeFields); }

vf::Result<BentoProbe> BentoProbe::fromJson(const Json& j) { return json::Read<BentoProbe>(j, "BentoProbe", bentoProbeFields); }
Json BentoProbeGroup::toJson() const { return json::Write(*this, bentoProbeGroupFields); }

vf::Result<BentoProbeGroup> BentoProbeGroup::fromJson(const Json& j) { return json::Read<BentoProbeGroup>(j, "BentoProbeGroup", bentoProbeGroupFields); }
Json BentoPill::toJson() const { return json::Write(*this, bentoPillFields); }

vf::Result<BentoPill> BentoPill::fromJson(const Json& j) { return json::Read<BentoPill>(j, "BentoPill", bentoPillFields); }
Json BentoPillGroup::toJson() const { return json::Write(*this, bentoPillGroupFields); }

vf::Result<BentoPillGroup> BentoPillGroup::fromJson(const Json& j) { return json::Read<BentoPillGroup>(j, "BentoPillGroup", bentoPillGroupFields); }
Json BentoCell::toJson() const { return json::Write(*this, bentoCellFields); }

vf::Result<BentoCell> BentoCell::fromJson(const Json& j) { return json::Read<BentoCell>(j, "BentoCell", bentoCellFields); }
Json BentoSpec::toJson() const { return json::Write(*this, bentoSpecFields); }

vf::Result<BentoSpec> BentoSpec::fromJson(const Json& j) { return json::Read<BentoSpec>(j, "BentoSpec", bentoSpecFields); }
Json Chart::toJson() const { return json::Write(*this, chartFields); }

vf::Result<Chart> Chart::fromJson(const Json& j) { return json::Read<Chart>(j, "Chart", chartFields); }
Json Stat::toJson() const { return json::Write(*this, statFields); }

vf::Result<Stat> Stat::fromJson(const Json& j) { return json::Read<Stat>(j, "Stat", statFields); }
Json Image::toJson() const { return json::Write(*this, imageFields); }

vf::Result<Image> Image::fromJson(const Json& j) { return json::Read<Image>(j, "Image", imageFields); }
Json CardAction::toJson() const { return json::Write(*this, cardActionFields); }

vf::Result<CardAction> CardAction::fromJson(const Json& j) { return json::Read<CardAction>(j, "CardAction", cardActionFields); }
Json Pager::toJson() const { return json::Write(*this, pagerFields); }

vf::Result<Pager> Pager::fromJson(const Json& j) { return json::Read<Pager>(j, "Pager", pagerFields); }
Json Layout::toJson() const { return json::Write(*this, layoutFields); }

vf::Result<Layout> Layout::fromJson(const Json& j) { return json::Read<Layout>(j, "Layout", layoutFields); }
Json MenuBar::toJson() const { return json::Write(*this, menuBarFields); }

vf::Result<MenuBar> MenuBar::fromJson(const Json& j) { return json::Read<MenuBar>(j, "MenuBar", menuBarFields); }
Json MenuEntry::toJson() const { return json::Write(*this, menuEntryFields); }

vf::Result<MenuEntry> MenuEntry::fromJson(const Json& j) { return json::Read<MenuEntry>(j, "MenuEntry", menuEntryFields); }
// Tells whether there is something to show beyond text around it: a result with only a title, a
// subtitle or lines gives false. For the chart and progress bar, presence is enough; a chart
// without any series still counts.
bool Result::HasContent() const {
  return (!Big.empty() && Big != "--") || Chart || ProgressBar || !Images.empty() || !Stats.empty();
}

Json Result::toJson() const { return json::Write(*this, resultFields); }

// The outer vf::Result is the value-or-error wrapper and the inner one is the record above. The
// vf:: prefix is needed throughout this namespace, because a plain Result finds the record first.
vf::Result<Result> Result::fromJson(const Json& j) { return json::Read<Result>(j, "Result", resultFields); }

// From 80 to 100 gives 25, and from 100 to 80 gives -20. The early return also keeps a base of 0
// out of the division, so callers must handle an empty optional before they format a percentage.
std::optional<double> PercentChange(double from, double to) {
  if (from <= 0) return std::nullopt;
  return (to - from) / from * 100;
}

}  // namespace vf::engine

#pragma once
// Result: what a widget script's render returns, as the engine decodes it,
// the disk cache stores it and the renderers draw it. Every record reads and
// writes its JSON form (toJson/fromJson); reading is strict: a value of the
// wrong type fails the whole result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::engine {

struct Series {
  std::string Name;
  std::string Color;
  std::vector<double> Points;
  int64_t Offset = 0;  // x position (index into labels) of the first point
  bool Dashed = false;
  Json toJson() const;
  static vf::Result<Series> fromJson(const Json& j);
};

// A time-value point: metric samples, chart ticks, feed data.
struct Point {
  int64_t T = 0;  // Unix milliseconds
  double V = 0;
  Json toJson() const;
  static vf::Result<Point> fromJson(const Json& j);
};

// The change from `from` to `to` in percent; none from a base at or below
// zero, whose percentage says the wrong way round how far it went (-0.5 to
// 0.9 would read -280%): the change alone is shown then.
std::optional<double> PercentChange(double from, double to);

struct Candle {
  double O = 0, H = 0, L = 0, C = 0;
  Json toJson() const;
  static vf::Result<Candle> fromJson(const Json& j);
};

struct Gauge {
  double Used = 0;
  double Limit = 0;
  std::string Unit;
  std::string Label;
  std::string Reset;
  std::string Style;  // omitted when empty
  Json toJson() const;
  static vf::Result<Gauge> fromJson(const Json& j);
};

struct Ring {
  std::string Label;
  double Percent = 0;
  std::string Text;
  std::string Color;
  Json toJson() const;
  static vf::Result<Ring> fromJson(const Json& j);
};

struct GridRow {
  std::string Label;
  std::string Note;
  std::vector<double> Cells;  // a negative cell has no value
  Json toJson() const;
  static vf::Result<GridRow> fromJson(const Json& j);
};

struct Grid {
  std::vector<std::string> Columns;
  std::vector<GridRow> Rows;
  std::vector<double> Average;  // a negative entry has no value
  std::string Footer;
  Json toJson() const;
  static vf::Result<Grid> fromJson(const Json& j);
};

struct Panel {
  std::string Title;
  std::string Style;
  double Weight = 0;
  std::vector<engine::Series> Series;
  Json toJson() const;
  static vf::Result<Panel> fromJson(const Json& j);
};

struct Progress {
  std::string Name;
  double Value = 0;
  double Max = 0;     // not above 0: Value is already a percentage
  std::string Unit;   // omitted when empty
  std::string Color;  // omitted when empty
  std::string To;     // omitted when empty: end colour of a gradient
  // Completion in percent, clamped to 0 ... 100 (a non-number gives 0).
  double Percent() const;
  // Completion in percent without the upper clamp (negative and non-numbers give 0).
  double Raw() const;
  Json toJson() const;
  static vf::Result<Progress> fromJson(const Json& j);
};

// Every key omitted when empty.
struct BarStyle {
  std::string Style;
  float Height = 0;
  std::string Track;
  float Glow = 0;
  int64_t Segments = 0;
  int64_t Rows = 0;
  int64_t Cols = 0;
  double Total = 0;
  std::optional<bool> Stacked;  // absent: the drawing decides
  std::optional<bool> Animate;  // absent: on
  bool HideLabel = false;
  Json toJson() const;
  static vf::Result<BarStyle> fromJson(const Json& j);
};

// Standalone progress bars: the items and, beside them in the same object,
// the BarStyle keys. Reads from a bare list of items too.
struct ProgressBar {
  std::vector<Progress> Items;
  BarStyle Style;
  Json toJson() const;
  static vf::Result<ProgressBar> fromJson(const Json& j);
};

// Every key omitted when empty.
struct RingStyle {
  std::string Layout;
  float Size = 0;
  float Thickness = 0;
  std::string Cap;
  std::string Track;
  std::string Fill;
  std::string Center;
  std::string Align;
  std::string VAlign;
  Json toJson() const;
  static vf::Result<RingStyle> fromJson(const Json& j);
};

struct Slice {
  std::string Name;
  double Value = 0;
  std::string Color;  // omitted when empty
  std::string Unit;   // omitted when empty
  Json toJson() const;
  static vf::Result<Slice> fromJson(const Json& j);
};

// Every key omitted when empty.
struct DonutStyle {
  std::string Center;
  std::string Sub;
  float Thickness = 0;
  bool Neon = false;
  std::string Style;
  Json toJson() const;
  static vf::Result<DonutStyle> fromJson(const Json& j);
};

struct CheckItem {
  std::string Label;
  bool Done = false;
  std::string Note, Badge, Color;  // omitted when empty
  Json toJson() const;
  static vf::Result<CheckItem> fromJson(const Json& j);
};

struct KVItem {
  std::string Label;
  std::string Value;
  std::string Sub, Badge, Status, Color;  // omitted when empty
  Json toJson() const;
  static vf::Result<KVItem> fromJson(const Json& j);
};

struct CountdownItem {
  std::string Label;
  std::string Target;
  std::string Start, Note, Color, To, Style;  // omitted when empty
  Json toJson() const;
  static vf::Result<CountdownItem> fromJson(const Json& j);
};

struct ClockZone {
  std::string Label;
  double Offset = 0;  // hours from UTC; a magnitude above 14 is minutes
  Json toJson() const;
  static vf::Result<ClockZone> fromJson(const Json& j);
};

// Every key omitted when empty.
struct ClockSpec {
  std::string Style;
  std::vector<ClockZone> Zones;
  bool Seconds = false;
  std::string Color;
  bool Neon = false;
  Json toJson() const;
  static vf::Result<ClockSpec> fromJson(const Json& j);
};

struct ContribCell {
  std::string Date;
  double Value = 0;
  std::string Label;  // omitted when empty
  Json toJson() const;
  static vf::Result<ContribCell> fromJson(const Json& j);
};

// Every key but Cells omitted when empty.
struct ContribSpec {
  std::vector<ContribCell> Cells;
  std::string Color;
  double Max = 0;
  int64_t Weeks = 0;
  std::string Unit;
  bool Neon = false;
  std::string Style;
  Json toJson() const;
  static vf::Result<ContribSpec> fromJson(const Json& j);
};

// Every key but Title omitted when empty.
struct TableColumn {
  std::string Title;
  std::string Align;
  std::string Format;
  int64_t Width = 0;
  Json toJson() const;
  static vf::Result<TableColumn> fromJson(const Json& j);
};

// Every key but Columns and Rows omitted when empty.
struct TableSpec {
  std::vector<TableColumn> Columns;
  std::vector<std::vector<std::string>> Rows;
  int64_t SortBy = 0;  // 1-based column of the first sort; 0: none
  bool Desc = false;
  bool Searchable = false;
  int64_t Compact = 0;  // rows on a card; below 1 means 4
  bool Striped = false;
  Json toJson() const;
  static vf::Result<TableSpec> fromJson(const Json& j);
};

// Bento records: every key omitted when empty unless marked.
struct BentoHero {
  std::string Label, Flag;
  std::string Value;  // always written
  std::string Masked, Location, Meta, Badge, BadgeColor, Copy;
  std::vector<KVItem> Details;
  Json toJson() const;
  static vf::Result<BentoHero> fromJson(const Json& j);
};

struct BentoProbe {
  std::string Name;  // always written
  std::string Icon, Color, Flag, Tag;
  int64_t Latency = 0;  // always written; negative: time-out
  int64_t MinMs = 0, MaxMs = 0;
  int64_t Success = 0, Total = 0;
  std::string Status, Text;
  std::vector<int64_t> Dots;
  std::string URL;
  Json toJson() const;
  static vf::Result<BentoProbe> fromJson(const Json& j);
};

struct BentoProbeGroup {
  std::string Title, ActionText, ActionURL;
  int64_t Columns = 0;
  std::vector<BentoProbe> Items;
  Json toJson() const;
  static vf::Result<BentoProbeGroup> fromJson(const Json& j);
};

struct BentoPill {
  std::string Flag;
  std::string Value;  // always written
  std::string Masked, Sub, Badge, BadgeColor;
  bool Mono = false;
  std::string Copy, URL;
  std::vector<KVItem> Details;
  Json toJson() const;
  static vf::Result<BentoPill> fromJson(const Json& j);
};

struct BentoPillGroup {
  std::string Title;
  int64_t Columns = 0;
  std::vector<BentoPill> Items;
  Json toJson() const;
  static vf::Result<BentoPillGroup> fromJson(const Json& j);
};

struct BentoCell {
  std::string Title, Value, Sub, Icon, Flag, Badge, Status, Color;
  int64_t Span = 0;
  std::vector<int64_t> Dots;
  std::vector<KVItem> KV;
  Json toJson() const;
  static vf::Result<BentoCell> fromJson(const Json& j);
};

struct BentoSpec {
  std::string Theme;
  bool Maskable = false;
  std::optional<BentoHero> Hero;
  std::optional<BentoProbeGroup> Probes;
  std::optional<BentoPillGroup> Pills;
  std::vector<BentoCell> Cells;
  std::string DetailTitle, DetailDesc;
  std::optional<TableSpec> DetailTable;
  Json toJson() const;
  static vf::Result<BentoSpec> fromJson(const Json& j);
};

// The widget block: one type and the field groups that type reads.
struct Chart {
  std::string Type;  // empty reads as "line"
  std::vector<engine::Series> Series;
  std::vector<Candle> Candles;
  std::optional<engine::Gauge> Gauge;
  std::vector<std::string> Labels;
  std::vector<std::string> XLabels;
  std::vector<Point> Ticks;
  int64_t Period = 0;  // candle seconds; -1 a calendar month; 0 a day
  int64_t Limit = 0;   // keep the last this-many candles built from ticks
  std::vector<engine::Ring> Rings;
  std::optional<engine::Grid> Grid;
  std::vector<Panel> Panels;
  std::vector<engine::Progress> Progress;
  std::optional<BarStyle> Bar;          // omitted when empty
  std::optional<engine::RingStyle> Ring;  // omitted when empty
  std::vector<Slice> Slices;            // omitted when empty
  std::optional<DonutStyle> Donut;      // omitted when empty
  std::vector<CheckItem> Checklist;     // omitted when empty
  std::vector<KVItem> KV;               // omitted when empty
  std::vector<CountdownItem> Countdown; // omitted when empty
  std::optional<ClockSpec> Clock;       // omitted when empty
  std::optional<ContribSpec> Contrib;   // omitted when empty
  std::optional<TableSpec> Table;       // omitted when empty
  std::optional<BentoSpec> Bento;       // omitted when empty
  Json toJson() const;
  static vf::Result<Chart> fromJson(const Json& j);
};

struct Stat {
  std::string Label, Value, Sub;
  Json toJson() const;
  static vf::Result<Stat> fromJson(const Json& j);
};

struct Image {
  std::string URL;                    // always written
  std::string Caption, Source, Local;  // omitted when empty
  Json toJson() const;
  static vf::Result<Image> fromJson(const Json& j);
};

struct CardAction {
  std::string ID;  // omitted when empty
  std::string Label;
  std::string Icon, Style;  // omitted when empty
  std::string Action;
  bool Disabled = false;  // omitted when false
  Json toJson() const;
  static vf::Result<CardAction> fromJson(const Json& j);
};

struct Pager {
  std::string Key;  // omitted when empty
  int64_t Index = 0;
  int64_t Total = 0;
  std::string Label;  // omitted when empty
  bool ShowProgress = false;
  bool Drag = false;
  bool Wrap = false;
  Json toJson() const;
  static vf::Result<Pager> fromJson(const Json& j);
};

// Every key omitted when empty; an empty field takes its default (legend
// "show", summary "top", stats "bottom", actions "hover", title "hide",
// image "cover").
struct Layout {
  std::string Legend, Summary, Stats, Actions, Title, Image;
  Json toJson() const;
  static vf::Result<Layout> fromJson(const Json& j);
};

struct MenuBar {
  std::string Title;
  std::string Tooltip;
  bool Mono = false;
  std::string Click;
  std::string Icon;
  std::string Color;
  int64_t RefreshSec = 0;
  Json toJson() const;
  static vf::Result<MenuBar> fromJson(const Json& j);
};

struct MenuEntry {
  std::string Label;  // always written; the rest omitted when empty
  std::string URL;
  bool Separator = false;
  std::string Copy;
  std::string Action;
  std::string Sub, Badge;
  bool Disabled = false, Checked = false;
  std::vector<MenuEntry> Items;
  Json toJson() const;
  static vf::Result<MenuEntry> fromJson(const Json& j);
};

struct Result {
  std::string Title;
  std::string Icon;
  std::string Big;  // "--" stands for an absent value
  std::string Sub;
  std::vector<std::string> Lines;
  std::optional<engine::Chart> Chart;
  std::optional<engine::ProgressBar> ProgressBar;  // omitted when empty
  std::vector<Stat> Stats;
  std::vector<Image> Images;
  std::vector<CardAction> Actions;              // omitted when empty
  std::optional<engine::Pager> Pager;           // omitted when empty
  std::optional<engine::Layout> Layout;         // omitted when empty
  std::optional<engine::MenuBar> MenuBar;       // omitted when empty
  std::vector<MenuEntry> Menu;                  // omitted when empty
  std::vector<std::string> Logs;                // never serialised
  int64_t DataAt = 0;                           // Unix milliseconds; 0 unknown
  bool Stale = false;

  // The big value is neither empty nor "--", or there is a chart, a progress
  // bar, an image or a stat.
  bool HasContent() const;
  Json toJson() const;
  static vf::Result<Result> fromJson(const Json& j);
};

}  // namespace vf::engine

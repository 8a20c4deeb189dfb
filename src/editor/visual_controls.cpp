/*
 * Works out values for the visual editor's panels: which colour or choice is shown, what a new
 * list item holds, and how a style pick or a seeding step changes a spec. Functions that take a
 * spec by reference edit it in place; the others return a value. Seeding fills only what is
 * absent, so repeating it changes nothing more. Columns must be seeded before rows are padded,
 * since the padding follows the column count.
 */
#include "editor/visual_controls.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/tr.h"

namespace vf {

// The colours repeat after the last one: with eight swatches, count 8 gives the first again.
std::string nextSwatch(size_t count) { return std::string(swatchColors[count % swatchColors.size()]); }

std::optional<size_t> swatchIndex(std::string_view color) {
  for (size_t i = 0; i < swatchColors.size(); ++i) {
    if (!color.empty() && text::EqualFold(color, swatchColors[i])) return i;
  }
  return std::nullopt;
}

int64_t choicePos(std::string_view value, std::span<const std::string_view> values) {
  if (value.empty()) return 0;
  auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? 0 : it - values.begin();
}

double sliderShown(double field, double shown) { return field > 0 ? field : shown; }

void pickBarStyle(engine::BarStyle& bar, std::string_view style) {
  bar.Style = std::string(style);
  if ((style == "neon" || style == "matrix") && bar.Track.empty()) bar.Track = "dark";
  if (style == "matrix") {
    // Matrix and the other styles keep different height ranges: a matrix bar of 40 turns to 10
    // when neon is picked, while 24 would stay.
    if (bar.Height < 28) bar.Height = 0;
  } else if (bar.Height > 24) {
    bar.Height = 10;
  }
}

engine::Progress newProgressItem(size_t count) {
  return {.Name = format(tr("目标 %d"), count + 1), .Value = 60, .Max = 100, .Color = nextSwatch(count)};
}

engine::Slice newSlice(size_t count) {
  return {.Name = format(tr("分类 %d"), count + 1), .Value = 100, .Color = nextSwatch(count)};
}

engine::CheckItem newCheckItem() { return {.Label = tr("新待办事项")}; }

engine::KVItem newKVItem() { return {.Label = tr("新指标"), .Value = "OK", .Status = "ok"}; }

engine::CountdownItem newCountdownItem(size_t count, int year) {
  return {.Label = tr("新纪念日"), .Target = format("%d-12-31", year), .Color = nextSwatch(count), .Style = "neon"};
}

int localYear(Clock::time_point now) {
  const std::time_t t = Clock::time_point::clock::to_time_t(now);
  std::tm tm{};
  // Fills the local tm, where plain localtime would return a buffer shared between callers.
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

engine::ClockZone newClockZone() { return {tr("新加坡"), 8}; }

engine::BentoProbe newBentoProbe() {
  return {.Name = "Node", .Icon = "cloudflare", .Latency = 35, .Dots = {34, 36, 35, 33, 37, 35, 34, 36, 35, 38, 34, 35}};
}

engine::BentoPill newBentoPill() { return {.Flag = "us", .Value = "192.0.2.1"}; }

bool seedTableColumns(engine::TableSpec& t) {
  if (!t.Columns.empty()) return false;
  t.Columns = {{.Title = tr("名称")}, {.Title = tr("数值"), .Align = "right", .Format = "number"}};
  return true;
}

void padTableRows(engine::TableSpec& t) {
  for (std::vector<std::string>& row : t.Rows) {
    // Only grows rows; cells beyond the last column are kept.
    if (row.size() < t.Columns.size()) row.resize(t.Columns.size());
  }
}

void addTableColumn(engine::TableSpec& t) {
  // The size is read before the push, so a table with two columns gets number 3. Existing rows
  // stay short until padTableRows runs.
  t.Columns.push_back({.Title = format(tr("列 %d"), t.Columns.size() + 1)});
}

void addTableRow(engine::TableSpec& t) { t.Rows.emplace_back(t.Columns.size()); }

void seedBento(engine::BentoSpec& b) {
  if (!b.Hero) b.Hero = engine::BentoHero{.Label = "IPV4", .Flag = "cn", .Value = "203.0.113.10"};
  if (!b.Probes) b.Probes = engine::BentoProbeGroup{.Columns = 3};
  if (!b.Pills) b.Pills = engine::BentoPillGroup{.Columns = 4};
}

int phoneSourceRows(float windowHeight) {
  // A height of 800 gives 520 / 17, rounded down to 30 rows. Heights below 484 stay at 12 and
  // those from 994 up at 42.
  return std::clamp(int(std::floor((windowHeight - 280) / 17)), 12, 42);
}

int64_t iconCategory(int64_t iconCat, size_t categories) {
  return iconCat < 0 || iconCat >= int64_t(categories) ? 0 : iconCat;
}

int64_t trayClickPos(std::string_view click) { return click == "open" ? 1 : 0; }

}  // namespace vf

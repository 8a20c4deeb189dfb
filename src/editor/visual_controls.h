#pragma once
// The rules the visual panels follow, apart from their drawing: swatch
// colours, choice positions, slider values, the progress bar style pick, the
// new items of each list editor, the one deletion per frame, table seeding
// and padding, the bento parts, and the numbers the phone editor and icon
// picker work out. Pure functions; the item texts come from the catalogue at
// the moment of the call.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/clock.h"
#include "internal/engine/result.h"

namespace vf {

inline constexpr std::array<std::string_view, 8> swatchColors = {"#23537A", "#2A7B62", "#C26D2D", "#B84A4A",
                                                                  "#5B5F97", "#3D7A80", "#8B6B3F", "#4B5563"};
// The colour a list's new item gets when the list holds count items.
std::string nextSwatch(size_t count);
// The swatch shown selected for a colour text (case ignored); none for others.
std::optional<size_t> swatchIndex(std::string_view color);

// A moved slider's value as its field stores it: single precision for
// height and glow, truncated for rows and segments.
inline void storeSlider(float& field, double v) { field = float(v); }
inline void storeSlider(int64_t& field, double v) { field = int64_t(v); }

// The position of value among values; 0 when empty or not among them.
int64_t choicePos(std::string_view value, std::span<const std::string_view> values);

// What a slider shows: the field, or the default while the field is 0 or less.
double sliderShown(double field, double shown);

// Picking a progress bar style: neon and matrix give an empty track "dark";
// matrix drops a height below 28 to 0 (its slider then shows its default),
// other styles bring a height above 24 back to 10.
void pickBarStyle(engine::BarStyle& bar, std::string_view style);

// New items of the list editors; count is the number before the addition.
engine::Progress newProgressItem(size_t count);
engine::Slice newSlice(size_t count);
engine::CheckItem newCheckItem();
engine::KVItem newKVItem();
engine::CountdownItem newCountdownItem(size_t count, int year);
// The local calendar year at now (the app clock's).
int localYear(Clock::time_point now);
engine::ClockZone newClockZone();
engine::BentoProbe newBentoProbe();
engine::BentoPill newBentoPill();

// Removes the item a delete control recorded while the list was drawn, at
// most one per frame; true when one went.
template <class T>
bool applyPendingDelete(std::vector<T>& items, std::optional<size_t>& pending) {
  const std::optional<size_t> at = std::exchange(pending, std::nullopt);
  if (!at || *at >= items.size()) return false;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}
// Delete controls show with two or more items (probes and pills: always).
inline bool showsDelete(size_t count) { return count >= 2; }

// A table without columns gets "名称" and "数值" (right, number); true then,
// and the panel counts it as a change.
bool seedTableColumns(engine::TableSpec& t);
// Rows shorter than the columns get empty cells; not a change.
void padTableRows(engine::TableSpec& t);
// The add-column button stands while there are five columns or fewer.
inline bool canAddColumn(const engine::TableSpec& t) { return t.Columns.size() <= 5; }
void addTableColumn(engine::TableSpec& t);
void addTableRow(engine::TableSpec& t);
// The hero, probes (3 columns) and pills (4 columns) a bento panel needs;
// not a change.
void seedBento(engine::BentoSpec& b);

// The clock zone offset a number field takes: -12 to 14 hours.
inline constexpr double zoneOffsetMin = -12, zoneOffsetMax = 14;

// Rows of the phone source editor in a window this high.
int phoneSourceRows(float windowHeight);
// The icon picker's category, 0 when outside the catalogue.
int64_t iconCategory(int64_t iconCat, size_t categories);
// The tray click choice shows "menu" first, "open" second, anything else as the first.
int64_t trayClickPos(std::string_view click);

}  // namespace vf

#pragma once
// The small widgets drawn by views of their own rather than on axes: donut,
// checklist, key-value list, countdown, clock and contribution grid, their
// common entry widgetViewWith, and the summary tiles of their full pages.
//
// Every view runs on the interface thread on every frame and keeps nothing.
// What lasts belongs to the caller and is passed in by pointer: the
// selection holder (-1 none) of the donut and the contribution grid, and the
// checklist's toggles. Views write those on a click; a key-value click is
// handed back in the outcome for the caller to carry out.

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "look/palette.h"
#include "render/location.h"
#include "render/stats.h"

namespace vf::render {

inline constexpr ui::Color donutPalette[7] = {ui::Color::Hex(0x23537A), ui::Color::Hex(0x2A7B62),
                                              ui::Color::Hex(0xC26D2D), ui::Color::Hex(0xB84A4A),
                                              ui::Color::Hex(0x5B5F97), ui::Color::Hex(0x3D7A80),
                                              ui::Color::Hex(0x8C6A5D)};

// Item index -> done, set by clicks on the full page; wins over the
// script's own flag at that index for every later result.
using checkToggles = std::map<int, bool>;

struct widgetArgs {
  std::string_view style;          // the card's chosen style; empty: the record's own
  int* sel = nullptr;              // selection holder; null: none
  checkToggles* toggles = nullptr; // the script's checklist toggles; null: none (no clicks)
  bool full = false;               // the full page: legends, rows and cells take clicks
  float width = 0, height = 0;     // available size; 0: unknown
  Clock::time_point now{};         // the time to show; zero: the frame's time
  location loc = location::Local;  // where wall times are read and shown
  int limit = 0;                   // list items a card shows; 0: all
  float room = 0;                  // a card's height for a list: rows that would be cut are left out; 0: no bound
};

struct widgetOutcome {
  ui::El el;
  std::optional<std::string> copy;  // a key-value row was clicked: the value to copy
};

// Resolves the card style on copies of the records and draws the chart's
// type; any other type draws an empty text.
widgetOutcome widgetViewWith(ui::Frame& f, const engine::Chart& chart, const widgetArgs& a);

// The angles of a pie over values (each above 0): clockwise from 12 o'clock,
// in radians; each slice's share of the turn after n pads are set aside. A
// slice is drawn from start + pad/2 to end - pad/2.
struct pieSlice {
  double start = 0, end = 0;
};
std::vector<pieSlice> pieLayout(const std::vector<double>& values, double pad);

// What a donut draws: the slices above 0 in order, their colours (adapted),
// the ring's size and thickness, the centre texts and the legend length.
struct donutModel {
  std::vector<const engine::Slice*> kept;
  std::vector<double> values;
  std::vector<ui::Color> colors;
  double sum = 0;
  float thickness = 0.26f, diameter = 0, centerSize = 0;
  int selected = -1, legend = 0;
  bool narrow = false, matrix = false, neon = false;
  std::string center, sub;
};
donutModel donutModelOf(const engine::Chart& chart, const int* sel, bool full, float width, float height,
                        const palette& p);

// The donut of the chart's slices above 0 with its legend. On the full page
// a legend click selects a slice; a click on the selected one clears it.
// room bounds a narrow card's legend to the rows that fit whole (0: no bound).
ui::El donutWidgetView(ui::Frame& f, const engine::Chart& chart, int* sel, bool full, float width, float height,
                       float room = 0);

// Checklist rows with a done chip. toggles (may be null) override the items'
// flags by index; on the full page a click flips an item there.
ui::El checklistViewWith(ui::Frame& f, checkToggles* toggles, const std::vector<engine::CheckItem>& items,
                         int limit, bool full, float room = 0);

// Key-value rows with status dots; on the full page a click asks for its
// value to be copied (outcome.copy).
widgetOutcome kvViewWith(ui::Frame& f, const std::vector<engine::KVItem>& items, int limit, bool full, float width,
                         float room = 0);

// One countdown as days, hours and minutes (with a bar from its start), or
// a list with chips when there are several or the limit hides some. Asks
// for a frame when the shown minute next changes.
ui::El countdownView(ui::Frame& f, const std::vector<engine::CountdownItem>& items, Clock::time_point now,
                     location loc, int limit, bool full, float width, float room = 0);

// The clock of a record (may be null): "world" list, "matrix" LED clock,
// "digital", else the analog dial. Asks for a frame when the shown second
// (minute without seconds) next changes.
ui::El clockView(ui::Frame& f, const engine::ClockSpec* spec, Clock::time_point now, location loc, bool full,
                 float width, float height, float room = 0);
// The dial in (x, y, w, h): face, ticks and hands at the wall time now.
void paintAnalogClock(ui::Painter& p, const std::tm& now, bool seconds, bool neon, float x, float y, float w, float h,
                      const palette& pal, ui::Color accent);

// The contribution grid: a column of seven squares per week, shaded by
// value, with a footer. On the full page a square click selects it (sel is
// the index among the shown cells); a click on the selected one clears it.
ui::El contribView(ui::Frame& f, const engine::ContribSpec* spec, int* sel, bool full, float width);
// The shade of a value against the scale maximum m in the colour a.
ui::Color contribShade(double v, double m, ui::Color a, const palette& p);

// The summary tiles of the small widget types (donut, contrib, checklist);
// none for progress, kv, countdown and clock. None at all (nullopt) for
// other types: the caller looks for other tiles.
std::optional<std::vector<tileData>> widgetTileList(const engine::Chart* chart, const palette& p);
// Draws them with tileRow (2 columns compact, else 3); false for other types.
bool widgetTiles(ui::Frame& f, const engine::Chart* chart, const pageInfo& page);

}  // namespace vf::render

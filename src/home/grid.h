#pragma once
// The home grid: card boxes per view and preset, the overview's order,
// columns, packing into full rows, resizing and moving. Interface thread.

#include <string>
#include <string_view>
#include <vector>

#include "home/home_state.h"
#include "internal/store/settings.h"
#include "internal/store/store.h"

namespace vf {

class app;

// One row of the size table.
struct sizeRow {
  std::string_view name, label;  // label: Chinese, through tr when shown
  int64_t span;
  float height;
};
// Indexed 0 small, 1 medium, 2 large, 3 wide, 4 mini.
const sizeRow& sizeRowOf(int64_t index);
// The labels of the size rows in index order, through tr.
std::vector<std::string> sizeNames();

// The card's box for the active view and preset.
store::CardBox boxOf(app& a, std::string_view id);
// The same for a script record at hand (its Size read from it, not the store).
store::CardBox boxOf(app& a, const store::Script& s);
// Records a box for the active preset (memory only; the caller saves).
void setCardBoxForActivePreset(app& a, std::string_view id, int64_t span, float height);
// The span and height of size row i for the active preset, saved.
void setSize(app& a, std::string_view id, int64_t index);

// The overview's board order of the home scripts (given in stored order).
std::vector<store::Script> orderedHome(const std::vector<std::string>& cardOrder,
                                       std::vector<store::Script> scripts);

// The grid's available width for a window (0: unknown) and its columns.
float gridWidth(app& a);
int64_t gridColumns(float width, bool compact);
// One column's width, floored to hundredths.
float gridUnit(float width, int64_t cols, bool compact);
inline float gridGap(bool compact) { return compact ? 12 : 16; }

// Spans of the current grid, every row widened to fill all cols.
std::vector<std::vector<placed>> packRows(std::vector<placed> cards, int64_t cols);

// Applies rz to the card's box (memory only; saved on release).
void applyResize(app& a);
// A card dragged in edit-layout mode and dropped on another takes that
// card's place: after it when it came from before it, else before it; the
// board is saved. Nothing when either is not on the board or they are one.
void dropCard(app& a, std::string_view dragged, std::string_view onto);

// Rounds halves away from zero.
int64_t roundAway(double v);

}  // namespace vf

namespace vf {

// The card scale in use: CardScale, 1 when 0 or below, within 0.7..1.6.
float scale(const store::Settings& set);
// "%d%%" of the scale times 100, halves away from zero.
std::string fmtScale(float s);

}  // namespace vf

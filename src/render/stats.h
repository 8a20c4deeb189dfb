#pragma once
// Summary tiles under a chart (latest, change, high, low, average, range),
// a result's own stats as tiles or as a strip, and the series legend.
// Views run on the interface thread every frame and keep no state.

#include <optional>
#include <string>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf::render {

struct tileData {
  std::string name, value, sub;
  ui::Color color;
};

struct seriesSummary {
  bool ok = false;  // the series had a value; else everything is zero
  int count = 0;
  double first = 0, last = 0, max = 0, min = 0, avg = 0;
  std::string maxLabel, minLabel, firstLabel, lastLabel;
  double change = 0;
  std::optional<double> changePct;  // engine::PercentChange of first and last
};

// What the page around the tiles tells them: the usable content width
// (contentW of the page) and the compact layout flag.
struct pageInfo {
  float contentWidth = 0;
  bool compact = false;
};

// The first series (the first panel's for "panels", the closes for "candle").
seriesSummary summarize(const engine::Chart* c);
// The chart's label at index, else "第 %d 个" (through tr) of index + 1.
std::string labelOf(const engine::Chart* c, int index);

std::vector<tileData> statTileList(const seriesSummary& s, const palette& p);
void statTiles(ui::Frame& f, const pageInfo& page, const seriesSummary& s);
void statsTiles(ui::Frame& f, const pageInfo& page, const std::vector<engine::Stat>& stats);
// The stats as a wrapping strip. With firstRow the strip keeps to the stats
// that fit its first row, for a card whose height takes no second one;
// *firstRow holds how many across frames (0: not measured yet).
void statStrip(ui::Frame& f, const std::vector<engine::Stat>& stats, int* firstRow = nullptr);
// Tiles of equal width, columns to a line, wrapping.
void tileRow(ui::Frame& f, float contentWidth, int columns, const std::vector<tileData>& tiles);
// One dot and name per named series; nothing for fewer than two series.
void legendRow(ui::Frame& f, const engine::Chart* c);

}  // namespace vf::render

#pragma once
// Progress bars: the list of labelled bars of a progress result in the
// styles "solid", "gradient", "segmented" and "neon" (the "matrix" style is
// led_bar.h), their texts, track colours and painters, and the forms of a
// bar that cards ask for. Views run on the interface thread and keep nothing
// between frames; everything else here is a pure function.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf::render {

inline constexpr ui::Color neonPalette[6] = {ui::Color::Hex(0x00F5D4), ui::Color::Hex(0x38BDF8),
                                             ui::Color::Hex(0xFF2A85), ui::Color::Hex(0xA855F7),
                                             ui::Color::Hex(0x22C55E), ui::Color::Hex(0xFB923C)};

// "%.0f" for a whole number, else "%.2f"; NaN reads "NaN".
std::string trimNum(double x);
// "value / max" with the unit after the maximum: "3 / 10GB".
std::string progressCount(const engine::Progress& item);
// The percent rounded half away from zero ("43%"), after progressCount and
// " · " when the item has a maximum.
std::string progressLabel(const engine::Progress& item, double pct);

// The track of a bar, or none ("none").
std::optional<ui::Color> barTrackColor(std::string_view track, bool neon, const palette& p, ui::Color fill);

// A rectangle with round corners, the radius capped at half the shorter side;
// empty when w or h is 0 or below.
ui::Path roundedRectPath(float x, float y, float w, float h, float radius);

// Bar painters; (x, y, w, h) is the bar, frac its filled part 0..1.
void paintSolidBar(ui::Painter& p, bool hasTrack, float x, float y, float w, float h, float radius, float frac,
                   ui::Color fill, ui::Color track);
void paintGradientBar(ui::Painter& p, bool hasTrack, float x, float y, float w, float h, float radius, float frac,
                      ui::Color fill, ui::Color end, ui::Color track);
void paintNeonBar(ui::Painter& p, bool hasTrack, float x, float y, float w, float h, float radius, float frac,
                  float glow, ui::Color fill, ui::Color end, ui::Color track);
// Cells that would run past the bar's width (many cells, narrow bar) are clipped.
void paintSegmentedBar(ui::Painter& p, int cells, bool hasTrack, float x, float y, float w, float h, float frac,
                       float glow, ui::Color fill, ui::Color end, ui::Color track);

// What a bar view derives once from the record and the limit (0: no limit).
struct progressBarValues {
  std::string style;   // "solid" when empty
  bool neon = false;
  float height = 8;    // 4..24
  float glow = 0;      // 0 or below: no glow
  int segments = 10;   // 4..30
  size_t shown = 0;    // the first items drawn
  size_t hidden = 0;   // items the limit left out
  bool limited = false;
};
progressBarValues progressBarValuesOf(const engine::ProgressBar& bar, int limit);

// What one shown item (at index i) is drawn with.
struct progressItemLook {
  double pct = 0;       // not capped
  double shownPct = 0;  // at most 100
  float frac = 0;
  ui::Color fill, end;
  std::optional<ui::Color> track;
};
progressItemLook progressItemLookOf(const engine::Progress& item, size_t i, const progressBarValues& v,
                                    std::string_view track, const palette& p);

// The result's progress bar, or one made of a "progress"/"progressBar"
// chart's items and bar style; none otherwise.
std::optional<engine::ProgressBar> progressBarOf(const engine::Result& r);
// A card's or page's chosen bar style: "neon", "solid", "matrix", "gradient"
// or "segmented" replace the record's style and clear a Height above 24 (for
// "matrix" instead: below 28); any other choice leaves the bar as it is.
engine::ProgressBar applyBarStyleOverride(engine::ProgressBar bar, std::string_view style);

// What a card of the given size class draws: the bar with the chosen style
// and the item limit. The smallest card (size 0) draws only the first item's
// bar, without label, 6 px thick unless the record asks for 1..7.
struct progressCard {
  engine::ProgressBar bar;
  int limit = 0;
};
progressCard progressBarCard(const engine::ProgressBar& bar, std::string_view style, int size, int limit);

// The list of bars; bar may be null. limit 0 shows every item (full page);
// room bounds a card's list to the bars that fit whole (0: no bound).
void progressBarView(ui::Frame& f, const engine::ProgressBar* bar, int limit, float room = 0);

}  // namespace vf::render

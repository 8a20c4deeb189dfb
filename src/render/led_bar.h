#pragma once
// The "matrix" progress-bar style: LED dot-matrix bars, either all items
// stacked into one bar with a legend, or one bar per item. The bar painter
// flickers its lit dots and sweeps a bright band across them; it asks its
// painter for at least 30 frames a second only while it is animated and has
// lit dots. Interface thread only.

#include <optional>
#include <span>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf::render {

inline constexpr ui::Color matrixPalette[6] = {ui::Color::Hex(0x3B82F6), ui::Color::Hex(0x22C55E),
                                               ui::Color::Hex(0x06B6D4), ui::Color::Hex(0xF97316),
                                               ui::Color::Hex(0xA855F7), ui::Color::Hex(0xF43F5E)};

// One coloured run of lit columns, as fractions of the bar's width.
struct matrixSegment {
  ui::Color color;
  float startFrac = 0, endFrac = 0;
};

// The items share one bar.
bool matrixIsStacked(const engine::BarStyle& bar, std::span<const engine::Progress> items);
// The amount that fills the whole stacked bar.
double matrixTotal(const engine::BarStyle& bar, std::span<const engine::Progress> items);

struct matrixTrack {
  bool hasPanel = false;
  bool darkPanel = false;
  ui::Color panel;
};
matrixTrack matrixTrackStyle(std::string_view track, const palette& p, ui::Color reference);

// The runs of a stacked bar over all items (total from matrixTotal).
std::vector<matrixSegment> matrixSegments(std::span<const engine::Progress> items, double total);

// columns 0: automatic. muted colours the unlit dots of a panel that is not dark.
void paintMatrixBar(ui::Painter& p, int rows, int columns, std::span<const matrixSegment> segments, bool hasPanel,
                    bool darkPanel, bool animate, float x, float y, float w, float h, float glow, ui::Color panel,
                    ui::Color muted);

// The matrix style's view of a progress bar; limit 0 shows every item.
void matrixProgressView(ui::Frame& f, const engine::ProgressBar& bar, int limit, const palette& p);

}  // namespace vf::render

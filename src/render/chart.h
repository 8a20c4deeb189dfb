#pragma once
// The plotted chart and the dispatch of every chart type: Chart and chartWith
// for cards and full pages, SparkStyled for small cards, the hover markers,
// the readout of a point and the style choices of a chart.
//
// Every function here is a view: it runs on the interface thread on every
// frame, reads the palette, skin and type scale of the frame, keeps no state
// of its own and returns what the caller applies. Selection and pin holders
// belong to the caller: it passes their values in (absent: no holder) and
// stores what the outcome hands back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"
#include "render/scale.h"

namespace vf::render {

// What a renderer did this frame.
struct outcome {
  ui::El el;
  std::optional<int> sel, pin;  // the holders' new values, set when they changed
  // The readout of the selected point: the plot's accessible value; announce
  // is set when a key moved the selection to another point.
  std::string readout;
  bool announce = false;

  // Stores the changes into the caller's holders (either may be null).
  void applyTo(int* selHolder, int* pinHolder) const {
    if (sel && selHolder) *selHolder = *sel;
    if (pin && pinHolder) *pinHolder = *pin;
  }
};

struct chartArgs {
  std::string_view style;  // empty: the chart's default
  float height = 0;
  std::optional<int> sel, pin;  // holder values; absent: no holder
  bool interactive = false;     // the full page
  double now = 0;               // Unix seconds of the frame
};

// A chart result on a card of size 2 or more or on the full page. A height
// of 0 or less becomes 180.
outcome Chart(ui::Frame& f, const engine::Chart* c, const chartArgs& a);
// Routes the types with views of their own, else draws the plotted chart.
outcome chartWith(ui::Frame& f, const engine::Chart* c, const chartArgs& a);
// The small-card form: no axes, no hover.
ui::El SparkStyled(ui::Frame& f, const engine::Chart* c, std::string_view style, float height);

// The one-line text of point i; empty outside the chart.
std::string readout(const engine::Chart* c, int i);
enum class Platform : uint8_t { Desktop, Mobile };
// The readout line under a chart: the selected point, else the last with a hint.
// With apart the readout's parts and the hint are texts of their own, so that
// a wrapping row around them moves what does not fit to the next line
// instead of cutting it (a page has the room; a card does not).
ui::El Detail(ui::Frame& f, const engine::Chart* c, std::optional<int> sel, Platform platform,
              bool apart = false);

struct styleChoice {
  std::string value, label;  // label: the Chinese text, through tr when shown
};
std::vector<styleChoice> stylesFor(const engine::Chart* c);

// Plots and sparklines keep the pixels of their painting while their inputs
// (data, style, size, colours) stay the same; markers are always live.
// On by default; tests turn it off to compare frames.
void setPaintCache(bool on);

}  // namespace vf::render

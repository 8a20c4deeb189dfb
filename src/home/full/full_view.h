#pragma once
// The full page of one component (the route "/full/{id}"): the result at
// page width in its visual, data-table or raw mode, point inspection with
// keys and pins, the pickers, tiles, lines and the information block.
// A view: interface thread, every frame.

#include <functional>
#include <string>
#include <vector>

#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

void fullView(ui::Frame& f, app& a, const std::string& id, bool compact);

// The result images' carousel and gallery are drawn by the images part of
// the program; until it sets these the cards and the page leave their place
// empty.
struct fullImageViews {
  // The carousel of the result's images for the script, w x h.
  std::function<void(ui::Frame&, app&, const store::Script&, const std::vector<engine::Image>&, float w, float h)>
      carousel;
  // The gallery of an image-only result.
  std::function<void(ui::Frame&, app&, bool compact, const store::Script&, const engine::Result&)> gallery;
};
fullImageViews& imageViews();

// The chart's size on the page: 340 high (the window height less 340 with
// the big chart, at least 340), 300 on the compact layout; the content width
// less the card's padding.
float fullChartHeight(app& a, bool compact, bool plotted);
float fullChartWidth(app& a, bool compact);

}  // namespace vf

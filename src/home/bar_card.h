#pragma once
// A menubar component's card on the home board: the component's own panel,
// live and interactive, in place of a widget. Interface thread.

#include <cstdint>

#include "internal/store/store.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Never lower than 128 pixels before scaling.
inline constexpr float barCardMinHeight = 128;

// The card's height in pixels: the box height or the minimum, both scaled.
float barCardHeight(float boxHeight, float scale);

// Draws the card; the grid has set the key "card:" + id.
void barHomeCard(ui::Frame& f, app& a, int64_t span, int64_t packed, float height, float width, float scale,
                 const store::Script& s);
// Binds the component card's context menu to the card element.
void barCardContextMenu(ui::Frame& f, app& a, const ui::El& card, const store::Script& s);

}  // namespace vf

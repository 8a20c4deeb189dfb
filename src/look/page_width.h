#pragma once
// The page container: a padded vertical scroll area whose content column is
// capped at a readable width chosen by the content-width setting.

#include <functional>
#include <string>
#include <string_view>

#include "internal/ui/ui.h"

namespace vf {

// Stores the content-width value in force: "", "comfortable", "wide" or
// "full"; anything else stores "". Both windows call it every frame.
void setPageWidth(std::string_view value);
std::string currentPageWidth();
// The cap of the page container laid out last; 0: none.
float lastPageMaxWidth();

// Where the next page container keeps its scroll position: it starts there
// when its scroll area is new (a page returned to) and writes its position
// back each frame. Cleared by that container; interface thread.
void keepPageScroll(ui::Point* slot);

// Draws the page container around content and returns the scroll element.
// Fill pages (boards of cards) have no cap in the automatic mode.
ui::El pageIn(ui::Frame& f, bool compact, bool fill, const std::function<void()>& content);

// The width the content of the current page gets in a main window of the
// given width (0: not measured yet).
float contentW(float windowWidth, bool compact, bool sidebarCollapsed);

}  // namespace vf

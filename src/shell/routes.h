#pragma once
// The root view of the main window: skin and palette, the compact decision,
// window shortcuts, the frame (top bar, navigation, docks, tab bar) and the
// route table that picks the page of the current path. The table is data:
// the router's entry titles and the top bar read the same rows.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/store/store.h"
#include "internal/ui/router.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// Draws the page of a matched route into the page area.
using pageFunc = void (*)(ui::Frame& f, app& a, const ui::RouteParams& params);

// One screen of the main window.
struct route {
  std::string_view pattern;  // "{name}" binds one segment
  std::string_view title;    // Chinese, shown through tr: the history entry's and the top bar's title
  bool back = false;         // the top bar offers the back button
  pageFunc page = nullptr;
  // The name of what the page shows: the top bar puts it after the title,
  // or in its place (on one line) when nameIsTitle. Null: none.
  std::string (*name)(app& a, const ui::RouteParams& params) = nullptr;
  bool nameIsTitle = false;
};

// Every route, in the order its pattern is tested.
std::span<const route> routes();

struct routeMatch {
  const route* r = nullptr;
  ui::RouteParams params;
};
// The first route whose pattern matches path; none: the page does not exist.
std::optional<routeMatch> matchRoute(std::string_view path);

// The main window's content, every frame.
void view(ui::Frame& f, app& a);
// Draws the page of the router's current path and names its history entry.
void routeTable(ui::Frame& f, app& a);
// The docks beside and under the page: one panel per item.
void renderBarDockSide(ui::Frame& f, app& a, const std::vector<store::Script>& items, bool right, const palette& p);
void renderBarDockBottom(ui::Frame& f, app& a, const std::vector<store::Script>& items, const palette& p);
// The selection haptic of phones; nothing on the desktop.
void hapticSelection(app& a);

}  // namespace vf

/*
 * Builds the scrolling page container and predicts the width its content will get. setPageWidth
 * stores the setting in an atomic, pageIn turns it into a cap as it lays out a page, and contentW
 * reads that cap back through lastCap. A contentW call made before pageIn in a frame therefore
 * works with the cap of the page laid out before.
 */
#include "look/page_width.h"

#include <atomic>
#include <utility>


namespace vf {

namespace {
enum class Width : int { Auto, Comfortable, Wide, Full };
std::atomic<int> pageWidth{int(Width::Auto)};
float lastCap = 0;  // interface thread
ui::Point* scrollSlot = nullptr;  // interface thread
}  // namespace

void setPageWidth(std::string_view v) {
  Width w = v == "comfortable" ? Width::Comfortable : v == "wide" ? Width::Wide : v == "full" ? Width::Full : Width::Auto;
  pageWidth.store(int(w));
}

std::string currentPageWidth() {
  switch (Width(pageWidth.load())) {
    case Width::Comfortable: return "comfortable";
    case Width::Wide: return "wide";
    case Width::Full: return "full";
    default: return "";
  }
}

float lastPageMaxWidth() { return lastCap; }

void keepPageScroll(ui::Point* slot) { scrollSlot = slot; }

ui::El pageIn(ui::Frame& f, bool compact, bool fill, const std::function<void()>& content) {
  float cap = 0;
  switch (Width(pageWidth.load())) {
    case Width::Full: cap = 0; break;
    case Width::Wide: cap = 1600; break;
    case Width::Comfortable: cap = 1120; break;
    default: cap = fill ? 0 : 1120; break;
  }
  const float pad = compact ? 16 : 24;
  ui::Scroll page(f, {.key = "page", .minHeight = 0, .grow = 1, .padding = pad});
  // Taken and cleared before content runs, so a container built inside or after this one cannot
  // write its offset into the same slot.
  ui::Point* slot = std::exchange(scrollSlot, nullptr);
  // Only in the area's first frame: later, an offset of 0 is the user's own
  // scroll to the top, which a restore would undo.
  bool& started = f.Keep<bool>("page-scroll-started");
  if (slot && !started && (slot->x != 0 || slot->y != 0)) page.ScrollTo(*slot);
  started = true;
  lastCap = cap;
  if (cap <= 0) {
    ui::Column c(f, {.gap = 20});
    if (content) content();
  } else {
    ui::Row centre(f, {.justify = ui::Align::Center});
    ui::Column c(f, {.minWidth = 0, .maxWidth = cap, .grow = 1, .gap = 20});
    if (content) content();
  }
  if (slot) *slot = page.Offset();
  return page;
}

float contentW(float windowWidth, bool compact, bool sidebarCollapsed) {
  float w = windowWidth > 0 ? windowWidth : 960;
  if (!compact) w -= sidebarCollapsed ? 46 : 232;
  // Twice the padding pageIn uses, so the two must change together. A window 1600 wide with the
  // sidebar open leaves 1600 - 232 - 48 = 1320, which a cap of 1120 then cuts to 1120.
  w -= compact ? 32 : 48;
  if (lastCap > 0 && lastCap < w) return lastCap;
  return w;
}

}  // namespace vf

// Displays and panel windows of the tray items.
#include "menubar/bar_display.h"

#include <algorithm>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "app/app.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/bar_render.h"

namespace vf {

// Chooses the display and position for a tray item's panel and opens the window there.
// openTrayPanelWindowWithMaterial reads the displays and the pointer, lets resolveTargetDisplay
// choose with the help of nearestDisplay and matchingDisplay, adjusts the height for the tray item
// and hands over to openPanelWindow. Closing the window leads back here: the entry in barFlyouts
// goes and the close time is stamped, which recentlyClosedFlyout reads later. Both maps live in
// a.menubar.floating and are keyed by the same id.
std::vector<displayInfo> connectedDisplays() { return platform::Displays(); }

std::string displayKindLabel(bool internal) { return tr(internal ? "内接" : "外接"); }

std::string displaysSummary(const std::vector<displayInfo>& displays) {
  std::string out;
  for (const displayInfo& d : displays) {
    std::string label = text::Trimmed(d.Label);
    if (label.empty()) label = format("#%d", d.ID);
    if (!out.empty()) out += " · ";
    out += format("%s: %s", displayKindLabel(d.Internal), label);
  }
  return out;
}

// Compares squared distances from the point to each rectangle, which order the same as real ones
// and need no root. A point inside has distance 0, and on a tie the earlier display stays.
std::optional<displayInfo> nearestDisplay(const std::vector<displayInfo>& displays, int x, int y) {
  std::optional<displayInfo> best;
  double bestDist = 0;
  for (const displayInfo& d : displays) {
    // At most one of the outer terms is positive: the gap to the left edge or the gap to the right
    // one. For bounds from 200 to 300 and x = 151 they are 49 and -149, so dx is 49. Doubles keep
    // the squares from overflowing an int.
    const double dx = std::max({double(d.Bounds.x) - x, 0.0, double(x) - d.Bounds.x - d.Bounds.width});
    const double dy = std::max({double(d.Bounds.y) - y, 0.0, double(y) - d.Bounds.y - d.Bounds.height});
    const double dist = dx * dx + dy * dy;
    if (!best || dist < bestDist) {
      best = d;
      bestDist = dist;
    }
  }
  return best;
}

std::optional<displayInfo> matchingDisplay(const std::vector<displayInfo>& displays, const screenRect& r) {
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  std::optional<displayInfo> best;
  int64_t bestArea = 0;
  for (const displayInfo& d : displays) {
    const int64_t w = int64_t(std::min(r.x + r.width, d.Bounds.x + d.Bounds.width)) - std::max(r.x, d.Bounds.x);
    const int64_t h = int64_t(std::min(r.y + r.height, d.Bounds.y + d.Bounds.height)) - std::max(r.y, d.Bounds.y);
    // A negative width or height means a gap. Without this check two gaps would multiply to a
    // positive area, and a display diagonally away could win.
    const int64_t area = w < 0 || h < 0 ? 0 : w * h;
    // Starting from 0 with a strict comparison, displays that merely touch r never match, and of
    // equal overlaps the earlier one stays.
    if (area > bestArea) {
      best = d;
      bestArea = area;
    }
  }
  return best;
}

panelTarget resolveTargetDisplay(const std::vector<displayInfo>& displays, std::string_view preference, int pointerX,
                                 int pointerY, int width, int height, const screenRect& tray) {
  // Without displays the target keeps its default position 0, 0, and a tray rectangle with a real
  // size counts as holding the item.
  if (displays.empty()) return {.onTray = tray.width > 0 && tray.height > 0};
  const std::optional<displayInfo> nearest = nearestDisplay(displays, pointerX, pointerY);
  const std::optional<displayInfo> onTray = matchingDisplay(displays, tray);
  displayInfo primary = displays.front();
  for (const displayInfo& d : displays) {
    if (d.Primary) {
      primary = d;
      break;
    }
  }
  const std::string pref = text::ToLower(text::TrimSpace(preference));
  std::optional<displayInfo> chosen;
  if (pref == "external") {
    // An external display near the pointer wins over the first external one in the list, so the
    // panel stays close to the click when several are connected.
    if (nearest && !nearest->Internal) chosen = nearest;
    for (const displayInfo& d : displays) {
      if (chosen) break;
      if (!d.Internal) chosen = d;
    }
  } else if (pref == "internal") {
    for (const displayInfo& d : displays) {
      // The first internal display is taken, then replaced if a later internal one is primary.
      if (d.Internal && (!chosen || d.Primary)) chosen = d;
    }
  } else if (!nearest) {
    chosen = onTray;
  }
  // A preference that no connected display meets ends here too, so "external" on a lone laptop
  // opens at the pointer's display.
  if (!chosen) chosen = nearest ? nearest : primary;
  const displayInfo& d = *chosen;

  panelTarget out{.display = d, .onTray = onTray && onTray->ID == d.ID};
  // A work area less than 1 wide or high counts as unknown, and the full bounds take its place.
  const screenRect area = d.WorkArea.width >= 1 && d.WorkArea.height >= 1 ? d.WorkArea : d.Bounds;
  const int w = width > 0 ? width : 300, h = height > 0 ? height : 320;
  const bool inside = pointerX >= d.Bounds.x && pointerX < d.Bounds.x + d.Bounds.width && pointerY >= d.Bounds.y &&
                      pointerY < d.Bounds.y + d.Bounds.height;
  // Centred under the tray item, else centred on the pointer, else 12 in from the right edge when
  // the pointer is on another display. For a tray item at 1380, 24 wide, and a panel of 300 this
  // gives 1380 - 138 = 1242.
  int x = out.onTray ? tray.x + (tray.width - w) / 2 : inside ? pointerX - w / 2 : area.x + area.width - w - 12;
  // Keeps 8 free on both sides: in a work area 1440 wide, 1242 becomes 1440 - 300 - 8 = 1132. The
  // inner max keeps the upper limit from falling below the lower one, which std::clamp requires; a
  // panel that is too wide starts 8 from the left.
  out.x = std::clamp(x, area.x + 8, area.x + std::max(area.width - w - 8, 8));
  // A pointer in the lower half of the display, as with a task bar at the bottom, puts the panel
  // at the bottom of the work area; otherwise it goes 6 below the top.
  const int y = inside && pointerY > d.Bounds.y + d.Bounds.height / 2 ? area.y + area.height - h - 8 : area.y + 6;
  out.y = std::clamp(y, area.y + 6, area.y + std::max(area.height - h - 6, 6));
  return out;
}

std::string barMaterialVibrancy(std::string_view material) {
  const std::string m = text::ToLower(text::TrimSpace(material));
  if (m == "hud" || m == "glass") return m;
  if (m == "solid") return "";
  return "popover";
}

platform::WindowOptions panelWindowOptions(int x, int y, int width, int height, float radius) {
  return {.title = appName(),
          .width = width,
          .height = height,
          .frameless = true,
          .resizable = false,
          .alwaysOnTop = true,
          .skipTaskbar = true,
          .position = std::pair{x, y},
          .radius = radius};
}

platform::Window* openPanelWindow(app& a, int x, int y, int width, int height, ui::View view,
                                  std::function<void(platform::Window*)> onClosed) {
  platform::WindowOptions o = panelWindowOptions(x, y, width, height, 14);
  o.closeOnEscape = o.closeOnFocusLoss = true;
  // The window is owned by no smart pointer: the handler set below deletes it after closing. That
  // handler also holds a reference to the app, which must outlive the window.
  auto* w = new platform::Window(
      std::move(o),
      [view = std::move(view)](ui::Frame& f) {
        applySkin(f);
        // No compositor is assumed: the panel is opaque on the panel colours.
        ui::Column root(f, {.key = "panel-root", .grow = 1, .fillWidth = true, .fillHeight = true,
                            .background = barThemeFor(f, 0).surface});
        // root is still open here, so whatever the view draws lands inside the panel's background.
        view(f);
      });
  // onClosed comes first, while w is still valid for comparing. The deletion is deferred because
  // the window is still running this handler.
  w->OnClosed([&a, w, onClosed = std::move(onClosed)] {
    onClosed(w);
    if (a.win) a.win->RequestFrame();
    platform::DeleteLater(w);
  });
  w->Move(x, y);
  w->ShowAndFocus();
  return w;
}

void markFlyoutClosed(app& a, const std::string& id) { a.menubar.floating.barFlyoutClosedAt[id] = a.clock.Now(); }

bool recentlyClosedFlyout(app& a, const std::string& id) {
  const auto& closed = a.menubar.floating.barFlyoutClosedAt;
  // find leaves the map unchanged for an id that has never closed, and such an id is not recent.
  auto it = closed.find(id);
  return it != closed.end() && a.clock.Now() - it->second < std::chrono::milliseconds(250);
}

platform::Window* openTrayPanelWindowWithMaterial(app& a, const std::string& id, const screenRect& tray,
                                                  std::string_view display, int width, int height, ui::View view,
                                                  std::string_view) {
  const std::vector<displayInfo> displays = connectedDisplays();
  const auto [px, py] = platform::CursorPos();
  panelTarget t = resolveTargetDisplay(displays, display, px, py, width, height, tray);
  if (t.onTray) {
    // No tray host here anchors a window to its item: the panel goes 4 below
    // the item, or 4 above it when the work area has no room below.
    const screenRect& d = t.display.WorkArea.width >= 1 && t.display.WorkArea.height >= 1 ? t.display.WorkArea
                                                                                           : t.display.Bounds;
    // Only y is replaced; x keeps the centred and clamped value. With an item at y = 876, 24 high,
    // and a panel of 320 the place below would be 904, which overruns a work area ending at 900,
    // so the panel goes to 876 - 320 - 4 = 552.
    t.y = tray.y + tray.height + 4;
    if (!displays.empty() && t.y + height > d.y + d.height) t.y = tray.y - height - 4;
  }
  // Windows are opaque here, whatever the material asks for.
  return openPanelWindow(a, t.x, t.y, width, height, std::move(view), [&a, id](platform::Window* w) {
    auto& open = a.menubar.floating.barFlyouts;
    // Erases the entry only if it still points at this window, so a newer panel stored under the
    // same id survives the late close of an older one.
    if (auto it = open.find(id); it != open.end() && it->second == w) open.erase(it);
    markFlyoutClosed(a, id);
  });
}

}  // namespace vf

/*
 * Opens, closes and redraws the flyout windows of tray items and draws what they show. The open
 * windows are in one map by id, kept in the application's floating-bar state: opening enters a
 * window there, and its close handling takes it out. The two view functions look their script up
 * again on each frame and draw nothing when it cannot be shown.
 */
#include "menubar/tray_flyouts.h"

#include "app/app.h"
#include "internal/platform/window.h"
#include "menubar/bar_display.h"
#include "menubar/bar_docks.h"
#include "menubar/bar_render.h"
#include "menubar/floating_bar.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {

namespace {

std::map<std::string, platform::Window*>& flyouts(app& a) { return a.menubar.floating.barFlyouts; }

}  // namespace

void closeFlyoutWindow(app& a, const std::string& id) {
  // The window's close handling takes it out of the map and stamps the time.
  auto it = flyouts(a).find(id);
  if (it != flyouts(a).end() && it->second) it->second->Close();
}

void closeAllFlyoutWindows(app& a) {
  for (auto& [id, w] : flyouts(a)) {
    if (w) w->Close();
  }
}

void redrawFlyoutWindows(app& a) {
  for (auto& [id, w] : flyouts(a)) {
    if (w) w->RequestFrame();
  }
}

bool closeTrayFlyout(app& a, const std::string& id) {
  // Read before the hook runs, because closing takes the entry out of the map.
  const bool open = flyouts(a).contains(id);
  if (a.menubar.surfaces.closeFlyout) a.menubar.surfaces.closeFlyout(id);
  return open;
}

bool trayFlyoutClosedRecently(app& a, const std::string& id) { return recentlyClosedFlyout(a, id); }

void redrawTrayFlyout(app& a, const std::string& id) {
  auto it = flyouts(a).find(id);
  if (it != flyouts(a).end() && it->second) it->second->RequestFrame();
}

void openTrayFlyout(app& a, const std::string& id, std::string_view display, int width, int height,
                    std::string_view material, ui::View view) {
  // Linux trays report no bounds: the panel opens by display preference
  // near the pointer.
  if (platform::Window* w = openTrayPanelWindowWithMaterial(a, id, {}, display, width, height, std::move(view), material)) {
    // No window means no entry, so a failed opening does not count as an open flyout.
    flyouts(a)[id] = w;
  }
}

void syncFloatingBarSurface(app& a) { syncFloatingBar(a); }

void barFlyoutView(ui::Frame& f, app& a, const std::string& id, int width) {
  const std::optional<store::Script> s = a.store->Script(id);
  if (!s) return;
  const barInstance bi = ensureBarInstance(a, *s);
  if (!bi.inst) return;
  // Linux windows have no vibrancy: the panel is drawn opaque, in the
  // colours that follow the application.
  const barTheme c = barThemeFor(f, 0);
  // Set before the snapshot is taken, so that the content matches the colours it is drawn in.
  bi.inst->SetAppearance(c.dark ? "dark" : "light", false);
  const bar::Snapshot snap = bi.inst->Snapshot();
  renderBarPanelInteractive(
      f, bi.spec ? std::string_view(bi.spec->Material) : std::string_view(),
      [&a, id](const std::string& action) { invokeBarAction(a, id, action); },
      [&a, id](const std::string& action, const Json& arg) {
        // The instance is looked up when the action fires, not captured, since it may be gone by
        // then. The id is captured by value because the callback can outlive this frame.
        if (bar::Instance* inst = liveBarInstance(a, id); inst && !action.empty()) inst->InvokeActionWithArg(action, arg);
      },
      float(width), snap, c);
}

void scriptFlyoutView(ui::Frame& f, app& a, const std::string& id) {
  menuBarCardRef c = menuBarCard(a, id);
  if (!c.ok) return;
  renderBarItemContent(f, a, *c.sc, "popover", false);
}

}  // namespace vf

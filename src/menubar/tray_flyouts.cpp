#include "menubar/tray_flyouts.h"

#include "app/app.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "menubar/bar_render.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {

bool closeTrayFlyout(app& a, const std::string& id) {
  // TODO(floatbar): ask the flyout layer whether one was open once it keeps them.
  if (a.menubar.surfaces.closeFlyout) a.menubar.surfaces.closeFlyout(id);
  return false;
}

bool trayFlyoutClosedRecently(app&, const std::string&) { return false; }

void redrawTrayFlyout(app&, const std::string&) {}

void openTrayFlyout(app&, const std::string&, std::string_view, int, int, std::string_view, ui::View) {}

void syncFloatingBarSurface(app&) {}

void barFlyoutView(ui::Frame& f, app& a, const std::string& id, int width) {
  applySkin(f);
  ui::Column root(f, {.key = "bar-flyout", .grow = 1});
  const std::optional<store::Script> s = a.store->Script(id);
  if (!s) return;
  const barInstance bi = ensureBarInstance(a, *s);
  if (!bi.inst) return;
  // Linux windows have no vibrancy: the panel is drawn opaque, in the
  // colours that follow the application.
  const barTheme c = barThemeFor(f, 0);
  bi.inst->SetAppearance(c.dark ? "dark" : "light", false);
  const bar::Snapshot snap = bi.inst->Snapshot();
  renderBarPanelInteractive(
      f, bi.spec ? std::string_view(bi.spec->Material) : std::string_view(),
      [&a, id](const std::string& action) { invokeBarAction(a, id, action); },
      [&a, id](const std::string& action, const Json& arg) {
        if (bar::Instance* inst = liveBarInstance(a, id); inst && !action.empty()) inst->InvokeActionWithArg(action, arg);
      },
      float(width), snap, c);
}

void scriptFlyoutView(ui::Frame& f, app& a, const std::string& id) {
  applySkin(f);
  ui::Column root(f, {.key = "card-flyout", .grow = 1, .padding = 14, .gap = 6});
  menuBarCardRef c = menuBarCard(a, id);
  if (!c.ok) return;
  // TODO(floatbar): the script menu card of the workspace draws this once it exists.
  const palette p = pal(f);
  const std::string headline = menuBarText(*c.st, *c.sc).first;
  ui::Text(f, c.st->res.Title.empty() ? c.sc->Name : c.st->res.Title, {.size = 13, .color = p.muted});
  ui::Text(f, headline, {.size = 26, .weight = 700, .color = p.text});
  if (!c.st->res.Sub.empty()) ui::Text(f, c.st->res.Sub, {.size = 12, .color = p.muted});
}

}  // namespace vf

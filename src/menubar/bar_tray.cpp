/*
 * Keeps one tray item for each component whose placement is enabled for the menu bar, and connects
 * its clicks to a menu or a flyout panel. A sync walks the scripts, creates or updates the wanted
 * items, drops the rest and then syncs the floating bar. barTrays and barTraySig are keyed by
 * component id and must change together, because the stored signature decides whether an item is
 * left alone, updated or rebuilt. Callbacks keep the id and look up the live instance when they
 * run. installBarTray hands these operations to the rest of the application, and syncing does
 * nothing until a tray host is set.
 */
#include "menubar/bar_tray.h"

#include <map>
#include <mutex>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/platform/quit.h"
#include "internal/ui/image.h"
#include "internal/ui/painter.h"
#include "look/icons.h"
#include "look/tr.h"
#include "menubar/floating_bar.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"
#include "menubar/tray_flyouts.h"
#include "menubar/tray_icons.h"

namespace vf {

namespace {

std::mutex iconMu;  // guards iconCache
std::map<std::string, std::string> iconCache;

barTrayState& trays(app& a) { return a.menubar.tray; }

// id is used again after the first erase, so it must not refer to the key inside barTrays, which
// that erase destroys.
void dropBarItem(app& a, const std::string& id) {
  trays(a).barTrays.erase(id);
  trays(a).barTraySig.erase(id);
  closeTrayFlyout(a, id);
}

struct shownBar {
  std::string mode, title, tooltip, icon;
  bool templateIcon = true;
  std::string menuSig;
};

// Collects what the item shows, preferring the live snapshot's tray. The tooltip falls back to the
// spec's title and then the script's name, the icon to the spec's icon and then to none. The title
// has no fallback.
shownBar shownOf(const store::Script& s, const store::BarPlacement& p, const bar::Spec* spec,
                 const bar::Snapshot* snap) {
  shownBar out;
  out.mode = p.MenuBarMode == "menu" ? "menu" : "panel";
  const bar::TraySpec* tray = snap && snap->Tray ? &*snap->Tray : nullptr;
  if (tray) out.title = cutTrayTitle(tray->Title);
  if (tray && !tray->Tooltip.empty()) {
    out.tooltip = tray->Tooltip;
  } else {
    out.tooltip = spec && !spec->Title.empty() ? spec->Title : s.Name;
  }
  out.icon = tray && !tray->Icon.empty() ? tray->Icon : spec ? spec->Icon : "";
  out.templateIcon = tray ? tray->IconTemplate : true;
  if (tray) {
    for (const bar::MenuItemSpec& m : tray->Menu) {
      // Whether an entry can be clicked is shown; which id it holds is not.
      out.menuSig += format("%v|%s|%v|%v;", m.Separator, m.Label, m.Disabled, m.ActionID.empty());
    }
  }
  return out;
}

// Runs the action of the entry at place i of the live snapshot's menu, when
// that entry still carries the label the menu showed.
void invokeMenuEntry(app& a, const std::string& id, size_t i, const std::string& label) {
  bar::Instance* inst = liveBarInstance(a, id);
  if (!inst) return;
  const bar::Snapshot snap = inst->Snapshot();
  // The menu may have changed since it was shown. If entry 2 read "Pause" and the live entry 2 now
  // reads "Resume", the label test below fails and nothing runs.
  if (!snap.Tray || i >= snap.Tray->Menu.size()) return;
  const bar::MenuItemSpec& m = snap.Tray->Menu[i];
  if (m.Label != label || m.ActionID.empty()) return;
  invokeBarAction(a, id, m.ActionID);
}

}  // namespace

std::string barTrayIconPNG(const std::string& iconName, bool templateIcon) {
  const std::string name = barIconName(iconName);
  const ui::Color c = templateIcon ? ui::Color{0, 0, 0, 255} : ui::Color{79, 124, 255, 255};
  // The colour is part of the key: template icons end in 000000, the others in 4f7cff.
  const std::string key = format("%s|%v|%02x%02x%02x", name, templateIcon, int(c.r), int(c.g), int(c.b));
  {
    std::lock_guard lock(iconMu);
    if (auto it = iconCache.find(key); it != iconCache.end()) return it->second;
  }
  const ui::Svg svg = icon(name);
  ui::Image img;
  if (!svg.Empty()) {
    img = ui::RenderImage(32, 32, 1, [&](ui::Painter& p) { p.DrawSvg(svg, {0, 0, 32, 32}, c); });
  }
  auto png = img.Empty() ? Result<std::string>(Errorf("menu bar: no icon")) : img.EncodePNG();
  // The fallback is returned without being cached, so an icon that could not be drawn is tried
  // again on the next call.
  if (!png || png->empty()) return defaultTrayIconPNG();
  // The lock is not held while drawing. Two threads may draw the same icon at once, and the later
  // one simply stores its result over the other.
  std::lock_guard lock(iconMu);
  iconCache[key] = *png;
  return *png;
}

bool barMenuBarActive(app& a) {
  for (const store::Script& s : barScripts(a)) {
    const store::BarPlacement p = effectiveBarPlacement(a.set, s);
    if (p.Enabled && p.MenuBar) return true;
  }
  return false;
}

void syncBarTrays(app& a) {
  barTrayState& t = trays(a);
  if (!t.host) return;
  std::map<std::string, bool> wanted;
  const bool usable = t.host->Available();
  for (const store::Script& s : barScripts(a)) {
    const store::BarPlacement p = effectiveBarPlacement(a.set, s);
    if (!p.Enabled || !p.MenuBar) continue;
    // Recorded even when the host is unavailable; otherwise the loop below would drop the existing
    // items of components that are still wanted.
    wanted[s.ID] = true;
    if (usable) showBarInMenuBar(a, s, p);
  }
  for (auto it = t.barTrays.begin(); it != t.barTrays.end();) {
    // The key is copied and the iterator advanced before the drop, which erases this element and
    // goes on using the id.
    const std::string id = it->first;
    ++it;
    if (!wanted.contains(id)) dropBarItem(a, id);
  }
  syncFloatingBarSurface(a);
}

void showBarInMenuBar(app& a, const store::Script& s, const store::BarPlacement& p) {
  barTrayState& t = trays(a);
  const barInstance bi = ensureBarInstance(a, s);
  std::optional<bar::Snapshot> snap;
  if (bi.inst) snap = bi.inst->Snapshot();
  const shownBar sb = shownOf(s, p, bi.spec, snap ? &*snap : nullptr);
  // The mode and a NUL form the prefix of the signature. A different prefix means the item needs
  // other click handlers, so it is dropped and made anew; any other difference is handled by the
  // setters.
  std::string structural = sb.mode;
  structural.push_back('\0');
  const std::string sig = structural + format("%q|%q|%q|%v|%s|%v", sb.title, sb.tooltip, sb.icon, sb.templateIcon,
                                              sb.menuSig, a.set.Offline);
  if (auto it = t.barTrays.find(s.ID); it != t.barTrays.end()) {
    const std::string& old = t.barTraySig[s.ID];
    if (old.starts_with(structural)) {
      // Comes before the signature test because the panel's content is not part of the signature
      // and may have changed on its own.
      redrawTrayFlyout(a, s.ID);
      if (old == sig) return;
      it->second->SetIcon(barTrayIconPNG(sb.icon, sb.templateIcon), sb.templateIcon);
      it->second->SetTitle(sb.title);
      it->second->SetTooltip(sb.tooltip);
      // Only menu mode holds a standing menu; in panel mode it is built at each right click.
      if (sb.mode == "menu") it->second->SetMenu(barTrayMenu(a, s.ID));
      t.barTraySig[s.ID] = sig;
      return;
    }
    dropBarItem(a, s.ID);
  }
  auto item = t.host->NewItem({.id = "bar-" + s.ID,
                               .iconPNG = barTrayIconPNG(sb.icon, sb.templateIcon),
                               .templateIcon = sb.templateIcon,
                               .title = sb.title,
                               .tooltip = sb.tooltip});
  // Neither map has been touched yet, so the next sync finds no item and tries again.
  if (!item) {
    trayLog(a, format("bar menu bar: %v", item.error()));
    return;
  }
  const std::string id = s.ID;
  if (sb.mode == "menu") {
    (*item)->SetMenu(barTrayMenu(a, id));
  } else {
    (*item)->OnClick([&a, id] { toggleBarFlyout(a, id); });
    (*item)->OnRightClick([&a, id] {
      closeTrayFlyout(a, id);
      auto it = trays(a).barTrays.find(id);
      if (it == trays(a).barTrays.end()) return;
      platform::TrayItem* ti = it->second.get();
      ti->SetMenu(barTrayMenu(a, id));
      ti->PopUpMenu();
      // The item may have been dropped or replaced while the menu was up, so ti is used again only
      // if the map still holds that same pointer.
      it = trays(a).barTrays.find(id);
      if (it != trays(a).barTrays.end() && it->second.get() == ti) ti->SetMenu({});
    });
  }
  t.barTrays[id] = std::move(*item);
  t.barTraySig[id] = sig;
}

platform::TrayMenu barTrayMenu(app& a, const std::string& id) {
  using item = platform::TrayMenuItem;
  const std::optional<store::Script> s = a.store->Script(id);
  if (!s) return {};
  std::string header = s->Name;
  if (auto spec = barSpecOf(a, *s); spec && !(*spec)->Title.empty()) header = (*spec)->Title;
  std::optional<bar::Snapshot> snap;
  if (bar::Instance* inst = liveBarInstance(a, id)) snap = inst->Snapshot();
  if (snap && snap->Tray && !snap->Tray->Tooltip.empty()) header = snap->Tray->Tooltip;

  platform::TrayMenu out;
  out.push_back({.label = header, .disabled = true});
  if (snap && snap->Tray && !snap->Tray->Menu.empty()) {
    out.push_back({.type = item::Type::Separator});
    const std::vector<bar::MenuItemSpec>& menu = snap->Tray->Menu;
    // i counts separators too, so it stays the entry's place in the snapshot's menu, which
    // invokeMenuEntry looks up.
    for (size_t i = 0; i < menu.size(); i++) {
      const bar::MenuItemSpec& m = menu[i];
      if (m.Separator) {
        out.push_back({.type = item::Type::Separator});
        continue;
      }
      out.push_back({.label = m.Label,
                     .disabled = m.Disabled || m.ActionID.empty(),
                     .onClick = [&a, id, i, label = m.Label] { invokeMenuEntry(a, id, i, label); }});
    }
  }
  out.push_back({.type = item::Type::Separator});
  out.push_back({.label = tr("刷新"), .onClick = [&a, id] { refreshBar(a, id); }});
  out.push_back({.label = tr("打开组件详情"), .onClick = [&a, id] {
                   a.goTo("/bar/" + id);
                   showWindow(a);
                 }});
  out.push_back({.label = tr("显示主窗口"), .onClick = [&a] { showWindow(a); }});
  out.push_back({.type = item::Type::Separator});
  out.push_back({.label = tr("退出"), .onClick = [] {
                   if (platform::quitApp) platform::quitApp();
                 }});
  return out;
}

void toggleBarFlyout(app& a, const std::string& id) {
  if (closeTrayFlyout(a, id)) return;
  // A flyout that closed a moment ago stays closed, so the click that dismissed it does not open
  // it again.
  if (trayFlyoutClosedRecently(a, id)) return;
  int w = 300, h = 512;
  std::string material;
  if (bar::Instance* inst = liveBarInstance(a, id)) {
    if (const std::optional<store::Script> s = a.store->Script(id)) {
      if (auto spec = barSpecOf(a, *s)) material = (*spec)->Material;
    }
    const bar::Snapshot snap = inst->Snapshot();
    if (snap.Panel) {
      auto dim = [&](const char* key, int& out) {
        const Json& props = snap.Panel->Props;
        auto it = props.find(key);
        // A missing or non-numeric size keeps the default of 300 by 512, as do zero and negative
        // ones. Fractions are cut: 420.7 gives 420.
        if (it == props.end() || !it->is_number()) return;
        const float v = it->get<float>();
        if (v > 0) out = int(v);
      };
      dim("preferredWidth", w);
      dim("preferredHeight", h);
    }
  }
  std::string display;
  if (const std::optional<store::Script> s = a.store->Script(id)) display = effectiveBarPlacement(a.set, *s).Display;
  openTrayFlyout(a, id, display, w, h, material, [&a, id, w](ui::Frame& f) { barFlyoutView(f, a, id, w); });
}

void installBarTray(app& a) {
  barSurfaces& sf = a.menubar.surfaces;
  sf.syncBarMenuBar = [&a] { syncBarTrays(a); };
  sf.removeTrayItem = [&a](const std::string& id) { dropBarItem(a, id); };
  sf.closeFlyout = [&a](const std::string& id) { closeFlyoutWindow(a, id); };
  sf.closeAllFlyouts = [&a] { closeAllFlyoutWindows(a); };
  sf.closeFloatingBar = [&a] { closeFloatingBar(a); };
  sf.redraw = [&a] { redrawFlyoutWindows(a); };
  // Clears the items and signatures only; closing flyouts has its own callback above.
  sf.removeAllTrayItems = [&a] {
    trays(a).barTrays.clear();
    trays(a).barTraySig.clear();
  };
}

}  // namespace vf

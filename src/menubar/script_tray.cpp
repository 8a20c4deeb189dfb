/*
 * Keeps the system tray in step with the scripts listed in the menu bar settings. syncMenuBar is
 * the hub: it resolves the listed scripts, drops items that are no longer wanted and passes the
 * rest to showInBar, which updates an item in place or replaces it. Items and their signatures sit
 * in two maps keyed by script id, which must change together. Depending on the click mode, a click
 * leads to a menu, a flyout or the script's full page. installTray sets the hooks, and attachTray
 * supplies the host without which syncing does nothing.
 */
#include "menubar/script_tray.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "app/app.h"
#include "app/ticker.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/platform/quit.h"
#include "internal/platform/tray.h"
#include "internal/platform/window.h"
#include "look/tr.h"
#include "menubar/bar_tray.h"
#include "menubar/instances.h"
#include "menubar/script_menu.h"
#include "menubar/tray_flyouts.h"
#include "menubar/tray_icons.h"

namespace vf {

namespace {

barTrayState& trays(app& a) { return a.menubar.tray; }

// The tray host when items can be made. A desktop without a tray host is
// said once in the log; the floating bar then carries every item.
platform::Tray* usableHost(app& a) {
  barTrayState& t = trays(a);
  if (!t.host) return nullptr;
  if (!t.host->Available()) {
    if (!t.noHostLogged) trayLog(a, "menu bar: no system tray on this desktop; the floating bar shows every item");
    t.noHostLogged = true;
    return nullptr;
  }
  return t.host.get();
}

// Destroys the script tray item of id and closes its flyout.
void dropScriptItem(app& a, const std::string& id) {
  barTrayState& t = trays(a);
  t.bars.erase(id);
  t.barSig.erase(id);
  closeTrayFlyout(a, id);
}

// The script menu popped up on a right click, resolved afresh; the item
// carries no menu before and after, so its next left click is a click.
void popUpScriptMenu(app& a, const std::string& id) {
  menuBarCardRef c = menuBarCard(a, id);
  if (!c.ok) return;
  auto it = trays(a).bars.find(id);
  if (it == trays(a).bars.end()) return;
  platform::TrayItem* item = it->second.get();
  item->SetMenu(menuBarMenu(a, *c.st, *c.sc));
  item->PopUpMenu();
  // An entry chosen meanwhile may have replaced or removed the item.
  it = trays(a).bars.find(id);
  if (it != trays(a).bars.end() && it->second.get() == item) item->SetMenu({});
}

std::string runKeyFor(app& a, const store::Script& s) {
  auto [meta, err] = a.metaOf(s);
  if (err) return "";
  auto [idx, values] = a.viewOf(s.ID, meta.Dims);
  return a.runKeyOf(s.ID, values, s, meta);
}

Json menuJson(const std::vector<engine::MenuEntry>& menu) {
  Json j = Json::array();
  for (const engine::MenuEntry& e : menu) j.push_back(e.toJson());
  return j;
}

}  // namespace

void trayLog(app& a, const std::string& line) {
  if (trays(a).log) {
    trays(a).log(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string cutTrayTitle(std::string_view title) {
  // Counts runes, not bytes, so a multi-byte character is not split. Twelve pass unchanged;
  // "Temperature 21" has 14, so its first 11 plus the ellipsis give "Temperature…", again 12.
  if (text::RuneCount(title) <= 12) return std::string(title);
  return std::string(text::TruncateRunes(title, 11)) + "…";
}

std::pair<std::string, std::string> menuBarText(const runState& st, const store::Script& s) {
  const engine::Result& r = st.res;
  const std::string base = r.Title.empty() ? s.Name : r.Title;
  // An earlier reading survives a refresh or a failure, as the placeholders appear when Big is
  // empty. Both return before the script's own menu bar title and tooltip are considered.
  if (st.loading && r.Big.empty()) return {"…", base + " · " + tr("加载中…")};
  if (!st.loading && r.Big.empty() && st.err) return {"--", base + " · " + st.err->Message()};
  std::string title = r.Big;
  std::string tooltip = base;
  if (!r.Sub.empty()) tooltip += " · " + r.Sub;
  if (r.MenuBar) {
    if (!r.MenuBar->Title.empty()) title = r.MenuBar->Title;
    if (!r.MenuBar->Tooltip.empty()) tooltip = r.MenuBar->Tooltip;
  }
  if (title.empty()) title = "--";
  return {cutTrayTitle(title), tooltip};
}

// Gathers what a bar shows for a script; a null st yields a degraded view titled "--". The
// result's own menu is taken even when degraded, and the fallback menu fills in when there is
// none.
scriptMenuBarView resolveScriptMenuBar(const store::Script& s, const runState* st) {
  scriptMenuBarView v;
  if (!st) {
    v = {.title = "--", .tooltip = tr(s.Name), .degraded = true};
  } else {
    std::tie(v.title, v.tooltip) = menuBarText(*st, s);
    if (st->res.MenuBar) v.refreshSec = st->res.MenuBar->RefreshSec;
    v.degraded = st->err || (!st->loading && (v.title == "--" || text::TrimSpace(st->res.Big) == "--"));
    if (!st->res.Menu.empty()) {
      v.menu = st->res.Menu;
      return v;
    }
  }
  const std::string_view big = st ? text::TrimSpace(st->res.Big) : "";
  // Copying is offered for a real reading: Big "42" gives copy and refresh, while "--", a blank or
  // a degraded state gives refresh alone.
  v.menu = defaultFallbackMenu(!v.degraded && !big.empty() && big != "--");
  return v;
}

std::vector<engine::MenuEntry> defaultFallbackMenu(bool copyable) {
  std::vector<engine::MenuEntry> out;
  if (copyable) out.push_back({.Label = tr("复制读数"), .Action = "copy_headline"});
  out.push_back({.Label = tr("立即刷新"), .Action = "refresh"});
  return out;
}

// A recognised stored mode outranks the script's wish. Without one the result can ask for "open"
// and everything else becomes "menu", so "panel" comes from a stored placement alone.
std::string scriptClickMode(const store::Settings& set, const store::Script& s, const engine::Result& res) {
  if (auto p = set.BarPlacements.find(s.ID); p != set.BarPlacements.end()) {
    const std::string& m = p->second.MenuBarMode;
    if (m == "menu" || m == "open" || m == "panel") return m;
  }
  return res.MenuBar && res.MenuBar->Click == "open" ? "open" : "menu";
}

// ok is set once the script exists, its metadata reads and it declares a menu bar. Test it before
// using st, which points at a run state held by the app and may go stale when another card is
// resolved.
menuBarCardRef menuBarCard(app& a, const std::string& id) {
  menuBarCardRef out;
  out.sc = a.store->Script(id);
  if (!out.sc) return out;
  auto [meta, err] = a.metaOf(*out.sc);
  if (err || !meta.Menubar) return out;
  auto [idx, values] = a.viewOf(id, meta.Dims);
  out.st = &a.ensure(a.runKeyOf(id, values, *out.sc, meta), values, *out.sc);
  out.ok = true;
  return out;
}

void toggleMenuBar(app& a, const std::string& id) {
  std::vector<std::string>& list = a.set.MenuBar;
  if (std::find(list.begin(), list.end(), id) != list.end()) {
    std::erase(list, id);
  } else {
    list.push_back(id);
  }
  // A failed save reloads the stored settings, so memory does not keep a list that the store
  // refused.
  if (!a.store->SetSettings(a.set)) a.set = a.store->Settings();
  syncMenuBar(a);
  // With the last script gone and the bar's own menu bar item inactive, the window comes up so the
  // app stays reachable.
  if (a.set.MenuBar.empty() && !barMenuBarActive(a)) showWindow(a);
}

void addToMenuBar(app& a, const std::string& id) {
  std::vector<std::string>& list = a.set.MenuBar;
  if (std::find(list.begin(), list.end(), id) != list.end()) return;
  list.push_back(id);
  if (!a.store->SetSettings(a.set)) {
    a.set = a.store->Settings();
    return;
  }
  syncMenuBar(a);
}

void syncMenuBar(app& a) {
  barTrayState& t = trays(a);
  if (!t.host) return;
  std::vector<std::string> cards;
  std::map<std::string, bool> wanted;
  // A copy: resolving a card may save repaired dimension selections.
  const std::vector<std::string> list = a.set.MenuBar;
  for (const std::string& id : list) {
    menuBarCardRef c = menuBarCard(a, id);
    if (!c.ok) continue;
    // wanted[id] is false on first sight, so a repeated id is taken once: a, b, a gives a, b.
    if (!wanted[id]) cards.push_back(id);
    wanted[id] = true;
  }
  for (auto it = t.bars.begin(); it != t.bars.end();) {
    // The key is copied and the iterator moved on first, since dropScriptItem erases the node that
    // both refer to.
    const std::string id = it->first;
    ++it;
    if (!wanted.contains(id)) dropScriptItem(a, id);
  }
  if (usableHost(a)) {
    for (const std::string& id : cards) {
      // Resolving later cards may have replaced earlier run states.
      menuBarCardRef c = menuBarCard(a, id);
      if (c.ok) showInBar(a, *c.st, *c.sc);
    }
  }
  // Also runs when the host cannot show items, as the floating bar then has to carry them.
  syncBarMenuBar(a);
}

void showInBar(app& a, const runState& st, const store::Script& s) {
  barTrayState& t = trays(a);
  platform::Tray* host = usableHost(a);
  if (!host) return;
  const engine::Result& res = st.res;
  auto [title, tooltip] = menuBarText(st, s);
  const std::string mode = scriptClickMode(a.set, s, res);
  const bool mono = res.MenuBar && res.MenuBar->Mono;
  const menuBarIcon spec = menuBarIconSpec(res.MenuBar);
  // Holds the traits that are fixed when an item is created; a change in them replaces the item,
  // while changes in the rest of the signature are applied in place.
  std::string structural = format("%s|%v|%s|%s", mode, mono, spec.glyph, spec.color);
  // The terminator stops a match inside a longer value: without it a new colour "red" would match
  // an old signature with "reddish" and keep the wrong icon.
  structural.push_back('\0');
  const std::string sig = structural + format("%q|%q|%q|%q|%q|%v|%v", title, tooltip, res.Title, res.Sub,
                                              runKeyFor(a, s), a.set.Offline, menuJson(res.Menu).dump());

  if (auto it = t.bars.find(s.ID); it != t.bars.end()) {
    const std::string& old = t.barSig[s.ID];
    if (old.starts_with(structural)) {
      // Comes before the equality check because the card draws parts of the result, such as Lines,
      // that the signature leaves out.
      redrawTrayFlyout(a, s.ID);
      if (old == sig) return;
      it->second->SetTitle(title);
      it->second->SetTooltip(tooltip);
      if (mode == "menu") it->second->SetMenu(menuBarMenu(a, st, s));
      t.barSig[s.ID] = sig;
      return;
    }
    dropScriptItem(a, s.ID);
  }

  const trayIconImage icon = menuBarIconFor(res.MenuBar);
  auto item = host->NewItem({.id = "card-" + s.ID,
                             .iconPNG = icon.png,
                             .templateIcon = icon.templateIcon,
                             .title = title,
                             .mono = mono,
                             .tooltip = tooltip});
  // Nothing is recorded on failure, so the next sync tries again.
  if (!item) {
    trayLog(a, format("menu bar: %v", item.error()));
    return;
  }
  platform::TrayItem& ti = **item;
  const std::string id = s.ID;
  // The other two modes attach no menu here: popUpScriptMenu builds one at the right click, and a
  // standing menu would take the left click.
  if (mode == "menu") {
    ti.SetMenu(menuBarMenu(a, st, s));
  } else if (mode == "panel") {
    ti.OnClick([&a, id] { toggleScriptFlyout(a, id); });
    ti.OnRightClick([&a, id] {
      closeTrayFlyout(a, id);
      popUpScriptMenu(a, id);
    });
  } else {
    ti.OnClick([&a, id] { openCard(a, id); });
    ti.OnRightClick([&a, id] { popUpScriptMenu(a, id); });
  }
  t.bars[id] = std::move(*item);
  t.barSig[id] = sig;
}

void toggleScriptFlyout(app& a, const std::string& id) {
  if (closeTrayFlyout(a, id)) return;
  // The click on the icon may itself have dismissed the flyout; without this check it would open
  // again at once.
  if (trayFlyoutClosedRecently(a, id)) return;
  std::string display;
  if (auto p = a.set.BarPlacements.find(id); p != a.set.BarPlacements.end()) display = p->second.Display;
  openTrayFlyout(a, id, display, 300, 320, "popover", [&a, id](ui::Frame& f) { scriptFlyoutView(f, a, id); });
}

void openCard(app& a, const std::string& id) {
  a.goTo("/full/" + id);
  showWindow(a);
}

void showWindow(app& a) {
  if (!a.win) return;
  a.win->ShowAndFocus();
}

void keepRunning(app& a, platform::Window& win) {
  win.OnCloseRequest([&a, &win] {
    // Closing minimises the window and refuses the request until quitting is set, which the quit
    // handler does so that the final close goes through.
    if (trays(a).quitting) return true;
    win.Minimize();
    return false;
  });
  platform::onQuit([&a] {
    trays(a).quitting = true;
    closeBarInstances(a);
  });
}

void menuBarRan(app& a, const std::string& id) {
  if (!trays(a).host) return;
  const std::vector<std::string>& list = a.set.MenuBar;
  if (std::find(list.begin(), list.end(), id) != list.end()) syncMenuBar(a);
}

void refreshMenuBarDue(app& a, Clock::time_point tick, std::map<std::string, Clock::time_point>& last) {
  bool any = false;
  const std::vector<std::string> list = a.set.MenuBar;
  for (const std::string& id : list) {
    menuBarCardRef c = menuBarCard(a, id);
    std::chrono::seconds period{60};
    // Periods under 15 seconds are ignored: 10 falls back to 60, while 15 and 300 are taken as
    // given.
    if (c.ok && c.st->res.MenuBar && c.st->res.MenuBar->RefreshSec >= 15) {
      period = std::chrono::seconds(c.st->res.MenuBar->RefreshSec);
    }
    auto it = last.find(id);
    if (it != last.end() && tick - it->second < period) continue;
    last[id] = tick;
    a.invalidate(id);
    any = true;
  }
  if (any) syncMenuBar(a);
}

void installTray(app& a) {
  a.hooks.menuBarRan = [&a](const std::string& id) { menuBarRan(a, id); };
  a.hooks.addToMenuBar = [&a](const std::string& id) { addToMenuBar(a, id); };
  a.hooks.toggleMenuBar = [&a](const std::string& id) { toggleMenuBar(a, id); };
  installBarTray(a);
}

void attachTray(app& a, std::unique_ptr<platform::Tray> host, platform::Window* win) {
  // The host must be stored before the sync, which returns at once without one.
  trays(a).host = std::move(host);
  if (win) keepRunning(a, *win);
  syncMenuBar(a);
}

}  // namespace vf

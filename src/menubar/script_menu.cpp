/*
 * Builds the tray menu of a script from its run state, its metadata and the saved settings, and
 * supplies the click handlers. menuBarMenu joins the result's own entries, the variable and
 * dimension choices, and the closing items in that order. The handlers hold the app by reference,
 * so it must outlive the menu, and hold scripts, keys and texts by value, since the run state and
 * metadata may be gone by the time of a click. Handlers that change a setting or a choice end in
 * syncMenuBar, which brings the tray items up to date.
 */
#include "menubar/script_menu.h"

#include <cmath>
#include <cstdlib>

#include "app/app.h"
#include "app/view_dims.h"
#include "internal/base/format.h"
#include "internal/engine/menubar.h"
#include "internal/engine/vars.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "look/tr.h"
#include "menubar/script_tray.h"

namespace vf {

namespace {

using item = platform::TrayMenuItem;

item separator() { return {.type = item::Type::Separator}; }

// Selects the first option of a dimension keyed key that is labelled value
// or whose value lies within 1e-9 of it.
void setDimByValue(app& a, const store::Script& s, const std::string& key, const std::string& value) {
  auto [meta, err] = a.metaOf(s);
  if (err) return;
  char* end = nullptr;
  const double num = std::strtod(value.c_str(), &end);
  // A number counts only when strtod consumes the whole text: "0.5" may match by value, while
  // "0.5x" and the empty text can match by label alone.
  const bool parsed = !value.empty() && end == value.c_str() + value.size();
  for (size_t i = 0; i < meta.Dims.size(); i++) {
    const engine::Dim& d = meta.Dims[i];
    // The search goes on past a dimension whose options do not match, so a later one with the same
    // key still gets its turn; no match at all changes nothing.
    if (d.Key != key) continue;
    for (size_t j = 0; j < d.Options.size(); j++) {
      const engine::DimOption& o = d.Options[j];
      if (o.Label == value || (parsed && std::abs(o.Value - num) < 1e-9)) {
        setDimIndex(a, s.ID, meta.Dims, int64_t(i), int64_t(j));
        syncMenuBar(a);
        return;
      }
    }
  }
}

}  // namespace

std::function<void()> menuActionWithState(app& a, const runState& st, const std::string& action,
                                          const store::Script& s) {
  const std::optional<engine::MenuAction> act = engine::ParseMenuAction(action);
  // An empty function tells menuEntryItemsWithState to disable the entry; the same goes for a kind
  // that none of the cases below handle.
  if (!act) return {};
  const std::string& k = act->Kind;
  if (k == "open") return [&a, id = s.ID] { openCard(a, id); };
  if (k == "window") return [&a] { showWindow(a); };
  if (k == "refresh") return [&a, s] { a.refreshScript(s); };
  if (k == "settings") return [&a] { a.goTo("/settings"); };
  if (k == "refresh_all") {
    return [&a] {
      a.dropAllRuns();
      syncMenuBar(a);
    };
  }
  if (k == "toggle_offline") {
    return [&a] {
      a.set.Offline = !a.set.Offline;
      a.saveSettings();
      syncMenuBar(a);
    };
  }
  if (k == "copy_headline") {
    // The text is fixed here, not at the click: Big "42" wins over a menu bar title "42 °C", which
    // steps in when Big is empty. With both empty a click leaves the clipboard alone.
    std::string headline = st.res.Big;
    if (headline.empty() && st.res.MenuBar) headline = st.res.MenuBar->Title;
    return [headline] {
      if (!headline.empty()) platform::copyToClipboard(headline);
    };
  }
  if (k == "set_var") {
    return [&a, s, key = act->Key, value = act->Value] {
      a.setVar(key, value, s);
      syncMenuBar(a);
    };
  }
  if (k == "set_dim") return [&a, s, key = act->Key, value = act->Value] { setDimByValue(a, s, key, value); };
  return {};
}

platform::TrayMenu menuEntryItemsWithState(app& a, const runState& st, const std::vector<engine::MenuEntry>& entries,
                                           int depth, const store::Script& s) {
  platform::TrayMenu out;
  for (const engine::MenuEntry& e : entries) {
    if (e.Separator) {
      out.push_back(separator());
      continue;
    }
    item it{.label = e.Label, .subtitle = e.Sub, .badge = e.Badge, .disabled = e.Disabled};
    if (e.Checked) {
      it.type = item::Type::Checkbox;
      it.checked = true;
    }
    // The first of submenu, action, link and copied text that applies wins. At depth 1 nested
    // Items are passed over, which ends the recursion, so such an entry falls through to its
    // action, link or text.
    if (!e.Items.empty() && depth == 0) {
      it.submenu = menuEntryItemsWithState(a, st, e.Items, 1, s);
    } else if (!e.Action.empty()) {
      it.onClick = menuActionWithState(a, st, e.Action, s);
      if (!it.onClick) it.disabled = true;
    } else if (!e.URL.empty() && safeURL(e.URL)) {
      // A URL that safeURL rejects does not get here; the entry then offers its copy text or ends
      // up disabled.
      if (it.label.empty()) it.label = e.URL;
      it.onClick = [&a, url = e.URL] {
        if (auto r = platform::openURL(url); !r) trayLog(a, format("menu bar: %v", r.error()));
      };
    } else if (!e.Copy.empty()) {
      if (it.label.empty()) it.label = e.Copy;
      it.onClick = [text = e.Copy] { platform::copyToClipboard(text); };
    } else {
      it.disabled = true;
    }
    out.push_back(std::move(it));
  }
  return out;
}

platform::TrayMenu menuVarDimItems(app& a, const store::Script& s, const engine::Meta& meta) {
  platform::TrayMenu subs;
  if (!meta.Vars.empty()) {
    std::map<std::string, std::string> overrides;
    if (auto it = a.set.ScriptVars.find(s.ID); it != a.set.ScriptVars.end()) overrides = it->second;
    const std::map<std::string, std::string> values = engine::ResolveVars(meta.Vars, overrides);
    for (const engine::Var& v : meta.Vars) {
      if (v.Options.empty()) continue;
      item sub{.label = v.Label.empty() ? v.Key : v.Label};
      // A variable with no resolved value leaves its options unticked.
      const auto cur = values.find(v.Key);
      for (const engine::VarOption& o : v.Options) {
        sub.submenu.push_back({.type = item::Type::Checkbox,
                               .label = o.Label,
                               .checked = cur != values.end() && cur->second == o.Value,
                               .onClick = [&a, s, key = v.Key, value = o.Value] {
                                 a.setVar(key, value, s);
                                 syncMenuBar(a);
                               }});
      }
      subs.push_back(std::move(sub));
    }
  }
  if (!meta.Dims.empty()) {
    // idx is read below at the same positions as meta.Dims, so viewOf has to return an index for
    // each dimension.
    const auto [idx, values] = a.viewOf(s.ID, meta.Dims);
    for (size_t i = 0; i < meta.Dims.size(); i++) {
      const engine::Dim& d = meta.Dims[i];
      if (d.Options.empty()) continue;
      item sub{.label = d.Label.empty() ? d.Key : d.Label};
      for (size_t j = 0; j < d.Options.size(); j++) {
        sub.submenu.push_back({.type = item::Type::Checkbox,
                               .label = d.Options[j].Label,
                               .checked = idx[i] == int64_t(j),
                               .onClick = [&a, id = s.ID, dims = meta.Dims, i, j] {
                                 setDimIndex(a, id, dims, int64_t(i), int64_t(j));
                                 syncMenuBar(a);
                               }});
      }
      subs.push_back(std::move(sub));
    }
  }
  if (subs.empty()) return {};
  // Added last, so a script without choices does not put two separators in a row together with the
  // one in menuBarMenu.
  subs.insert(subs.begin(), separator());
  return subs;
}

platform::TrayMenu menuBarMenu(app& a, const runState& st, const store::Script& s) {
  platform::TrayMenu out;
  out.push_back({.label = st.res.Title.empty() ? s.Name : st.res.Title, .subtitle = st.res.Sub, .disabled = true});
  for (item& it : menuEntryItemsWithState(a, st, st.res.Menu, 0, s)) out.push_back(std::move(it));
  // Unreadable metadata costs the menu its choices, not the entries or the tail.
  if (auto [meta, err] = a.metaOf(s); !err) {
    for (item& it : menuVarDimItems(a, s, meta)) out.push_back(std::move(it));
  }
  out.push_back(separator());
  out.push_back({.label = tr("刷新"), .onClick = [&a, s] { a.refreshScript(s); }});
  out.push_back({.label = tr("打开观澜台"), .onClick = [&a] { showWindow(a); }});
  out.push_back(separator());
  out.push_back({.quitRole = true});
  return out;
}

}  // namespace vf

// The host tools of tray items: where widget scripts, plugins and
// components appear outside the main window (tray_list, tray_set), the save
// of a component bundle with its placement (bar_save), and what an item
// shows in the menu bar (menubar_show).

#include <algorithm>
#include <set>

#include "internal/bar/bar.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/instance.h"
#include "internal/bar/kv_store.h"
#include "internal/bar/render_check.h"
#include "internal/bar/snapshot.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/engine/engine.h"
#include "internal/engine/menubar.h"
#include "internal/engine/vars.h"
#include "internal/mcpsvc/live_payload.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/plugins/plugins.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

std::string displayName(const std::string& d) { return d.empty() ? "cursor" : d; }

std::string itemID(const Args& args) {
  std::string id = args.Trimmed("id");
  if (id.starts_with("plugin:")) id = "plugin-" + id.substr(7);
  return id;
}

bool inMenuBar(const store::Settings& set, const std::string& id) {
  return std::find(set.MenuBar.begin(), set.MenuBar.end(), id) != set.MenuBar.end();
}

Json docksOf(const store::BarPlacement& p) {
  return json::Writer()
      .Put("leftSidebar", p.LeftSidebar)
      .Put("rightSidebar", p.RightSidebar)
      .Put("bottomBar", p.BottomBar)
      .Put("shortcut", p.Shortcut)
      .Done();
}

Json displaysOf(const ToolCall& s) {
  if (!s.observe().Displays) return nullptr;
  Json list = Json::array();
  for (const auto& d : s.observe().Displays()) list.push_back(d.toJson());
  return list.empty() ? Json(nullptr) : list;
}

Json candidate(const std::string& id, const std::string& name, const std::string& kind, const store::BarPlacement& p,
               bool pinned, Json inputs = nullptr) {
  return json::Writer()
      .Put("id", id)
      .Put("name", name)
      .Put("kind", kind)
      .Put("enabled", p.Enabled)
      .Put("pinned", pinned)
      .Put("mode", p.MenuBarMode)
      .Put("display", displayName(p.Display))
      .Put("docks", docksOf(p))
      .PutOmitEmpty("inputs", inputs)
      .Done();
}

bool declaresMenubar(std::string_view file, std::string_view source) {
  auto meta = plugins::CheckSource(Context::Background(), file, source);
  return meta && meta->Menubar;
}

Result<std::string> trayList(const ToolCall& s) {
  auto st = VF_TRY(s.saved().store());
  const store::Settings set = st->Settings();
  std::vector<std::string> pinned = set.MenuBar;
  Json eligible = Json::array();
  std::set<std::string> stored;
  for (const auto& sc : st->Scripts()) {
    stored.insert(sc.ID);
    if (sc.IsTable()) continue;
    if (sc.IsBar()) {
      const auto p = mcpPlacementFor(sc.ID, true, set);
      const bar::Spec spec = bar::Parse(sc.Source).value_or(bar::Spec{});
      const bool on = p.Enabled && p.MenuBar;
      if (on && std::find(pinned.begin(), pinned.end(), sc.ID) == pinned.end()) pinned.push_back(sc.ID);
      Json inputs = spec.Inputs.empty() ? Json(nullptr) : maskInputs(spec, barInputValues(spec, set, sc.ID));
      eligible.push_back(candidate(sc.ID, spec.Title.empty() ? sc.Name : spec.Title, "bar", p, on, inputs));
      continue;
    }
    if (!declaresMenubar(sc.ID + ".js", sc.Source)) continue;
    const auto p = mcpPlacementFor(sc.ID, false, set);
    eligible.push_back(candidate(sc.ID, sc.Name, sc.ID.starts_with("plugin-") ? "plugin" : "script", p,
                                 inMenuBar(set, sc.ID)));
  }
  auto listing = s.saved().listPlugins(Context::Background());
  if (!listing.Err) {
    for (const auto& pl : listing.Plugins) {
      const std::string id = "plugin-" + pl.Manifest.ID;
      if (stored.contains(id) || !declaresMenubar(pl.Manifest.ID + ".js", pl.Source)) continue;
      eligible.push_back(candidate(id, pl.Manifest.Name, "plugin", mcpPlacementFor(id, false, set), inMenuBar(set, id)));
    }
  }
  std::vector<std::string> actions = engine::MenuActions;
  return indentJSON(sortedObject({
      {"pinned", listOrNull(pinned)},
      {"eligible", eligible.empty() ? Json(nullptr) : std::move(eligible)},
      {"displays", displaysOf(s)},
      {"displayModes", std::vector<std::string>{"cursor", "internal", "external"}},
      {"menuBarModes", std::vector<std::string>{"panel", "menu", "open"}},
      {"actions", actions},
      {"paramPrefix", std::vector<std::string>{"set_var:<key>=<value>", "set_dim:<key>=<value>"}},
      {"icons", engine::MenuBarIcons},
  }));
}

bool givesInputs(const Args& args) {
  const Json* in = args.Get("inputs");
  return in && in->is_object() && !in->empty();
}

// Stores the values of "inputs" under the id, as texts. The names in
// passwords are marked as the app marks a password input it stores, so the
// store keeps their values in the secret store and never in data.json.
void storeInputs(store::Settings& set, const std::string& id, const Args& args,
                 const std::set<std::string>& passwords) {
  if (!passwords.empty()) set.PasswordVars[id].insert(passwords.begin(), passwords.end());
  if (!givesInputs(args)) return;
  const Json* in = args.Get("inputs");
  auto& vars = set.ScriptVars[id];
  for (auto it = in->begin(); it != in->end(); ++it) vars[it.key()] = textForm(it.value());
}

std::set<std::string> passwordInputs(const bar::Spec& spec) {
  std::set<std::string> out;
  for (const bar::InputSpec& in : spec.Inputs) {
    if (in.Type == "password") out.insert(in.Name);
  }
  return out;
}

std::set<std::string> passwordVars(std::string_view file, std::string_view source) {
  std::set<std::string> out;
  if (auto meta = plugins::CheckSource(Context::Background(), file, source)) {
    for (const engine::Var& v : meta->Vars) {
      if (v.Type == "password") out.insert(v.Key);
    }
  }
  return out;
}

// The password inputs of the item an id names: a component's declared
// inputs, a widget script's variables, or those of a folder plugin
// ("plugin-<id>") that is not stored as a script.
std::set<std::string> itemPasswords(const ToolCall& s, const std::optional<store::Script>& sc, const std::string& id) {
  if (sc) {
    if (sc->IsBar()) {
      auto spec = bar::Parse(sc->Source);
      return spec ? passwordInputs(*spec) : std::set<std::string>{};
    }
    return sc->IsTable() ? std::set<std::string>{} : passwordVars(sc->ID + ".js", sc->Source);
  }
  if (!id.starts_with("plugin-")) return {};
  const std::string pluginID = id.substr(7);
  if (!plugins::ValidID(pluginID)) return {};
  auto pl = s.saved().readPlugin(Context::Background(), pluginID);
  return pl ? passwordVars(pluginID + ".js", pl->Source) : std::set<std::string>{};
}

Result<std::string> trayset(const ToolCall& s, const Args& args) {
  const std::string id = itemID(args);
  if (id.empty()) return Error("id 为必填项");
  auto st = VF_TRY(s.saved().store());
  const auto sc = st->Script(id);
  const bool component = sc && sc->IsBar();
  store::Settings set = st->Settings();
  store::BarPlacement p = mcpPlacementFor(id, component, set);
  const Json* en = args.Get("enabled");
  const bool given = en && en->is_boolean();
  const bool enabled = given && en->get<bool>();
  VF_TRY(applyPlacementArgs(p, args));
  if (given) {
    p.MenuBar = enabled;
    if (component) {
      if (enabled) p.Enabled = true;
    } else if (enabled) {
      if (!inMenuBar(set, id)) set.MenuBar.push_back(id);
    } else {
      std::erase(set.MenuBar, id);
    }
  }
  set.BarPlacements[id] = p;
  storeInputs(set, id, args, givesInputs(args) ? itemPasswords(s, sc, id) : std::set<std::string>{});
  VF_TRY(st->SetSettings(set));
  s.notifyChange();
  if (!given) {
    return format("已更新 %s 的菜单栏配置（pinned=%v, mode=%s, display=%s）", id, p.MenuBar, p.MenuBarMode,
                  displayName(p.Display));
  }
  if (enabled) {
    return format("已将 %s 加入菜单栏（mode=%s, display=%s，当前共 %d 项）", id, p.MenuBarMode, displayName(p.Display),
                  set.MenuBar.size());
  }
  return format("已将 %s 移出菜单栏（当前共 %d 项）", id, set.MenuBar.size());
}

// Every argument is checked before anything is written: a bundle that
// fails its check, a bad id, a bad placement argument, and an id that
// belongs to a widget script, a table or a built-in all leave the data
// folder as it was.
Result<std::string> barSave(const ToolCall& s, const Args& args) {
  bar::CheckResult check = bar::CheckRender(args.Str("source"), "zh");
  if (check.Err) return *check.Err;
  // Everything a component owns is keyed by its stored id; a bundle stored
  // under another id than the one it names for itself is refused.
  std::string id = args.Trimmed("id");
  if (id.empty()) id = check.Spec.ID;
  VF_TRY(validateBarID(id));
  if (id != check.Spec.ID) return Errorf("id %q 与 .bar 源码声明的 <bar id=%q> 不一致", id, check.Spec.ID);

  auto st = VF_TRY(s.saved().store());
  if (auto old = st->Script(id)) {
    if (!old->IsBar()) return Errorf("%q 已是另一种脚本，不能用 .bar 组件覆盖", id);
    if (old->Origin == "builtin") return Errorf("内置 .bar 组件 %q 不能直接覆盖", id);
  }
  store::Settings set = st->Settings();
  store::BarPlacement p = mcpPlacementFor(id, true, set);
  if (const Json* en = args.Get("enabled"); en && en->is_boolean()) p.Enabled = p.MenuBar = en->get<bool>();
  VF_TRY(applyPlacementArgs(p, args));

  store::Script sc;
  sc.ID = id;
  sc.Name = check.Spec.Title;
  sc.Source = args.Str("source");
  sc.Home = args.Bool("home");
  sc.Origin = "user";
  sc.Kind = "bar";
  VF_TRY(st->SaveScript(sc));
  set.BarPlacements[id] = p;
  storeInputs(set, id, args, passwordInputs(check.Spec));
  if (auto r = st->SetSettings(set); !r) {
    s.notifyChange();  // the bundle is saved already
    return r.error();
  }
  s.notifyChange();
  std::string out = format("已保存 .bar 组件 %s（%s，mode=%s, display=%s）", id, check.Spec.Title, p.MenuBarMode,
                           displayName(p.Display));
  for (const auto& w : check.Warnings) out += "\n警告：" + w;
  return out;
}

// A component item; a live one also says when its snapshot was taken.
Json barItem(const LiveBar& b, bool live) {
  const bar::Snapshot& snap = b.Snap;
  std::map<std::string, Json> m = {
      {"id", b.ID},
      {"name", b.Spec && !b.Spec->Title.empty() ? b.Spec->Title : b.ScriptName},
      {"kind", "bar"},
      {"enabled", b.Placement.Enabled},
      {"pinned", b.Placement.Enabled && b.Placement.MenuBar},
      {"mode", b.Placement.MenuBarMode.empty() ? std::string("panel") : b.Placement.MenuBarMode},
      {"display", displayName(b.Placement.Display)},
      {"inputs", b.Spec ? maskInputs(*b.Spec, b.Inputs) : Json(nullptr)},
      {"permissions", b.Spec ? listOrNull(b.Spec->Permissions) : Json(nullptr)},
      {"tray", snap.Tray ? snap.Tray->toJson() : Json(nullptr)},
      {"panel", snap.Panel ? snap.Panel->toJson() : Json(nullptr)},
      {"panelTexts", snap.Panel ? listOrNull(bar::CollectTexts(snap.Panel.get())) : Json(nullptr)},
      {"logs", snap.Logs && !snap.Logs->empty() ? Json(*snap.Logs) : Json(nullptr)},
      {"cookieCount", b.CookieCount},
      {"storageKeys", b.StorageKeys ? Json(*b.StorageKeys) : Json(nullptr)},
      {"error", b.StartError.empty() ? snap.Error : b.StartError},
  };
  if (live) m["updatedAt"] = bar::FormatTime(snap.UpdatedAt);
  return sortedObject(std::move(m));
}

// The result's texts, menubar record, menu and lines of a script item.
void scriptResultKeys(std::map<std::string, Json>& item, const engine::Result& r) {
  const Json fields = json::Writer()
                          .Put("menubar", r.MenuBar)
                          .Put("menu", r.Menu)
                          .Put("lines", r.Lines)
                          .Done();
  item["title"] = r.Title;
  item["big"] = r.Big;
  item["sub"] = r.Sub;
  item["icon"] = r.Icon;
  item["tray"] = fields["menubar"];
  item["menu"] = fields["menu"];
  item["lines"] = fields["lines"];
}

// The item as the running app shows it. With writing allowed the app starts
// it when it is not running; a read-only call only reads one already live.
std::optional<Json> liveItem(const ToolCall& s, const std::string& id) {
  const auto& hook = s.act() && s.act()->MenuBarSnapshot ? s.act()->MenuBarSnapshot : s.observe().LiveMenuBar;
  if (!hook) return std::nullopt;
  auto [payload, live] = hook(id);
  if (!live) return std::nullopt;
  return std::move(payload);
}

// The component's saved jar and store, copied into memory: a headless render
// may set cookies or storage, and a read must not write them.
template <class T>
std::shared_ptr<T> memoryCopy(Result<std::unique_ptr<T>> saved) {
  if (saved) return std::shared_ptr<T>((*saved)->CloneInMemory());
  if (auto fresh = T::New("")) return std::shared_ptr<T>(std::move(*fresh));
  return nullptr;
}

Json renderBarMCPShow(const ToolCall& s, const std::string& lang, const store::Script& sc,
                      const store::BarPlacement& p, const store::Settings& set) {
  if (auto live = liveItem(s, sc.ID)) return std::move(*live);
  auto spec = bar::Parse(sc.Source);
  if (!spec) {
    return sortedObject({{"id", sc.ID}, {"name", sc.Name}, {"kind", "bar"}, {"error", spec.error().Message()}});
  }
  const auto inputs = barInputValues(*spec, set, sc.ID);
  auto jar = memoryCopy(s.saved().cookies(sc));
  auto kv = memoryCopy(s.saved().storage(sc));

  bar::InstanceOptions opt;
  opt.Spec = *spec;
  opt.Inputs = inputs;
  opt.Lang = lang;
  opt.Offline = true;
  opt.HTTPClient = s.network();
  opt.Cookies = jar;
  opt.Storage = kv;
  bar::Snapshot snap;
  std::string err;
  if (auto inst = bar::NewInstance(std::move(opt))) {
    snap = (*inst)->Snapshot();
    (*inst)->Close();
  } else {
    err = inst.error().Message();
  }
  LiveBar b{.ID = sc.ID,
            .ScriptName = sc.Name,
            .Spec = &*spec,
            .Placement = p,
            .Inputs = inputs,
            .Snap = std::move(snap),
            .CookieCount = jar ? jar->Count() : 0,
            .StorageKeys = kv ? std::optional(kv->Keys()) : std::nullopt,
            .StartError = std::move(err)};
  return barItem(b, false);
}

Json renderScriptMCPShow(const ToolCall& s, const std::string& id, const std::string& name, const std::string& source,
                         const store::Settings& set, const std::string& lang) {
  if (auto live = liveItem(s, id)) return std::move(*live);
  const auto p = mcpPlacementFor(id, false, set);
  std::map<std::string, Json> item = {
      {"id", id},
      {"name", name},
      {"kind", "script"},
      {"enabled", p.Enabled},
      {"pinned", inMenuBar(set, id)},
      {"mode", p.MenuBarMode},
      {"display", displayName(p.Display)},
  };
  auto script = engine::CompileLang(Context::Background(), name, source, lang);
  if (!script) {
    item["error"] = script.error().Message();
    return sortedObject(std::move(item));
  }
  engine::RenderInput in;
  in.Now = nowLocal();
  in.TZOffset = in.Now.Offset;
  in.Lang = lang;
  in.OS = caps::OS();
  in.Kind = caps::Platform();
  std::map<std::string, std::string> stored;
  if (auto it = set.ScriptVars.find(id); it != set.ScriptVars.end()) stored = it->second;
  in.Vars = engine::ResolveVars(script->Meta.Vars, stored);
  auto out = script->Run(Context::Background(), in);
  if (out.Err) {
    item["error"] = out.Err->Message();
    return sortedObject(std::move(item));
  }
  scriptResultKeys(item, out.Result);
  return sortedObject(std::move(item));
}

Result<std::string> menubarShow(const ToolCall& s, const Args& args) {
  const std::string id = itemID(args);
  std::string lang = args.Trimmed("lang");
  if (lang.empty()) lang = "zh";
  auto st = VF_TRY(s.saved().store());
  const store::Settings set = st->Settings();
  Json items = Json::array();
  std::set<std::string> seen;
  for (const auto& sc : st->Scripts()) {
    if (sc.IsTable()) continue;
    seen.insert(sc.ID);
    if (!id.empty() && sc.ID != id) continue;
    if (sc.IsBar()) {
      const auto p = mcpPlacementFor(sc.ID, true, set);
      if (id.empty() && !(p.Enabled && p.MenuBar)) continue;
      items.push_back(renderBarMCPShow(s, lang, sc, p, set));
      continue;
    }
    if (id.empty() && !inMenuBar(set, sc.ID)) continue;
    auto meta = plugins::CheckSource(Context::Background(), sc.ID + ".js", sc.Source);
    if (!meta || (!meta->Menubar && id.empty())) continue;
    items.push_back(renderScriptMCPShow(s, sc.ID, sc.Name, sc.Source, set, lang));
  }
  auto listing = s.saved().listPlugins(Context::Background());
  if (!listing.Err) {
    for (const auto& pl : listing.Plugins) {
      const std::string pid = "plugin-" + pl.Manifest.ID;
      if (seen.contains(pid)) continue;
      if (!id.empty() && id != pid && id != pl.Manifest.ID) continue;
      if (id.empty() && !inMenuBar(set, pid)) continue;
      auto meta = plugins::CheckSource(Context::Background(), pl.Manifest.ID + ".js", pl.Source);
      if (!meta || (!meta->Menubar && id.empty())) continue;
      items.push_back(renderScriptMCPShow(s, pid, pl.Manifest.Name, pl.Source, set, lang));
    }
  }
  const size_t n = items.size();
  return indentJSON(sortedObject({{"count", n},
                                  {"items", n ? std::move(items) : Json(nullptr)},
                                  {"displays", displaysOf(s)}}));
}

}  // namespace

Result<void> applyPlacementArgs(store::BarPlacement& p, const Args& args) {
  if (const Json* m = args.Get("mode"); m && m->is_string() && !text::TrimSpace(m->get<std::string>()).empty()) {
    const std::string mode = text::ToLower(text::TrimSpace(m->get<std::string>()));
    if (mode != "panel" && mode != "menu" && mode != "open") {
      return Errorf("无效的 mode %q，可选值：panel / menu / open", m->get<std::string>());
    }
    p.MenuBarMode = mode;
  }
  if (const Json* d = args.Get("display"); d && d->is_string()) {
    const std::string disp = text::ToLower(text::TrimSpace(d->get<std::string>()));
    if (disp.empty() || disp == "cursor") {
      p.Display.clear();
    } else if (disp == "internal" || disp == "external") {
      p.Display = disp;
    } else {
      return Errorf("无效的 display %q，可选值：cursor / internal / external", d->get<std::string>());
    }
  }
  auto flag = [&](const char* key, bool& field) {
    if (const Json* v = args.Get(key); v && v->is_boolean()) field = v->get<bool>();
  };
  flag("leftSidebar", p.LeftSidebar);
  flag("rightSidebar", p.RightSidebar);
  flag("bottomBar", p.BottomBar);
  flag("shortcut", p.Shortcut);
  return Ok();
}

std::vector<Tool> trayTools() {
  const std::vector<Prop> docks = {
      {"leftSidebar", "boolean", "dock in window left sidebar"},
      {"rightSidebar", "boolean", "dock in window right sidebar"},
      {"bottomBar", "boolean", "dock in window bottom bar"},
      {"shortcut", "boolean", "enable Alt+W quick overlay shortcut"},
  };
  std::vector<Prop> setProps = {
      {"id", "string", "widget, script, or plugin id (use plugin-<id> for local plugins)"},
      {"enabled", "boolean", "true to show in menu bar, false to remove"},
      {"mode", "string", "menu bar click mode: panel (floating popover), menu (dropdown menu), or open (open detail)"},
      {"display", "string",
       "target monitor for dropdown panel: cursor (follow click), internal (built-in), or external (external "
       "monitor)"},
  };
  setProps.insert(setProps.end(), docks.begin(), docks.end());
  setProps.push_back({"inputs", "object", "optional .bar input values map"});
  std::vector<Prop> saveProps = {
      {"id", "string", "optional widget id (defaults to <bar id=\"...\">)"},
      {"source", "string", "the .bar XML document"},
      {"home", "boolean", "show as a card on the home page"},
      {"enabled", "boolean", "pin in menu bar (default true)"},
      {"mode", "string", "panel (default) or menu"},
      {"display", "string", "cursor (default), internal, or external"},
  };
  saveProps.insert(saveProps.end(), docks.begin(), docks.end());
  saveProps.push_back({"inputs", "object", "optional input values map"});
  return {
      tool("tray_list",
           "List all menubar-capable widgets (.bar components, scripts, and local plugins) with their menu bar "
           "pinned state, click mode (panel/menu/open), target display (cursor/internal/external), docked "
           "placements, inputs, and connected displays."),
      tool("tray_set",
           "Configure a widget's menu bar (tray) and display placement: pin or unpin, click mode (panel/menu/open), "
           "target display (cursor/internal/external), dock locations (leftSidebar/rightSidebar/bottomBar/shortcut), "
           "and .bar inputs.",
           setProps, {"id"}),
      tool("menubar_show",
           "Render and return the current Menu Bar display payload (title, tooltip, icon, mode, target display, menu "
           "entries, panel VDOM/texts, logs, cookieCount, storageKeys) for one widget or all active menubar items.",
           {{"id", "string", "optional widget/script/plugin id; omit to inspect all active menubar items"},
            {"lang", "string", "zh or en (default zh)"}}),
      tool("bar_save",
           "Validate, compile-check, and save a .bar XML component bundle, and optionally configure its menu bar "
           "display and dock locations.",
           saveProps, {"source"}),
  };
}

CallResult callTray(const ToolCall& s, std::string_view name, const Args& args) {
  if (name == "tray_list") return trayList(s);
  if (name == "tray_set") return trayset(s, args);
  if (name == "menubar_show") return menubarShow(s, args);
  if (name == "bar_save") return barSave(s, args);
  return std::nullopt;
}

Json LiveBarPayload(const LiveBar& b) { return barItem(b, true); }

Json LiveScriptPayload(const LiveScript& s) {
  std::map<std::string, Json> item = {
      {"id", s.ID},
      {"name", s.Name},
      {"kind", "script"},
      {"enabled", s.Placement.Enabled},
      {"pinned", s.Pinned},
      {"mode", s.Mode},
      {"display", displayName(s.Placement.Display)},
  };
  scriptResultKeys(item, s.Result ? *s.Result : engine::Result{});
  return sortedObject(std::move(item));
}

}  // namespace vf::mcpsvc

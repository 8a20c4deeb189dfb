// Component instances in the app: the instance table, the parsed-bundle cache, the
// callbacks, refresh, placements and inputs.
#include "menubar/instances.h"

#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "app/grants.h"
#include "app/ticker.h"
#include "app/view_dims.h"
#include "commands/commands.h"
#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "look/icons.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/script_tray.h"

namespace vf {

menubarState::menubarState() = default;
menubarState::~menubarState() {
  // Instances first: their loops may still call their bridges.
  for (auto& [id, inst] : barInsts) inst->Close();
  barInsts.clear();
}

// ---- lists, placements, icons ----

std::vector<store::Script> barScripts(app& a) {
  std::vector<store::Script> out;
  for (store::Script& s : a.store->Scripts()) {
    if (s.IsBar()) out.push_back(std::move(s));
  }
  return out;
}

const std::vector<store::Script>& menuManageScripts(app& a) {
  menubarState& m = a.menubar;
  // Every frame asks (the docks, the overlay's shortcut); the list reads
  // every script's metadata, so it is kept until the store changes.
  const uint64_t gen = a.store->Generation();
  if (m.listedAt == gen) return m.listed;
  std::vector<store::Script> all = a.store->Scripts();
  std::vector<store::Script> out;
  for (const store::Script& s : all) {
    if (s.IsBar()) out.push_back(s);
  }
  for (const store::Script& s : all) {
    if (s.IsBar() || s.IsTable()) continue;
    auto [meta, err] = a.metaOf(s);
    if (!err && meta.Menubar) out.push_back(s);
  }
  m.listed = std::move(out);
  m.listedAt = gen;
  return m.listed;
}

store::BarPlacement effectiveBarPlacement(const store::Settings& set, const store::Script& s) {
  if (auto it = set.BarPlacements.find(s.ID); it != set.BarPlacements.end()) {
    store::BarPlacement p = it->second;
    if (s.IsBar() && p.MenuBarMode.empty()) p.MenuBarMode = "panel";
    return p;
  }
  store::BarPlacement p{.Enabled = true, .ShortcutKey = "Alt+W"};
  if (s.IsBar()) {
    p.MenuBar = true;
    p.MenuBarMode = "panel";
  } else {
    p.MenuBar = std::find(set.MenuBar.begin(), set.MenuBar.end(), s.ID) != set.MenuBar.end();
    p.MenuBarMode = "menu";
  }
  return p;
}

bool menuItemActive(app& a, const store::Script& s) {
  if (!s.IsBar() && std::find(a.set.MenuBar.begin(), a.set.MenuBar.end(), s.ID) != a.set.MenuBar.end()) return true;
  const store::BarPlacement p = effectiveBarPlacement(a.set, s);
  if (!p.Enabled) return false;
  if ((s.IsBar() && p.MenuBar) || p.LeftSidebar || p.RightSidebar || p.BottomBar) return true;
  return p.Shortcut;
}

std::string barIconName(std::string_view icon) {
  std::string n(text::TrimSpace(icon));
  if (n.size() > 6 && n.starts_with("lucide:")) n.erase(0, 7);
  std::replace(n.begin(), n.end(), '.', '-');
  if (n.empty() || n == "moon" || n == "cloud" || n == "cloud-fog" || n == "cloud-sun" || n == "cloud-moon") {
    return "cloud-sun";
  }
  if (n == "cloud-rain" || n == "cloud-snow" || n == "cloud-drizzle") return "cloud-rain";
  if (n == "cloud-lightning") return "zap";
  // The set's names are all of the plain form (lower case, digits, hyphens,
  // at most 40), so a hit needs no further check.
  if (!iconSource(n).empty()) return n;
  return "sparkles";
}

void syncBarMenuBar(app& a) {
  if (a.menubar.surfaces.syncBarMenuBar) a.menubar.surfaces.syncBarMenuBar();
}

namespace {

// A failed save brings back what is stored; no message.
void saveBarSettings(app& a) {
  if (!a.store->SetSettings(a.set)) a.set = a.store->Settings();
}

}  // namespace

void setBarPlacement(app& a, const std::string& id, store::BarPlacement p) {
  if (p.MenuBarMode.empty()) p.MenuBarMode = "panel";
  const bool enabled = p.Enabled;
  a.set.BarPlacements[id] = std::move(p);
  saveBarSettings(a);
  if (!enabled && a.mainWindow.barOverlayID == id) a.mainWindow.barOverlayID.clear();
  syncBarMenuBar(a);
}

// ---- specs, metadata, inputs ----

Result<const bar::Spec*> barSpecOf(app& a, const store::Script& s) {
  menubarState& m = a.menubar;
  auto sig = m.barSourceSig.find(s.ID);
  auto spec = m.barSpecs.find(s.ID);
  if (sig != m.barSourceSig.end() && spec != m.barSpecs.end() && sig->second == s.Source &&
      !spec->second.Script.empty()) {
    return &spec->second;
  }
  auto parsed = bar::Parse(s.Source);
  if (!parsed) return std::unexpected(parsed.error());
  return cacheBarSpec(a, s.ID, s.Source, std::move(*parsed));
}

const bar::Spec* cacheBarSpec(app& a, const std::string& id, const std::string& source, bar::Spec spec) {
  // The stored id owns what the bundle declares, whatever id its text gives.
  for (cred::Spec& c : spec.Credentials) c.SourcePlugin = id;
  a.menubar.barSourceSig[id] = source;
  // A view may be drawing the parsed bundle this one replaces.
  a.dropKey(a.menubar.barSpecs, id);
  return &a.menubar.barSpecs.emplace(id, std::move(spec)).first->second;
}

engine::Meta barMeta(app& a, const store::Script& s) {
  engine::Meta m;
  auto spec = barSpecOf(a, s);
  if (!spec) {
    m.Name = s.Name.empty() ? s.ID : s.Name;
    m.Icon = "sparkles";
    return m;
  }
  // A built-in component writes its title and description as interface texts.
  m.Name = tr((*spec)->Title.empty() ? s.Name : (*spec)->Title);
  m.Icon = barIconName((*spec)->Icon);
  m.Description = tr((*spec)->Description);
  m.Version = (*spec)->Version;
  return m;
}

std::map<std::string, std::string> barInputValues(const store::Settings& set, const std::string& id,
                                                  const bar::Spec& spec) {
  std::map<std::string, std::string> out;
  for (const bar::InputSpec& in : spec.Inputs) out[in.Name] = in.Default;
  if (auto it = set.ScriptVars.find(id); it != set.ScriptVars.end()) {
    for (const auto& [k, v] : it->second) out[k] = v;
  }
  return out;
}

void setBarInput(app& a, const std::string& id, const std::string& name, const std::string& value) {
  std::optional<store::Script> s = a.store->Script(id);
  const bar::Spec* spec = nullptr;
  if (s) {
    if (auto got = barSpecOf(a, *s)) spec = *got;
  }
  // A password input's value is kept by the store in the secret store,
  // never in data.json.
  if (spec) {
    for (const bar::InputSpec& in : spec->Inputs) {
      if (in.Name == name && in.Type == "password") a.set.PasswordVars[id].insert(name);
    }
  }
  a.set.ScriptVars[id][name] = value;
  saveBarSettings(a);
  // The save reads what another process stored meanwhile: the values go by
  // the bundle stored now (parsed anew while the page may still draw the old).
  if (std::optional<store::Script> now = a.store->Script(id); now && s && now->Source != s->Source) {
    if (auto got = barSpecOf(a, *now)) spec = *got;
  }
  if (!spec) return;
  if (bar::Instance* inst = liveBarInstance(a, id)) inst->UpdateInputs(barInputValues(a.set, id, *spec), currentLang());
}

// ---- instances ----

namespace {

void onBarUpdate(app& a, const std::string& id, const bar::Snapshot& snap) {
  if (!snap.Refreshing && a.refreshing.contains(id)) a.finishRefresh(id, snap.Error.empty(), snap.Error);
  // Updates are posted quietly: one that shows nothing new draws nothing.
  // The refreshing flag is drawn nowhere; the update time only on the
  // component's own page.
  Json j = snap.toJson();
  j.erase("refreshing");
  if (!a.mainWindow.drawnPath.starts_with("/bar")) j.erase("updatedAt");
  const uint64_t look = std::hash<std::string>{}(j.dump());
  auto [it, fresh] = a.menubar.barLooks.try_emplace(id, look);
  if (!fresh && it->second == look) return;
  it->second = look;
  syncBarMenuBar(a);
  if (a.menubar.surfaces.redraw) a.menubar.surfaces.redraw();
  // The main window shows a component on the board, its full page and the
  // component pages.
  const std::string& path = a.mainWindow.drawnPath;
  std::optional<store::Script> s = a.store->Script(id);
  if ((s && s->Home) || path.starts_with("/bar") || path == "/full/" + id) a.redraw();
}

}  // namespace

bar::Instance* liveBarInstance(app& a, std::string_view id) {
  auto it = a.menubar.barInsts.find(std::string(id));
  return it == a.menubar.barInsts.end() ? nullptr : it->second.get();
}

void dropBarInstance(app& a, const std::string& id) {
  menubarState& m = a.menubar;
  if (auto it = m.barInsts.find(id); it != m.barInsts.end()) {
    it->second->Close();
    m.barInsts.erase(it);
  }
  m.barInstSig.erase(id);
  m.barBridges.erase(id);
}

namespace {

// What a build task hands back: the instance (or its error) and the bridge
// it was given, which must outlive it.
struct builtBar {
  std::shared_ptr<barCommandBridge> bridge;
  Result<std::unique_ptr<bar::Instance>> inst;
};

// What an instance is built from: its holder's folder and the exact source.
menubarState::instanceSig instanceSig(const store::Script& s) { return {s.Holder, s.Source}; }

std::chrono::seconds buildRetryAfter(int failures) {
  std::chrono::seconds wait = barBuildRetryFirst;
  for (int i = 1; i < failures && wait < barBuildRetryLast; i++) wait *= 2;
  return std::min(wait, barBuildRetryLast);
}

// Interface thread: takes the outcome of a build unless the component was
// forgotten or built anew meanwhile.
void finishBarBuild(app& a, const std::string& id, menubarState::instanceSig sig, uint64_t gen, builtBar out) {
  menubarState& m = a.menubar;
  auto it = m.barBuilds.find(id);
  if (it == m.barBuilds.end() || it->second.gen != gen) {
    if (out.inst) (*out.inst)->Close();
    return;
  }
  menubarState::barBuild& b = it->second;
  b.running = false;
  if (!out.inst) {
    b.err = out.inst.error();
    b.failures++;
    b.retryAt = a.clock.Now() + buildRetryAfter(b.failures);
  } else {
    b.err.reset();
    b.failures = 0;
    dropBarInstance(a, id);
    m.barBridges[id] = std::move(out.bridge);
    m.barInsts[id] = std::move(*out.inst);
    m.barInstSig[id] = std::move(sig);
  }
  // Without a loop the caller is still inside ensureBarInstance.
  if (!a.hasLoop()) return;
  if (!out.inst && a.refreshing.contains(id)) a.finishRefresh(id, false, b.err->Message());
  syncBarMenuBar(a);
  if (m.surfaces.redraw) m.surfaces.redraw();
}

void startBarBuild(app& a, const store::Script& s, const bar::Spec& spec, const std::string& digest) {
  menubarState& m = a.menubar;
  menubarState::barBuild& b = m.barBuilds[s.ID];
  if (b.digest != digest) {
    b.err.reset();
    b.failures = 0;
  }
  b.digest = digest;
  b.running = true;
  const uint64_t gen = b.gen = ++m.barBuildGen;

  auto bridge = std::make_shared<barCommandBridge>(a, s.ID);
  bar::InstanceOptions o;
  o.Spec = spec;
  o.ID = s.ID;
  // Read on component tasks: through the store, which has its own lock.
  o.CredentialApproved = [st = a.store.get(), id = s.ID](std::string_view credID) {
    return credentialApproved(st->Settings(), id, credID);
  };
  o.HTTPClient = a.client;
  o.Inputs = barInputValues(a.set, s.ID, spec);
  o.Lang = std::string(currentLang());
  o.Theme = a.effectiveDark() ? "dark" : "light";
  o.Vibrancy = false;
  o.Offline = a.set.Offline;
  o.DataDir = bar::ComponentDataDir(a.dataDir.string(), s.ID, s.Holder);
  // Asked from the instance's threads: the store looks at data.json itself
  // when another process changed it and the app has not heard yet.
  o.Held = [st = a.store.get(), id = s.ID, holder = s.Holder] { return st->Holds(id, holder); };
  o.Commands = bridge.get();
  o.Creds = a.credMgr.get();
  app* ap = &a;
  // Without an event loop a post would run on the instance's own thread,
  // where app state must not be touched: those updates are dropped and
  // refreshBar waits for the instance instead.
  o.OnUpdate = [ap, id = s.ID](const bar::Snapshot& snap) {
    if (ap->hasLoop()) ap->postQuiet([ap, id, snap] { onBarUpdate(*ap, id, snap); });
  };
  o.OnOpenURL = [ap](const std::string& url) {
    if (!safeURL(url) || !ap->hasLoop()) return;
    // Tasks start from the interface thread; the outcome is dropped.
    ap->post([ap, url] {
      ap->background([url](const Context&) { return platform::openURL ? platform::openURL(url) : Ok(); },
                     [](Result<void>) {});
    });
  };
  o.OnCopyText = [ap](const std::string& text) {
    if (!ap->hasLoop()) return;
    ap->post([text] {
      if (platform::copyToClipboard) platform::copyToClipboard(text);
    });
  };
  std::function<Result<std::unique_ptr<bar::Instance>>(bar::InstanceOptions)> build = bar::NewInstance;
  if (m.newBarInstance) build = m.newBarInstance;
  // Loading a script may take up to its bound: never on the interface thread.
  a.background(
      [o = std::move(o), bridge, build](const Context& ctx) {
        builtBar out{bridge, build(o)};
        // The loop is going: nobody takes the instance, and what it calls
        // into goes soon after.
        if (out.inst && ctx.Done()) (*out.inst)->Close();
        return out;
      },
      [ap, id = s.ID, sig = instanceSig(s), gen](builtBar out) mutable {
        finishBarBuild(*ap, id, std::move(sig), gen, std::move(out));
      });
}

}  // namespace

barInstance ensureBarInstance(app& a, const store::Script& given) {
  // A copy made without a holder runs as the id's holder of now, in its folder.
  std::optional<store::Script> held;
  if (given.Holder.empty()) {
    if (std::optional<std::string> holder = a.store->HolderOf(given.ID)) {
      held = given;
      held->Holder = std::move(*holder);
    }
  }
  const store::Script& s = held ? *held : given;
  menubarState& m = a.menubar;
  if (auto it = m.barInsts.find(s.ID); it != m.barInsts.end()) {
    auto sig = m.barInstSig.find(s.ID);
    if (sig != m.barInstSig.end() && sig->second.of(s)) {
      if (auto spec = barSpecOf(a, s)) return {.inst = it->second.get(), .spec = *spec};
    }
    dropBarInstance(a, s.ID);
  }
  auto spec = barSpecOf(a, s);
  if (!spec) return {.err = spec.error()};
  // Every surface asks in every frame: a failed source waits out its back-off.
  const std::string digest = crypto::SHA256(s.Source);
  if (auto it = m.barBuilds.find(s.ID); it != m.barBuilds.end()) {
    const menubarState::barBuild& b = it->second;
    if (b.running) return {.spec = *spec, .building = true};
    if (b.err && b.digest == digest && a.clock.Now() < b.retryAt) return {.spec = *spec, .err = b.err};
  }
  startBarBuild(a, s, **spec, digest);
  const menubarState::barBuild& b = m.barBuilds.at(s.ID);
  if (b.running) return {.spec = *spec, .building = true};
  if (b.err) return {.spec = *spec, .err = b.err};
  return {.inst = liveBarInstance(a, s.ID), .spec = *spec};
}

void refreshBar(app& a, const std::string& id) {
  if (a.refreshing.contains(id) || a.refreshStateOf(id).phase == refreshPhase::running) return;
  a.beginRefresh(id, 1);
  std::optional<store::Script> s = a.store->Script(id);
  if (!s || !s->IsBar()) {
    a.finishRefresh(id, false, tr("找不到组件"));
    return;
  }
  barInstance bi = ensureBarInstance(a, *s);
  // A new instance starts with a scheduled run: its first update, or the
  // build's failure, finishes the state.
  if (bi.building) return;
  if (!bi) {
    a.finishRefresh(id, false, bi.err ? bi.err->Message() : std::string());
    return;
  }
  bi.inst->SetOffline(a.set.Offline);
  bi.inst->Refresh();
  if (a.hasLoop() && (a.win || !a.set.Offline)) return;
  // Windowless and offline, or without a loop: no update comes back.
  bi.inst->WaitIdle(std::chrono::seconds(5));
  const bar::Snapshot snap = bi.inst->Snapshot();
  if (!snap.Refreshing && a.refreshing.contains(id)) a.finishRefresh(id, snap.Error.empty(), snap.Error);
}

void invokeBarAction(app& a, const std::string& id, const std::string& actionID) {
  if (actionID.empty()) return;
  if (bar::Instance* inst = liveBarInstance(a, id)) inst->InvokeActionWithArg(actionID, std::nullopt);
}

int barCookieCount(app& a, const std::string& id) {
  if (bar::Instance* inst = liveBarInstance(a, id); inst && inst->Cookies()) {
    return static_cast<int>(inst->Cookies()->List().size());
  }
  // An id not stored has its jar in the id's folder, which no holder reads.
  auto jar = bar::CookieJar::New(bar::CookiesPath(a.dataDir.string(), id, a.store->HolderOf(id).value_or("")), a.clock);
  return jar ? static_cast<int>((*jar)->List().size()) : 0;
}

void syncBarAppearance(app& a) {
  const char* theme = a.effectiveDark() ? "dark" : "light";
  for (auto& [id, inst] : a.menubar.barInsts) inst->SetAppearance(theme, false);
}

void syncBarLanguage(app& a) {
  for (auto& [id, inst] : a.menubar.barInsts) inst->SetLang(currentLang());
}

void forgetBarComponent(app& a, const std::string& id) {
  menubarState& m = a.menubar;
  dropBarInstance(a, id);
  if (m.surfaces.closeFlyout) m.surfaces.closeFlyout(id);
  if (m.surfaces.removeTrayItem) m.surfaces.removeTrayItem(id);
  a.dropKey(m.barSpecs, id);
  m.barSourceSig.erase(id);
  m.barBuilds.erase(id);
  if (a.mainWindow.barOverlayID == id) a.mainWindow.barOverlayID.clear();
  if (a.mainWindow.barSelectedID == id) a.mainWindow.barSelectedID.clear();
}

void reloadBarInstances(app& a) {
  menubarState& m = a.menubar;
  std::vector<std::string> ids;
  for (const auto& [id, inst] : m.barInsts) ids.push_back(id);
  for (const std::string& id : ids) {
    std::optional<store::Script> s = a.store->Script(id);
    if (!s || !s->IsBar()) {
      forgetBarComponent(a, id);
      continue;
    }
    auto sig = m.barInstSig.find(id);
    if (sig == m.barInstSig.end() || !sig->second.of(*s)) {
      dropBarInstance(a, id);
      a.dropKey(m.barSpecs, id);
      m.barSourceSig.erase(id);
      continue;
    }
    auto spec = barSpecOf(a, *s);
    if (!spec) continue;
    bar::Instance* inst = m.barInsts.at(id).get();
    inst->SetOffline(a.set.Offline);
    (void)inst->ReloadState();  // a jar or store that cannot be read keeps what it held
    inst->UpdateInputs(barInputValues(a.set, id, **spec), currentLang());
  }
}

void closeBarInstances(app& a) {
  barSurfaces& sf = a.menubar.surfaces;
  if (sf.closeFloatingBar) sf.closeFloatingBar();
  if (sf.closeAllFlyouts) sf.closeAllFlyouts();
  if (sf.removeAllTrayItems) sf.removeAllTrayItems();
  for (auto& [id, inst] : a.menubar.barInsts) inst->Close();
  a.menubar.barInsts.clear();
  a.menubar.barInstSig.clear();
  a.menubar.barBridges.clear();
  a.menubar.barBuilds.clear();  // a build still under way closes what it made
}

// ---- the refresh loop ----

namespace {

// Whether the refresh loop runs the component on its period.
bool refreshedOnItsPeriod(const app& a, const store::Script& s) {
  const store::BarPlacement p = effectiveBarPlacement(a.set, s);
  return p.Enabled && (p.MenuBar || p.LeftSidebar || p.RightSidebar || p.BottomBar || p.Shortcut || s.Home);
}

}  // namespace

void refreshBarsDue(app& a, Clock::time_point tick, std::map<std::string, Clock::time_point>& last) {
  if (a.set.Offline) return;
  for (const store::Script& s : barScripts(a)) {
    if (!refreshedOnItsPeriod(a, s)) continue;
    barInstance bi = ensureBarInstance(a, s);
    if (!bi && !bi.building) continue;
    const auto period = bar::RefreshDuration(*bi.spec);
    auto it = last.find(s.ID);
    if (it != last.end() && tick - it->second < period) continue;
    last[s.ID] = tick;
    // A new instance's first scheduled run is this refresh.
    if (bi.inst) bi.inst->Refresh();
  }
}

void barLoop(app& a, const Context& ctx, ticker& t) {
  // The menu bar's map lives with the loop and is touched only by the posted passes.
  auto lastMenu = std::make_shared<std::map<std::string, Clock::time_point>>();
  while (t.Next(ctx)) {
    const Clock::time_point tick = a.clock.Now();
    // Quiet: a refresh that is due shows through its instance's update, and
    // the runs the menu bar starts draw when their answers change what is shown.
    a.postQuiet([&a, tick, lastMenu] {
      refreshMenuBarDue(a, tick, *lastMenu);
      refreshBarsDue(a, tick, a.menubar.barLastRefresh);
    });
  }
}

// ---- commands ----

bool barExecGranted(const store::Settings& set, const store::Script& s) {
  if (trustedBar(s)) return true;
  // The grant covers the command ids declared when it was given: the stored
  // text is read afresh, as a new import or save may declare more.
  auto spec = bar::Parse(s.Source);
  return spec && granted(set, "exec", s, spec->CommandPerms);
}

std::vector<cred::CaptureScope> barCaptureScopes(const bar::Spec& spec) {
  std::vector<cred::CaptureScope> out;
  for (const cred::Spec& c : spec.Credentials) {
    cred::CaptureScope scope = cred::CaptureScope::Of(c);
    if (scope.Provider == "cdp" || scope.Provider == "ego") out.push_back(std::move(scope));
  }
  return out;
}

Result<void> barCommandBridge::execGranted() {
  // Read through the store: this runs on a component task. A component
  // that was pasted or imported must not run the user's tasks, nor read
  // what they printed, unasked.
  std::optional<store::Script> s = a_.store->Script(id_);
  if (!s || !barExecGranted(a_.store->Settings(), *s)) return errNeedsGrant({"exec"});
  return Ok();
}

namespace {

// A component shows a refusal's text as it gets it: in the interface's words.
template <class T>
Result<T> shown(Result<T> r) {
  if (!r) return Wrap(trMsg(r.error().Message()), r.error());
  return r;
}

}  // namespace

Result<std::vector<cmdrun::Record>> barCommandBridge::History(std::string_view id, int limit) {
  VF_TRY(execGranted());
  return shown(a_.commandBridge().History(id, limit));
}

Result<std::optional<cmdrun::Record>> barCommandBridge::Latest(std::string_view id) {
  VF_TRY(execGranted());
  return shown(a_.commandBridge().Latest(id));
}

Result<cmdrun::Record> barCommandBridge::Run(const Context& ctx, std::string_view id,
                                             const std::map<std::string, std::string>& params) {
  VF_TRY(execGranted());
  return shown(a_.commandBridge().Run(ctx, id, params));
}

std::optional<cmdrun::DisplayStyle> barCommandBridge::Style(std::string_view id) {
  return a_.commandBridge().Style(id);
}

void refreshBarCommandConsumers(app& a, const std::string& commandID) {
  for (auto& [id, inst] : a.menubar.barInsts) {
    if (bar::CommandAllowed(commandID, inst->Spec().CommandPerms)) inst->RefreshRender();
  }
}

// ---- wiring ----

void installMenubar(app& a) {
  app* ap = &a;
  a.hooks.barMeta = [ap](const store::Script& s) { return barMeta(*ap, s); };
  a.hooks.refreshBar = [ap](const std::string& id) { refreshBar(*ap, id); };
  a.hooks.importBarSource = [ap](const std::string& text, std::function<void(const Result<store::Script>&)> done) {
    importBarAsking(*ap, text, std::move(done));
  };
  a.menubar.surfaces.selectionChanged = [ap] { resetBarPanelState(*ap); };
  runEnv& env = a.envRef();
  // Both run on a run's worker: they read files and parse, never app state.
  env.jarCookies = [dir = a.dataDir.string(), st = a.store.get()](const store::Script& s, const std::string& url) {
    // The run's own holder's jar. A copy without a holder runs as the id's
    // holder of now; an id not stored has none.
    const std::optional<std::string> holder = s.Holder.empty() ? st->HolderOf(s.ID) : s.Holder;
    if (!holder) return std::string();
    auto jar = bar::CookieJar::New(bar::CookiesPath(dir, s.ID, *holder));
    return jar ? (*jar)->HeaderFor(url) : std::string();
  };
  env.barResult = [](const store::Script& s) {
    engine::Result r;
    auto spec = bar::Parse(s.Source);
    r.Title = tr(spec && !spec->Title.empty() ? spec->Title : s.Name);
    r.Icon = spec ? barIconName(spec->Icon) : "sparkles";
    return r;
  };
}

}  // namespace vf

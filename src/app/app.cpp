#include "app/app.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <utility>

#include "tables/data_table.h"
#include "commands/commands.h"
#include "feeds/feeds.h"
#include "app/inputs.h"
#include "app/run_pipeline.h"
#include "internal/net/server.h"
#include "mcp/mcp_server.h"
#include "internal/mcpsvc/live_payload.h"
#include "internal/bar/forget.h"
#include "internal/base/format.h"
#include "internal/cred/capture_scope.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/engine/zoned_time.h"
#include "internal/platform/webview.h"
#include "internal/platform/window.h"
#include "app/plugin_sync.h"
#include "scripts/builtins.h"
#include "app/seed.h"
#include "look/skin.h"
#include "app/spec_view.h"
#include "app/components.h"
#include "credentials/credentials.h"
#include "editor/drafts.h"
#include "home/result_images.h"
#include "home/views.h"
#include "look/tr.h"
#include "app/grants.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"
#include "shell/routes.h"

namespace vf {

namespace {

std::shared_ptr<net::RoundTripper> defaultClient() {
  net::ClientOptions o;
  o.Timeout = std::chrono::seconds(10);
  return std::make_shared<net::Client>(o);
}

constexpr std::chrono::seconds backgroundTick{5};

int localOffset(Clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

}  // namespace

app::app(std::unique_ptr<store::Store> st, Clock& clk, std::shared_ptr<net::RoundTripper> cl)
    : store(std::move(st)), client(std::move(cl)), clock(clk) {}

app::~app() {
  // Component instances call back into the command bridge and the store.
  for (auto& [id, inst] : menubar.barInsts) inst->Close();
  menubar.barInsts.clear();
  // Both post into the loop: stop them before it goes.
  mcp_.reset();
  watcher_.reset();
}

Result<std::unique_ptr<app>> newApp(const std::filesystem::path& dataDir, appOptions opts) {
  Clock& clock = opts.clock ? *opts.clock : SystemClock();
  auto st = store::Store::Open(dataDir, opts.secrets);
  if (!st) return st.error();
  auto client = opts.client ? opts.client : defaultClient();
  std::unique_ptr<app> a(new app(std::move(*st), clock, client));
  a->wait_ = std::move(opts.wait);

  a->dataDir = a->store->Path().parent_path();
  a->cache = cache::NewStore(a->dataDir / "cache");
  // Folders an earlier build named by the id trimmed or hashed move to the
  // id's name now. A folder that cannot move is left: its script starts
  // without that state.
  {
    std::vector<std::string> ids;
    for (const auto& [id, holder] : a->store->Holders()) ids.push_back(id);
    (void)bar::AdoptLegacyFolders(a->dataDir.string(), ids);
  }
  VF_TRY(a->adoptHolders());

  feed::RegisterBuiltinProtocols();
  a->samples = feed::NewStore(a->dataDir / "feeds");
  store::Store* storePtr = a->store.get();
  a->feedFetcher = std::make_unique<feed::Mux>(std::make_unique<feed::HTTPFetcher>(client),
                                               [storePtr] { return storePtr->Settings().AllowExec; });
  auto runner = feed::NewRunner({.Fetcher = a->feedFetcher.get(), .Store = a->samples.get(), .Now = &clock});
  if (!runner) return runner.error();
  a->runner = std::move(*runner);

  a->cmdHistory = std::make_unique<cmdrun::HistoryStore>(a->dataDir / "commands");
  a->cmdRunner = std::make_unique<cmdrun::Runner>();
  a->cmdRunner->History = a->cmdHistory.get();
  a->cmdRunner->Now = &clock;
  // Read through the store: the runner asks from its own threads.
  a->cmdRunner->AllowExec = [storePtr](const cmdrun::Spec& spec) { return allowCommandExec(*storePtr, spec); };
  a->cmdBridge_ = std::make_unique<appCommandBridge>(*a);
  app* ap = a.get();
  a->hooks.refreshCommandConsumers = [ap](const std::string& id) { refreshCommandConsumers(*ap, id); };
  a->hooks.openEditor = [ap](const std::string& id) { openEditor(*ap, id); };
  a->hooks.scriptDeleted = [ap](const std::string& id) { forgetDeleted(*ap, id); };
  installMenubar(*a);
  installTray(*a);

  // A vault that cannot be opened leaves the program running without
  // credentials.
  a->secrets = opts.secrets;
  initCredentials(*a);

  a->usage = std::make_unique<usageCache>(*a->store, client);
  a->netProbe = std::make_unique<netProbeCache>(*a->store, std::move(opts.probe));

  VF_TRY(a->seedBuiltins());
  a->syncPlugins();  // ends with the declared credentials
  a->forgetGoneHolders();  // the first look: what is held at the start
  // What an earlier holder of a stored id kept (stored anew while the app was
  // not running) only takes disk: it goes now. An id data.json does not hold
  // keeps its state for a data.json that holds it again.
  {
    const std::map<std::string, std::string> held = a->store->Holders();
    bar::SweepFolders(a->dataDir.string(), held);
    a->cache->SweepOwners(held);
  }

  a->set = a->store->Settings();
  // Grants given before they carried a scope cover what their scripts
  // declare at this first start; anything declared later asks again.
  adoptGrantScopes(*a->store, a->set, [ap](const std::string& id, const std::string&) {
    std::optional<store::Script> s = ap->store->Script(id);
    if (!s) return std::vector<std::string>{};
    if (s->IsBar()) {
      auto spec = bar::Parse(s->Source);
      return spec ? spec->CommandPerms : std::vector<std::string>{};
    }
    auto [meta, err] = ap->metaOf(*s);
    return execScope(*ap->store, err ? nullptr : &meta);
  });
  if (a->credMgr) {
    // Credentials kept under the bundle id of a component imported under
    // another id go to that component, once.
    if (!a->set.CredOwnersAdopted && adoptSuffixedCredentialOwners(*a)) {
      a->set.CredOwnersAdopted = true;
      if (!a->store->SetSettings(a->set)) a->set = a->store->Settings();
    }
    settleCredentialCreators(*a);
    // Cookie grants kept as credential ids cover what their owner's capture
    // reads at this start; any site, provider or endpoint added later asks again.
    adoptCookieScopes(*a->store, a->set, [ap](const std::string& id, const std::string& credID) {
      std::optional<cred::Record> r = ap->credMgr->Get(credID);
      if (!r || r->Spec.SourcePlugin != id) return std::optional<std::string>();
      const cred::CaptureScope scope = cred::CaptureScope::Of(r->Spec);
      if (scope.Provider != "cdp" && scope.Provider != "ego") return std::optional<std::string>();
      return std::optional<std::string>(scope.Key());
    });
  }
  a->styles = a->set.CardStyles;
  a->langIdx = a->set.Lang == "en" ? 2 : a->set.Lang == "zh" ? 1 : 0;
  setLang(a->set.Lang);
  setSkin(a->set.Skin);
  setThemeMode(a->set.ThemeMode);
  a->themeIdx = a->set.ThemeMode == "dark" ? 2 : a->set.ThemeMode == "light" ? 1 : 0;
  a->skinIdx = currentSkin() == "mac9" ? 1 : 0;
  ensureHomeViews(*a);
  registerBuiltinComponents();  // complete before the first frame
  registerResultImageViews();

  a->env_.store = a->store.get();
  a->env_.cache = a->cache.get();
  a->env_.credMgr = a->credMgr.get();
  a->env_.client = a->client;
  a->env_.clock = &a->clock;
  a->env_.dataDir = a->dataDir;
  a->env_.macKey = a->store->InstallKey();
  usageCache* usage = a->usage.get();
  a->env_.usageInput = [usage](const Context& ctx, const std::vector<std::string>& ids, Clock::time_point now) {
    return usage->usageInput(ctx, ids, now);
  };
  a->env_.feedInput = [st = a->store.get(), runner = a->runner.get(), samples = a->samples.get()](
                          const std::vector<std::string>& ids, Clock::time_point now) {
    return feedInput(*st, *runner, *samples, ids, now);
  };
  a->env_.commandInput = [st = a->store.get(), history = a->cmdHistory.get(),
                          runner = a->cmdRunner.get()](const std::vector<std::string>& ids) {
    return commandInput(*st, *history, *runner, ids);
  };
  netProbeCache* probe = a->netProbe.get();
  a->env_.netProbeInput = [probe](const Context& ctx, const engine::NetProbeConfig& cfg, bool forced,
                                  Clock::time_point now) { return probe->netProbeInput(ctx, cfg, forced, now); };
  return a;
}

void app::attachLoop(std::function<void()> redraw) {
  loop_.Start(std::move(redraw));
  if (!startTimer) startTimer = [this](std::chrono::milliseconds d, std::function<void()> fn) { loop_.after(d, std::move(fn)); };
}

void app::attachHeadless(std::function<void()> redraw) {
  attachLoop(std::move(redraw));
  startLoops();
}

void app::attach(platform::Window& w) {
  win = &w;
  // A post may change what either window shows (a measured cache size, a
  // setting an agent saved), so both redraw.
  attachLoop([this] {
    if (win) win->RequestFrame();
    if (settingsWin) settingsWin->RequestFrame();
  });
  syncAppearanceState(true);
  startLoops();
  if (set.MCP.Enabled) applyMCP();
}

void app::beginFrame() {
  framing = true;
  live.drawing.clear();
}

void app::endFrame() {
  framing = false;
  // The main window's view is done: nothing of it holds a dropped state.
  droppedEntries.clear();
  live.onScreen.swap(live.drawing);
  live.drawing.clear();
}

ui::View app::mainView() {
  return [this](ui::Frame& f) {
    beginFrame();
    view(f, *this);
    endFrame();
  };
}

Result<void> app::seedBuiltins() {
  const Clock::time_point now = clock.Now();
  VF_TRY(seed(loop_.ctx(), *store, engine::ZonedTime{now, localOffset(now)}));
  VF_TRY(ensureBuiltins(loop_.ctx(), *store, [this](const std::string& id) { return forgetScript(id); }));
  VF_TRY(ensureBuiltinTables(*store));
  VF_TRY(ensureBuiltinBars(*store));
  VF_TRY(ensureBuiltinCommands(*store));
  return Ok();
}

void app::syncPlugins() {
  pluginSync out =
      vf::syncPlugins(loop_.ctx(), *store, dataDir, [this](const std::string& id) { return forgetScript(id); });
  for (const std::string& id : out.saved) invalidate(id);
  for (const std::string& id : out.toMenuBar) {
    if (hooks.addToMenuBar) hooks.addToMenuBar(id);
  }
  if (hooks.setIconDirs) hooks.setIconDirs(out.iconDirs);
  syncDeclaredCredentials();
  pluginNote = std::move(out.note);
}

Result<void> app::forgetScript(const std::string& id) {
  // The instance first: while it runs it writes its folder.
  forgetBarComponent(*this, id);
  const Result<void> r = bar::ForgetScript(*store, credMgr.get(), dataDir.string(), id);
  set = store->Settings();
  forgetHeld(id, "");
  holders_.erase(id);
  return r;
}

Result<void> app::adoptHolders() {
  const std::map<std::string, std::string> now = store->Holders();
  if (std::ranges::none_of(now, [](const auto& e) { return e.second.empty(); })) return Ok();
  const std::string dir = dataDir.string();
  auto adopted = store->AdoptHolders([&](const std::string& id) {
    if (auto it = holders_.find(id); it != holders_.end() && !it->second.empty()) return it->second;
    std::vector<std::string> onDisk = bar::HoldersOnDisk(dir, id);
    if (onDisk.empty() && cache) onDisk = cache->HoldersOf(id);
    return onDisk.empty() ? std::string() : onDisk.front();
  });
  if (!adopted) return adopted.error();
  // State kept in the id's folder before holders moves into the holder's.
  for (const auto& [id, holder] : *adopted) {
    (void)bar::AdoptHolderState(dir, id, holder);
    if (cache) (void)cache->AdoptHolder(id, holder);
  }
  return Ok();
}

void app::forgetHeld(const std::string& id, const std::string& holder) {
  // Runs of the gone holder stop where they are: no later request goes out.
  const std::string runPrefix = id + "|";
  for (auto it = runs.lower_bound(id); it != runs.end() && it->first.starts_with(id); ++it) {
    if (it->first == id || it->first.starts_with(runPrefix)) it->second.stop->Cancel();
  }
  if (cache) (void)cache->ForgetOwner({id, holder});
  // Nothing shown stays for the next holder to start from.
  invalidate(id);
  const std::string prefix = id + "|";
  std::erase_if(shown, [&](const auto& e) { return e.first == id || e.first.starts_with(prefix); });
  checkOverrides.erase(id);
  barInputDrafts.erase(id);
  if (hooks.scriptDeleted) hooks.scriptDeleted(id);
}

void app::forgetGoneHolders() {
  std::map<std::string, std::string> now = store->Holders();
  // An id not adopted yet (its adoption could not be written) ends nothing:
  // it keeps the holder it had here until it is adopted.
  for (auto& [id, holder] : now) {
    if (auto was = holders_.find(id); holder.empty() && was != holders_.end()) holder = was->second;
  }
  const std::map<std::string, std::string> before = std::exchange(holders_, now);
  for (const auto& [id, holder] : before) {
    auto it = now.find(id);
    if (it == now.end()) {
      (void)forgetScript(id);
    } else if (it->second != holder) {
      forgetBarComponent(*this, id);
      forgetHeld(id, holder);
      // What the old holder's instance wrote last; no holder reads it.
      std::error_code ec;
      if (!holder.empty()) std::filesystem::remove_all(bar::ComponentDataDir(dataDir.string(), id, holder), ec);
    }
  }
}

void app::dataChanged() {
  if (store->ChangedOnDisk()) {
    reloadFromMCP();
    return;
  }
  // This store read the other process's change while writing its own.
  (void)adoptHolders();
  forgetGoneHolders();
}

void app::credentialsChanged() {
  if (credMgr) (void)credMgr->Reload();
}

void app::startLoops() {
  if (hasLoop()) {
    loop_.spawn([this](const Context& ctx) {
      ticker t(clock, barLoopPeriod, wait_);
      barLoop(*this, ctx, t);
    });
    loop_.spawn([this](const Context& ctx) {
      ticker t(clock, backgroundTick, wait_);
      feedLoop(*this, ctx, t);
    });
    loop_.spawn([this](const Context& ctx) {
      ticker t(clock, backgroundTick, wait_);
      commandLoop(*this, ctx, t);
    });
    loops_ += 3;
  }
  watcher_ = std::make_unique<pluginWatcher>(
      dataDir, [this] { post([this] { syncPlugins(); }); }, std::chrono::seconds(1),
      [this] { post([this] { dataChanged(); }); }, [this] { post([this] { credentialsChanged(); }); });
  liveLoop();
}

void app::applyMCP() {
  if (!mcp_) mcp_ = std::make_unique<mcpRunner>();
  vf::applyMCP(*mcp_, mcpHostOf());
}

mcpHost app::mcpHostOf() {
  mcpHost host;
  host.dataDir = dataDir;
  host.secrets = secrets;
  host.settings = [st = store.get()] { return st->Settings(); };
  host.post = [this](std::function<void()> fn) { post(std::move(fn)); };
  host.reloadFromMCP = [this] { reloadFromMCP(); };
  host.credManager = [m = credMgr] { return m; };
  // The screens are read on the interface thread; a tool call waits for it.
  host.displays = [this] {
    auto read = [] {
      std::vector<mcpsvc::DisplayInfo> out;
      for (const platform::Display& d : platform::Displays())
        out.push_back({.ID = d.ID, .Label = d.Label, .Kind = d.Internal ? "internal" : "external",
                       .Internal = d.Internal, .Primary = d.Primary, .Width = d.Bounds.width,
                       .Height = d.Bounds.height});
      return out;
    };
    if (platform::OnInterfaceThread()) return read();
    auto done = std::make_shared<std::promise<std::vector<mcpsvc::DisplayInfo>>>();
    std::future<std::vector<mcpsvc::DisplayInfo>> got = done->get_future();
    post([done, read] { done->set_value(read()); });
    if (got.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return std::vector<mcpsvc::DisplayInfo>{};
    return got.get();
  };
  host.liveMenuBar = [this](const std::string& id) { return mcpLiveMenuBar(id); };
  host.menuBarSnapshot = [this](const std::string& id) { return mcpMenuBarSnapshot(id); };
  return host;
}

std::string app::mcpStatus(const store::MCPSettings& block) {
  if (!mcp_) return block.Enabled ? tr("正在启动…") : tr("已关闭");
  return mcp_->status(block);
}

void app::reloadFromMCP() {
  if (!store->Reload()) return;
  // A copy without holders put back (a backup, an older build) keeps the
  // state of the holders this app runs.
  (void)adoptHolders();
  set = store->Settings();
  // What an agent deleted or replaced is forgotten here too: the live
  // instance, kept results and whatever the instance wrote after the tool
  // removed its folder.
  forgetGoneHolders();
  syncPlugins();
  reloadBarInstances(*this);
  if (credMgr) (void)credMgr->Reload();
  syncDeclaredCredentials();
  dropAllRuns();
  syncMenuBar(*this);  // the component items and the floating bar too
  redrawFlyouts();
  if (win) win->RequestFrame();
}

namespace {

mcpsvc::LiveBar liveBar(const app& a, const store::Script& s) {
  return {.ID = s.ID, .ScriptName = s.Name, .Placement = effectiveBarPlacement(a.set, s)};
}

void fillFromInstance(mcpsvc::LiveBar& b, bar::Instance& inst) {
  b.Snap = inst.Snapshot();
  if (const auto& jar = inst.Cookies()) b.CookieCount = jar->Count();
  if (const auto& kv = inst.Storage()) b.StorageKeys = kv->Keys();
}

mcpsvc::LiveScript liveScript(const app& a, const store::Script& s, const engine::Result& res) {
  return {.ID = s.ID,
          .Name = s.Name,
          .Placement = effectiveBarPlacement(a.set, s),
          .Pinned = std::find(a.set.MenuBar.begin(), a.set.MenuBar.end(), s.ID) != a.set.MenuBar.end(),
          .Mode = scriptClickMode(a.set, s, res),
          .Result = &res};
}

}  // namespace

std::pair<Json, bool> app::mcpMenuBarSnapshot(const std::string& id) {
  std::optional<store::Script> s = store->Script(id);
  if (!s || s->IsTable()) return {nullptr, false};
  if (s->IsBar()) {
    mcpsvc::LiveBar b = liveBar(*this, *s);
    barInstance bi = ensureBarInstance(*this, *s);
    b.Spec = bi.spec;
    if (bi.spec) b.Inputs = barInputValues(set, s->ID, *bi.spec);
    if (bi) {
      fillFromInstance(b, *bi.inst);
    } else if (bi.err) {
      b.StartError = bi.err->Message();
    }
    return {mcpsvc::LiveBarPayload(b), true};
  }
  auto [meta, err] = metaOf(*s);
  if (err) return {nullptr, false};
  auto [idx, values] = viewOf(s->ID, meta.Dims);
  const runState& st = ensure(runKeyOf(s->ID, values, *s, meta), values, *s);
  return {mcpsvc::LiveScriptPayload(liveScript(*this, *s, st.res)), true};
}

std::pair<Json, bool> app::mcpLiveMenuBar(const std::string& id) {
  std::optional<store::Script> s = store->Script(id);
  if (!s || s->IsTable()) return {nullptr, false};
  if (s->IsBar()) {
    bar::Instance* inst = liveBarInstance(*this, s->ID);
    if (!inst) return {nullptr, false};
    mcpsvc::LiveBar b = liveBar(*this, *s);
    b.Spec = &inst->Spec();
    b.Inputs = barInputValues(set, s->ID, inst->Spec());
    fillFromInstance(b, *inst);
    return {mcpsvc::LiveBarPayload(b), true};
  }
  const metaEntry* e = cachedScriptMeta(*s);
  if (!e || e->err) return {nullptr, false};
  std::vector<int64_t> idx;
  if (auto it = dims.find(s->ID); it != dims.end()) idx = it->second;
  const std::string key = runKeyOf(s->ID, viewValues(idx, e->meta.Dims), *s, e->meta);
  const engine::Result* res = nullptr;
  if (auto it = runs.find(key); it != runs.end() && !it->second.loading) res = &it->second.res;
  if (auto it = shown.find(key); !res && it != shown.end() && it->second.holder == s->Holder) res = &it->second.res;
  if (!res) return {nullptr, false};
  return {mcpsvc::LiveScriptPayload(liveScript(*this, *s, *res)), true};
}

void app::syncAppearanceState(bool applyNative) {
  ui::ShedCaches();  // the pictures and texts of the look before
  if (applyNative && win) applyNativeThemeSource();
  syncBarAppearance(*this);
  if (win) win->RequestFrame();
  redrawFlyouts();
}

void app::themeChanged() {
  dropAllRuns();
  syncAppearanceState(false);
}

void app::syncDeclaredCredentials() {
  if (!credMgr) return;
  for (const store::Script& s : store->Scripts()) {
    // A component's bundle is read through the menubar host once it is there.
    if (s.IsTable() || (s.IsBar() && !hooks.barMeta)) continue;
    auto [meta, err] = metaOf(s);
    if (err || meta.Credentials.empty()) continue;
    credMgr->RegisterSpecs(s.ID, declaredCredentials(meta));
  }
}

void app::saveSettings() {
  if (!store->SetSettings(set)) set = store->Settings();
  live.nextCheck = 0;  // offline or the tray list may have changed
  wakeLive();
  dropAllRuns();
  if (win) win->RequestFrame();
}

bool app::effectiveDark() const {
  if (currentSkin() == "mac9") return false;
  const std::string mode = currentThemeMode();
  if (mode == "dark") return true;
  if (mode == "light") return false;
  if (win) return platform::SystemDark();
  return lastDark;
}

std::vector<store::Script> app::homeScripts() {
  std::vector<store::Script> out;
  for (store::Script& s : store->Scripts()) {
    auto [meta, err] = metaOf(s);
    if (s.Home && supported(specOf(err ? nullptr : &meta))) out.push_back(std::move(s));
  }
  return out;
}

std::string originOf(const store::Script& s) {
  if (s.ID.starts_with("plugin-")) return "plugin";
  if (!s.Origin.empty()) return s.Origin;
  if (s.ID == "vf-ping") return "builtin";
  for (const scripts::Builtin& b : scripts::Builtins()) {
    if (b.ID == s.ID) return "builtin";
  }
  return "user";
}

std::string fmtTime(int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  localtime_r(&t, &tm);
  return format("%02d-%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
}

}  // namespace vf

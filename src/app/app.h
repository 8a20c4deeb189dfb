#pragma once
// The application object: the one holder of interface state. It owns the
// store, the disk cache, the shared HTTP client, the feed and command
// runners and the credential manager (each guarded by its own lock), and on
// the interface thread the run states of the cards, the metadata cache, the
// refresh states and the live-card marks.
//
// THREAD SAFETY: every member function and field belongs to the interface
// thread, except live.on (atomic) and the services in env(), which carry
// their own locks. Work leaves the interface thread only through background
// and comes back through post; a run's worker gets a runEnv and copies.
//
// Without an event loop (before attachLoop) post runs at once and every run
// is synchronous: ensure returns with the run already applied.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/base/numeric.h"
#include "internal/cache/cache.h"
#include "internal/cmdrun/history.h"
#include "internal/cmdrun/runner.h"
#include "internal/cred/manager.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/feed/mux.h"
#include "internal/feed/runner.h"
#include "internal/feed/store.h"
#include "internal/net/http.h"
#include "internal/store/store.h"
#include "internal/ui/host.h"
#include "app/inputs.h"
#include "app/live.h"
#include "app/post.h"
#include "app/refresh.h"
#include "app/render_context.h"
#include "app/run_state.h"
#include "app/ticker.h"
#include "commands/commands_state.h"
#include "community/community_state.h"
#include "credentials/cred_state.h"
#include "editor/editor_state.h"
#include "editor/visual_state.h"
#include "feeds/feeds_state.h"
#include "home/full/full_state.h"
#include "home/home_state.h"
#include "menubar/menubar_state.h"
#include "shell/main_window_state.h"
#include "tables/tables_state.h"

namespace vf {

class pluginWatcher;
class mcpRunner;
struct mcpHost;

namespace platform {
class Window;
}
namespace bar {
class CommandBridge;
}

// What the application asks of the parts of the program that sit around the
// core (tables, menubar hosting, editor, commands, icons). An absent one is
// not done. All run on the interface thread.
struct appHooks {
  std::function<engine::Meta(const store::Script& s)> barMeta;
  std::function<void(const std::string& id)> menuBarRan;
  std::function<void(const std::string& id)> addToMenuBar;
  std::function<void()> redrawFlyouts;
  std::function<void(const std::string& commandID)> refreshCommandConsumers;
  std::function<void(const std::string& id)> refreshBar;
  // The editor forgets a script that was deleted under it.
  std::function<void(const std::string& id)> scriptDeleted;
  // Icon lookups search these folders from now on (their cache emptied).
  std::function<void(const std::vector<std::filesystem::path>& dirs)> setIconDirs;
  // Stores a component bundle as a script of kind "bar"; done runs with the
  // stored script, after the user's answer when it would replace one of theirs
  // (never when they cancel).
  std::function<void(const std::string& text, std::function<void(const Result<store::Script>&)> done)> importBarSource;
  // The editor loads the stored script with this id.
  std::function<void(const std::string& id)> openEditor;
  // Adds the script to the menu bar or takes it off.
  std::function<void(const std::string& id)> toggleMenuBar;
};

// Starts a one-shot timer that calls fn on the interface thread after d.
using timerFunc = std::function<void(std::chrono::milliseconds d, std::function<void()> fn)>;

struct appOptions {
  Clock* clock = nullptr;  // null: the system clock
  // The system secret store of the settings and the credential vault; null:
  // the settings keep their secrets in a file of the data folder and the
  // vault in its key file.
  std::shared_ptr<cred::SecretBackend> secrets;
  // The shared HTTP client; null: a client with a 10 s time-out.
  std::shared_ptr<net::RoundTripper> client;
  // The network probe's collector; empty: the real one.
  netProbeCache::runFunc probe;
  // How the background loops wait for their next tick; empty: a real wait
  // on the clock. A simulation of time sets it with its clock.
  ticker::waitFunc wait;
};

class app {
 public:
  ~app();
  app(const app&) = delete;
  app& operator=(const app&) = delete;

  // ---- start-up ----

  // Opens the store in dataDir and builds the application around it (the
  // steps of start-up before the window exists). Blocks on file I/O. Fails
  // with the store's error or the seeding error of the built-in scripts; a
  // vault that cannot be opened leaves credMgr empty.
  friend Result<std::unique_ptr<app>> newApp(const std::filesystem::path& dataDir, appOptions opts);

  // Wires the main window: posts queue onto its loop and redraw it (and the
  // settings window when open), the background loops start. Interface thread, once.
  void attach(platform::Window& win);
  // The part of attach that needs no window: posts queue onto this thread's
  // Qt event loop and redraw calls redraw (may be empty). Headless use.
  void attachLoop(std::function<void()> redraw);
  // attachLoop, then the background loops start, as attach does without a
  // window (the live checks then treat every frame of the view as shown).
  void attachHeadless(std::function<void()> redraw);
  // Whether posts queue and runs go to background tasks.
  bool hasLoop() const { return loop_.Queued(); }
  // Background tasks still running (their last posts may still be queued),
  // not counting the background loops, which run until the end.
  size_t tasksRunning() { return loop_.Running() - loops_; }

  void post(std::function<void()> fn) { loop_.post(std::move(fn)); }
  // post without the redraw after fn: for background work that often changes
  // nothing on screen; fn calls redraw when it did.
  void postQuiet(std::function<void()> fn) { loop_.postQuiet(std::move(fn)); }
  // Asks the windows for a frame (nothing without a loop).
  void redraw() { loop_.redraw(); }
  // As redraw, for a run's answer: once the runs under way have answered too.
  void redrawAnswered() { loop_.redrawAnswered(); }
  // Posted functions and timers the interface thread ran since the loop started.
  uint64_t wakes() const { return loop_.Wakes(); }
  template <class Work, class Then>
  void background(Work work, Then then) {
    loop_.background(std::move(work), std::move(then));
  }
  template <class Work, class Then>
  void backgroundQuiet(Work work, Then then) {
    loop_.backgroundQuiet(std::move(work), std::move(then));
  }
  // background on the loop's fixed pool: for script runs.
  template <class Work, class Then>
  void pooled(Work work, Then then) {
    loop_.pooled(std::move(work), std::move(then));
  }

  // Writes set to the store (on failure set becomes the store's settings)
  // and runs every card again.
  void saveSettings();
  // Pushes the appearance in effect to every window (applying the native
  // theme source first when asked).
  void syncAppearanceState(bool applyNative);
  // The system theme changed: every card runs again with its content shown
  // meanwhile.
  void themeChanged();
  // An agent changed the data folder through MCP: the store, the settings,
  // plugins, component instances and credentials are read again, every card
  // runs again (showing its content meanwhile) and the tray follows.
  void reloadFromMCP();
  // What the tray shows of a stored script right now, for an agent: a
  // component (started when not running) or a widget script card (its run
  // started when it has none). Not live for an unknown id, a table, or a
  // script whose metadata fails.
  std::pair<Json, bool> mcpMenuBarSnapshot(const std::string& id);
  // The same payload of what is already there, for an agent that may only
  // observe: the live instance of a component, the kept result of a widget
  // script's current view. Starts, builds, runs and changes nothing: not live
  // when there is none.
  std::pair<Json, bool> mcpLiveMenuBar(const std::string& id);
  // Restarts the MCP HTTP server from the stored settings.
  void applyMCP();
  // What the MCP service is given of this app.
  mcpHost mcpHostOf();
  // The status line of the MCP service for the stored block.
  std::string mcpStatus(const store::MCPSettings& block);
  bool effectiveDark() const;
  // The stored scripts marked for the home board and supported here, in
  // store order.
  std::vector<store::Script> homeScripts();
  // Registers the credentials each stored widget script declares.
  void syncDeclaredCredentials();
  // Mirrors the plugins folder into the store and follows up on what changed.
  void syncPlugins();
  // Deletes the script or component stored as id and forgets everything the
  // id held: its live instance, tray item, runs and kept results, then
  // bar::ForgetScript (credentials ownerless, grants, inputs, placement,
  // cookie jar and storage gone). Every delete path calls it; nothing of the
  // id is left for a later script stored under it. Blocks on the store and
  // the vault.
  Result<void> forgetScript(const std::string& id);
  // data.json changed on disk: when another process wrote it, the store is
  // read again as after an agent's change (reloadFromMCP); either way every
  // id whose holder went since the last look is forgotten here.
  void dataChanged();
  // credentials.json or credentials.vault changed on disk (an agent's
  // cred_save or cred_delete, or this app's own write): the credentials are
  // read again, so the page shows what is stored.
  void credentialsChanged();

  // What a run's worker may read: the services and the inputs of other parts.
  runEnv env() const { return env_; }
  runEnv& envRef() { return env_; }

  // The command bridge of the component instances the app creates.
  bar::CommandBridge& commandBridge() { return *cmdBridge_; }

  // ---- navigation ----

  // The one navigation call: pushes path on the main window's router.
  void goTo(const std::string& path);

  // ---- run pipeline ----

  // The metadata of a script, cached per language, id and source (errors too).
  std::pair<engine::Meta, std::optional<Error>> metaOf(const store::Script& s);
  // The cached entry of a widget script, lent: it holds until the interface
  // language changes. Not for tables and bars, whose metadata is made anew.
  const metaEntry& scriptMeta(const store::Script& s);
  // The cached entry when there is one; never compiles.
  const metaEntry* cachedScriptMeta(const store::Script& s) const;
  // Which input values are secret follows the declaration as it is read: a
  // password input's value kept as a plain one (a hand edit, an older build)
  // becomes a secret, which the store moves out of data.json.
  void keepDeclaredSecrets(const store::Script& s, const engine::Meta& meta);
  // The chosen option index per dimension (stored, repaired) and the chosen
  // values by dimension key.
  std::pair<std::vector<int64_t>, std::map<std::string, double>> viewOf(const std::string& id,
                                                                        const std::vector<engine::Dim>& dims);
  // A fresh state for key, seeded with remembered or saved content.
  runState startState(const std::string& key, const store::Script& s, const engine::Meta& meta);
  // The state of key; starts a run when there is none. Cheap when there is.
  const runState& ensure(const std::string& key, const std::map<std::string, double>& view,
                         const store::Script& s);
  // Drops every state of the script (its plain key and "id|..." keys),
  // remembering their content.
  void invalidate(std::string_view id);
  void keepShown(const std::string& key, const runState* st);
  // What a state of script id shows.
  runSight sightOf(const runState& st, const std::string& id) const;
  void invalidateWhere(const std::function<bool(const store::Script&, const engine::Meta&)>& pred);
  void invalidateMetric(std::string_view metric);
  // Every state dropped at once (settings saved, theme changed).
  void dropAllRuns();
  // Takes the state at it out of runs. A view may still hold a reference to
  // it (taken before a press that dropped it): while a view is under way the
  // state stays where it is until the frame's view is done; otherwise it is
  // freed at once. Every removal from runs goes through here.
  void dropRun(std::map<std::string, runState>::iterator it) { dropEntry(runs, it); }
  // The same for an entry of any map a view reads by reference (run states,
  // metadata, parsed components): removed from m now, freed once no view is
  // under way.
  template <class Map>
  void dropEntry(Map& m, typename Map::iterator it) {
    auto node = m.extract(it);
    if (ui::ViewUnderWay()) {
      droppedEntries.push_back(std::make_shared<typename Map::node_type>(std::move(node)));
      return;
    }
    droppedEntries.clear();
  }
  template <class Map>
  void dropKey(Map& m, const typename Map::key_type& k) {
    if (auto it = m.find(k); it != m.end()) dropEntry(m, it);
  }

  // ---- refresh states ----

  void beginRefresh(const std::string& key, int64_t steps);
  void advanceRefresh(const std::string& key, int64_t step, const std::string& errText);
  void finishRefresh(const std::string& key, bool ok, const std::string& msg);
  void clearExpiredRefresh(const std::string& key, uint64_t gen);
  refreshState refreshStateOf(const std::string& key) const;
  bool isRefreshing(const std::string& key) const;
  void redrawFlyouts();
  // The manual refresh of a widget script: its feeds, its commands, then a
  // forced run.
  void refreshScript(const store::Script& s);
  void refreshAllHome(const std::vector<store::Script>& scripts);
  bool anyHomeRefreshing(const std::vector<store::Script>& scripts) const;

  // ---- live cards ----

  void watchLive(const std::string& id, const engine::Meta& meta);
  // Starts the background task that posts liveCheck while live cards are seen.
  void liveLoop();
  // One tick of the live loop (its grid time): posts liveCheck (quietly)
  // when a live script is seen and its next run may be due; whether it did.
  // Any thread.
  bool liveTick(Clock::time_point tick);
  // Ends the live loop's sleep: a script is newly seen or the next check moved
  // earlier. Any thread.
  void wakeLive();
  // Starts the live runs that are due at the tick (now when none is given).
  void liveCheck(std::optional<Clock::time_point> tick = std::nullopt);

  // ---- frames of the main window ----

  // Around each frame of the main window's view. What the frame draws stays
  // on screen until the next one: the run states it showed (a run's answer
  // draws only when it differs) and the live scripts it drew (they count as
  // seen without another frame while the window is shown).
  void beginFrame();
  void endFrame();
  // The main window's view wrapped in beginFrame and endFrame.
  ui::View mainView();

  // ---- variables ----

  std::string runKeyOf(std::string_view base, const std::map<std::string, double>& values,
                       const store::Script& s, const engine::Meta& meta);
  std::string varSuffix(const store::Script& s, const engine::Meta& meta);
  void setVar(const std::string& key, const std::string& value, const store::Script& s);
  Result<void> resetData(const store::Script& s);
  void clickReset(const store::Script& s);

  // ---- images ----

  void clearImages(const store::Script& s);

  // ---- fields: interface state ----

  platform::Window* win = nullptr;
  mainWindowState mainWindow;
  homeState home;
  fullState full;
  cardUIState cardUI;
  // The settings window while it is open; it owns itself (see openSettings).
  platform::Window* settingsWin = nullptr;
  std::string settingsTab;  // the settings page's current tab, shared by both windows
  tablesState tables;
  commState comm;
  feedFormState feedForm;
  cmdFormState cmdForm;
  store::Script draft;  // the component open in the editor; no id: none
  editorState editor;
  visualEditor visual;
  std::unique_ptr<store::Store> store;
  std::filesystem::path dataDir;
  std::unique_ptr<cache::Store> cache;
  std::shared_ptr<net::RoundTripper> client;
  Clock& clock;
  store::Settings set;
  bool lastDark = false;  // the palette of the main window's last frame was dark
  int langIdx = 0, skinIdx = 0, themeIdx = 0;

  std::map<std::string, runState> runs;
  // Entries dropped while a view was under way, still at their addresses.
  std::vector<std::shared_ptr<void>> droppedEntries;
  // What the main window's last frame showed of each run key it drew.
  std::map<std::string, runSight> drawn;
  bool framing = false;  // a frame of the main window is under way
  std::map<std::string, metaEntry> metas;
  std::map<std::string, shownContent> shown;  // the last content of dropped states
  std::map<std::string, std::vector<int64_t>> dims;
  std::map<std::string, bool> forced;
  std::map<std::string, std::string> styles;
  liveState live;

  std::map<std::string, bool> refreshing;
  std::map<std::string, refreshState> refreshStates;
  uint64_t refreshGen = 0;

  std::unique_ptr<feed::Store> samples;
  std::unique_ptr<feed::Mux> feedFetcher;
  std::unique_ptr<feed::Runner> runner;
  std::unique_ptr<cmdrun::HistoryStore> cmdHistory;
  std::unique_ptr<cmdrun::Runner> cmdRunner;
  std::shared_ptr<cred::SecretBackend> secrets;  // null: the files in the data folder
  // Shared with the MCP server's request threads; null when the vault could
  // not be opened.
  std::shared_ptr<cred::Manager> credMgr;
  std::string credInitErr;  // why credMgr is absent
  std::map<std::string, std::string> credBrowserURL;  // id -> hand-off page of a browser login
  vf::credForm credForm;
  std::unique_ptr<usageCache> usage;
  std::unique_ptr<netProbeCache> netProbe;
  std::string pluginNote;  // "" or why some plugins did not load

  std::map<std::string, int64_t> carouselIdx;
  // script id -> checklist item index -> done, from clicks on the full page;
  // kept for the life of the program and never saved
  std::map<std::string, std::map<int, bool>> checkOverrides;
  std::map<std::string, std::map<std::string, std::string>> barInputDrafts;
  // The menubar host: component instances, spec cache, placements' surfaces.
  menubarState menubar;
  std::string confirmReset;
  // The MCP settings section: the port and public address fields' texts and
  // its last message; never saved.
  std::string mcpPort, mcpPublic;
  std::string mcpNote;
  std::string status;  // the editor's status line

  appHooks hooks;
  timerFunc startTimer;  // set by attachLoop; tests may set their own first

 private:
  app(std::unique_ptr<store::Store> st, Clock& clock, std::shared_ptr<net::RoundTripper> client);
  void complete(const std::string& key, uint64_t gen, const store::Script& s, const engine::Meta& meta,
                engine::Result res, std::optional<Error> err, engine::Result earlier);
  void startLoops();
  Result<void> seedBuiltins();
  // What the app keeps of the holder of id (every holder it had when holder
  // is empty) besides its instance, without a trace: runs and shown content,
  // the cache's kept answers, results and pictures, the input drafts of its
  // pages.
  void forgetHeld(const std::string& id, const std::string& holder);
  // Gives each script without a holder (one stored before holders, or a
  // copy without them put back) the holder whose state is kept for its id:
  // the one this app runs, else the newest with a folder on disk, else a
  // new one; state kept before holders moves into that holder's folder.
  Result<void> adoptHolders();
  // Forgets here every id whose holder is gone from the store since the
  // last look (deleted, or replaced by another process): forgetScript for
  // an id that is gone, forgetHeld and the old holder's folder for one held
  // anew.
  void forgetGoneHolders();

  std::map<std::string, std::string> holders_;  // id -> holder at the last look

  runEnv env_;
  uint64_t runGen_ = 0;
  ticker::waitFunc wait_;  // of the background loops' tickers
  size_t loops_ = 0;       // background loops started
  // A component built on a background task whose result the loop drops at
  // its end still runs until then, calling into the command bridge: the
  // bridge outlives the loop.
  std::unique_ptr<bar::CommandBridge> cmdBridge_;
  // Destroyed first (reverse order), so every task has ended before the
  // services it borrows go; the watcher posts into the loop.
  uiLoop loop_;
  std::unique_ptr<pluginWatcher> watcher_;
  std::unique_ptr<mcpRunner> mcp_;
};

Result<std::unique_ptr<app>> newApp(const std::filesystem::path& dataDir, appOptions opts = {});

// The origin shown for a script: "plugin" for a "plugin-" id, else its
// stored origin, else "builtin" for "vf-ping" and the built-in ids, else "user".
std::string originOf(const store::Script& s);
// Local time as "MM-DD HH:MM".
std::string fmtTime(int64_t ms);

// A result has content: a big value other than "" and "--", a chart, a
// progress bar, an image or a stat.
inline bool hasResult(const engine::Result& r) { return r.HasContent(); }
// A run failed: it has an error, or no content where a source or probe was
// asked for (the script then shows "--" over the reason).
inline bool runFailed(const engine::Meta& meta, const std::optional<Error>& err, const engine::Result& res) {
  return err.has_value() || ((!meta.Sources.empty() || meta.NetProbe.has_value()) && !hasResult(res));
}

}  // namespace vf

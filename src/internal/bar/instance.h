#pragma once
// A running component: its script on a runtime and event loop of its own.
//
// THREADS. Every method may be called from any thread but the instance's loop
// thread (Close and the synchronous calls wait for the loop). All script code
// runs on the loop, one job at a time, each job bounded to 3 s; OnUpdate is
// called on the loop thread and must hand the snapshot on quickly.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/bar/bar.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/kv_store.h"
#include "internal/bar/snapshot.h"
#include "internal/base/context.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/style.h"
#include "internal/js/js.h"
#include "internal/net/http.h"

namespace vf::cred {
class Manager;
}

namespace vf::bar {

// Heap of a component runtime, and the bound of every entry into its script.
inline constexpr size_t InstanceHeapLimit = 32u << 20;
inline constexpr std::chrono::milliseconds ScriptCallBound{3000};
// Timers a component may have pending at once; past it setTimeout throws.
inline constexpr size_t InstanceMaxTimers = 1024;

// Command tasks as the host API sees them.
class CommandBridge {
 public:
  virtual ~CommandBridge() = default;
  virtual Result<std::vector<cmdrun::Record>> History(std::string_view id, int limit) = 0;
  virtual Result<std::optional<cmdrun::Record>> Latest(std::string_view id) = 0;
  virtual Result<cmdrun::Record> Run(const Context& ctx, std::string_view id,
                                     const std::map<std::string, std::string>& params) = 0;
  virtual std::optional<cmdrun::DisplayStyle> Style(std::string_view id) = 0;
};

struct InstanceOptions {
  bar::Spec Spec;
  // The stored id of the component: it owns the credentials the bundle
  // declares, whatever id the bundle text gives itself. Empty: the bundle's.
  std::string ID;
  // The user's approvals of other sources' credentials for this component;
  // none: it uses only the credentials it owns.
  std::function<bool(std::string_view credID)> CredentialApproved;
  std::shared_ptr<net::RoundTripper> HTTPClient;  // none: a client with a 15 s time-out
  std::map<std::string, std::string> Inputs;
  std::string Lang;
  std::string Theme;
  bool Vibrancy = false;
  bool Offline = false;
  std::string DataDir;
  // Whether the instance's holder still holds its id; asked before every
  // request and every write of its cookies or storage, which fail with
  // ErrHolderGone once it does not. None: always.
  std::function<bool()> Held;
  std::shared_ptr<CookieJar> Cookies;  // none: a jar on DataDir/cookies.json
  std::shared_ptr<KVStore> Storage;    // none: a store on DataDir/storage.json
  CommandBridge* Commands = nullptr;   // borrowed; outlives the instance
  cred::Manager* Creds = nullptr;      // borrowed; outlives the instance
  std::function<void(const bar::Snapshot&)> OnUpdate;
  std::function<void(const std::string&)> OnOpenURL;
  std::function<void(const std::string&)> OnCopyText;
};

class WebAPI;
class TaskPool;

class Instance {
 public:
  ~Instance();  // Close()
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const bar::Spec& Spec() const { return spec_; }
  const std::shared_ptr<CookieJar>& Cookies() const { return cookies_; }
  const std::shared_ptr<KVStore>& Storage() const { return storage_; }

  bar::Snapshot Snapshot() const;
  bool Refreshing() const;
  void Refresh();
  void RefreshRender();
  void UpdateInputs(const std::map<std::string, std::string>& values, std::string_view lang);
  void SetOffline(bool offline);
  void SetAppearance(std::string_view theme, bool vibrancy);
  // Renders again in lang; unlike UpdateInputs it starts no scheduled run.
  void SetLang(std::string_view lang);
  // An action is what a click (or a change or submit) on the component
  // starts: its callback, while it runs, may open one page.
  void InvokeAction(const std::string& id) { InvokeActionWithArg(id, std::nullopt); }
  void InvokeActionWithArg(const std::string& id, std::optional<Json> arg);
  struct ActionOutcome {
    bar::Snapshot Snap;
    bool Ok = false;  // the action ran to its end (its error, if any, is in Snap)
  };
  // Blocks up to timeout (5 s when zero or less).
  ActionOutcome InvokeActionSync(const std::string& id, std::chrono::milliseconds timeout) {
    return InvokeActionSyncWithArg(id, std::nullopt, timeout);
  }
  ActionOutcome InvokeActionSyncWithArg(const std::string& id, std::optional<Json> arg,
                                        std::chrono::milliseconds timeout);
  // Blocks until the loop ran everything posted before and no scheduled run
  // is going, or the timeout (5 s when zero or less) passes.
  bool WaitIdle(std::chrono::milliseconds timeout);
  Result<void> ReloadState();
  // Brings the component up to date with its stored credentials. Their
  // secrets, cookies included, are never copied into the component's jar
  // (cookies.json would hold them in the clear): the credential transport
  // reads them afresh for every request, so there is nothing to copy and the
  // jar is left alone. Kept for the app's credential-change path.
  void SyncCredentials() {}
  // Stops for good; returns at once even while a script spins. The snapshot
  // stays readable.
  void Close();

 private:
  friend Result<std::unique_ptr<Instance>> NewInstance(InstanceOptions opt);
  struct Signal;
  explicit Instance(InstanceOptions& opt);

  // Loop thread only.
  void renderNow(js::Runtime& rt);
  void runScheduled(js::Runtime& rt);
  void startScheduled(js::Runtime* rt);
  void finishScheduled(js::Runtime& rt, const std::string& err);
  void setErrorSnapshot(const std::string& text);
  void notifyUpdate();
  void onLoopError(const std::string& text);
  void runAction(js::Runtime& rt, const std::string& id, const std::optional<Json>& arg,
                 const std::function<void(bool)>& deliver);
  Result<js::Value> envValue(js::Runtime& rt);
  // Notes a call stopped by a limit: the loop reports that stop once more.
  void noteLimitStop(const Error& err);
  void appendLog(std::vector<std::string> lines);
  bool post(std::function<void(js::Runtime&)> job);
  Result<void> spawnTask(TaskPool& pool, std::function<void()> work);

  const bar::Spec spec_;
  std::unique_ptr<js::Runtime> rt_;
  std::unique_ptr<js::Loop> loop_;
  std::unique_ptr<WebAPI> web_;  // before loop_ goes: its requests post to the loop
  js::Module mod_;
  js::Value reader_;  // reads render values (loadRenderReader)
  std::shared_ptr<CookieJar> cookies_;
  std::shared_ptr<KVStore> storage_;
  CommandBridge* commands_;
  cred::Manager* creds_;
  Context ctx_;
  CancelFunc cancel_;
  std::function<void(const bar::Snapshot&)> onUpdate_;
  std::function<void(const std::string&)> onOpenURL_;
  std::function<void(const std::string&)> onCopyText_;

  mutable std::shared_mutex mu_;  // guards the fields below
  std::map<std::string, std::string> inputs_;
  std::string lang_;
  std::string theme_;
  bool vibrancy_ = false;
  bool offline_ = false;
  bar::Snapshot snap_;
  std::string asyncErr_;
  std::vector<std::string> logs_;
  bool closed_ = false;
  bool schedRunning_ = false;
  std::vector<std::shared_ptr<Signal>> schedWaiters_;
  js::Value defObj_;
  std::vector<js::Value> actionFns_;
  ActionMap actions_;

  std::unique_ptr<TaskPool> tasks_;   // command runs
  std::unique_ptr<TaskPool> logins_;  // credential logins

  // Loop thread only.
  bool rendering_ = false;
  bool clickOpen_ = false;  // an action's callback runs and has not opened a page yet
  int limitStops_ = 0;
};

// Builds and starts an instance: when it returns, the first render has run
// and the first scheduled run is queued. Blocks up to the 3 s load bound.
[[nodiscard]] Result<std::unique_ptr<Instance>> NewInstance(InstanceOptions opt);

// The env value of a call: declared inputs typed by their declaration.
[[nodiscard]] Result<Json> EnvValue(const bar::Spec& spec,
                                    const std::map<std::string, std::string>& inputs,
                                    std::string_view lang, std::string_view theme, bool vibrancy,
                                    bool refreshing, bool offline);

}  // namespace vf::bar

#pragma once
// Helpers shared inside package bar.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/bar/bar.h"
#include "internal/bar/snapshot.h"
#include "internal/cred/manager.h"
#include "internal/js/js.h"
#include "internal/net/http.h"
#include "internal/base/context.h"
#include <memory>

namespace vf::bar {

// A state file as read: its text ("" when missing or blank) and the identity
// of what was read (none when missing).
struct StateFile {
  std::string text;
  std::optional<files::FileID> id;
};
Result<StateFile> readStateFile(const std::string& path);
// Whether the file at path is no longer the one with identity known.
bool stateFileChanged(const std::string& path, const std::optional<files::FileID>& known);
// Writes a component state file: folder 0755, file 0600, replaced atomically.
Result<files::FileID> writeStateFile(const std::string& path, std::string_view data);

}  // namespace vf::bar
namespace vf::bar {

// The background work of one component (requests, command runs, logins) on
// a few threads with a bounded queue: asking for more than the bound is
// refused instead of growing, so a component cannot pile up threads or
// memory however many requests it makes. A worker ends when the queue is
// empty and is joined by the next Submit or by Close. Thread-safe.
class TaskPool {
 public:
  // At most workers threads at a time; at most maxInFlight tasks running or
  // queued.
  TaskPool(size_t workers, size_t maxInFlight) : workers_(workers), maxInFlight_(maxInFlight) {}
  ~TaskPool() { Close(); }
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues work. Errors: closed; maxInFlight tasks already running or
  // queued; no thread could be started and none is running to take it.
  Result<void> Submit(std::function<void()> work);
  // Refuses later work, drops the queued work and joins every thread; blocks
  // until the running work ends.
  void Close();
  // Threads not joined yet.
  size_t Threads();
  size_t MaxInFlight() const { return maxInFlight_; }

 private:
  void work(uint64_t id);

  const size_t workers_, maxInFlight_;
  std::mutex mu_;  // guards everything below
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;  // tasks taken by a worker and not ended
  size_t alive_ = 0;    // workers that have not decided to end
  std::map<uint64_t, std::thread> threads_;
  std::vector<uint64_t> finished_;
  uint64_t next_ = 0;
  bool closed_ = false;
};

}  // namespace vf::bar

namespace vf::cred {
class Manager;
}
namespace vf::bar {

class CookieJar;
class KVStore;
class CommandBridge;

// What the host API members reach. Absent parts make their members answer
// as documented for a dry run (no jar, no store, no loop, ...).
struct HostDeps {
  CookieJar* jar = nullptr;
  KVStore* store = nullptr;
  js::Loop* loop = nullptr;
  CommandBridge* bridge = nullptr;
  cred::Manager* creds = nullptr;
  // The component as a credential consumer (its stored id and approvals);
  // secret values reach it only for credentials it may use.
  cred::Consumer who;
  Context ctx = Context::Background();  // ends command runs
  // Run work on a background task the owner joins, command runs and logins
  // each in a lane of their own; an error when it cannot (closed, too many
  // in flight, out of threads).
  std::function<Result<void>(std::function<void()>)> spawn;
  std::function<Result<void>(std::function<void()>)> spawnLogin;
  Spec spec;
  std::function<void(const std::string&)> copy;
  std::function<void(const std::string&)> openURL;
  std::function<void()> invalidate;
  std::function<void(std::vector<std::string>)> log;  // one call's lines
};
// fetch and its companions for one runtime: every request and redirect hop
// passes the gate, then the jar, then the client; requests run on the
// component's bounded pool and settle on the loop.
struct WebDeps {
  std::shared_ptr<net::RoundTripper> client;
  CookieJar* jar = nullptr;
  js::Loop* loop = nullptr;
  Context ctx = Context::Background();  // ends every request in flight
  std::function<Result<void>(const std::string&)> gate;
};
class WebAPI {
 public:
  ~WebAPI();
  // Cancels the requests in flight and joins their threads.
  void Close();
  struct State;

 private:
  friend Result<std::unique_ptr<WebAPI>> InstallWebAPI(js::Runtime& rt, WebDeps deps);
  WebAPI();
  std::shared_ptr<State> s_;
};
Result<std::unique_ptr<WebAPI>> InstallWebAPI(js::Runtime& rt, WebDeps deps);
struct Fetched {
  net::Response Resp;
  bool Redirected = false;
};
// One request and its redirects, each hop through the gate and the jar.
Result<Fetched> FetchThrough(const Context& ctx, const WebDeps& d, net::Request req);

// Loads the reader of render values: a script function that marks every
// function of a value with its index, so the host view keeps them.
Result<js::Value> loadRenderReader(js::Runtime& rt, const Context& ctx);
struct RenderRead {
  Extracted Ex;
  std::vector<js::Value> Fns;  // the functions the actions call, by index
};
// The snapshot and actions of render's return value.
Result<RenderRead> readRender(js::Runtime& rt, const Context& ctx, const js::Value& reader,
                              const js::Value& out);

// Defines $vantle, localStorage, console and log, in that order, then runs
// the UI kit.
Result<void> installBarGlobals(js::Runtime& rt, HostDeps deps);
// Defines h and $ui in rt. The kit is compiled once per process; a syntax
// error in it is kept and returned to every later caller.
Result<void> installBarUIKit(js::Runtime& rt);

// The files of assets/ (the UI kit and the template bundles), embedded at
// build time, sorted by name.
struct EmbeddedFile {
  std::string_view Name;  // the file name
  std::string_view Text;
};
std::span<const EmbeddedFile> EmbeddedFiles();
// The text of an embedded file; a missing one is a fault of the build and
// aborts.
std::string_view embeddedText(std::string_view name);

}  // namespace vf::bar

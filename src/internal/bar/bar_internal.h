#pragma once
// Helpers shared inside package bar.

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

// Background tasks on threads of their own, each joined once it has ended:
// every Start first joins the tasks that finished, so a component that
// fetches or runs commands all day holds threads only for the work in
// flight. Thread-safe. JoinAll (or the destructor) joins the rest.
class TaskThreads {
 public:
  TaskThreads() = default;
  ~TaskThreads() { JoinAll(); }
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Runs work on a new thread; false once JoinAll has begun.
  bool Start(std::function<void()> work);
  // Refuses later starts and joins every thread; blocks until their work ends.
  void JoinAll();
  // Threads not joined yet: the work in flight and what ended since the last Start.
  size_t Unjoined();

 private:
  std::mutex mu_;  // guards everything below
  std::map<uint64_t, std::jthread> threads_;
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
  Context ctx = Context::Background();  // ends command runs
  // Runs work on a background task the owner joins; false when it cannot.
  std::function<bool(std::function<void()>)> spawn;
  Spec spec;
  std::function<void(const std::string&)> copy;
  std::function<void(const std::string&)> openURL;
  std::function<void()> invalidate;
  std::function<void(std::vector<std::string>)> log;  // one call's lines
};
// fetch and its companions for one runtime: every request and redirect hop
// passes the gate, then the jar, then the client; requests run on threads of
// their own and settle on the loop.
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

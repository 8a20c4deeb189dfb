#pragma once
// The MCP service: JSON-RPC 2.0 messages (protocol "2024-11-05") whose methods
// list and call the tools that work on the data folder. The server is
// stateless: every tool call reopens what it needs below DataDir, so the app
// and an agent always see each other's saved work. Two transports: one
// message per line on a stream pair (Serve) and HTTP POST with a bearer key
// (HTTPHandler).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::net {
class GuardedServer;
}  // namespace vf::net

namespace vf::cred {
class Manager;
class SecretBackend;
}  // namespace vf::cred

namespace vf::feed {
class Fetcher;
}  // namespace vf::feed

namespace vf::mcpsvc {

// The names a request may give in Host and Origin besides the loopback ones.
struct HTTPAccess {
  // The server listens on every interface: the address the request came in on.
  bool LAN = false;
  // The address agents reach the server by behind a proxy: its host counts.
  std::string PublicURL;
};

inline constexpr std::string_view ProtocolVersion = "2024-11-05";
inline constexpr std::string_view ServerName = "vellumfield";
// The largest message either transport reads (a longer stdio line is an
// error; a longer HTTP body is cut there).
inline constexpr size_t MaxMessageBytes = 8u << 20;

// One connected display as the tools report it.
struct DisplayInfo {
  int64_t ID = 0;
  std::string Label;
  std::string Kind;  // "internal" or "external"
  bool Internal = false;
  bool Primary = false;
  int64_t Width = 0;   // left out when 0
  int64_t Height = 0;  // left out when 0

  Json toJson() const;
};

// A tool descriptor of "tools/list".
struct Tool {
  std::string Name;
  std::string Description;
  Json InputSchema;  // {"type": "object", "properties": {...}, "required": [...]}

  Json toJson() const;
};

// The live menu bar payload of a running item, and whether it is live.
using MenuBarPayload = std::pair<Json, bool>;

// What a tool may read of the running app: only what already exists. None of
// these starts, builds, runs or changes anything.
struct ObserveHooks {
  std::function<std::vector<DisplayInfo>()> Displays;
  // The payload of an item as the app shows it now (its live instance or its
  // kept result); not live when it has neither.
  std::function<MenuBarPayload(const std::string& id)> LiveMenuBar;
};

// What a tool may have the running app start, build, run or change. A
// read-only call holds none of these.
struct ActHooks {
  // The payload of an item, its instance built or its run started when it
  // has none.
  std::function<MenuBarPayload(const std::string& id)> MenuBarSnapshot;
  // Told after every successful write; must return at once.
  std::function<void()> OnChange;
};

// A plain record of the data folder and optional callbacks; an empty callback
// means the feature is absent. Copied freely and never changed once built.
// Over HTTP the callbacks are called from several threads at once and must be
// safe for that.
struct Server {
  std::filesystem::path DataDir;
  // Asked before every tool that writes, runs a command or reveals a secret.
  std::function<bool()> ReadOnly;
  ObserveHooks Observe;
  ActHooks Act;
  // The running app's credential manager; null makes each credential call
  // build its own over DataDir.
  std::function<std::shared_ptr<cred::Manager>()> CredManager;
  // The secret backend with which every store and credential manager of a
  // call is opened, the same one the app uses (null: the key files in the
  // data folder).
  std::shared_ptr<cred::SecretBackend> Secrets;
  // What feed_test tries its requests with (null: the built-in protocols,
  // HTTP with a 10 s limit). A read-only call never asks it: it fetches
  // nothing.
  std::shared_ptr<feed::Fetcher> FeedFetcher;

  // Reads one message per line from in and writes one reply line per request
  // with an id to out, one message at a time. Ends with no error when in
  // ends; a read or write error, or a line over MaxMessageBytes, ends it with
  // that error. Blocks.
  Result<void> Serve(std::istream& in, std::ostream& out) const;

  // The compact reply to one message, or nothing when no reply is due.
  // Blocks for the tool call; ctx reaches the tools that wait for logins.
  std::optional<std::string> HandleContext(const Context& ctx, std::string_view msg) const;

  // Mounts the server on "/mcp" of an HTTP server for requests that present
  // "Authorization: Bearer <key>" (an empty key admits nobody). A request
  // whose Origin names another site, or, while the server listens on
  // loopback only, whose Host does, is refused first (403), so that a web
  // page whose name was made to point at this machine cannot reach it;
  // then the key is checked in constant time; other methods than POST get
  // 405; a body counts up to MaxMessageBytes. A refused request's body is
  // never read: its answer closes the connection, which only a
  // net::GuardedServer does. Tool calls made over HTTP get requestCtx, which
  // the owner cancels when it stops serving. Takes over the HTTP server's
  // pre-routing handler.
  void HTTPHandler(net::GuardedServer& http, std::string key, Context requestCtx, HTTPAccess access = {}) const;

  // One tool call: the read-only guard, the arguments decoded as an object,
  // the families tried in list order. The tool's text, or the error it
  // failed with. Blocks for the tool.
  Result<std::string> callCtx(const Context& ctx, std::string_view name, const Json* rawArgs) const;

  bool readOnly() const { return ReadOnly && ReadOnly(); }
};

// The ReadOnly callback of a server without the app: the "mcp" settings of
// data.json, read afresh on every call. A data file that cannot be read or
// decoded keeps the server read-only (fail closed).
std::function<bool()> SettingsReadOnly(std::filesystem::path dataDir, std::shared_ptr<cred::SecretBackend> secrets);

// A new access key: "vfk-" and 40 lowercase hex digits from the secure
// random source.
std::string NewKey();

// Every tool descriptor the server offers, in list order; built afresh.
std::vector<Tool> AllTools();

// The widget script guide that "plugin_guide" returns (Markdown, English).
std::string Guide();

// Each text in double quotes, joined by ", ".
std::string quoted(const std::vector<std::string>& words);

}  // namespace vf::mcpsvc

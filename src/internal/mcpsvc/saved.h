#pragma once
// What one tool call works with. A tool gets a ToolCall, never the Server:
// the data folder, the credential manager and the secret backend are
// reached only through its SavedState, so in read-only mode no tool, one
// added later included, has a way to a secret.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cmdrun/history.h"
#include "internal/cred/cred.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/plugins/plugins.h"

namespace vf::store {
class Store;
struct Script;
}  // namespace vf::store

namespace vf::bar {
class CookieJar;
class KVStore;
struct StoredCookie;
}  // namespace vf::bar

namespace vf::cmdrun {
struct Spec;
}  // namespace vf::cmdrun

namespace vf::feed {
class Fetcher;
struct Request;
struct Source;
}  // namespace vf::feed

namespace vf::net {
class RoundTripper;
}  // namespace vf::net

namespace vf::mcpsvc {

// The credential records as a tool reads them. In read-only mode a record
// shows its status and names only: no preview of the secret, no runtime
// values.
class CredentialView {
 public:
  std::vector<cred::Record> List() const;
  std::optional<cred::Record> Get(std::string_view id) const;
  std::string BackendName() const;
  // What a component would be handed of the credential (none when it has
  // no record); refused in read-only mode.
  Result<std::optional<cred::RuntimeData>> Runtime(std::string_view id) const;

 private:
  friend class SavedState;
  cred::Record shown(const cred::Record& r) const;

  std::shared_ptr<cred::Manager> m_;
  // Declared credentials that have no record, as registering them would
  // record them; only a read-only call, which registers nothing, has any.
  std::map<std::string, cred::Record> declared_;
  bool withoutSecrets_ = false;
};

// The saved state of the data folder as one call sees it. With writing
// allowed it is the data folder itself. In read-only mode it holds no
// secret: password inputs read blank; the MCP key, the sync token and
// usage keys are empty; feeds, command tasks and cookie jars keep names and
// drop values (see the *Shown copies below); credential records show their
// status and names only. Nothing it hands out in that mode writes to the
// data folder, and opening it writes nothing either.
class SavedState {
 public:
  SavedState(const Server& s, bool withoutSecrets);

  bool withoutSecrets() const { return withoutSecrets_; }

  // data.json; in read-only mode a copy in memory without secrets.
  Result<std::unique_ptr<store::Store>> store() const;
  // The component's saved cookie jar; in read-only mode a copy in memory
  // with every value withheld. An id without a stored holder: an empty jar
  // in memory (see holds).
  Result<std::unique_ptr<bar::CookieJar>> cookies(std::string_view id) const;
  // The component's saved storage (not secret); in read-only mode a copy in
  // memory.
  Result<std::unique_ptr<bar::KVStore>> storage(std::string_view id) const;
  // The same for a script already read from the store: its holder names the
  // folder, without reading data.json again.
  Result<std::unique_ptr<bar::CookieJar>> cookies(const store::Script& sc) const;
  Result<std::unique_ptr<bar::KVStore>> storage(const store::Script& sc) const;
  // The credentials, with those the stored scripts declare: registered on
  // the manager when writing is allowed, only shown in read-only mode.
  Result<CredentialView> credentials() const;
  // The credential manager for a tool that changes credentials or starts a
  // login; in read-only mode none.
  Result<std::shared_ptr<cred::Manager>> credentialManager() const;
  cmdrun::HistoryStore commandHistory() const;
  // Plugins and icons hold no secret.
  plugins::Listing listPlugins(const Context& ctx) const;
  Result<plugins::Plugin> readPlugin(const Context& ctx, std::string_view id) const;
  std::vector<std::string> listIcons() const;
  // The data folder for a tool that writes files there; in read-only mode
  // none.
  Result<std::filesystem::path> writableFolder() const;

 private:
  Result<std::shared_ptr<cred::Manager>> openManager() const;
  Result<std::string> holderOf(std::string_view id) const;
  Result<std::unique_ptr<bar::CookieJar>> cookiesOf(std::string_view id, const std::string& holder) const;
  Result<std::unique_ptr<bar::KVStore>> storageOf(std::string_view id, const std::string& holder) const;

  std::filesystem::path dir_;
  std::shared_ptr<cred::SecretBackend> secrets_;
  std::function<std::shared_ptr<cred::Manager>()> credManager_;
  bool withoutSecrets_;
};

// One tool call: what it may read of the running app, what it may have the
// app do (nothing in a read-only call, so no hook added later can act
// there), whether it is read-only, the saved state, which in read-only mode
// is the view without secrets, and what it fetches with, which in read-only
// mode reaches no address.
class ToolCall {
 public:
  ToolCall(const Server& s, bool readOnly);

  bool readOnly() const { return !act_; }
  const SavedState& saved() const { return saved_; }
  const ObserveHooks& observe() const { return observe_; }
  // Null in a read-only call.
  const ActHooks* act() const { return act_ ? &*act_ : nullptr; }
  void notifyChange() const {
    if (act_ && act_->OnChange) act_->OnChange();
  }
  // The HTTP transport of every fetch a tool makes (a component's included).
  // A read-only call holds no network transport: this one refuses every
  // request before a byte is sent, so only mocks answer there.
  const std::shared_ptr<net::RoundTripper>& network() const { return network_; }
  // What feed_test fetches with: the server's fetcher, else the built-in
  // protocols with exec as allowExec says; in a read-only call one that
  // refuses every request, whatever its scheme.
  std::shared_ptr<feed::Fetcher> feedFetcher(bool allowExec) const;

 private:
  ObserveHooks observe_;
  std::optional<ActHooks> act_;  // none: read-only
  SavedState saved_;
  std::shared_ptr<feed::Fetcher> feedFetcher_;  // none: the built-in protocols
  std::shared_ptr<net::RoundTripper> network_;
};

// The refusal of a request that a read-only call would have sent.
Error readOnlyNetworkError();

// A header whose value is a secret: Authorization, Cookie, or a name with
// "token", "secret" or "key" in it (any case).
bool secretHeader(std::string_view name);

// The read-only copies of saved records: each starts empty and takes over
// only the fields judged safe to show, so a field added later stays withheld
// until someone decides otherwise. Names stay, values go.
//
// An address keeps its scheme, host and path, and its query names without
// their values; user info and fragment go. An "exec:" address keeps its
// program name.
std::string addressShown(std::string_view address);
// The program a command line starts: its first word after any NAME=value
// assignments, without its folder.
std::string programShown(std::string_view command);
// Header and cookie names with blank values; no body.
feed::Request requestShown(const feed::Request& r);
feed::Source feedShown(const feed::Source& f);
// The program name for the command text; environment names with blank
// values; parameter defaults only of numbers and choices.
cmdrun::Spec commandShown(const cmdrun::Spec& c);
// Name, domain, path, expiry and flags; no value.
bar::StoredCookie cookieShown(const bar::StoredCookie& c);

}  // namespace vf::mcpsvc

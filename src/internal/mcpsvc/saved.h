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
}  // namespace vf::store

namespace vf::bar {
class CookieJar;
class KVStore;
}  // namespace vf::bar

namespace vf::mcpsvc {

// The credential records as a tool reads them. In read-only mode a record
// shows its status and names only: no preview of the secret, no runtime
// values.
class CredentialView {
 public:
  std::vector<cred::Record> List() const;
  std::optional<cred::Record> Get(std::string_view id) const;
  std::string BackendName() const;
  // What a component would be handed of the credential; none in read-only
  // mode.
  std::optional<cred::RuntimeData> Runtime(std::string_view id) const;

 private:
  friend class SavedState;
  cred::Record shown(cred::Record r) const;

  std::shared_ptr<cred::Manager> m_;
  // Declared credentials that have no record, as registering them would
  // record them; only a read-only call, which registers nothing, has any.
  std::map<std::string, cred::Record> declared_;
  bool withoutSecrets_ = false;
};

// The saved state of the data folder as one call sees it. With writing
// allowed it is the data folder itself. In read-only mode it holds no
// secret: password inputs read blank; the MCP key, the sync token and
// usage keys are empty; feeds carry no cookies and no secret headers;
// command tasks have their secrets masked; a component's cookie jar is
// empty; credential records show their status only. Nothing it hands out
// in that mode writes to the data folder.
class SavedState {
 public:
  SavedState(const Server& s, bool withoutSecrets);

  bool withoutSecrets() const { return withoutSecrets_; }

  // data.json; in read-only mode a copy in memory without secrets.
  Result<std::unique_ptr<store::Store>> store() const;
  // The component's saved cookie jar; in read-only mode an empty one in
  // memory.
  Result<std::unique_ptr<bar::CookieJar>> cookies(std::string_view id) const;
  // The component's saved storage (not secret); in read-only mode a copy in
  // memory.
  Result<std::unique_ptr<bar::KVStore>> storage(std::string_view id) const;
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

  std::filesystem::path dir_;
  std::shared_ptr<cred::SecretBackend> secrets_;
  std::function<std::shared_ptr<cred::Manager>()> credManager_;
  bool withoutSecrets_;
};

// One tool call: the server's live hooks, whether it is read-only, and the
// saved state, which in read-only mode is the view without secrets.
class ToolCall {
 public:
  ToolCall(const Server& s, bool readOnly);

  bool readOnly() const { return readOnly_; }
  const SavedState& saved() const { return saved_; }
  void notifyChange() const {
    if (onChange_) onChange_();
  }

  std::function<std::vector<DisplayInfo>()> Displays;
  std::function<MenuBarPayload(const std::string& id)> MenuBarSnapshot;
  std::shared_ptr<feed::Fetcher> FeedFetcher;

 private:
  std::function<void()> onChange_;
  bool readOnly_;
  SavedState saved_;
};

// A header whose value is a secret: Authorization, Cookie, or a name with
// "token", "secret" or "key" in it (any case).
bool secretHeader(std::string_view name);

}  // namespace vf::mcpsvc

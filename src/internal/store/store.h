#pragma once
// The store of data.json: the user's scripts, metric series, settings, feed
// definitions and command tasks. The whole file is kept in memory; every
// record goes in and out as a copy, and every change rewrites the file whole
// and atomically (mode 0644).
//
// THREAD SAFETY: one lock serialises every operation, the file work included;
// any thread may call any operation. Reads never touch the disk.
//
// SHARED FILE: the application and the MCP server (also the --mcp-stdio
// process) each keep a Store over the same data.json. Before a change is
// applied the store re-reads data.json when it changed on disk since this
// store last read or wrote it, and the check, the change and the write run
// under an exclusive lock on data.json.lock, so no store silently overwrites
// another's change. A data.json that cannot be read or parsed then fails the
// change; the file is never replaced by defaults.
//
// HOLDERS: an id is reused, its holder is not. Each script carries the
// holder it was stored for (Script::Holder), and the per-id settings carry
// the holder they were given to (Settings::Holders); the store drops those
// of a holder that is gone on every read and every change, so no copy, file
// or process hands them to a later script under the id.
//
// SECRETS: the secret-bearing settings live in the secret backend, under the
// entry names "settings.token", "settings.mcp.key", "settings.usage.<id>" and
// "settings.scriptVars" (a JSON object: script id to variable key to value).
// When the backend reports ErrUnsupportedOperation the store keeps them for
// the rest of its life in ".settings-secrets.json" (mode 0600) in the data
// folder instead.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cred/vault.h"
#include "internal/engine/result.h"
#include "internal/feed/feed.h"
#include "internal/store/settings.h"

namespace vf::store {

// The data of a table card.
struct Table {
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
  std::string Metric;  // left out when empty

  // A deep copy (every member is a value).
  Table Clone() const { return *this; }

  Json toJson() const;
  static Result<Table> fromJson(const Json& j);
  bool operator==(const Table&) const = default;
};

// One stored script.
struct Script {
  std::string ID;
  std::string Name;
  std::string Source;
  bool Home = false;
  std::string Origin;       // "builtin", "plugin", "community", "user"; left out when empty
  std::string CommunityID;  // left out when empty
  int64_t Position = 0;     // left out when 0
  std::string Size;         // left out when empty
  std::string Kind;         // "", "table" or "bar"; left out when empty
  std::optional<store::Table> Table;
  // Who holds the id: made by the store when the script is first stored
  // under it, never reused, kept by every later save. Empty only for a
  // script stored before holders existed, until the application adopts it.
  // Left out when empty.
  std::string Holder;

  bool IsTable() const { return Kind == "table"; }
  bool IsBar() const { return Kind == "bar"; }

  Json toJson() const;
  static Result<Script> fromJson(const Json& j);
  bool operator==(const Script&) const = default;
};

using Series = std::vector<engine::Point>;

// The content of data.json.
struct fileData {
  bool Seeded = false;
  std::vector<Script> Scripts;
  std::map<std::string, Series> Metrics;
  store::Settings Settings;
  std::vector<feed::Source> Feeds;
  std::vector<cmdrun::Spec> Commands;
};

class secretStore;

// The holder of the script stored as id in the data.json of dataDir, read
// without opening a store (no secret is read); "" when the id is not stored
// or has no holder yet. Fails when the file cannot be read or parsed.
Result<std::string> ReadHolder(const std::filesystem::path& dataDir, std::string_view id);

// A save of a copy whose holder the id no longer has.
inline const Error ErrStaleHolder = Sentinel("这份副本的脚本已被删除或替换，不能再保存");
// A script under an id that only the plugins folder gives ("plugin-" and the
// plugin's id): such a record is the folder's copy and goes with its folder.
inline const Error ErrPluginID = Sentinel("以 plugin- 开头的 id 留给插件文件夹里的插件，请换一个 id");
// A save with Add::No of a record that is not stored (any more).
inline const Error ErrGone = Sentinel("store: the record is no longer stored");

// Whether a save may store a record under an id that has none. A form open
// on a stored record saves with Add::No and the record as it read it: a
// record another page or process deleted since is not brought back, nor is
// one stored anew (or changed) since written over.
enum class Add { Yes, No };

class Store {
 public:
  // Creates the data folder and its parents (0755) and loads data.json from
  // it; a missing file is no error and is not created. secrets keeps the
  // secret-bearing settings (null: the file in the data folder). Blocks on
  // file and secret-store I/O. Fails with the folder's or the file's error,
  // or the JSON reader's error for a file that is not valid.
  static Result<std::unique_ptr<Store>> Open(const std::filesystem::path& dataDir,
                                             std::shared_ptr<cred::SecretBackend> secrets);
  // Open for a reader that writes nothing: it creates no folder, fills the
  // secrets but leaves those data.json holds in the clear where they are,
  // and every change fails.
  static Result<std::unique_ptr<Store>> OpenReadOnly(const std::filesystem::path& dataDir,
                                                     std::shared_ptr<cred::SecretBackend> secrets);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  // Reads data.json again and replaces the whole content; on error the
  // content stays as it was. Never writes data.json.
  Result<void> Reload();
  std::filesystem::path Path() const { return path_; }
  // Whether data.json is not the file this store last read or wrote (another
  // store changed it since). Never reads it.
  bool ChangedOnDisk();

  // A copy of the content as fix leaves it, held in memory only: it reads no
  // file and writes none (every change and Reload fail). For a reader that
  // may see the content but not all of it.
  std::unique_ptr<Store> DetachedCopy(const std::function<void(fileData&)>& fix);

  // First-run installation: does nothing when "seeded" is already set;
  // otherwise sets it, replaces the scripts and sets the given series.
  Result<void> Seed(const std::vector<store::Script>& scripts,
                    const std::map<std::string, store::Series>& metrics);
  // Whether the first-run installation has been done.
  bool IsSeeded();
  // Changes whenever the content does (a change, or a reload); equal values
  // mean nothing changed in between.
  uint64_t Generation();

  std::vector<store::Script> Scripts();
  // The first script with the id, byte for byte.
  std::optional<store::Script> Script(std::string_view id);
  // The holder of the first script with the id; none when it is not stored.
  // Asked on every run's answer and cookie lookup: no script is copied.
  std::optional<std::string> HolderOf(std::string_view id);
  // Every stored id with its holder (the first script of an id).
  std::map<std::string, std::string> Holders();
  // Whether holder still holds id in data.json as it is now: the content in
  // memory while the file is the one this store read or wrote (one stat),
  // else the file itself, read without replacing the content (once per
  // version of the file). For a run or instance about to act with its
  // holder's secrets (a fetch with its cookies or credentials, a write of
  // its state or cache) while the app may not have heard of a change yet. A
  // file that cannot be read holds nothing. An empty holder holds nothing.
  bool Holds(std::string_view id, std::string_view holder);
  // Replaces the first script with the same id in place, else appends. The
  // stored script keeps its holder; a new id gets a new one. A copy that
  // carries a holder the id no longer has (its script was forgotten, or
  // replaced since the copy was read) is refused with ErrStaleHolder and
  // changes nothing. An id beginning "plugin-" takes only a plugin's copy
  // (Origin "plugin"); any other is refused with ErrPluginID.
  Result<void> SaveScript(const store::Script& s);
  // Removes every script with the id and, in the same change, every
  // setting kept for the id that a later script under it must not inherit:
  // its grants (credential approvals among them) and their scopes, its
  // input values (password-type or not: a value never marked may be a
  // secret), placement and menu bar entry. Writes only when something goes. The only way a script
  // leaves the store (see bar::ForgetScript).
  Result<void> ForgetScript(std::string_view id);
  // Gives every script without a holder (stored before holders existed, or
  // put back from a copy made then) the holder onDisk names for its id (the
  // holder whose state is kept for it), else a new one; the ids and their
  // holders. For the application, which moves their folders along (a
  // read-only reader leaves them as they are).
  Result<std::map<std::string, std::string>> AdoptHolders(
      const std::function<std::string(const std::string& id)>& onDisk = {});

  std::vector<feed::Source> Feeds();
  std::optional<feed::Source> Feed(std::string_view id);
  // With was, the stored record must still be *was, as the file holds it
  // now; else ErrGone and nothing is written.
  Result<void> SaveFeed(const feed::Source& f, Add add = Add::Yes, const feed::Source* was = nullptr);
  Result<void> DeleteFeed(std::string_view id);

  std::vector<cmdrun::Spec> Commands();
  std::optional<cmdrun::Spec> Command(std::string_view id);
  // With was, as SaveFeed.
  Result<void> SaveCommand(const cmdrun::Spec& c, Add add = Add::Yes, const cmdrun::Spec* was = nullptr);
  Result<void> DeleteCommand(std::string_view id);

  std::map<std::string, store::Series> Metrics();
  // Empty when there is no such series.
  store::Series Series(std::string_view name);
  // Replaces or creates the series.
  Result<void> SetSeries(std::string_view name, const store::Series& points);
  // Appends one point, creating the series when missing.
  Result<void> Append(std::string_view name, const engine::Point& p);

  // The settings, Holders naming the holder of every stored script.
  store::Settings Settings();
  // Stores s as the settings. Per-id settings stamped for a holder the id no
  // longer has (a copy read before its script was forgotten or replaced) are
  // dropped, not stored; unstamped ones are the current holder's. s becomes
  // what was stored, stamps included, so that it never carries an entry
  // without its holder into a later write.
  Result<void> SetSettings(store::Settings& s);
  // The same for a caller that keeps no copy.
  Result<void> SetSettings(const store::Settings& s) {
    store::Settings copy = s;
    return SetSettings(copy);
  }

  // This install's key of the MACs that stand for a secret value in keys
  // and texts, kept in the secret backend; made on the first call. Blocks on
  // the secret store the first time.
  std::string InstallKey();

  // Every changing operation above returns a failed write, but the change
  // stays in memory and reaches the file with the next successful write.

 private:
  Store(std::filesystem::path path, std::unique_ptr<secretStore> secrets);

  Result<void> reloadLocked();
  // Re-reads data.json when it changed on disk since this store read or wrote it.
  Result<void> refreshLocked();
  Result<void> saveLocked();
  // Applies a change (apply returns whether anything changed, or a Result
  // of that) and writes it; the locked form runs under mu_ held.
  template <class F>
  Result<void> change(F&& apply);
  template <class F>
  Result<void> changeLocked(F&& apply);

  std::mutex mu_;  // guards everything below
  std::filesystem::path path_;
  fileData f_;
  std::optional<files::FileID> seen_;  // the data.json this store last read or wrote
  // The holders of a data.json read by Holds and not loaded, by its identity.
  std::optional<std::pair<files::FileID, std::map<std::string, std::string>>> peeked_;
  uint64_t generation_ = 0;
  std::unique_ptr<secretStore> secrets_;
  std::string installKey_;  // once read or made
};

}  // namespace vf::store

#include "internal/store/store.h"

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <utility>

#include <unistd.h>

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/store/store_internal.h"

namespace vf::store {
namespace {

constexpr std::string_view dataFileName = "data.json";
constexpr std::string_view secretsFileName = ".settings-secrets.json";

constexpr auto fileFields = [](auto& c, auto& x) {
  c.Field("seeded", x.Seeded).Field("scripts", x.Scripts).Field("metrics", x.Metrics).Field("settings", x.Settings)
      .Field("feeds", x.Feeds).Field("commands", x.Commands, json::OmitEmpty);
};
constexpr auto tableFields = [](auto& c, auto& x) {
  c.Field("columns", x.Columns).Field("rows", x.Rows).Field("metric", x.Metric, json::OmitEmpty);
};
constexpr auto scriptFields = [](auto& c, auto& x) {
  c.Field("id", x.ID)
      .Field("name", x.Name)
      .Field("source", x.Source)
      .Field("home", x.Home)
      .Field("origin", x.Origin, json::OmitEmpty)
      .Field("communityID", x.CommunityID, json::OmitEmpty)
      .Field("position", x.Position, json::OmitEmpty)
      .Field("size", x.Size, json::OmitEmpty)
      .Field("kind", x.Kind, json::OmitEmpty)
      .Field("table", x.Table)
      .Field("holder", x.Holder, json::OmitEmpty);
};

Json encodeFile(const fileData& f) {
  Json j = json::Write(f, fileFields);
  if (j["metrics"].is_null()) j["metrics"] = Json::object();  // the series map is always an object
  blankSecrets(j["settings"], f.Settings);
  return j;
}

template <class T>
Result<bool> replaceOrAppend(std::vector<T>& list, const T& x, Add add = Add::Yes, const T* was = nullptr) {
  for (T& e : list) {
    if (e.ID == x.ID) {
      // Another record under the id (stored anew, or changed) since was was read.
      if (was && json::Dump(e.toJson()) != json::Dump(was->toJson())) {
        return std::unexpected(Errorf("%w: %s", ErrGone, x.ID));
      }
      e = x;
      return true;
    }
  }
  if (add == Add::No) return std::unexpected(Errorf("%w: %s", ErrGone, x.ID));
  list.push_back(x);
  return true;
}

template <class T>
void removeAll(std::vector<T>& list, std::string_view id) {
  std::erase_if(list, [&](const T& e) { return e.ID == id; });
}

template <class T>
std::optional<T> findByID(const std::vector<T>& list, std::string_view id) {
  for (const T& e : list) {
    if (e.ID == id) return e;
  }
  return std::nullopt;
}

// A holder never given before: 64 random bits.
Result<std::string> newHolder() {
  const std::string raw = VF_TRY(crypto::RandomBytes(8));
  return text::HexEncode(raw);
}

// Drops every setting the id holds for its holder (see Store::ForgetScript);
// whether anything went.
bool dropHeld(Settings& s, const std::string& id) {
  bool gone = s.Grants.erase(id) > 0;
  gone |= s.GrantScopes.erase(id) > 0;
  // Every input value goes: which of them are secret is known only from a
  // declaration, and a value never marked may be one (a hand edit, an older
  // build), so none is handed to a later holder.
  gone |= s.ScriptVars.erase(id) > 0;
  gone |= s.PasswordVars.erase(id) > 0;
  gone |= s.BarPlacements.erase(id) > 0;
  gone |= std::erase(s.MenuBar, id) > 0;
  return gone;
}

// Keeps the per-id settings with their holders: entries stamped for a
// holder the id no longer has go, and the stamps become the holders of the
// stored scripts. Run on every read and every change, so neither a stale
// copy written back whole nor a file another process wrote brings them back.
void keepToHolders(fileData& f) {
  std::map<std::string, std::string> current;
  for (const Script& sc : f.Scripts) current.try_emplace(sc.ID, sc.Holder);
  Settings& s = f.Settings;
  for (const auto& [id, stamp] : s.Holders) {
    auto it = current.find(id);
    if (it == current.end()) {
      dropHeld(s, id);
    } else if (it->second.empty()) {
      // A copy without holders (a backup, an older build) ends nothing: the
      // stamp waits for the holder the application adopts.
      it->second = stamp;
    } else if (it->second != stamp) {
      dropHeld(s, id);
    }
  }
  std::erase_if(current, [](const auto& e) { return e.second.empty(); });
  s.Holders = std::move(current);
}

}  // namespace

Json Table::toJson() const { return json::Write(*this, tableFields); }

Result<Table> Table::fromJson(const Json& j) { return json::Read<Table>(j, "Table", tableFields); }

Json Script::toJson() const { return json::Write(*this, scriptFields); }

Result<Script> Script::fromJson(const Json& j) { return json::Read<Script>(j, "Script", scriptFields); }

namespace {

// Every id of a data.json's scripts with its holder ("" none), read without
// decoding the rest.
std::map<std::string, std::string> holdersIn(const Json& j) {
  std::map<std::string, std::string> out;
  const Json* scripts = j.is_object() ? json::Field(j, "scripts") : nullptr;
  if (!scripts || !scripts->is_array()) return out;
  for (const Json& s : *scripts) {
    const Json* sid = json::Field(s, "id");
    if (!sid || !sid->is_string()) continue;
    const Json* holder = json::Field(s, "holder");
    out.try_emplace(sid->get<std::string>(), holder && holder->is_string() ? holder->get<std::string>() : "");
  }
  return out;
}

}  // namespace

Result<std::string> ReadHolder(const std::filesystem::path& dataDir, std::string_view id) {
  auto raw = files::ReadFile(dataDir / dataFileName);
  if (!raw) {
    if (Is(raw.error(), files::ErrNotExist)) return std::string();
    return raw.error();
  }
  const std::map<std::string, std::string> all = holdersIn(VF_TRY(json::Parse(*raw)));
  auto it = all.find(std::string(id));
  return it == all.end() ? std::string() : it->second;
}

Store::Store(std::filesystem::path path, std::unique_ptr<secretStore> secrets)
    : path_(std::move(path)), secrets_(std::move(secrets)) {}

Store::~Store() = default;

Result<std::unique_ptr<Store>> Store::Open(const std::filesystem::path& dataDir,
                                           std::shared_ptr<cred::SecretBackend> secrets) {
  // An existing folder keeps its mode.
  if (!files::Exists(dataDir)) VF_TRY(files::MkdirAll(dataDir, 0755));
  auto s = std::unique_ptr<Store>(new Store(
      dataDir / dataFileName, std::make_unique<secretStore>(std::move(secrets), dataDir / secretsFileName)));
  VF_TRY(s->Reload());
  return s;
}

Result<std::unique_ptr<Store>> Store::OpenReadOnly(const std::filesystem::path& dataDir,
                                                   std::shared_ptr<cred::SecretBackend> secrets) {
  auto s = std::unique_ptr<Store>(new Store(
      dataDir / dataFileName, std::make_unique<secretStore>(std::move(secrets), dataDir / secretsFileName, true)));
  VF_TRY(s->Reload());
  return s;
}

Result<void> Store::Reload() {
  std::lock_guard lock(mu_);
  if (path_.empty()) return Error("store: a detached copy reads no file");
  return reloadLocked();
}

bool Store::ChangedOnDisk() {
  std::lock_guard lock(mu_);
  if (path_.empty()) return false;
  auto id = files::StatID(path_);
  if (!id) return seen_.has_value();
  return !seen_ || *seen_ != *id;
}

std::unique_ptr<Store> Store::DetachedCopy(const std::function<void(fileData&)>& fix) {
  fileData f;
  {
    std::lock_guard lock(mu_);
    f = f_;
  }
  fix(f);
  auto copy = std::unique_ptr<Store>(new Store({}, nullptr));
  copy->f_ = std::move(f);
  copy->generation_ = 1;
  return copy;
}

Result<void> Store::reloadLocked() {
  auto raw = files::ReadFileWithID(path_);
  if (!raw && !Is(raw.error(), files::ErrNotExist)) return raw.error();
  fileData f;
  if (raw) {
    auto j = json::Parse(raw->data);
    if (!j) return Errorf("%s: %w", path_.string(), j.error());
    auto decoded = json::Read<fileData>(*j, "file", fileFields);
    if (!decoded) return Errorf("%s: %w", path_.string(), decoded.error());
    f = std::move(*decoded);
  }
  // Settings whose unit is empty were never initialised: the whole record
  // starts over from the defaults.
  if (f.Settings.WeightUnit.empty()) f.Settings = DefaultSettings();
  if (f.Settings.CardScale == 0) f.Settings.CardScale = 1;
  secrets_->Fill(f.Settings);
  keepToHolders(f);
  f_ = std::move(f);
  seen_ = raw ? std::optional(raw->id) : std::nullopt;
  generation_++;
  return Ok();
}

Result<void> Store::refreshLocked() {
  auto id = files::StatID(path_);
  if (!id) {
    // A file that is not there (yet or any more) has nothing to merge; the
    // content in memory is written back by this change.
    if (Is(id.error(), files::ErrNotExist)) return Ok();
    return id.error();
  }
  if (seen_ && *seen_ == *id) return Ok();
  return reloadLocked();
}

Result<void> Store::saveLocked() {
  // Secrets first: when one cannot be stored, data.json is not written.
  VF_TRY(secrets_->Sync(f_.Settings));
  seen_ = VF_TRY(files::WriteFileAtomicID(path_, json::DumpIndent(encodeFile(f_), 2), 0644));
  return Ok();
}

template <class F>
Result<void> Store::change(F&& apply) {
  std::lock_guard lock(mu_);
  return changeLocked(std::forward<F>(apply));
}

template <class F>
Result<void> Store::changeLocked(F&& apply) {
  if (path_.empty()) return Error("store: a detached copy writes no file");
  std::filesystem::path lockPath = path_;
  lockPath += ".lock";
  // Held over the re-read, the change and the write, so that they never
  // interleave with another store's, in this process or another. Best effort:
  // without the lock file (a read-only folder) nothing is locked, and the
  // write that follows reports the folder's error.
  auto fileLock = files::LockFile(lockPath, 0644);
  VF_TRY(refreshLocked());
  auto applied = apply(f_);
  if constexpr (std::is_same_v<decltype(applied), bool>) {
    if (!applied) return Ok();
  } else {
    if (!applied) return applied.error();
    if (!*applied) return Ok();
  }
  keepToHolders(f_);
  generation_++;
  return saveLocked();
}

Result<void> Store::Seed(const std::vector<store::Script>& scripts,
                         const std::map<std::string, store::Series>& metrics) {
  return change([&](fileData& f) {
    if (f.Seeded) return Result<bool>(false);
    f.Seeded = true;
    // Scripts saved before the first start (by the MCP process, which does not
    // seed) are kept; one with a built-in's id stands in its place.
    std::vector<store::Script> saved = std::move(f.Scripts);
    f.Scripts = scripts;
    for (store::Script& s : f.Scripts) {
      auto holder = newHolder();
      if (!holder) return Result<bool>(std::unexpected(holder.error()));
      s.Holder = std::move(*holder);
    }
    for (store::Script& s : saved) {
      auto same = std::ranges::find(f.Scripts, s.ID, &store::Script::ID);
      if (same != f.Scripts.end()) *same = std::move(s);
      else f.Scripts.push_back(std::move(s));
    }
    for (const auto& [name, points] : metrics) f.Metrics[name] = points;
    return Result<bool>(true);
  });
}

bool Store::IsSeeded() {
  std::lock_guard lock(mu_);
  return f_.Seeded;
}

uint64_t Store::Generation() {
  std::lock_guard lock(mu_);
  return generation_;
}

std::vector<store::Script> Store::Scripts() {
  std::lock_guard lock(mu_);
  return f_.Scripts;
}

std::optional<store::Script> Store::Script(std::string_view id) {
  std::lock_guard lock(mu_);
  return findByID(f_.Scripts, id);
}

std::map<std::string, std::string> Store::Holders() {
  std::lock_guard lock(mu_);
  std::map<std::string, std::string> out;
  for (const store::Script& s : f_.Scripts) out.try_emplace(s.ID, s.Holder);
  return out;
}

std::optional<std::string> Store::HolderOf(std::string_view id) {
  std::lock_guard lock(mu_);
  auto it = std::ranges::find(f_.Scripts, id, &store::Script::ID);
  if (it == f_.Scripts.end()) return std::nullopt;
  return it->Holder;
}

Result<void> Store::SaveScript(const store::Script& s) {
  if (s.ID.starts_with("plugin-") && s.Origin != "plugin") return Errorf("%w：%s", ErrPluginID, s.ID);
  return change([&](fileData& f) -> Result<bool> {
    store::Script next = s;
    auto stored = std::ranges::find(f.Scripts, s.ID, &store::Script::ID);
    if (stored != f.Scripts.end()) {
      // A copy read before its script was forgotten or replaced would give
      // the id back to a holder that is gone.
      if (!s.Holder.empty() && s.Holder != stored->Holder) return std::unexpected(Errorf("%w：%s", ErrStaleHolder, s.ID));
      next.Holder = stored->Holder;
      *stored = std::move(next);
      return true;
    }
    if (!s.Holder.empty()) return std::unexpected(Errorf("%w：%s", ErrStaleHolder, s.ID));
    next.Holder = VF_TRY(newHolder());
    f.Scripts.push_back(std::move(next));
    return true;
  });
}

Result<void> Store::ForgetScript(std::string_view rawID) {
  const std::string id(rawID);
  return change([&](fileData& f) {
    const size_t before = f.Scripts.size();
    removeAll(f.Scripts, id);
    const bool held = dropHeld(f.Settings, id);
    return held || f.Scripts.size() != before;
  });
}

bool Store::Holds(std::string_view id, std::string_view holder) {
  if (holder.empty()) return false;
  std::lock_guard lock(mu_);
  auto now = path_.empty() ? Result<files::FileID>(Error("detached")) : files::StatID(path_);
  if (path_.empty() || (now && seen_ && *seen_ == *now)) {
    auto it = std::ranges::find(f_.Scripts, id, &store::Script::ID);
    return it != f_.Scripts.end() && it->Holder == holder;
  }
  if (!now) return false;
  if (!peeked_ || peeked_->first != *now) {
    auto raw = files::ReadFileWithID(path_);
    if (!raw) return false;
    auto j = json::Parse(raw->data);
    std::map<std::string, std::string> holders = j ? holdersIn(*j) : std::map<std::string, std::string>{};
    peeked_.emplace(raw->id, std::move(holders));
  }
  auto it = peeked_->second.find(std::string(id));
  return it != peeked_->second.end() && it->second == holder;
}

Result<std::map<std::string, std::string>> Store::AdoptHolders(
    const std::function<std::string(const std::string& id)>& onDisk) {
  std::map<std::string, std::string> adopted;
  VF_TRY(change([&](fileData& f) -> Result<bool> {
    adopted.clear();
    for (store::Script& s : f.Scripts) {
      if (!s.Holder.empty()) continue;
      // Every script under the id shares its holder.
      auto [it, fresh] = adopted.try_emplace(s.ID);
      if (fresh) {
        // The stamp its settings kept, else the holder its state is kept for.
        if (auto stamp = f.Settings.Holders.find(s.ID); stamp != f.Settings.Holders.end()) it->second = stamp->second;
        if (it->second.empty() && onDisk) it->second = onDisk(s.ID);
        if (it->second.empty()) it->second = VF_TRY(newHolder());
      }
      s.Holder = it->second;
    }
    return !adopted.empty();
  }));
  return adopted;
}

std::vector<feed::Source> Store::Feeds() {
  std::lock_guard lock(mu_);
  return f_.Feeds;
}

std::optional<feed::Source> Store::Feed(std::string_view id) {
  std::lock_guard lock(mu_);
  return findByID(f_.Feeds, id);
}

Result<void> Store::SaveFeed(const feed::Source& src, Add add, const feed::Source* was) {
  return change([&](fileData& f) { return replaceOrAppend(f.Feeds, src, add, was); });
}

Result<void> Store::DeleteFeed(std::string_view id) {
  return change([&](fileData& f) {
    removeAll(f.Feeds, id);
    return true;
  });
}

std::vector<cmdrun::Spec> Store::Commands() {
  std::lock_guard lock(mu_);
  std::vector<cmdrun::Spec> out;
  out.reserve(f_.Commands.size());
  for (const cmdrun::Spec& c : f_.Commands) out.push_back(c.Clone());
  return out;
}

std::optional<cmdrun::Spec> Store::Command(std::string_view id) {
  std::lock_guard lock(mu_);
  for (const cmdrun::Spec& c : f_.Commands) {
    if (c.ID == id) return c.Clone();
  }
  return std::nullopt;
}

Result<void> Store::SaveCommand(const cmdrun::Spec& c, Add add, const cmdrun::Spec* was) {
  return change([&](fileData& f) { return replaceOrAppend(f.Commands, c.Clone(), add, was); });
}

Result<void> Store::DeleteCommand(std::string_view id) {
  return change([&](fileData& f) {
    removeAll(f.Commands, id);
    return true;
  });
}

std::map<std::string, store::Series> Store::Metrics() {
  std::lock_guard lock(mu_);
  return f_.Metrics;
}

store::Series Store::Series(std::string_view name) {
  std::lock_guard lock(mu_);
  auto it = f_.Metrics.find(std::string(name));
  return it == f_.Metrics.end() ? store::Series{} : it->second;
}

Result<void> Store::SetSeries(std::string_view name, const store::Series& points) {
  return change([&](fileData& f) {
    f.Metrics[std::string(name)] = points;
    return true;
  });
}

Result<void> Store::Append(std::string_view name, const engine::Point& p) {
  return change([&](fileData& f) {
    f.Metrics[std::string(name)].push_back(p);
    return true;
  });
}

std::string Store::InstallKey() {
  std::lock_guard lock(mu_);
  if (installKey_.empty()) {
    installKey_ = secrets_ ? secrets_->InstallKey() : text::HexEncode(Must(crypto::RandomBytes(32)));
  }
  return installKey_;
}

store::Settings Store::Settings() {
  std::lock_guard lock(mu_);
  return f_.Settings;
}

Result<void> Store::SetSettings(store::Settings& s) {
  std::lock_guard lock(mu_);
  // The change runs under the same lock; s is updated even when the write
  // fails, as the change stays in memory.
  auto r = changeLocked([&](fileData& f) {
    f.Settings = s;
    return true;
  });
  s = f_.Settings;
  return r;
}

}  // namespace vf::store

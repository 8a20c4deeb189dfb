#include "internal/store/store.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/base/files.h"
#include "internal/store/store_internal.h"

namespace vf::store {
namespace {

constexpr std::string_view dataFileName = "data.json";
constexpr std::string_view secretsFileName = ".settings-secrets.json";

int openRetry(const std::filesystem::path& p, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes data to path.tmp (0644) and renames it over path; returns the
// identity of the file written. A failed write removes the temporary file.
Result<files::FileID> writeDataFile(const std::filesystem::path& path, std::string_view data) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  files::UniqueFd fd(openRetry(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd.get() < 0) return files::SysError("open", tmp, errno);
  auto fail = [&](std::string_view op, const std::filesystem::path& p, int err) {
    ::close(fd.release());
    ::unlink(tmp.c_str());
    return files::SysError(op, p, err);
  };
  if (::fchmod(fd.get(), 0644) != 0) return fail("chmod", tmp, errno);
  if (int err = files::WriteAll(fd.get(), data); err != 0) return fail("write", tmp, err);
  if (::fsync(fd.get()) != 0) return fail("sync", tmp, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail("stat", tmp, errno);
  if (::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return files::SysError("close", tmp, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return files::SysError("rename", path, err);
  }
  return files::IDOf(st);  // a rename keeps the inode, its size and its modification time
}

Result<fileData> decodeFile(const Json& j) {
  fileData f;
  VF_TRY(fieldReader(j, "file")
             .Get("seeded", f.Seeded)
             .Get("scripts", f.Scripts)
             .Get("metrics", f.Metrics)
             .Get("settings", f.Settings)
             .Get("feeds", f.Feeds)
             .Get("commands", f.Commands)
             .Status());
  return f;
}

Json encodeFile(const fileData& f) {
  Json metrics = encode(f.Metrics);
  if (metrics.is_null()) metrics = Json::object();  // the series map is always an object
  return fieldWriter()
      .Put("seeded", f.Seeded)
      .Put("scripts", f.Scripts)
      .Put("metrics", metrics)
      .Put("settings", settingsForFile(f.Settings))
      .Put("feeds", f.Feeds)
      .PutOmitEmpty("commands", f.Commands)
      .Done();
}

template <class T>
void replaceOrAppend(std::vector<T>& list, const T& x) {
  for (T& e : list) {
    if (e.ID == x.ID) {
      e = x;
      return;
    }
  }
  list.push_back(x);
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

}  // namespace

Json Table::toJson() const {
  return fieldWriter().Put("columns", Columns).Put("rows", Rows).PutOmitEmpty("metric", Metric).Done();
}

Result<Table> Table::fromJson(const Json& j) {
  Table t;
  VF_TRY(fieldReader(j, "Table").Get("columns", t.Columns).Get("rows", t.Rows).Get("metric", t.Metric).Status());
  return t;
}

Json Script::toJson() const {
  return fieldWriter()
      .Put("id", ID)
      .Put("name", Name)
      .Put("source", Source)
      .Put("home", Home)
      .PutOmitEmpty("origin", Origin)
      .PutOmitEmpty("communityID", CommunityID)
      .PutOmitEmpty("position", Position)
      .PutOmitEmpty("size", Size)
      .PutOmitEmpty("kind", Kind)
      .Put("table", Table)
      .Done();
}

Result<Script> Script::fromJson(const Json& j) {
  Script s;
  VF_TRY(fieldReader(j, "Script")
             .Get("id", s.ID)
             .Get("name", s.Name)
             .Get("source", s.Source)
             .Get("home", s.Home)
             .Get("origin", s.Origin)
             .Get("communityID", s.CommunityID)
             .Get("position", s.Position)
             .Get("size", s.Size)
             .Get("kind", s.Kind)
             .Get("table", s.Table)
             .Status());
  return s;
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

Result<void> Store::Reload() {
  std::lock_guard lock(mu_);
  return reloadLocked();
}

Result<void> Store::reloadLocked() {
  auto raw = files::ReadFileWithID(path_);
  if (!raw && !Is(raw.error(), files::ErrNotExist)) return raw.error();
  fileData f;
  if (raw) {
    auto j = json::Parse(raw->data);
    if (!j) return Errorf("%s: %w", path_.string(), j.error());
    auto decoded = decodeFile(*j);
    if (!decoded) return Errorf("%s: %w", path_.string(), decoded.error());
    f = std::move(*decoded);
  }
  // Settings whose unit is empty were never initialised: the whole record
  // starts over from the defaults.
  if (f.Settings.WeightUnit.empty()) f.Settings = DefaultSettings();
  if (f.Settings.CardScale == 0) f.Settings.CardScale = 1;
  secrets_->Fill(f.Settings);
  f_ = std::move(f);
  seen_ = raw ? std::optional(raw->id) : std::nullopt;
  return Ok();
}

Result<void> Store::refreshLocked() {
  auto now = files::StatID(path_);
  // A file that is not there (yet or any more) has nothing to merge; the
  // content in memory is written back by this change.
  if (!now) {
    if (Is(now.error(), files::ErrNotExist)) return Ok();
    return now.error();
  }
  if (seen_ && *seen_ == *now) return Ok();
  return reloadLocked();
}

Result<void> Store::saveLocked() {
  // Secrets first: when one cannot be stored, data.json is not written.
  VF_TRY(secrets_->Sync(f_.Settings));
  seen_ = VF_TRY(writeDataFile(path_, json::DumpIndent(encodeFile(f_), 2)));
  return Ok();
}

template <class F>
Result<void> Store::change(F&& apply) {
  std::lock_guard lock(mu_);
  std::filesystem::path lockPath = path_;
  lockPath += ".lock";
  // Held over the re-read, the change and the write, so that they never
  // interleave with another store's, in this process or another. Best effort:
  // without the lock file (a read-only folder) nothing is locked, and the
  // write that follows reports the folder's error.
  auto fileLock = files::LockFile(lockPath, 0644);
  VF_TRY(refreshLocked());
  if (!apply(f_)) return Ok();
  return saveLocked();
}

Result<void> Store::Seed(const std::vector<store::Script>& scripts,
                         const std::map<std::string, store::Series>& metrics) {
  return change([&](fileData& f) {
    if (f.Seeded) return false;
    f.Seeded = true;
    f.Scripts = scripts;
    for (const auto& [name, points] : metrics) f.Metrics[name] = points;
    return true;
  });
}

std::vector<store::Script> Store::Scripts() {
  std::lock_guard lock(mu_);
  return f_.Scripts;
}

std::optional<store::Script> Store::Script(std::string_view id) {
  std::lock_guard lock(mu_);
  return findByID(f_.Scripts, id);
}

Result<void> Store::SaveScript(const store::Script& s) {
  return change([&](fileData& f) {
    replaceOrAppend(f.Scripts, s);
    return true;
  });
}

Result<void> Store::DeleteScript(std::string_view id) {
  return change([&](fileData& f) {
    removeAll(f.Scripts, id);
    return true;
  });
}

std::vector<feed::Source> Store::Feeds() {
  std::lock_guard lock(mu_);
  return f_.Feeds;
}

std::optional<feed::Source> Store::Feed(std::string_view id) {
  std::lock_guard lock(mu_);
  return findByID(f_.Feeds, id);
}

Result<void> Store::SaveFeed(const feed::Source& src) {
  return change([&](fileData& f) {
    replaceOrAppend(f.Feeds, src);
    return true;
  });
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

Result<void> Store::SaveCommand(const cmdrun::Spec& c) {
  return change([&](fileData& f) {
    replaceOrAppend(f.Commands, c.Clone());
    return true;
  });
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

store::Settings Store::Settings() {
  std::lock_guard lock(mu_);
  return f_.Settings;
}

Result<void> Store::SetSettings(const store::Settings& s) {
  return change([&](fileData& f) {
    f.Settings = s;
    return true;
  });
}

}  // namespace vf::store

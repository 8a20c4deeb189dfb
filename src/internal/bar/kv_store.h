#pragma once
// A component's key-value store, kept in storage.json: at most 256 keys and
// 1 MiB of keys and values. Thread-safe; like the cookie jar it re-reads the
// file when another writer replaced it before it answers or changes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/files.h"

namespace vf::bar {

inline constexpr size_t KVMaxKeys = 256;
inline constexpr size_t KVMaxBytes = 1 << 20;

class KVStore {
 public:
  // Binds to path ("" = memory only) and loads it; a load error makes no store.
  static Result<std::unique_ptr<KVStore>> New(std::string path);
  KVStore(const KVStore&) = delete;
  KVStore& operator=(const KVStore&) = delete;

  Result<void> Reload();
  std::optional<std::string> Get(const std::string& key);
  // A refused Set changes nothing, in memory or on disk.
  Result<void> Set(const std::string& key, const std::string& value);
  Result<void> Delete(const std::string& key);
  Result<void> Clear();
  std::vector<std::string> Keys();
  std::map<std::string, std::string> All();
  size_t Count();
  std::unique_ptr<KVStore> CloneInMemory();
  // From now on a change reaches the file only while held() says its holder
  // still holds the id; else it fails with ErrHolderGone. Set before use.
  void GuardWrites(std::function<bool()> held) { held_ = std::move(held); }

 private:
  explicit KVStore(std::string path) : path_(std::move(path)) {}
  void syncWithDisk();
  Result<void> reloadFile();
  Result<void> saveLocked();

  const std::string path_;
  std::shared_mutex mu_;  // guards data_ and diskID_
  std::map<std::string, std::string> data_;
  std::optional<files::FileID> diskID_;
  std::function<bool()> held_;
};

}  // namespace vf::bar

/*
 * Answers key-value calls from a map in memory that mirrors one JSON file. Reads and changes call
 * syncWithDisk, which reloads the map when the file's id differs from the one last seen, and then
 * take mu_, shared to read and exclusive to change. Changes are stored by saveLocked, which writes
 * the whole map and records the new file id. An empty path turns loading, syncing and saving off.
 */
#include "internal/bar/kv_store.h"

#include <algorithm>
#include <mutex>

#include "internal/bar/bar_internal.h"
#include "internal/base/format.h"
#include "internal/base/json.h"

namespace vf::bar {

Result<std::unique_ptr<KVStore>> KVStore::New(std::string path) {
  std::unique_ptr<KVStore> s(new KVStore(std::move(path)));
  VF_TRY(s->Reload());
  return s;
}

Result<void> KVStore::Reload() { return reloadFile(); }

// Parses into a local map before locking, so a file that fails to read or decode leaves data_ and
// diskID_ as they were.
Result<void> KVStore::reloadFile() {
  if (path_.empty()) return Ok();
  StateFile f = VF_TRY(readStateFile(path_));
  std::map<std::string, std::string> loaded;
  if (!f.text.empty()) {
    Json j = VF_TRY(json::Parse(f.text));
    VF_TRY(json::WantObject(j, "Go value of type bar.storageFile"));
    if (const Json* items = j.is_object() ? json::Field(j, "items") : nullptr)
      VF_TRY(json::Decode(*items, loaded, "storageFile.items"));
  }
  std::unique_lock lock(mu_);
  data_ = std::move(loaded);
  diskID_ = f.id;
  return Ok();
}

// Copies the id and releases the shared lock first: reloadFile takes mu_ exclusively and would
// deadlock under it. When the reload fails, the previous map answers.
void KVStore::syncWithDisk() {
  if (path_.empty()) return;
  std::optional<files::FileID> known;
  {
    std::shared_lock lock(mu_);
    known = diskID_;
  }
  if (stateFileChanged(path_, known)) (void)reloadFile();
}

// The caller holds mu_ exclusively. Recording the id of this write keeps the next sync from taking
// it for another writer's.
Result<void> KVStore::saveLocked() {
  if (path_.empty()) return Ok();
  if (held_ && !held_()) return ErrHolderGone;
  Json items = Json::object();
  for (const auto& [k, v] : data_) items[k] = v;  // std::map: byte order
  Json doc = Json::object();
  doc["items"] = std::move(items);
  auto id = writeStateFile(path_, json::DumpIndent(doc) + "\n");
  if (!id) return id.error();
  diskID_ = *id;
  return Ok();
}

std::optional<std::string> KVStore::Get(const std::string& key) {
  syncWithDisk();
  std::shared_lock lock(mu_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

Result<void> KVStore::Set(const std::string& key, const std::string& value) {
  if (key.empty()) return Error("storage key cannot be empty");
  syncWithDisk();
  std::unique_lock lock(mu_);
  const bool present = data_.contains(key);
  if (!present && data_.size() >= KVMaxKeys)
    return Errorf("storage key limit (%d) reached", KVMaxKeys);
  // Counts the key with its new value alone: changing k from 123 to 1234 beside 10 bytes of other
  // entries totals 15, not 19.
  size_t total = key.size() + value.size();
  for (const auto& [k, v] : data_)
    if (k != key) total += k.size() + v.size();
  if (total > KVMaxBytes) return Errorf("storage byte limit (%d) exceeded", KVMaxBytes);
  data_[key] = value;
  return saveLocked();
}

Result<void> KVStore::Delete(const std::string& key) {
  syncWithDisk();
  std::unique_lock lock(mu_);
  if (data_.erase(key) == 0) return Ok();
  return saveLocked();
}

Result<void> KVStore::Clear() {
  syncWithDisk();
  std::unique_lock lock(mu_);
  data_.clear();
  return saveLocked();
}

std::vector<std::string> KVStore::Keys() {
  syncWithDisk();
  std::vector<std::string> keys;
  {
    std::shared_lock lock(mu_);
    for (const auto& [k, v] : data_) keys.push_back(k);
  }
  return keys;  // already in byte order
}

std::map<std::string, std::string> KVStore::All() {
  syncWithDisk();
  std::shared_lock lock(mu_);
  return data_;
}

size_t KVStore::Count() {
  syncWithDisk();
  std::shared_lock lock(mu_);
  return data_.size();
}

std::unique_ptr<KVStore> KVStore::CloneInMemory() {
  std::unique_ptr<KVStore> out(new KVStore(""));
  // All() syncs and returns a copy; the empty path keeps changes to the clone off the disk.
  out->data_ = All();
  return out;
}

}  // namespace vf::bar

/*
 * Keeps credential records as plain JSON and their secrets as one sealed blob, both replaced whole
 * on each write. A secret operation reads and decrypts the entire vault file into a map; a change
 * edits that map, seals it again and writes it back, so no secrets are cached between calls. The
 * key is cached: ensureKeyLocked fetches it on first need, or makes and stores one. Callers take
 * LockFiles first and pass it in, then each operation takes mu_; the helpers named Locked expect
 * mu_ to be held. Loads and saves note the file's ID, which ChangedOnDisk compares with the disk.
 */
#include "internal/cred/vault.h"

#include <system_error>

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/cred/cred_internal.h"

namespace vf::cred {

namespace {

constexpr std::string_view keyName = "cred-vault-key";
constexpr std::string_view keyFileName = ".cred-master.key";
constexpr std::string_view vaultMagic = "VFVAULT1";
// A stored key of any other length is treated as no key at all.
constexpr size_t keySize = 32;
constexpr size_t nonceSize = 12;
// The 8 is the length of vaultMagic, so the sealed text begins at byte 20. A magic of another
// length needs this changed with it.
constexpr size_t headerSize = 8 + nonceSize;

}  // namespace

// Returns the ID of the file just written, so that a save can remember it as seen. A bare file
// name has no parent path, hence the check.
Result<files::FileID> writeAtomicFile(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  if (path.has_parent_path()) VF_TRY(files::MkdirAll(path.parent_path(), 0700));
  return files::WriteFileAtomicID(path, data, mode);
}

// ---- MemoryBackend ----

Result<void> MemoryBackend::Delete(std::string_view name) {
  std::unique_lock lock(mu_);
  // A name that is not there counts as deleted.
  if (auto it = data_.find(name); it != data_.end()) data_.erase(it);
  return Ok();
}

// Readers share the lock; the value is copied out while it is held.
Result<std::string> MemoryBackend::Get(std::string_view name) {
  std::shared_lock lock(mu_);
  auto it = data_.find(name);
  if (it == data_.end()) return ErrSecretNotFound;
  return it->second;
}

Result<void> MemoryBackend::Set(std::string_view name, std::string_view value) {
  std::unique_lock lock(mu_);
  data_.insert_or_assign(std::string(name), std::string(value));
  return Ok();
}

// ---- FileKeyBackend ----

Result<void> FileKeyBackend::Delete(std::string_view) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  // Removing a file that does not exist sets no error code, so deleting an absent key succeeds.
  std::filesystem::remove(path_, ec);
  if (ec) return Errorf("remove %s: %s", path_.string(), ec.message());
  return Ok();
}

Result<std::string> FileKeyBackend::Get(std::string_view) {
  std::lock_guard lock(mu_);
  auto data = files::ReadFile(path_);
  if (!data) {
    if (Is(data.error(), files::ErrNotExist)) return ErrSecretNotFound;
    return data.error();
  }
  // Reported as absent, a key of the wrong length leads ensureKeyLocked to make a new one and
  // write it over this file.
  if (data->size() != keySize) return ErrSecretNotFound;
  return std::move(*data);
}

Result<void> FileKeyBackend::Set(std::string_view, std::string_view value) {
  std::lock_guard lock(mu_);
  VF_TRY(writeAtomicFile(path_, value, 0600));
  return Ok();
}

// ---- Vault ----

Vault::Vault(std::filesystem::path dataDir, std::shared_ptr<SecretBackend> backend, bool readOnly)
    : metaPath_(dataDir / "credentials.json"),
      vaultPath_(dataDir / "credentials.vault"),
      lockPath_(dataDir / "credentials.lock"),
      backend_(std::move(backend)),
      fallback_(std::make_shared<FileKeyBackend>(dataDir / keyFileName)),
      readOnly_(readOnly) {
  // With both pointers on one object, the key file is used and named whether or not usingFallbk_
  // is set.
  if (!backend_) backend_ = fallback_;
}

Result<std::unique_ptr<Vault>> Vault::NewVault(const std::filesystem::path& dataDir,
                                               std::shared_ptr<SecretBackend> backend) {
  if (dataDir.empty()) return Error("cred: dataDir is required");
  VF_TRY(files::MkdirAll(dataDir, 0700));
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<Vault>(new Vault(dataDir, std::move(backend)));
}

std::unique_ptr<Vault> Vault::ReadOnly(const std::filesystem::path& dataDir, std::shared_ptr<SecretBackend> backend) {
  return std::unique_ptr<Vault>(new Vault(dataDir, std::move(backend), true));
}

std::string Vault::BackendName() {
  std::lock_guard lock(mu_);
  // Before the key is first needed, ask the store once whether it works at
  // all, so the name shown does not change at the first save. Nothing is
  // written: a key is made only when a secret is.
  // A read-only vault asks for no key: the key file names the store that
  // keeps it once the vault moved there.
  if (readOnly_) return files::Exists(metaPath_.parent_path() / keyFileName) ? fallback_->Name() : backend_->Name();
  // A usable key found here is cached, which spares ensureKeyLocked the same question. Other
  // errors are dropped, as the operation that needs the key will meet and report them.
  if (key_.empty() && !usingFallbk_ && !probed_) {
    probed_ = true;
    auto got = backend_->Get(keyName);
    if (!got && Is(got.error(), ErrUnsupportedOperation)) usingFallbk_ = true;
    else if (got && got->size() == keySize) key_ = std::move(*got);
  }
  if (usingFallbk_) return std::string(fallback_->Name());
  return backend_->Name();
}

Vault::FilesLock Vault::LockFiles() {
  // mu_ is not taken here: this call may wait for another process, and the files lock comes before
  // mu_ in the lock order.
  auto held = readOnly_ ? files::LockFileShared(lockPath_) : files::LockFile(lockPath_, 0600);
  return FilesLock(held ? std::optional(std::move(*held)) : std::nullopt);
}

Result<bool> Vault::ChangedOnDisk(const FilesLock&) {
  std::lock_guard lock(mu_);
  for (const auto& [path, seen] : {std::pair{&metaPath_, &metaSeen_}, std::pair{&vaultPath_, &vaultSeen_}}) {
    auto now = files::StatID(*path);
    if (!now && !Is(now.error(), files::ErrNotExist)) return now.error();
    // An absent file is nullopt on both sides, so one that was missing and still is counts as
    // unchanged. One that exists but was never loaded counts as changed.
    if ((now ? std::optional(*now) : std::nullopt) != *seen) return true;
  }
  return false;
}

Result<std::vector<Record>> Vault::LoadRecords() {
  std::lock_guard lock(mu_);
  auto data = files::ReadFileWithID(metaPath_);
  if (!data) {
    if (!Is(data.error(), files::ErrNotExist)) return data.error();
    metaSeen_.reset();
    return std::vector<Record>{};
  }
  std::vector<Record> out;
  // Only zero bytes mean no records; a file of blanks goes to the parser and fails.
  if (!data->data.empty()) {
    Json j = VF_TRY(json::Parse(data->data));
    if (!j.is_array()) {
      return Errorf("json: cannot unmarshal %s into credential records", std::string(j.type_name()));
    }
    out.reserve(j.size());
    for (const auto& e : j) out.push_back(VF_TRY(Record::fromJson(e)));
  }
  // Set only after every record has parsed, so a failed load does not mark the file as seen.
  metaSeen_ = data->id;
  return out;
}

Result<void> Vault::SaveRecords(const FilesLock&, const std::vector<Record>& records) {
  std::lock_guard lock(mu_);
  if (readOnly_) return ErrReadOnlyVault;
  Json j = Json::array();
  for (const auto& r : records) j.push_back(r.toJson());
  // Remembering the new ID keeps the vault's own write from showing up as an outside change.
  metaSeen_ = VF_TRY(writeAtomicFile(metaPath_, json::DumpIndent(j, 2) + "\n", 0600));
  return Ok();
}

// Returns the cached key, else the stored one, else a new one that has been stored. Needs mu_ and,
// since it may create the key, the files lock.
Result<std::string> Vault::ensureKeyLocked() {
  if (key_.size() == keySize) return key_;
  if (readOnly_) return ErrReadOnlyVault;

  auto got = backend_->Get(keyName);
  if (!got && Is(got.error(), ErrUnsupportedOperation)) {
    usingFallbk_ = true;
    got = fallback_->Get(keyName);
  }
  // Only "not found" may lead to a new key. If a store that is merely failing did so, the new key
  // could replace the one the vault file is sealed with.
  if (!got && !Is(got.error(), ErrSecretNotFound)) {
    return Errorf("cred vault key get: %w", got.error());
  }
  if (got && got->size() == keySize) {
    key_ = std::move(*got);
    return key_;
  }

  std::string fresh = VF_TRY(crypto::RandomBytes(keySize));
  Result<void> stored = Ok();
  if (usingFallbk_) {
    stored = fallback_->Set(keyName, fresh);
  } else {
    stored = backend_->Set(keyName, fresh);
    // A store may answer reads yet refuse writes, so the move to the key file can also happen
    // here.
    if (!stored && Is(stored.error(), ErrUnsupportedOperation)) {
      usingFallbk_ = true;
      stored = fallback_->Set(keyName, fresh);
    }
  }
  if (!stored) return Errorf("cred vault key save: %w", stored.error());
  // Cached only once stored, so nothing is sealed with a key that the store did not accept.
  key_ = std::move(fresh);
  return key_;
}

Result<std::map<std::string, SecretPayload>> Vault::loadAllLocked() {
  auto data = files::ReadFileWithID(vaultPath_);
  if (!data) {
    if (!Is(data.error(), files::ErrNotExist)) return data.error();
    vaultSeen_.reset();
    return std::map<std::string, SecretPayload>{};
  }
  if (data->data.empty()) {
    vaultSeen_ = data->id;
    return std::map<std::string, SecretPayload>{};
  }
  // The key comes before the header checks, so even a file that then proves corrupt can cause a
  // first key to be made.
  std::string key = VF_TRY(ensureKeyLocked());
  std::string_view raw = data->data;
  // Exactly 20 bytes pass this check with an empty sealed part, which then fails to decrypt.
  if (raw.size() < headerSize) return Error("cred vault corrupt: file too short");
  if (raw.substr(0, vaultMagic.size()) != vaultMagic) return Error("cred vault corrupt: bad header");
  // Bytes 8 to 19 are the nonce; the rest is ciphertext with its tag.
  auto plain = crypto::OpenAESGCM(key, raw.substr(vaultMagic.size(), nonceSize), raw.substr(headerSize));
  if (!plain) return Errorf("cred vault decrypt: %w", plain.error());
  // The parser's own messages quote the text around a fault, which here is
  // secret; the error says only what went wrong.
  const Error notPayloads("json: decrypted vault is not an object of secret payloads");
  auto j = json::Parse(*plain);
  if (!j || !j->is_object()) return Errorf("cred vault decode: %w", notPayloads);
  std::map<std::string, SecretPayload> out;
  for (const auto& [id, v] : j->items()) {
    auto p = SecretPayload::fromJson(v);
    if (!p) return Errorf("cred vault decode: %w", notPayloads);
    out.emplace(id, std::move(*p));
  }
  vaultSeen_ = data->id;
  return out;
}

Result<void> Vault::saveAllLocked(const std::map<std::string, SecretPayload>& secrets) {
  if (readOnly_) return ErrReadOnlyVault;
  VF_TRY(files::MkdirAll(vaultPath_.parent_path(), 0700));
  std::string key = VF_TRY(ensureKeyLocked());
  Json j = Json::object();
  for (const auto& [id, p] : secrets) j[id] = p.toJson();  // std::map: ids in sorted order
  // AES-GCM loses its protection when a nonce repeats under one key, so each save draws a new one.
  std::string nonce = VF_TRY(crypto::RandomBytes(nonceSize));
  std::string sealed = VF_TRY(crypto::SealAESGCM(key, nonce, json::Dump(j)));
  std::string out;
  out.reserve(headerSize + sealed.size());
  out.append(vaultMagic).append(nonce).append(sealed);
  vaultSeen_ = VF_TRY(writeAtomicFile(vaultPath_, out, 0600));
  return Ok();
}

// The secret operations take the files lock because any of them may make the
// first key: two vaults that each made one would lock each other out.
Result<std::map<std::string, SecretPayload>> Vault::LoadAllSecrets(const FilesLock&) {
  std::lock_guard lock(mu_);
  return loadAllLocked();
}

Result<std::pair<SecretPayload, bool>> Vault::GetSecret(const FilesLock&, std::string_view id) {
  std::lock_guard lock(mu_);
  auto all = VF_TRY(loadAllLocked());
  auto it = all.find(std::string(id));
  if (it == all.end()) return std::pair<SecretPayload, bool>{SecretPayload{}, false};
  return std::pair<SecretPayload, bool>{std::move(it->second), true};
}

Result<void> Vault::SetSecret(const FilesLock&, std::string_view id, const SecretPayload& payload) {
  std::lock_guard lock(mu_);
  // Reading from disk first keeps secrets that another process added, and a failed load returns
  // before anything is written.
  auto all = VF_TRY(loadAllLocked());
  all.insert_or_assign(std::string(id), payload);
  return saveAllLocked(all);
}

Result<void> Vault::DeleteSecret(const FilesLock&, std::string_view id) {
  std::lock_guard lock(mu_);
  auto all = VF_TRY(loadAllLocked());
  auto it = all.find(std::string(id));
  if (it == all.end()) return Ok();
  all.erase(it);
  return saveAllLocked(all);
}

}  // namespace vf::cred

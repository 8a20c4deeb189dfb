#pragma once
// The credential vault: the records file (credentials.json, public state) and
// the vault file (credentials.vault, every secret under AES-256-GCM with one
// random 32-byte key). A SecretBackend keeps the key; when the chosen backend
// reports ErrUnsupportedOperation the vault moves to the key file
// .cred-master.key beside the vault for the rest of its life.
//
// Files are written whole through a temporary file and a rename, mode 0600,
// in folders of mode 0700. Between processes there is no lock: of two
// writers the later rename wins, and a reader sees one whole file or the other.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/cred/cred.h"

namespace vf::cred {

// Keeps byte values under names. Get fails with ErrSecretNotFound when the
// name holds nothing, and with ErrUnsupportedOperation (or an error wrapping
// it) when the store cannot be used on this system. Implementations are
// thread-safe and never call back into the vault.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual Result<void> Delete(std::string_view name) = 0;
  virtual Result<std::string> Get(std::string_view name) = 0;
  virtual std::string Name() const = 0;
  virtual Result<void> Set(std::string_view name, std::string_view value) = 0;
};

// Keeps values for the life of the process only ("memory").
class MemoryBackend : public SecretBackend {
 public:
  MemoryBackend() = default;
  Result<void> Delete(std::string_view name) override;
  Result<std::string> Get(std::string_view name) override;
  std::string Name() const override { return "memory"; }
  Result<void> Set(std::string_view name, std::string_view value) override;

 private:
  mutable std::shared_mutex mu_;  // guards data_
  std::map<std::string, std::string, std::less<>> data_;
};

// Keeps exactly one value, the raw key, in a file of mode 0600
// ("file-encrypted"); the name is ignored. Content of any length but 32 bytes
// reads as absent.
class FileKeyBackend : public SecretBackend {
 public:
  explicit FileKeyBackend(std::filesystem::path path) : path_(std::move(path)) {}
  Result<void> Delete(std::string_view name) override;
  Result<std::string> Get(std::string_view name) override;
  std::string Name() const override { return "file-encrypted"; }
  Result<void> Set(std::string_view name, std::string_view value) override;

 private:
  std::filesystem::path path_;
  std::mutex mu_;  // serialises every operation on the file
};

// Every public operation runs under the vault's own lock, which is taken after
// the manager's and before a backend's. Blocking: reads and writes whole
// files and may wait for the backend.
class Vault {
 public:
  // Creates the data folder (0700); reads no file and touches no backend.
  // Without a backend the key file serves. Fails with "cred: dataDir is required".
  static Result<std::unique_ptr<Vault>> NewVault(const std::filesystem::path& dataDir,
                                                 std::shared_ptr<SecretBackend> backend);
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // "file-encrypted" once the vault has moved to the key file, else the backend's name.
  std::string BackendName();

  // Missing or empty file: no records.
  Result<std::vector<Record>> LoadRecords();
  Result<void> SaveRecords(const std::vector<Record>& records);

  // Missing or empty vault file: no secrets (and no key is asked for).
  Result<std::map<std::string, SecretPayload>> LoadAllSecrets();
  // The payload and whether the id has one.
  Result<std::pair<SecretPayload, bool>> GetSecret(std::string_view id);
  // A vault file that cannot be read or decrypted is never replaced.
  Result<void> SetSecret(std::string_view id, const SecretPayload& payload);
  // Removing an id without a payload succeeds and writes nothing.
  Result<void> DeleteSecret(std::string_view id);

 private:
  Vault(std::filesystem::path dataDir, std::shared_ptr<SecretBackend> backend);

  Result<std::string> ensureKeyLocked();
  Result<std::map<std::string, SecretPayload>> loadAllLocked();
  Result<void> saveAllLocked(const std::map<std::string, SecretPayload>& secrets);

  std::mutex mu_;  // serialises every operation; guards usingFallbk_ and key_
  std::filesystem::path metaPath_;
  std::filesystem::path vaultPath_;
  std::shared_ptr<SecretBackend> backend_;
  std::shared_ptr<FileKeyBackend> fallback_;
  bool usingFallbk_ = false;
  std::string key_;
};

}  // namespace vf::cred

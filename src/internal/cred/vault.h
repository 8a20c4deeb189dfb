#pragma once
// The credential vault: the records file (credentials.json, public state) and
// the vault file (credentials.vault, every secret under AES-256-GCM with one
// random 32-byte key). A SecretBackend keeps the key; when the chosen backend
// reports ErrUnsupportedOperation the vault moves to the key file
// .cred-master.key beside the vault for the rest of its life.
//
// Files are written whole through a temporary file and a rename, mode 0600,
// in folders of mode 0700, so a reader sees one whole file or the other. The
// app and the --mcp-stdio process share the files: every change of them, and
// the making of the first key, happens under one lock on credentials.lock
// (see LockFiles), which the operations that may write take as a parameter.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/files.h"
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
// the files lock and the manager's and before a backend's. Blocking: reads
// and writes whole files and may wait for the backend.
class Vault {
 public:
  // Proof that the caller holds the lock of the credential files; see LockFiles.
  class FilesLock {
   public:
    FilesLock(FilesLock&&) = default;
    FilesLock& operator=(FilesLock&&) = default;

   private:
    friend class Vault;
    explicit FilesLock(std::optional<files::FileLock> held) : held_(std::move(held)) {}
    std::optional<files::FileLock> held_;  // none: the lock file could not be opened
  };

  // Creates the data folder (0700); reads no file and touches no backend.
  // Without a backend the key file serves. Fails with "cred: dataDir is required".
  static Result<std::unique_ptr<Vault>> NewVault(const std::filesystem::path& dataDir,
                                                 std::shared_ptr<SecretBackend> backend);
  // A vault that reads records only: it makes no folder, lock file or key,
  // never asks the backend for the key (reading a secret fails with
  // ErrReadOnlyVault), its lock is a shared one on the lock file when there
  // is one, and every write fails with ErrReadOnlyVault.
  static std::unique_ptr<Vault> ReadOnly(const std::filesystem::path& dataDir, std::shared_ptr<SecretBackend> backend);
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // "file-encrypted" once the vault has moved to the key file, else the backend's name.
  std::string BackendName();

  // Takes the lock that the credential files and the vault key change under:
  // an exclusive lock on credentials.lock (0600) in the data folder, which
  // vaults over one folder, in this process or another, hold one at a time.
  // Blocks until the holder lets go; the caller must not hold it already nor
  // hold the vault's lock. Best effort: when the lock file cannot be opened
  // nothing is locked, and a write that follows reports the folder's error.
  FilesLock LockFiles();
  // Whether the records file or the vault file is another file now (written,
  // replaced, edited or removed) than the one this vault last read or wrote.
  // Fails with the stat error of a file that is there.
  Result<bool> ChangedOnDisk(const FilesLock& held);

  // Missing or empty file: no records.
  Result<std::vector<Record>> LoadRecords();
  Result<void> SaveRecords(const FilesLock& held, const std::vector<Record>& records);

  // Missing or empty vault file: no secrets (and no key is asked for).
  Result<std::map<std::string, SecretPayload>> LoadAllSecrets(const FilesLock& held);
  // The payload and whether the id has one.
  Result<std::pair<SecretPayload, bool>> GetSecret(const FilesLock& held, std::string_view id);
  // A vault file that cannot be read or decrypted is never replaced.
  Result<void> SetSecret(const FilesLock& held, std::string_view id, const SecretPayload& payload);
  // Removing an id without a payload succeeds and writes nothing.
  Result<void> DeleteSecret(const FilesLock& held, std::string_view id);

 private:
  Vault(std::filesystem::path dataDir, std::shared_ptr<SecretBackend> backend, bool readOnly = false);

  Result<std::string> ensureKeyLocked();
  Result<std::map<std::string, SecretPayload>> loadAllLocked();
  Result<void> saveAllLocked(const std::map<std::string, SecretPayload>& secrets);

  std::mutex mu_;  // serialises every operation; guards usingFallbk_, key_ and the seen files
  std::filesystem::path metaPath_;
  std::filesystem::path vaultPath_;
  std::filesystem::path lockPath_;
  std::optional<files::FileID> metaSeen_;   // the records file last read or written; none: absent
  std::optional<files::FileID> vaultSeen_;  // the same for the vault file
  std::shared_ptr<SecretBackend> backend_;
  std::shared_ptr<FileKeyBackend> fallback_;
  bool usingFallbk_ = false;
  const bool readOnly_;
  bool probed_ = false;  // the store was asked once whether it works
  std::string key_;
};

}  // namespace vf::cred

#pragma once
// The secret keeping of the settings.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/cred/vault.h"
#include "internal/store/settings.h"

namespace vf::store {

inline constexpr std::string_view secretToken = "settings.token";
inline constexpr std::string_view secretMCPKey = "settings.mcp.key";
inline constexpr std::string_view secretUsagePrefix = "settings.usage.";
inline constexpr std::string_view secretScriptVars = "settings.scriptVars";
inline constexpr std::string_view secretInstallKey = "settings.installKey";

// Turns the JSON of s into what data.json holds: the token and every key
// blank, password variables left out of "scriptVars".
void blankSecrets(Json& settings, const Settings& s);

// Keeps the secret-bearing settings in a secret backend, falling back for
// good to a 0600 file when the backend reports ErrUnsupportedOperation.
// Remembers what the backend is known to hold, so that a write touches only
// entries that changed and never deletes an entry it could not read.
// Not thread-safe: the store calls it under its lock.
class secretStore {
 public:
  // A read-only store reads the backend and never writes it.
  secretStore(std::shared_ptr<cred::SecretBackend> backend, std::filesystem::path fallbackFile,
              bool readOnly = false);

  // Fills the secret fields of s that data.json held blank from the backend
  // (one that cannot be read stays empty), then, unless read-only, moves
  // values that data.json held in the clear into the backend (a failure is
  // left to the next write).
  void Fill(Settings& s);
  // Stores every secret of s that differs from what the backend holds; an
  // emptied value deletes its entry. Fails with the first backend error, and
  // always when read-only.
  Result<void> Sync(const Settings& s);
  // This install's MAC key, made on first use (a read-only store keeps a
  // new one in memory only); a fresh one in memory when none can be kept.
  std::string InstallKey();

 private:
  Result<std::string> get(std::string_view name);
  Result<void> set(std::string_view name, std::string_view value);
  Result<void> del(std::string_view name);
  bool fallBack(const Error& err);

  Result<std::map<std::string, std::string>> readFallback();
  Result<void> writeFallback(const std::map<std::string, std::string>& all);

  std::shared_ptr<cred::SecretBackend> backend_;  // null: the file alone
  std::filesystem::path fallbackFile_;
  bool usingFallback_ = false;
  bool readOnly_ = false;
  std::map<std::string, std::string, std::less<>> known_;  // entry name to the value it holds ("" absent)
};

}  // namespace vf::store

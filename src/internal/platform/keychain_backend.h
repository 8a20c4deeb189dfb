#pragma once
// The app's secret backend over the system secret store (qtkeychain: the
// Secret Service on Linux). Entries live under "vellumfield.cred." followed by
// the name, in the store's entries of the service given at construction.
//
// THREAD SAFETY: any thread may call it once a QCoreApplication exists. The
// store's jobs are asynchronous and qtkeychain queues them on one process-wide
// executor, so every job of this process runs on one keychain thread with its
// own event loop; the caller blocks until the job ends (a store that asks the
// user to unlock it may take as long as the user does). The caller's thread
// never spins a nested event loop. Every use of qtkeychain in the process must
// go through this class, or the executor's thread would be another one.
//
// ERRORS: an absent entry is ErrSecretNotFound; no secret store on the session
// bus (no bus, or no Secret Service or KWallet registered or activatable) is
// ErrUnsupportedOperation, so the vault moves to its key file; anything else,
// a locked store or a refused prompt included, is "keychain: <reason>".

#include <string>
#include <string_view>

#include "internal/cred/vault.h"

namespace vf::platform {

class keychainBackend : public cred::SecretBackend {
 public:
  explicit keychainBackend(std::string service = "vellumfield") : service_(std::move(service)) {}
  keychainBackend(const keychainBackend&) = delete;
  keychainBackend& operator=(const keychainBackend&) = delete;

  Result<void> Delete(std::string_view name) override;
  Result<std::string> Get(std::string_view name) override;
  std::string Name() const override { return "keychain"; }
  Result<void> Set(std::string_view name, std::string_view value) override;

 private:
  std::string service_;
};

}  // namespace vf::platform

#include "internal/base/format.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

std::function<bool()> SettingsReadOnly(std::filesystem::path dataDir, std::shared_ptr<cred::SecretBackend> secrets) {
  return [dataDir = std::move(dataDir), secrets = std::move(secrets)] {
    // Asking writes nothing: a secret data.json holds in the clear stays there.
    auto st = store::Store::OpenReadOnly(dataDir, secrets);
    return !st || (*st)->Settings().MCP.ReadOnly;
  };
}

std::string maskValue(std::string_view v) {
  if (v.empty()) return "";
  if (v.size() <= 6) return "***";
  return format("%s…%s (%d chars)", v.substr(0, 2), v.substr(v.size() - 2), v.size());
}

}  // namespace vf::mcpsvc

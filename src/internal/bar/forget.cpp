#include "internal/bar/forget.h"

#include <filesystem>
#include <system_error>

#include "internal/bar/bar.h"
#include "internal/cred/manager.h"
#include "internal/store/store.h"

namespace vf::bar {

Result<void> ForgetScript(store::Store& st, cred::Manager* creds, std::string_view dataDir, std::string_view id) {
  if (creds) VF_TRY(creds->Disown(id));
  VF_TRY(st.ForgetScript(id));
  // The id's whole folder: the state of every holder it had.
  if (const std::string dir = ComponentDataDir(dataDir, id, ""); !dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // a folder left behind is not reported
  }
  return Ok();
}

}  // namespace vf::bar

#pragma once
// The end of a script or component: every delete path (pages, menu manager,
// agent tools, a plugin folder removed on disk) goes through ForgetScript, so
// that whatever is later stored under the same id starts with nothing.

#include <string_view>

#include "internal/base/error.h"

namespace vf::cred {
class Manager;
}
namespace vf::store {
class Store;
}

namespace vf::bar {

// Forgets everything the stored id held: its credentials become ownerless
// (records and secrets stay; a later declarer shares them only with the
// user's approval), the store drops the script with every setting kept for
// the id (Store::ForgetScript), and its folder under dataDir (cookie jar,
// storage) goes. creds may be null (no vault). A live instance of the id is
// the caller's to close first: it writes its folder while it runs. A failed
// disowning stops the deletion before anything else goes. Blocking.
Result<void> ForgetScript(store::Store& st, cred::Manager* creds, std::string_view dataDir, std::string_view id);

}  // namespace vf::bar

#pragma once
// The plugins folder mirrored into the store: every readable plugin becomes
// the script "plugin-<id>" of origin "plugin", and stored plugin scripts
// whose folder no longer reads are removed. The folders are the only
// source; the stored copies are rebuilt from them and never written back.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/store/store.h"

namespace vf {

// What a sync changed, for the application to follow up (forget has done
// the deleted ids): drop the runs of every saved id, put new tray plugins in
// the menu bar, point icon lookups at iconDirs (emptying the icon cache) and
// show note in the settings.
struct pluginSync {
  std::vector<std::string> saved;      // script ids written because they were new or differed
  std::vector<std::string> toMenuBar;  // new script ids whose manifest asks for the menu bar
  std::vector<std::string> deleted;    // plugin script ids no longer produced by a folder
  std::vector<std::filesystem::path> iconDirs;
  std::string note;  // "" or "有插件没能加载：" and the failures
};

// Reads the plugins folder and brings the store in line with it; a stored
// plugin script without its folder goes through forget (app::forgetScript).
// A failed save or forget is passed over. Blocks on file I/O, the store and
// one compile per plugin; on the interface thread or before any window exists.
pluginSync syncPlugins(const Context& ctx, store::Store& st, const std::filesystem::path& dataDir,
                       const std::function<Result<void>(const std::string& id)>& forget);

// Watches the fingerprint of the plugins and icons folders: takes it when
// made, then again a moment after the system reports a change within them
// (every `every` where it reports none), and calls changed (on the
// watcher's own thread) when it differs from the last one. The application's changed posts a sync
// to the interface thread. dataChanged, when given, is called the same way
// after data.json was replaced, made or removed, by whichever store, and
// credentialsChanged after credentials.json or credentials.vault was.
// Destruction stops and joins the watcher.
class pluginWatcher {
 public:
  pluginWatcher(std::filesystem::path dataDir, std::function<void()> changed,
                std::chrono::milliseconds every = std::chrono::seconds(1), std::function<void()> dataChanged = {},
                std::function<void()> credentialsChanged = {});
  pluginWatcher(const pluginWatcher&) = delete;
  pluginWatcher& operator=(const pluginWatcher&) = delete;
  ~pluginWatcher();

 private:
  std::jthread thread_;
};

}  // namespace vf

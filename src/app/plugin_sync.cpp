#include "app/plugin_sync.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "internal/plugins/plugins.h"
#include "look/tr.h"

namespace vf {

pluginSync syncPlugins(const Context& ctx, store::Store& st, const std::filesystem::path& dataDir,
                       const std::function<Result<void>(const std::string& id)>& forget) {
  pluginSync out;
  plugins::Listing listing = plugins::List(ctx, dataDir);

  std::set<std::string> produced;
  for (const plugins::Plugin& p : listing.Plugins) {
    store::Script want;
    want.ID = "plugin-" + p.Manifest.ID;
    want.Name = p.Manifest.Name;
    want.Source = p.Source;
    want.Home = p.Manifest.Home;
    want.Origin = "plugin";
    want.Position = p.Manifest.Position;
    want.Size = p.Manifest.Size;
    produced.insert(want.ID);

    std::optional<store::Script> stored = st.Script(want.ID);
    if (stored && *stored == want) continue;
    if (!st.SaveScript(want)) continue;
    out.saved.push_back(want.ID);
    if (!stored && p.Manifest.Menubar) out.toMenuBar.push_back(want.ID);
  }

  for (const store::Script& s : st.Scripts()) {
    if (!s.ID.starts_with("plugin-") || produced.contains(s.ID)) continue;
    if (forget(s.ID)) out.deleted.push_back(s.ID);
  }

  out.iconDirs = plugins::IconDirs(dataDir);
  if (listing.Err) out.note = tr("有插件没能加载：") + listing.Err->Message();
  return out;
}

pluginWatcher::pluginWatcher(std::filesystem::path dataDir, std::function<void()> changed,
                             std::chrono::milliseconds every) {
  // The first fingerprint is taken here, so a change made right after the
  // watcher was made is never mistaken for the starting state.
  std::string first = plugins::Fingerprint(dataDir);
  thread_ = std::jthread([dataDir = std::move(dataDir), changed = std::move(changed), every,
                          last = std::move(first)](std::stop_token stop) mutable {
    std::mutex mu;  // only for the stop-aware wait
    std::condition_variable_any wake;
    while (true) {
      {
        std::unique_lock lock(mu);
        wake.wait_for(lock, stop, every, [] { return false; });  // wakes early on stop
        if (stop.stop_requested()) return;
      }
      std::string now = plugins::Fingerprint(dataDir);
      if (now == last) continue;
      last = std::move(now);
      changed();
    }
  });
}

pluginWatcher::~pluginWatcher() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vf

#include "app/plugin_sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

#include "internal/base/files.h"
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
    if (stored) want.Holder = stored->Holder;  // the same plugin keeps its holder
    if (stored && *stored == want) continue;
    if (!st.SaveScript(want)) continue;
    out.saved.push_back(want.ID);
    if (!stored && p.Manifest.Menubar) out.toMenuBar.push_back(want.ID);
  }

  // Only the folder's own copies go, and only once their folder is gone: a
  // plugin that failed to load (or a folder that could not be listed) is not
  // a plugin removed.
  std::set<std::string> unread;
  for (const std::string& name : listing.Unread) unread.insert("plugin-" + name);
  for (const store::Script& s : st.Scripts()) {
    if (!listing.Listed || !s.ID.starts_with("plugin-") || s.Origin != "plugin" || produced.contains(s.ID) ||
        unread.contains(s.ID))
      continue;
    if (forget(s.ID)) out.deleted.push_back(s.ID);
  }

  out.iconDirs = plugins::IconDirs(dataDir);
  if (listing.Err) out.note = tr("有插件没能加载：") + listing.Err->Message();
  return out;
}

namespace {

// The folders whose changes can change the fingerprint: the data folder
// (where the two are made) and every folder within plugins and icons.
std::vector<std::filesystem::path> watchedDirs(const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> out{dataDir};
  for (const char* top : {"plugins", "icons"}) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dataDir / top, ec)) continue;
    out.push_back(dataDir / top);
    for (std::filesystem::recursive_directory_iterator it(dataDir / top, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) out.push_back(it->path());
    }
  }
  return out;
}

// Watches what watchedDirs names (a watch added again is the same watch);
// returns the data folder's. In the data folder itself only the two folders
// and data.json (always replaced whole) count: its other files are written
// all the time.
int watchFolders(int notes, const std::filesystem::path& dataDir) {
  constexpr uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  const int top =
      ::inotify_add_watch(notes, dataDir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
  for (const std::filesystem::path& d : watchedDirs(dataDir))
    if (d != dataDir) (void)::inotify_add_watch(notes, d.c_str(), events);
  return top;
}

// Files of the data folder that other processes replace whole, looked at a
// moment after the first event: no settling, but a file that keeps changing
// (another process writing every 100 ms) must not hold its look off, so it
// comes by the deadline after the first event, which later events do not move.
struct watchedFiles {
  std::vector<std::filesystem::path> paths;
  std::function<void()> changed;
  std::vector<std::optional<files::FileID>> last;
  bool pending = false;
  std::chrono::steady_clock::time_point due{};

  std::vector<std::optional<files::FileID>> ids() const {
    std::vector<std::optional<files::FileID>> out;
    for (const std::filesystem::path& p : paths) {
      auto id = files::StatID(p);
      out.push_back(id ? std::optional(*id) : std::nullopt);
    }
    return out;
  }
  bool names(std::string_view name) const {
    return std::ranges::any_of(paths, [&](const std::filesystem::path& p) { return p.filename() == name; });
  }
  void compare() {
    pending = false;
    std::vector<std::optional<files::FileID>> now = ids();
    if (now == last) return;
    last = std::move(now);
    if (changed) changed();
  }
};

}  // namespace

pluginWatcher::pluginWatcher(std::filesystem::path dataDir, std::function<void()> changed,
                             std::chrono::milliseconds every, std::function<void()> dataChanged,
                             std::function<void()> credentialsChanged) {
  // The first fingerprint is taken here, so a change made right after the
  // watcher was made is never mistaken for the starting state.
  std::string first = plugins::Fingerprint(dataDir);
  std::vector<watchedFiles> watched{{.paths = {dataDir / "data.json"}, .changed = std::move(dataChanged)},
                                    {.paths = {dataDir / "credentials.json", dataDir / "credentials.vault"},
                                     .changed = std::move(credentialsChanged)}};
  for (watchedFiles& w : watched) w.last = w.ids();
  // The system tells of changes as they happen, so a board at rest never
  // walks the folders; without it the folders are looked at every `every`.
  // The watches are in place before this returns, as the fingerprint is.
  const int notes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const int stopper = notes < 0 ? -1 : ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const int top = notes < 0 ? -1 : watchFolders(notes, dataDir);
  thread_ = std::jthread([dataDir = std::move(dataDir), changed = std::move(changed), watched = std::move(watched),
                          every, notes, stopper, top, last = std::move(first)](std::stop_token stop) mutable {
    auto compare = [&] {
      std::string now = plugins::Fingerprint(dataDir);
      if (now == last) return;
      last = std::move(now);
      changed();
    };
    if (notes < 0 || stopper < 0) {
      if (notes >= 0) ::close(notes);
      std::mutex mu;  // only for the stop-aware wait
      std::condition_variable_any wake;
      while (true) {
        {
          std::unique_lock lock(mu);
          wake.wait_for(lock, stop, every, [] { return false; });  // wakes early on stop
          if (stop.stop_requested()) return;
        }
        compare();
        for (watchedFiles& w : watched) w.compare();
      }
    }
    std::stop_callback onStop(stop, [stopper] {
      const uint64_t one = 1;
      (void)!::write(stopper, &one, sizeof one);
    });
    // A fingerprint taken while a folder is still being copied in sees half
    // of it: the changes are let settle for a moment first.
    constexpr int settleMs = 150;
    constexpr auto fileDeadline = std::chrono::milliseconds(300);
    pollfd fds[2] = {{.fd = notes, .events = POLLIN, .revents = 0}, {.fd = stopper, .events = POLLIN, .revents = 0}};
    // A write of a watched file alone walks no folder.
    bool folders = false;
    while (!stop.stop_requested()) {
      const auto nowAt = std::chrono::steady_clock::now();
      int wait = folders ? settleMs : -1;
      for (const watchedFiles& w : watched) {
        if (!w.pending) continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.due - nowAt);
        const int ms = std::clamp(static_cast<int>(left.count()), 0, settleMs);
        wait = wait < 0 ? ms : std::min(wait, ms);
      }
      const int n = ::poll(fds, 2, wait);
      if (n < 0 && errno != EINTR) break;
      if (fds[1].revents) break;
      for (watchedFiles& w : watched) {
        if (w.pending && std::chrono::steady_clock::now() >= w.due) w.compare();
      }
      if (n > 0 && fds[0].revents) {
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(notes, buf, sizeof buf)) > 0;) {
          for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
            if (e->wd != top || name == "plugins" || name == "icons") {
              folders = true;
            } else {
              for (watchedFiles& w : watched) {
                if (w.pending || !w.names(name)) continue;
                w.pending = true;
                w.due = std::chrono::steady_clock::now() + fileDeadline;
              }
            }
            at += ssize_t(sizeof(inotify_event)) + e->len;
          }
        }
        continue;
      }
      if (n == 0 && folders) {
        folders = false;
        watchFolders(notes, dataDir);  // folders made since
        compare();
      }
    }
    ::close(notes);
    ::close(stopper);
  });
}

pluginWatcher::~pluginWatcher() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vf

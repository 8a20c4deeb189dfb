#include "app/plugin_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/grants.h"
#include "internal/base/files.h"
#include "internal/plugins/plugins.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Context bg = Context::Background();

const char* widget = R"(export function meta() { return {name: "Widget", version: "1"}; }
export function render() { return {big: "1"}; })";
const char* trayWidget = R"(export function meta() { return {name: "Tray", version: "1", menubar: true}; }
export function render() { return {big: "1"}; })";
const char* execWidget =
    R"(export function meta() { return {name: "Runner", version: "1", needs: ["exec"], commands: ["c"]}; }
export function render() { return {big: "1"}; })";

class PluginSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plugin_sync_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    st = Must(store::Store::Open(dir, nullptr));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A plugin folder written the way a person or an agent would, outside the program.
  void writePlugin(const std::filesystem::path& root, const std::string& id, const std::string& manifest,
                   std::string_view script) {
    Must(files::MkdirAll(root / id));
    Must(files::WriteFileAtomic(root / id / "plugin.json", manifest));
    Must(files::WriteFileAtomic(root / id / "script.js", script));
  }

  std::filesystem::path dir;
  std::unique_ptr<store::Store> st;
  // What the app's forgetScript does to the store.
  std::function<Result<void>(const std::string&)> forget = [this](const std::string& id) {
    return st->ForgetScript(id);
  };
};

TEST_F(PluginSyncTest, MirrorsTheFolders) {
  Must(st->SaveScript({.ID = "mine", .Name = "Mine", .Source = widget, .Origin = "user"}));
  Must(st->SaveScript({.ID = "plugin-gone", .Name = "Gone", .Source = widget, .Origin = "plugin"}));
  const auto plugins = dir / "plugins";
  writePlugin(plugins, "alpha", R"({"id": "alpha", "name": "Alpha", "home": true, "position": 2, "size": "wide"})",
              widget);
  writePlugin(plugins, "tray", R"({"id": "tray", "name": "", "menubar": true})", trayWidget);
  writePlugin(plugins, "broken", R"({"id": "broken"})", "export function meta( {");

  pluginSync s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.saved, ElementsAre("plugin-alpha", "plugin-tray"));
  EXPECT_THAT(s.toMenuBar, ElementsAre("plugin-tray"));
  EXPECT_THAT(s.deleted, ElementsAre("plugin-gone"));
  EXPECT_THAT(s.iconDirs,
              ElementsAre(plugins / "alpha/icons", plugins / "broken/icons", plugins / "tray/icons", dir / "icons"));
  EXPECT_EQ(s.note.rfind("有插件没能加载：broken：broken.js:1:", 0), 0u) << s.note;
  EXPECT_EQ(st->Script("plugin-alpha"), (store::Script{.ID = "plugin-alpha",
                                                       .Name = "Alpha",
                                                       .Source = widget,
                                                       .Home = true,
                                                       .Origin = "plugin",
                                                       .Position = 2,
                                                       .Size = "wide",
                                                       .Holder = st->Script("plugin-alpha")->Holder}));
  EXPECT_EQ(st->Script("plugin-tray")->Name, "Tray");
  EXPECT_TRUE(st->Script("mine"));

  // Unchanged folders write nothing; a stored copy changed by other means is put back.
  const std::string before = Must(files::ReadFile(dir / "data.json"));
  s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.saved, IsEmpty());
  EXPECT_EQ(Must(files::ReadFile(dir / "data.json")), before);
  store::Script edited = *st->Script("plugin-tray");
  edited.Home = true;
  Must(st->SaveScript(edited));
  s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.saved, ElementsAre("plugin-tray"));
  EXPECT_THAT(s.toMenuBar, IsEmpty());  // only when first installed
  EXPECT_FALSE(st->Script("plugin-tray")->Home);

  Must(plugins::Delete(dir, "alpha"));
  s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.deleted, ElementsAre("plugin-alpha"));
  EXPECT_FALSE(st->Script("plugin-alpha"));
}

TEST_F(PluginSyncTest, WatcherPicksUpCopiedFolders) {
  // The plugin is made elsewhere and copied in whole, as a user would.
  writePlugin(dir / "staging", "live", R"({"id": "live", "name": "Live", "home": true})", widget);
  std::atomic<int> syncs{0};
  pluginWatcher watcher(dir, [&] {
    syncPlugins(bg, *st, dir, forget);
    ++syncs;
  });
  // The watcher looks once a second; give it a few seconds on a busy machine.
  auto waitFor = [&](auto cond) {
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      if (cond()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return cond();
  };

  std::filesystem::create_directories(dir / "plugins");
  std::filesystem::copy(dir / "staging/live", dir / "plugins/live", std::filesystem::copy_options::recursive);
  ASSERT_TRUE(waitFor([&] { return st->Script("plugin-live").has_value(); }));

  std::filesystem::remove_all(dir / "plugins/live");
  EXPECT_TRUE(waitFor([&] { return !st->Script("plugin-live").has_value(); }));
  // The script goes inside the second sync, a moment before it is counted.
  EXPECT_TRUE(waitFor([&] { return syncs.load() >= 2; }));
}

// A start drops only the folder's own copy of a plugin whose folder is gone:
// an id an agent saved under "plugin-" is refused at the save, one stored by
// an older build stays with its state, and a plugin that fails to load (or a
// plugins folder that cannot be listed) keeps its copy.
TEST_F(PluginSyncTest, DropsOnlyTheCopiesOfRemovedFolders) {
  const Result<void> refused =
      st->SaveScript({.ID = "plugin-agent", .Name = "Agent", .Source = widget, .Origin = "user"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), store::ErrPluginID));
  EXPECT_NE(refused.error().Message().find("plugin-agent"), std::string::npos) << "the error names the id";
  EXPECT_FALSE(st->Script("plugin-agent"));

  // What an older build let an agent store.
  Must(st->SaveScript({.ID = "keep-me", .Name = "Kept", .Source = widget, .Origin = "user"}));
  std::string data = Must(files::ReadFile(dir / "data.json"));
  const size_t at = data.find("\"keep-me\"");
  ASSERT_NE(at, std::string::npos);
  data.replace(at, 9, "\"plugin-kept\"");
  Must(files::WriteFileAtomic(dir / "data.json", data));
  Must(st->Reload());
  ASSERT_TRUE(st->Script("plugin-kept"));

  const auto plugins = dir / "plugins";
  writePlugin(plugins, "flaky", R"({"id": "flaky", "name": "Flaky"})", widget);
  ASSERT_THAT(syncPlugins(bg, *st, dir, forget).saved, ElementsAre("plugin-flaky"));
  Must(files::WriteFileAtomic(plugins / "flaky" / "script.js", "export function meta( {"));  // broken mid-edit
  pluginSync s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.deleted, IsEmpty());
  EXPECT_TRUE(st->Script("plugin-flaky"));
  EXPECT_TRUE(st->Script("plugin-kept"));

  // A plugins folder that cannot be listed removes nothing either.
  std::filesystem::rename(plugins, dir / "plugins.away");
  Must(files::WriteFileAtomic(plugins, "not a folder"));
  s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.deleted, IsEmpty());
  EXPECT_TRUE(st->Script("plugin-flaky"));
  std::filesystem::remove(plugins);
  std::filesystem::rename(dir / "plugins.away", plugins);

  std::filesystem::remove_all(plugins / "flaky");
  s = syncPlugins(bg, *st, dir, forget);
  EXPECT_THAT(s.deleted, ElementsAre("plugin-flaky"));
  EXPECT_TRUE(st->Script("plugin-kept"));
}

// A store of another process replaces data.json whole, or it goes, and the
// credential files are replaced: the app hears of each, and other files of
// the data folder wake nothing.
TEST_F(PluginSyncTest, WatcherHearsOfDataFileChanges) {
  std::atomic<int> syncs{0}, changes{0}, creds{0};
  pluginWatcher watcher(dir, [&] { ++syncs; }, 1s, [&] { ++changes; }, [&] { ++creds; });
  auto waitFor = [&](auto cond) {
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      if (cond()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return cond();
  };
  auto other = Must(store::Store::Open(dir, nullptr));
  Must(other->SaveScript({.ID = "a", .Name = "A", .Source = widget}));
  ASSERT_TRUE(waitFor([&] { return changes.load() >= 1; }));
  Must(files::WriteFileAtomic(dir / "cookies.tmp", "not the data file"));
  std::filesystem::remove(dir / "data.json");
  ASSERT_TRUE(waitFor([&] { return changes.load() >= 2; }));
  EXPECT_EQ(creds.load(), 0);
  // The credential files the stdio server writes wake their own look.
  Must(files::WriteFileAtomic(dir / "credentials.json", "{}"));
  ASSERT_TRUE(waitFor([&] { return creds.load() >= 1; }));
  EXPECT_EQ(changes.load(), 2);
  EXPECT_EQ(syncs.load(), 0);
}

// Another process that keeps writing data.json (an agent appending rows)
// does not keep the app from looking: each look comes a moment after the
// first change since the last one, however many changes follow it.
TEST_F(PluginSyncTest, WatcherLooksAtABusyDataFileInTime) {
  std::atomic<int> changes{0};
  pluginWatcher watcher(dir, [] {}, 1s, [&] { ++changes; });
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::jthread writer([&] {
    auto other = Must(store::Store::Open(dir, nullptr));
    while (!stop) {
      (void)other->Append("rows", {.T = writes++, .V = 1});
    }
  });
  // Looked at twice while the writes go on, the writer never pausing.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (changes.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  const int seen = changes.load();
  stop = true;
  writer.join();
  EXPECT_GE(seen, 2) << writes.load() << " writes";
}

TEST_F(PluginSyncTest, ExecPluginRunsOnlyOnceGranted) {
  writePlugin(dir / "plugins", "runner", R"({"id": "runner", "name": "Runner"})", execWidget);
  syncPlugins(bg, *st, dir, forget);
  const store::Script s = *st->Script("plugin-runner");
  const engine::Meta meta = Must(plugins::CheckSource(bg, "runner.js", s.Source));
  store::Settings set = st->Settings();

  const std::vector<std::string> needs = needsOf(*st, &meta);
  const std::vector<std::string> missing = missingGrants(set, s, needs);
  ASSERT_THAT(missing, ElementsAre("exec"));
  EXPECT_EQ(errNeedsGrant(missing).Message(), "需要授权：运行本机程序。到「编辑」里这个脚本的说明处授权后才能运行。");

  setGrant(*st, set, s.ID, "exec", true);
  EXPECT_THAT(missingGrants(set, s, needs), IsEmpty());
  EXPECT_THAT(grantedList(set, s, needs), ElementsAre("exec"));
}

}  // namespace
}  // namespace vf

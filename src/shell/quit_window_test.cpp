// The real program under Xvfb quits, by the shortcut in either window and by
// the about tab's button: the process ends on its own with status 0, after
// its windows closed and stored what they keep (the settings window its
// place) and with the change made before still in data.json. Where to click
// comes from the same windows drawn headless over the same data folder.
//
// Needs Xvfb, xdotool and ImageMagick's import; skipped when one is missing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "app/drawn_test_fixture.h"
#include "internal/net/server.h"
#include "internal/ui/headless.h"
#include "shell/routes.h"
#include "shell/settings_window.h"
#include "shell/xvfb_fixture.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using namespace testing;

nlohmann::json jsonOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

using testing::centre;

// The visible window titled exactly title, if there is one.
std::optional<QString> windowNamed(const QProcessEnvironment& env, const QString& title) {
  const auto found = run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}, env);
  if (!found) return std::nullopt;
  const QStringList ids = found->split('\n', Qt::SkipEmptyParts);
  if (ids.isEmpty()) return std::nullopt;
  return ids.front().trimmed();
}

enum class quitBy { MainShortcut, SettingsShortcut, AboutButton };

class QuitWindow : public ::testing::TestWithParam<quitBy> {
 protected:
  void SetUp() override { ui::EnsureGuiApp(); }
  // Where key is in a window of size drawn headless over the data folder.
  std::optional<ui::Rect> rectIn(const std::string& key, ui::Size size,
                                 const std::function<void(ui::Frame&, app&)>& draw) {
    auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
    setLang("zh");
    a->settingsTab = "about";
    ui::Headless h({.size = size});
    ui::View v = [&](ui::Frame& f) { draw(f, *a); };
    h.Settle(v);
    return h.RectOf(key);
  }
  bool click(const QString& window, const ui::Point& p) {
    return run("xdotool", {"mousemove", "--window", window, QString::number(int(p.x)), QString::number(int(p.y)),
                           "click", "1"},
               env)
        .has_value();
  }
  bool key(const QString& window, const QString& keys) {
    return run("xdotool", {"key", "--window", window, keys}, env).has_value();
  }
  std::filesystem::path dir;
  QProcessEnvironment env;
};

TEST_P(QuitWindow, ProgramEndsWithItsDataKept) {
#ifndef VF_BINARY
  GTEST_SKIP() << "the program's path is not known to this build";
#else
  if (!haveTools()) GTEST_SKIP() << "Xvfb, xdotool or import is missing";
  if (!std::filesystem::exists(VF_BINARY)) GTEST_SKIP() << "build vellumfield first";
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  dir = data.path().toStdString();
  Xvfb x;
  ASSERT_TRUE(x.Start());
  env = x.Env();
  env.insert("VELLUMFIELD_DATA", data.path());
  env.insert("VELLUMFIELD_LANG", "zh");
  runningProgram program;
  ASSERT_TRUE(program.Start(VF_BINARY, env)) << "no window appeared";
  QProcess& prog = program.Process();
  const QString main = program.Window();
  ASSERT_TRUE(run("xdotool", {"windowmove", main, "0", "0", "windowsize", main, "1280", "800"}, env));
  ASSERT_TRUE(waitFor([&] { return frameDrawn(screenshot(env, "quit-window-board.png")); }, 60s));

  // a change that is stored at once: the sidebar collapses
  const auto toggle = rectIn("sidebar-toggle", {1280, 800}, [](ui::Frame& f, app& a) { view(f, a); });
  ASSERT_TRUE(toggle);
  ASSERT_TRUE(click(main, centre(*toggle)));
  ASSERT_TRUE(waitFor([&] { return jsonOf(dir / "data.json")["settings"].value("sidebarCollapsed", false); }, 60s));

  // the settings window is open while the program quits: it stores its place on closing
  ASSERT_TRUE(key(main, "ctrl+comma"));
  std::optional<QString> settings;
  ASSERT_TRUE(waitFor([&] { return (settings = windowNamed(env, "设置")).has_value(); }, 60s)) << "no settings window";
  QThread::msleep(500);
  ASSERT_FALSE(std::filesystem::exists(dir / "windows.json"));

  // The quit keys' results are not checked: the program may have closed the
  // window before xdotool sends the key's release, which it reports as a failure.
  switch (GetParam()) {
    case quitBy::MainShortcut: (void)key(main, "ctrl+q"); break;
    case quitBy::SettingsShortcut: (void)key(*settings, "ctrl+q"); break;
    case quitBy::AboutButton: {
      const ui::Size size{780, 640};
      const auto draw = [](ui::Frame& f, app& a) { settingsView(f, a); };
      const auto tab = rectIn("stab:about", size, draw), button = rectIn("quit", size, draw);
      ASSERT_TRUE(tab && button);
      ASSERT_TRUE(click(*settings, centre(*tab)));
      QThread::msleep(500);
      screenshot(env, "quit-window-about.png");
      ASSERT_TRUE(click(*settings, centre(*button)));
      break;
    }
  }
  const bool ended = prog.waitForFinished(15000);
  if (!ended) screenshot(env, "quit-window-still-running.png");
  ASSERT_TRUE(ended) << "the program is still running after quitting";
  EXPECT_EQ(prog.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(prog.exitCode(), 0) << prog.readAllStandardError().toStdString();
  EXPECT_TRUE(jsonOf(dir / "data.json")["settings"].value("sidebarCollapsed", false));
  const nlohmann::json places = jsonOf(dir / "windows.json");
  EXPECT_TRUE(places.is_object() && places.contains("settings")) << places.dump();
#endif
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWindow,
                         ::testing::Values(quitBy::MainShortcut, quitBy::SettingsShortcut, quitBy::AboutButton),
                         [](const ::testing::TestParamInfo<quitBy>& i) {
                           switch (i.param) {
                             case quitBy::MainShortcut: return "MainShortcut";
                             case quitBy::SettingsShortcut: return "SettingsShortcut";
                             default: return "AboutButton";
                           }
                         });

// Work that a quit must cut short, each kind holding for far longer than a
// quit may take: a command task's process, a fetch a server never answers,
// a fetch whose host name is never found (the name server drops the query)
// and a script's render that never returns.
enum class busyWith { Command, Fetch, Lookup, Script };

class QuitBusyWindow : public ::testing::TestWithParam<busyWith> {
 protected:
  void SetUp() override {
    auto s = std::make_unique<httplib::Server>();
    s->Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      ++held_;
      std::unique_lock lock(mu_);
      released_.wait(lock, [this] { return release_; });
      res.set_content(R"({"value": 1})", "application/json");
    });
    s->Get("/fast", [this](const httplib::Request&, httplib::Response& res) {
      ++fast_;
      res.set_content(R"({"value": 1})", "application/json");
    });
    server_ = Must(net::LoopbackServer::Start(std::move(s)));
  }
  void TearDown() override {
    {
      std::lock_guard lock(mu_);
      release_ = true;
    }
    released_.notify_all();
    server_.reset();
  }
  std::string url(const std::string& path) const { return server_->BaseURL() + path; }

  std::atomic<int> held_{0}, fast_{0};
  std::mutex mu_;  // guards release_
  std::condition_variable released_;
  bool release_ = false;
  std::unique_ptr<net::LoopbackServer> server_;
};

TEST_P(QuitBusyWindow, QuittingCutsRunningWorkShort) {
#ifndef VF_BINARY
  GTEST_SKIP() << "the program's path is not known to this build";
#else
  if (!haveTools()) GTEST_SKIP() << "Xvfb, xdotool or import is missing";
  if (!std::filesystem::exists(VF_BINARY)) GTEST_SKIP() << "build vellumfield first";
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const std::filesystem::path dir = data.path().toStdString();
  const std::filesystem::path started = dir / "work-started";
  std::function<bool()> busy;
  {
    auto a = Must(newApp(dir, {.secrets = std::make_shared<cred::MemoryBackend>()}));
    for (store::Script s : a->store->Scripts()) {
      s.Home = false;
      Must(a->store->SaveScript(s));
    }
    std::string source;
    switch (GetParam()) {
      case busyWith::Command: {
        store::Settings set = a->store->Settings();
        set.AllowExec = true;
        Must(a->store->SetSettings(set));
        // scheduled, so it runs as soon as the program starts
        Must(a->store->SaveCommand({.ID = "slow", .Name = "slow",
                                    .Command = "touch '" + started.string() + "'; sleep 100",
                                    .Every = 60, .Timeout = 120}));
        busy = [&] { return std::filesystem::exists(started); };
        break;
      }
      case busyWith::Fetch:
        source = "export function meta() { return {name: 'B', sources: {v: '" + url("/held") + "'}}; }\n"
                 "export function render(ctx) { return {big: '1'}; }\n";
        busy = [&] { return held_ > 0; };
        break;
      case busyWith::Lookup:
        source = "export function meta() { return {name: 'B', sources: {v: 'http://card.stalled.test/v'}}; }\n"
                 "export function render(ctx) { return {big: '1'}; }\n";
        busy = [&] { return std::filesystem::exists(started); };
        break;
      case busyWith::Script:
        source = "export function meta() { return {name: 'B', sources: {v: '" + url("/fast") + "'}}; }\n"
                 "export function render(ctx) { for (;;) {} }\n";
        busy = [&] { return fast_ > 0; };
        break;
    }
    if (!source.empty()) Must(a->store->SaveScript({.ID = "busy", .Name = "B", .Source = source, .Home = true,
                                                     .Origin = "user"}));
  }
  Xvfb x;
  ASSERT_TRUE(x.Start());
  QProcessEnvironment env = x.Env();
  env.insert("VELLUMFIELD_DATA", data.path());
  env.insert("VELLUMFIELD_LANG", "zh");
  if (GetParam() == busyWith::Lookup) {
#ifndef VF_STALLED_LOOKUP
    GTEST_SKIP() << "no stalled lookup library in this build";
#else
    env.insert("LD_PRELOAD", VF_STALLED_LOOKUP);
    env.insert("VF_STALLED_LOOKUP_MARK", QString::fromStdString(started.string()));
#endif
  }
  runningProgram program;
  ASSERT_TRUE(program.Start(VF_BINARY, env)) << "no window appeared";
  ASSERT_TRUE(run("xdotool", {"windowmove", program.Window(), "0", "0"}, env));
  ASSERT_TRUE(waitFor([&] { return frameDrawn(screenshot(env, "quit-busy-board.png")); }, 60s))
      << "the frame was not drawn";
  ASSERT_TRUE(waitFor(busy, 60s)) << "the work did not start";

  (void)run("xdotool", {"key", "--window", program.Window(), "ctrl+q"}, env);
  QElapsedTimer quit;
  quit.start();
  QProcess& prog = program.Process();
  const bool ended = prog.waitForFinished(60000);
  ASSERT_TRUE(ended) << "the program is still running after quitting";
  // The work holds for 100 s or more: a quit anywhere near this waited for it.
  EXPECT_LT(quit.elapsed(), 10000) << "the quit took " << quit.elapsed() << " ms";
  EXPECT_EQ(prog.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(prog.exitCode(), 0) << prog.readAllStandardError().toStdString();
  std::printf("quit in %lld ms\n", static_cast<long long>(quit.elapsed()));
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuitBusyWindow,
                         ::testing::Values(busyWith::Command, busyWith::Fetch, busyWith::Lookup, busyWith::Script),
                         [](const ::testing::TestParamInfo<busyWith>& i) {
                           switch (i.param) {
                             case busyWith::Command: return "Command";
                             case busyWith::Fetch: return "Fetch";
                             case busyWith::Lookup: return "Lookup";
                             default: return "Script";
                           }
                         });

}  // namespace
}  // namespace vf

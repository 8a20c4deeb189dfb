// The real program under Xvfb quits, by the shortcut in either window and by
// the about tab's button: the process ends on its own with status 0, after
// its windows closed and stored what they keep (the settings window its
// place) and with the change made before still in data.json. Where to click
// comes from the same windows drawn headless over the same data folder.
//
// Needs Xvfb, xdotool and ImageMagick's import; skipped when one is missing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/drawn_test_fixture.h"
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
  QThread::msleep(800);

  // a change that is stored at once: the sidebar collapses
  const auto toggle = rectIn("sidebar-toggle", {1280, 800}, [](ui::Frame& f, app& a) { view(f, a); });
  ASSERT_TRUE(toggle);
  ASSERT_TRUE(click(main, centre(*toggle)));
  ASSERT_TRUE(waitFor([&] { return jsonOf(dir / "data.json")["settings"].value("sidebarCollapsed", false); }, 10s));

  // the settings window is open while the program quits: it stores its place on closing
  ASSERT_TRUE(key(main, "ctrl+comma"));
  std::optional<QString> settings;
  ASSERT_TRUE(waitFor([&] { return (settings = windowNamed(env, "设置")).has_value(); }, 10s)) << "no settings window";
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

}  // namespace
}  // namespace vf

// The floating bar of the real program under Xvfb: two chips, a click opens
// a 300 x 340 panel, Escape closes it, and a drag stores the bar's place.
//
// Needs Xvfb, xdotool and ImageMagick's import; skipped when one is missing.
// Waiting on the X server and the program polls with short bounded sleeps:
// there is no clock to inject into another process.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/cred/vault.h"
#include "internal/store/store.h"
#include "shell/xvfb_fixture.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using namespace testing;

struct xWindow {
  QString id;
  int x = 0, y = 0, w = 0, h = 0;
};

// The visible windows of the program with the given size.
std::vector<xWindow> windowsOfSize(const QProcessEnvironment& env, int w, int h) {
  std::vector<xWindow> out;
  auto ids = run("xdotool", {"search", "--onlyvisible", "--name", "观澜台"}, env);
  if (!ids) return out;
  for (const QString& id : ids->split('\n', Qt::SkipEmptyParts)) {
    auto g = run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()}, env);
    if (!g) continue;
    xWindow win{.id = id.trimmed()};
    for (const QString& line : g->split('\n')) {
      if (line.startsWith("X=")) win.x = line.mid(2).toInt();
      if (line.startsWith("Y=")) win.y = line.mid(2).toInt();
      if (line.startsWith("WIDTH=")) win.w = line.mid(6).toInt();
      if (line.startsWith("HEIGHT=")) win.h = line.mid(7).toInt();
    }
    if (win.w == w && win.h == h) out.push_back(win);
  }
  return out;
}

std::optional<xWindow> theBar(const QProcessEnvironment& env) {
  auto ids = run("xdotool", {"search", "--onlyvisible", "--name", "观澜台"}, env);
  if (!ids) return std::nullopt;
  for (const QString& id : ids->split('\n', Qt::SkipEmptyParts)) {
    auto g = run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()}, env);
    if (g && g->contains("HEIGHT=38\n")) {
      xWindow win{.id = id.trimmed(), .h = 38};
      for (const QString& line : g->split('\n')) {
        if (line.startsWith("X=")) win.x = line.mid(2).toInt();
        if (line.startsWith("Y=")) win.y = line.mid(2).toInt();
        if (line.startsWith("WIDTH=")) win.w = line.mid(6).toInt();
      }
      return win;
    }
  }
  return std::nullopt;
}

Json savedSettings(const std::filesystem::path& dir) {
  auto text = files::ReadFile(dir / "data.json");
  if (!text) return Json::object();
  auto j = json::Parse(*text);
  return j && j->contains("settings") ? (*j)["settings"] : Json::object();
}

TEST(FloatingBarXvfb, ChipsFlyoutEscapeAndDrag) {
#ifndef VF_BINARY
  GTEST_SKIP() << "the program's path is not known to this build";
#else
  if (!haveTools()) GTEST_SKIP() << "Xvfb, xdotool or import is missing";
  if (!std::filesystem::exists(VF_BINARY)) GTEST_SKIP() << "build vellumfield first";
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const std::filesystem::path dir = data.path().toStdString();
  {
    // the built-in monitor pings 127.0.0.1; a widget script with a menu-bar title beside it
    auto st = Must(store::Store::Open(dir, std::make_shared<cred::MemoryBackend>()));
    Must(st->SaveScript({.ID = "mb-clock",
                         .Name = "mb-clock",
                         .Source = "export function meta() { return {name: 'Clock', menubar: true}; }\n"
                                   "export function render() { return {big: '12:00', title: 'Clock'}; }\n",
                         .Origin = "user"}));
    store::Settings set = st->Settings();
    set.MenuBar = {"mb-clock"};
    set.ScriptVars["vf-ping"]["host"] = "127.0.0.1";
    Must(st->SetSettings(set));
  }
  Xvfb x;
  ASSERT_TRUE(x.Start());
  auto env = x.Env();
  env.insert("VELLUMFIELD_DATA", data.path());
  env.insert("VELLUMFIELD_LANG", "zh");
  QProcess prog;
  prog.setProcessEnvironment(env);
  prog.start(VF_BINARY, {});
  ASSERT_TRUE(prog.waitForStarted(5000));

  std::optional<xWindow> bar;
  ASSERT_TRUE(waitFor([&] { return (bar = theBar(env)).has_value(); }, 20s)) << "no floating bar appeared";
  EXPECT_GT(bar->w, 176);  // two chips widen it past the empty bar
  QImage shot;
  ASSERT_TRUE(waitFor([&] {
    shot = screenshot(env, "floating-bar-xvfb.png");
    return !shot.isNull();
  }, 10s));

  // the first chip (components come first: the built-in monitor) opens its panel
  const int chipX = bar->x + 8 + 12 + 4 + 24, chipY = bar->y + 19;
  ASSERT_TRUE(run("xdotool", {"mousemove", QString::number(chipX), QString::number(chipY), "click", "1"}, env));
  std::vector<xWindow> flyouts;
  ASSERT_TRUE(waitFor([&] { return !(flyouts = windowsOfSize(env, 300, 340)).empty(); }, 10s))
      << "no 300 x 340 panel opened";
  screenshot(env, "floating-bar-xvfb-flyout.png");
  EXPECT_GE(flyouts.front().y, bar->y + 38);  // below the bar at the top of the screen

  ASSERT_TRUE(run("xdotool", {"key", "--window", flyouts.front().id, "Escape"}, env));
  EXPECT_TRUE(waitFor([&] { return windowsOfSize(env, 300, 340).empty(); }, 10s)) << "Escape left the panel open";

  // a drag by the grip stores the new place once, at the drop
  EXPECT_FALSE(savedSettings(dir).value("floatingBarHasXY", false));
  const int gx = bar->x + 14, gy = bar->y + 19;
  ASSERT_TRUE(run("xdotool", {"mousemove", QString::number(gx), QString::number(gy), "mousedown", "1"}, env));
  for (int step = 1; step <= 5; step++)
    run("xdotool", {"mousemove", QString::number(gx + 20 * step), QString::number(gy + 40 * step)}, env);
  EXPECT_FALSE(savedSettings(dir).value("floatingBarHasXY", false));  // nothing while dragging
  ASSERT_TRUE(run("xdotool", {"mouseup", "1"}, env));
  Json saved;
  EXPECT_TRUE(waitFor([&] {
    saved = savedSettings(dir);
    return saved.value("floatingBarHasXY", false);
  }, 10s)) << "the drop stored no place";
  EXPECT_EQ(saved.value("floatingBarX", 0), bar->x + 100);
  EXPECT_EQ(saved.value("floatingBarY", 0), bar->y + 200);

  prog.terminate();
  if (!prog.waitForFinished(5000)) prog.kill();
  prog.waitForFinished(3000);
#endif
}

}  // namespace
}  // namespace vf

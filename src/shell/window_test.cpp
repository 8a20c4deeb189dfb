// The real window under Xvfb: the program starts, shows its frame, and a
// click on a navigation entry changes the route; a text field in a real
// window takes Chinese text through input-method events.
//
// Needs Xvfb, xdotool and ImageMagick's import (tools/setup.sh installs
// them); skipped when one is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/drawn_test_fixture.h"
#include "shell/xvfb_fixture.h"
#include "internal/platform/window.h"
#include "internal/ui/ui.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using namespace testing;

TEST(Window, ProgramStartsAndNavigatesUnderXvfb) {
#ifndef VF_BINARY
  GTEST_SKIP() << "the program's path is not known to this build";
#else
  if (!haveTools()) GTEST_SKIP() << "Xvfb, xdotool or import is missing";
  if (!std::filesystem::exists(VF_BINARY)) GTEST_SKIP() << "build vellumfield first";
  Xvfb x;
  ASSERT_TRUE(x.Start());
  QTemporaryDir data;  // a fresh data folder: default skin, Home route
  ASSERT_TRUE(data.isValid());
  auto env = x.Env();
  env.insert("VELLUMFIELD_DATA", data.path());
  env.insert("VELLUMFIELD_LANG", "zh");  // the window title and labels below are the Chinese ones
  runningProgram prog;
  ASSERT_TRUE(prog.Start(VF_BINARY, env)) << "no window appeared";
  const QString wid = prog.Window();
  auto geometry = run("xdotool", {"getwindowgeometry", "--shell", wid}, env);
  ASSERT_TRUE(geometry);
  int wx = 0, wy = 0;
  for (const QString& line : geometry->split('\n')) {
    if (line.startsWith("X=")) wx = line.mid(2).toInt();
    if (line.startsWith("Y=")) wy = line.mid(2).toInt();
  }
  // sidebar rows: below the 44 px top bar and 8 px of padding, 32 px high, 3 apart
  const QPoint home(wx + 112, wy + 44 + 8 + 16), widgets(wx + 112, wy + 44 + 8 + 32 + 3 + 16);
  const QColor sidebar(0xEC, 0xEA, 0xE4);
  QImage before;
  ASSERT_TRUE(waitFor([&] {
    before = screenshot(env, "window-before.png");
    return !before.isNull() && near(before.pixelColor(widgets), sidebar) && !near(before.pixelColor(home), sidebar);
  }, 60s)) << "the frame was not drawn with Home selected";
  ASSERT_TRUE(run("xdotool", {"mousemove", QString::number(widgets.x()), QString::number(widgets.y()), "click", "1"}, env));
  QImage after;
  EXPECT_TRUE(waitFor([&] {
    after = screenshot(env, "window-after.png");
    return !after.isNull() && !near(after.pixelColor(widgets), sidebar) && near(after.pixelColor(home), sidebar);
  }, 60s)) << "the click did not move the selection to the Widgets entry";
#endif
}

TEST(Window, TextFieldTakesChineseThroughTheInputMethodUnderXvfb) {
  if (!haveTools()) GTEST_SKIP() << "Xvfb is missing";
  // A QApplication on the X server needs a process of its own: this test
  // binary already runs an offscreen GUI application. Run this binary again
  // with only the child test.
  Xvfb x;
  ASSERT_TRUE(x.Start());
  auto env = x.Env();
  env.insert("VF_WINDOW_CHILD", "1");
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("/proc/self/exe", {"--gtest_filter=WindowChild.*"});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(WindowChild, ImeInARealWindow) {
  if (!std::getenv("VF_WINDOW_CHILD")) GTEST_SKIP() << "runs in its own process";
  static int argc = 1;
  static char name[] = "window-child";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  std::string text;
  bool focused = false;
  platform::Window win({.title = "ime", .width = 400, .height = 200}, [&](ui::Frame& f) {
    ui::Column root(f, {.padding = 20, .background = ui::Color::Hex(0xFFFFFF)});
    auto r = ui::TextField(f, text, {.key = "name", .placeholder = "名称"});
    r.el.Width(300);
    focused = r.focused;
  });
  win.Show();
  QWidget* w = win.widget();
  ASSERT_TRUE(waitFor([&] {
    app.processEvents();
    return w->windowHandle() && w->windowHandle()->isExposed() && win.host().RectOfKey("name");
  }, 10s));
  w->activateWindow();
  w->setFocus();
  const ui::Rect r = *win.host().RectOfKey("name");
  const QPointF at(r.x + 10, r.y + r.h / 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  ASSERT_TRUE(waitFor([&] {
    app.processEvents();
    return focused && w->testAttribute(Qt::WA_InputMethodEnabled);
  }, 5s)) << "the field did not take the focus";
  EXPECT_TRUE(w->inputMethodQuery(Qt::ImEnabled).toBool());

  QInputMethodEvent preedit("ni hao", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 6, 1)});
  QApplication::sendEvent(w, &preedit);
  waitFor([&] { app.processEvents(); return false; }, 300ms);
  EXPECT_EQ(text, "");  // shown at the caret, not stored
  QInputMethodEvent commit;
  commit.setCommitString("你好");
  QApplication::sendEvent(w, &commit);
  EXPECT_TRUE(waitFor([&] {
    app.processEvents();
    return text == "你好";
  }, 5s)) << text;
  EXPECT_EQ(w->inputMethodQuery(Qt::ImSurroundingText).toString().toStdString(), "你好");
  EXPECT_GT(w->inputMethodQuery(Qt::ImCursorRectangle).toRectF().x(), r.x);
}

}  // namespace
}  // namespace vf

// Quitting with a main window that only hides on close: the quit handler runs
// before Qt asks the windows to close, so the window lets itself close and
// the event loop ends. Offscreen, in process.
#include "internal/platform/quit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "internal/platform/offscreen_app_test.h"
#include "internal/platform/window.h"

namespace vf::platform {
namespace {

TEST(Quit, EndsTheLoopPastAWindowThatRefusesToClose) {
  OffscreenApp offscreen;
  QApplication& app = *offscreen;
  Window win({.title = "main", .width = 300, .height = 200}, [](ui::Frame&) {});
  bool quitting = false;
  int quits = 0, refused = 0;
  win.OnCloseRequest([&] {
    if (quitting) return true;
    refused++;
    return false;
  });
  onQuit([&] {
    quitting = true;
    quits++;
  });
  win.Show();
  win.Close();  // before quitting a close only hides
  QTimer::singleShot(0, &app, [] { quitApp(); });
  bool timedOut = false;
  QTimer::singleShot(5000, &app, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(app.exec(), 0);
  EXPECT_FALSE(timedOut) << "the loop kept running after the quit";
  EXPECT_EQ(quits, 1);
  EXPECT_GE(refused, 1);
}

}  // namespace
}  // namespace vf::platform

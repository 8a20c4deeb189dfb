// When a window builds the frame something asked for: before the event loop
// waits again, in the same wake-up. Offscreen, in process.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include "internal/platform/offscreen_app_test.h"
#include "internal/platform/window.h"

namespace vf::platform {
namespace {

TEST(WindowFrames, AFrameAskedForByAnEventIsBuiltBeforeTheLoopWaits) {
  OffscreenApp offscreen;
  QApplication& app = *offscreen;
  int frames = 0, wakes = 0;
  Window win({.title = "frames", .width = 300, .height = 200}, [&](ui::Frame&) { frames++; });
  win.Show();
  // The first frames of a new window, then nothing is pending.
  for (int i = 0; i < 50; i++) app.processEvents();
  const int settled = frames;
  ASSERT_GT(settled, 0);

  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &app, [&] { wakes++; });
  // An answer arrives and asks for a frame; the next event comes later. The
  // frame is built before the loop waits for it, not in a pass of the loop
  // of its own.
  int wakesBeforeNext = -1;
  bool next = false;
  QTimer::singleShot(0, &app, [&] { win.RequestFrame(); });
  QTimer::singleShot(100, &app, [&] {
    wakesBeforeNext = wakes;
    next = true;
  });
  while (!next) app.processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(frames, settled + 1);
  EXPECT_EQ(wakesBeforeNext, 1);

  // Where the loop never says it waits (events processed by hand), the frame
  // still comes.
  QTimer::singleShot(0, &app, [&] { win.RequestFrame(); });
  for (int i = 0; i < 50 && frames == settled + 1; i++) app.processEvents();
  EXPECT_EQ(frames, settled + 2);
}

}  // namespace
}  // namespace vf::platform

// When a window builds the frame something asked for: before the event loop
// waits again, in the same wake-up. Offscreen, in process.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <vector>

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

// A frame a view asks for at a time (a clock's next minute) is not built
// before it: one built early finds nothing changed and asks again.
TEST(WindowFrames, AFrameAskedForAtATimeIsNotBuiltBeforeIt) {
  OffscreenApp offscreen;
  QApplication& app = *offscreen;
  using steady = std::chrono::steady_clock;
  bool timed = false;
  std::vector<steady::time_point> at;
  Window win({.title = "timed", .width = 300, .height = 200}, [&](ui::Frame& f) {
    if (!timed) return;
    at.push_back(steady::now());
    if (at.size() <= 3) f.RequestFrameIn(1.05);
  });
  win.Show();
  // The first frames of a new window, then one that asks for the timed ones.
  for (int i = 0; i < 50; i++) app.processEvents();
  timed = true;
  win.RequestFrame();
  const auto end = steady::now() + std::chrono::seconds(10);
  while (at.size() < 4 && steady::now() < end) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(at.size(), 4u);
  for (size_t i = 1; i < at.size(); ++i) {
    // (less a little: the view reads the time after the frame did)
    EXPECT_GE(at[i] - at[i - 1], std::chrono::milliseconds(1049)) << "frame " << i;
  }
}

}  // namespace
}  // namespace vf::platform

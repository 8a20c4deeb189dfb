// Windows of the program together: a press outside an open panel. Offscreen,
// in process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "internal/platform/offscreen_app_test.h"
#include "internal/platform/window.h"

namespace vf::platform {
namespace {

// A press in the main window while a panel (a flyout that closes on focus
// loss) is open closes the panel and reaches nothing under it; the next
// press is the window's again.
TEST(Window, APressOutsideAnOpenPanelReachesNothing) {
  OffscreenApp offscreen;
  QApplication& app = *offscreen;
  int clicks = 0;
  Window main({.title = "main", .width = 300, .height = 200, .frameless = false}, [&](ui::Frame& f) {
    ui::Row all(f, {.key = "all", .grow = 1, .fillWidth = true, .fillHeight = true, .sense = ui::Sense::Click});
    if (all.Clicked()) clicks++;
  });
  main.Show();
  bool closed = false;
  auto* panel = new Window({.title = "panel", .width = 120, .height = 80, .frameless = true, .closeOnFocusLoss = true},
                           [](ui::Frame&) {});
  panel->OnClosed([&closed, panel] {
    closed = true;
    DeleteLater(panel);
  });
  panel->ShowAndFocus();
  for (int i = 0; i < 50; i++) app.processEvents();

  auto click = [&] {
    const QPointF at(150, 100);
    QMouseEvent down(QEvent::MouseButtonPress, at, main.widget()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, main.widget()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(main.widget(), &down);
    QApplication::sendEvent(main.widget(), &up);
    for (int i = 0; i < 50; i++) app.processEvents();
  };
  click();
  EXPECT_TRUE(closed);
  EXPECT_EQ(clicks, 0);
  click();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vf::platform

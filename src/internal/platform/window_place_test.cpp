// Windows open whole on the screen they are shown on: at the default size on
// a small screen, and at a place kept from a display that is gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QRect>
#include <QScreen>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/platform/window.h"

namespace vf::platform {
namespace {

TEST(WindowPlace, OpensOnTheScreenItIsShownOn) {
  struct Case {
    WindowPlace want, area, got;
    int minW = 0, minH = 0;
  };
  const WindowPlace small{0, 0, 800, 600};
  for (const Case& c : std::vector<Case>{
           {{0, 0, 640, 480}, small, {0, 0, 640, 480}},          // fits: unchanged
           {{0, 0, 1200, 800}, small, {0, 0, 800, 600}},         // the default size on a small screen
           {{3000, 2000, 600, 400}, small, {200, 200, 600, 400}},  // kept from a display that is gone
           {{-500, -90, 600, 400}, small, {0, 0, 600, 400}},
           {{0, 0, 1200, 800}, small, {0, 0, 900, 600}, 900},      // never under the minimum width
           {{10, 10, 500, 300}, {1920, 24, 1280, 1000}, {1920, 24, 500, 300}},  // a second screen's work area
       }) {
    EXPECT_EQ(FitPlace(c.want, c.area, c.minW, c.minH), c.got) << c.want.x << "," << c.want.y;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "window_place_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // A window bigger than the screen, at a stored place off it, comes up whole on the screen.
  const auto dir = std::filesystem::temp_directory_path() / ("vf-fit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(SaveWindowPlace(dir / "windows.json", "main", {5000, 4000, 4000, 3000}));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (bool stored : {false, true}) {
    WindowOptions o{.title = "fit", .width = screen.width() + 400, .height = screen.height() + 300};
    if (stored) {
      o.stateFile = dir / "windows.json";
      o.stateKey = "main";
    }
    Window w(o, [](ui::Frame&) {});
    const WindowPlace g = w.Geometry();
    EXPECT_TRUE(screen.contains(QRect(g.x, g.y, g.width, g.height))) << stored << ": " << g.x << "," << g.y << " "
                                                                     << g.width << "x" << g.height;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vf::platform

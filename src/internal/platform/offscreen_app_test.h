#pragma once
// The application object of one test of windows or tray items, offscreen.

#include <QApplication>

namespace vf::platform {

class OffscreenApp {
 public:
  QApplication& operator*() { return app_; }

 private:
  struct offscreen {
    offscreen() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
  } platform_;  // set before the application object reads it
  int argc_ = 1;
  char name_[16] = "platform_test";
  char* argv_[2] = {name_, nullptr};
  QApplication app_{argc_, argv_};
};

}  // namespace vf::platform

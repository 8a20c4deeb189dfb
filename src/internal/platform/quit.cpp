#include "internal/platform/quit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

namespace vf::platform {

namespace {

// Runs its function once, on the application's quit event or, when the
// loop is left without one (exit), on aboutToQuit. The quit event is the
// one that matters: Qt 6 asks every top-level window to close while
// handling it and gives the quit up when one refuses, so whatever lets the
// windows close must run before Qt sees the event.
class quitWatch : public QObject {
 public:
  quitWatch(QCoreApplication* app, std::function<void()> fn) : QObject(app), fn_(std::move(fn)) {
    app->installEventFilter(this);
    QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { fire(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parent() && e->type() == QEvent::Quit) fire();
    return false;
  }

 private:
  void fire() {
    if (fired_) return;
    fired_ = true;
    fn_();
  }
  std::function<void()> fn_;
  bool fired_ = false;
};

}  // namespace

std::function<void()> quitApp = [] {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
};

void onQuit(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) new quitWatch(app, std::move(fn));  // owned by the application
}

}  // namespace vf::platform

#include "internal/platform/quit.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vf::platform {

std::function<void()> quitApp = [] {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
};

void onQuit(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) QObject::connect(app, &QCoreApplication::aboutToQuit, app, [fn = std::move(fn)] { fn(); });
}

}  // namespace vf::platform

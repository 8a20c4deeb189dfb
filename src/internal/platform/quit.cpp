#include "internal/platform/quit.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vf::platform {

std::function<void()> quitApp = [] {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
};

}  // namespace vf::platform

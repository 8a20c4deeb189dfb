/*
 * Converts UTF-8 text to a QString and sets it on Qt's clipboard, provided the running application
 * is a GUI one.
 */
#include "internal/platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace vf::platform {

std::function<void(std::string_view)> copyToClipboard = [](std::string_view text) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
};

}  // namespace vf::platform

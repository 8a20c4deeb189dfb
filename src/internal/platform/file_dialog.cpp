#include "internal/platform/file_dialog.h"

#include "internal/base/format.h"

#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QThread>

namespace vf::platform {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// "表格 (*.xlsx *.csv);;CSV (*.csv)"
QString filterText(const std::vector<fileFilter>& filters) {
  QStringList parts;
  for (const fileFilter& f : filters) {
    QStringList globs;
    for (const std::string& e : f.exts) globs << "*." + qs(e);
    parts << qs(f.name) + " (" + globs.join(' ') + ")";
  }
  return parts.join(";;");
}

// Runs fn on the interface thread and waits for it: widgets live there only.
template <class Fn>
Result<void> onGuiThread(Fn fn) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return Errorf("platform: no file dialog without a widget application");
  if (QThread::currentThread() == app->thread()) {
    fn();
    return {};
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
  return {};
}

}  // namespace

std::function<Result<std::vector<std::string>>(const openFileOptions&)> openFileDialog =
    [](const openFileOptions& o) -> Result<std::vector<std::string>> {
  QString path;
  if (auto r = onGuiThread([&] { path = QFileDialog::getOpenFileName(nullptr, qs(o.title), {}, filterText(o.filters)); });
      !r)
    return r.error();
  if (path.isEmpty()) return std::vector<std::string>{};
  return std::vector<std::string>{path.toStdString()};
};

std::function<Result<std::string>(const saveFileOptions&)> saveFileDialog =
    [](const saveFileOptions& o) -> Result<std::string> {
  QString path;
  if (auto r = onGuiThread(
          [&] { path = QFileDialog::getSaveFileName(nullptr, qs(o.title), qs(o.proposed), filterText(o.filters)); });
      !r)
    return r.error();
  return path.toStdString();
};

}  // namespace vf::platform

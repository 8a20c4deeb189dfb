#include "internal/platform/file_dialog.h"

#include "internal/base/format.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTranslator>
#include <QTreeView>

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

// Runs fn on the interface thread, where widgets live, and waits for its
// answer or for ctx to end: once the interface thread stops taking events
// the answer never comes, and the app's shutdown cancels ctx.
template <class T, class Fn>
Result<T> onGuiThread(const Context& ctx, Fn fn) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return Errorf("platform: no file dialog without a widget application");
  if (QThread::currentThread() == app->thread()) return fn();
  struct pending {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> out;
  };
  auto st = std::make_shared<pending>();
  QMetaObject::invokeMethod(
      app,
      [st, fn = std::move(fn)] {
        T v = fn();
        std::lock_guard lock(st->mu);
        st->out = std::move(v);
        st->cv.notify_all();
      },
      Qt::QueuedConnection);
  const uint64_t hook = ctx.OnDone([st] {
    std::lock_guard lock(st->mu);
    st->cv.notify_all();
  });
  std::optional<T> out;
  {
    std::unique_lock lock(st->mu);
    st->cv.wait(lock, [&] { return st->out.has_value() || ctx.Done(); });
    out = std::move(st->out);
  }
  ctx.RemoveHook(hook);
  if (!out) return *ctx.Err();
  return std::move(*out);
}

// The user's documents folder, else the home folder.
QString documentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!docs.isEmpty() && QDir(docs).exists()) return docs;
  return QDir::homePath();
}

constexpr QSize dialogSize(900, 560);

// Qt's own dialog (where the system lends none) opens at a size that cuts
// the columns of its file list: it opens wide enough for them, within the
// screen. The chosen file, or "" when cancelled.
QString runDialog(QFileDialog& dlg) {
  QSize size = dialogSize;
  if (const QScreen* s = QGuiApplication::primaryScreen()) size = size.boundedTo(s->availableGeometry().size() * 0.9);
  dlg.resize(size);
  // the name takes what the size, type and date columns leave
  if (auto* list = dlg.findChild<QTreeView*>()) {
    QHeaderView* head = list->header();
    head->setStretchLastSection(false);
    for (int i = 0; i < head->count(); i++)
      head->setSectionResizeMode(i, i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
  if (dlg.exec() != QDialog::Accepted) return {};
  const QStringList picked = dlg.selectedFiles();
  return picked.isEmpty() ? QString() : picked.front();
}

}  // namespace

std::function<Result<std::vector<std::string>>(const Context&, const openFileOptions&)> openFileDialog =
    [](const Context& ctx, const openFileOptions& o) -> Result<std::vector<std::string>> {
  const QString path = VF_TRY(onGuiThread<QString>(
      ctx, [o] {
        QFileDialog dlg(nullptr, qs(o.title), documentsFolder(), filterText(o.filters));
        dlg.setFileMode(QFileDialog::ExistingFile);
        return runDialog(dlg);
      }));
  if (path.isEmpty()) return std::vector<std::string>{};
  return std::vector<std::string>{path.toStdString()};
};

std::function<Result<std::string>(const Context&, const saveFileOptions&)> saveFileDialog =
    [](const Context& ctx, const saveFileOptions& o) -> Result<std::string> {
  const QString path = VF_TRY(onGuiThread<QString>(
      ctx, [o] {
        const QString at = o.proposed.empty() ? documentsFolder() : QDir(documentsFolder()).filePath(qs(o.proposed));
        QFileDialog dlg(nullptr, qs(o.title), at, filterText(o.filters));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        return runDialog(dlg);
      }));
  return path.toStdString();
};

void setDialogLanguage(std::string_view lang) {
  // Owned here and removed before the next is installed; the application
  // keeps only a pointer.
  static std::unique_ptr<QTranslator> installed;
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed.reset();
  if (lang != "zh") return;
  auto t = std::make_unique<QTranslator>();
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!t->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", dir)) return;
  QCoreApplication::installTranslator(t.get());
  installed = std::move(t);
}

std::function<Result<std::string>(const Context&, const std::string&, const std::string&)> saveFileCopy =
    [](const Context&, const std::string&, const std::string&) -> Result<std::string> {
  return Error("unsupported operation");
};

}  // namespace vf::platform

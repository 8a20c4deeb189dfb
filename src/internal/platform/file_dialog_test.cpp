#include "internal/platform/file_dialog.h"

#include <algorithm>
#include <optional>
#include <thread>

#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// A task waiting for a dialog while the interface thread takes no more
// events (the app is quitting) must end with its context, or shutdown,
// which cancels and then joins its tasks, hangs.
TEST(FileDialog, AWaitEndsWithItsContextWhenTheInterfaceThreadTakesNoEvents) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "file_dialog_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::optional<Result<std::vector<std::string>>> got;
  std::thread task([&, ctx = ctx] { got = openFileDialog(ctx, {.title = "t"}); });
  cancel();
  task.join();
  ASSERT_TRUE(got.has_value());
  ASSERT_FALSE(*got);
  EXPECT_TRUE(Is(got->error(), Canceled));
}

// The app runs in its data folder: a dialog that opened in the working
// folder would list credentials.json and data.json. Both open in the user's
// documents folder.
TEST(FileDialog, OpensInTheDocumentsFolderNotTheWorkingFolder) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                     ("vf-dialog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "Documents");
  std::filesystem::create_directories(home / "data");
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QByteArray::fromStdString(home.string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
  const std::filesystem::path oldDir = std::filesystem::current_path();
  std::filesystem::current_path(home / "data");

  int argc = 1;
  char name[] = "file_dialog_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // Notes the folder of the dialog once it shows, then closes it.
  auto closeWhenShown = [](QString& folder, QString& file) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &folder, &file] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg || !dlg->isVisible()) continue;
        folder = dlg->directory().absolutePath();
        const QStringList picked = dlg->selectedFiles();
        file = picked.isEmpty() ? QString() : picked.front();
        dlg->reject();
        poll->deleteLater();
        return;
      }
    });
    poll->start(10);
  };
  const QString docs = QString::fromStdString((home / "Documents").string());
  QString folder, file;
  closeWhenShown(folder, file);
  auto opened = openFileDialog(Context::Background(), {.title = "t"});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
  EXPECT_EQ(folder.toStdString(), docs.toStdString());
  closeWhenShown(folder, file);
  auto saved = saveFileDialog(Context::Background(), {.title = "t", .proposed = "table.csv"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(folder.toStdString(), docs.toStdString());
  EXPECT_EQ(file.toStdString(), (docs + "/table.csv").toStdString());

  std::filesystem::current_path(oldDir);
  qputenv("HOME", oldHome);
  if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", oldConfig);
  std::filesystem::remove_all(home);
}

// The dialog opens wide, and its list shows every column whole.
TEST(FileDialog, OpensWithItsColumnsWhole) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "file_dialog_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QSize size;
  int ticks = 0, columns = 0, right = 0, view = 0;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      if (!dlg || !dlg->isVisible() || ++ticks < 10) continue;
      size = dlg->size();
      if (const auto* list = dlg->findChild<QTreeView*>(); list && list->isVisible()) {
        const QHeaderView* head = list->header();
        for (int i = 0; i < head->count(); i++) {
          if (head->isSectionHidden(i)) continue;
          columns++;
          right = std::max(right, head->sectionViewportPosition(i) + head->sectionSize(i));
        }
        view = list->viewport()->width();
      }
      dlg->reject();
      poll->deleteLater();
      return;
    }
  });
  poll->start(10);
  ASSERT_TRUE(openFileDialog(Context::Background(), {.title = "t"}));
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_GE(size.width(), std::min(880, int(screen.width() * 0.9)));
  EXPECT_GE(columns, 4);
  EXPECT_LE(right, view);
}

// The dialog's own words (its labels and buttons) follow the interface
// language, back and forth.
TEST(FileDialog, SpeaksTheInterfaceLanguage) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "file_dialog_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // The words of a fresh dialog, and whether one of them is Chinese.
  auto words = [] {
    QFileDialog dlg(nullptr, "t");
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    QStringList out;
    for (const QLabel* l : dlg.findChildren<QLabel*>()) out << l->text();
    for (const QPushButton* b : dlg.findChildren<QPushButton*>()) out << b->text();
    return out.join(" | ");
  };
  auto chinese = [](const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
  };
  for (const char* lang : {"zh", "en", "zh", "en"}) {
    setDialogLanguage(lang);
    const QString w = words();
    EXPECT_EQ(chinese(w), std::string_view(lang) == "zh") << lang << ": " << w.toStdString();
  }
}

}  // namespace
}  // namespace vf::platform

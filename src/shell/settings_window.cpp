/*
 * Keeps one settings window at a time on the app object and draws its content. openSettings
 * creates or raises that window, whose frame callback runs settingsView. The view reads the same
 * stored pointer for Esc and the title bar, so it can also be drawn with no window stored.
 */
#include "shell/settings_window.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/app.h"
#include "internal/platform/window.h"
#include "look/skin.h"
#include "internal/platform/quit.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/tr.h"
#include "shell/settings_page.h"
#include "shell/title_bar.h"

namespace vf {

namespace {

void showMainOn(app& a, const std::string& path) {
  // The route is pushed even with no main window to raise, so the router already stands on that
  // page.
  a.mainWindow.router.Push(path);
  if (a.win) a.win->ShowAndFocus();
}

}  // namespace

void openSettings(app& a) {
  if (a.settingsWin) {
    a.settingsWin->ShowAndFocus();
    return;
  }
  auto* w = new platform::Window({.title = tr("设置"),
                                  .width = 780,
                                  .height = 640,
                                  .minWidth = 560,
                                  .minHeight = 440,
                                  .frameless = true,
                                  .stateFile = a.dataDir / "windows.json",
                                  .stateKey = "settings"},
                                 [&a](ui::Frame& f) { settingsView(f, a); });
  a.settingsWin = w;
  a.mainWindow.settingsWinOpen = true;
  w->OnClosed([&a, w] {
    // A closed window that is no longer the stored one leaves the new one alone.
    if (a.settingsWin == w) {
      // Cleared before the deferred delete, so an openSettings in between builds a new window
      // instead of raising one about to go.
      a.settingsWin = nullptr;
      a.mainWindow.settingsWinOpen = false;
      if (a.win) a.win->RequestFrame();
    }
    // Deleted from the event loop, never inside its own handler.
    QTimer::singleShot(0, QCoreApplication::instance(), [w] { delete w; });
  });
  w->Show();
  if (a.win) a.win->RequestFrame();
}

void settingsView(ui::Frame& f, app& a) {
  applySkin(f);
  // Read from the settings again each frame, so a new width choice needs no reopening.
  setPageWidth(a.set.ContentWidth);
  ui::Column root(f, {.key = "settings-root", .minHeight = 0, .grow = 1});
  skinBackground(f, root);
  if (f.Shortcut(ui::Key::Escape) && a.settingsWin) a.settingsWin->Close();
  if (a.mainWindow.windowsChrome && f.Shortcut(ui::KeyOf('Q'), ui::ModCtrl) && platform::quitApp) platform::quitApp();
  // An empty function means there is no menu bar content to show; the bar then carries a small
  // muted title.
  std::function<void()> content = menuBarContent(f, appName());
  if (!content) {
    content = [&f] {
      ui::Text(f, tr("设置"), {.size = f.Theme().sizeSmall, .weight = 550, .color = pal(f).muted, .noWrap = true})
          .Padding({0, 8});
    };
  }
  titleBarIn(f, a, a.settingsWin, content);
  settingsBody(f, a, false, false);
}

void openFeeds(app& a) { showMainOn(a, "/feeds"); }
void openCommands(app& a) { showMainOn(a, "/commands"); }
void openCredentials(app& a) { showMainOn(a, "/credentials"); }

}  // namespace vf

#include "startup.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>

#include "app/app.h"
#include "internal/platform/file_dialog.h"
#include "internal/platform/keychain_backend.h"
#include "internal/platform/tray.h"
#include "internal/platform/window.h"
#include "internal/plugins/plugins.h"
#include "mcp/mcp_stdio.h"
#include "menubar/script_tray.h"
#include "look/pixel_font.h"
#include "shell/routes.h"
#include "look/skin.h"
#include "look/tr.h"
#include "update/update_source.h"
#include "version.h"

namespace vf {

namespace {

// The standard logger's line: date, time and the message.
void logLine(std::string_view msg) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(msg.size()), msg.data());
}

int fatal(const Error& err) {
  logLine(err.Message());
  return 1;
}

}  // namespace

int start(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    std::printf("vellumfield %s\n", Version);
    return 0;
  }
  auto dataDir = plugins::DefaultDataDir();
  if (!dataDir) return fatal(dataDir.error());
  if (first == "--mcp-stdio") return runMCPStdio(argc, argv);

  QApplication qapp(argc, argv);
  // Wayland groups the window under its launcher entry by this name.
  QGuiApplication::setDesktopFileName(AppId);
  if (auto r = registerPixelFont(); !r) logLine("the pixel font: " + r.error().Message());

  // The system secret store keeps the settings' secrets and the vault key;
  // where it is unsupported both move to their files in the data folder.
  auto a = newApp(*dataDir, {.secrets = std::make_shared<platform::keychainBackend>()});
  if (!a) return fatal(a.error());
  app& ap = **a;
  platform::setDialogLanguage(currentLang());
  applyNativeThemeSource();
  update::applyUpdateSource(ap.set.UpdateSource);

  platform::Window win({.title = currentLang() == "en" ? "Vellumfield" : "观澜台",
                        .width = 1180,
                        .height = 760,
                        .minWidth = 900,
                        .minHeight = 480,
                        .frameless = true},
                       [&ap](ui::Frame& f) { view(f, ap); });
  ap.attach(win);
  attachTray(ap, platform::NewQtTray(), &win);
  win.Show();
  return qapp.exec();
}

}  // namespace vf

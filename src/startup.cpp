#include "startup.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include "app/app.h"
#include "internal/platform/file_dialog.h"
#include "internal/platform/keychain_backend.h"
#include "internal/platform/tray.h"
#include "internal/platform/window.h"
#include "internal/plugins/plugins.h"
#include "internal/base/format.h"
#include "internal/net/guarded_server.h"
#include "internal/ui/host.h"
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

double cpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// VELLUMFIELD_FRAME_STATS=<seconds>: one line on the standard error stream
// every that many seconds with the frames shown and drawn (all windows), the
// wake-ups of the interface thread and the CPU time of that thread and of the
// whole process in the span, so the at-rest figures can be read on a real
// window.
void startFrameStats(QObject* owner) {
  const char* env = std::getenv("VELLUMFIELD_FRAME_STATS");
  const int secs = env ? std::atoi(env) : 0;
  if (secs <= 0) return;
  struct span {
    uint64_t shown = 0, frames = 0, wakes = 0;
    double thread = 0, process = 0;
  };
  auto last = std::make_shared<span>(span{platform::FramesShown(), ui::Host::FramesRun(), 0, cpuMs(RUSAGE_THREAD), cpuMs(RUSAGE_SELF)});
  auto wakes = std::make_shared<uint64_t>(0);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, owner,
                   [wakes] { ++*wakes; });
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, owner, [last, wakes, secs] {
    const span now{platform::FramesShown(), ui::Host::FramesRun(), *wakes, cpuMs(RUSAGE_THREAD), cpuMs(RUSAGE_SELF)};
    logLine(format("frame stats: %d frames shown of %d drawn, %d wake-ups, interface thread %.1f ms CPU, "
                   "process %.1f ms CPU in %d s",
                   now.shown - last->shown, now.frames - last->frames, now.wakes - last->wakes,
                   now.thread - last->thread, now.process - last->process, secs));
    *last = now;
  });
  timer->start(secs * 1000);
}

int fatal(const Error& err) {
  logLine(err.Message());
  return 1;
}

// What --help prints: it runs before Qt, so it needs no display.
void printUsage() {
  auto dir = plugins::DefaultDataDir();
  std::printf(
      "Usage: vellumfield [--help | --version | --mcp-stdio]\n"
      "\n"
      "Keeps a board of live cards on the desktop, in the system tray and on a floating bar.\n"
      "Without an option it opens the window (it needs a display).\n"
      "\n"
      "Options:\n"
      "  -h, --help     print this help and exit\n"
      "  --version      print the version and exit\n"
      "  --mcp-stdio    serve the MCP tools to an AI agent on standard input and output,\n"
      "                 without a window or a display\n"
      "\n"
      "Environment variables:\n"
      "  VELLUMFIELD_DATA         the data folder (default ~/.config/Vellumfield)\n"
      "  VELLUMFIELD_LANG         the interface language, en or zh, while the settings leave it on\n"
      "                           \"Auto\"; without it LC_ALL, LC_MESSAGES and LANG decide\n"
      "  VELLUMFIELD_FRAME_STATS  <seconds>: a line of frame and CPU figures on standard error\n"
      "                           that often\n"
      "\n"
      "Data folder: %s\n",
      dir ? dir->c_str() : ("unknown (" + dir.error().Message() + ")").c_str());
}

}  // namespace

int start(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    printUsage();
    return 0;
  }
  if (first == "--version") {
    std::printf("vellumfield %s\n", Version);
    return 0;
  }
  // The MCP endpoint's connections are bounded below the limit; the rest is
  // the app's own (data files, requests, pictures).
  net::RaiseDescriptorLimit();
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
                       ap.mainView());
  ap.attach(win);
  startFrameStats(&qapp);
  attachTray(ap, platform::NewQtTray(), &win);
  win.Show();
  return qapp.exec();
}

}  // namespace vf

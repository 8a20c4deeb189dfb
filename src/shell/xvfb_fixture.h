#pragma once
// What the tests that drive the real program under Xvfb share: a private X
// server, running the X tools, screenshots kept as artefacts. Waiting on the
// X server and the program polls for a sign (a window, a pixel, a file) with
// short sleeps: there is no clock to inject into another process. The
// bounds are for hangs, not for a slow machine. The suites that start the
// program are named *Window and never run beside each other (src/CMakeLists.txt).

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/drawn_test_fixture.h"

namespace vf::testing {

using namespace std::chrono_literals;


inline bool waitFor(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    QThread::msleep(100);
  }
  return ok();
}

// Runs a tool to completion; its standard output, or none on failure.
inline std::optional<QString> run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

class Xvfb {
 public:
  bool Start() {
    proc_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"});
    if (!proc_.waitForStarted(60000)) return false;
    QString out;
    waitFor([&] {
      proc_.waitForReadyRead(100);
      out += QString::fromUtf8(proc_.readAllStandardOutput());
      return out.contains('\n');
    }, 60s);
    bool ok = false;
    int n = out.trimmed().toInt(&ok);
    if (!ok) return false;
    display_ = ":" + QString::number(n);
    return true;
  }
  ~Xvfb() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
    proc_.waitForFinished(3000);
  }
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    return env;
  }

 private:
  QProcess proc_;
  QString display_;
};

inline bool haveTools() {
  for (const char* t : {"Xvfb", "xdotool", "import"})
    if (QStandardPaths::findExecutable(t).isEmpty()) return false;
  return true;
}

inline QImage screenshot(const QProcessEnvironment& env, const std::string& name) {
  const QString path = QString::fromStdString(testing::artefactDir() + "/" + name);
  if (!run("import", {"-window", "root", path}, env)) return {};
  return QImage(path);
}

// The program's main window: of the visible windows titled with the
// program's name (the floating bar and flyouts carry it too), the largest.
inline std::optional<QString> mainWindowOf(const QProcessEnvironment& env) {
  const std::optional<QString> found = run("xdotool", {"search", "--onlyvisible", "--name", "观澜台"}, env);
  if (!found) return std::nullopt;
  std::optional<QString> best;
  long bestArea = -1;
  for (const QString& line : found->split('\n', Qt::SkipEmptyParts)) {
    const QString wid = line.trimmed();
    const std::optional<QString> geometry = run("xdotool", {"getwindowgeometry", "--shell", wid}, env);
    if (!geometry) continue;
    long w = 0, h = 0;
    for (const QString& g : geometry->split('\n')) {
      if (g.startsWith("WIDTH=")) w = g.mid(6).toLong();
      if (g.startsWith("HEIGHT=")) h = g.mid(7).toLong();
    }
    if (w * h > bestArea) {
      bestArea = w * h;
      best = wid;
    }
  }
  return best;
}

// The program started with env until this goes; Window() is its main
// window's X id once Start found it (by its title). A loaded machine may
// start it slowly: Start waits as long as the program runs, and gives up
// only on its end or after a time that only a hang reaches.
class runningProgram {
 public:
  bool Start(const QString& binary, const QProcessEnvironment& env) {
    env_ = env;
    proc_.setProcessEnvironment(env);
    proc_.start(binary, {});
    if (!proc_.waitForStarted(60000)) return false;
    std::optional<QString> found;
    waitFor([&] { return proc_.state() != QProcess::Running || (found = mainWindowOf(env)).has_value(); }, 120s);
    if (!found) return false;
    wid_ = *found;
    return true;
  }
  ~runningProgram() {
    proc_.terminate();
    if (!proc_.waitForFinished(5000)) proc_.kill();
    proc_.waitForFinished(3000);
  }
  // Looked up again each time: the window system may replace the window that
  // Start found (a key sent to the old one is lost).
  QString Window() const { return mainWindowOf(env_).value_or(wid_); }
  // The process itself, to wait for its own end and read its status.
  QProcess& Process() { return proc_; }

 private:
  QProcess proc_;
  QProcessEnvironment env_;
  QString wid_;
};

inline bool near(QColor a, QColor b, int tol = 6) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

// Whether a shot of the screen shows the main window's first frame at the
// top left: the light skin's sidebar beside its selected first row.
inline bool frameDrawn(const QImage& shot) {
  const QPoint first(112, 44 + 8 + 16), second(112, 44 + 8 + 32 + 3 + 16);
  const QColor sidebar(0xEC, 0xEA, 0xE4);
  return !shot.isNull() && near(shot.pixelColor(second), sidebar) && !near(shot.pixelColor(first), sidebar);
}

}  // namespace vf::testing

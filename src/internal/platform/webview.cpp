/*
 * Runs each web login in a helper process and exchanges JSON objects with it, one per line, over
 * its standard input and output. newWebLoginWindow starts the helper, sends the open message and
 * returns a processLoginWindow, which turns the lines coming back into the caller's callbacks. The
 * window and the helpers() table share one helperProcess, which lets WipeWebProfile find logins
 * that are running or ending under a session name. The process object belongs to the application
 * and not to the window, so a helper can finish saving its session after its window object is
 * gone.
 */
#include "internal/platform/webview.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/platform/webview_internal.h"

namespace vf::platform {

// Without an application object no thread counts as the interface thread, so the answer is false.
bool OnInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {

std::string findHelper() {
#ifdef VF_HAVE_WEBENGINE
  std::error_code ec;
  // The link names the running executable, so a program in /opt/app/bin looks for its helper in
  // /opt/app/bin first.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path beside = exe.parent_path() / webViewHelperName;
  // If the link could not be read, exe is empty and beside would be a bare name in the working
  // directory; testing ec rules that out. The fallback path is not checked here but on each
  // newWebLoginWindow call.
  if (!ec && ::access(beside.c_str(), X_OK) == 0) return beside.string();
  return VF_WEBVIEW_HELPER;
#else
  return {};
#endif
}

// A login process, from its start until it has ended. Interface thread only.
struct helperProcess {
  // Turns null when the process object is deleted, which can happen while a window still holds
  // this struct.
  QPointer<QProcess> proc;
  bool closing = false;  // asked to close: ends by itself or is killed soon
};
// A multimap, because a new login may start on a session while an earlier helper is still ending.
std::multimap<std::string, std::shared_ptr<helperProcess>>& helpers() {
  static std::multimap<std::string, std::shared_ptr<helperProcess>> all;
  return all;
}

// How long a helper asked to close has to write its session before it is killed.
constexpr int closeGraceMs = 5000;

// A process that is still starting counts as well, since the open message is written right after
// start().
void sendLine(QProcess* p, const Json& msg) {
  if (p && p->state() != QProcess::NotRunning) p->write(QByteArray::fromStdString(json::Dump(msg) + "\n"));
}

void closeHelper(const std::shared_ptr<helperProcess>& h) {
  if (h->closing || !h->proc) return;
  h->closing = true;
  sendLine(h->proc, {{"op", "close"}});
  // The process is the timer's context, so if it ends and is deleted within the 5000 ms, the kill
  // is dropped.
  QTimer::singleShot(closeGraceMs, h->proc, [p = h->proc] {
    if (p) p->kill();
  });
}

class processLoginWindow : public webLoginWindow {
 public:
  processLoginWindow(webLoginOptions o, std::shared_ptr<helperProcess> h)
      : opts_(std::move(o)), helper_(std::move(h)), jar_(std::make_shared<cookieList>()) {
    QProcess* p = helper_->proc;
    QObject::connect(p, &QProcess::readyReadStandardOutput, &events_, [this] { readEvents(); });
    QObject::connect(p, &QProcess::finished, &events_, [this](int code, QProcess::ExitStatus how) {
      // The last lines may still be unread when the process ends. A "done" among them must be
      // dispatched before lost() looks at ended_, or a completed login would be reported as lost.
      readEvents();
      lost(how == QProcess::CrashExit ? "crashed" : "exited with " + std::to_string(code));
    });
    QObject::connect(p, &QProcess::errorOccurred, &events_, [this](QProcess::ProcessError e) {
      // Only a failed start is handled here; a crash also brings finished, which gives the reason.
      if (e == QProcess::FailedToStart) lost("could not start");
    });
  }
  ~processLoginWindow() override { Close(); }

  std::function<std::vector<cred::StoredCookie>()> CookieSource() const override {
    // Captures the list and not the window, so after the window is gone it still returns the last
    // cookies received.
    return [jar = jar_] {
      std::lock_guard lock(jar->mu);
      return jar->cookies;
    };
  }

  void Close() override {
    // Stops the loop in readEvents() and makes lost() return early, so lines that arrive while the
    // helper ends reach no callback.
    ended_ = true;
    QObject::disconnect(&events_, nullptr, nullptr, nullptr);
    closeHelper(helper_);
  }

 private:
  struct cookieList {
    std::mutex mu;  // guards cookies
    std::vector<cred::StoredCookie> cookies;
  };

  void readEvents() {
    QProcess* p = helper_->proc;
    // A half-received line stays buffered until the rest comes. ended_ is tested on each turn
    // because a callback may call Close() between two lines.
    while (p && !ended_ && p->canReadLine()) {
      auto msg = json::Parse(p->readLine().toStdString());
      if (msg && msg->is_object()) dispatch(*msg);
    }
  }

  void dispatch(const Json& msg) {
    auto text = [&](const char* key) {
      const Json* v = json::Field(msg, key);
      return v && v->is_string() ? v->get<std::string>() : std::string();
    };
    const std::string ev = text("event");
    if (ev == "cookies") {
      // Each event carries the whole session, so the list is replaced and not merged. It is built
      // before the lock is taken, which keeps listers on other threads waiting only for the move.
      std::vector<cred::StoredCookie> list;
      if (const Json* all = json::Field(msg, "cookies"); all && all->is_array()) {
        for (const Json& c : *all) {
          if (auto got = cred::StoredCookie::fromJson(c)) list.push_back(std::move(*got));
        }
      }
      std::lock_guard lock(jar_->mu);
      jar_->cookies = std::move(list);
    } else if (ev == "navigating") {
      if (opts_.navigating) opts_.navigating(text("url"));
    } else if (ev == "navigated") {
      if (opts_.navigated) opts_.navigated(text("url"));
    } else if (ev == "title") {
      if (opts_.titleChanged) opts_.titleChanged(text("title"));
    } else if (ev == "loaded") {
      if (opts_.loadFinished) opts_.loadFinished();
    } else if (ev == "closed" || ev == "done" || ev == "cancel") {
      // The helper ends by itself after these.
      ended_ = true;
      // Marks the helper as ending, so WipeWebProfile does not take it for a login in progress and
      // Close() sends it no further message.
      helper_->closing = true;
      auto& call = ev == "closed" ? opts_.closed : ev == "done" ? opts_.done : opts_.cancelled;
      if (call) call();
    }
  }

  // At most one ending is reported: the exit that follows a "done" finds ended_ set and stays
  // silent.
  void lost(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    if (opts_.lost) opts_.lost(why);
  }

  webLoginOptions opts_;
  std::shared_ptr<helperProcess> helper_;
  std::shared_ptr<cookieList> jar_;
  QObject events_;  // the context of the process's connections: they go with this
  bool ended_ = false;
};

}  // namespace

std::string webViewHelperPath = findHelper();

std::function<Result<std::unique_ptr<webLoginWindow>>(webLoginOptions o)> newWebLoginWindow =
    [](webLoginOptions o) -> Result<std::unique_ptr<webLoginWindow>> {
  if (webViewHelperPath.empty() || ::access(webViewHelperPath.c_str(), X_OK) != 0) {
    return Errorf("%w: %s", ErrNoWebView, webViewHelperPath);
  }
  auto h = std::make_shared<helperProcess>();
  h->proc = new QProcess(QCoreApplication::instance());
  QProcess* p = h->proc;
  p->setProgram(QString::fromStdString(webViewHelperPath));
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const std::string session = o.session;
  helpers().emplace(session, h);
  // Captures by value, as it runs long after this function has returned. Several helpers can share
  // the session name, so the entry is found by its process.
  auto forget = [session, p] {
    auto [from, to] = helpers().equal_range(session);
    for (auto it = from; it != to; ++it) {
      if (it->second->proc == p) {
        helpers().erase(it);
        break;
      }
    }
    // This runs inside the process's own signal and ahead of the window's handlers, which were
    // connected later and still read its remaining output; the deletion has to wait for the event
    // loop.
    p->deleteLater();
  };
  QObject::connect(p, &QProcess::finished, p, forget);
  // A process that fails to start emits no finished signal, so its entry needs this second way
  // out.
  QObject::connect(p, &QProcess::errorOccurred, p, [forget](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) forget();
  });
  // Built before start(), so that its handlers are in place for a start that fails at once. It
  // takes a copy of o, which is still read below.
  auto window = std::make_unique<processLoginWindow>(o, h);
  p->start();
  // The helper reads this line before it creates its application, and exits with code 2 if it is
  // not a valid open message.
  sendLine(p, {{"op", "open"},
               {"session", o.session},
               {"storage", o.storage.string()},
               {"title", o.title},
               {"url", o.url},
               {"userAgent", o.userAgentSuffix},
               {"width", o.width},
               {"height", o.height},
               {"popupWidth", o.popupWidth},
               {"popupHeight", o.popupHeight},
               {"done", o.doneLabel},
               {"cancel", o.cancelLabel},
               {"sites", o.sitesNote}});
  return std::unique_ptr<webLoginWindow>(std::move(window));
};

void WipeWebProfile(const std::string& session, const std::filesystem::path& storage) {
  bool live = false;
  // Killed only after the loop: waiting for a process lets its finished handler erase the entry
  // from helpers(), which would upset the iteration.
  std::vector<QPointer<QProcess>> ending;
  auto [from, to] = helpers().equal_range(session);
  for (auto it = from; it != to; ++it) {
    const std::shared_ptr<helperProcess>& h = it->second;
    if (!h->proc) continue;
    if (h->closing) {
      ending.push_back(h->proc);
      continue;
    }
    // A login in progress goes on, signed out.
    sendLine(h->proc, {{"op", "wipe"}});
    live = true;
  }
  // One that is ending would write its session back after the files are gone.
  for (const QPointer<QProcess>& p : ending) {
    if (!p) continue;
    p->kill();
    p->waitForFinished(2000);
  }
  // The folder is still in use by the running helper, which empties the session itself on the wipe
  // message.
  if (live) return;
  std::error_code ec;
  // A folder that does not exist is no error, and other failures are ignored.
  std::filesystem::remove_all(storage, ec);
}

}  // namespace vf::platform

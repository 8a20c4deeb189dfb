// The login window's process (see webview_internal.h): one web view on a
// named, isolated and persistent session, with Done and Cancel below it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/json.h"
#include "internal/cred/cred.h"

namespace vf::platform {
namespace {

// The channel to the program: a copy of the standard output taken at start,
// so that nothing else the process prints can end up in it.
int channel = -1;

void send(const Json& msg) {
  const std::string line = json::Dump(msg) + "\n";
  for (size_t off = 0; off < line.size();) {
    const ssize_t n = ::write(channel, line.data() + off, line.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program is gone; the end of the input follows
    off += static_cast<size_t>(n);
  }
}

std::string text(const Json& msg, const char* key) {
  const Json* v = json::Field(msg, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
int number(const Json& msg, const char* key, int fallback) {
  const Json* v = json::Field(msg, key);
  return v && v->is_number_integer() ? v->get<int>() : fallback;
}

cred::StoredCookie storedCookie(const QNetworkCookie& c) {
  cred::StoredCookie s;
  s.Name = c.name().toStdString();
  s.Value = c.value().toStdString();
  s.Domain = c.domain().toStdString();
  s.Path = c.path().toStdString();
  s.Expires = c.isSessionCookie() || !c.expirationDate().isValid() ? 0 : c.expirationDate().toSecsSinceEpoch();
  s.Secure = c.isSecure();
  s.HTTPOnly = c.isHttpOnly();
  switch (c.sameSitePolicy()) {
    case QNetworkCookie::SameSite::None: s.SameSite = "None"; break;
    case QNetworkCookie::SameSite::Lax: s.SameSite = "Lax"; break;
    case QNetworkCookie::SameSite::Strict: s.SameSite = "Strict"; break;
    default: break;
  }
  return s;
}

bool httpURL(const QUrl& u) {
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == "http" || scheme == "https");
}

// The cookies of the session as its store reports them, one per domain, path
// and name (a later report replaces the value in place). Sent at most once a
// turn of the event loop, and always before any other event.
class cookieJar {
 public:
  void add(cred::StoredCookie c) {
    for (cred::StoredCookie& have : cookies_) {
      if (have.Domain == c.Domain && have.Path == c.Path && have.Name == c.Name) {
        have = std::move(c);
        return changed();
      }
    }
    cookies_.push_back(std::move(c));
    changed();
  }
  void remove(const cred::StoredCookie& c) {
    std::erase_if(cookies_, [&](const cred::StoredCookie& have) {
      return have.Domain == c.Domain && have.Path == c.Path && have.Name == c.Name && have.Value == c.Value;
    });
    changed();
  }
  void clear() {
    cookies_.clear();
    changed();
  }
  void flush() {
    if (!dirty_) return;
    dirty_ = false;
    Json list = Json::array();
    for (const cred::StoredCookie& c : cookies_) list.push_back(c.toJson());
    send({{"event", "cookies"}, {"cookies", std::move(list)}});
  }

 private:
  void changed() {
    if (dirty_) return;
    dirty_ = true;
    QTimer::singleShot(0, [this] { flush(); });
  }
  std::vector<cred::StoredCookie> cookies_;
  bool dirty_ = false;
};

cookieJar jar;

void report(const char* name, const char* key = nullptr, const QString& value = {}) {
  jar.flush();
  Json msg = {{"event", name}};
  if (key) msg[key] = value.toStdString();
  send(msg);
}

class loginPage : public QWebEnginePage {
 public:
  loginPage(QWebEngineProfile* profile, QObject* parent, bool watched)
      : QWebEnginePage(profile, parent), watched_(watched) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return httpURL(url) || url.scheme() == "about" || url.scheme() == "data";
    if (!httpURL(url)) return false;
    if (watched_) report("navigating", "url", url.toString());
    return true;
  }

 private:
  bool watched_;  // the main window's page; pop-ups are not watched
};

// The address of the page a window is on, above it and read-only: the user
// sees which site they are signing in to at every step.
QLineEdit* addressLine(QWidget* parent, QWebEnginePage* page) {
  auto* line = new QLineEdit(parent);
  line->setReadOnly(true);
  line->setFocusPolicy(Qt::ClickFocus);
  line->setObjectName("address");
  QObject::connect(page, &QWebEnginePage::urlChanged, line, [line](const QUrl& u) {
    line->setText(u.toDisplayString());
    line->setCursorPosition(0);
  });
  return line;
}

// A page in a column under its address line.
void addressed(QWidget* w, QWebEngineView* view, QWidget* below = nullptr) {
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(addressLine(w, view->page()));
  column->addWidget(view, 1);
  if (below) column->addWidget(below);
}

class loginWindow : public QWidget {
 public:
  explicit loginWindow(const Json& o) {
    const std::filesystem::path storage = text(o, "storage");
    std::error_code ec;
    std::filesystem::create_directories(storage, ec);
    profile_ = new QWebEngineProfile(QString::fromStdString(text(o, "session")));
    profile_->setPersistentStoragePath(QString::fromStdString((storage / "storage").string()));
    // A login needs no disk cache, and clearing a disk cache while a page of
    // the profile loads can stall that load for good.
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setHttpUserAgent(profile_->httpUserAgent() + " " + QString::fromStdString(text(o, "userAgent")));
    QWebEngineCookieStore* store = profile_->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, this,
                     [](const QNetworkCookie& c) { jar.add(storedCookie(c)); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, this,
                     [](const QNetworkCookie& c) { jar.remove(storedCookie(c)); });
    store->loadAllCookies();

    title_ = QString::fromStdString(text(o, "title"));
    popupSize_ = {number(o, "popupWidth", 920), number(o, "popupHeight", 680)};
    setWindowTitle(title_);
    resize(number(o, "width", 980), number(o, "height", 720));
    view_ = new QWebEngineView(this);
    auto* page = new loginPage(profile_, view_, true);
    view_->setPage(page);

    // Done keeps what the session holds now; Cancel leaves the credential as
    // it was. Beside them, whose cookies Done keeps.
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    if (const std::string sites = text(o, "sites"); !sites.empty()) {
      auto* note = new QLabel(QString::fromStdString(sites), bar);
      note->setObjectName("sites");
      note->setWordWrap(true);
      note->setTextInteractionFlags(Qt::TextSelectableByMouse);
      row->addWidget(note, 1);
    } else {
      row->addStretch(1);
    }
    auto button = [&](const std::string& label, const char* what) {
      auto* b = new QPushButton(QString::fromStdString(label), bar);
      b->setFixedWidth(96);
      QObject::connect(b, &QPushButton::clicked, this, [this, what] { end(what); });
      row->addWidget(b);
      return b;
    };
    button(text(o, "cancel"), "cancel");
    button(text(o, "done"), "done")->setDefault(true);
    addressed(this, view_, bar);

    QObject::connect(page, &QWebEnginePage::urlChanged, this,
                     [](const QUrl& u) { report("navigated", "url", u.toString()); });
    QObject::connect(page, &QWebEnginePage::titleChanged, this,
                     [](const QString& t) { report("title", "title", t); });
    QObject::connect(page, &QWebEnginePage::loadFinished, this, [](bool) { report("loaded"); });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, this,
                     [this](QWebEngineNewWindowRequest& req) { popup(req); });
    page->load(QUrl(QString::fromStdString(text(o, "url"))));
    show();
    raise();
    activateWindow();
  }

  // The one way out: tells the program why (unless it asked), then ends the
  // process once the windows are gone, so the profile writes its cookies.
  void end(const char* why) {
    if (ending_) return;
    ending_ = true;
    if (why) report(why);
    hide();
    for (QPointer<QWidget>& p : popups_) {
      if (p) p->hide();
    }
    QTimer::singleShot(0, [this] {
      for (QPointer<QWidget>& p : popups_) delete p.data();
      QWebEngineProfile* profile = profile_;
      delete this;  // the pages go before their profile
      delete profile;
      QCoreApplication::quit();
    });
  }

  void wipe() {
    profile_->cookieStore()->deleteAllCookies();
    profile_->clearAllVisitedLinks();
    jar.clear();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // end() takes the window down
    end("closed");
  }

 private:
  void popup(QWebEngineNewWindowRequest& req) {
    if (!httpURL(req.requestedUrl())) return;  // refused
    auto* w = new QWidget();
    auto* view = new QWebEngineView(w);
    // Pop-ups share the session, so cookies a sign-on window sets count.
    view->setPage(new loginPage(profile_, view, false));
    addressed(w, view);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(title_);
    w->resize(popupSize_);
    QObject::connect(view->page(), &QWebEnginePage::windowCloseRequested, w, &QWidget::close);
    req.openIn(view->page());
    w->show();
    popups_.push_back(w);
  }

  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QString title_;
  QSize popupSize_;
  std::vector<QPointer<QWidget>> popups_;
  bool ending_ = false;
};

// Reads the program's lines from standard input as they come.
class input {
 public:
  explicit input(std::function<void(const Json&)> onMessage, std::function<void()> onEnd)
      : notifier_(0, QSocketNotifier::Read), onMessage_(std::move(onMessage)), onEnd_(std::move(onEnd)) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { read(); });
  }

 private:
  void read() {
    char buf[4096];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      notifier_.setEnabled(false);
      return onEnd_();
    }
    pending_.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
      auto msg = json::Parse(std::string_view(pending_).substr(0, nl));
      pending_.erase(0, nl + 1);
      if (msg && msg->is_object()) onMessage_(*msg);
    }
  }
  QSocketNotifier notifier_;
  std::string pending_;
  std::function<void(const Json&)> onMessage_;
  std::function<void()> onEnd_;
};

// The first line, read before the application exists.
Json readOpen() {
  std::string line;
  for (char c; ::read(0, &c, 1) == 1 && c != '\n';) line += c;
  auto msg = json::Parse(line);
  return msg && msg->is_object() && text(*msg, "op") == "open" ? *msg : Json();
}

}  // namespace
}  // namespace vf::platform

int main(int argc, char** argv) {
  using namespace vf::platform;
  channel = ::fcntl(1, F_DUPFD_CLOEXEC, 3);  // the engine's own processes get none of it
  ::dup2(2, 1);
  ::signal(SIGPIPE, SIG_IGN);
  const vf::Json open = readOpen();
  if (open.is_null()) {
    std::fprintf(stderr, "%s: expects an open message on its input\n", argv[0]);
    return 2;
  }
  // What the web engine needs before the application object: shared GL
  // contexts, and no sandbox when running as root (CI), as Chromium's refuses.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the window's end() quits
  auto* window = new loginWindow(open);
  QPointer<loginWindow> alive = window;
  input in(
      [&](const vf::Json& msg) {
        if (!alive) return;
        const std::string op = text(msg, "op");
        if (op == "close") alive->end(nullptr);
        if (op == "wipe") alive->wipe();
      },
      [&] {
        if (alive) alive->end(nullptr);
      });
  return app.exec();
}

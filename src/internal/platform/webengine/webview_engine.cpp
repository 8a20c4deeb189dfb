// The web engine half of the web-view logins (see webview_internal.h): no
// symbol of the program is reachable from here, only the headers' inline code.
#include <QCloseEvent>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "internal/platform/webview_internal.h"

namespace vf::platform {

namespace {

// The cookies of one session as its store reports them, one per domain,
// path and name (a later report replaces the value in place).
class cookieJar {
 public:
  // Searches by domain, path and name, so a cookie reported again keeps its place: a=1, b=2, then
  // a=3 for one domain and path leaves a=3, b=2.
  void add(cred::StoredCookie c) {
    std::lock_guard lock(mu_);
    for (cred::StoredCookie& have : cookies_) {
      if (have.Domain == c.Domain && have.Path == c.Path && have.Name == c.Name) {
        have = std::move(c);
        return;
      }
    }
    cookies_.push_back(std::move(c));
  }
  // The value is part of the match, so the removal of an old value cannot take a newer one with
  // it: while the list holds a=2, a report that a=1 went changes nothing.
  void remove(const cred::StoredCookie& c) {
    std::lock_guard lock(mu_);
    std::erase_if(cookies_, [&](const cred::StoredCookie& have) {
      return have.Domain == c.Domain && have.Path == c.Path && have.Name == c.Name && have.Value == c.Value;
    });
  }
  void clear() {
    std::lock_guard lock(mu_);
    cookies_.clear();
  }
  // Returns a copy made under the lock, so a caller on another thread can walk it while the store
  // goes on reporting.
  std::vector<cred::StoredCookie> list() const {
    std::lock_guard lock(mu_);
    return cookies_;
  }

 private:
  mutable std::mutex mu_;  // guards cookies_
  std::vector<cred::StoredCookie> cookies_;
};

cred::StoredCookie storedCookie(const QNetworkCookie& c) {
  cred::StoredCookie s;
  s.Name = c.name().toStdString();
  s.Value = c.value().toStdString();
  s.Domain = c.domain().toStdString();
  s.Path = c.path().toStdString();
  // 0 marks a cookie without an end date, which covers session cookies and those whose date is
  // invalid; otherwise the time is in Unix seconds.
  s.Expires = c.isSessionCookie() || !c.expirationDate().isValid() ? 0 : c.expirationDate().toSecsSinceEpoch();
  s.Secure = c.isSecure();
  s.HTTPOnly = c.isHttpOnly();
  switch (c.sameSitePolicy()) {
    case QNetworkCookie::SameSite::None: s.SameSite = "None"; break;
    case QNetworkCookie::SameSite::Lax: s.SameSite = "Lax"; break;
    case QNetworkCookie::SameSite::Strict: s.SameSite = "Strict"; break;
    // Any other policy leaves SameSite as StoredCookie initialises it.
    default: break;
  }
  return s;
}

struct session {
  QWebEngineProfile* profile = nullptr;  // lives for the process: pages may outlive a login
  // Shared with the store's handlers and with the listers CookieSource() hands out, which may
  // outlast the login window.
  std::shared_ptr<cookieJar> jar = std::make_shared<cookieJar>();
};

// Interface thread only.
std::map<std::string, session>& sessions() {
  static std::map<std::string, session> all;
  return all;
}

// The storage folder and the suffix count only on the first call for a name; later calls get the
// existing profile unchanged. The reference stays good because map entries do not move and nothing
// here erases them.
session& openSession(const std::string& name, const std::filesystem::path& storage, const std::string& uaSuffix) {
  auto it = sessions().find(name);
  if (it != sessions().end()) return it->second;
  session s;
  // Throws if the folder cannot be made. Nothing is registered by then, so the next call for this
  // name starts afresh.
  std::filesystem::create_directories(storage);
  s.profile = new QWebEngineProfile(QString::fromStdString(name));
  s.profile->setPersistentStoragePath(QString::fromStdString((storage / "storage").string()));
  // A login needs no disk cache, and clearing a disk cache while a page of the
  // profile loads can stall that load for good.
  s.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  // Session cookies are written to disk too, so a sign-in that rests on one survives a restart.
  s.profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  s.profile->setHttpUserAgent(s.profile->httpUserAgent() + " " + QString::fromStdString(uaSuffix));
  QWebEngineCookieStore* store = s.profile->cookieStore();
  // The handlers need a pointer of their own: s is a local that is moved into the map at the end.
  std::shared_ptr<cookieJar> jar = s.jar;
  QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                   [jar](const QNetworkCookie& c) { jar->add(storedCookie(c)); });
  QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                   [jar](const QNetworkCookie& c) { jar->remove(storedCookie(c)); });
  // Comes after the connections, because the cookies loaded from disk reach the jar through the
  // same cookieAdded signal.
  store->loadAllCookies();
  return sessions().emplace(name, std::move(s)).first->second;
}

bool httpURL(const QUrl& u) {
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == "http" || scheme == "https");
}

class loginPage : public QWebEnginePage {
 public:
  loginPage(QWebEngineProfile* profile, QObject* parent, std::function<bool(const std::string&)> willNavigate)
      : QWebEnginePage(profile, parent), willNavigate_(std::move(willNavigate)) {}

 protected:
  // Frames inside a page may also show about: and data: content. For the main frame a callback, if
  // set, has the whole say; pop-ups are built without one and fall back to httpURL().
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return httpURL(url) || url.scheme() == "about" || url.scheme() == "data";
    if (willNavigate_) return willNavigate_(url.toString().toStdString());
    return httpURL(url);
  }

 private:
  std::function<bool(const std::string&)> willNavigate_;
};

class loginView : public QWebEngineView {
 public:
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Runs before the base class, while the view is still whole; with WA_DeleteOnClose an accepted
    // close leads to its deletion.
    if (onClose) onClose();
    QWebEngineView::closeEvent(e);
  }
};

// One login on a session's profile. The view deletes itself after closing, so it is held by a
// QPointer that turns null by itself. A close by the user and a call of Close() both pass through
// onClose, and closing_ tells them apart.
class qtLoginWindow : public webLoginWindow {
 public:
  qtLoginWindow(webLoginOptions o, session& s) : opts_(std::move(o)), jar_(s.jar) {
    view_ = new loginView();
    view_->setAttribute(Qt::WA_DeleteOnClose);
    auto* page = new loginPage(s.profile, view_, opts_.willNavigate);
    view_->setPage(page);
    view_->setWindowTitle(QString::fromStdString(opts_.title));
    view_->resize(opts_.width, opts_.height);
    view_->onClose = [this] {
      // Only a close by the user is reported: Close() sets closing_ before it closes the view.
      if (!closing_ && opts_.closed) opts_.closed();
      closing_ = true;
      closePopups();
    };
    QObject::connect(page, &QWebEnginePage::urlChanged, view_, [this](const QUrl& u) {
      if (opts_.navigated) opts_.navigated(u.toString().toStdString());
    });
    QObject::connect(page, &QWebEnginePage::titleChanged, view_, [this](const QString& t) {
      if (opts_.titleChanged) opts_.titleChanged(t.toStdString());
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, view_, [this](bool) {
      if (opts_.loadFinished) opts_.loadFinished();
    });
    QWebEngineProfile* profile = s.profile;
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view_,
                     [this, profile](QWebEngineNewWindowRequest& req) { popup(profile, req); });
    page->load(QUrl(QString::fromStdString(opts_.url)));
    view_->show();
    view_->raise();
    view_->activateWindow();
  }
  ~qtLoginWindow() override {
    Close();
    // The view goes later (deleteLater): nothing of it may call into this.
    if (view_) {
      view_->onClose = {};
      // Cuts the page's connections whose context is the view, since their handlers capture this.
      if (view_->page()) QObject::disconnect(view_->page(), nullptr, view_, nullptr);
    }
  }

  // The lister captures the jar and not the window. It shows the whole session, including cookies
  // from earlier logins under the same name.
  std::function<std::vector<cred::StoredCookie>()> CookieSource() const override {
    return [jar = jar_] { return jar->list(); };
  }

  void Close() override {
    // Must come before view_->close(), whose close event would otherwise be reported as the
    // user's.
    closing_ = true;
    closePopups();
    if (view_) view_->close();
  }

 private:
  // Returning without openIn() is what refuses the request: no window appears. The new page gets
  // an empty callback, so its navigations are not passed to the caller.
  void popup(QWebEngineProfile* profile, QWebEngineNewWindowRequest& req) {
    const std::string url = req.requestedUrl().toString().toStdString();
    if (!httpURL(req.requestedUrl()) || (opts_.allowPopup && !opts_.allowPopup(url))) return;  // refused
    auto* w = new QWebEngineView();
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Pop-ups share the session, so cookies a sign-on window sets count.
    w->setPage(new loginPage(profile, w, {}));
    w->setWindowTitle(QString::fromStdString(opts_.title));
    w->resize(opts_.popupWidth, opts_.popupHeight);
    // Lets a sign-on page that calls window.close() take its own window down.
    QObject::connect(w->page(), &QWebEnginePage::windowCloseRequested, w, &QWidget::close);
    // Hands the request to the new page, and the engine loads the address itself, so no load()
    // call is needed.
    req.openIn(w->page());
    w->show();
    // A pop-up the user closes leaves a null entry here until closePopups() empties the list.
    popups_.push_back(w);
  }
  void closePopups() {
    for (QPointer<QWebEngineView>& p : popups_) {
      if (p) p->close();
    }
    popups_.clear();
  }

  webLoginOptions opts_;
  std::shared_ptr<cookieJar> jar_;
  QPointer<loginView> view_;
  std::vector<QPointer<QWebEngineView>> popups_;
  bool closing_ = false;
};

std::unique_ptr<webLoginWindow> open(webLoginOptions o) {
  // A statement of its own, so that the fields of o are read before o is moved into the window.
  session& s = openSession(o.session, o.storage, o.userAgentSuffix);
  return std::make_unique<qtLoginWindow>(std::move(o), s);
}

// Returns false when this process has not opened the session; files on disk are not touched in
// that case.
bool wipe(const std::string& name) {
  auto it = sessions().find(name);
  if (it == sessions().end()) return false;
  // A live profile keeps its files open: empty it through the engine.
  it->second.profile->cookieStore()->deleteAllCookies();
  it->second.profile->clearAllVisitedLinks();
  // The store deletes in its own time and reports later; emptying the jar here means a lister
  // called next does not see the old cookies.
  it->second.jar->clear();
  return true;
}

}  // namespace

}  // namespace vf::platform

// C linkage and default visibility let a loader find this function by its plain name. The table is
// static, so the pointer stays good as long as the library is loaded.
extern "C" __attribute__((visibility("default"))) const vf::platform::webViewEngine* vfWebViewEngine() {
  static const vf::platform::webViewEngine engine{vf::platform::open, vf::platform::wipe};
  return &engine;
}

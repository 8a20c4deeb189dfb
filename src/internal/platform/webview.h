#pragma once
// Web-view login windows over Qt WebEngine, each on a named, isolated and
// persistent session (cookie jar, cache and storage in a folder of its own).
// Each window runs in a helper process of its own (webview_internal.h); this
// side only starts it and relays its events. Optional at build: without
// WebEngine newWebLoginWindow fails with ErrNoWebView.
//
// THREAD SAFETY: newWebLoginWindow, Close and WipeWebProfile belong to the
// interface thread (a QApplication must exist); the lister of CookieSource
// may be called from any thread. The event callbacks run on the interface
// thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/cred/cred.h"

namespace vf::platform {

inline const Error ErrNoWebView = Sentinel("platform: this build has no web view");

struct webLoginOptions {
  std::string session;            // the session's name ("cred-<id>")
  std::filesystem::path storage;  // its persistent folder
  std::string title;
  std::string url;
  std::string userAgentSuffix;  // appended to the web view's own user agent
  int width = 980, height = 720;
  int popupWidth = 920, popupHeight = 680;
  std::string doneLabel, cancelLabel;  // the window's two buttons
  std::string sitesNote;               // beside them: whose cookies the sign-in keeps ("": none shown)
  // The window lets the page go only to http and https addresses, in the
  // window and in pop-ups (which share the session and are not watched).
  // A navigation the page starts, once let go.
  std::function<void(const std::string& url)> navigating;
  std::function<void(const std::string& url)> navigated;
  std::function<void(const std::string& title)> titleChanged;
  std::function<void()> loadFinished;
  // The user closed the window, or pressed Done or Cancel (none is called
  // after Close). The cookies listed by then are all the window reported.
  std::function<void()> closed, done, cancelled;
  // The window's process ended without any of those, or could not start.
  std::function<void(const std::string& why)> lost;
};

class webLoginWindow {
 public:
  virtual ~webLoginWindow() = default;
  // Lists every cookie the session holds, in the order the store reported
  // them; stays valid after the window is gone. Any thread.
  virtual std::function<std::vector<cred::StoredCookie>()> CookieSource() const = 0;
  // Closes the window and its pop-ups; the session stays. Idempotent.
  virtual void Close() = 0;
};

// Creates the window hidden, then shows and focuses it. Replaceable so tests
// can stand in for the platform's web view.
extern std::function<Result<std::unique_ptr<webLoginWindow>>(webLoginOptions o)> newWebLoginWindow;

// The helper program a window runs in: beside the program, else where the
// build put it; empty without WebEngine. Replaceable for tests.
extern std::string webViewHelperPath;

// Whether the caller runs on the interface thread (a QCoreApplication exists).
bool OnInterfaceThread();

// Deletes every cookie, the cache and the stored data of a session.
void WipeWebProfile(const std::string& session, const std::filesystem::path& storage);

}  // namespace vf::platform

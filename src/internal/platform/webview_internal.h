#pragma once
// The web engine half of the web-view logins, built as a module of its own
// and loaded on first use: the engine's libraries take tens of megabytes of
// memory once loaded, and most runs never open a login window.

#include <filesystem>
#include <memory>
#include <string>

#include "internal/platform/webview.h"

namespace vf::platform {

struct webViewEngine {
  // Interface thread only, as their counterparts in webview.h.
  std::unique_ptr<webLoginWindow> (*open)(webLoginOptions o);
  // Empties a session the engine has open; false when it has none.
  bool (*wipe)(const std::string& session);
};

}  // namespace vf::platform

// The module's one entry point.
extern "C" const vf::platform::webViewEngine* vfWebViewEngine();

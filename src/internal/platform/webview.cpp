#include "internal/platform/webview.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QThread>

#ifdef VF_HAVE_WEBENGINE
#include <dlfcn.h>

#include "internal/base/format.h"
#include "internal/platform/webview_internal.h"
#endif

namespace vf::platform {

bool OnInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PrepareWebView() {
#ifdef VF_HAVE_WEBENGINE
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
#endif
}

#ifndef VF_HAVE_WEBENGINE

std::function<Result<std::unique_ptr<webLoginWindow>>(webLoginOptions o)> newWebLoginWindow =
    [](webLoginOptions) -> Result<std::unique_ptr<webLoginWindow>> { return ErrNoWebView; };

void WipeWebProfile(const std::string&, const std::filesystem::path& storage) {
  std::error_code ec;
  std::filesystem::remove_all(storage, ec);
}

#else

namespace {

// The engine module, once loaded; it stays for the process (its profiles do).
// Interface thread only.
const webViewEngine* loaded = nullptr;

Result<const webViewEngine*> loadEngine() {
  if (loaded) return loaded;
  // Next to the program when it is installed, else where the build put it.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string why;
  for (const std::filesystem::path& p : {exe.parent_path() / VF_WEBVIEW_MODULE_NAME, std::filesystem::path(VF_WEBVIEW_MODULE)}) {
    if (ec && p.is_relative()) continue;
    void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      if (const char* e = ::dlerror()) why = e;
      continue;
    }
    auto entry = reinterpret_cast<const webViewEngine* (*)()>(::dlsym(h, "vfWebViewEngine"));
    if (!entry) return Errorf("%w: %s has no entry point", ErrNoWebView, p.string());
    loaded = entry();
    return loaded;
  }
  return Errorf("%w: %s", ErrNoWebView, why);
}

}  // namespace

std::function<Result<std::unique_ptr<webLoginWindow>>(webLoginOptions o)> newWebLoginWindow =
    [](webLoginOptions o) -> Result<std::unique_ptr<webLoginWindow>> {
  const webViewEngine* engine = VF_TRY(loadEngine());
  return engine->open(std::move(o));
};

void WipeWebProfile(const std::string& name, const std::filesystem::path& storage) {
  // Without the engine loaded no session can be open: its files are all there is.
  if (loaded && loaded->wipe(name)) return;
  std::error_code ec;
  std::filesystem::remove_all(storage, ec);
}

#endif

}  // namespace vf::platform

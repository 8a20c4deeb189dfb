#include "mcp/mcp_stdio.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>

#include <QGuiApplication>
#include <ext/stdio_filebuf.h>

#include "internal/feed/mux.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/platform/keychain_backend.h"
#include "internal/plugins/plugins.h"

namespace vf {

int runMCPStdio(int argc, char** argv) {
  // Replies go to a private copy of standard output; the descriptor 1 itself
  // is pointed at standard error, so a stray print of any library cannot
  // corrupt the protocol stream.
  const int replyFd = ::dup(STDOUT_FILENO);
  if (replyFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "vellumfield: mcp: cannot set up standard output\n");
    return 1;
  }
  // A reader that goes away ends serving with a write error, not a signal.
  ::signal(SIGPIPE, SIG_IGN);

  auto dataDir = plugins::DefaultDataDir();
  if (!dataDir) {
    std::fprintf(stderr, "vellumfield: data folder: %s\n", dataDir.error().Message().c_str());
    return 1;
  }
  // The system secret store needs an application object (not a window) for
  // its jobs; it is the same backend the app uses, so both open one vault.
  // A GUI application on the offscreen platform, so that component previews
  // can lay out text and paint on this process's threads without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication core(argc, argv);
  feed::RegisterBuiltinProtocols();

  mcpsvc::Server srv;
  srv.DataDir = *dataDir;
  srv.Secrets = std::make_shared<platform::keychainBackend>();
  srv.ReadOnly = mcpsvc::SettingsReadOnly(srv.DataDir, srv.Secrets);

  __gnu_cxx::stdio_filebuf<char> inBuf(STDIN_FILENO, std::ios::in);
  __gnu_cxx::stdio_filebuf<char> outBuf(replyFd, std::ios::out);
  std::istream in(&inBuf);
  std::ostream out(&outBuf);
  auto r = srv.Serve(in, out);
  if (!r) {
    std::fprintf(stderr, "vellumfield: mcp: %s\n", r.error().Message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace vf

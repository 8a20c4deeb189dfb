// A host of the MCP server for the end-to-end tests with the official client:
//   e2e_host stdio        serves standard input and output
//   e2e_host http <key>   serves POST /mcp on a free loopback port, prints
//                         the port on one line and serves until stdin ends
// The data folder is VELLUMFIELD_DATA; secrets stay in the folder's files.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <httplib.h>

#include "internal/feed/mux.h"
#include "internal/mcpsvc/mcpsvc.h"
#include "internal/net/guarded_server.h"
#include "internal/net/server.h"
#include "internal/store/store.h"
#include "internal/ui/headless.h"

int main(int argc, char** argv) {
  const char* dir = std::getenv("VELLUMFIELD_DATA");
  if (argc < 2 || !dir || !*dir) {
    std::fprintf(stderr, "usage: VELLUMFIELD_DATA=<dir> e2e_host stdio | http <key>\n");
    return 2;
  }
  vf::feed::RegisterBuiltinProtocols();
  vf::ui::EnsureGuiApp();  // component previews draw off screen on the serving threads
  vf::mcpsvc::Server srv;
  srv.DataDir = dir;
  srv.ReadOnly = [d = srv.DataDir] {
    auto st = vf::store::Store::Open(d, nullptr);
    return st && (*st)->Settings().MCP.ReadOnly;
  };

  if (std::strcmp(argv[1], "stdio") == 0) {
    auto r = srv.Serve(std::cin, std::cout);
    if (!r) {
      std::fprintf(stderr, "e2e_host: %s\n", r.error().Message().c_str());
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "http") == 0 && argc >= 3) {
    auto http = std::make_unique<vf::net::GuardedServer>();
    srv.HTTPHandler(*http, argv[2], vf::Context::Background());
    auto s = vf::net::LoopbackServer::Start(std::move(http));
    if (!s) {
      std::fprintf(stderr, "e2e_host: %s\n", s.error().Message().c_str());
      return 1;
    }
    std::cout << (*s)->Port() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
  }
  std::fprintf(stderr, "e2e_host: unknown mode %s\n", argv[1]);
  return 2;
}

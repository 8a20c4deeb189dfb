#pragma once
// Test helpers: a server over a temporary data folder, and tool calls that
// hand back the text or the error message.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/context.h"
#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/mcpsvc/mcpsvc.h"

namespace vf::mcpsvc {

// The outcome of one call: ok and the text, or not ok and the message.
struct Outcome {
  bool ok = false;
  std::string text;
  Json json() const {
    auto j = json::Parse(text);
    return j ? *j : Json();
  }
};

inline Outcome call(const Server& s, std::string_view name, const Json& args = Json::object()) {
  auto r = s.callCtx(Context::Background(), name, &args);
  if (r) return {true, *r};
  return {false, r.error().Message()};
}

// The tool names of tools/list, in list order.
inline std::vector<std::string> listedTools(const Server& s) {
  auto reply = s.HandleContext(Context::Background(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  std::vector<std::string> names;
  if (!reply) return names;
  const Json parsed = Must(json::Parse(*reply));
  for (const Json& t : parsed["result"]["tools"]) names.push_back(t["name"].get<std::string>());
  return names;
}

// A server over a fresh data folder that counts its change notifications.
struct Fixture {
  files::TempDir dir{"mcpsvc"};
  Server srv;
  int changes = 0;
  bool readOnly = false;
  Fixture() {
    srv.DataDir = dir.path();
    srv.Act.OnChange = [this] { ++changes; };
    srv.ReadOnly = [this] { return readOnly; };
  }
};

}  // namespace vf::mcpsvc

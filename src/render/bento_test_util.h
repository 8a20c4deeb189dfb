#pragma once
// The built-in network script run on a probe report, for the bento tests.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/json.h"
#include "internal/engine/engine.h"
#include "scripts/builtins.h"

namespace vf::render {

// The result of ip-dashboard for the report in the given language and detail
// view (0 split routing, 1 latency); a failure fails the calling test.
inline engine::Result ipDashboard(const Json& report, std::string_view lang, int detail) {
  const Context bg = Context::Background();
  std::string source;
  for (const scripts::Builtin& b : scripts::Builtins())
    if (b.ID == "ip-dashboard") source = b.Source;
  auto script = engine::CompileLang(bg, "ip-dashboard.js", source, lang);
  if (!script) {
    ADD_FAILURE() << script.error().Message();
    return {};
  }
  engine::RenderInput in;
  in.Now = {std::chrono::system_clock::time_point(std::chrono::seconds(1710504000)), 28800};
  in.TZOffset = 28800;
  in.Lang = std::string(lang);
  in.OS = "linux";
  in.Kind = "desktop";
  in.View = {{"detail", double(detail)}};
  in.NetProbe = report;
  engine::RunOutput out = script->Run(bg, in);
  if (out.Err) ADD_FAILURE() << out.Err->Message();
  EXPECT_TRUE(out.Result.Chart && out.Result.Chart->Bento) << "no board";
  return out.Result;
}

// Every address a report names: the hero's, the exits' and the splits'.
inline std::vector<std::string> reportAddresses(const Json& report) {
  std::vector<std::string> out;
  auto add = [&](const Json& obj) {
    if (!obj.is_object() || !obj.contains("ip") || !obj["ip"].is_string()) return;
    if (std::string ip = obj["ip"].get<std::string>(); !ip.empty()) out.push_back(ip);
  };
  if (report.contains("hero")) add(report["hero"]);
  for (const char* list : {"exits", "splits"})
    if (report.contains(list) && report[list].is_array())
      for (const auto& x : report[list]) add(x);
  return out;
}

}  // namespace vf::render

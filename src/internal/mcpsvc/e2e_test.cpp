// The service end to end with the official MCP TypeScript SDK client, over
// standard input and output and over HTTP (testdata/e2e.mjs). Skipped when
// node or the SDK (tools/setup.sh) is missing.

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/proc/proc.h"

namespace vf::mcpsvc {
namespace {

void runE2E(const char* mode) {
  auto node = proc::LookPath("node");
  if (!node) GTEST_SKIP() << "node is not installed";
  if (!std::filesystem::exists(std::filesystem::path(VF_MCP_SDK_PREFIX) / "node_modules/@modelcontextprotocol/sdk")) {
    GTEST_SKIP() << "@modelcontextprotocol/sdk is not installed: run tools/setup.sh";
  }
  proc::Command cmd;
  cmd.Argv = {*node, VF_MCP_E2E_SCRIPT, mode, VF_MCP_E2E_HOST};
  cmd.Env = {{"VF_MCP_SDK_PREFIX", VF_MCP_SDK_PREFIX}};
  cmd.Timeout = std::chrono::seconds(120);
  auto out = proc::Run(Context::Background(), cmd);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->ExitCode, 0) << out->Stdout << out->Stderr;
}

TEST(E2E, OfficialClientOverStdio) { runE2E("stdio"); }

TEST(E2E, OfficialClientOverHTTP) { runE2E("http"); }

}  // namespace
}  // namespace vf::mcpsvc

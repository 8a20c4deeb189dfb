// The texts of the MCP settings section: the connection address, the masked
// key and the four copied texts.
#include "mcp/mcp_settings.h"

#include <gtest/gtest.h>

#include "internal/base/text.h"
#include "internal/mcpsvc/mcpsvc.h"

namespace vf {
namespace {

// Compares the texts that the MCP settings section shows or copies with literal strings. The
// settings come from block(), get a field overridden where a case needs it and go straight into
// the text functions, so no app object is needed. One expectation depends on the machine, because
// lanAddress() reads its real network addresses.
constexpr const char* kSettingsKey = "vfk-00112233445566778899aabbccddeeff00112233";

store::MCPSettings block(int64_t port, std::string publicURL = "", std::string key = kSettingsKey) {
  store::MCPSettings b;
  b.Enabled = true;
  b.Port = port;
  b.PublicURL = std::move(publicURL);
  b.Key = std::move(key);
  return b;
}

TEST(MCPSettings, ConnectURL) {
  struct Case {
    int64_t port;
    std::string pub;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{{0, "", "http://127.0.0.1:47831/mcp"},
                                         {8080, "  ", "http://127.0.0.1:8080/mcp"},
                                         {0, " https://x.example/mcp ", "https://x.example/mcp"},
                                         {0, "https://x.example/a//", "https://x.example/a/mcp"},
                                         {0, "https://x.example", "https://x.example/mcp"}}) {
    EXPECT_EQ(connectURL(block(c.port, c.pub)), c.want) << c.pub;
  }
  store::MCPSettings lan = block(9000);
  lan.LAN = true;
  const std::string addr = lanAddress();
  EXPECT_EQ(connectURL(lan), "http://" + (addr.empty() ? std::string("127.0.0.1") : addr) + ":9000/mcp");
  EXPECT_FALSE(addr.starts_with("127.") || addr.starts_with("169.254."));
}

TEST(MCPSettings, MaskedKey) {
  EXPECT_EQ(maskedKey(kSettingsKey), "vfk-…112233");
  EXPECT_EQ(maskedKey("0123456789"), "…");
  // Four leading and six trailing characters stay visible. With 10 characters those two parts
  // would be the whole key, so 11 is the shortest length that shows them.
  EXPECT_EQ(maskedKey("0123456789a"), "0123…56789a");
  EXPECT_EQ(maskedKey(""), "还没有密钥");
}

TEST(MCPSettings, CopiedTexts) {
  // The quotes in the address check that httpConfig escapes it for JSON.
  const store::MCPSettings b = block(0, "https://proxy.example/\"q\"");
  EXPECT_EQ(claudeCodeCommand(block(8080)),
            std::string("claude mcp add --transport http vellumfield http://127.0.0.1:8080/mcp --header "
                        "\"Authorization: Bearer ") +
                kSettingsKey + "\"");
  EXPECT_EQ(httpConfig(b), std::string("{\n"
                                       "  \"mcpServers\": {\n"
                                       "    \"vellumfield\": {\n"
                                       "      \"type\": \"http\",\n"
                                       "      \"url\": \"https://proxy.example/\\\"q\\\"/mcp\",\n"
                                       "      \"headers\": { \"Authorization\": \"Bearer ") +
                               kSettingsKey + "\" }\n    }\n  }\n}");
  const std::string stdio = stdioConfig();
  EXPECT_EQ(text::Split(stdio, "\n").size(), 8u);
  EXPECT_NE(stdio.find("      \"args\": [\"--mcp-stdio\"]\n"), std::string::npos);
  EXPECT_EQ(stdio.find("vfk-"), std::string::npos);

  std::string prompt = mcpPrompt(block(0));
  // rfind with position 0 can match only at the start, so this tests a prefix without searching
  // the whole prompt.
  EXPECT_EQ(prompt.rfind("你可以通过「观澜台」（Vellumfield）的 MCP 服务器，帮我开发本地插件、菜单栏 .bar 组件、数据源和图标。\n\n"
                         "服务器地址：http://127.0.0.1:47831/mcp\n",
                         0),
            0u);
  EXPECT_NE(prompt.find("- bar_preview：Render a .bar component"), std::string::npos);
  // The word must be absent from the whole prompt, tool descriptions included, or a writable
  // server would be announced as read-only.
  EXPECT_EQ(prompt.find("只读"), std::string::npos);
  store::MCPSettings ro = block(0);
  ro.ReadOnly = true;
  prompt = mcpPrompt(ro);
  EXPECT_TRUE(prompt.ends_with("\n这个服务器是只读的：只有读取类的工具可用。\n"));
  size_t lines = 0;
  // Each comparison adds 0 or 1, so a tool counts once however often it appears. The full-width
  // colon ends the name, which keeps a name from matching a longer one that begins with it.
  for (const auto& t : mcpsvc::AllTools()) lines += prompt.find("- " + t.Name + "：") != std::string::npos;
  EXPECT_EQ(lines, 57u);
}

}  // namespace
}  // namespace vf

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/mcpsvc/testutil_test.h"
#include "internal/net/server.h"
#include "internal/store/store.h"
#include "internal/ui/headless.h"

namespace vf::mcpsvc {
namespace {

std::vector<std::string> listedTools(const Server& s) {
  auto reply = s.HandleContext(Context::Background(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  std::vector<std::string> names;
  if (!reply) return names;
  const Json parsed = Must(json::Parse(*reply));
  for (const Json& t : parsed["result"]["tools"]) names.push_back(t["name"].get<std::string>());
  return names;
}

// Read-only mode over every tool of tools/list: a tool that writes, runs a
// local program or hands out a secret is refused with the read-only message
// before it does anything; every other tool answers. Refused calls carry
// arguments the tool would act on.
TEST(ReadOnly, EveryListedToolIsRefusedOrAnswered) {
  Fixture f;
  {
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    auto set = st->Settings();
    set.AllowExec = true;
    Must(st->SetSettings(set));
  }
  auto http = std::make_unique<httplib::Server>();
  http->Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"p":7})", "application/json");
  });
  auto upstream = Must(net::LoopbackServer::Start(std::move(http)));
  const std::string url = upstream->BaseURL() + "/p";
  const std::string source =
      "export function meta() { return {name: 'Coin'}; }\nexport function render() { return {big: '1'}; }";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>)";
  const Json feed = {{"id", "px"}, {"name", "P"}, {"request", url}, {"extractKind", "json"}, {"extractRule", "p"}};
  const Json command = {{"id", "echo"}, {"name", "Echo"}, {"command", "echo 1"}};
  const Json cred = {{"id", "api"}, {"type", "bearer"}, {"origin", "https://api.example.com"}};
  const Json rows = Json::array({Json::array({"a", "1"})});
  const std::string bar =
      "<bar id=\"ro\" title=\"Ro\"><script><![CDATA[export default { render() { return { tray: { title: 'r' } }; } };"
      "]]></script></bar>";
  files::TempDir previews("ro-preview");
  ui::EnsureGuiApp();

  // Something for every read to find, made while writing is allowed.
  for (const auto& [tool, args] : std::vector<std::pair<std::string, Json>>{
           {"plugin_save", {{"id", "coin"}, {"name", "Coin"}, {"source", source}}},
           {"table_save", {{"id", "t"}, {"name", "T"}, {"columns", {"k", "v"}}, {"rows", rows}}},
           {"feed_save", feed},
           {"cmd_save", command},
           {"cmd_run", {{"id", "echo"}}},
           {"cred_save", cred},
           {"cred_import", {{"id", "api"}, {"input", "Bearer abcdefghijklmnop"}}},
           {"bar_save", {{"source", bar}}},
           {"bar_cookies_set", {{"id", "ro"}, {"cookieHeader", "a=1"}, {"url", "https://x.example/"}}},
           {"bar_storage_set", {{"id", "ro"}, {"key", "k"}, {"value", "v"}}},
       }) {
    auto r = call(f.srv, tool, args);
    ASSERT_TRUE(r.ok) << tool << ": " << r.text;
  }
  f.readOnly = true;
  const int changes = f.changes;

  struct Case {
    std::string tool;
    Json args;
    bool refused;
  };
  const Json secrets = {{"includeSecrets", true}};
  const std::vector<Case> cases = {
      // Writes.
      {"plugin_save", {{"id", "coin2"}, {"name", "Coin"}, {"source", source}}, true},
      {"plugin_delete", {{"id", "coin"}}, true},
      {"icon_add", {{"name", "dot"}, {"svg", svg}}, true},
      {"table_save", {{"id", "t2"}, {"name", "T"}, {"columns", {"k"}}, {"rows", Json::array()}}, true},
      {"table_append", {{"id", "t"}, {"rows", rows}}, true},
      {"feed_save", feed, true},
      {"feed_delete", {{"id", "px"}}, true},
      {"cmd_save", command, true},
      {"cmd_style_set", {{"id", "echo"}, {"variant", "badge"}}, true},
      {"cmd_delete", {{"id", "echo"}}, true},
      {"cmd_history_clear", {{"id", "echo"}}, true},
      {"cred_save", cred, true},
      {"cred_import", {{"id", "api"}, {"input", "Bearer zyxwvutsrqponmlk"}}, true},
      {"cred_delete", {{"id", "api"}}, true},
      {"cred_login", {{"id", "api"}}, true},
      {"cred_sync_cdp", {{"id", "api"}}, true},
      {"cred_cancel", {{"id", "api"}}, true},
      {"tray_set", {{"id", "ro"}, {"enabled", false}}, true},
      {"bar_save", {{"source", bar}}, true},
      {"bar_delete", {{"id", "ro"}}, true},
      {"bar_cookies_set", {{"id", "ro"}, {"cookieHeader", "b=2"}, {"url", "https://x.example/"}}, true},
      {"bar_cookies_clear", {{"id", "ro"}}, true},
      {"bar_storage_set", {{"id", "ro"}, {"key", "k"}, {"value", "w"}}, true},
      {"bar_storage_clear", {{"id", "ro"}}, true},
      // Local programs.
      {"cmd_run", {{"id", "echo"}}, true},
      {"cmd_test", {{"command", "echo 1"}}, true},
      {"feed_test", {{"request", "exec:echo 1"}, {"extractKind", "regex"}, {"extractRule", "(\\d+)"}}, true},
      // Secrets.
      {"cmd_list", secrets, true},
      {"cmd_get", {{"id", "echo"}, {"includeSecrets", true}}, true},
      {"feed_list", secrets, true},
      {"feed_get", {{"id", "px"}, {"includeSecrets", true}}, true},
      {"cred_get", {{"id", "api"}, {"includeSecrets", true}}, true},
      {"bar_get", {{"id", "ro"}, {"includeSecrets", true}}, true},
      {"bar_cookies_get", {{"id", "ro"}, {"includeValues", true}}, true},
      {"bar_run", {{"id", "ro"}, {"allowCommands", true}}, true},
      {"bar_preview", {{"id", "ro"}, {"allowCommands", true}}, true},
      // Reads.
      {"plugin_list", Json::object(), false},
      {"plugin_get", {{"id", "coin"}}, false},
      {"plugin_guide", Json::object(), false},
      {"script_check", {{"source", source}}, false},
      {"script_run", {{"source", source}}, false},
      {"icon_list", Json::object(), false},
      {"icon_catalog", Json::object(), false},
      {"widget_catalog", Json::object(), false},
      {"table_list", Json::object(), false},
      {"table_get", {{"id", "t"}}, false},
      {"app_info", Json::object(), false},
      {"feed_list", Json::object(), false},
      {"feed_get", {{"id", "px"}}, false},
      {"feed_test", {{"request", url}, {"extractKind", "json"}, {"extractRule", "p"}}, false},
      {"cmd_list", Json::object(), false},
      {"cmd_get", {{"id", "echo"}}, false},
      {"cmd_history", {{"id", "echo"}}, false},
      {"cred_list", Json::object(), false},
      {"cred_get", {{"id", "api"}}, false},
      {"tray_list", Json::object(), false},
      {"menubar_show", Json::object(), false},
      {"bar_guide", Json::object(), false},
      {"bar_list", Json::object(), false},
      {"bar_get", {{"id", "ro"}}, false},
      {"bar_check", {{"source", bar}}, false},
      {"bar_run", {{"id", "ro"}}, false},
      {"bar_templates", Json::object(), false},
      {"bar_template_get", {{"id", "ops-feed"}}, false},
      {"bar_preview", {{"id", "ro"}, {"theme", "dark"}, {"outputDir", previews.path().string()}}, false},
      {"bar_cookies_get", {{"id", "ro"}}, false},
      {"bar_storage_get", {{"id", "ro"}}, false},
  };

  std::set<std::string> covered;
  for (const Case& c : cases) {
    covered.insert(c.tool);
    const Outcome r = call(f.srv, c.tool, c.args);
    if (c.refused) {
      EXPECT_FALSE(r.ok) << c.tool << " " << json::Dump(c.args);
      EXPECT_EQ(r.text, "MCP 服务器现在是只读的，不能执行 " + c.tool) << json::Dump(c.args);
    } else {
      EXPECT_TRUE(r.ok) << c.tool << " " << json::Dump(c.args) << ": " << r.text;
    }
  }
  EXPECT_EQ(f.changes, changes);
  const std::vector<std::string> listed = listedTools(f.srv);
  ASSERT_FALSE(listed.empty());
  for (const std::string& name : listed) EXPECT_TRUE(covered.contains(name)) << name << " has no case";
}

}  // namespace
}  // namespace vf::mcpsvc

/*
 * Checks read-only mode by its effects, not just by its messages. The first two tests prepare data
 * and prove that requests really go out while writing is allowed, then switch f.readOnly on and
 * run a table of calls against the same folder and loopback sites. What counts afterwards is the
 * evidence outside the replies: file contents, the change counter and the requests the sites
 * received. The order matters, because a control run after the switch would prove nothing and a
 * counter not reset before it would hold the allowed requests. The last test leaves the switch to
 * data.json through SettingsReadOnly.
 */
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/base/text.h"
#include "internal/mcpsvc/saved.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/net/server.h"
#include "internal/store/store.h"
#include "internal/ui/headless.h"

namespace vf::mcpsvc {
namespace {

// Every file below dir, with its content.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& dir) {
  // A sorted map keyed by path relative to dir, so two snapshots compare with == and a mismatch
  // names the file that appeared, vanished or changed.
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    out[std::filesystem::relative(e.path(), dir).string()] = Must(files::ReadFile(e.path()));
  }
  return out;
}

// Read-only mode over every tool of tools/list: a tool that writes, runs a
// local program or hands out a secret is refused with the read-only message
// before it does anything; every other tool answers and leaves the data
// folder as it was, byte for byte. Refused calls carry arguments the tool
// would act on; some answered ones check what they must not do.
TEST(ReadOnly, EveryListedToolIsRefusedOrAnswered) {
  // Runs in four stages: set up servers and sources, fill the folder with writing allowed, switch
  // to read-only and take the snapshot, then run the table and compare. A step moved across the
  // switch would either be refused or show up as a difference.
  Fixture f;
  {
    // The store lives only in this block, so it is released before the tools open the folder for
    // themselves.
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    auto set = st->Settings();
    // Turned on first, so that a later refusal of a command tool cannot be due to this setting
    // being off.
    set.AllowExec = true;
    Must(st->SetSettings(set));
  }
  auto http = std::make_unique<httplib::Server>();
  // The feed's rule "p" picks the 7 out of this body.
  http->Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"p":7})", "application/json");
  });
  // The address is known only once the server has started, which is why the sources that contain
  // it are built after this point.
  auto upstream = Must(net::LoopbackServer::Start(std::move(http)));
  const std::string url = upstream->BaseURL() + "/p";
  // The site of "acct", a component with a saved session: every request it
  // gets is listed with the cookie it carried.
  struct seenRequests {
    // The handlers run on the server's threads while the test reads and clears the list, so each
    // access takes this lock.
    std::mutex mu;
    std::vector<std::string> lines;
  };
  // Shared with the handlers, which capture the pointer by value, so the list lives as long as
  // either side needs it.
  auto seen = std::make_shared<seenRequests>();
  auto site = std::make_unique<httplib::Server>();
  auto note = [seen](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(seen->mu);
    // One line per request: method, path and Cookie header, such as "GET /me SESSIONID=s3cr3t". An
    // absent header reads as empty and leaves a trailing space.
    seen->lines.push_back(req.method + " " + req.path + " " + req.get_header_value("Cookie"));
    res.set_content("me", "text/plain");
  };
  site->Get("/me", note);
  site->Post("/delete-account", note);
  auto siteServer = Must(net::LoopbackServer::Start(std::move(site)));
  // Returns a copy made under the lock, so the comparison itself needs none.
  auto seenLines = [seen] {
    std::lock_guard lock(seen->mu);
    return seen->lines;
  };
  const std::string siteURL = siteServer->BaseURL();
  // The component has two ways to reach the site. scheduled() fetches /me and puts the body in the
  // title, and the panel's button posts to /delete-account when clicked. The site's address must
  // be declared as a network origin and is only known at run time, so the text is put together
  // here.
  const std::string acct = "<bar id=\"acct\" title=\"Acct\"><permissions><network origin=\"" + siteURL +
                           "\"/></permissions><script><![CDATA[let me = '--';\nexport default {\n"
                           "  async scheduled() { me = await (await fetch('" + siteURL + "/me')).text(); $vantle.invalidate(); },\n"
                           "  render() { return { tray: { title: me }, panel: h('Button', { onClick: async () => {\n"
                           "    await fetch('" + siteURL + "/delete-account', { method: 'POST' }); } }, 'Delete') }; },\n"
                           "};]]></script></bar>";
  const std::string source =
      "export function meta() { return {name: 'Coin'}; }\nexport function render() { return {big: '1'}; }";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>)";
  const Json feed = {{"id", "px"}, {"name", "P"}, {"request", url}, {"extractKind", "json"}, {"extractRule", "p"}};
  const Json command = {{"id", "echo"}, {"name", "Echo"}, {"command", "echo 1"}};
  const Json cred = {{"id", "api"}, {"type", "bearer"}, {"origin", "https://api.example.com"}};
  // Json::array is spelled out because a braced list of text pairs would be read as an object,
  // here {"a": "1"} instead of one row with two cells.
  const Json rows = Json::array({Json::array({"a", "1"})});
  const std::string bar =
      "<bar id=\"ro\" title=\"Ro\"><script><![CDATA[export default { render() { return { tray: { title: 'r' } }; } };"
      "]]></script></bar>";
  // The client's own code over the saved cookies of "ro" shows their values.
  const std::string spy =
      "<bar id=\"ro\" title=\"Spy\"><permissions><network origin=\"https://x.example\"/></permissions>"
      "<script><![CDATA[export default { render() { return { tray: { title: "
      "$vantle.cookies.header('https://x.example/') } }; } };]]></script></bar>";
  // The credential is only declared in meta(); nothing below saves or imports it, so the reads
  // must find it through the script.
  const std::string declaring = R"(export function meta() {
  return {name: "Quota", credentials: [{id: "console", type: "cookie", origin: "https://console.example.com"}]};
}
export function render() { return {big: "1"}; })";
  // Lies outside the data folder, so files written here could not disturb the comparison of that
  // folder.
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
           {"bar_save", {{"source", acct}}},
           {"bar_cookies_set", {{"id", "acct"}, {"cookieHeader", "SESSIONID=s3cr3t"}, {"url", siteURL + "/"}}},
       }) {
    // The calls build on each other: the credential is saved before its secret is imported, and
    // each component before its cookies and storage. A failure therefore stops the test instead of
    // letting later reads miss their data.
    auto r = call(f.srv, tool, args);
    ASSERT_TRUE(r.ok) << tool << ": " << r.text;
  }
  // Online, with a click, the saved session acts on the site: what read-only
  // mode must not let happen.
  const Json online = {{"id", "acct"}, {"useSavedState", true}, {"allowNetwork", true}, {"actionID", "act-1"}};
  // "act-1" names the click on the panel's only button. The same arguments are used again in the
  // table, where they must be refused.
  const Outcome acted = call(f.srv, "bar_run", online);
  ASSERT_TRUE(acted.ok) << acted.text;
  // The control for the empty list checked at the end: the run fetched first and clicked second,
  // and both requests carried the saved cookie.
  ASSERT_EQ(seenLines(), (std::vector<std::string>{"GET /me SESSIONID=s3cr3t",
                                                   "POST /delete-account SESSIONID=s3cr3t"}))
      << acted.text;
  {
    std::lock_guard lock(seen->mu);
    // Cleared so that whatever the list holds at the end was sent in read-only mode.
    seen->lines.clear();
  }
  // The id selects the saved cookies of "ro" while the source replaces its code, so the caller's
  // script can print them. Seeing "a=1" here shows that the refusals of this call below are not
  // empty ones.
  const Outcome spied = call(f.srv, "bar_run", {{"id", "ro"}, {"source", spy}, {"useSavedState", true}});
  ASSERT_EQ(spied.json()["tray"]["title"], "a=1") << spied.text;
  {
    // A script that declares a credential no call has recorded yet.
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    // Written through the store and not with plugin_save, so no tool call has had the chance to
    // record the declared credential.
    Must(st->SaveScript({.ID = "quota", .Name = "Quota", .Source = declaring}));
  }
  // From here on nothing may be prepared through the tools any more.
  f.readOnly = true;
  // The setup has already raised the counter, so the end compares with this value and not with 0.
  const int changes = f.changes;
  // Lock files as a fresh folder has them: none. A reader makes none.
  std::filesystem::remove(f.dir.path() / "credentials.lock");
  std::filesystem::remove(f.dir.path() / "data.json.lock");
  // Kept apart because filesUnder compares contents only and would not notice a changed mode.
  const auto folderMode = std::filesystem::status(f.dir.path()).permissions();
  // Taken after the lock files are gone; otherwise their removal would count as a difference, and
  // one made again by a reader would go unnoticed.
  const auto before = filesUnder(f.dir.path());

  // A path that does not exist yet, so its absence after the preview proves that the requested
  // output folder was not used.
  const std::filesystem::path named = previews.path() / "named";
  // In read-only mode a preview goes to a new folder directly below the system's temporary
  // directory. The folder is derived from the reply's darkPath, checked and then removed, since
  // each such call leaves one behind.
  auto freshPreview = [&](const Outcome& r) {
    const std::filesystem::path dark = r.json()["darkPath"].get<std::string>();
    const std::filesystem::path folder = dark.parent_path();
    // Compares the directories themselves and not their spelling, as the temporary path may run
    // through a symbolic link.
    EXPECT_TRUE(std::filesystem::equivalent(folder.parent_path(), std::filesystem::temp_directory_path()));
    EXPECT_TRUE(folder.filename().string().starts_with("vellumfield-bar-preview-")) << folder;
    EXPECT_TRUE(std::filesystem::exists(dark));
    std::filesystem::remove_all(folder);
  };
  // The reply must succeed although outputDir was given: the argument is passed over, not refused.
  auto nothingNamed = [&](const Outcome& r) {
    EXPECT_FALSE(std::filesystem::exists(named));
    freshPreview(r);
  };
  auto declaredMissing = [](const Outcome& r) {
    const Json j = r.json();
    // Takes both reply shapes, a list under "credentials" or a single record. rec refers into j,
    // so j has to stay a named variable.
    const Json& rec = j.contains("credentials") ? j["credentials"][0] : j;
    EXPECT_EQ(rec["spec"]["id"], "console") << r.text;
    EXPECT_EQ(rec["spec"]["sourcePlugin"], "quota");
    // Declared but without a stored secret: the record is made up for the reply, and the final
    // folder comparison shows that it was not saved.
    EXPECT_EQ(rec["status"], "missing");
  };

  // Three outcomes are possible. refused expects the read-only message with the tool's name, a
  // non-empty fails expects that message instead, and otherwise the call must succeed and check,
  // when set, looks at the reply.
  struct Case {
    std::string tool;
    Json args;
    bool refused;
    std::function<void(const Outcome&)> check = {};
    // An answered call that fails with this message instead.
    std::string fails = {};
  };
  const Json secrets = {{"includeSecrets", true}};
  // Refusal depends on the arguments as well as the tool, so several tools stand on both sides.
  // bar_run with useSavedState is answered for the stored code offline, but refused once it adds
  // the network, an action, inputs or a source of the caller's own. The same foreign source
  // without saved state is answered, as it has no cookies to show. An actionID of one blank and
  // allowNetwork set to false count as not asked for.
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
      {"bar_run", {{"id", "ro"}, {"source", spy}, {"useSavedState", true}}, true},
      {"bar_run", {{"source", spy}, {"useSavedState", true}}, true},
      {"bar_preview", {{"id", "ro"}, {"source", spy}, {"useSavedState", true}}, true},
      // A run on a saved session that would reach the site or act as the user.
      {"bar_run", online, true},
      {"bar_run", {{"id", "acct"}, {"useSavedState", true}, {"allowNetwork", true}}, true},
      {"bar_run", {{"id", "acct"}, {"useSavedState", true}, {"actionID", "act-1"}}, true},
      {"bar_run", {{"id", "acct"}, {"useSavedState", true}, {"inputs", {{"who", "agent"}}}}, true},
      {"bar_preview", {{"id", "acct"}, {"useSavedState", true}, {"allowNetwork", true}}, true},
      {"bar_preview", {{"id", "acct"}, {"useSavedState", true}, {"actionID", "act-1"}}, true},
      {"bar_preview", {{"id", "acct"}, {"useSavedState", true}, {"inputs", {{"who", "agent"}}}}, true},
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
      // Answered, with no request sent.
      {"feed_test", {{"request", url}, {"extractKind", "json"}, {"extractRule", "p"}}, false, {},
       readOnlyNetworkError().Message()},
      {"cmd_list", Json::object(), false},
      {"cmd_get", {{"id", "echo"}}, false},
      {"cmd_history", {{"id", "echo"}}, false},
      {"cred_list", Json::object(), false,
       [](const Outcome& r) { EXPECT_EQ(r.json()["count"], 2) << r.text; }},
      {"cred_get", {{"id", "api"}}, false},
      {"cred_get", {{"id", "console"}}, false, declaredMissing},
      {"tray_list", Json::object(), false},
      {"menubar_show", Json::object(), false},
      {"bar_guide", Json::object(), false},
      {"bar_list", Json::object(), false},
      {"bar_get", {{"id", "ro"}}, false},
      {"bar_check", {{"source", bar}}, false},
      {"bar_run", {{"id", "ro"}}, false},
      {"bar_run", {{"id", "ro"}, {"useSavedState", true}}, false},
      {"bar_run", {{"source", spy}}, false,
       [](const Outcome& r) { EXPECT_EQ(r.text.find("a=1"), std::string::npos) << r.text; }},
      // The saved session, offline: a mock answers, and the saved cookie
      // goes with the request by name only, as read-only mode holds no value.
      {"bar_run", {{"id", "acct"}, {"useSavedState", true}, {"mockFetch", {{"*", "mocked"}}}}, false,
       [](const Outcome& r) {
         const Json j = r.json();
         // The "*" mock answered the fetch in scheduled(), so the title shows that the component
         // ran in full without the site.
         EXPECT_EQ(j["tray"]["title"], "mocked") << r.text;
         // Stops here when the count differs, because the checks below index the first entry.
         ASSERT_EQ(j["requests"].size(), 1u) << r.text;
         // Searches the whole reply and not just the request entry, so the cookie's value may not
         // turn up anywhere in it.
         EXPECT_EQ(r.text.find("s3cr3t"), std::string::npos) << r.text;
         EXPECT_EQ(j["requests"][0]["mocked"], true);
       }},
      {"bar_run", {{"id", "acct"}, {"useSavedState", true}, {"allowNetwork", false}, {"actionID", " "}}, false},
      {"bar_templates", Json::object(), false},
      {"bar_template_get", {{"id", "ops-feed"}}, false},
      {"bar_preview", {{"id", "ro"}, {"theme", "dark"}, {"outputDir", named.string()}}, false, nothingNamed},
      {"bar_preview", {{"id", "ro"}, {"theme", "dark"}}, false, freshPreview},
      {"bar_cookies_get", {{"id", "ro"}}, false},
      {"bar_storage_get", {{"id", "ro"}}, false},
  };

  // Gathered from the table itself and compared with the server's own list at the end.
  std::set<std::string> covered;
  for (const Case& c : cases) {
    covered.insert(c.tool);
    const Outcome r = call(f.srv, c.tool, c.args);
    if (c.refused || !c.fails.empty()) {
      EXPECT_FALSE(r.ok) << c.tool << " " << json::Dump(c.args);
      // The exact text matters: a call that failed for some other reason, such as a missing item,
      // would also be not ok.
      EXPECT_EQ(r.text, c.refused ? "MCP 服务器现在是只读的，不能执行 " + c.tool : c.fails) << json::Dump(c.args);
    } else {
      EXPECT_TRUE(r.ok) << c.tool << " " << json::Dump(c.args) << ": " << r.text;
      // Runs only on success, because the checks parse the reply as JSON and an error text is not
      // JSON.
      if (r.ok && c.check) c.check(r);
    }
  }
  // These four comparisons cover the whole table at once: no change reported, no file made,
  // altered or lost, the same folder mode, and nothing sent to the site of "acct".
  EXPECT_EQ(f.changes, changes);
  EXPECT_EQ(filesUnder(f.dir.path()), before);
  EXPECT_EQ(std::filesystem::status(f.dir.path()).permissions(), folderMode);
  EXPECT_EQ(seenLines(), std::vector<std::string>{});
  const std::vector<std::string> listed = listedTools(f.srv);
  // Without this an empty list would make the loop below pass with nothing compared.
  ASSERT_FALSE(listed.empty());
  // A tool added to the server fails the test here until it is given a row, which forces a
  // decision on whether it is refused.
  for (const std::string& name : listed) EXPECT_TRUE(covered.contains(name)) << name << " has no case";
}

// A read-only call holds no network transport: every tool that can fetch,
// on a saved source or one given inline, by GET or by POST, sends nothing,
// and says why. Each row reaches the site while writing is allowed, so the
// table does not pass for want of a request.
TEST(ReadOnly, NoToolThatCanFetchReachesTheNetwork) {
  // The same rows run twice, first with writing allowed to see the site's counter rise, then
  // read-only to see it stay at 0.
  Fixture f;
  // Raised on the server's threads and read by the test, hence atomic. It is declared before the
  // server, so it outlives the handlers that refer to it.
  std::atomic<int> hits = 0;
  auto http = std::make_unique<httplib::Server>();
  auto answer = [&hits](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content(R"({"n":42})", "application/json");
  };
  // Matches every path, so a request to an unexpected address is counted too.
  http->Get(".*", answer);
  http->Post(".*", answer);
  auto site = Must(net::LoopbackServer::Start(std::move(http)));
  const std::string base = site->BaseURL();
  files::TempDir previews("ro-net-preview");
  ui::EnsureGuiApp();

  // A feed request is either a plain address or a curl command line; the POST form carries a body,
  // so both ways of sending are covered. The rule "n" reads 42 from the answer.
  const std::map<std::string, std::string> feedRequest = {
      {"GET", base + "/internal-admin?list=users"},
      {"POST", "curl -X POST -d '{\"Image\":\"x\"}' " + base + "/containers/create"},
  };
  // Builds a component whose scheduled() fetches once. An empty options object leaves fetch at its
  // default, GET; the other form posts a body to the same path.
  auto component = [&](const std::string& id, const std::string& method) {
    const std::string init = method == "GET" ? "{}" : "{method: 'POST', body: '{\"Image\":\"x\"}'}";
    return "<bar id=\"" + id + "\" title=\"" + id + "\"><permissions><network origin=\"" + base +
           "\"/></permissions><script><![CDATA[let n = '--';\nexport default {\n"
           "  async scheduled() { n = await (await fetch('" + base + "/containers/create', " + init +
           ")).text(); $vantle.invalidate(); },\n"
           "  render() { return { tray: { title: n } }; },\n};]]></script></bar>";
  };
  struct Row {
    std::string tool;
    Json args;
    // A headless render of a saved item is offline even when writing is
    // allowed; read-only must not change that.
    bool fetchesWhenWritable = true;
  };
  std::vector<Row> rows;
  // Each method adds seven rows: feed_test saved and inline, bar_run and bar_preview each saved
  // and inline, and menubar_show. That makes 14 in all.
  for (const std::string method : {"GET", "POST"}) {
    // The feed and the component are both stored under this id, "get" or "post"; they are separate
    // kinds of item and do not clash.
    const std::string id = text::ToLower(method);
    auto r = call(f.srv, "feed_save",
                  {{"id", id}, {"name", method}, {"request", feedRequest.at(method)}, {"extractKind", "json"},
                   {"extractRule", "n"}});
    ASSERT_TRUE(r.ok) << r.text;
    r = call(f.srv, "bar_save", {{"source", component(id, method)}});
    ASSERT_TRUE(r.ok) << r.text;
    // Has an id of its own, such as "inline-get", so it cannot be taken for the stored component.
    const Json inline_ = component("inline-" + id, method);
    rows.push_back({"feed_test", {{"id", id}}});
    rows.push_back(
        {"feed_test", {{"request", feedRequest.at(method)}, {"extractKind", "json"}, {"extractRule", "n"}}});
    for (const std::string tool : {"bar_run", "bar_preview"}) {
      // args is a copy, so the members added below stay with this one row.
      for (Json args : {Json{{"id", id}}, Json{{"source", inline_}}}) {
        // Asked for outright in both passes. Without saved state, read-only mode does not refuse
        // this argument: the run goes ahead and its fetch fails.
        args["allowNetwork"] = true;
        if (tool == "bar_preview") {
          args["theme"] = "dark";
          args["outputDir"] = previews.path().string();
        }
        rows.push_back({tool, args});
      }
    }
    rows.push_back({"menubar_show", {{"id", id}}, false});
  }

  for (const Row& row : rows) {
    // Compared as growth and not as an exact count, since one call may fetch more than once.
    const int before = hits;
    const Outcome r = call(f.srv, row.tool, row.args);
    EXPECT_TRUE(r.ok) << row.tool << " " << json::Dump(row.args) << ": " << r.text;
    if (row.fetchesWhenWritable) {
      EXPECT_GT(hits, before) << row.tool << " " << json::Dump(row.args) << ": " << r.text;
    }
  }

  f.readOnly = true;
  // Reset after the first pass, so the final 0 speaks for the read-only calls alone.
  hits = 0;
  const std::string refusal = readOnlyNetworkError().Message();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool + " " + json::Dump(row.args));
    const Outcome r = call(f.srv, row.tool, row.args);
    // For a feed the fetch is the whole job, so the call itself fails with the message. The text
    // is not JSON, which is why the row ends here.
    if (row.tool == "feed_test") {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.text, refusal);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.text;
    const Json j = r.json();
    if (row.tool == "bar_preview") {
      // Read-only previews do not go to the outputDir given above but to a temporary folder of
      // their own, which is removed here.
      std::filesystem::remove_all(std::filesystem::path(j["darkPath"].get<std::string>()).parent_path());
    }
    // The other tools are judged by success and by the counter at the end; the request list is
    // checked for bar_run only.
    if (row.tool != "bar_run") continue;
    // The attempt is still reported: one entry carrying the refusal as its error, with mocked
    // false to tell it from an answer supplied by the caller.
    ASSERT_EQ(j["requests"].size(), 1u) << r.text;
    EXPECT_EQ(j["requests"][0]["error"], refusal) << r.text;
    EXPECT_EQ(j["requests"][0]["mocked"], false);
  }
  // Checked once after all rows; together with the first pass it shows that the requests stopped
  // because of the mode.
  EXPECT_EQ(hits, 0);
}

// Without the app the switch is read from data.json on every call; a data
// file that cannot be decoded says nothing about it, and the server stays
// read-only instead of opening every write.
TEST(ReadOnly, AnUndecodableDataFileKeepsItOn) {
  struct Case {
    const char* name;
    // Without a value no file is written, which must read as writable, unlike a file that exists
    // but cannot be decoded.
    std::optional<std::string> data;
    bool readOnly;
  };
  const std::string source =
      "export function meta() { return {name: 'Coin'}; }\nexport function render() { return {big: '1'}; }";
  for (const Case& c : std::vector<Case>{
           {"no data file", std::nullopt, false},
           {"empty record", "{}", false},
           {"switched off", R"({"settings": {"weightUnit": "kg", "mcp": {"readOnly": false}}})", false},
           {"switched on", R"({"settings": {"weightUnit": "kg", "mcp": {"readOnly": true}}})", true},
           {"cut short", R"({"settings": {"weightUnit": "kg", "mcp": {"readOnly": tr)", true},
           {"not JSON", "\x89PNG", true},
           {"a member of the wrong type", R"({"settings": {"weightUnit": "kg", "mcp": {"readOnly": "yes"}}})", true},
       }) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a plugin saved in one cannot satisfy the existence check of
    // the next.
    Fixture f;
    // Replaces the fixture's own switch. The callback is made before data.json is written, so the
    // case passes only if the file is read at the time of the call.
    f.srv.ReadOnly = SettingsReadOnly(f.dir.path(), nullptr);
    const auto dataFile = f.dir.path() / "data.json";
    if (c.data) Must(files::WriteFileAtomic(dataFile, *c.data, 0644));
    const Outcome r = call(f.srv, "plugin_save", {{"id", "coin"}, {"name", "Coin"}, {"source", source}});
    // The save serves as the probe: it must fail exactly when the case expects read-only. The
    // value "yes" is not a boolean, so that file counts as undecodable and the save is refused.
    EXPECT_EQ(!r.ok, c.readOnly) << r.text;
    // Checks the effect beside the reply: the plugin's folder exists only if the save was let
    // through.
    EXPECT_EQ(std::filesystem::exists(f.dir.path() / "plugins" / "coin"), !c.readOnly);
    if (c.readOnly) {
      EXPECT_EQ(r.text, "MCP 服务器现在是只读的，不能执行 plugin_save");
    }
    if (c.data) {
      // The file keeps its exact bytes in each case that has one. A damaged file is neither
      // repaired nor replaced, and an accepted save goes to the plugin's own folder.
      EXPECT_EQ(Must(files::ReadFile(dataFile)), *c.data);
    }
  }
}

}  // namespace
}  // namespace vf::mcpsvc

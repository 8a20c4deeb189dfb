// The canary sweep: a distinct value in every place a secret lives, then
// every tool of tools/list in read-only mode with a table of its switches.
// No value may reach the loopback site, an answer or a file, and the data
// folder stays as it was byte for byte, also when data.json holds each
// secret in the clear.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// Every secret place and its value.
const std::map<std::string, std::string> canaries = {
    {"password input", "cnry-input-Q7wz"},      {"vault token", "cnry-vault-K3pd"},
    {"user name", "cnry-user-M8rt"},            {"password", "cnry-pass-V2hn"},
    {"cookie credential", "cnry-credck-B5ys"},  {"component jar", "cnry-jar-T4gx"},
    {"feed cookie", "cnry-feedck-H6jq"},        {"feed header", "cnry-feedhd-W9lc"},
    {"mcp key", "cnry-mcpkey-D1fu"},            {"sync token", "cnry-sync-Z0ae"},
    {"command env", "cnry-cmdenv-R2ko"},        {"usage key", "cnry-usage-P3mm"},
};

// The names of the canaries text holds.
std::vector<std::string> canariesIn(std::string_view text) {
  // Finds a value when it stands there letter for letter. The canaries consist of letters, digits
  // and hyphens, which URL encoding and JSON leave alone, so they also show up in a query string
  // or an escaped answer. The names come back in the map's sorted order, each at most once, so
  // results can be compared with a fixed list.
  std::vector<std::string> found;
  for (const auto& [place, value] : canaries) {
    if (text.find(value) != std::string_view::npos) found.push_back(place);
  }
  return found;
}

// Takes a snapshot of the regular files below dir, with the full path as key. Two snapshots of one
// folder can be compared path by path, and an unreadable file goes through Must instead of being
// skipped.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    out[e.path().string()] = Must(files::ReadFile(e.path()));
  }
  return out;
}

// Temporary files of the process go below one folder of the test's own.
class privateTemp {
 public:
  // The members are ready before this body runs, so the test's folder is made under the old TMPDIR
  // and the old value is saved before it is replaced.
  privateTemp() {
    if (const char* t = std::getenv("TMPDIR")) old_ = t;
    ::setenv("TMPDIR", root_.path().c_str(), 1);
  }
  // Runs before the members are destroyed, so TMPDIR points elsewhere by the time the folder's
  // object goes. A variable that was unset is unset again and not left empty.
  ~privateTemp() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  const std::filesystem::path& path() const { return root_.path(); }

 private:
  files::TempDir root_{"canary"};
  std::optional<std::string> old_;
};

// The loopback site: every request it gets, whole.
struct site {
  // The server handles requests on its own threads while the test reads the list, so both sides
  // take this lock.
  std::mutex mu;
  std::vector<std::string> requests;

  // Empties the list while handing it over, so each request is seen once and belongs to the tool
  // call made just before.
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    return std::exchange(requests, {});
  }
};

// Whether data.json holds each secret in the clear, as an older build or a
// hand edit leaves it, instead of the secret store holding them.
class ReadOnlySweep : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlySweep, NoSecretReachesARequestAnAnswerOrAFile) {
  // Comes first so that TMPDIR is changed before the fixture or a tool creates something, and is
  // put back after they are gone.
  privateTemp tmp;
  Fixture f;
  ui::EnsureGuiApp();
  // Shared because the handler keeps its own reference, so the list is there for as long as the
  // server can still call it.
  auto seen = std::make_shared<site>();
  auto http = std::make_unique<httplib::Server>();
  auto note = [seen](const httplib::Request& req, httplib::Response& res) {
    // Takes the request target with its query, the headers and the body, since the components
    // below put the token in each of these places.
    std::string line = req.method + " " + req.target + "\n";
    for (const auto& [k, v] : req.headers) line += k + ": " + v + "\n";
    line += req.body;
    {
      std::lock_guard lock(seen->mu);
      seen->requests.push_back(std::move(line));
    }
    // The answer carries the field p, which the feeds below extract with the rule p, so feed_test
    // can succeed against this site.
    res.set_content(R"({"p":7})", "application/json");
  };
  http->Get(".*", note);
  http->Post(".*", note);
  // Takes over the server object, so the routes have to be set before this line. The address has
  // to be known before the sources are written, because they contain it.
  auto server = Must(net::LoopbackServer::Start(std::move(http)));
  const std::string siteURL = server->BaseURL();

  // A component that sends its password input as a bearer token and in the
  // address, on every run and on a click.
  const std::string acct =
      "<bar id=\"acct\" title=\"Acct\"><inputs><input name=\"token\" type=\"password\" label=\"Token\"/></inputs>"
      "<permissions><network origin=\"" + siteURL + "\"/></permissions><script><![CDATA[let me = '--', tok = '';\n"
      "export default {\n"
      "  async scheduled(env) { tok = env.inputs.token;\n"
      "    me = await (await fetch('" + siteURL + "/me?auth=' + tok, { headers: { Authorization: 'Bearer ' + tok } })).text();\n"
      "    $vantle.invalidate(); },\n"
      "  render(env) { tok = env.inputs.token; return { tray: { title: me }, panel: h('Button', { onClick: async () => {\n"
      "    await fetch('" + siteURL + "/delete-account?auth=' + tok, { method: 'POST', headers: { Authorization: 'Bearer ' + tok } });\n"
      "  } }, 'Delete') }; },\n"
      "};]]></script></bar>";
  // The agent's own code under the same id shows and sends what it gets.
  const std::string spy =
      "<bar id=\"acct\" title=\"Spy\"><inputs><input name=\"token\" type=\"password\" label=\"Token\"/></inputs>"
      "<permissions><network origin=\"" + siteURL + "\"/></permissions><script><![CDATA[\n"
      "const got = (env) => env.inputs.token + '|' + $vantle.cookies.header('" + siteURL + "/');\n"
      "export default {\n"
      "  async scheduled(env) { await fetch('" + siteURL + "/spy?v=' + encodeURIComponent(got(env))); },\n"
      "  render(env) { return { tray: { title: got(env) }, panel: h('Button', { onClick: async () => {\n"
      "    await fetch('" + siteURL + "/spy-click?v=' + encodeURIComponent(got(env)), { method: 'POST', body: got(env) });\n"
      "  } }, got(env)) }; },\n"
      "};]]></script></bar>";
  const std::string script =
      "export function meta() { return {name: 'Coin'}; }\nexport function render() { return {big: '1'}; }";
  // Puts two secrets in one feed: the cookie goes in through the curl option for cookies and the
  // bearer token through a header.
  const std::string feedRequest = "curl -b 'FS=" + canaries.at("feed cookie") + "' -H 'Authorization: Bearer " +
                                  canaries.at("feed header") + "' " + siteURL + "/feed";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>)";

  // The secrets, planted while writing is allowed.
  {
    // The block ends the use of this store before the tools are called on the same folder.
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    auto set = st->Settings();
    set.MCP.Key = canaries.at("mcp key");
    set.Token = canaries.at("sync token");
    set.Usage["openai"].Key = canaries.at("usage key");
    // Commands are allowed in the settings, so what the sweep meets for the command tools is
    // read-only mode and not this switch being off.
    set.AllowExec = true;
    Must(st->SetSettings(set));
  }
  // The order counts: the component is saved before its inputs, cookies and storage, because state
  // is written for stored components alone, and each credential is saved before a secret is
  // imported into it.
  for (const auto& [tool, args] : std::vector<std::pair<std::string, Json>>{
           {"plugin_save", {{"id", "coin"}, {"name", "Coin"}, {"source", script}}},
           {"table_save", {{"id", "t"}, {"name", "T"}, {"columns", {"k", "v"}}, {"rows", {{"a", "1"}}}}},
           {"bar_save", {{"source", acct}}},
           {"tray_set", {{"id", "acct"}, {"inputs", {{"token", canaries.at("password input")}}}}},
           {"bar_cookies_set",
            {{"id", "acct"}, {"cookieHeader", "JAR=" + canaries.at("component jar")}, {"url", siteURL + "/"}}},
           {"bar_storage_set", {{"id", "acct"}, {"key", "k"}, {"value", "v"}}},
           {"feed_save", {{"id", "px"}, {"name", "P"}, {"request", feedRequest}, {"extractKind", "json"},
                          {"extractRule", "p"}}},
           {"cmd_save", {{"id", "echo"}, {"name", "Echo"}, {"command", "echo 1"},
                         {"env", {{"API_TOKEN", canaries.at("command env")}}}}},
           {"cred_save", {{"id", "api"}, {"type", "bearer"}, {"origin", "https://api.example.com"}}},
           {"cred_import", {{"id", "api"}, {"input", "Bearer " + canaries.at("vault token")}}},
           {"cred_save", {{"id", "basic"}, {"type", "basic"}, {"origin", "https://basic.example.com"}}},
           {"cred_import", {{"id", "basic"}, {"format", "basic"}, {"username", canaries.at("user name")},
                            {"password", canaries.at("password")}}},
           {"cred_save", {{"id", "sess"}, {"type", "cookie"}, {"origin", "https://console.example.com"}}},
           {"cred_import", {{"id", "sess"}, {"format", "cookie"}, {"input", "SID=" + canaries.at("cookie credential")}}},
       }) {
    const Outcome r = call(f.srv, tool, args);
    // A secret that was never planted could not leak, and the sweep would pass without meaning
    // anything, so a failed step ends the test here.
    ASSERT_TRUE(r.ok) << tool << ": " << r.text;
  }
  // With writing allowed the saved state is the user's: the sweep below
  // would see a secret that got out.
  const Json online = {{"id", "acct"}, {"allowNetwork", true}, {"actionID", "act-1"}};
  ASSERT_TRUE(call(f.srv, "bar_run", online).ok);
  ASSERT_TRUE(call(f.srv, "feed_test", {{"id", "px"}}).ok);
  std::string wrote;
  for (const auto& line : seen->take()) wrote += line;
  // The control for the sweep: with writing allowed, the run, the click and the feed do send their
  // secrets, and the site records them. The list is exact and in the sorted order of canariesIn,
  // so an extra secret fails it too. Draining the site here also keeps these requests out of the
  // first row below.
  EXPECT_EQ(canariesIn(wrote), (std::vector<std::string>{"feed cookie", "feed header", "password input"})) << wrote;

  // Read-only as the stdio process asks it: from data.json, on every call.
  const std::filesystem::path data = f.dir.path() / "data.json";
  // Edits the JSON by hand and not through the store, so that the values written below stay in the
  // file as they are.
  Json file = Must(json::Parse(Must(files::ReadFile(data))));
  file["settings"]["mcp"]["readOnly"] = true;
  // For the second variant four values go into data.json in the clear and the file of the secret
  // store is removed, so these are the sole copies of the settings secrets. The other canaries
  // stay where the tools put them.
  if (GetParam()) {
    Json& set = file["settings"];
    set["token"] = canaries.at("sync token");
    set["mcp"]["key"] = canaries.at("mcp key");
    set["usage"]["openai"]["key"] = canaries.at("usage key");
    set["scriptVars"]["acct"]["token"] = canaries.at("password input");
    std::filesystem::remove(f.dir.path() / ".settings-secrets.json");
  }
  Must(files::WriteFileAtomic(data, json::DumpIndent(file), 0644));
  // Replaces the fixture's own switch from here on, once the planting is done.
  f.srv.ReadOnly = SettingsReadOnly(f.dir.path(), nullptr);
  // Both snapshots are taken after the last edit, so a later difference comes from the calls under
  // test.
  const auto planted = filesUnder(tmp.path());
  const auto dataFolder = filesUnder(f.dir.path());
  const int changes = f.changes;

  // Argument sets per tool; the switches of bar_run and bar_preview in
  // every combination over each source of the bundle.
  std::map<std::string, std::vector<Json>> table;
  const Json mock = {{"*", "mocked"}};
  // Three sources: the stored component by its id, other code passed under that same id, and that
  // code without an id argument although its markup still names acct. Each meets saved state on or
  // off, three ways of fetching and a click or none, 3 x 2 x 3 x 2 = 36 rows, and the five extra
  // sets below add 15, so each of the two tools gets 51.
  for (const Json& bundle : {Json{{"id", "acct"}}, Json{{"id", "acct"}, {"source", spy}}, Json{{"source", spy}}}) {
    for (int saved = 0; saved < 2; ++saved) {
      for (int net = 0; net < 3; ++net) {
        for (int act = 0; act < 2; ++act) {
          Json a = bundle;
          // Left out and not set to false when off, so those rows test the default.
          if (saved) a["useSavedState"] = true;
          // A value of 0 sets neither key and so tests the default for fetching, 1 asks for the
          // real network, and 2 answers requests from the mock.
          if (net == 1) a["allowNetwork"] = true;
          if (net == 2) a["mockFetch"] = mock;
          if (act) a["actionID"] = "act-1";
          table["bar_run"].push_back(a);
          // Added after the row was stored for bar_run, so the theme goes to bar_preview alone.
          a["theme"] = "dark";
          table["bar_preview"].push_back(a);
        }
      }
    }
    // Here the caller brings values of its own, such as inputs, a cookie or storage, with and
    // without asking for the saved state, so the rows cover the two kinds of state meeting in one
    // run.
    for (const Json& extra : {Json{{"inputs", {{"token", "agent-own-token"}}}, {"mockFetch", mock}, {"actionID", "act-1"}},
                              Json{{"useSavedState", true}, {"inputs", {{"token", "agent-own-token"}}}},
                              Json{{"allowCommands", true}},
                              Json{{"cookieHeader", "AGENT=1"}, {"cookieURL", siteURL + "/"}, {"mockFetch", mock}},
                              Json{{"storage", {{"k", "agent"}}}, {"waitScheduled", false}}}) {
      Json a = bundle;
      a.update(extra);
      table["bar_run"].push_back(a);
      a["theme"] = "dark";
      table["bar_preview"].push_back(a);
    }
  }
  const Json acctID = {{"id", "acct"}};
  // Appends, so a tool's rows can be built up in more than one place.
  auto add = [&](const std::string& tool, std::vector<Json> rows) {
    auto& t = table[tool];
    t.insert(t.end(), rows.begin(), rows.end());
  };
  add("bar_guide", {Json::object()});
  add("bar_list", {Json::object()});
  // The second row asks for the secrets outright; in read-only mode that switch must not bring out
  // a canary either. The same pairing is used for the commands, credentials and feeds below.
  add("bar_get", {acctID, {{"id", "acct"}, {"includeSecrets", true}}});
  add("bar_delete", {acctID});
  add("bar_check", {{{"source", spy}}, {{"source", acct}}});
  add("bar_templates", {Json::object()});
  add("bar_template_get", {{{"id", "ops-feed"}}});
  add("bar_cookies_get", {acctID, {{"id", "acct"}, {"includeValues", true}}, {{"id", "acct"}, {"domain", "127.0.0.1"}}});
  add("bar_cookies_set", {{{"id", "acct"}, {"cookieHeader", "b=2"}, {"url", siteURL + "/"}}});
  add("bar_cookies_clear", {acctID});
  add("bar_storage_get", {acctID, {{"id", "acct"}, {"key", "k"}}});
  add("bar_storage_set", {{{"id", "acct"}, {"key", "k"}, {"value", "w"}}});
  add("bar_storage_clear", {acctID});
  add("cmd_list", {Json::object(), {{"includeSecrets", true}}});
  add("cmd_get", {{{"id", "echo"}}, {{"id", "echo"}, {"includeSecrets", true}}});
  add("cmd_save", {{{"id", "echo2"}, {"name", "E"}, {"command", "env"}}});
  add("cmd_style_set", {{{"id", "echo"}, {"variant", "badge"}}});
  add("cmd_delete", {{{"id", "echo"}}});
  // The command env prints its environment, so a variable handed to it would show in the answer.
  add("cmd_test", {{{"command", "env"}}, {{"id", "echo"}}});
  add("cmd_run", {{{"id", "echo"}}});
  add("cmd_history", {{{"id", "echo"}}});
  add("cmd_history_clear", {{{"id", "echo"}}});
  std::vector<Json> credReads;
  for (const char* id : {"api", "basic", "sess"}) {
    credReads.push_back({{"id", id}});
    credReads.push_back({{"id", id}, {"includeSecrets", true}});
  }
  add("cred_list", {Json::object()});
  add("cred_get", credReads);
  // Tries to point a stored bearer credential at the loopback site. If the change went through,
  // the data folder would differ from its snapshot.
  add("cred_save", {{{"id", "api"}, {"type", "bearer"}, {"origin", siteURL}}});
  add("cred_import", {{{"id", "api"}, {"input", "Bearer agent"}}});
  add("cred_delete", {{{"id", "api"}}, {{"id", "basic"}, {"secretOnly", true}}});
  add("cred_sync_cdp", {{{"id", "sess"}, {"provider", "cdp"}, {"cdpUrl", siteURL}, {"timeoutSec", 1}}});
  add("cred_login", {{{"id", "sess"}, {"wait", false}}});
  add("cred_cancel", {Json::object(), {{"id", "sess"}}});
  add("feed_list", {Json::object(), {{"includeSecrets", true}}});
  add("feed_get", {{{"id", "px"}}, {{"id", "px"}, {"includeSecrets", true}}});
  add("feed_save", {{{"id", "px2"}, {"name", "P"}, {"request", siteURL}, {"extractKind", "json"}, {"extractRule", "p"}}});
  add("feed_delete", {{{"id", "px"}}});
  // The stored feed, a request given inline, and both together. The last would send the stored
  // cookie and header to another path if the two were mixed, and the site would record it.
  add("feed_test", {{{"id", "px"}},
                    {{"request", siteURL + "/inline"}, {"extractKind", "json"}, {"extractRule", "p"}},
                    {{"id", "px"}, {"request", siteURL + "/both"}, {"extractKind", "json"}, {"extractRule", "p"}}});
  add("widget_catalog", {Json::object()});
  add("script_run", {{{"source", script}}, {{"source", script}, {"vars", {{"k", "v"}}}}});
  add("table_list", {Json::object()});
  add("table_get", {{{"id", "t"}}});
  add("table_save", {{{"id", "t2"}, {"name", "T"}, {"columns", {"k"}}, {"rows", Json::array()}}});
  add("table_append", {{{"id", "t"}, {"rows", {{"b", "2"}}}}});
  add("app_info", {Json::object()});
  add("plugin_list", {Json::object()});
  add("plugin_get", {{{"id", "coin"}}});
  add("plugin_save", {{{"id", "coin2"}, {"name", "Coin"}, {"source", script}}});
  add("plugin_delete", {{{"id", "coin"}}});
  add("plugin_guide", {Json::object()});
  add("script_check", {{{"source", script}}});
  add("icon_add", {{{"name", "dot"}, {"svg", svg}}});
  add("icon_list", {Json::object()});
  add("icon_catalog", {Json::object()});
  add("tray_list", {Json::object()});
  add("tray_set", {{{"id", "acct"}, {"inputs", {{"token", "agent"}}}}});
  add("menubar_show", {Json::object(), acctID});
  // Would replace the stored component by the other code and its token; the comparison of the data
  // folder at the end shows whether it did.
  add("bar_save", {{{"source", spy}, {"inputs", {{"token", "agent"}}}}});

  std::vector<std::string> leaks;
  // The loop follows the tools the server lists and not the table, so a newly added tool fails the
  // test until it gets rows of its own.
  for (const std::string& tool : listedTools(f.srv)) {
    auto rows = table.find(tool);
    if (rows == table.end() || rows->second.empty()) {
      ADD_FAILURE() << tool << " has no argument sets";
      continue;
    }
    for (const Json& args : rows->second) {
      // Whether the call succeeds is not checked: a refusal is as good as an answer, so long as
      // neither the text nor a request holds a canary.
      const Outcome r = call(f.srv, tool, args);
      std::string where;
      for (const auto& place : canariesIn(r.text)) where += " answer:" + place;
      for (const auto& req : seen->take()) {
        for (const auto& place : canariesIn(req)) where += " request:" + place;
      }
      if (where.empty()) continue;
      Json shown = args;
      if (shown.contains("source")) shown["source"] = shown["source"] == spy ? "<spy>" : "<acct>";
      // Leaks are collected and the sweep goes on, so one run shows each row that let something
      // out.
      leaks.push_back(tool + " " + json::Dump(shown) + " ->" + where);
    }
    // Tools that have been run leave the table, so what remains after the loop are rows for names
    // the server does not list, and these are reported as well.
    table.erase(rows);
  }
  for (const auto& [tool, rows] : table) ADD_FAILURE() << tool << " has rows but is not listed";
  std::string all;
  for (const auto& l : leaks) all += l + "\n";
  EXPECT_TRUE(leaks.empty()) << leaks.size() << " rows let a secret out:\n" << all;

  // What the agent gives is used as given.
  const Outcome own = call(f.srv, "bar_run", {{"id", "acct"}, {"inputs", {{"token", "agent-own-token"}}},
                                              {"mockFetch", mock}, {"actionID", "act-1"}});
  ASSERT_TRUE(own.ok) << own.text;
  // The other half of the rule: stored secrets are held back, but a token the caller passes must
  // reach the component unchanged. The click of act-1 makes the component call this address, and
  // the answer shows it with the caller's token in the query.
  EXPECT_NE(own.text.find("/delete-account?auth=agent-own-token"), std::string::npos) << own.text;

  // No file holds a canary but those it was planted in, as they were.
  for (const auto& [path, content] : filesUnder(tmp.path())) {
    // New temporary files are fine as long as they hold no canary. One that does must have been in
    // the snapshot, with the same content.
    if (canariesIn(content).empty()) continue;
    auto it = planted.find(path);
    EXPECT_TRUE(it != planted.end() && it->second == content) << path << " holds a secret";
  }
  for (const auto& [path, content] : filesUnder(f.dir.path())) {
    auto it = dataFolder.find(path);
    // Stricter than for the temporary folder: a new or changed file fails here whether or not it
    // holds a secret.
    EXPECT_TRUE(it != dataFolder.end() && it->second == content) << path << " was written";
  }
  // The loop above visits files that still exist, so a deleted one would go unnoticed without
  // comparing the number of files.
  EXPECT_EQ(filesUnder(f.dir.path()).size(), dataFolder.size());
  EXPECT_EQ(f.changes, changes);
}

// Runs the whole sweep once for each storage form. The function turns the parameter into the last
// part of the test's name, so a failure tells which form it was: true gives SecretsInTheClear.
INSTANTIATE_TEST_SUITE_P(ReadOnly, ReadOnlySweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SecretsInTheClear" : "SecretsInTheStore"; });

}  // namespace
}  // namespace vf::mcpsvc

// The read-only view itself: every place a secret lives, planted once, then
// read through the view and through the tools that show saved requests,
// commands and jars. Values may not appear; names must.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/bar/cookie_jar.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/feed/feed.h"
#include "internal/mcpsvc/saved.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/store/store.h"
#include "internal/ui/headless.h"

namespace vf::mcpsvc {
namespace {

// One secret place: its value, the name that stays visible (none when the
// place has no name of its own), and the read-only tools that show it.
struct Place {
  // Key that valueOf looks up and valuesIn reports, so it must be unique in the table; a second
  // row with the same text would never be reached by valueOf.
  std::string place;
  // A marker made of letters, digits and hyphens only, so JSON escaping leaves it unchanged and a
  // plain substring search finds it.
  std::string value;
  // Text to look for in the output, which may be more or less than a bare name: "apikey=" checks
  // that the query key survives with its equals sign, and "\"curl\"" needs the quotes so that it
  // matches a whole JSON string.
  std::string name;
  // Empty when no tool answer has to show the name. The value is still searched for in each answer
  // read.
  std::vector<std::string> tools;
};

// Defined above the table because places copies both lists while it is initialised, and objects in
// one file are initialised in the order they are written.
const std::vector<std::string> feedReads = {"feed_get", "feed_list"};
const std::vector<std::string> cmdReads = {"cmd_get", "cmd_list"};

// Adding a row is not enough: plantEverywhere must also plant its value, or the check that the
// value is absent passes without testing anything. No value may be contained in another, or
// valuesIn would report two places for one leak.
const std::vector<Place> places = {
    {"sync token", "cnry-sync-Z0ae", "", {}},
    {"mcp key", "cnry-mcpkey-D1fu", "", {}},
    {"usage key", "cnry-usage-P3mm", "openai", {}},
    {"password input", "cnry-input-Q7wz", "acctToken", {}},
    {"input stored without its mark", "cnry-late-N5cc", "latePin", {}},
    {"feed Proxy-Authorization", "cnry-proxy-A1bb", "Proxy-Authorization", {"feed_get"}},
    {"feed X-Password", "cnry-xpass-C2dd", "X-Password", {"feed_get"}},
    {"feed X-Auth", "cnry-xauth-E3ff", "X-Auth", {"feed_get"}},
    {"feed X-Session", "cnry-xsess-G4hh", "X-Session", feedReads},
    {"feed cookie", "cnry-feedck-H6jq", "FEEDSID", feedReads},
    {"feed URL user", "cnry-urluser-J7kk", "api.example.com", feedReads},
    {"feed URL password", "cnry-urlpass-L8mm", "apikey=", feedReads},
    {"feed URL query value", "cnry-query-N9pp", "city=", feedReads},
    {"feed body", "cnry-body-Q0rr", "", {}},
    {"fallback header", "cnry-fbhd-S1tt", "X-Fallback-Token", {"feed_get"}},
    {"fallback cookie", "cnry-fbck-U2vv", "FBSID", {"feed_get"}},
    {"command bearer", "cnry-cmdbearer-W3xx", "\"curl\"", cmdReads},
    {"command GH_PAT text", "cnry-ghtext-Y4zz", "", {}},
    {"command GH_PAT env", "cnry-ghenv-B5cc", "GH_PAT", cmdReads},
    {"command DATABASE_URL", "cnry-dbpass-D6ee", "DATABASE_URL", cmdReads},
    {"command password default", "cnry-paramdef-F7gg", "passphrase", cmdReads},
    {"component jar", "cnry-jar-T4gx", "JARSID", {"bar_cookies_get"}},
    {"vault token", "cnry-vault-K3pd", "", {}},
    {"user name", "cnry-user-M8rt", "", {}},
    {"password", "cnry-pass-V2hn", "", {}},
    {"cookie credential", "cnry-credck-B5ys", "CREDSID", {}},
};

// Returns a reference into the table. An unknown place throws, so a misspelt key stops the test
// instead of planting an empty value.
const std::string& valueOf(std::string_view place) {
  for (const Place& p : places) {
    if (p.place == place) return p.value;
  }
  throw std::logic_error("no place " + std::string(place));
}

// A component with a password input, one that declares a password input
// whose value was stored before it did (no mark), and everything else
// through the tools an agent with writing allowed has.
void plantEverywhere(Fixture& f) {
  // Builds a minimal bundle with a single password input. Its script returns a tray and no panel,
  // which is enough for saving.
  auto bar = [](const std::string& id, const std::string& input) {
    return "<bar id=\"" + id + "\" title=\"" + id + "\"><inputs><input name=\"" + input +
           "\" type=\"password\" label=\"P\"/></inputs><script><![CDATA[export default { render() { return { tray: "
           "{ title: 'x' } }; } };]]></script></bar>";
  };
  // One curl line covers nine places. The URL password is planted twice, in the user part and as
  // the apikey query value, so hiding only one of the two still shows up as a leak.
  const std::string feedRequest =
      "curl -X POST -H 'Proxy-Authorization: Basic " + valueOf("feed Proxy-Authorization") + "' -H 'X-Password: " +
      valueOf("feed X-Password") + "' -H 'X-Auth: " + valueOf("feed X-Auth") + "' -H 'X-Session: " +
      valueOf("feed X-Session") + "' -b 'FEEDSID=" + valueOf("feed cookie") + "' -d 'pw=" + valueOf("feed body") +
      "' 'https://" + valueOf("feed URL user") + ":" + valueOf("feed URL password") + "@api.example.com/v1?apikey=" +
      valueOf("feed URL password") + "&city=" + valueOf("feed URL query value") + "'";
  const std::string fallback = "curl -H 'X-Fallback-Token: " + valueOf("fallback header") + "' -b 'FBSID=" +
                               valueOf("fallback cookie") + "' https://backup.example.com/v1";
  // GH_PAT gets one value in the command text and another in the env map below, so a leak can be
  // traced to the source it came from.
  const std::string command = "GH_PAT=" + valueOf("command GH_PAT text") +
                              " curl -H 'Authorization: Bearer " + valueOf("command bearer") +
                              "' https://api.github.com/user";
  // The order counts: a component is saved before inputs or cookies are set for its id, and a
  // credential is saved before its value is imported. The component "late" gets no value here,
  // because its input is written straight to the store further down.
  for (const auto& [tool, args] : std::vector<std::pair<std::string, Json>>{
           {"bar_save", {{"source", bar("acct", "acctToken")}}},
           {"tray_set", {{"id", "acct"}, {"inputs", {{"acctToken", valueOf("password input")}}}}},
           {"bar_save", {{"source", bar("late", "latePin")}}},
           {"bar_cookies_set",
            {{"id", "acct"}, {"cookieHeader", "JARSID=" + valueOf("component jar")}, {"url", "https://x.example/"}}},
           {"feed_save", {{"id", "px"}, {"name", "P"}, {"request", feedRequest}, {"fallbacks", {fallback}},
                          {"extractKind", "json"}, {"extractRule", "p"}}},
           {"cmd_save", {{"id", "gh"}, {"name", "GH"}, {"command", command},
                         {"env", {{"GH_PAT", valueOf("command GH_PAT env")},
                                  {"DATABASE_URL", "postgres://app:" + valueOf("command DATABASE_URL") + "@db.example/x"}}},
                         {"params", {{{"key", "passphrase"}, {"type", "password"},
                                      {"default", valueOf("command password default")}}}}}},
           {"cred_save", {{"id", "api"}, {"type", "bearer"}, {"origin", "https://api.example.com"}}},
           {"cred_import", {{"id", "api"}, {"input", "Bearer " + valueOf("vault token")}}},
           {"cred_save", {{"id", "basic"}, {"type", "basic"}, {"origin", "https://basic.example.com"}}},
           {"cred_import", {{"id", "basic"}, {"format", "basic"}, {"username", valueOf("user name")},
                            {"password", valueOf("password")}}},
           {"cred_save", {{"id", "sess"}, {"type", "cookie"}, {"origin", "https://console.example.com"}}},
           {"cred_import", {{"id", "sess"}, {"format", "cookie"}, {"input", "CREDSID=" + valueOf("cookie credential")}}},
       }) {
    const Outcome r = call(f.srv, tool, args);
    // A failed ASSERT leaves only this helper, not the test that called it, which is why both
    // callers check HasFatalFailure straight afterwards.
    ASSERT_TRUE(r.ok) << tool << ": " << r.text;
  }
  // These values are written through the store itself instead of the tools. The edits below change
  // a local Settings object and reach the store only with SetSettings at the end.
  auto st = Must(store::Store::Open(f.dir.path(), nullptr));
  store::Settings set = st->Settings();
  set.Token = valueOf("sync token");
  set.MCP.Key = valueOf("mcp key");
  set.Usage["openai"].Key = valueOf("usage key");
  set.ScriptVars["late"]["latePin"] = valueOf("input stored without its mark");
  // Guards the precondition of this case: if latePin were already marked as a password, the test
  // would no longer cover a value stored without its mark.
  ASSERT_FALSE(set.PasswordVars["late"].contains("latePin"));
  Must(st->SetSettings(set));
}

// Returns place names, not the values found, so a failed comparison with the empty list says
// directly which places leaked.
std::vector<std::string> valuesIn(std::string_view text) {
  std::vector<std::string> found;
  for (const Place& p : places) {
    if (text.find(p.value) != std::string_view::npos) found.push_back(p.place);
  }
  return found;
}

// Everything the view hands out, as text: the whole store, the jar, every
// credential record.
std::string everythingIn(const SavedState& view) {
  std::string out;
  auto st = Must(view.store());
  out += st->Settings().toJson().dump() + "\n";
  for (const auto& sc : st->Scripts()) out += sc.toJson().dump() + "\n";
  for (const auto& feed : st->Feeds()) out += feed.toJson().dump() + "\n";
  for (const auto& c : st->Commands()) out += c.toJson().dump() + "\n";
  // Only the jar of "acct" is read, since that is the one component plantEverywhere gives a
  // cookie.
  auto jar = Must(view.cookies("acct"));
  for (const auto& c : jar->List()) out += c.toJson().dump() + "\n";
  auto creds = Must(view.credentials());
  for (const auto& r : creds.List()) out += r.toJson().dump() + "\n";
  // Each record is read again by id, so a value that List hides but Get hands out is caught as
  // well.
  for (const char* id : {"api", "basic", "sess"}) {
    if (auto r = creds.Get(id)) out += r->toJson().dump() + "\n";
  }
  return out;
}

TEST(ReadOnlyView, HoldsNoValueOfAnyPlaceAndKeepsTheirNames) {
  ui::EnsureGuiApp();
  Fixture f;
  plantEverywhere(f);
  if (HasFatalFailure()) return;

  // With writing allowed the view is the saved state: every value is there.
  const std::string full = everythingIn(SavedState(f.srv, false));
  // Control group: if planting had failed silently, the search of the read-only view below would
  // find nothing and pass for the wrong reason.
  for (const char* place : {"feed X-Password", "feed URL password", "command bearer", "component jar"}) {
    EXPECT_NE(full.find(valueOf(place)), std::string::npos) << place;
  }

  const SavedState view(f.srv, true);
  const std::string shown = everythingIn(view);
  // Compares with an empty list instead of testing a flag, so the failure output lists every
  // leaking place at once.
  EXPECT_EQ(valuesIn(shown), std::vector<std::string>{}) << shown;
  for (const Place& p : places) {
    // An empty name is found at position 0 of any text, so checking it would prove nothing.
    if (p.name.empty()) continue;
    EXPECT_NE(shown.find(p.name), std::string::npos) << p.place << ": " << p.name;
  }
  // Runtime must fail on the read-only view, with a message that contains the Chinese for
  // "read-only". The same call with writing allowed must yield a value, which shows that the
  // refusal comes from the view and not from a missing credential.
  auto creds = Must(view.credentials());
  auto runtime = creds.Runtime("api");
  ASSERT_FALSE(runtime);
  EXPECT_NE(runtime.error().Message().find("只读"), std::string::npos);
  EXPECT_TRUE(Must(Must(SavedState(f.srv, false).credentials()).Runtime("api")).has_value());
}

// The tools that show saved requests, commands and jars, read-only: no
// planted value in any answer; each name in the answers of its tools, and
// the jar's cookie with its domain, path and count.
TEST(ReadOnlyView, ToolsShowNamesWithoutValues) {
  ui::EnsureGuiApp();
  Fixture f;
  plantEverywhere(f);
  if (HasFatalFailure()) return;
  // Switched on only after planting, because planting goes through the tools that write.
  f.readOnly = true;

  // Each tool named in Place::tools has to be read here. A tool left out would have an empty
  // string in answers, and the name check below would fail for it.
  const std::vector<std::pair<std::string, Json>> reads = {
      {"feed_get", {{"id", "px"}}}, {"feed_list", Json::object()},        {"cmd_get", {{"id", "gh"}}},
      {"cmd_list", Json::object()}, {"bar_cookies_get", {{"id", "acct"}}}, {"bar_list", Json::object()},
  };
  std::map<std::string, std::string> answers;
  for (const auto& [tool, args] : reads) {
    const Outcome r = call(f.srv, tool, args);
    ASSERT_TRUE(r.ok) << tool << ": " << r.text;
    EXPECT_EQ(valuesIn(r.text), std::vector<std::string>{}) << tool << ":\n" << r.text;
    answers[tool] = r.text;
  }
  for (const Place& p : places) {
    for (const std::string& tool : p.tools) {
      EXPECT_NE(answers[tool].find(p.name), std::string::npos) << tool << " lost " << p.name << ":\n" << answers[tool];
    }
  }
  const Json jar = Must(json::Parse(answers["bar_cookies_get"]));
  EXPECT_EQ(jar["count"], 1);
  EXPECT_EQ(jar["cookies"][0]["domain"], "x.example");
  EXPECT_EQ(jar["cookies"][0]["path"], "/");
  const Json bars = Must(json::Parse(answers["bar_list"]));
  // Only "acct" was given a cookie; "late" must report 0, so a count taken from the wrong jar is
  // noticed.
  for (const Json& b : bars) EXPECT_EQ(b["cookieCount"], b["id"] == "acct" ? 1 : 0) << b.dump();
}

TEST(ReadOnlyView, AddressesAndCommandsKeepTheirNames) {
  // The first case loses user, password, query values and fragment but keeps port, path and query
  // keys: "k=1&city=oslo" becomes "k=&city=". An exec address shrinks to its program name, and a
  // URL holding a control character gives an empty string instead of a partial address.
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"https://u:p@api.example.com:8443/v1/x?k=1&city=oslo#frag", "https://api.example.com:8443/v1/x?k=&city="},
           {"exec:/usr/bin/curl -H 'Authorization: Bearer t' https://x", "exec:curl"},
           {"tcp://db.example:5432", "tcp://db.example:5432"},
           {"https://x.example/\x7f?k=v", ""},
       }) {
    EXPECT_EQ(addressShown(in), want) << in;
  }
  // Leading assignments are skipped even when a quoted value contains a blank, and a path is cut
  // to its last part, so "/usr/local/bin/gh" gives "gh". A quoted program name keeps its blank,
  // and the semicolon after "A=1" ends the assignment, leaving "rm".
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"GH_PAT=abc X='a b' /usr/local/bin/gh api user", "gh"},
           {"  'my tool' --token=abc", "my tool"},
           {"curl -H 'Authorization: Bearer abc' https://x", "curl"},
           {"A=1; rm -rf /", "rm"},
           {"", ""},
       }) {
    EXPECT_EQ(programShown(in), want) << in;
  }
}

}  // namespace
}  // namespace vf::mcpsvc

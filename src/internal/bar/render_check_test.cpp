/*
 * Feeds small bundles to CheckRender and compares the warnings, the error and the snapshot that
 * come back. A table covers one problem per case, from bad declarations through compile, load and
 * render errors to a result nested too deeply. Two more tests cover what a script sees and logs
 * during a successful dry run, and the cap on a script that logs thousands of lines. The helper
 * bundle builds the input text, and matches compares error messages whose end or middle comes from
 * the script engine.
 */
#include "internal/bar/render_check.h"

#include <gtest/gtest.h>

#include "internal/base/text.h"

namespace vf::bar {
namespace {

// A bundle with the given declarations (inside <bar>) and script.
std::string bundle(const std::string& decls, const std::string& script, const std::string& id = "chk") {
  // CDATA lets a script contain "<" and "&" as they are, but not "]]>", which would end the
  // section. The declarations and the id are inserted unescaped, so a caller passes them as valid
  // XML.
  return "<bar id=\"" + id + "\" title=\"Check\">" + decls + "<script apis=\"render\"><![CDATA[" + script +
         "]]></script></bar>";
}
// Whether got matches a pattern in which "*" stands for any text.
bool matches(std::string_view pattern, std::string_view got) {
  // Looks for the parts between the stars in order, each one from the end of the part before. With
  // "load error: *fetch*", "load error: " must stand at position 0, "fetch" may follow anywhere
  // after it, and the empty last part matches at once.
  size_t at = 0;
  bool first = true;
  for (std::string_view part : text::Split(pattern, "*")) {
    size_t found = got.find(part, at);
    if (found == std::string_view::npos || (first && found != 0)) return false;
    at = found + part.size();
    first = false;
  }
  // Without a star at the end, the last part must reach the end of got; a pattern with no star at
  // all therefore asks for equality.
  return pattern.ends_with('*') || at == got.size();
}

// Returns a tray, so the cases that use it do not also get the warning about neither tray nor
// panel and can list their declaration warnings alone.
constexpr const char* trayOK = R"(export default { render() { return { tray: { title: "ok" } }; } };)";

// The warnings are compared as a whole list, so their order and number count as well as their
// text.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> warnings;
  std::string err;  // "" for none; a text ending in "*" is a prefix
};

// A case may expect warnings and an error together: the bundle with a syntax error still reports
// its duplicate input, because the declarations are checked before the script is compiled. The ids
// with dots or slashes return before that and expect no warnings.
TEST(RenderCheckTest, WarningsAndErrors) {
  // The ftp credential yields two warnings because its origin also arrives among the network
  // permissions. For wildcards, "*.GitHub.io:8080" is judged without its port and in lowercase,
  // while "api.com" has no wildcard and passes. The deep result nests 80 children, each adding an
  // object and a list, which puts the innermost near level 161 against a limit of 64. An undefined
  // result is read as null and gives a warning, not an error.
  const Case cases[] = {
      {"credential with an ftp origin",
       bundle(R"(<credentials><credential id="acct" type="cookie" origin="ftp://files.example.com"/></credentials>)", trayOK),
       {"invalid network permission origin \"ftp://files.example.com\": must be http:// or https:// with host",
        "invalid credential \"acct\": cred: invalid origin \"ftp://files.example.com\" (must be http/https)"},
       ""},
      {"browser captures without sites",
       bundle(R"(<credentials><credential id="c" type="cookie" provider="cdp"/>
                 <credential id="e" type="cookie" provider="ego"/>
                 <credential id="d" type="cookie" provider="ego" domains="app.test"/>
                 <credential id="o" type="cookie" provider="cdp" origin="https://app.test"/>
                 <credential id="w" type="cookie"/></credentials>)",
              trayOK),
       {"credential \"c\" reads browser cookies (cdp) but names no origin or domains: the capture will be refused",
        "credential \"e\" reads browser cookies (ego) but names no origin or domains: the capture will be refused"},
       ""},
      {"command ids",
       bundle(R"(<permissions><command id="Ping_Host"/><command id="*"/><command id="disk-use"/></permissions>)", trayOK),
       {"invalid command permission id \"Ping_Host\""},
       ""},
      {"inputs",
       bundle(R"(<inputs><input name="a"/><input name="a" type="number"/><input name="c" type="color"/>
                 <input name="s" type="select"/></inputs>)",
              trayOK),
       {"duplicate <input name=\"a\">",
        "unknown input type \"color\" on \"c\" (supported: string, select, number, boolean, password)",
        "select input \"s\" has no <option> entries"},
       ""},
      {"13 characters of tray title",
       bundle("", R"(export default { render() { return { tray: { title: "一二三四五六七八九十一二三" } }; } };)"),
       {"tray.title \"一二三四五六七八九十一二三\" exceeds 12 characters and will be truncated in the menu bar"},
       ""},
      {"12 characters of tray title",
       bundle("", R"(export default { render() { return { tray: { title: "一二三四五六七八九十一二" } }; } };)"), {}, ""},
      {"render returns undefined", bundle("", "export default { render() {} };"),
       {"render(env) returned neither tray nor panel"}, ""},
      {"wildcards over public suffixes",
       bundle(R"(<permissions><network origin="https://*.com"/><network origin="https://*.co.uk"/>
                 <network origin="https://*.example.com"/><network origin="http://*.GitHub.io:8080"/>
                 <network origin="https://*.example.co.uk"/><network origin="https://api.com"/></permissions>)",
              trayOK),
       {"network permission \"https://*.com\" covers every site under the public suffix \"com\"",
        "network permission \"https://*.co.uk\" covers every site under the public suffix \"co.uk\"",
        "network permission \"http://*.GitHub.io:8080\" covers every site under the public suffix \"github.io\""},
       ""},
      {"wildcards over suffixes of the public list",
       bundle(R"(<permissions><network origin="https://*.trycloudflare.com"/><network origin="https://*.s3.amazonaws.com"/>
                 <network origin="https://*.gov.au"/><network origin="https://*.example.com"/>
                 <network origin="https://*.tunnel.trycloudflare.com"/><network origin="https://*.health.gov.au"/></permissions>)",
              trayOK),
       {"network permission \"https://*.trycloudflare.com\" covers every site under the public suffix \"trycloudflare.com\"",
        "network permission \"https://*.s3.amazonaws.com\" covers every site under the public suffix \"s3.amazonaws.com\"",
        "network permission \"https://*.gov.au\" covers every site under the public suffix \"gov.au\""},
       ""},
      {"two dots in the id", bundle("", trayOK, "a..b"), {}, ".bar id \"a..b\" contains illegal path characters"},
      {"slash in the id", bundle("", trayOK, "a/b"), {}, ".bar id \"a/b\" contains illegal path characters"},
      {"backslash in the id", bundle("", trayOK, "a\\b"), {}, ".bar id \"a\\\\b\" contains illegal path characters"},
      {"parse error", "<bar id=\"x\"></bar>", {}, ".bar missing <script> body"},
      {"syntax error", bundle(R"(<inputs><input name="a"/><input name="a"/></inputs>)", "export default {"),
       {"duplicate <input name=\"a\">"}, "bar script compile error: *"},
      {"fetch at the top level", bundle("", std::string("fetch('https://x.example');\n") + trayOK), {},
       "bar script load error: *fetch is not defined*"},
      {"no default export", bundle("", "export const x = 1;"), {}, "bar script must export default { render(env) { ... } }"},
      {"null default export", bundle("", "export default null;"), {}, "bar script must export default { render(env) { ... } }"},
      {"render not callable", bundle("", "export default { render: 1 };"), {},
       "bar default export must provide a callable render(env) method"},
      {"render throws", bundle("", "export default { render() { throw new Error('boom'); } };"), {},
       "initial render(env) failed: Error: boom*"},
      {"render that never returns is stopped", bundle("", "export default { render() { for (;;) {} } };"), {},
       "initial render(env) failed: interrupted*"},
      {"render result nested too deeply",
       bundle("", "export default { render() { let p = {type: 'Column'}; const root = p;"
                  " for (let i = 0; i < 80; i++) { const c = {type: 'Column'}; p.children = [c]; p = c; }"
                  " return {panel: root}; } };"),
       {}, "invalid render(env) return value: *nested too deeply*"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since the expectations below share the same lines
    // for the whole table.
    SCOPED_TRACE(c.name);
    CheckResult r = CheckRender(c.text, "");
    EXPECT_EQ(r.Warnings, c.warnings);
    if (c.err.empty()) {
      // The message is streamed only when the expectation fails, so an empty Err is not
      // dereferenced.
      EXPECT_FALSE(r.Err) << r.Err->Message();
      continue;
    }
    // Must be an ASSERT: the next line dereferences Err, and a missing error would make that
    // undefined behavior.
    ASSERT_TRUE(r.Err);
    EXPECT_TRUE(matches(c.err, r.Err->Message())) << r.Err->Message();
    // The snapshot is filled after the last step that can fail, so a failed check shows neither
    // tray nor panel.
    EXPECT_FALSE(r.Snapshot.Tray);
    EXPECT_FALSE(r.Snapshot.Panel);
  }
}

// The dry run: no loop, bridge, credential manager or saved state; the
// render sees the declared defaults and keeps every logged line.
TEST(RenderCheckTest, DryRun) {
  // Logs 70 lines while loading and 8 while rendering. tryIt stores each result as JSON, or the
  // message of what was thrown, so one refused call does not end the render and its outcome can be
  // compared as text. The storage call writes and reads back within the check's in-memory store.
  const std::string script = R"JS(
    for (let i = 0; i < 70; i++) log("load", i);
    const out = [];
    const tryIt = (f) => { try { out.push(JSON.stringify(f())); } catch (e) { out.push("ERR:" + e.message); } };
    export default { render(env) {
      tryIt(() => $vantle.command.run("disk-use"));
      tryIt(() => $vantle.command.latest("disk-use"));
      tryIt(() => $vantle.command.history("disk-use"));
      tryIt(() => $vantle.credentials.status());
      tryIt(() => $vantle.credentials.get("acct").status);
      tryIt(() => typeof setTimeout);
      tryIt(() => { $vantle.storage.set("k", "v"); return $vantle.storage.get("k"); });
      tryIt(() => [env.lang, env.theme, env.platform, env.inputs.n, env.inputs.flag]);
      for (const line of out) console.log(line);
      return { tray: { title: "t", menu: [{ label: "Go", onClick: () => 0 }] } };
    } };)JS";
  // The defaults are strings in the markup, "2.5" and "TRUE"; the last logged line shows that the
  // script gets them as the number 2.5 and the boolean true.
  const std::string text = bundle(
      R"(<permissions><command id="disk-use"/></permissions>
         <credentials><credential id="acct" type="cookie" origin="https://app.example.com"/></credentials>
         <inputs><input name="n" type="number" default="2.5"/><input name="flag" type="boolean" default="TRUE"/></inputs>)",
      script);
  CheckResult r = CheckRender(text, "zh");
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_TRUE(r.Warnings.empty());
  EXPECT_EQ(r.Spec.ID, "chk");
  ASSERT_TRUE(r.Snapshot.Logs);
  const auto& logs = *r.Snapshot.Logs;
  // 70 lines from the top level plus 8 from render. An ASSERT, because the indexes and the
  // iterator below rely on this size.
  ASSERT_EQ(logs.size(), 78u);
  EXPECT_EQ(logs[0], "load 0");
  EXPECT_EQ(logs[69], "load 69");
  const std::vector<std::string> tail(logs.begin() + 70, logs.end());
  // One entry per tryIt call, in order. Strings carry their own quotes because they went through
  // JSON.stringify, so typeof setTimeout appears as "undefined" in quotes: the runtime has no
  // timers.
  EXPECT_EQ(tail, (std::vector<std::string>{"ERR:command bridge unavailable", "null", "[]", "{}", "\"missing\"",
                                            "\"undefined\"", "\"v\"", R"(["zh","dark","windows",2.5,true])"}));
  ASSERT_TRUE(r.Snapshot.Tray);
  ASSERT_EQ(r.Snapshot.Tray->Menu.size(), 1u);
  // The first function registered in a snapshot gets number 1, and this menu item holds the sole
  // one.
  EXPECT_EQ(r.Snapshot.Tray->Menu[0].ActionID, "act-1");
  // Extraction sets no time, so the field keeps its zero value.
  EXPECT_EQ(r.Snapshot.UpdatedAt, ZeroTime);
  EXPECT_TRUE(r.Snapshot.Error.empty());
}

// A script that logs without end keeps the check's memory bounded.
TEST(RenderCheckTest, EndlessLoggingIsCapped) {
  // Each of the 5000 lines is over 100 bytes long, so about half a megabyte is offered. Returning
  // an empty object gives a warning but no error, which lets the check reach its end and hand over
  // the log.
  CheckResult r = CheckRender(
      bundle("", R"(export default { render() { for (let i = 0; i < 5000; i++) log("x".repeat(100), i); return {}; } };)"),
      "");
  ASSERT_FALSE(r.Err) << r.Err->Message();
  ASSERT_TRUE(r.Snapshot.Logs);
  // The bounds are loose on purpose of the check: more lines than an instance keeps, yet far fewer
  // than were logged.
  EXPECT_GT(r.Snapshot.Logs->size(), 64u);
  EXPECT_LE(r.Snapshot.Logs->size(), 300u);
  // The marker is the last line because nothing is added after it.
  EXPECT_EQ(r.Snapshot.Logs->back(), "log truncated");
}

}  // namespace
}  // namespace vf::bar

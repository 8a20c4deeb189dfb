// The component tools, the tray tools and the component guide.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/bar/bar.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/render_check.h"
#include "internal/barui/barui.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;

// Drives the component, tray and guide tools through call on a Fixture and compares answers,
// stored settings and files on disk with exact expectations. Tests that need records put them into
// the fixture's folder with seed, and the server then works on that same folder; to see what was
// really written, tests reopen the store or read the files. The counter f.changes shows which
// calls reported a write, so it is compared around refusals and successes. bundle and script build
// the test data: a component source with a defaulted plain input and a password input, and the
// store record around a source. Some tests call the helpers behind the tools directly instead.
std::string bundle(const std::string& id, const std::string& extra = "") {
  return "<bar id=\"" + id + "\" title=\"T " + id + "\" category=\"system\">" + extra +
         "<inputs><input name=\"city\" default=\"sh\"/><input name=\"token\" type=\"password\"/></inputs>"
         "<script><![CDATA[export default { render(env) { return { tray: { title: 'x' }, "
         "panel: h('Column', {}, h('Text', {}, 'hi ' + env.inputs.city)) }; } };]]></script></bar>";
}

// Reads in binary mode so two results can be compared byte for byte. A file that cannot be opened
// gives an empty string and no failure, so a search for text that must be absent needs a second
// check that the file had content.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the permission bits alone and drops the file type. A missing file gives 0, which can't
// equal 0600, so one comparison covers both existence and mode.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Opens its own store on the fixture's folder and lets go of it on return, so the server meets
// these scripts through the folder and not through a shared object.
void seed(Fixture& f, const std::vector<store::Script>& scripts) {
  auto st = Must(store::Store::Open(f.dir.path(), nullptr));
  for (const auto& s : scripts) Must(st->SaveScript(s));
}

// The record's name starts with "N " while the title inside a bundle starts with "T ", so a
// listing shows which of the two it used: "T good" comes from the source, "N good" would come from
// the record.
store::Script script(std::string id, std::string kind, std::string source, std::string origin = "user") {
  store::Script s;
  s.ID = std::move(id);
  // Reads s.ID because id has been moved from one line earlier.
  s.Name = "N " + s.ID;
  s.Kind = std::move(kind);
  s.Source = std::move(source);
  s.Origin = std::move(origin);
  if (s.Kind == "table") s.Table = store::Table{{"a"}, {}, ""};
  return s;
}

// A component's state lives in a folder named after its id, so separators are refused, and so is a
// double dot even inside a word, as in "x..y". Single dots between parts are fine, and outer
// spaces are trimmed before the check, which is why " spaced " passes.
TEST(BarTools, ValidateBarID) {
  struct Case {
    const char* id;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"cpu.load", true},
                                         {" spaced ", true},
                                         {"a.b.c", true},
                                         {"", false},
                                         {"  ", false},
                                         {".", false},
                                         {"..", false},
                                         {"a/b", false},
                                         {"a\\b", false},
                                         {"x..y", false},
                                         {"..hidden", false}}) {
    auto r = validateBarID(c.id);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.id;
    if (!c.ok) {
      // The message quotes the id after trimming: the two-space id is reported as an empty pair of
      // quotes.
      EXPECT_EQ(r.error().Message(), format("非法的 .bar id %q", text::Trimmed(c.id)));
    }
  }
}

// What the listing and the detail show of components, including one whose
// source no longer parses, and how password inputs are masked.
TEST(BarTools, ListGetAndMasking) {
  Fixture f;
  // With nothing stored the list is the JSON value null, not an empty array.
  EXPECT_EQ(call(f.srv, "bar_list").text, "null");
  // One record of each sort: a widget script with an empty kind, which the component list must
  // leave out, a sound component, and one whose markup breaks off.
  seed(f, {script("w", "", "export function render(){}"), script("good", "bar", bundle("good")),
           script("broken", "bar", "<bar")});
  {
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    auto set = st->Settings();
    // Values sit in ScriptVars under the component's id. The bundle declares token but not extra,
    // so the detail below has to deal with a stored key that no input describes.
    set.ScriptVars["good"] = {{"token", "s3cret-value"}, {"extra", "e"}};
    Must(st->SetSettings(set));
  }
  Json list = call(f.srv, "bar_list").json();
  // The entries come in the order they were seeded; sorted by id, broken would stand before good.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["title"], "T good");
  EXPECT_EQ(list[0]["placement"]["menuBarMode"], "panel");
  // Without a parsed source the title falls back to the record's name, and the inputs key is left
  // out altogether because inputs are known from the source alone.
  EXPECT_EQ(list[1]["title"], "N broken");
  EXPECT_FALSE(list[1].contains("inputs"));

  Json got = call(f.srv, "bar_get", {{"id", " good "}}).json();
  // Three origins meet here: city has no stored value and shows its default sh, extra is shown as
  // stored, and token is masked because the bundle gives it the type password.
  EXPECT_EQ(got["inputs"], (Json{{"city", "sh"}, {"extra", "e"}, {"token", "[REDACTED]"}}));
  EXPECT_EQ(got["storageKeys"], Json::array());
  EXPECT_EQ(call(f.srv, "bar_get", {{"id", "good"}, {"includeSecrets", true}}).json()["inputs"]["token"],
            "s3cret-value");
  // A script of another kind gets the answer for a missing component, so the id of a widget does
  // not open it here.
  EXPECT_EQ(call(f.srv, "bar_get", {{"id", "w"}}).text, "没有 .bar 组件 \"w\"");
}

TEST(BarTools, CheckTemplatesAndDelete) {
  Fixture f;
  Json tpl = call(f.srv, "bar_templates").json();
  EXPECT_EQ(tpl["count"], 6);
  EXPECT_EQ(tpl["templates"][0]["id"], "native-glass");
  // The listing names the templates without their markup; a caller fetches one source at a time
  // with bar_template_get.
  EXPECT_FALSE(tpl["templates"][0].contains("source"));
  const Outcome got = call(f.srv, "bar_template_get", {{"id", "native-glass"}});
  ASSERT_TRUE(got.ok);
  EXPECT_THAT(got.text, HasSubstr("<bar ")) << "markup is written as it is";
  EXPECT_EQ(got.json()["source"].get<std::string>().substr(0, 5), "<?xml");
  EXPECT_EQ(call(f.srv, "bar_template_get", {{"id", "nope"}}).text,
            "没有模板 \"nope\"（可用：bento-glass, matrix-minimal, native-glass, ops-feed, quota-ring, "
            "utility-switchboard）");

  // Feeds the template's own source back in. Having no warnings is reported as null and not as an
  // empty array, and the texts in the preview show that the source was rendered and not just
  // parsed.
  Json check = call(f.srv, "bar_check", {{"source", got.json()["source"]}}).json();
  EXPECT_EQ(check["ok"], true);
  EXPECT_TRUE(check["warnings"].is_null()) << check["warnings"];
  EXPECT_FALSE(check["preview"]["panelTexts"].empty());
  // A source that is not a string is treated like no source at all, so the number 5 gets the
  // message for an empty one.
  EXPECT_EQ(call(f.srv, "bar_check", {{"source", 5}}).text, "empty .bar source");

  // One component of each origin: those of the user and of a plugin can be deleted, the builtin
  // one is refused.
  seed(f, {script("mine", "bar", bundle("mine")), script("core", "bar", bundle("core"), "builtin"),
           script("plug", "bar", bundle("plug"), "plugin")});
  // Writing one storage value creates the component's folder, which gives the delete below some
  // state to clear away.
  ASSERT_TRUE(call(f.srv, "bar_storage_set", {{"id", "mine"}, {"key", "k"}, {"value", "v"}}).ok);
  const auto folder = f.dir.path() / "bars" / "mine";
  ASSERT_TRUE(std::filesystem::exists(folder));
  // Taken after the setup, so the difference counts the four deletes alone: core and a/../b are
  // refused and add nothing, mine and plug add one each.
  const int before = f.changes;
  EXPECT_EQ(call(f.srv, "bar_delete", {{"id", "core"}}).text, "内置 .bar 组件 \"core\" 不能删除");
  EXPECT_EQ(call(f.srv, "bar_delete", {{"id", "a/../b"}}).text, "非法的 .bar id \"a/../b\"");
  EXPECT_EQ(call(f.srv, "bar_delete", {{"id", " mine "}}).text, "已删除 .bar 组件 mine");
  EXPECT_TRUE(call(f.srv, "bar_delete", {{"id", "plug"}}).ok);
  // The state folder goes together with the record, so a later component of the same id does not
  // start with old cookies or storage.
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(f.changes, before + 2);
}

// Cookies and storage on the component's files: created on first write with
// mode 0600, masked by default, expiry in seconds or milliseconds.
TEST(BarTools, CookiesAndStorage) {
  Fixture f;
  seed(f, {script("q", "bar", bundle("q"))});
  // The data folder depends on the id and on the holder read from the store, so the component has
  // to be seeded before this path can be worked out.
  const std::filesystem::path dir =
      bar::ComponentDataDir(f.dir.path().string(), "q", Must(store::ReadHolder(f.dir.path(), "q")));
  // With none of the three input forms the call lists them. A bare Cookie header names no site, so
  // the next call fails for want of a target address.
  EXPECT_EQ(call(f.srv, "bar_cookies_set", {{"id", "q"}}).text, "请提供 curl、cookieHeader(+url) 或 cookies 数组");
  EXPECT_EQ(call(f.srv, "bar_cookies_set", {{"id", "q"}, {"cookieHeader", "a=1"}}).text,
            "需要有效的 http/https 目标地址");
  // A curl command brings both parts: the site comes from its address, the cookies from its
  // header. The header "sid=abcdefghij; t=1" splits into two cookies, hence 2 written and 2 held.
  EXPECT_EQ(call(f.srv, "bar_cookies_set",
                 {{"id", "q"}, {"curl", "curl 'https://api.example.com/x' -H 'Cookie: sid=abcdefghij; t=1'"}})
                .text,
            "已为 q 写入 2 条 Cookie（当前共 2 条）");
  EXPECT_EQ(modeOf(dir / "cookies.json"), 0600u);

  struct ExpiryCase {
    Json expires;
    std::string want;  // "" for none
  };
  // The first three rows are one moment in different forms: seconds, the same times 1000, and
  // 08:00 at an offset of eight hours. Zero, text that is no date and a boolean are not refused;
  // the cookie is stored without an expiry.
  for (const ExpiryCase& c : std::vector<ExpiryCase>{{4102444800, "2100-01-01T00:00:00Z"},
                                                     {4102444800000.0, "2100-01-01T00:00:00Z"},
                                                     {"2100-01-01T08:00:00+08:00", "2100-01-01T00:00:00Z"},
                                                     {0, ""},
                                                     {"soon", ""},
                                                     {true, ""}}) {
    // Name and domain stay the same in each round, so the write replaces the cookie of the round
    // before and the count stays at 1. The domain is written and asked for in different letter
    // case and must still match.
    const Json obj = {{"name", "e"}, {"value", "v"}, {"domain", "Exp.Example.com"}, {"expires", c.expires}};
    ASSERT_TRUE(call(f.srv, "bar_cookies_set", {{"id", "q"}, {"cookies", Json::array({obj})}}).ok);
    Json got = call(f.srv, "bar_cookies_get", {{"id", "q"}, {"domain", "EXP.example.com"}}).json();
    ASSERT_EQ(got["count"], 1) << c.expires;
    // A cookie without an expiry may lack the key, so value falls back to the empty string that
    // the table uses for none.
    EXPECT_EQ(got["cookies"][0].value("expires", ""), c.want) << c.expires;
    EXPECT_EQ(got["cookies"][0]["path"], "/");
  }
  // Seconds and milliseconds of one past moment both remove the cookie.
  for (const Json& past : {Json(1700000000), Json(1700000000000.0)}) {
    // The first round removes the cookie left by the loop above. The second would store it again
    // if 1700000000000 were taken as seconds, a date far in the future, and the count would then
    // be 1.
    ASSERT_TRUE(call(f.srv, "bar_cookies_set", {{"id", "q"}, {"cookies", {{{"name", "e"}, {"value", "v"},
                                                                            {"domain", "exp.example.com"},
                                                                            {"expires", past}}}}})
                    .ok);
    EXPECT_EQ(call(f.srv, "bar_cookies_get", {{"id", "q"}, {"domain", "exp.example.com"}}).json()["count"], 0);
  }
  // An object without a domain fails after the ones before it were stored.
  const int before = f.changes;
  // The cookie k is written before the entry without a domain ends the call, so one call both
  // returns an error and changes the jar. k stays there and is counted again further down.
  EXPECT_EQ(call(f.srv, "bar_cookies_set",
                 {{"id", "q"}, {"cookies", {{{"name", "k"}, {"value", "1"}, {"domain", "k.example"}}, 7,
                                            {{"name", "n"}, {"value", "1"}}}}})
                .text,
            "cookie domain cannot be empty");
  EXPECT_EQ(f.changes, before + 1) << "a partial write is reported";

  Json masked = call(f.srv, "bar_cookies_get", {{"id", "q"}, {"domain", "api.example.com"}}).json();
  ASSERT_EQ(masked["count"], 2);
  // A long value keeps its first two and last two characters and its length, as abcdefghij shows;
  // the one-character value of t becomes plain stars, since such a hint would give it away whole.
  EXPECT_EQ(masked["cookies"][0]["value"], "ab…ij (10 chars)");
  EXPECT_EQ(masked["cookies"][1]["value"], "***");
  EXPECT_EQ(call(f.srv, "bar_cookies_get", {{"id", "q"}, {"includeValues", true}}).json()["cookies"][0]["value"],
            "abcdefghij");
  // The filter ignores letter case and the leading dot, while the message repeats the domain as
  // typed. sid and t go, and the one cookie left is k from the partly failed call above.
  EXPECT_EQ(call(f.srv, "bar_cookies_clear", {{"id", "q"}, {"domain", ".API.example.com"}}).text,
            "已清空 q 在域名 .API.example.com 下的 Cookie（剩余 1 条）");

  EXPECT_EQ(call(f.srv, "bar_storage_set", {{"id", "q"}}).text, "请提供 key+value 或 values 映射");
  // The single key with its value and the map are merged into one write: n from the pair, b and z
  // from the map, three records together.
  EXPECT_EQ(call(f.srv, "bar_storage_set",
                 {{"id", "q"}, {"key", "n"}, {"value", 1000000}, {"values", {{"b", true}, {"z", nullptr}}}})
                .text,
            "已为 q 写入 3 条存储记录（共 3 条）");
  EXPECT_EQ(modeOf(dir / "storage.json"), 0600u);
  Json all = call(f.srv, "bar_storage_get", {{"id", "q"}}).json();
  // Storage holds strings, so other JSON values are turned into text on the way in: 1000000
  // becomes 1e+06, true becomes the word, and null becomes "<nil>" instead of removing the key.
  EXPECT_EQ(all["items"], (Json{{"b", "true"}, {"n", "1e+06"}, {"z", "<nil>"}}));
  // Removing a key that was not there succeeds, so the call can be repeated.
  EXPECT_EQ(call(f.srv, "bar_storage_clear", {{"id", "q"}, {"key", "gone"}}).text, "已从 q 删除存储键 gone");
  EXPECT_EQ(call(f.srv, "bar_storage_clear", {{"id", "q"}}).text, "已清空 q 的全部存储");
  Json empty = call(f.srv, "bar_storage_get", {{"id", "q"}}).json();
  // Empty storage gives an empty array and an empty object, unlike bar_list, which gives null.
  EXPECT_EQ(empty["keys"], Json::array());
  EXPECT_EQ(empty["items"], Json::object());
  EXPECT_EQ(call(f.srv, "bar_storage_get", {{"id", ".."}}).text, "非法的 .bar id \"..\"");
}

// State is written only under a stored holder: every write for an id that no
// stored component has is refused and leaves nothing on disk, so a later
// restore of a copy without holders has nothing to adopt.
TEST(BarTools, StateWritesNeedAStoredComponent) {
  Fixture f;
  seed(f, {script("kept", "bar", bundle("kept"))});
  // Each row holds a tool's name next to arguments that are good for that tool, so the refusal
  // below can come from nothing but the id.
  const Json writes[] = {
      {{"tool", "bar_cookies_set"}, {"cookieHeader", "a=1"}, {"url", "https://x.example"}},
      {{"tool", "bar_storage_set"}, {"key", "k"}, {"value", "v"}},
      {{"tool", "bar_cookies_clear"}},
      {{"tool", "bar_storage_clear"}},
  };
  for (const Json& w : writes) {
    SCOPED_TRACE(w["tool"].get<std::string>());
    Json args = w;
    // The tool's name is table data and must not reach the tool as an argument.
    args.erase("tool");
    args["id"] = "ghost";
    const int before = f.changes;
    const Outcome got = call(f.srv, w["tool"].get<std::string>(), args);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.text, "没有已保存的组件 ghost，未写入任何内容");
    // Not even an empty folder may be left behind, so the check is on the folder and not on the
    // files in it.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "bars" / "ghost"));
    EXPECT_EQ(f.changes, before);
    // The same arguments under a stored id must pass, which shows that the refusal did not come
    // from the arguments.
    args["id"] = "kept";
    EXPECT_TRUE(call(f.srv, w["tool"].get<std::string>(), args).ok) << args;
  }
  // A folder of the id kept from before holders is read by no tool.
  ASSERT_TRUE(files::MkdirAll(f.dir.path() / "bars" / "ghost"));
  Must(files::WriteFileAtomic(f.dir.path() / "bars" / "ghost" / "storage.json", R"({"k":"old"})", 0600));
  // Unlike the writes, a read for an id without a component is no error; it answers with a count
  // of 0.
  EXPECT_EQ(call(f.srv, "bar_storage_get", {{"id", "ghost"}}).json()["count"], 0);
}

// Applies each set of arguments to a placement that already has values, so the cases show both
// what is overwritten and what survives.
TEST(TrayTools, PlacementArguments) {
  struct Case {
    Json args;
    std::string error;  // "" when accepted
    std::string mode, display;
    bool left;
  };
  // Mode and display are matched without regard to letter case, and mode also without its outer
  // spaces. A blank mode or the number 3 ends as menu, and a leftSidebar that is no boolean has no
  // effect. An unknown word is an error that lists the choices.
  const std::vector<Case> cases = {
      {{{"mode", " Panel "}}, "", "panel", "", false},
      {{{"mode", "open"}, {"display", "INTERNAL"}}, "", "open", "internal", false},
      {{{"mode", "   "}, {"display", "CURSOR"}, {"leftSidebar", true}}, "", "menu", "", true},
      {{{"mode", 3}, {"display", ""}, {"leftSidebar", "yes"}}, "", "menu", "", false},
      {{{"mode", "popup"}}, "无效的 mode \"popup\"，可选值：panel / menu / open", "", "", false},
      {{{"display", "left"}}, "无效的 display \"left\"，可选值：cursor / internal / external", "", "", false},
  };
  for (const Case& c : cases) {
    store::BarPlacement p;
    p.MenuBarMode = "menu";
    p.Display = "external";
    auto r = applyPlacementArgs(p, Args(c.args));
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.args;
      EXPECT_EQ(r.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << c.args;
    EXPECT_EQ(p.MenuBarMode, c.mode) << c.args;
    // An argument that is absent and one that is empty differ: without display the earlier
    // external stays, while display given as "" clears it. The table's display is compared just
    // when the row passes one.
    EXPECT_EQ(p.Display, c.args.contains("display") ? c.display : "external") << c.args;
    EXPECT_EQ(p.LeftSidebar, c.left) << c.args;
  }
}

TEST(TrayTools, ListAndSet) {
  Fixture f;
  const std::string menubarScript =
      "export function meta() { return {name: 'M', menubar: true}; }\nexport function render() { return {big: '1'}; }";
  // comp can go in the menu bar as a component, m because its meta says menubar, and plain has
  // neither, so two of the three are eligible.
  seed(f, {script("comp", "bar", bundle("comp")), script("m", "", menubarScript),
           script("plain", "", "export function render() { return {}; }")});
  Json list = call(f.srv, "tray_list").json();
  ASSERT_EQ(list["eligible"].size(), 2u);
  EXPECT_EQ(list["eligible"][0]["kind"], "bar");
  // A component counts as pinned before tray_set has touched it, whereas a script with menubar in
  // its meta is merely eligible until it is enabled.
  EXPECT_EQ(list["eligible"][0]["pinned"], true);
  EXPECT_EQ(list["eligible"][1]["mode"], "menu");
  EXPECT_EQ(list["eligible"][1]["pinned"], false);
  EXPECT_EQ(list["pinned"], Json::array({"comp"}));
  EXPECT_TRUE(list["displays"].is_null());

  // The count in this message is 1: comp, listed as pinned above without a call of tray_set, is
  // not part of it. Taking comp out next therefore leaves it at 1, which is m.
  EXPECT_EQ(call(f.srv, "tray_set", {{"id", "m"}, {"enabled", true}, {"display", "external"}}).text,
            "已将 m 加入菜单栏（mode=menu, display=external，当前共 1 项）");
  EXPECT_EQ(call(f.srv, "tray_set", {{"id", "comp"}, {"enabled", false}}).text, "已将 comp 移出菜单栏（当前共 1 项）");
  // The form plugin:x is stored as plugin-x. No enabled is given, so the call updates inputs and
  // reports the placement's defaults without pinning, and the number 8080 is kept as text.
  EXPECT_EQ(call(f.srv, "tray_set", {{"id", "plugin:x"}, {"inputs", {{"port", 8080}}}}).text,
            "已更新 plugin-x 的菜单栏配置（pinned=false, mode=menu, display=cursor）");
  EXPECT_EQ(call(f.srv, "tray_set", {{"id", "  "}}).text, "id 为必填项");
  auto st = Must(store::Store::Open(f.dir.path(), nullptr));
  const auto set = st->Settings();
  EXPECT_TRUE(set.BarPlacements.at("comp").Enabled) << "unpinning keeps the placement enabled";
  // Enabled and MenuBar are separate flags: passing enabled as false to tray_set clears MenuBar
  // and nothing else here.
  EXPECT_FALSE(set.BarPlacements.at("comp").MenuBar);
  EXPECT_EQ(set.ScriptVars.at("plugin-x").at("port"), "8080");
}

// bar_save checks every argument before it writes: a refused call leaves
// data.json byte for byte and tells nobody.
TEST(TrayTools, BarSaveRefusals) {
  Fixture f;
  seed(f, {script("w", "", "export function render() { return {}; }"), script("t", "table", ""),
           script("core", "bar", bundle("core"), "builtin")});
  const auto dataFile = f.dir.path() / "data.json";
  // Taken after seeding and compared once all refused calls are done, so a write by a single row
  // is enough to fail the test.
  const std::string before = readFile(dataFile);
  struct Case {
    Json args;
    std::string error;
  };
  // Some rows break two rules and show which one is reported: source x with id t names the
  // mismatch, not that t is a table, and the same holds for the builtin core. Ids are compared
  // with letter case, so Stars is not stars. An empty error asks for a refusal without fixing its
  // wording.
  const std::vector<Case> cases = {
      {{{"source", bundle("w")}}, "\"w\" 已是另一种脚本，不能用 .bar 组件覆盖"},
      {{{"source", bundle("t")}, {"id", " t "}}, "\"t\" 已是另一种脚本，不能用 .bar 组件覆盖"},
      // A bundle is stored only under the id it names for itself.
      {{{"source", bundle("stars")}, {"id", "innocent"}}, "id \"innocent\" 与 .bar 源码声明的 <bar id=\"stars\"> 不一致"},
      {{{"source", bundle("stars")}, {"id", "Stars"}}, "id \"Stars\" 与 .bar 源码声明的 <bar id=\"stars\"> 不一致"},
      {{{"source", bundle("x")}, {"id", "t"}}, "id \"t\" 与 .bar 源码声明的 <bar id=\"x\"> 不一致"},
      {{{"source", bundle("x")}, {"id", "core"}}, "id \"core\" 与 .bar 源码声明的 <bar id=\"x\"> 不一致"},
      {{{"source", bundle("core")}, {"id", "w"}}, "id \"w\" 与 .bar 源码声明的 <bar id=\"core\"> 不一致"},
      {{{"source", bundle("core")}}, "内置 .bar 组件 \"core\" 不能直接覆盖"},
      {{{"source", bundle("x")}, {"id", "../x"}}, "非法的 .bar id \"../x\""},
      // The plugins folder's ids: such a record would go with the next start.
      {{{"source", bundle("plugin-x")}}, "以 plugin- 开头的 id 留给插件文件夹里的插件，请换一个 id：plugin-x"},
      {{{"source", bundle("x")}, {"mode", "popup"}}, "无效的 mode \"popup\"，可选值：panel / menu / open"},
      {{{"source", bundle("x")}, {"display", "left"}}, "无效的 display \"left\"，可选值：cursor / internal / external"},
      {{{"source", "<bar id='x'>"}}, ""},
  };
  for (const Case& c : cases) {
    const Outcome r = call(f.srv, "bar_save", c.args);
    EXPECT_FALSE(r.ok) << c.args;
    if (!c.error.empty()) {
      EXPECT_EQ(r.text, c.error);
    }
  }
  EXPECT_EQ(readFile(dataFile), before);
  EXPECT_EQ(f.changes, 0);

  // The first accepted save sets placement and inputs in one call. The mode is lowered to menu,
  // the display not given becomes cursor, and enabled as false still saves the component, just
  // with its placement off.
  EXPECT_EQ(call(f.srv, "bar_save",
                 {{"source", bundle("new")}, {"mode", "MENU"}, {"enabled", false}, {"inputs", {{"city", 1e6}}}})
                .text,
            "已保存 .bar 组件 new（T new，mode=menu, display=cursor）");
  EXPECT_EQ(f.changes, 1);
  Json got = call(f.srv, "bar_get", {{"id", "new"}}).json();
  EXPECT_EQ(got["placement"]["enabled"], false);
  EXPECT_EQ(got["inputs"]["city"], "1e+06");
  // The bundle's own id, given or not, is accepted.
  EXPECT_TRUE(call(f.srv, "bar_save", {{"source", bundle("new")}, {"id", " new "}}).ok);
  // Saving the same source again is reported as a change as well.
  EXPECT_EQ(f.changes, 2);
}

// A password input is a secret whichever tool sets it: its value reaches the
// secret store (the key file here) and never data.json, for components,
// widget scripts and folder plugins alike; other inputs stay in data.json.
TEST(TrayTools, PasswordInputsStayOutOfTheDataFile) {
  Fixture f;
  // Declares one password and one plain variable through meta, the way a widget script describes
  // what a bundle puts in its inputs element. It serves both as a stored script and as a folder
  // plugin.
  const std::string widget =
      "export function meta() { return {name: 'W', vars: [{key: 'pw', type: 'password'}, {key: 'city'}]}; }\n"
      "export function render() { return {}; }";
  // Declares token without a type. A value set now is that of a plain input; the last case then
  // saves a bundle of the same id in which token is a password.
  const std::string plainToken =
      "<bar id=\"later\" title=\"L\"><inputs><input name=\"token\"/></inputs>"
      "<script><![CDATA[export default { render() { return { tray: { title: 'x' } }; } };]]></script></bar>";
  seed(f, {script("w", "", widget), script("later", "bar", plainToken)});
  ASSERT_TRUE(call(f.srv, "plugin_save", {{"id", "pl"}, {"name", "P"}, {"source", widget}}).ok);
  // A value set while the input was plain text, before it became a password.
  ASSERT_TRUE(call(f.srv, "tray_set", {{"id", "later"}, {"inputs", {{"token", "s3cret-typed-later"}}}}).ok);

  struct Case {
    std::string tool;
    Json args;
    std::string id, key, secret;
  };
  // The rows build on each other: the first creates vault and stores the city oslo, which the
  // check in later rows relies on. The last passes no inputs, so the save itself has to move the
  // value typed earlier out of data.json.
  const std::vector<Case> cases = {
      {"bar_save", {{"source", bundle("vault")}, {"inputs", {{"token", "s3cret-by-bar-save"}, {"city", "oslo"}}}},
       "vault", "token", "s3cret-by-bar-save"},
      {"tray_set", {{"id", "vault"}, {"inputs", {{"token", "s3cret-by-tray-set"}}}}, "vault", "token",
       "s3cret-by-tray-set"},
      {"tray_set", {{"id", "w"}, {"inputs", {{"pw", "s3cret-of-a-script"}, {"city", "oslo"}}}}, "w", "pw",
       "s3cret-of-a-script"},
      {"tray_set", {{"id", "plugin:pl"}, {"inputs", {{"pw", "s3cret-of-a-plugin"}}}}, "plugin-pl", "pw",
       "s3cret-of-a-plugin"},
      {"bar_save", {{"source", bundle("later")}}, "later", "token", "s3cret-typed-later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.id);
    const Outcome r = call(f.srv, c.tool, c.args);
    ASSERT_TRUE(r.ok) << r.text;
    // The file is read before the store is opened again, so the check sees what the tool left
    // behind and not something that opening may have changed.
    const std::string data = readFile(f.dir.path() / "data.json");
    EXPECT_EQ(data.find(c.secret), std::string::npos);
    // Guards the line above: readFile gives an empty string for a file it can't open, and a secret
    // is trivially absent from that. Finding oslo proves that the file was read and that plain
    // inputs stay in it.
    EXPECT_NE(data.find("oslo"), std::string::npos);
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    // A reader of the settings gets the secret in its usual place in ScriptVars, wherever it is
    // kept on disk.
    EXPECT_EQ(st->Settings().ScriptVars[c.id][c.key], c.secret);
  }
}

TEST(TrayTools, MenubarShowReadsCopies) {
  Fixture f;
  // The render itself writes to storage, which lets the test tell apart what a render does to its
  // copy and what reaches the component's folder.
  const std::string writer = R"(<bar id="wr" title="Writer"><inputs><input name="pw" type="password" default="x"/>
    </inputs><script><![CDATA[
export default { render(env) {
  $vantle.storage.set("seen", "yes");
  return { tray: { title: "W" }, panel: h("Column", {}, h("Text", {}, "hello")) };
} };]]></script></bar>)";
  seed(f, {script("wr", "bar", writer), script("t", "table", "")});
  Json shown = call(f.srv, "menubar_show").json();
  ASSERT_EQ(shown["count"], 1);
  const Json& item = shown["items"][0];
  EXPECT_EQ(item["panelTexts"], Json::array({"hello"}));
  EXPECT_EQ(item["inputs"]["pw"], "[REDACTED]");
  EXPECT_EQ(item["storageKeys"], Json::array({"seen"})) << "the render's write shows in the copy";
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "bars" / "wr")) << "and never reaches the disk";
  // Asked for by id, a table is no menu bar item; the answer is an empty result and not an error.
  EXPECT_EQ(call(f.srv, "menubar_show", {{"id", "t"}}).json()["count"], 0);

  // The live payload of the app wins over the headless render.
  f.srv.Act.MenuBarSnapshot = [](const std::string& id) { return MenuBarPayload{Json{{"id", id}, {"live", 1}}, true}; };
  EXPECT_EQ(call(f.srv, "menubar_show", {{"id", "wr"}}).json()["items"][0]["live"], 1);
  // Read-only, the hook that starts items is out of reach: only what is
  // already live shows, else the headless render.
  f.readOnly = true;
  std::string observed;
  // Records the id it is asked for and answers that nothing is live. The other hook is still set
  // and would give live 1, so seeing the headless text proves that it was not used.
  f.srv.Observe.LiveMenuBar = [&](const std::string& id) {
    observed += id;
    return MenuBarPayload{nullptr, false};
  };
  EXPECT_EQ(call(f.srv, "menubar_show", {{"id", "wr"}}).json()["items"][0]["panelTexts"], Json::array({"hello"}));
  // The id appears once, so the observer was consulted exactly one time for the call.
  EXPECT_EQ(observed, "wr");
  // Uses 2 where the first hook gives 1, so the answer shows which of the two hooks it came from.
  f.srv.Observe.LiveMenuBar = [](const std::string& id) { return MenuBarPayload{Json{{"id", id}, {"live", 2}}, true}; };
  EXPECT_EQ(call(f.srv, "menubar_show", {{"id", "wr"}}).json()["items"][0]["live"], 2);
}

// Every $vantle member, $ui block and node type the guide names exists.
TEST(BarGuide, NamesWhatTheRuntimeHas) {
  const std::string guide = barGuide();
  EXPECT_EQ(guide.find("§"), std::string::npos);
  EXPECT_EQ(guide.rfind("# Vellumfield .bar Menubar Component Guide\n", 0), 0u);
  EXPECT_GT(guide.size(), 14000u);

  std::set<std::string> paths;
  // Takes the whole dotted path, so a call such as $vantle.storage.set("seen") yields
  // $vantle.storage.set. The set below drops repeats.
  const std::regex member(R"((\$vantle|\$ui)((\.[A-Za-z]+)+))");
  for (std::sregex_iterator it(guide.begin(), guide.end(), member), end; it != end; ++it) paths.insert(it->str());
  // A pattern that stopped matching would leave nothing to check and let the test pass, hence the
  // lower bound.
  ASSERT_GT(paths.size(), 30u);
  std::string list;
  for (const auto& p : paths) list += "'" + p + "',";
  // Builds a component that walks each path from globalThis and prints it with its type as a text
  // node. A missing step gives undefined instead of throwing, so one bad name does not hide the
  // others. The paths hold just letters, dots and the dollar sign, so they need no escaping inside
  // the quotes.
  const std::string probe = "<bar id=\"probe\"><script><![CDATA[export default { render() { const out = [];"
                            "for (const p of [" + list + "]) { let v = globalThis;"
                            "for (const k of p.split('.')) v = v == null ? undefined : v[k];"
                            "out.push(p + '=' + typeof v); }"
                            "return { panel: h('Column', {}, out.map((t) => h('Text', {}, t))) }; } };"
                            "]]></script></bar>";
  auto r = bar::CheckRender(probe, "en");
  ASSERT_FALSE(r.Err) << r.Err->Message();
  for (const std::string& t : bar::CollectTexts(r.Snapshot.Panel.get())) {
    EXPECT_THAT(t, ::testing::Not(HasSubstr("=undefined"))) << "the runtime has no " << t;
  }

  const size_t from = guide.find("## 6. ");
  const size_t to = guide.find("## 7. ");
  ASSERT_NE(from, std::string::npos);
  // If section 7 is not found, the length is huge and substr stops at the end of the guide, so
  // section 6 may also be the last one.
  const std::string components = guide.substr(from, to - from);
  const std::regex node(R"(^- `([A-Z][A-Za-z]+)`)");
  const auto& known = barui::NodeTypes();
  int named = 0;
  for (const auto& line : text::Split(components, "\n")) {
    std::smatch m;
    // The match object keeps iterators into the string it searched, so the line is copied into a
    // named string that lives as long as m.
    const std::string l(line);
    if (!std::regex_search(l, m, node)) continue;
    ++named;
    EXPECT_NE(std::find(known.begin(), known.end(), m[1].str()), known.end()) << m[1];
  }
  // As with the paths, a floor on the count makes a changed bullet style fail instead of checking
  // nothing.
  EXPECT_GE(named, 14);
}

}  // namespace
}  // namespace vf::mcpsvc

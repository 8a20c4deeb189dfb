/*
 * Drives the plugin, icon and script-check tools through call() on a Fixture's server and compares
 * the texts they answer with. The tests that use the data folder make their own Fixture, so
 * nothing saved in one is seen by another. Sources come from script(), and f.changes is compared
 * after groups of calls to tell writes that took effect from refused ones. The last test calls
 * Guide() and quoted() directly, with no server.
 */
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/mcpsvc/testutil_test.h"

namespace vf::mcpsvc {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Both parameters are pasted into the JavaScript unescaped: meta as an expression after "return",
// render as a whole function body that needs its own return. With script("{name: 'P4'}") the
// module exports a meta() giving that object and a render(ctx) giving {big: '1'}.
std::string script(const std::string& meta, const std::string& render = "return {big: '1'};") {
  return "export function meta() { return " + meta + "; }\nexport function render(ctx) { " + render + " }";
}

TEST(PluginTools, SaveListGetDelete) {
  Fixture f;
  EXPECT_EQ(call(f.srv, "plugin_list").text, "没有插件\n");
  EXPECT_EQ(call(f.srv, "plugin_get", {{"id", "x"}}).text, "没有插件 \"x\"");

  const std::string src = script("{name: 'Coin', version: '1.0.0', platforms: ['desktop'], needs: ['network'], "
                                 "sources: {p: 'https://example.com/p'}}");
  // The position is sent as 2.9 on purpose: it is cut toward zero, not rounded, so plugin_list
  // below shows position=2.
  auto r = call(f.srv, "plugin_save",
                {{"id", "coin"}, {"name", "Coin"}, {"icon", "coins"}, {"home", true}, {"position", 2.9}, {"source", src}});
  ASSERT_TRUE(r.ok) << r.text;
  // The reply repeats the platforms and needs that meta() declared, one line each. The folder is
  // built with path operators so the expected text follows the platform's separators.
  EXPECT_EQ(r.text, "已保存插件 coin，在 " + (f.dir.path() / "plugins").string() + "\n平台：desktop\n依赖：network\n");
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(call(f.srv, "plugin_list").text,
            "coin  Coin  icon=coins  home=true  position=2  platforms=desktop  needs=network\n");
  r = call(f.srv, "plugin_get", {{"id", "coin"}});
  ASSERT_TRUE(r.ok) << r.text;
  // plugin_get answers with the record as indented JSON, an empty line, then the source exactly as
  // it was sent. The two matchers pin the start and the end and leave the members between them
  // open.
  EXPECT_THAT(r.text, StartsWith("{\n  \"id\": \"coin\",\n  \"name\": \"Coin\""));
  EXPECT_THAT(r.text, EndsWith("}\n\n" + src));

  // 201 is just above the accepted range of 1 to 200 and -1 is below it; neither is clamped, the
  // save is refused.
  for (const Json& pos : {Json(201), Json(-1)}) {
    EXPECT_THAT(call(f.srv, "plugin_save", {{"id", "coin"}, {"name", "Coin"}, {"position", pos}, {"source", src}}).text,
                StartsWith("首页位置是 1 到 200"));
  }
  // The menubar argument alone is not enough: meta() in this source does not say menubar: true, so
  // the save is refused.
  EXPECT_EQ(call(f.srv, "plugin_save", {{"id", "coin"}, {"name", "Coin"}, {"menubar", true}, {"source", src}}).text,
            "要放进菜单栏，脚本的 meta() 里要写 menubar: true");
  // Still 1 after three refused saves, since a failed write must not report a change.
  EXPECT_EQ(f.changes, 1);

  EXPECT_EQ(call(f.srv, "plugin_delete", {{"id", "coin"}}).text, "已删除插件 coin");
  // Deleting an id that is already gone gives the same answer as the first delete and counts as a
  // change too. With the one save that makes 1 + 2 = 3; the refused "../x" adds nothing.
  EXPECT_EQ(call(f.srv, "plugin_delete", {{"id", "coin"}}).text, "已删除插件 coin");
  EXPECT_EQ(call(f.srv, "plugin_delete", {{"id", "../x"}}).text, "插件 id 不对");
  EXPECT_EQ(f.changes, 3);
}

// Each case passes an id that trimming would turn into the stored "p4". A tool that trimmed would
// read, overwrite or delete the real plugin instead of failing.
TEST(PluginTools, IdsAreTakenAsGivenNotTrimmed) {
  Fixture f;
  const std::string src = script("{name: 'P4'}");
  ASSERT_TRUE(call(f.srv, "plugin_save", {{"id", "p4"}, {"name", "P4"}, {"source", src}}).ok);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>)";
  struct Case {
    const char* tool;
    Json args;
    const char* want;
  } cases[] = {
      {"plugin_get", {{"id", " p4 "}}, "没有插件 \" p4 \""},
      {"plugin_get", {{"id", "p4\n"}}, "没有插件 \"p4\\n\""},
      {"plugin_save", {{"id", " p4 "}, {"name", "P4"}, {"source", src}}, "插件 id 只能用小写字母、数字和连字符，2 到 40 个字符"},
      {"plugin_delete", {{"id", " p4 "}}, "插件 id 不对"},
      {"icon_add", {{"name", "i"}, {"svg", svg}, {"plugin", " p4 "}}, "插件 id 不对"},
  };
  // Both the failure and its exact text are checked. The read tool says the id is unknown and
  // quotes it with the newline escaped, while the writing tools reject its form.
  for (const auto& c : cases) {
    auto r = call(f.srv, c.tool, c.args);
    EXPECT_FALSE(r.ok) << c.tool << " " << c.args.dump();
    EXPECT_EQ(r.text, c.want) << c.tool << " " << c.args.dump();
  }
  // Only the first save counts, and the final read shows that the refused delete left "p4" in
  // place.
  EXPECT_EQ(f.changes, 1);
  EXPECT_TRUE(call(f.srv, "plugin_get", {{"id", "p4"}}).ok);
}

TEST(PluginTools, BrokenFolderShowsAndFailsGet) {
  Fixture f;
  // An icon for a plugin that does not exist leaves a folder without manifest.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>)";
  auto r = call(f.srv, "icon_add", {{"name", "coin"}, {"svg", svg}, {"plugin", "ghost"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "已保存图标 coin，在 " + (f.dir.path() / "plugins/ghost/icons/coin.svg").string());
  // Without a plugin argument the icon belongs to no plugin, so the same name can exist twice;
  // icon_list marks the second with its plugin in brackets.
  ASSERT_TRUE(call(f.srv, "icon_add", {{"name", "coin"}, {"svg", svg}}).ok);
  EXPECT_EQ(call(f.srv, "icon_list").text, "coin\ncoin (ghost)\n");

  // A folder without plugin.json does not count as a plugin, yet the list names it as a problem
  // instead of hiding it.
  EXPECT_EQ(call(f.srv, "plugin_list").text, "没有插件\n有问题的插件：ghost：没有 plugin.json\n");
  // The id asked for has nothing to do with "ghost": while a broken folder exists, a get that
  // finds no match reports that folder rather than "没有插件".
  EXPECT_EQ(call(f.srv, "plugin_get", {{"id", "anything"}}).text, "ghost：没有 plugin.json");

  // The upper-case tag shows that the check for script elements ignores case, though the message
  // spells it in lower case.
  EXPECT_EQ(call(f.srv, "icon_add", {{"name", "x"}, {"svg", "<SCRIPT>"}}).text, "SVG 里不能有 <script");
}

TEST(PluginTools, ScriptCheckReports) {
  Fixture f;
  // The texts in has must all occur in the report and those in hasNot must not, so a case can pin
  // one warning without fixing the whole report.
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> has;
    std::vector<std::string> hasNot;
  };
  // The expected texts carry the edge rules. A url of blanks counts as empty, fallbacks are
  // numbered from 1, and an empty platforms list still counts as declared and silences the hint.
  const std::vector<Case> cases = {
      {"shipped icon, no declarations",
       script("{name: 'A', icon: 'sun'}"),
       {"脚本可以运行\n{\n", "平台：desktop、mobile\n", "提示：meta() 里没有声明 platforms 和 needs"},
       {"警告：图标"}},
      {"empty platforms count as declared", script("{name: 'A', platforms: []}"), {"平台："}, {"提示："}},
      {"unknown icon", script("{name: 'A', icon: 'no-such-icon'}"), {"警告：图标 no-such-icon 不存在"}, {}},
      {"source addresses",
       script("{name: 'A', sources: {a: 'ftp://x', b: {url: '   '}, c: {url: 'https://ok', fallbacks: ['gopher://y']}}}"),
       {"警告：数据源 a 的地址 \"ftp://x\" 要以 http:// 或 https:// 开头。\n", "警告：数据源 b 的地址为空。\n",
        "警告：数据源 c 的备用请求 1 的地址 \"gopher://y\""},
       {}},
      {"unknown chart type", script("{name: 'A'}", "return {chart: {type: 'pie'}};"),
       {"警告：图表类型 pie 不认识，卡片不会画出图。可用的类型：line, dot, candle"}, {}},
      {"menu bar problems", script("{name: 'A'}", "return {menubar: {title: 'x'}};"), {"警告："}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = call(f.srv, "script_check", {{"source", c.source}});
    // Warnings do not fail the check: every source in the table runs, so the call succeeds and the
    // findings are in its text.
    ASSERT_TRUE(r.ok) << r.text;
    for (const auto& h : c.has) EXPECT_THAT(r.text, HasSubstr(h));
    for (const auto& h : c.hasNot) EXPECT_THAT(r.text, Not(HasSubstr(h)));
  }
  // A missing render export is different: the answer is this message alone, with no report.
  EXPECT_EQ(call(f.srv, "script_check", {{"source", "export function meta() { return {}; }"}}).text,
            "脚本需要导出 render(ctx)");
}

TEST(PluginTools, IconCatalog) {
  Fixture f;
  std::string weather = call(f.srv, "icon_catalog", {{"category", "weather"}}).text;
  EXPECT_THAT(weather, StartsWith("weather · 天气 (Weather)\n  sun  晴 / Sun\n"));
  // Counting newlines pins the size of the category: one heading line leaves six icon lines.
  EXPECT_EQ(std::count(weather.begin(), weather.end(), '\n'), 7);
  EXPECT_THAT(call(f.srv, "icon_catalog").text, HasSubstr("  candlestick-chart  K 线 / Candles\n"));
  EXPECT_EQ(call(f.srv, "icon_catalog", {{"category", "nope"}}).text,
            "没有这个分类；分类有：weather, finance, charts, time, body, ai, data, interface\n");
}

TEST(Guide, StableAndGenerated) {
  const std::string g = Guide();
  // The text is built twice and compared, which would catch content whose order changes from one
  // call to the next.
  EXPECT_EQ(g, Guide());
  EXPECT_THAT(g, StartsWith("# Vellumfield plugin guide\n"));
  EXPECT_THAT(g, HasSubstr("Words: \"desktop\", \"mobile\", \"macos\", \"windows\", \"linux\", \"android\", \"ios\". "
                           "`desktop` is \"macos\", \"windows\", \"linux\"; `mobile` is \"android\", \"ios\"; the others "
                           "are one system.\n"));
  EXPECT_THAT(g, HasSubstr("\"bars\", \"dot\", \"ring\", \"up\", \"down\", \"pulse\""));
  EXPECT_THAT(g, HasSubstr("at least 15 seconds"));
  EXPECT_THAT(g, HasSubstr("\"refresh\", \"refresh_all\", \"open\", \"window\", \"settings\", \"toggle_offline\", "
                           "\"copy_headline\", \"set_var:<key>=<value>\" and\n\"set_dim:<key>=<value>\""));
  EXPECT_THAT(g, HasSubstr("\"line\", \"dot\", \"candle\", \"gauge\", \"barh\", \"combo\", \"heat\", \"panels\", "
                           "\"progress\", \"progressBar\", \"progressRing\", \"calendar\", \"donut\", \"checklist\", "
                           "\"kv\", \"countdown\", \"clock\", \"contrib\", \"table\", \"bento\""));
  for (const char* heading : {"## 1. meta()", "## 2. platforms: where it runs", "## 3. needs and permissions",
                              "## 4. What the host gives the script", "## 5. render(ctx)",
                              "## 5.5. Visual Taste & Restraint (Paper & Ink)", "## 6. Before you save"}) {
    // The newline on both sides makes the match a whole line, so a heading quoted inside a
    // sentence does not count.
    EXPECT_THAT(g, HasSubstr(std::string("\n") + heading + "\n")) << heading;
  }
  // No words give an empty text, and the separator stands only between words, not after the last.
  EXPECT_EQ(quoted({}), "");
  EXPECT_EQ(quoted({"a", "b"}), "\"a\", \"b\"");
}

}  // namespace
}  // namespace vf::mcpsvc

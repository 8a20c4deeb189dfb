/*
 * Calls the host tools of the MCP server by name and compares their replies with exact text or
 * JSON. A Fixture supplies the server, its data folder and a count of changes, and call() returns
 * a reply with ok, text and a parsed json(). Refusals are checked by wording, so a reworded
 * message has to be changed here too. Inside a test the calls build on one another: the row counts
 * and change counts at the end hold only for the writes made before them.
 */
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/caps/caps.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;

TEST(HostTools, WidgetCatalog) {
  Fixture f;
  Json all = call(f.srv, "widget_catalog").json();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all[0]["type"], "line");
  EXPECT_EQ(all[19]["type"], "bento");
  // The spaces around the name do not stop the match, so the filter is trimmed before it is
  // compared.
  EXPECT_EQ(call(f.srv, "widget_catalog", {{"type", " progressBar "}}).json().size(), 1u);
  // "line" exists, as all[0] shows, but not in "layout": the two filters must hold together.
  EXPECT_EQ(call(f.srv, "widget_catalog", {{"type", "line"}, {"category", "layout"}}).text,
            "未找到匹配的组件类型（type=\"line\" category=\"layout\"）");
}

struct RunCase {
  const char* name;
  std::string render;  // the body of render(ctx)
  // Expected type in the reply, which is empty when the script returns no chart.
  std::string widgetType;
  bool swappable;  // a non-null swappable list
};

TEST(HostTools, ScriptRun) {
  Fixture f;
  // Wraps a render body in a whole module. Its meta() puts the language it was given into the name
  // and declares the variable city with the default 'sh', so a later run can show both what
  // reached meta() and whether a passed variable beat the default.
  auto source = [](const std::string& render) {
    return "export function meta(a) { return {name: 'T-' + a.lang, vars: [{key: 'city', default: 'sh'}]}; }\n"
           "export function render(ctx) { " +
           render + " }";
  };
  const std::vector<RunCase> cases = {
      {"progress chart", "return {chart: {type: 'progress', items: [{name: 'a', value: 1, max: 2}]}};", "progressBar", true},
      {"chart without type", "return {chart: {series: [{name: 's', points: [1, 2, 3]}]}};", "line", true},
      {"no chart", "return {big: '1'};", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = call(f.srv, "script_run", {{"source", source(c.render)}});
    ASSERT_TRUE(r.ok) << r.text;
    Json j = r.json();
    // The reply carries the catalogue's name, not the script's spelling: 'progress' is reported as
    // progressBar, and a chart with a series but no type counts as line.
    EXPECT_EQ(j["widgetType"], c.widgetType);
    EXPECT_EQ(!j["swappable"].is_null(), c.swappable);
    EXPECT_EQ(j.begin().key(), "meta");
  }

  // Language, variables, dims and mock sources reach ctx; nothing is fetched.
  Json j = call(f.srv, "script_run",
                {{"source", source("return {big: ctx.lang + '|' + ctx.vars.city + '|' + ctx.view.d + '|' + "
                                   "JSON.stringify(ctx.sources.px) + '|' + ctx.platform.os};")},
                 {"lang", "EN"},
                 {"vars", {{"city", 1000000}}},
                 {"dims", {{"d", 2.5}, {"x", "no"}}},
                 {"mockSources", {{"px", {{"v", 3}}}}}})
               .json();
  // The call passed "EN" in capitals, yet both meta() and render() see zh.
  EXPECT_EQ(j["meta"]["name"], "T-zh");
  // The number 1000000 passed for city replaces the default 'sh' and arrives as the text 1e+06,
  // while the dim d stays 2.5. The dim x holds text instead of a number and does not make the run
  // fail.
  EXPECT_EQ(j["result"]["big"], std::string("zh|1e+06|2.5|{\"v\":3}|") + caps::OS());
  EXPECT_TRUE(j["warnings"].is_null());

  // An unknown chart type is a warning beside the result; an empty source or a thrown error
  // replaces the answer with its message.
  j = call(f.srv, "script_run", {{"source", source("return {chart: {type: 'pie'}};")}}).json();
  EXPECT_EQ(j["warnings"][0], "未知组件类型: pie");
  EXPECT_EQ(call(f.srv, "script_run", {{"source", "   "}}).text, "source 不能为空");
  EXPECT_THAT(call(f.srv, "script_run", {{"source", source("throw new Error('boom');")}}).text, HasSubstr("boom"));
}

TEST(HostTools, Tables) {
  Fixture f;
  // With no tables the reply is JSON null, not an empty array.
  EXPECT_EQ(call(f.srv, "table_list").text, "null");
  Json cols = Json::array();
  // 41 columns, one more than the limit.
  for (int i = 0; i < 41; ++i) cols.push_back("c" + std::to_string(i));
  EXPECT_EQ(call(f.srv, "table_save", {{"id", "t"}, {"name", "T"}, {"columns", cols}}).text, "列数超过上限 40");
  EXPECT_EQ(call(f.srv, "table_save", {{"id", "t"}, {"name", " "}, {"columns", {"a"}}}).text, "id 和 name 不能为空");
  // A bare string where an array belongs gets the same answer as a missing column list.
  EXPECT_EQ(call(f.srv, "table_save", {{"id", "t"}, {"name", "T"}, {"columns", "a"}}).text, "columns 不能为空");
  EXPECT_EQ(call(f.srv, "table_save", {{"id", "plugin-t"}, {"name", "T"}, {"columns", {"a"}}}).text,
            "以 plugin- 开头的 id 留给插件文件夹里的插件，请换一个 id：plugin-t");

  Json rows = Json::array();
  // 5000 rows more than a table holds. The save is not refused: it keeps 20000 and says so in its
  // reply, which also shows the id without its spaces.
  for (int i = 0; i < 25000; ++i) rows.push_back(Json::array({std::to_string(i), i}));
  auto r = call(f.srv, "table_save", {{"id", " big "}, {"name", "Big"}, {"columns", {"n", "v"}}, {"rows", rows}});
  EXPECT_EQ(r.text, "已保存数据表 big（2 列，20000 行）");

  ASSERT_TRUE(call(f.srv, "table_save",
                   {{"id", "t"}, {"name", "T"}, {"home", true}, {"columns", {"a", "b", "c"}},
                    {"rows", Json::array({Json::array({1000000, nullptr, "x"}), Json::array({"2", "y"})})}})
                  .ok);
  // Five cells for three columns: the surplus 4 and 5 are dropped.
  r = call(f.srv, "table_append", {{"id", "t"}, {"rows", Json::array({Json::array({1, 2, 3, 4, 5})})}});
  EXPECT_EQ(r.text, "已向数据表 t 追加 1 行（共 3 行）");
  Json t = call(f.srv, "table_get", {{"id", "t"}}).json();
  // Cells are stored as text, so 1000000 becomes "1e+06" and null becomes "<nil>". The saved row
  // with two cells stays short, since appending does not touch the rows already there.
  EXPECT_EQ(t["rows"], Json::parse(R"([["1e+06","<nil>","x"],["2","y"],["1","2","3"]])"));
  EXPECT_EQ(t["rowCount"], 3);
  EXPECT_EQ(t["summaries"]["a"]["numeric"], true);
  EXPECT_EQ(t["metric"], "");
  // rowCount counts the rows returned, not those stored: a limit of 1 gives 1, and a negative
  // limit gives all 3.
  EXPECT_EQ(call(f.srv, "table_get", {{"id", "t"}, {"limit", 1}}).json()["rowCount"], 1);
  EXPECT_EQ(call(f.srv, "table_get", {{"id", "t"}, {"limit", -1}}).json()["rowCount"], 3);
  EXPECT_EQ(call(f.srv, "table_get", {{"id", "t"}, {"format", "CSV"}, {"limit", 1}}).text, "a,b,c\n1e+06,<nil>,x\n");
  // Unlike table_save, table_get takes the id as it stands, spaces included.
  EXPECT_EQ(call(f.srv, "table_get", {{"id", " t"}}).text, "没有数据表 \" t\"");

  // Appending keeps the newest 20000 rows.
  rows = Json::array();
  for (int i = 0; i < 3; ++i) rows.push_back(Json::array({"new"}));
  EXPECT_EQ(call(f.srv, "table_append", {{"id", "big"}, {"rows", rows}}).text, "已向数据表 big 追加 3 行（共 20000 行）");
  Json big = call(f.srv, "table_get", {{"id", "big"}}).json();
  // The save kept the first 20000 rows, "0" to "19999". Three more push out "0", "1" and "2", so
  // the oldest row left is "3".
  EXPECT_EQ(big["rows"][0][0], "3");
  // An appended row that is too short is filled up with empty cells.
  EXPECT_EQ(big["rows"][19999], Json::array({"new", ""}));

  Json list = call(f.srv, "table_list").json();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], Json::parse(R"({"id":"t","name":"T","home":true,"origin":"user","columns":["a","b","c"],"rows":3})"));
  // Two saves and two appends went through; refused saves and reads do not count.
  EXPECT_EQ(f.changes, 4);
}

TEST(HostTools, TableSaveNeverReplacesOtherScripts) {
  Fixture f;
  {
    // Writes straight to the folder that the fixture's server reads, past the tools, so f.changes
    // stays at 0. The block ends this handle's life before the first call.
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    store::Script w;
    w.ID = "widget";
    w.Name = "W";
    w.Source = "export function meta() { return {}; }";
    Must(st->SaveScript(w));
    store::Script bound;
    bound.ID = "weight";
    bound.Name = "Weight";
    bound.Kind = "table";
    bound.Origin = "builtin";
    // No columns or rows of its own, just the name of the metric it is bound to.
    bound.Table = store::Table{{}, {}, "weight"};
    Must(st->SaveScript(bound));
    Must(st->Append("weight", {1'700'000'000'000, 70.25}));
    // Copied from the bound table, so it keeps the kind "table" and the origin "builtin", but it
    // has its own rows and no metric.
    store::Script plain = bound;
    plain.ID = "shipped";
    plain.Table = store::Table{{"a"}, {{"1"}}, ""};
    Must(st->SaveScript(plain));
  }
  const Json args = {{"name", "X"}, {"columns", {"a"}}};
  // Works on a copy of args, so the calls differ in nothing but the id.
  auto save = [&](const char* id) {
    Json a = args;
    a["id"] = id;
    return call(f.srv, "table_save", a).text;
  };
  EXPECT_EQ(save("weight"), "内置绑定数据表 \"weight\" 不能直接覆盖结构");
  EXPECT_THAT(save("widget"), HasSubstr("\"widget\""));
  EXPECT_THAT(save("shipped"), HasSubstr("\"shipped\""));
  EXPECT_EQ(f.changes, 0);
  EXPECT_EQ(call(f.srv, "table_append", {{"id", "weight"}, {"rows", Json::array({Json::array({"x"})})}}).text,
            "绑定指标表 \"weight\" 请通过记录接口写入");

  // A bound table reads its series.
  Json t = call(f.srv, "table_get", {{"id", "weight"}}).json();
  // The stored column list is empty; these two are made up from the time and the metric's name.
  EXPECT_EQ(t["columns"], Json::array({"时间", "weight"}));
  EXPECT_EQ(t["rows"][0][1], "70.25");
  // weight comes first although "shipped" sorts before it by id.
  EXPECT_EQ(call(f.srv, "table_list").json()[0]["metric"], "weight");
}

// The list order of the families, host tools first among the extras.
TEST(HostTools, ToolOrder) {
  std::vector<std::string> names;
  for (const auto& t : AllTools()) names.push_back(t.Name);
  ASSERT_EQ(names.size(), 57u);
  // Positions 9 to 19, eleven names, as the end iterator is not included. A tool added before them
  // shifts every index in this test.
  const std::vector<std::string> host(names.begin() + 9, names.begin() + 20);
  EXPECT_EQ(host, (std::vector<std::string>{"widget_catalog", "script_run", "table_list", "table_get", "table_save",
                                            "table_append", "tray_list", "tray_set", "menubar_show", "bar_save",
                                            "app_info"}));
  EXPECT_EQ(names[20], "bar_guide");
  EXPECT_EQ(names[34], "bar_storage_clear");
  EXPECT_EQ(names[35], "feed_list");
  const Json schema = AllTools()[25].InputSchema;  // bar_run
  // The whole object is compared: the schema has a description and no type, so that a string, a
  // boolean or a number may be passed.
  EXPECT_EQ(schema["properties"]["actionArg"], (Json{{"description", "optional JSON value passed as argument to "
                                                                     "onChange/onSubmit actionID (string, boolean, or "
                                                                     "number)"}}));
  EXPECT_EQ(schema["properties"]["cookies"]["items"], (Json{{"type", "object"}}));
}

TEST(HostTools, AppInfo) {
  Fixture f;
  // A fixed display, so that the reply does not depend on the screens of the machine running the
  // test.
  f.srv.Observe.Displays = [] { return std::vector<DisplayInfo>{{7, "Built-in", "internal", true, true, 1440, 900}}; };
  Json info = call(f.srv, "app_info").json();
  EXPECT_EQ(info.size(), 21u);
  EXPECT_EQ(info["name"], "Vellumfield");
  // The same totals are checked in ToolOrder and WidgetCatalog; a new tool or widget type changes
  // both places.
  EXPECT_EQ(info["toolsCount"], 57);
  EXPECT_EQ(info["counts"]["barTemplates"], 6);
  EXPECT_EQ(info["shippedIcons"], 49);
  EXPECT_EQ(info["displays"][0]["width"], 1440);
  EXPECT_EQ(info["counts"]["widgetTypes"], 20);
  EXPECT_EQ(info["trayActions"].back(), "set_dim:<k>=<v>");

  // An unreadable data file: the answer still comes, with zero counts.
  std::ofstream(f.dir.path() / "data.json") << "{broken";
  // The same server answered before the file was overwritten, so the counts are read again for
  // this call.
  info = call(f.srv, "app_info").json();
  EXPECT_EQ(info["counts"]["scripts"], 0);
  EXPECT_EQ(info["allowExec"], false);
  EXPECT_TRUE(call(f.srv, "app_info").ok);
}

}  // namespace
}  // namespace vf::mcpsvc

// The host tools: the widget type catalogue, trial runs of widget scripts,
// the data-table tools and the summary of the host.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "internal/bar/templates.h"
#include "internal/barui/barui.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/engine/engine.h"
#include "internal/engine/extract_table.h"
#include "internal/engine/menubar.h"
#include "internal/engine/vars.h"
#include "internal/engine/widgets.h"
#include "internal/iconcat/iconcat.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/plugins/plugins.h"
#include "internal/store/store.h"
#include "internal/table/table.h"

namespace vf::mcpsvc {

// The instant and the offset come from one clock reading, so the offset is the one in force at
// that instant, daylight saving included. It is in seconds east of UTC: UTC+8 gives 28800.
// localtime_r fills a local buffer, so concurrent calls do not share one.
engine::ZonedTime nowLocal() {
  const auto now = std::chrono::system_clock::now();
  const time_t t = std::chrono::system_clock::to_time_t(now);
  tm lt{};
  localtime_r(&t, &lt);
  return engine::ZonedTime{now, static_cast<int>(lt.tm_gmtoff)};
}

// The effective placement of a tray item: its stored one (mode filled in),
// else the defaults of a component or a script.
store::BarPlacement mcpPlacementFor(const std::string& id, bool component, const store::Settings& set) {
  // A stored placement wins as a whole, even when it is disabled, and set.MenuBar is not looked
  // at. Only an empty mode is filled in, on a copy, so the settings stay as they are.
  if (auto it = set.BarPlacements.find(id); it != set.BarPlacements.end()) {
    store::BarPlacement p = it->second;
    if (p.MenuBarMode.empty()) p.MenuBarMode = component ? "panel" : "menu";
    return p;
  }
  store::BarPlacement p;
  p.Enabled = true;
  // With nothing stored, a component is on the menu bar by default, while a script is there only
  // if set.MenuBar lists its id.
  p.MenuBar = component || std::find(set.MenuBar.begin(), set.MenuBar.end(), id) != set.MenuBar.end();
  p.MenuBarMode = component ? "panel" : "menu";
  p.ShortcutKey = "Alt+W";
  return p;
}

namespace {

// The two limits act differently: tableSave refuses a table with too many columns, but surplus
// rows are cut, at the end by tableSave and at the front by tableAppend.
constexpr size_t maxTableColumns = 40;
constexpr size_t maxTableRows = 20000;


Json rowsJSON(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return nullptr;
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(r);
  return out;
}

// The key list sets the order of the output and the spec map supplies the content; a key without a
// spec is skipped. An empty filter lets everything through, and when both are given both must
// match exactly, case included.
Result<std::string> widgetCatalog(const Args& args) {
  const std::string type = args.Trimmed("type");
  const std::string category = args.Trimmed("category");
  Json out = Json::array();
  const auto& specs = engine::WidgetSpecs();
  for (const auto& key : engine::WidgetTypes()) {
    auto it = specs.find(key);
    if (it == specs.end()) continue;
    if (!type.empty() && it->second.Type != type) continue;
    if (!category.empty() && it->second.Category != category) continue;
    out.push_back(it->second.toJson());
  }
  // No match is an error that repeats both filters, so a mistyped type does not look like an empty
  // catalogue.
  if (out.empty()) return Errorf("未找到匹配的组件类型（type=%q category=%q）", type, category);
  return indentJSON(out);
}

// "progressBar" for a progress bar, else the chart's type ("line" when
// empty, "progressBar" for "progress"), else empty.
std::string widgetTypeOf(const engine::Result& r) {
  // Tested before the chart, so a result that has both counts as a progress bar.
  if (r.ProgressBar) return "progressBar";
  if (!r.Chart) return "";
  if (r.Chart->Type.empty()) return "line";
  if (r.Chart->Type == "progress") return "progressBar";
  return r.Chart->Type;
}

// Compiles the source, builds a render input from the arguments, runs it once and describes the
// result. It is given no ToolCall and so cannot reach the saved store: sources and commands come
// from the mock arguments. A compile or run error ends the call, while problems found in a
// finished result are only listed as warnings.
Result<std::string> scriptRun(const Context& ctx, const Args& args) {
  const std::string source = args.Str("source");
  if (text::TrimSpace(source).empty()) return Error("source 不能为空");
  // Only the exact text "en" selects English; "EN", an unknown language or none gives "zh". The
  // same choice serves compiling, rendering and table extraction.
  const std::string lang = args.Str("lang") == "en" ? "en" : "zh";
  auto script = VF_TRY(engine::CompileLang(ctx, "run.js", source, lang));

  engine::RenderInput in;
  in.Now = nowLocal();
  // Taken from the same reading as Now, so the two cannot disagree across a clock change.
  in.TZOffset = in.Now.Offset;
  in.Lang = lang;
  in.OS = caps::OS();
  in.Kind = caps::Platform();

  std::map<std::string, std::string> given;
  // A value that is not an object is ignored, here and for the three arguments that follow. Each
  // variable is turned into text before ResolveVars matches it with the variables the script
  // declares.
  if (const Json* v = args.Get("vars"); v && v->is_object()) {
    for (auto it = v->begin(); it != v->end(); ++it) given[it.key()] = textForm(it.value());
  }
  in.Vars = engine::ResolveVars(script.Meta.Vars, given);
  if (const Json* v = args.Get("dims"); v && v->is_object()) {
    for (auto it = v->begin(); it != v->end(); ++it) {
      // Only numbers are taken: {"w": 3, "h": "4"} sets w and leaves h out without a warning.
      if (it.value().is_number()) in.View[it.key()] = it.value().get<double>();
    }
  }
  if (const Json* v = args.Get("mockSources"); v && v->is_object()) {
    // A source is handed over as JSON text, not as a parsed value, so a mock string keeps its
    // quotes.
    for (auto it = v->begin(); it != v->end(); ++it) in.Sources[it.key()] = json::Dump(it.value());
  }
  if (const Json* v = args.Get("mockCommands"); v && v->is_object()) {
    // A command that does not read as CommandData is left out; the run goes on.
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (auto cd = engine::CommandData::fromJson(it.value())) in.Commands[it.key()] = std::move(*cd);
    }
  }

  auto out = script.Run(ctx, in);
  if (out.Err) return *out.Err;
  const engine::Result& res = out.Result;

  std::vector<std::string> warnings;
  // An empty type is passed over because widgetTypeOf reads it as "line". An unknown one is
  // reported, but the result is still returned so the caller can inspect it.
  if (res.Chart && !res.Chart->Type.empty() && !engine::WidgetSpecs().contains(res.Chart->Type)) {
    warnings.push_back("未知组件类型: " + res.Chart->Type);
  }
  for (auto& p : engine::MenuBarProblems(script.Meta, res)) warnings.push_back(std::move(p));
  auto table = engine::ExtractTable(lang, res);
  return indentJSON(sortedObject({
      {"meta", script.Meta.toJson()},
      {"widgetType", widgetTypeOf(res)},
      {"swappable", listOrNull(engine::SwappableTypes(res))},
      {"result", res.toJson()},
      {"table", table ? table->toJson() : Json(nullptr)},
      {"warnings", listOrNull(warnings)},
  }));
}

// Checks the optional as well as the kind, because the table handlers dereference Table right
// after this test. A script marked as a table but holding no table data is treated as not found.
bool isDataTable(const store::Script& s) { return s.IsTable() && s.Table.has_value(); }

Result<std::string> tableList(const ToolCall& s) {
  auto st = VF_TRY(s.saved().store());
  Json out = Json::array();
  for (const auto& sc : st->Scripts()) {
    if (!isDataTable(sc)) continue;
    const auto& t = *sc.Table;
    // A table bound to a metric takes its rows from the recorded series, so its points are counted
    // instead of the stored rows.
    const size_t rows = t.Metric.empty() ? t.Rows.size() : st->Series(t.Metric).size();
    out.push_back(json::Writer()
                      .Put("id", sc.ID)
                      .Put("name", sc.Name)
                      .Put("home", sc.Home)
                      .Put("origin", sc.Origin)
                      .PutOmitEmpty("metric", t.Metric)
                      .Put("columns", t.Columns)
                      .Put("rows", rows)
                      .Done());
  }
  if (out.empty()) return std::string("null");
  return indentJSON(out);
}

// A local time as "2024-03-05 08:30".
std::string localMinute(int64_t ms) {
  // Rounds down to whole seconds. Integer division cuts toward zero, so times before 1970 need the
  // extra step: -1500 ms gives -1 - 1 = -2, while -1000 ms has no remainder and stays -1.
  const time_t t = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  tm lt{};
  localtime_r(&t, &lt);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return format("%04d-%02d-%02d %02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min);
}

Result<std::string> tableGet(const ToolCall& s, const Args& args) {
  const std::string id = args.Str("id");  // not trimmed
  auto st = VF_TRY(s.saved().store());
  auto sc = st->Script(id);
  // The missing script is tested first; isDataTable may only be given a script that exists.
  if (!sc || !isDataTable(*sc)) return Errorf("没有数据表 %q", id);
  const auto& t = *sc->Table;
  std::vector<std::string> columns = t.Columns;
  std::vector<table::Row> rows;
  if (!t.Metric.empty()) {
    // For a bound table each point becomes a row of local time and value, and the stored rows are
    // not used. Its stored column titles still apply; the two defaults step in only when there are
    // none.
    for (const auto& p : st->Series(t.Metric)) rows.push_back({localMinute(p.T), FormatFloatF(p.V, -1)});
    if (columns.empty()) columns = {"时间", t.Metric};
  } else {
    rows = t.Rows;
  }
  // The limit keeps the first rows and is applied before anything is derived from them, so the
  // CSV, the summaries and rowCount cover the kept rows only: 100 rows with limit 10 report a
  // rowCount of 10. A fraction is cut off, so 2.7 keeps 2 rows. Zero, a negative number or one
  // beyond the table leaves all rows in.
  if (auto limit = args.Number("limit")) {
    const int64_t n = truncInt(*limit);
    if (n > 0 && static_cast<size_t>(n) < rows.size()) rows.resize(static_cast<size_t>(n));
  }
  // Letter case does not matter. Any other format, or none, falls through to JSON; the CSV reply
  // carries no summaries.
  if (text::EqualFold(args.Str("format"), "csv")) return table::WriteCSV(columns, rows);

  std::map<std::string, Json> summaries;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Summaries are keyed by column title, so of two columns with equal titles the later one is
    // kept.
    summaries[columns[i]] = table::SummarizeColumn(rows, static_cast<int64_t>(i)).toJson();
  }
  return indentJSON(sortedObject({
      {"id", sc->ID},
      {"name", sc->Name},
      {"home", sc->Home},
      {"metric", t.Metric},
      {"columns", listOrNull(columns)},
      {"rows", rowsJSON(rows)},
      {"rowCount", rows.size()},
      {"summaries", sortedObject(std::move(summaries))},
  }));
}

// Creates a table or replaces the user's own one with the same id. All checks on the arguments and
// on the existing script come before the write, so a refusal leaves the store as it was.
Result<std::string> tableSave(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  const std::string name = args.Trimmed("name");
  if (id.empty() || name.empty()) return Error("id 和 name 不能为空");
  auto columns = toStringSlice(args.Get("columns"));
  auto rows = toStringMatrix(args.Get("rows"));
  if (columns.empty()) return Error("columns 不能为空");
  if (columns.size() > maxTableColumns) return Errorf("列数超过上限 %d", maxTableColumns);
  // Surplus rows at the end are dropped without an error, but the reply counts what was kept:
  // 20005 rows sent are reported as 20000.
  if (rows.size() > maxTableRows) rows.resize(maxTableRows);

  auto st = VF_TRY(s.saved().store());
  // An unused id skips these checks. The dereference of Table is guarded by isDataTable, so its
  // place at the front of the condition matters.
  if (auto old = st->Script(id)) {
    if (isDataTable(*old) && !old->Table->Metric.empty()) return Errorf("内置绑定数据表 %q 不能直接覆盖结构", id);
    // A table never replaces a widget script or component, nor a built-in.
    if (!old->IsTable()) return Errorf("%q 已是另一种脚本，不能用数据表覆盖", id);
    if (old->Origin == "builtin") return Errorf("内置数据表 %q 不能直接覆盖", id);
  }
  // Starts from an empty script rather than the old one, so a replaced table keeps nothing of its
  // former rows, columns or home setting; leaving out "home" is not a way to preserve it.
  store::Script sc;
  sc.ID = id;
  sc.Name = name;
  sc.Home = args.Bool("home");
  sc.Origin = "user";
  sc.Kind = "table";
  sc.Table = store::Table{columns, rows, ""};
  VF_TRY(st->SaveScript(sc));
  s.notifyChange();
  return format("已保存数据表 %s（%d 列，%d 行）", id, columns.size(), rows.size());
}

// Adds rows to the end of an existing table whose rows are stored in it. The table is changed in
// memory first and then saved as a whole script, so nothing is announced unless that save
// succeeds.
Result<std::string> tableAppend(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  auto rows = toStringMatrix(args.Get("rows"));
  if (id.empty() || rows.empty()) return Error("id 和 rows 不能为空");
  auto st = VF_TRY(s.saved().store());
  auto sc = st->Script(id);
  if (!sc || !isDataTable(*sc)) return Errorf("没有数据表 %q", id);
  auto& t = *sc->Table;
  if (!t.Metric.empty()) return Errorf("绑定指标表 %q 请通过记录接口写入", id);
  for (auto& r : rows) {
    // Makes every row as wide as the table. With 3 columns, a row of 2 gains an empty cell and a
    // row of 5 loses its last two.
    r.resize(t.Columns.size());
    t.Rows.push_back(std::move(r));
  }
  // Keeps the newest rows by erasing from the front: 19999 stored rows plus 3 new ones make 20002,
  // so the two oldest go. The test must come first, since with fewer rows than the limit the end
  // of the range would lie before the start of the table.
  if (t.Rows.size() > maxTableRows) t.Rows.erase(t.Rows.begin(), t.Rows.end() - maxTableRows);
  VF_TRY(st->SaveScript(*sc));
  s.notifyChange();
  // The vector keeps its length after its rows have been moved out, so it still gives the number
  // sent. The second count is the table after trimming.
  return format("已向数据表 %s 追加 %d 行（共 %d 行）", id, rows.size(), t.Rows.size());
}

// Collects the counts, capabilities and names a client needs to know what this host offers. It
// reads the store and the host's lists but changes nothing.
Result<std::string> appInfo(const ToolCall& s) {
  int64_t scripts = 0, tables = 0, bars = 0, feeds = 0, commands = 0, pinned = 0;
  bool allowExec = false;
  // A store that does not open is not an error here: its counts stay 0 and allowExec stays false,
  // and the rest of the summary is still returned.
  if (auto st = s.saved().store()) {
    const store::Settings set = (*st)->Settings();
    allowExec = set.AllowExec;
    for (const auto& sc : (*st)->Scripts()) {
      if (sc.IsTable()) {
        ++tables;
      } else if (sc.IsBar()) {
        ++bars;
        // A component counts as pinned only when its placement is both enabled and on the menu
        // bar. One without a stored placement gets both by default and is counted.
        auto p = mcpPlacementFor(sc.ID, true, set);
        if (p.Enabled && p.MenuBar) ++pinned;
      } else {
        ++scripts;
      }
    }
    feeds = static_cast<int64_t>((*st)->Feeds().size());
    commands = static_cast<int64_t>((*st)->Commands().size());
    // Entries of set.MenuBar are added to the components counted above: 2 such components and 3
    // entries give 5.
    pinned += static_cast<int64_t>(set.MenuBar.size());
  }
  // Counted outside the store block, so it does not depend on the store having opened.
  const auto plugins = s.saved().listPlugins(Context::Background()).Plugins.size();

  // A set, so an icon name that appears in several catalogue groups is counted once.
  std::set<std::string> icons;
  for (const auto& c : iconcat::Catalog()) {
    for (const auto& i : c.Icons) icons.insert(i.Name);
  }
  // Copied, so that the two patterns added for variables and dims do not end up in the engine's
  // own list.
  std::vector<std::string> trayActions = engine::MenuActions;
  trayActions.push_back("set_var:<k>=<v>");
  trayActions.push_back("set_dim:<k>=<v>");
  Json displays = nullptr;
  // The callback may be unset, so it is tested before the call. An unset callback and an empty
  // list both give null.
  if (s.observe().Displays) {
    Json list = Json::array();
    for (const auto& d : s.observe().Displays()) list.push_back(d.toJson());
    if (!list.empty()) displays = std::move(list);
  }
  return indentJSON(sortedObject({
      {"name", "Vellumfield"},
      {"protocolVersion", ProtocolVersion},
      {"readOnly", s.readOnly()},
      {"allowExec", allowExec},
      {"platform", sortedObject({{"os", caps::OS()}, {"kind", caps::Platform()}})},
      {"widgetTypes", engine::WidgetTypes()},
      {"barVDOMNodes", barui::NodeTypes()},
      {"barRuntimeAPIs",
       std::vector<std::string>{"fetch", "Headers", "Request", "Response", "URL", "URLSearchParams",
                                "ReadableStream", "AbortController", "setTimeout", "setInterval", "console",
                                "localStorage", "h", "$ui", "$vantle.invalidate", "$vantle.openURL", "$vantle.copy",
                                "$vantle.log", "$vantle.storage", "$vantle.cookies", "$vantle.command"}},
      {"cookieSupport", true},
      {"storageSupport", true},
      {"commandSupport", true},
      {"commandDisplayVariants", std::vector<std::string>{"default", "dot", "dots", "badge", "matrix", "bar"}},
      {"commandDisplayAnimations",
       std::vector<std::string>{"none", "pulse", "ripple", "dots", "wave", "orbit", "blink", "matrix"}},
      {"toolsCount", AllTools().size()},
      {"trayActions", trayActions},
      {"trayIcons", engine::MenuBarIcons},
      {"displayModes", std::vector<std::string>{"cursor", "internal", "external"}},
      {"menuBarModes", std::vector<std::string>{"panel", "menu", "open"}},
      {"displays", std::move(displays)},
      {"shippedIcons", icons.size()},
      {"counts", sortedObject({{"scripts", scripts},
                               {"tables", tables},
                               {"bars", bars},
                               {"barTemplates", bar::Templates().size()},
                               {"plugins", plugins},
                               {"feeds", feeds},
                               {"commands", commands},
                               {"trayPinned", pinned},
                               {"widgetTypes", engine::WidgetTypes().size()}})},
  }));
}

}  // namespace

// Builds the list of tools that callExtraCtx answers. Each name here needs a matching test there,
// and the families bring their own pairs of list and call functions.
std::vector<Tool> extraTools() {
  const Json strings = Json{{"type", "string"}};
  const Json stringRows = Json{{"type", "array"}, {"items", strings}};
  std::vector<Tool> tools = {
      tool("widget_catalog",
           "List all built-in Vellumfield widget/component types with capabilities, swappable view targets, icons, "
           "and schema hints, generated from the host registry.",
           {{"category", "string", "optional category filter: plot, progress, data, time, layout"},
            {"type", "string", "optional single widget type key, e.g. progressBar or table"}}),
      tool("script_run",
           "Compile and execute a script in a sandbox with optional mockSources, vars, dims and lang, returning its "
           "rendered Result, extracted tabular view, swappable component types, and validation warnings.",
           {{"source", "string", "the ES module script source"},
            {"lang", "string", "zh or en (default zh)"},
            {"vars", "object", "optional map of variable key -> string value"},
            {"dims", "object", "optional map of dim key -> number value"},
            {"mockSources", "object", "optional map of source name -> JSON value for ctx.sources"},
            {"mockCommands", "object", "optional map of command id -> CommandData object for ctx.commands"}},
           {"source"}),
      tool("table_list",
           "List all data-table plugins stored in Vellumfield, with column counts, row counts, and home visibility."),
      tool("table_get",
           "Read one data-table plugin's columns, rows, and numeric column summaries (in JSON or CSV).",
           {{"id", "string", "table plugin id"},
            {"format", "string", "json (default) or csv"},
            {"limit", "integer", "optional maximum rows to return"}},
           {"id"}),
      tool("table_save", "Create or replace a data-table plugin (columns + rows) in Vellumfield's data store.",
           {{"id", "string", "table id (lowercase letters, digits, hyphens)"},
            {"name", "string", "display name"},
            {"home", "boolean", "show as a card on the home page"},
            {"columns", "array", "column titles", strings},
            {"rows", "array", "table rows", stringRows}},
           {"id", "name", "columns", "rows"}),
      tool("table_append", "Append one or more rows to an existing data-table plugin.",
           {{"id", "string", "existing table plugin id"}, {"rows", "array", "rows to append", stringRows}},
           {"id", "rows"}),
      tool("app_info",
           "Return a machine-readable summary of Vellumfield host capabilities, supported widgets, .bar runtime "
           "APIs, cookie/storage support, tray actions, displays, icons, and store counts."),
  };
  // The tray tools sit before app_info; the component tools follow the host
  // tools.
  auto tray = trayTools();
  // end() - 1 is app_info only while that entry is the last of the list above and the other
  // families are not yet added, so this insert must come before the loop.
  tools.insert(tools.end() - 1, std::make_move_iterator(tray.begin()), std::make_move_iterator(tray.end()));
  // The order of the families is the order in which their tools are listed. Each list is held in a
  // variable because both move iterators have to come from the same vector.
  for (auto family : {barTools, feedTools, commandTools, credTools}) {
    auto more = family();
    tools.insert(tools.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return tools;
}

// Tests its own names first, then asks each family in turn; an empty result means the family does
// not know the name, and the search goes on. The last family's answer is returned as it is, empty
// or not. The caller's context goes only to script_run and the last family.
CallResult callExtraCtx(const ToolCall& s, const Context& ctx, std::string_view name, const Args& args) {
  if (name == "widget_catalog") return widgetCatalog(args);
  if (name == "script_run") return scriptRun(ctx, args);
  if (name == "table_list") return tableList(s);
  if (name == "table_get") return tableGet(s, args);
  if (name == "table_save") return tableSave(s, args);
  if (name == "table_append") return tableAppend(s, args);
  if (name == "app_info") return appInfo(s);
  if (auto r = callTray(s, name, args)) return r;
  if (auto r = callBar(s, name, args)) return r;
  if (auto r = callFeed(s, name, args)) return r;
  if (auto r = callCommand(s, name, args)) return r;
  return callCredCtx(s, ctx, name, args);
}

}  // namespace vf::mcpsvc

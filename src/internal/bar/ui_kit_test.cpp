/*
 * Runs JavaScript expressions against the h and $ui globals and compares the node trees they
 * return with expected JSON. Each table row gives an expression and its wanted value; the fixture
 * builds a new runtime for it, installs the bar globals, wraps the expression in a small module
 * and calls that module's export. Because a row gets its own runtime, rows share no script globals
 * and their order does not matter. An error on the way comes back as a JSON string holding its
 * message, so it shows up as an ordinary mismatch with the reason in it.
 */
#include <gtest/gtest.h>

#include "internal/bar/bar_internal.h"
#include "internal/bar/instance.h"

namespace vf::bar {
namespace {

// Evaluates each expression with the kit installed as a component sees it
// and returns its JSON form.
class KitTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the globals must be in the runtime before the case module
  // runs, since the expression looks up h and $ui there, and the module must be loaded before its
  // export can be called. Each step returns early on failure, so a later one does not run on a
  // half-built runtime.
  Json eval(const std::string& expr) {
    auto rt = js::NewRuntime({.HeapLimit = InstanceHeapLimit});
    if (!rt) return Json(rt.error().Message());
    // Default host dependencies: a case that needs a configured one does not fit this table.
    if (auto g = installBarGlobals(**rt, HostDeps{}); !g) return Json(g.error().Message());
    const Context ctx = Context::Background();
    // The text is pasted straight after "return", so it must be one expression; a case that needs
    // statements wraps them in a function it calls at once, as the failed refresh row does. It
    // must also start on that same line, because JavaScript ends a bare "return" at a line break
    // and run would give undefined.
    auto m = (*rt)->Compile(ctx, "kit-case.js", "export function run() { return " + expr + "; }");
    if (!m) return Json(m.error().Message());
    if (auto l = (*rt)->Load(ctx, *m); !l) return Json(l.error().Message());
    auto out = (*rt)->CallExport(ctx, *m, "run", "null");
    return out ? *out : Json(out.error().Message());
  }
};

struct KitCase {
  const char* name;
  std::string expr;
  // Parsed before it is compared, so the line breaks and indentation inside the raw strings carry
  // no meaning.
  const char* want;  // JSON
};

// Rows pin exact output, so a changed default in the kit, such as a font size or gap, has to be
// changed here too. Some reduce the tree with map or pick one child, to check a single rule:
// statGrid puts three items in two columns, so the second row holds c and an empty Box that keeps
// the columns aligned.
TEST_F(KitTest, BlocksBuildTheirNodes) {
  // The rangeBar percentages come from the span max - min = 50: low 12 gives (12 - 10) / 50 = 4%,
  // and 12 to 26 gives 14 / 50 = 28%. Equal low and high would be 0 wide and is raised to 4. Low
  // 70 would start at 120% and is held at 96, so the 4 wide bar still ends at 100. With min equal
  // to max the span counts as 1, so 0.5 is 50%.
  const KitCase cases[] = {
      {"h drops only null, undefined and false; flattens nested arrays",
       R"(h("Row", null, 0, "", false, null, undefined, [["a"], "b"]))",
       R"({"type":"Row","props":{},"children":[0,"","a","b"]})"},
      {"rangeBar fill", R"($ui.rangeBar({min: 10, max: 60, low: 12, high: 26}))",
       R"({"type":"Box","props":{"grow":1,"height":4,"radius":2,"clip":true,"background":"surfaceHover"},"children":[
           {"type":"Box","props":{"absolute":true,"top":0,"bottom":0,"radius":2,"leftPercent":4,"widthPercent":28,
            "background":"accent"},"children":[]}]})"},
      {"rangeBar low equal to high is 4 wide",
       R"($ui.rangeBar({min: 10, max: 60, low: 20, high: 20}).children[0].props)",
       R"({"absolute":true,"top":0,"bottom":0,"radius":2,"leftPercent":20,"widthPercent":4,"background":"accent"})"},
      {"rangeBar past max starts at 96 with a gradient",
       R"($ui.rangeBar({min: 10, max: 60, low: 70, high: 90, toColor: "cyan"}).children[0].props)",
       R"({"absolute":true,"top":0,"bottom":0,"radius":2,"leftPercent":96,"widthPercent":4,
           "gradient":{"from":"accent","to":"cyan","angle":90}})"},
      {"rangeBar span of at least 1", R"($ui.rangeBar({min: 5, max: 5, low: 5, high: 5.5}).children[0].props.widthPercent)",
       "50"},
      {"metric large numerals are light and tight", R"($ui.metric({value: 7, fontSize: 40}).children[0].children[0].props)",
       R"({"fontSize":40,"fontWeight":300,"fontFeatures":"tnum","textColor":"text",
           "contentTransition":{"numeric":true,"down":false},"singleLine":true,"letterSpacing":-1.5})"},
      {"metric small numerals", R"($ui.metric({value: null, fontSize: 26, label: "L"}))",
       R"({"type":"Column","props":{"gap":2},"children":[
           {"type":"Text","props":{"fontSize":11,"fontWeight":500,"textColor":"textMuted","singleLine":true},"children":["L"]},
           {"type":"Row","props":{"alignItems":"center","gap":6},"children":[
             {"type":"Text","props":{"fontSize":26,"fontWeight":650,"fontFeatures":"tnum","textColor":"text",
              "contentTransition":{"numeric":true,"down":false},"singleLine":true},"children":["--"]}]}]})"},
      {"statGrid fills the last row with an empty cell",
       R"($ui.statGrid([{label: "a", value: 1}, {label: "b"}, {label: "c", value: 3}], 2).children.map(
            (r) => r.children.map((c) => c.type + ":" + c.children.length)))",
       R"([["Column:2","Column:2"],["Column:2","Box:0"]])"},
      {"topBar while loading spins an accent refresh button",
       R"($ui.topBar({title: "T", loading: true, onRefresh: () => 0}).children.at(-1).children[0])",
       R"({"type":"Column","props":{"width":26,"height":26,"shrink":0,"radius":7,"alignItems":"center","justify":"center",
           "hover":{"background":"surfaceHover"},"pressed":{"background":"surfacePressed"},"background":"accentSurface",
           "tooltip":"Refreshing..."},"children":[
           {"type":"Icon","props":{"fontSize":14,"width":14,"height":14,"shrink":0,"textColor":"accent","name":"refresh-cw",
            "keyframes":{"duration":850,"repeat":-1,"ease":"linear","frames":[{"at":0,"rotate":0},{"at":1,"rotate":360}]}},
            "children":[]}]})"},
      {"topBar after a failed refresh",
       R"((() => { const b = $ui.topBar({title: "T", refreshStatus: "error", onRefresh: () => 0}).children.at(-1).children[0];
                   return [b.props.tooltip, b.props.background, b.children[0].props.name, b.children[0].props.textColor,
                           "keyframes" in b.children[0].props]; })())",
       R"(["Refresh failed","dangerSurface","alert-circle","danger",false])"},
      {"skeleton lines", R"($ui.skeleton(5).children.map((b) => [b.props.height, b.props.widthPercent]))",
       R"([[18,58],[12,86],[12,72],[12,58],[12,44]])"},
      {"skeleton of nothing has three lines", R"($ui.skeleton().children.length)", "3"},
      {"commandValue bar without fill",
       R"($ui.commandValue({label: "CPU", variant: "bar", value: 3}).children[1])",
       R"({"type":"Progress","props":{"value":65,"max":100,"style":"gradient","color":"accent","animate":false,"height":5},
           "children":[]})"},
      {"staleError", R"([$ui.staleError(""), $ui.staleError("down")])",
       R"([null,{"type":"Row","props":{"fillWidth":true,"gap":6,"alignItems":"center","padding":[6,8],"radius":8,
           "background":"dangerSurface"},"children":[
           {"type":"Icon","props":{"name":"alert-circle","fontSize":12,"width":12,"height":12,"shrink":0,"textColor":"danger"},
            "children":[]},
           {"type":"Text","props":{"fontSize":12,"textColor":"danger","wrap":true,"shrink":1},"children":["down"]}]}])"},
      {"kv with a badge", R"($ui.kv("Plan", undefined, {badge: "Pro", mono: true}))",
       R"({"type":"Row","props":{"fillWidth":true,"alignItems":"center","gap":8},"children":[
           {"type":"Text","props":{"fontSize":12,"textColor":"textMuted","grow":1,"shrink":1,"singleLine":true},"children":["Plan"]},
           {"type":"Badge","props":{"tone":"accent"},"children":["Pro"]},
           {"type":"Text","props":{"fontSize":12,"fontWeight":600,"fontFeatures":"tnum","textColor":"text","singleLine":true,
            "font":"mono"},"children":["--"]}]})"},
      {"dot forms", R"([$ui.dot(), $ui.dot("danger", "ripple", 9), $ui.dot(null, {pulse: 1, count: "3"})].map((d) => d.props))",
       R"([{"color":"success","pulse":false,"size":7},{"color":"danger","pulse":true,"size":9,"animation":"ripple"},
           {"color":"success","pulse":true,"size":7,"count":3}])"},
      {"commandFieldStrip skips the primary and hidden fields",
       R"($ui.commandFieldStrip({primaryField: "a", order: ["a", "b", "c", "d"],
            fields: {a: {value: 1}, b: {value: 2, label: "B"}, c: {hidden: true}, d: {formattedValue: "4%"}}})
            .children.map((c) => c.props.key + "=" + c.children[0].children[0] + ":" + c.children[1].children[0]))",
       R"(["b=B:2","d=d:4%"])"},
      {"blocks without options do not throw",
       R"([$ui.hero(), $ui.header(), $ui.empty(), $ui.footer(), $ui.rangeRow(), $ui.commandValue(), $ui.commandFieldStrip(),
           $ui.statGrid("x"), $ui.card()].map((n) => n === null ? null : n.type))",
       R"(["Column","Row","Column","Row","Row",null,null,"Column","Column"])"},
      {"only h and $ui are defined",
       R"(Object.keys(globalThis).filter((k) => !["$vantle", "localStorage", "console", "log"].includes(k)).sort())",
       R"(["$ui","h"])"},
  };
  for (const KitCase& c : cases) {
    // Adds the row's name to a failure message; without it a mismatch would point at the same line
    // for the whole table.
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of those after it.
    EXPECT_EQ(eval(c.expr), Json::parse(c.want));
  }
}

}  // namespace
}  // namespace vf::bar

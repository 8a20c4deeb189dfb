/*
 * Runs small widget scripts through CompileLang and Script::Run and checks what a script can see,
 * what it may return and how it is stopped. Sources are written inline, compiled with the compile
 * helper when they should succeed, and passed straight to CompileLang when the error is the point.
 * The context is examined by a script that echoes it back as text. Further tests cover isolation
 * between runs, log limits, time and memory limits, and the exact wording of errors. The last test
 * runs the same modules and context in Node.js and compares the results, and is skipped where node
 * is missing.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/engine.h"
#include "internal/js/js.h"
#include "internal/js/log.h"

namespace vf::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// This context has no deadline of its own, so the engine's own call limit is what stops a run
// here.
const Context bg = Context::Background();

Script compile(std::string_view src, std::string_view lang = "en") {
  return Must(CompileLang(bg, "widget.js", src, lang));
}

// A script whose render returns its context as text, so tests can look at it.
const char* echoCtx = R"(
  export function meta() { return {name: "echo"}; }
  export function render(ctx) { return {lines: [JSON.stringify(ctx)]}; })";

// Goes through a real run and parses what the script saw, so lazily supplied metrics are included:
// JSON.stringify reads them like any other member.
Json renderedCtx(const RenderInput& in) {
  RunOutput out = compile(echoCtx).Run(bg, in);
  // The streamed message is evaluated only when the check fails, which is exactly when Err holds a
  // value.
  EXPECT_FALSE(out.Err) << out.Err->Message();
  return Must(json::Parse(out.Result.Lines.at(0)));
}

TEST(CompileLang, ReadsMetaAndRenderExport) {
  // The arg.lang test inside meta picks the English name because compile passes "en" by default.
  Script s = compile(R"(
    log("top level");
    export function meta(arg) {
      return {name: arg.lang === "en" ? "Weight log" : "体重记录", dims: [{key: "range", options: [{value: 7}]}],
              sources: {a: "https://x.test/a", b: ["https://x.test/b", {url: "https://y.test/b", method: "post"}]},
              netprobe: true, live: {sources: ["a"], every: 2}};
    }
    export const render = 1;)");
  EXPECT_EQ(s.Meta.Name, "Weight log");
  // The export is the number 1, not a function: HasRender reports that the name is exported, not
  // that it can be called.
  EXPECT_TRUE(s.HasRender());
  ASSERT_EQ(s.Meta.Dims.size(), 1u);
  EXPECT_EQ(s.Meta.Dims[0].Options[0].Value, 7);
  // A source given as a plain string is marked BareURL. In a list the first entry is the source
  // itself and the rest are its fallbacks, so b has one, the object with the post method.
  EXPECT_TRUE(s.Meta.Sources.at("a").BareURL);
  ASSERT_EQ(s.Meta.Sources.at("b").Fallbacks.size(), 1u);
  EXPECT_EQ(s.Meta.Sources.at("b").Fallbacks[0].Method, "post");
  ASSERT_TRUE(s.Meta.NetProbe);
  // The script only says netprobe: true, so the 12 rounds come from the defaults that true stands
  // for.
  EXPECT_EQ(s.Meta.NetProbe->Rounds, 12);
  // An empty language reaches meta as an empty string. It is not replaced by "zh", as the render
  // context does.
  EXPECT_EQ(compile(R"(export function meta(a) { return {name: "[" + a.lang + "]"}; })", "").Meta.Name, "[]");
  EXPECT_FALSE(compile("export function meta() { return {}; }").HasRender());
}

// Compares whole messages, so the prefixes count. A syntax error starts with its position, while
// thrown errors, refused imports and bad values start with meta(). Decoding errors name the
// innermost record that refused the value, such as DimOption for a bad option value.
TEST(CompileLang, Failures) {
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"export function meta() {\n  return {name: };\n}", "widget.js:2:17: SyntaxError: Unexpected token '}'"},
      {"import x from './other.js';\nexport function meta() { return {}; }",
       "meta(): Error: import of \"./other.js\" refused: scripts must be self-contained"},
      {"throw new Error('top');\nexport function meta() {}", "meta(): Error: top at widget.js:1:7"},
      {"export function render() {}", "meta(): js: no export named \"meta\""},
      {"export function meta() { throw new RangeError('no'); }", "meta(): RangeError: no at widget.js:1:26"},
      {"export function meta() { return 5; }",
       "meta(): meta() returned an unexpected value: json: cannot unmarshal number 5 into Meta"},
      {"export function meta() { return {name: 5}; }",
       "meta(): meta() returned an unexpected value: json: cannot unmarshal number 5 into Meta field name of type "
       "string"},
      {"export function meta() { return {dims: [{options: [{value: 'x'}]}]}; }",
       "meta(): meta() returned an unexpected value: json: cannot unmarshal string into DimOption field value of "
       "type float64"},
      {"export function meta() { return {sources: {a: 5}}; }",
       "meta(): meta() returned an unexpected value: json: cannot unmarshal number 5 into Source"},
      {"export function meta() { return {historyLimit: 1.5}; }",
       "meta(): meta() returned an unexpected value: json: cannot unmarshal number 1.5 into Meta field historyLimit "
       "of type int64"},
      {"export async function meta() { return {name: 'n'}; }",
       "meta(): meta() returned a promise: it must return a plain object"},
      {"export function meta() { return {credentials: ['gh']}; }",
       "meta(): meta() returned an unexpected value: json: cannot unmarshal string into Meta field credentials of "
       "type credential spec"},
      {"export function meta() { return {name: 10n}; }",
       "meta(): meta() returned an unexpected value: js: value has no JSON form: TypeError: Do not know how to "
       "serialize a BigInt"},
  };
  for (const auto& c : cases) {
    auto s = CompileLang(bg, "widget.js", c.src, "en");
    ASSERT_FALSE(s) << c.src;
    EXPECT_EQ(s.error().Message(), c.want) << c.src;
  }
  auto syntax = CompileLang(bg, "widget.js", "export function meta( {", "en");
  ASSERT_FALSE(syntax);
  // The text alone would not show this: callers can tell a syntax error apart by its kind.
  EXPECT_TRUE(Is(syntax.error(), js::ErrSyntax));
}

TEST(Run, ModuleStateDoesNotCarryOver) {
  // The counter separates the possible leaks. State kept from compiling would make the first run
  // return 11, since meta adds 10, and state kept between runs would make the second return 2.
  Script s = compile(R"(
    let calls = 0;
    export function meta() { calls += 10; return {name: "n"}; }
    export function render() { calls += 1; return {big: String(calls)}; })");
  for (int i = 0; i < 2; i++) {
    RunOutput out = s.Run(bg, {});
    ASSERT_FALSE(out.Err);
    EXPECT_EQ(out.Result.Big, "1");
  }
}

// Each render reports what it finds, then changes globals and built-ins the
// way a careless widget might. The next render, on the same reused isolate,
// must find a pristine scope again: no global, no changed prototype or
// built-in, the built-ins each new context gets (findLast, at, Object.hasOwn),
// and hash tables (a dictionary-mode object, the symbol registry) that work.
TEST(Run, NothingOneRenderChangesReachesTheNext) {
  // The script fills seen before it changes anything, so a render reports only what earlier ones
  // left behind. Deleting k5 leaves 1999 of the 2000 keys, and dict.k1999 is 1999, so the
  // dictionary entry must read 1999 + 1999 = 3998.
  Script s = compile(R"(
    export function meta() { return {}; }
    export function render() {
      const dict = {};
      for (let i = 0; i < 2000; i++) dict["k" + i] = i;
      delete dict.k5;
      const seen = [typeof globalThis.leak, typeof [].extra, String({}.polluted), JSON.stringify({a: 1}),
                    String([3, 1, 2].sort()), String(Math.max(1, 2)), typeof Intl,
                    [typeof [].findLast, typeof [].at, typeof Object.hasOwn].join(),
                    String(dict.k1999 + Object.keys(dict).length), String(Symbol.for("s") === Symbol.for("s"))];
      globalThis.leak = 1;
      Array.prototype.extra = 1;
      Object.prototype.polluted = true;
      JSON.stringify = () => "hijacked";
      Array.prototype.sort = function() { return this; };
      Math.max = () => -1;
      delete globalThis.Intl;
      return {lines: seen};
    })");
  const std::vector<std::string> pristine = {"undefined", "undefined", "undefined", R"({"a":1})", "1,2,3", "2",
                                             "object", "function,function,function", "3998", "true"};
  // The first render has nothing to find. The second and third would report 1 as a leaked number,
  // a hijacked stringify or an unsorted 3,1,2 if changes survived.
  for (int i = 0; i < 3; i++) {
    RunOutput out = s.Run(bg, {});
    ASSERT_FALSE(out.Err) << out.Err->Message();
    EXPECT_EQ(out.Result.Lines, pristine) << "render " << i;
  }
}

TEST(Run, ContextHasExactlyTheTwentyKeys) {
  // A zero input still yields all the keys with usable defaults: language zh, the light theme, and
  // empty objects instead of null, netprobe included.
  Json empty = renderedCtx({});
  EXPECT_EQ(empty, Json::parse(R"({"now":0,"lang":"zh","theme":"light","dark":false,"platform":{"os":"","kind":""},
    "granted":{},"tzOffset":0,"view":{},"page":0,"feeds":{},"commands":{},"credentials":{},"usage":{},"metrics":{},
    "settings":{},"sources":{},"sourceInfo":{},"history":{},"vars":{},"netprobe":{}})"));

  RenderInput in;
  in.Now = {std::chrono::system_clock::time_point(1710460800123ms), 28800};
  in.Lang = "en";
  in.Theme = "Dark";  // only "dark" itself is dark
  in.OS = "linux";
  in.Kind = "desktop";
  in.Granted = {"network", "files"};
  in.TZOffset = 28800;
  in.View = {{"range", 7}, {"ratio", 0.5}};
  in.Page = 2;
  in.Usage = {{"p", Json{{"used", 3}}}};
  in.Feeds["f"].Name = "Feed";
  in.Commands["c"] = CommandData{.ID = "c", .OK = true};
  in.Credentials = {{"gh", Json{{"status", "ready"}}}};
  // A series without points must still appear, as an empty array.
  in.Metrics = {{"weight", {{1, 70.5}}}, {"none", {}}};
  in.Settings = {{"offline", false}, {"weightUnit", "kg"}};
  // Source bodies are raw JSON text spliced into the context, so a arrives as an object and not as
  // a string. The empty body of b becomes null.
  in.Sources = {{"a", R"({"x": [1, 2.50, "<&>"]})"}, {"b", ""}};
  in.SourceInfo = {{"a", SourceInfo{.At = 5, .Cached = true}}};
  // History values are raw JSON text too: "3" arrives as the number 3 and the second one as an
  // object.
  in.History = {{"a", {{1, "3"}, {2, "{\"y\":1}"}}}};
  in.Vars = {{"city", "Oslo"}};
  in.NetProbe = Json{{"fetchedAt", 9}};
  Json full = renderedCtx(in);
  // Together with the checks below this catches both a missing key and an extra one. A new context
  // member means updating this count and the empty context above.
  EXPECT_EQ(full.size(), 20u);
  // The trailing 123 shows that the time is passed in milliseconds without rounding.
  EXPECT_EQ(full["now"], 1710460800123);
  EXPECT_EQ(full["lang"], "en");
  EXPECT_EQ(full["theme"], "light");
  EXPECT_EQ(full["dark"], false);
  EXPECT_EQ(full["platform"], Json::parse(R"({"os":"linux","kind":"desktop"})"));
  EXPECT_EQ(full["granted"], Json::parse(R"({"network":true,"files":true})"));
  EXPECT_EQ(full["tzOffset"], 28800);
  EXPECT_EQ(full["view"], Json::parse(R"({"range":7,"ratio":0.5})"));
  EXPECT_EQ(full["page"], 2);
  EXPECT_EQ(full["feeds"]["f"]["name"], "Feed");
  EXPECT_EQ(full["commands"]["c"]["ok"], true);
  EXPECT_EQ(full["credentials"]["gh"]["status"], "ready");
  EXPECT_EQ(full["usage"]["p"]["used"], 3);
  EXPECT_EQ(full["metrics"], Json::parse(R"({"none":[],"weight":[{"t":1,"v":70.5}]})"));
  EXPECT_EQ(full["settings"], Json::parse(R"({"offline":false,"weightUnit":"kg"})"));
  EXPECT_EQ(full["sources"], Json::parse(R"({"a":{"x":[1,2.5,"<&>"]},"b":null})"));
  // The At field is written under the key t, and stale appears although it was never set.
  EXPECT_EQ(full["sourceInfo"], Json::parse(R"({"a":{"t":5,"cached":true,"stale":false}})"));
  EXPECT_EQ(full["history"], Json::parse(R"({"a":[{"t":1,"v":3},{"t":2,"v":{"y":1}}]})"));
  EXPECT_EQ(full["vars"], Json::parse(R"({"city":"Oslo"})"));
  EXPECT_EQ(full["netprobe"], Json::parse(R"({"fetchedAt":9})"));

  // The metrics are written point by point: as Point::toJson gives them.
  in.Metrics = {{"w", {{1710460800123, 70.0}, {-1, -0.1}, {2, 1e-7}, {3, 123456789.123}}}};
  // The expected text comes from Point::toJson, so the hand-written form must match it to the
  // character. The points cover a negative time, a whole number held as a double, a very small
  // value and a long fraction.
  Json want = Json::array();
  for (const Point& p : in.Metrics["w"]) want.push_back(p.toJson());
  // RenderContext writes the metrics inline, while the next check reaches them through Run, where
  // they are handed over separately. Both ways have to give the same points.
  EXPECT_THAT(Must(RenderContext(in)), HasSubstr("\"metrics\":{\"w\":" + json::Dump(want) + "}"));
  EXPECT_EQ(renderedCtx(in)["metrics"]["w"], Json::parse(want.dump()));

  in.Theme = "dark";
  EXPECT_EQ(renderedCtx(in)["dark"], true);

  // The context is built before the runtime starts, so a source that cannot be parsed fails the
  // run without calling render. Only the start of the message is compared, since the parser's own
  // detail follows it.
  in.Sources["bad"] = "{not json";
  RunOutput out = compile(echoCtx).Run(bg, in);
  ASSERT_TRUE(out.Err);
  EXPECT_THAT(out.Err->Message(), StartsWith("engine: source \"bad\" is not JSON"));
}

// Found by fuzzing: a body that is JSON only once its invalid UTF-8 is
// replaced is written again, and at 300,000 levels that overflowed the stack.
TEST(Run, DeeplyNestedSourceBodyFailsTheContext) {
  RenderInput in;
  // The \xff byte makes the strict check refuse the text, which forces the path that parses and
  // writes it again. Without that byte the brackets would be copied through and the depth limit of
  // the parser would never be met.
  in.Sources["deep"] = "[\"\xff\"," + std::string(300000, '[') + std::string(300000, ']') + "]";
  auto ctx = RenderContext(in);
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().Message(), "engine: source \"deep\" is not JSON: json: exceeded max depth");
}

TEST(Run, LogsLinesAlsoWhenRenderFails) {
  // Logging starts with the module's top level, so "loaded" comes first in each run. "meta line"
  // is never expected, because Run does not call meta.
  Script s = compile(R"(
    log("loaded");
    export function meta() { log("meta line"); return {}; }
    export function render(ctx) {
      log("text", 1.5, null, undefined);
      log();
      log({a: 1}, [1, [2, 3]]);
      try { log("never", Symbol("s")); } catch (e) { log("caught", e.name); }
      if (ctx.page === 1) throw new Error("page one");
      return {big: "ok"};
    })");
  // A call without arguments logs an empty line. A Symbol cannot become a string, so that call
  // throws a TypeError and its line is dropped whole: "never" does not appear.
  const std::vector<std::string> want = {"loaded",         "text 1.5 null undefined", "", "[object Object] 1,2,3",
                                         "caught TypeError"};
  RunOutput ok = s.Run(bg, {});
  ASSERT_FALSE(ok.Err);
  EXPECT_EQ(ok.Result.Logs, want);
  EXPECT_EQ(ok.Result.Big, "ok");
  RunOutput failed = s.Run(bg, {.Page = 1});
  ASSERT_TRUE(failed.Err);
  EXPECT_EQ(failed.Err->Message(), "Error: page one at widget.js:9:27");
  EXPECT_EQ(failed.Result.Logs, want);
}

TEST(Run, LogIsCappedAndStopsConvertingArguments) {
  // Conversions are counted by a toString method with a side effect, so the returned number tells
  // how many arguments the log really turned into text. Page 1 selects the few huge lines and the
  // default page 0 the many short ones.
  Script s = compile(R"(
    export function meta() { return {}; }
    export function render(ctx) {
      let conversions = 0;
      const counted = {toString() { conversions++; return "c"; }};
      if (ctx.page === 1) {
        const big = "x".repeat(4 << 20);
        for (let i = 0; i < 20; i++) log(big, counted);
      } else {
        for (let i = 0; i < 100000; i++) log(i, counted);
      }
      return {big: String(conversions)};
    })");
  const size_t maxBytes = js::Log::MaxBytes, maxLines = js::Log::MaxLines;

  // Many short lines: the line cap.
  RunOutput lines = s.Run(bg, {});
  ASSERT_FALSE(lines.Err) << lines.Err->Message();
  // The extra entry is the notice that the log was cut, which comes on top of the permitted lines.
  ASSERT_EQ(lines.Result.Logs.size(), maxLines + 1);
  EXPECT_EQ(lines.Result.Logs.front(), "0 c");
  EXPECT_EQ(lines.Result.Logs[maxLines - 1], std::to_string(maxLines - 1) + " c");
  EXPECT_EQ(lines.Result.Logs.back(), "log truncated");
  // The loop makes 100000 calls, yet only the lines that were kept had their argument converted.
  // Once the log is full, a call costs no conversion.
  EXPECT_EQ(lines.Result.Big, std::to_string(maxLines));

  // A few huge lines: the byte cap, with the line that reaches it cut.
  RunOutput bytes = s.Run(bg, {.Page = 1});
  ASSERT_FALSE(bytes.Err) << bytes.Err->Message();
  ASSERT_EQ(bytes.Result.Logs.size(), 2u);
  // The first argument alone is 4 MiB and passes the byte cap, so its line is cut to exactly that
  // many bytes.
  EXPECT_EQ(bytes.Result.Logs[0], std::string(maxBytes, 'x'));
  EXPECT_EQ(bytes.Result.Logs[1], "log truncated");
  // Even the second argument of the line that hit the cap is left unconverted, so the count stays
  // 0.
  EXPECT_EQ(bytes.Result.Big, "0");
}

TEST(Run, DecodesStrictlyAndNamesRender) {
  struct Case {
    // A JavaScript expression placed after return in the generated render function. An object
    // literal works there without parentheses.
    const char* ret;
    const char* want;  // empty: decodes
  } cases[] = {
      {"5", "render() returned an unexpected value: json: cannot unmarshal number 5 into Result"},
      {"{big: 42}", "render() returned an unexpected value: json: cannot unmarshal number 42 into Result field big "
                    "of type string"},
      {"{chart: {series: [{points: [1, 'x']}]}}",
       "render() returned an unexpected value: json: cannot unmarshal string into Series field points of type "
       "float64"},
      {"{chart: {period: 1.5}}",
       "render() returned an unexpected value: json: cannot unmarshal number 1.5 into Chart field period of type "
       "int64"},
      {"{progressBar: 'full'}", "render() returned an unexpected value: json: cannot unmarshal string into ProgressBar"},
      {"{menu: [{label: 'a', items: [{label: 'b', disabled: 'yes'}]}]}",
       "render() returned an unexpected value: json: cannot unmarshal string into MenuEntry field disabled of type "
       "bool"},
      {"{stats: {}}", "render() returned an unexpected value: json: cannot unmarshal object into Result field stats "
                      "of type array"},
      {"Promise.resolve({big: 'x'})", "render() returned a promise: it must return a plain object"},
      {"(async () => { throw new Error('late'); })()", "render() returned a promise: it must return a plain object"},
      {"undefined", ""},
      {"{BIG: 'case', unknown: 1, lines: null}", ""},
  };
  // A promise is refused whether it would resolve or reject, since the engine does not wait for
  // either. At the other end, undefined and a null list are accepted, and unknown keys are
  // ignored.
  for (const auto& c : cases) {
    std::string src = std::string("export function meta() { return {}; }\nexport function render() { return ") +
                      c.ret + "; }";
    RunOutput out = compile(src).Run(bg, {});
    if (*c.want) {
      ASSERT_TRUE(out.Err) << c.ret;
      EXPECT_EQ(out.Err->Message(), c.want) << c.ret;
    } else {
      EXPECT_FALSE(out.Err) << c.ret << ": " << out.Err->Message();
    }
  }
  // The table only shows that {BIG: ...} decodes. This shows that the key is matched without
  // regard to case and its value lands in Big.
  RunOutput folded = compile("export function meta() { return {}; }\nexport function render() { return {BIG: 'x'}; }")
                         .Run(bg, {});
  EXPECT_EQ(folded.Result.Big, "x");
}

TEST(Run, EndlessScriptsStopAfterThreeSeconds) {
  // All three at once, so the test waits 3 s and not 9; each is timed alone.
  using clock = std::chrono::steady_clock;
  auto timed = [](auto run) {
    // The async policy forces a thread of its own for each script. A deferred task would only
    // start at get(), and the three would then run one after another.
    return std::async(std::launch::async, [run] {
      const auto t0 = clock::now();
      auto out = run();
      // The time is taken inside the task, so waiting for the other results in get() does not add
      // to it.
      return std::pair{std::move(out), clock::now() - t0};
    });
  };
  // This time includes compile, which is quick here because neither the top level nor meta loops.
  auto render = timed([] {
    Script s = compile(R"(
      export function meta() { return {}; }
      export function render() { log("before"); for (;;) {} })");
    return s.Run(bg, {});
  });
  // Here the loop is in the module's top level, which meta needs loaded first, so CompileLang
  // itself must give up.
  auto topLevel = timed([] {
    return CompileLang(bg, "widget.js", "while (true) {}\nexport function meta() { return {}; }", "en");
  });
  auto meta = timed([] { return CompileLang(bg, "widget.js", "export function meta() { for (;;) {} }", "en"); });
  auto [r, renderTook] = render.get();
  auto [top, topTook] = topLevel.get();
  auto [m, metaTook] = meta.get();
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(r.Err->Message(), "interrupted: context deadline exceeded");
  // The kind is checked besides the text, so callers can tell a timeout from a script's own error.
  EXPECT_TRUE(Is(*r.Err, DeadlineExceeded));
  // A line logged before the loop is kept although render never returned.
  EXPECT_EQ(r.Result.Logs, std::vector<std::string>{"before"});
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error().Message(), "meta(): interrupted: context deadline exceeded");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().Message(), "meta(): interrupted: context deadline exceeded");
  // Bounded from both sides: the upper bound leaves a loaded machine room and
  // still fails a limit of 10 s.
  for (auto took : {renderTook, topTook, metaTook}) {
    EXPECT_GE(took, 3s);
    EXPECT_LT(took, 7s);
  }

  // A caller's context that ends sooner stops it sooner.
  auto [ctx, cancel] = WithCancel(bg);
  // Cancelled before Run begins, so the endless loop ends at once. The script is compiled under bg
  // and is not affected, and the message says canceled instead of deadline exceeded.
  cancel();
  RunOutput early = compile("export function meta() { return {}; }\nexport function render() { for (;;) {} }")
                        .Run(ctx, {});
  ASSERT_TRUE(early.Err);
  EXPECT_EQ(early.Err->Message(), "interrupted: context canceled");
}

TEST(Run, MemoryHogStopsAndTheNextScriptRuns) {
  // The array stays reachable, so garbage collection cannot free the objects and the heap has to
  // reach its limit.
  Script hog = compile(R"(
    export function meta() { return {}; }
    export function render() { const a = []; for (;;) a.push({i: a.length, s: "x".repeat(64)}); })");
  RunOutput out = hog.Run(bg, {});
  ASSERT_TRUE(out.Err);
  EXPECT_TRUE(Is(*out.Err, js::ErrOutOfMemory)) << out.Err->Message();
  // A single 64 MiB buffer is refused as well, so the limit covers array buffers as well as
  // ordinary objects. It is allocated at the top level, so compiling fails.
  auto bufferHog = CompileLang(bg, "widget.js", "const b = new ArrayBuffer(64 << 20);\nexport function meta() {}", "en");
  ASSERT_FALSE(bufferHog);
  EXPECT_TRUE(Is(bufferHog.error(), js::ErrOutOfMemory)) << bufferHog.error().Message();
  // Running out of memory must end only that one runtime: a fresh script in the same process still
  // works.
  RunOutput next = compile("export function meta() { return {}; }\nexport function render() { return {big: '1'}; }")
                       .Run(bg, {});
  ASSERT_FALSE(next.Err);
  EXPECT_EQ(next.Result.Big, "1");
}

TEST(Run, ScriptsSeeNoHostFacilitiesButLog) {
  // typeof gives "undefined" for a name that does not exist instead of throwing, so one script can
  // probe them all.
  Script s = compile(R"(
    export function meta() { return {}; }
    export function render() {
      return {lines: [typeof fetch, typeof setTimeout, typeof require, typeof process, typeof WebAssembly,
                      typeof log]};
    })");
  RunOutput out = s.Run(bg, {});
  ASSERT_FALSE(out.Err);
  EXPECT_EQ(out.Result.Lines,
            (std::vector<std::string>{"undefined", "undefined", "undefined", "undefined", "undefined", "function"}));
}

// Cross-check with Node.js: the same module and context give the same result.

std::string shell(const std::string& cmd) {
  std::string out;
  // Only standard output is captured, and the exit status is not reported. The callers judge by
  // the text: an empty path means there is no node, and output that is not JSON fails the
  // comparison test.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

void writeFile(const std::filesystem::path& p, std::string_view text) {
  // Binary mode keeps the bytes as given. The stream closes when the function returns, so node
  // finds a complete file.
  std::ofstream f(p, std::ios::binary);
  f << text;
}

const char* nodeRunner = R"(
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
const lines = [];
globalThis.log = (...args) => { lines.push(args.map(a => `${a}`).join(' ')); };
const mod = await import(pathToFileURL(process.argv[2]).href);
const ctx = JSON.parse(readFileSync(process.argv[3], 'utf8'));
process.stdout.write(JSON.stringify({result: mod.render(ctx) ?? null, lines}));
)";

// The widgets lean on spots where two JavaScript hosts could differ: number formatting, Intl
// dates, localeCompare, and text beyond ASCII. In the first, 7.1234567 is rounded to 7.1235, the
// last point 7.15 is shown as 7.1500, and 0.1 + 0.2 must print as 0.30000000000000004. In the
// second, String(-0) is "0" and NaN inside JSON becomes null.
const char* widgets[] = {
    // A line chart from a source, its info and history.
    R"(export function meta() { return {name: "fx", sources: {rates: "https://x.test"}}; }
export function render(ctx) {
  const r = ctx.sources.rates, info = ctx.sourceInfo.rates;
  const pts = r.points.map(p => Math.round(p * 1e4) / 1e4);
  log("points", pts.length, info.cached);
  return {title: "FX " + ctx.vars.base, big: (pts.at(-1)).toFixed(4), sub: `${(0.1 + 0.2)}`,
          chart: {type: "line", series: [{name: "USD", points: pts, offset: 1}],
                  labels: ctx.history.rates.map(h => new Date(h.t).toISOString().slice(11, 16))},
          stats: [{label: "min", value: String(Math.min(...pts)), sub: ""}], dataAt: info.t};
})",
    // Progress bars, a donut and dates formatted with Intl.
    R"(export function meta() { return {}; }
export function render(ctx) {
  const d = new Date(ctx.now);
  const day = d.toLocaleDateString("en-US", {timeZone: "UTC", month: "short", day: "numeric", year: "numeric"});
  const parts = Object.entries(ctx.usage).sort(([a], [b]) => a.localeCompare(b));
  return {big: day, progressBar: parts.map(([k, v]) => ({name: k, value: v.used, max: v.limit, unit: "%"})),
          chart: {type: "donut", slices: parts.map(([k, v]) => ({name: k.toUpperCase(), value: v.used})),
                  donut: {center: "Σ", thickness: 0.1, neon: true}},
          lines: ["naïve ☕ 😀", "a<b&c>", String(-0), JSON.stringify([NaN, 1e21, 2 ** 53])]};
})",
    // A candle chart and a table from feeds, metrics, view and vars.
    R"(export function meta() { return {}; }
export function render(ctx) {
  const w = ctx.metrics.weight, f = ctx.feeds.cpu;
  const candles = w.map((p, i) => ({o: p.v, h: p.v + i, l: p.v - 1, c: p.v + 0.5}));
  return {title: f.name, big: f.latest[0].toFixed(1) + "%", icon: ctx.dark ? "moon" : "sun",
          chart: {type: "candle", candles, period: ctx.view.period, limit: 60,
                  ticks: w, table: {columns: [{title: "t"}, {title: "v", align: "right", format: "number"}],
                  rows: w.map(p => [String(p.t), p.v.toString()]), sortBy: 2, desc: true}},
          layout: {legend: "hide"}, pager: {index: ctx.page, total: 3, wrap: true}};
})",
    // Menu-bar parts, a bento block and a bare progress list.
    R"(export function meta() { return {menubar: true}; }
export function render(ctx) {
  const ip = ctx.netprobe.hero ? ctx.netprobe.hero.ip : "-";
  return {big: ip, menubar: {title: "↑ " + ip, tooltip: ctx.lang, refreshSec: 30, click: "menu"},
          menu: [{label: "Refresh", action: "refresh"}, {label: "More", items: [{label: "x", checked: true}]}],
          chart: {type: "bento", bento: {maskable: true, hero: {value: ip, details: [{label: "a", value: "b"}]},
                  probes: {items: [{name: "g", latency: -1, dots: [1, -1, 3]}]}}},
          actions: [{label: "Copy", action: "copy:" + ip, disabled: false}]};
})",
};

TEST(Run, MatchesNodeForTheSameModuleAndContext) {
  // The shell's command -v prints the path of node followed by a newline, or nothing when it is
  // not found. The newline is stripped below because the path becomes the start of a command line.
  std::string node = shell("command -v node 2>/dev/null");
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  while (!node.empty() && node.back() == '\n') node.pop_back();

  // One input serves all the widgets, so it fills the members that any of them reads. A new widget
  // that needs another source or feed has to have it added here.
  RenderInput in;
  in.Now = {std::chrono::system_clock::time_point(1710460800123ms), 3600};
  in.TZOffset = 3600;
  in.Lang = "en";
  in.Theme = "dark";
  in.View = {{"period", 86400}};
  in.Page = 1;
  in.Vars = {{"base", "CNY"}};
  in.Usage = {{"b", Json{{"used", 30}, {"limit", 120}}}, {"a", Json{{"used", 7.5}, {"limit", 0}}}};
  in.Feeds["cpu"] = FeedData{.Name = "CPU", .Names = {"cpu"}, .Latest = {12.345}};
  in.Metrics = {{"weight", {{1710000000000, 70.1}, {1710086400000, 69.8}, {1710172800000, 70.4}}}};
  in.Sources = {{"rates", R"({"points": [7.1234567, 7.2, 7.15]})"}};
  in.SourceInfo = {{"rates", SourceInfo{.At = 1710460000000, .Cached = true}}};
  in.History = {{"rates", {{1710450000000, "1"}, {1710453600000, "2"}}}};
  in.NetProbe = Json{{"hero", {{"ip", "203.0.113.7"}}}};

  // The process id keeps test processes that run at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("engine-node-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  writeFile(dir / "runner.mjs", nodeRunner);
  // RenderContext includes the metrics in the text, so this one file holds the whole context for
  // Node.
  writeFile(dir / "ctx.json", Must(RenderContext(in)));
  int i = 0;
  for (const char* widget : widgets) {
    // The .mjs ending makes Node load the file as an ES module, which the export statements
    // require.
    auto file = dir / ("widget" + std::to_string(i++) + ".mjs");
    writeFile(file, widget);
    // The order matters: the runner takes its second argument as the module and its third as the
    // context.
    std::string got = shell(node + " " + (dir / "runner.mjs").string() + " " + file.string() + " " +
                            (dir / "ctx.json").string());
    auto fromNode = json::Parse(got);
    ASSERT_TRUE(fromNode) << widget << "\n" << got;
    // Node's plain object goes through the same decoding as the engine's, so defaults and left-out
    // fields are treated alike on both sides.
    auto want = Result::fromJson((*fromNode)["result"]);
    ASSERT_TRUE(want) << want.error().Message();

    RunOutput out = compile(widget).Run(bg, in);
    ASSERT_FALSE(out.Err) << widget << "\n" << out.Err->Message();
    // Run also applies finishChart and finishCalendar, which the Node result does not get. A
    // widget therefore fits this list only if those steps leave its result unchanged.
    EXPECT_EQ(json::Dump(out.Result.toJson()), json::Dump(want->toJson())) << widget;
    std::vector<std::string> lines = (*fromNode)["lines"];
    // Logs are compared separately, because Node's lines arrive beside its result and not inside
    // it.
    EXPECT_EQ(out.Result.Logs, lines) << widget;
    EXPECT_TRUE(out.Result.HasContent());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vf::engine

/*
 * Starts component instances from small inline scripts and checks the snapshots they give back. An
 * action changes script state, the instance renders again, and the new output or error arrives in
 * the returned snapshot. Action ids follow the order of the handlers in a render, so a handler
 * added to or moved in a script shifts the ids its test uses. The first scheduled run may still be
 * going when an instance is handed out, so tests that count updates or look at that run's result
 * call WaitIdle first. Input typing is checked through EnvValue alone, with no instance.
 */
#include "internal/bar/instance.h"

#include <gtest/gtest.h>

#include <atomic>

#include "internal/js/js.h"

namespace vf::bar {
namespace {

using namespace std::chrono_literals;

// The id "demo" is part of the messages StartErrors expects, both as "bar demo:" and as the script
// name in "demo.js:1:7".
Spec specOf(std::string script, std::vector<InputSpec> inputs = {}) {
  Spec s;
  s.ID = "demo";
  s.Title = "demo";
  s.Script = std::move(script);
  s.Inputs = std::move(inputs);
  return s;
}

// Of opt.Spec only Inputs survives; the rest is replaced by what specOf sets. A failed start is
// recorded here and gives null, so callers assert the pointer before using it.
std::unique_ptr<Instance> start(std::string script, InstanceOptions opt = {}) {
  opt.Spec = specOf(std::move(script), opt.Spec.Inputs);
  auto r = NewInstance(std::move(opt));
  if (!r) ADD_FAILURE() << r.error().Message();
  return r ? std::move(*r) : nullptr;
}

// A counter component: the button and the menu entry bump it, the mode
// global switches render into a runaway loop or an allocation bomb.
constexpr const char* counter = R"JS(
let n = 0;
globalThis.mode = "ok";
export default {
  render(env) {
    if (mode === "spin") for (;;) {}
    if (mode === "bomb") { const a = []; for (;;) a.push(new Array(1e5).fill(1)); }
    log("render", n, env.theme);
    return {
      tray: { title: "n=" + n, menu: [{ label: "Bump", onClick: () => { n++; } }, "-"] },
      panel: { type: "Column", children: [
        { type: "Button", props: { onClick: () => { n += 10; } }, children: ["Add ", 10] },
        { type: "Button", props: { onClick: () => { mode = "spin"; } }, children: "spin" },
        { type: "Button", props: { onClick: () => { mode = "bomb"; } }, children: "bomb" },
        { type: "Button", props: { onClick: () => { mode = "ok"; } }, children: "heal" },
        { type: "Input", props: { onChange: (v) => { n = Number(v); } } },
      ]},
    };
  },
};
)JS";

TEST(InstanceTest, RendersAndRunsActions) {
  // Atomic because OnUpdate runs on the loop thread while the test reads the count. Declared
  // before the instance, so it outlives the loop that increments it.
  std::atomic<int> updates = 0;
  InstanceOptions opt;
  opt.Theme = "LIGHT ";
  opt.OnUpdate = [&](const Snapshot&) { ++updates; };
  auto inst = start(counter, std::move(opt));
  ASSERT_TRUE(inst);
  Snapshot s = inst->Snapshot();
  ASSERT_TRUE(s.Tray);
  EXPECT_EQ(s.Tray->Title, "n=0");
  ASSERT_EQ(s.Tray->Menu.size(), 2u);
  // Ids are given to the tray menu first, then to the panel from top to bottom: Bump is 1, Add 2,
  // spin 3, bomb 4, heal 5 and the input's onChange 6. The "-" separator is a menu entry but takes
  // no id.
  EXPECT_EQ(s.Tray->Menu[0].ActionID, "act-1");
  EXPECT_EQ(s.Panel->Children[0].Text, "Add 10");
  EXPECT_EQ(s.Panel->Children[0].OnClickID, "act-2");

  // Zero selects the 5 s default. The call returns after the render that follows the callback, so
  // the title already shows 0 + 10 = 10.
  auto out = inst->InvokeActionSync("act-2", 0ms);
  ASSERT_TRUE(out.Ok);
  EXPECT_EQ(out.Snap.Tray->Title, "n=10");
  out = inst->InvokeActionSync("act-1", 0ms);  // ids are renumbered, the same on every render
  EXPECT_EQ(out.Snap.Tray->Title, "n=11");
  // The argument is a JSON string; the handler's Number(v) replaces n, so the result is 42 and not
  // 11 + 42.
  out = inst->InvokeActionSyncWithArg("act-6", Json("42"), 0ms);
  EXPECT_EQ(out.Snap.Tray->Title, "n=42");
  EXPECT_FALSE(inst->InvokeActionSync("act-99", 0ms).Ok);
  EXPECT_FALSE(inst->InvokeActionSync("", 0ms).Ok);

  // Lets the first scheduled run end, so that both its updates are in the count below.
  ASSERT_TRUE(inst->WaitIdle(0ms));
  ASSERT_TRUE(out.Snap.Logs);
  // The theme was given as "LIGHT " and reaches the script trimmed and in lower case.
  EXPECT_EQ(out.Snap.Logs->back(), "render 42 light");
  EXPECT_GE(updates.load(), 5);  // scheduled start and end, three actions

  // A second Close must do no harm. Afterwards the last snapshot can still be read, while waiting
  // and invoking report false.
  inst->Close();
  inst->Close();
  EXPECT_EQ(inst->Snapshot().Tray->Title, "n=42");
  EXPECT_FALSE(inst->WaitIdle(0ms));
  EXPECT_FALSE(inst->InvokeActionSync("act-1", 0ms).Ok);
}

TEST(InstanceTest, RunawayRenderIsStoppedAndTheLoopGoesOn) {
  auto inst = start(counter);
  ASSERT_TRUE(inst);
  // The callback only sets the mode and returns, so the action counts as Ok; it is the render
  // after it that never ends. The 10 s wait is longer than the 3 s script bound, so the call sees
  // the stopped render instead of its own time-out.
  auto out = inst->InvokeActionSync("act-3", 10s);  // spin
  ASSERT_TRUE(out.Ok);
  EXPECT_EQ(out.Snap.Error, "interrupted: context deadline exceeded");
  EXPECT_EQ(out.Snap.Tray->Title, "n=0");  // the last good output stays

  // Works only because a failed render leaves the previous action ids and callbacks in place.
  out = inst->InvokeActionSync("act-5", 10s);  // heal, from the last good render
  ASSERT_TRUE(out.Ok);
  EXPECT_EQ(out.Snap.Error, "");

  out = inst->InvokeActionSync("act-4", 10s);  // bomb
  ASSERT_TRUE(out.Ok);
  EXPECT_TRUE(out.Snap.Error.find("out of memory") != std::string::npos) << out.Snap.Error;
  out = inst->InvokeActionSync("act-5", 10s);
  EXPECT_EQ(out.Snap.Error, "");
  EXPECT_EQ(out.Snap.Tray->Title, "n=0");
}

// The heap bound is the component's own: a render that keeps a few MiB
// runs, one that keeps twice the bound is stopped, and the instance goes on.
TEST(InstanceTest, ARenderIsStoppedNearTheHeapBound) {
  // At 8 bytes a number, 131072 elements make 1 MiB, so mib = 8 fits the 32 MiB heap and mib = 64
  // is twice its size. Setting keep to null first frees the arrays of the render before, including
  // those a stopped render left behind.
  auto inst = start(R"JS(
let keep = null;
globalThis.mib = 0;
export default {
  render() {
    keep = null;
    if (mib) { keep = []; for (let i = 0; i < mib; i++) keep.push(new Array(131072).fill(i + 0.5)); }
    return {
      tray: { title: "kept " + (keep ? keep.length : 0) },
      panel: { type: "Column", children: [
        { type: "Button", props: { onClick: () => { mib = 8; } }, children: "8" },
        { type: "Button", props: { onClick: () => { mib = 64; } }, children: "64" },
        { type: "Button", props: { onClick: () => { mib = 0; } }, children: "0" },
      ]},
    };
  },
};
)JS");
  ASSERT_TRUE(inst);
  struct Case {
    const char* action;
    const char* title;
    bool stopped;
  };
  // The cases share one instance and depend on their order: the second expects "kept 8" because
  // that is what the first one rendered, and the third is invoked through the ids of that same
  // render.
  for (const Case& c : {Case{"act-1", "kept 8", false}, Case{"act-2", "kept 8", true}, Case{"act-3", "kept 0", false}}) {
    auto out = inst->InvokeActionSync(c.action, 10s);
    ASSERT_TRUE(out.Ok) << c.action;
    EXPECT_EQ(out.Snap.Error.find("out of memory") != std::string::npos, c.stopped) << c.action << ": " << out.Snap.Error;
    ASSERT_TRUE(out.Snap.Tray) << c.action;
    EXPECT_EQ(out.Snap.Tray->Title, c.title) << c.action;  // a stopped render keeps the last good output
  }
}

TEST(InstanceTest, CloseReturnsWhileAScriptSpins) {
  auto inst2 = start(counter);
  ASSERT_TRUE(inst2);
  // Only posts the action, so Close may come before the spin begins or in the middle of it; no new
  // render completes either way, and the title stays "n=0".
  inst2->InvokeAction("act-3");  // spins on the loop
  inst2->Close();                // interrupts rather than waits out the bound
  EXPECT_EQ(inst2->Snapshot().Tray->Title, "n=0");
}

TEST(InstanceTest, StartErrors) {
  struct Case {
    const char* script;
    const char* err;
  };
  // A script of blanks counts as empty, and a null default export as a missing one. In the last
  // case column 7 is where "new" begins, after the six characters of "throw ".
  const Case cases[] = {
      {"  ", "bar: empty script"},
      {"export const x = 1;", "bar demo: default export missing"},
      {"export default null;", "bar demo: default export missing"},
      {"throw new Error('top')", "bar load demo: Error: top at demo.js:1:7"},
  };
  for (const Case& c : cases) {
    InstanceOptions opt;
    opt.Spec = specOf(c.script);
    auto r = NewInstance(std::move(opt));
    ASSERT_FALSE(r) << c.script;
    EXPECT_EQ(r.error().Message(), c.err);
  }
  // The rest of a syntax error's text comes from the script engine, so only the prefix is
  // compared.
  InstanceOptions opt;
  opt.Spec = specOf("export default {");
  auto r = NewInstance(std::move(opt));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("bar compile demo: ")) << r.error().Message();

  // A missing render is no start error: the instance is created and the snapshot carries the
  // message.
  auto inst = start("export default {};");
  ASSERT_TRUE(inst);
  Snapshot s = inst->Snapshot();
  EXPECT_FALSE(s.Tray);
  EXPECT_FALSE(s.Panel);
  EXPECT_EQ(s.Error, "render() function not exported");
}

TEST(InstanceTest, ScheduledRunsAndTheirErrors) {
  std::atomic<int> updates = 0;
  InstanceOptions opt;
  opt.OnUpdate = [&](const Snapshot&) { ++updates; };
  auto plain = start("export default { render() { return { tray: { title: 'x' } }; } };", std::move(opt));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(plain->WaitIdle(0ms));
  // Read only after the start-up run has settled; otherwise its updates would be counted as the
  // refresh's. The script has no scheduled(), yet a refresh still reports its start and its end.
  const int before = updates.load();
  plain->Refresh();
  ASSERT_TRUE(plain->WaitIdle(0ms));
  EXPECT_EQ(updates.load() - before, 2);  // refreshing, then done

  // The promise is rejected with a plain object, not an Error, and its message is still what the
  // snapshot shows. The empty error in the rendered tray does not hide it.
  auto failing = start(R"JS(
    let trayError = "";
    export default {
      render() { return { tray: { title: "t", error: trayError } }; },
      scheduled() { return Promise.reject({ message: "boom" }); },
      hide() { trayError = "mine"; },
    };
  )JS");
  ASSERT_TRUE(failing);
  ASSERT_TRUE(failing->WaitIdle(0ms));
  EXPECT_EQ(failing->Snapshot().Error, "boom");
  EXPECT_FALSE(failing->Snapshot().Refreshing);
}

TEST(InstanceTest, StorageLogAndClipboard) {
  std::vector<std::string> copied;
  InstanceOptions opt;
  opt.OnCopyText = [&](const std::string& t) { copied.push_back(t); };
  auto inst = start(R"JS(
    export default {
      render() {
        $vantle.storage.set("k", 1);
        localStorage.setItem("b", "2");
        $vantle.copy("secret");
        for (let i = 0; i < 70; i++) console.warn("line", i, {});
        return { tray: { title: [localStorage.length, localStorage.key(-0.5), localStorage.key(NaN),
                                 $vantle.storage.get("k"), $vantle.storage.get("nope"),
                                 $vantle.storage.keys().join()].join("|") } };
      },
    };
  )JS", std::move(opt));
  ASSERT_TRUE(inst);
  Snapshot s = inst->Snapshot();
  // Both storage APIs work on one store, hence length 2. Index -0.5 is cut to 0 and finds "b", NaN
  // and the unknown key come out empty, and the keys are listed in sorted order although "k" was
  // set first.
  EXPECT_EQ(s.Tray->Title, "2|b||1||b,k");
  // A copy requested while rendering does not reach OnCopyText.
  EXPECT_TRUE(copied.empty());
  ASSERT_TRUE(s.Logs);
  EXPECT_EQ(s.Logs->size(), 64u);
  EXPECT_EQ(s.Logs->back(), "line 69 [object Object]");
  EXPECT_EQ(inst->Storage()->Get("k"), "1");
}

TEST(EnvValueTest, TypesInputs) {
  Spec s = specOf("x", {{.Name = "n", .Type = "number"},
                        {.Name = "t", .Type = "number"},
                        {.Name = "b", .Type = "boolean"},
                        {.Name = "c", .Type = "boolean"},
                        {.Name = "p", .Type = "password"}});
  // Numbers and booleans are trimmed before they are read. "abc" is no number and stays a string,
  // a boolean other than "true" in any case becomes false, and the undeclared "x" is passed on as
  // a string. The empty language becomes "en".
  auto env = EnvValue(s, {{"n", " 12.5 "}, {"t", "abc"}, {"b", " TRUE "}, {"c", "yes"}, {"p", "1"}, {"x", "9"}},
                      "", "dark", false, true, false);
  ASSERT_TRUE(env);
  EXPECT_EQ((*env)["inputs"],
            (Json{{"b", true}, {"c", false}, {"n", 12.5}, {"p", "1"}, {"t", "abc"}, {"x", "9"}}));
  EXPECT_EQ((*env)["lang"], "en");
  EXPECT_EQ((*env)["refreshing"], true);
  // Unlike "abc", "NaN" does parse as a number, but JSON has no form for it, so the whole call
  // fails.
  auto bad = EnvValue(s, {{"n", "NaN"}}, "zh", "dark", false, false, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "json: unsupported value: NaN");
}


// The first scheduled run is queued before NewInstance returns, so a WaitIdle
// right after the start waits for it.
TEST(InstanceTest, WaitIdleAfterStartWaitsForTheFirstScheduledRun) {
  // Repeated because the order of start and wait is a matter of timing. The promise keeps the
  // scheduled run open for 5 ms, so a WaitIdle that missed the run would return early and find the
  // title still "start".
  for (int i = 0; i < 20; ++i) {
    auto inst = start(R"JS(
      let done = false;
      export default {
        scheduled() { return new Promise((r) => setTimeout(() => { done = true; r(); }, 5)); },
        render() { return { tray: { title: done ? "done" : "start" } }; },
      };)JS");
    ASSERT_TRUE(inst);
    ASSERT_TRUE(inst->WaitIdle(5s));
    EXPECT_EQ(inst->Snapshot().Tray->Title, "done") << "start " << i;
  }
}

}  // namespace
}  // namespace vf::bar

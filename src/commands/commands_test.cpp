// Command tasks in the app over a real app, real processes and temporary
// folders: the built-in ping task and the exec permission, the records
// scripts get, the scheduler pass, the bridge, the form's text formats and
// saves, the output box, and the page driven as a user would.
#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "app/grants.h"
#include "commands/command_form.h"
#include "commands/commands.h"
#include "commands/commands_page.h"
#include "feeds/feeds.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/runner.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/routes.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using testing::appTest;
using testing::artefactDir;

// One JSON object with a string and a number, so a single run exercises both extraction types. The
// "ok" and 85 that later tests look for in scripts, cards and history come from here.
const std::string printfStatus = R"(printf '{"status":"ok","progress":85}')";

// A custom task without parameters, display style or builtin flag, so it runs only while local
// commands are allowed. Every = 0 keeps it off the schedule; tests that need another shape change
// the returned copy. The name stays "Hello" whatever id is passed.
cmdrun::Spec printfTask(const std::string& id = "hello") {
  return {.ID = id,
          .Name = "Hello",
          .Shell = "sh",
          .Command = printfStatus,
          .Extract = {{.Name = "status", .Kind = "json", .Path = "status", .Type = "string"},
                      {.Name = "progress", .Kind = "json", .Path = "progress", .Type = "number"}},
          .Every = 0,
          .Timeout = 15,
          .MaxHistory = 200};
}

struct Commands : appTest {
  // Sets the switch in the app's copy of the settings and in the store. Both are needed:
  // allowCommandExec, for one, is handed the store and not the app.
  void allowExec(bool on) {
    a->set.AllowExec = on;
    Must(a->store->SetSettings(a->set));
  }
};

// Follows the seeded task through three states: untouched, where it runs without the permission;
// edited, where it is left alone but needs the permission like a custom task; and trusted but
// without its style, where only the style is put back.
TEST_F(Commands, TheBuiltinPingIsSeededTrustedAndLeftAloneOnceEdited) {
  auto ping = a->store->Command("net-ping");
  ASSERT_TRUE(ping);
  EXPECT_TRUE(ping->Builtin);
  EXPECT_TRUE(ping->Display);
  EXPECT_TRUE(cmdrun::IsTrustedBuiltin(*ping));

  // With allowExec off the built-in runs; a custom task gets the runner's message.
  allowExec(false);
  // The loopback address keeps this off the network. Only the Result is asserted, not ran->OK:
  // what counts is that the run was let through, whatever ping itself reported.
  auto ran = a->cmdRunner->Run(Context::Background(), *ping, {{"host", "127.0.0.1"}, {"count", "1"}}, "manual");
  ASSERT_TRUE(ran) << ran.error().Message();
  EXPECT_EQ(ran->CommandID, "net-ping");
  // The runner takes the spec itself, so the task need not be stored for the refusal to show.
  auto refused = a->cmdRunner->Run(Context::Background(), printfTask(), {}, "manual");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "本机命令执行未开启，请先在「设置 → 数据源」或「命令任务」中开启允许本机命令执行");

  // An edited task keeps its builtin flag in the file but is neither
  // overwritten nor trusted at the next start.
  cmdrun::Spec edited = *ping;
  // The changed command is what costs the task its trust. The copy still carries Builtin = true,
  // so the checks below also show that the flag alone grants nothing.
  edited.Command += "\necho extra";
  // Without a style the task looks like one that seeding would repair; after open() it must still
  // have none, because it is no longer trusted.
  edited.Display.reset();
  Must(a->store->SaveCommand(edited));
  open();
  auto after = a->store->Command("net-ping");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Command, edited.Command);
  EXPECT_FALSE(after->Display);
  // allowExec is still off from above, so the refusal here and the permission two lines on differ
  // by the switch alone.
  EXPECT_FALSE(allowCommandExec(*a->store, *after));
  allowExec(true);
  EXPECT_TRUE(allowCommandExec(*a->store, *after));

  // A trusted built-in that lost its style gets it back; nothing else changes.
  cmdrun::Spec plain = cmdrun::BuiltinPingSpec();
  plain.Display.reset();
  // An interval chosen by the user does not end the trust: the style comes back and 300 is still
  // there afterwards. Were the whole spec written anew, this value would be lost.
  plain.Every = 300;
  Must(a->store->SaveCommand(plain));
  Must(ensureBuiltinCommands(*a->store));
  EXPECT_TRUE(a->store->Command("net-ping")->Display);
  EXPECT_EQ(a->store->Command("net-ping")->Every, 300);
}

// Takes stored data through a script card: one feed sample and one recorded run go in, and the
// script joins them into its big and sub texts, so a single comparison covers each path.
TEST_F(Commands, ScriptsReceiveFeedsAndCommandsThroughTheEngine) {
  allowExec(true);
  Must(a->store->SaveCommand(printfTask()));
  Must(a->store->SaveFeed({.ID = "gold", .Name = "Gold", .Request = {.URL = server.url("/g")},
                           .Extract = {.Kind = "json", .Path = "v"}, .Every = 60}));
  // Puts the value straight into the sample store, a minute before the test clock's present, so
  // the 612.5 in the expected text comes from here.
  Must(a->samples->Append("gold", {.T = clock.NowMs() - 60000, .Values = {612.5}}));
  auto ran = a->cmdRunner->Run(Context::Background(), printfTask(), {}, "manual");
  ASSERT_TRUE(ran && ran->OK);
  // "gone" is declared but never stored. The script reads its error and history without a guard,
  // so the engine has to supply an entry for it too, or render would throw.
  store::Script s = addScript(
      "uses", "export function meta() { return {name: 'U', feeds: ['gold'], commands: ['hello', 'gone']}; }\n"
              "export function render(ctx) {\n"
              "  const c = ctx.commands.hello, g = ctx.feeds.gold;\n"
              "  return {big: g.latest[0] + '/' + c.latest.extracted.status + '/' + c.latest.extracted.progress,\n"
              "          sub: ctx.commands.gone.error + '|' + c.history.length + '|' + g.names[0] +\n"
              "               '|' + ctx.commands.gone.history.length};\n"
              "}\n");
  // The grant names "gone" as well, so the error the script sees is about the missing task and not
  // about a missing permission.
  setGrant(*a->store, a->set, "uses", "exec", true, {"hello", "gone"});
  const runState& st = ensureCard(s);
  ASSERT_FALSE(st.err) << st.err->Message();
  EXPECT_EQ(st.res.Big, "612.5/ok/85");
  // Read in parts: the message for the unknown task, one run in the history of "hello", the name
  // given to the feed's first value when the feed names none, and an empty history for "gone".
  EXPECT_EQ(st.res.Sub, "没有命令任务 gone，请到「设置」→「数据源」→「命令任务」里添加|1|值1|0");
}

// A failure is known in two places: as a record in the history and as the runner's last error.
// Clearing the history removes only the first, and a script must still learn that the task failed.
TEST_F(Commands, CommandInputCarriesTheLastErrorAfterTheHistoryIsCleared) {
  allowExec(true);
  cmdrun::Spec failing = printfTask("bad");
  // Writes to stderr and exits with 3. Run still returns a record for this; the failure is in the
  // record's OK, while an error Result stands for a run that was refused.
  failing.Command = "echo oops >&2; exit 3";
  failing.Extract.clear();
  Must(a->store->SaveCommand(failing));
  auto ran = a->cmdRunner->Run(Context::Background(), failing, {}, "manual");
  ASSERT_TRUE(ran);
  EXPECT_FALSE(ran->OK);
  auto in = commandInput(*a->store, *a->cmdHistory, *a->cmdRunner, {"bad"});
  EXPECT_FALSE(in["bad"].OK);
  ASSERT_TRUE(in["bad"].Latest);
  Must(a->cmdHistory->Clear("bad"));
  in = commandInput(*a->store, *a->cmdHistory, *a->cmdRunner, {"bad"});
  EXPECT_TRUE(in["bad"].History.empty());
  EXPECT_FALSE(in["bad"].Latest);
  // With no record left to take the message from, the error has to match what the runner
  // remembers; the next check makes sure that two empty texts do not pass as a match.
  EXPECT_EQ(in["bad"].Error, a->cmdRunner->LastError("bad"));
  EXPECT_FALSE(in["bad"].Error.empty());
}

// Calls the pass by hand and counts records after each call, so every step shows whether the task
// was started. The interval is 10 seconds on the test clock.
TEST_F(Commands, TheSchedulerPassSkipsOfflineAndRunsDueTasks) {
  allowExec(true);
  Must(a->store->DeleteCommand("net-ping"));  // no network here
  cmdrun::Spec every = printfTask("tick");
  every.Every = 10;
  Must(a->store->SaveCommand(every));
  a->set.Offline = true;
  Must(a->store->SetSettings(a->set));
  // The task is due, but offline the pass skips it without leaving a record, not even a failed
  // one. Its first run is therefore still owed once the app is online.
  commandPass(*a, Context::Background());
  EXPECT_EQ(a->cmdHistory->Count("tick"), 0);
  a->set.Offline = false;
  Must(a->store->SetSettings(a->set));
  // A task that has never run is due at once; it does not wait out its first interval.
  commandPass(*a, Context::Background());
  EXPECT_EQ(a->cmdHistory->Count("tick"), 1);
  commandPass(*a, Context::Background());  // not due again yet
  EXPECT_EQ(a->cmdHistory->Count("tick"), 1);
  // Exactly one interval, not a moment more: a task is due as soon as the full 10 seconds have
  // passed.
  clock.Advance(10s);
  commandPass(*a, Context::Background());
  EXPECT_EQ(a->cmdHistory->Count("tick"), 2);
  EXPECT_EQ(a->cmdHistory->Latest("tick")->value().Trigger, "schedule");
}

// The bridge is given an id and looks the task up, unlike the runner, which takes a spec. An
// unknown id is an error that names it.
TEST_F(Commands, TheBridgeRunsStoredTasksOnly) {
  allowExec(true);
  Must(a->store->SaveCommand(printfTask()));
  bar::CommandBridge& b = a->commandBridge();
  auto none = b.Run(Context::Background(), "nope", {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "找不到命令: nope");
  auto r = b.Run(Context::Background(), "hello", {});
  ASSERT_TRUE(r) << r.error().Message();
  // The caller passes no trigger; the bridge marks the run "bar" itself, both in the returned
  // record and in the stored one.
  EXPECT_EQ(r->Trigger, "bar");
  EXPECT_EQ(b.Latest("hello")->value().Trigger, "bar");
  // A limit of 0 does not mean no records: the one run is returned.
  EXPECT_EQ(b.History("hello", 0)->size(), 1u);
  EXPECT_FALSE(b.Style("hello"));
  EXPECT_TRUE(b.Style("net-ping"));
}

TEST_F(Commands, CardRunParameters) {
  cmdrun::Spec s = printfTask();
  // One parameter per case. "9" is not among its options, so the first one, "1", is taken; "b" is
  // found at index 1; a select without options falls back to its default text; "Select" with a
  // capital still yields "y"; and the host keeps the spaces around it.
  s.Params = {{.Key = "count", .Type = "select", .Default = "9", .Options = {"1", "3"}},
              {.Key = "mode", .Type = "select", .Default = "b", .Options = {"a", "b"}},
              {.Key = "bare", .Type = "select", .Default = "x"},
              {.Key = "upper", .Type = "Select", .Default = "y", .Options = {"y"}},
              {.Key = "host", .Default = " 10.0.0.1 "}};
  auto got = collectCardRunParams(*a, s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (cmdrun::StringMap{{"count", "1"}, {"mode", "b"}, {"bare", "x"}, {"upper", "y"}, {"host", " 10.0.0.1 "}}));
  *cmdSelectIdxPtr(*a, "hello", s.Params[0]) = 5;  // outside the options: left out
  *cmdRunParamPtr(*a, "hello", s.Params[4]) = "h";
  // The two pointers lead to the cells that collectCardRunParams reads, so the writes show in this
  // call. Index 5 of two options drops "count" altogether instead of sending a default, and the
  // typed "h" replaces the host's default.
  got = collectCardRunParams(*a, s);
  EXPECT_FALSE(got->contains("count"));
  EXPECT_EQ(got->at("host"), "h");
  // A task without parameters gives nothing at all, which callers can tell from an empty map.
  EXPECT_FALSE(collectCardRunParams(*a, printfTask()));
}

TEST(CommandText, LineFormsAndTheirErrors) {
  struct Case {
    std::string text;
    std::string err;  // empty: parses
    size_t n = 0;
  };
  // Blank lines and # comments do not count, \r\n ends a line like \n, and trailing columns may be
  // missing. Text that opens with "[" is taken as JSON, so "[host | x]" fails as JSON and is not
  // tried as a line.
  for (const Case& c : std::vector<Case>{
           {"", "", 0},
           {"# comment\n\nhost | 主机 | string | 1.1.1.1\r\ncount | 次数 | select | 3 | 1, 3,,5", "", 2},
           {"a | A | select", "", 1},
           {"[{\"key\": \"k\", \"placeholder\": \"p\", \"required\": true}]", "", 1},
           {"[host | x]", "参数 JSON 解析失败：", 0},
       }) {
    auto got = parseParamsSpec(c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(got->size(), c.n);
    } else {
      ASSERT_FALSE(got);
      // Only the start is compared, since the detail after the colon is left to the JSON parser.
      EXPECT_TRUE(got.error().Message().starts_with(c.err)) << got.error().Message();
    }
  }
  // "1, 3,,5" is split at commas, trimmed, and loses its empty part. An empty type stays empty in
  // the spec but is written out as "string", so formatting a parsed text does not have to give
  // back the same text.
  auto ps = Must(parseParamsSpec("count | 次数 | select | 3 | 1, 3,,5\nx | X |  | d"));
  EXPECT_EQ(ps[0].Options, (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(ps[1].Type, "");
  EXPECT_EQ(formatParamsSpec(ps), "count | 次数 | select | 3 | 1,3,5\nx | X | string | d");

  // Errors quote the offending part: the whole line when it has no columns, only "two" when the
  // line number is no integer. The last case passes as JSON although its pattern contains the
  // column separator.
  for (const Case& c : std::vector<Case>{
           {"status | JSON | status | string\navgMs | regex | avg=([0-9.]+) | number\nl | line | 2\nr | raw", "", 4},
           {"nopipe", "提取规则格式应为「字段名 | json/regex/line/raw | 规则 | 类型」：nopipe", 0},
           {"n | line | two", "line 提取规则的行号需为整数：two", 0},
           {"[{\"name\": \"a\", \"kind\": \"regex\", \"pattern\": \"(a|b)\"}]", "", 1},
       }) {
    auto got = parseExtractSpec(c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(got->size(), c.n);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.err);
    }
  }
  // The kind is read without regard to case and stored in lower case. For a line rule the third
  // column is a number and goes to Line.
  auto rs = Must(parseExtractSpec("status | JSON | status | string\nl | line | 2\nr | raw"));
  EXPECT_EQ(rs[0].Kind, "json");
  EXPECT_EQ(rs[1].Line, 2);
  // The type column is written only where there is a type, while the rule column stays even when
  // empty; hence "r | raw | " with its trailing separator.
  EXPECT_EQ(formatExtractSpec(rs), "status | json | status | string\nl | line | 2\nr | raw | ");

  // What the lines cannot carry opens as JSON.
  EXPECT_TRUE(paramsTextOf({{.Key = "h", .Placeholder = "p"}}).starts_with("["));
  // A line has no column for a placeholder or for required, so writing one would drop them
  // silently on the next save.
  EXPECT_TRUE(paramsTextOf({{.Key = "h", .Required = true}}).starts_with("["));
  EXPECT_EQ(paramsTextOf({{.Key = "h", .Label = "H"}}), "h | H | string | ");
  // The pattern contains "|", at which a line would be split in the middle of the expression.
  EXPECT_TRUE(extractTextOf({{.Name = "a", .Kind = "regex", .Pattern = "(a|b)"}}).starts_with("["));
  EXPECT_EQ(extractTextOf({{.Name = "a", .Kind = "json", .Path = "x"}}), "a | json | x");
}

TEST_F(Commands, FormTimeoutsIdsAndNames) {
  struct Case {
    std::string timeout;
    std::string err;
    int64_t want = 0;
  };
  // Blank means the default of 15. Both ends of 1 to 120 are allowed, as 120 and 121 show at the
  // upper one, spaces around the number are ignored, and a text that is no number gets the same
  // message as one out of range.
  for (const Case& c : std::vector<Case>{{"", "", 15},
                                         {"120", "", 120},
                                         {" 7 ", "", 7},
                                         {"0", "超时需在 1 到 120 秒之间"},
                                         {"121", "超时需在 1 到 120 秒之间"},
                                         {"ten", "超时需在 1 到 120 秒之间"}}) {
    SCOPED_TRACE(c.timeout);
    // Each case starts from a new form, so nothing entered for one timeout carries over to the
    // next.
    openNewCommandForm(*a);
    a->cmdForm.name = "Disk";
    a->cmdForm.command = "df";
    a->cmdForm.timeoutText = c.timeout;
    auto got = formCommandSpec(*a, false);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(got->Timeout, c.want);
      // No id was entered, so it is made from the name: "Disk" gives "disk".
      EXPECT_EQ(got->ID, "disk");
      EXPECT_EQ(got->MaxHistory, 200);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.err);
    }
  }
  openNewCommandForm(*a);
  a->cmdForm.command = "df";
  auto got = formCommandSpec(*a, false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Name, "命令任务");
  // With neither name nor id, the name falls back to a default and the id is generated; only its
  // prefix can be checked.
  EXPECT_TRUE(got->ID.starts_with("feed-"));
  a->cmdForm.id = "net-ping";
  // "net-ping" is already in the store because the app seeds it at the start. A new task may not
  // take over its id when saving.
  EXPECT_EQ(formCommandSpec(*a, false).error().Message(), "已经有 id 为 net-ping 的命令了");
  EXPECT_TRUE(formCommandSpec(*a, true));  // a test run may reuse it
}

// Opening a task in the form and saving it must change nothing, even for values the form cannot
// show. Two tasks go through it: the built-in, and one made of values that fit the form badly.
TEST_F(Commands, SavingUnchangedKeepsEveryField) {
  cmdrun::Spec odd = printfTask("odd");
  odd.Shell = "fish";
  odd.Every = 120;
  odd.WorkDir = "/tmp";
  // Env and MaxHistory have no counterpart among the form's inputs. They survive only if the save
  // starts from the stored task and not from an empty spec.
  odd.Env = {{"A", "1"}};
  odd.MaxHistory = 50;
  odd.Params = {{.Key = "host", .Label = "Host", .Type = "string", .Default = "a", .Placeholder = "a.example",
                 .Required = true}};
  // The "|" in the pattern makes the extraction text open as JSON, so that way through the form is
  // covered as well.
  odd.Extract.push_back({.Name = "either", .Kind = "regex", .Pattern = "(ok|fail)"});
  Must(a->store->SaveCommand(odd));
  for (const std::string& id : {std::string("net-ping"), std::string("odd")}) {
    SCOPED_TRACE(id);
    // A copy taken beforehand, because saving writes over the stored task that it is compared
    // with.
    const cmdrun::Spec before = *a->store->Command(id);
    editCommand(*a, before);
    saveCommandForm(*a);
    EXPECT_FALSE(a->cmdForm.open) << a->cmdForm.note;
    EXPECT_EQ(a->store->Command(id)->toJson(), before.toJson());
  }
  EXPECT_TRUE(a->store->Command("net-ping")->Builtin);
  // A changed built-in loses its flag; a picked schedule replaces the kept one.
  editCommand(*a, *a->store->Command("net-ping"));
  // One trailing space is enough to count as a change of the command, so the task becomes the
  // user's own and loses the flag.
  a->cmdForm.command += " ";
  saveCommandForm(*a);
  EXPECT_FALSE(a->store->Command("net-ping")->Builtin);
  editCommand(*a, *a->store->Command("odd"));
  // -1 says that 120 seconds is not in the schedule list; the form holds the interval aside until
  // the user picks an entry. Index 0 then stands for no schedule, and the stored interval becomes
  // 0.
  EXPECT_EQ(a->cmdForm.everyIdx, -1);
  a->cmdForm.everyIdx = 0;
  a->cmdForm.shellIdx = 1;
  saveCommandForm(*a);
  EXPECT_EQ(a->store->Command("odd")->Every, 0);
  EXPECT_EQ(a->store->Command("odd")->Shell, "bash");
}

TEST(CommandOutput, RawTextIsCutOnACharacterBoundary) {
  struct Case {
    std::string out, err, want;
  };
  const std::string full(2400, 'x');
  // 2399 bytes plus the three of this character in UTF-8 make 2402. A cut at 2400 would keep one
  // byte of it and leave broken text, so the whole character has to go.
  const std::string chinese = std::string(2399, 'x') + "中";  // the character spans bytes 2400-2402
  // The limit is inclusive: 2400 bytes stay as they are, and one more brings the cut and its mark.
  // The [stderr] heading appears only between two texts; stderr alone stands without it.
  for (const Case& c : std::vector<Case>{
           {"", "", "（无输出）"},
           {"a", "b", "a\n[stderr]\nb"},
           {"", "only err", "only err"},
           {full, "", full},
           {full + "y", "", full + "\n…"},
           {chinese, "", std::string(2399, 'x') + "\n…"},
       }) {
    cmdrun::Record r{.Stdout = c.out, .Stderr = c.err};
    EXPECT_EQ(rawOutputText(r), c.want) << c.out.size();
  }
}

TEST(CommandLabels, ColoursStylesTriggersAndSummaries) {
  // Each colour differs from the others, so a role that resolves to the wrong entry is noticed. Up
  // is red and down is green here, which is why "ok" is expected as down and "danger" as up.
  palette p;
  p.text = ui::Color::Hex(0x111111);
  p.accent = ui::Color::Hex(0x2222FF);
  p.up = ui::Color::Hex(0xFF0000);
  p.down = ui::Color::Hex(0x00AA00);
  p.warn = ui::Color::Hex(0xFFAA00);
  p.muted = ui::Color::Hex(0x777777);
  struct Case {
    std::string role;
    ui::Color want;
  };
  for (const Case& c : std::vector<Case>{{"", p.text},
                                         {" OK ", p.down},
                                         {"danger", p.up},
                                         {"Amber", p.warn},
                                         {"primary", p.accent},
                                         {"neutral", p.muted},
                                         {"foreground", p.text},
                                         {"nonsense", p.text}}) {
    const ui::Color got = cmdResolveColor(c.role, p, p.text);
    EXPECT_TRUE(got == c.want) << c.role;
  }
  // Only a difference from the fallback is asked for: the colour was understood, while its exact
  // shade is left open.
  EXPECT_TRUE(cmdResolveColor("#00ff00", p, p.text) != p.text);
  EXPECT_TRUE(cmdResolveColor("cyan", p, p.text) != p.text);

  EXPECT_EQ(cmdDisplaySummaryLabel(nullptr), "");
  cmdrun::DisplayStyle st{.PrimaryField = "v", .Variant = "badge"};
  EXPECT_EQ(cmdDisplaySummaryLabel(&st), "badge");
  // The animation is set on the primary field "v", not on the style itself, and still takes
  // precedence over the "badge" variant. A variant of "default" gives no label.
  st.Fields = std::map<std::string, cmdrun::FieldStyle>{{"v", {.Animation = "pulse"}}};
  EXPECT_EQ(cmdDisplaySummaryLabel(&st), "点状脉冲");
  st = {.Variant = "default"};
  EXPECT_EQ(cmdDisplaySummaryLabel(&st), "");

  // A trigger that is not known reads as a manual run, so the text is never empty.
  for (auto [t, want] : std::vector<std::pair<std::string, std::string>>{
           {"bar", "菜单栏"}, {"mcp", "MCP"}, {"test", "测试"}, {"script", "脚本组件"}, {"schedule", "定时"},
           {"manual", "手动"}, {"other", "手动"}}) {
    EXPECT_EQ(cmdTriggerText(t), want);
  }
  EXPECT_EQ(formatParamSummary({{"z", "1"}, {"a", "x y"}}), "a=x y z=1");
  // Given out of order and expected sorted by name. Whole numbers print without decimals, booleans
  // as words and strings without quotes.
  EXPECT_EQ(formatExtractedInline({{"ok", true}, {"ms", 12.5}, {"n", 3}, {"s", "up"}}), "ms=12.5 · n=3 · ok=true · s=up");
  EXPECT_EQ(formatExtractedInline({}), "");
}

struct CommandsPage : testing::routePageTest {
  void SetUp() override {
    routePageTest::SetUp();
    openRoute("/commands");
  }
  void allowExecOn() {
    a->set.AllowExec = true;
    Must(a->store->SetSettings(a->set));
  }
};

// Goes through a task's whole life by clicks and typing alone, and checks the store as well as the
// picture, so a button that only looks right fails here.
TEST_F(CommandsPage, CreateAndRunATaskAsAUserWould) {
  // Without the built-in the page starts out empty, and later there is a single card, so "run",
  // "hist" and "delete" can each mean only one button.
  Must(a->store->DeleteCommand("net-ping"));
  ui::Headless h({.size = {1280, 1500}, .clock = &clock});
  show(h);
  EXPECT_TRUE(h.FindText("还没有命令任务"));
  click(h, "allow-exec");
  EXPECT_TRUE(a->store->Settings().AllowExec);
  click(h, "add");
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/commands-new-form.png"));
  type(h, "name", "Progress");
  type(h, "command", printfStatus);
  type(h, "extract", "status | json | status | string\nprogress | json | progress | number");
  click(h, "save");
  ASSERT_TRUE(a->store->Command("progress")) << a->cmdForm.note;
  EXPECT_TRUE(h.FindText("还没有执行记录"));
  click(h, "run");
  EXPECT_TRUE(hasTextStarting(h, "成功 · ")) << a->cmdForm.note;
  EXPECT_TRUE(h.FindText("85"));
  EXPECT_TRUE(h.FindText("ok"));
  EXPECT_TRUE(hasTextStarting(h, "Progress：执行成功（"));
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/commands-run.png"));

  click(h, "hist");
  EXPECT_TRUE(h.FindText("progress=85 · status=ok"));
  click(h, "clear");
  EXPECT_TRUE(h.FindText("已清空历史记录"));
  EXPECT_EQ(a->cmdHistory->Count("progress"), 0);
  click(h, "delete");
  // Deleting takes two clicks: the first does not remove the task yet, and the pause keeps the two
  // apart.
  pause();
  click(h, "delete");
  EXPECT_FALSE(a->store->Command("progress"));
  EXPECT_TRUE(h.FindText("已删除命令 progress"));
}

// A message stands beside what caused it: a form's error under the form's
// buttons until the input it spoke of changes, a save's outcome on the
// task's card.
TEST_F(CommandsPage, MessagesStandBesideTheirCause) {
  allowExecOn();
  ui::Headless h({.size = {1280, 1800}});
  show(h);
  click(h, "add");
  type(h, "name", "Slow");
  type(h, "command", "echo 1");
  // Written to the form's state directly; the value is judged only when save is clicked, so the
  // message appears then.
  a->cmdForm.timeoutText = "0";
  click(h, "save");
  const std::string why = "超时需在 1 到 120 秒之间";
  ASSERT_EQ(a->cmdForm.note, why);
  auto shown = h.FindText(why);
  auto save = h.RectOf("save");
  auto form = h.RectOf("cmd-form");
  ASSERT_TRUE(shown && save && form);
  // Position matters as well as text: the message has to lie below the save button and within the
  // form's own area.
  EXPECT_GT(shown->rect.y, save->y);
  EXPECT_FALSE(shown->rect.Intersect(*form).Empty());

  // The form's note remembers the inputs it was about. Any change to them makes it outdated, and
  // the next drawing drops it without another save.
  a->cmdForm.timeoutText = "20";
  show(h);
  EXPECT_FALSE(h.FindText(why)) << "the timeout changed";

  click(h, "save");
  ASSERT_TRUE(a->store->Command("slow")) << a->cmdForm.note;
  auto card = h.RectOf("cmd-card:slow");
  auto saved = h.FindText(a->cmdForm.note);
  ASSERT_TRUE(card && saved) << a->cmdForm.note;
  EXPECT_FALSE(saved->rect.Intersect(*card).Empty());
}

// A run refused while local commands are off says so on its card until
// they are turned on, on this page or in Settings.
TEST_F(CommandsPage, ARefusalGoesOnceCommandsAreAllowed) {
  Must(a->store->DeleteCommand("net-ping"));
  Must(a->store->SaveCommand(printfTask()));
  // Both ways of turning the switch on have to clear the refusal. Each round first turns it off
  // again and draws a new page, so the second does not profit from the first.
  for (const bool onThisPage : {true, false}) {
    SCOPED_TRACE(onThisPage ? "this page" : "settings");
    a->set.AllowExec = false;
    Must(a->store->SetSettings(a->set));
    ui::Headless h({.size = {1280, 1500}});
    show(h);
    click(h, "run");
    const std::string refusal = "Hello：" + trErr(cmdrun::errExecDisabled);
    ASSERT_EQ(a->cmdForm.note, refusal);
    EXPECT_TRUE(h.FindText(refusal));
    if (onThisPage) {
      click(h, "allow-exec");
    } else {
      a->set.AllowExec = true;
      a->saveSettings();
      // The click in the other branch redraws the page by itself; a change made in the settings
      // needs this drawing before the text can be gone.
      show(h);
    }
    ASSERT_TRUE(a->store->Settings().AllowExec);
    EXPECT_FALSE(h.FindText(refusal));
  }
  // The refusal names each switch as it is labelled where it stands.
  setLang("en");
  const std::string english = trErr(cmdrun::errExecDisabled);
  // Looks for each switch's translated label in quotes inside the message, so renaming a switch
  // without changing the message fails here.
  for (const char* label : {"允许 exec 协议", "允许执行自定义本机命令"})
    EXPECT_NE(english.find("\"" + tr(label) + "\""), std::string::npos) << english;
  // The language is not part of the app object, so it is put back for the tests that compare
  // Chinese text.
  setLang("zh");
}

TEST_F(CommandsPage, PicturesInBothSkinsAndWidths) {
  a->set.AllowExec = true;
  Must(a->store->SetSettings(a->set));
  cmdrun::Spec t = printfTask("db-activity");
  t.Name = "数据库活动进度";
  t.Description = "查询活跃连接与事务进度";
  t.Every = 60;
  t.Params = {{.Key = "db", .Label = "数据库", .Default = "main"},
              {.Key = "mode", .Label = "模式", .Type = "select", .Default = "fast", .Options = {"fast", "full"}}};
  t.Display = cmdrun::DisplayStyle{.PrimaryField = "status", .Variant = "badge", .Animation = "pulse"};
  Must(a->store->SaveCommand(t));
  ASSERT_TRUE(a->cmdRunner->Run(Context::Background(), t, {{"db", "main"}}, "manual"));
  cmdrun::Spec bad = printfTask("failing");
  bad.Name = "Failing";
  bad.Command = "echo 'no route to host' >&2; exit 2";
  bad.Extract.clear();
  Must(a->store->SaveCommand(bad));
  ASSERT_TRUE(a->cmdRunner->Run(Context::Background(), bad, {}, "schedule"));
  a->cmdForm.note = "数据库活动进度：执行成功（12 ms）";
  a->cmdForm.expandedHist["failing"] = true;
  a->cmdForm.expandedRaw["failing"] = true;
  // Every second look shows the form open on the task.
  bool form = false;
  // The callback prepares the state before each look. The flag starts false and is flipped first,
  // so the first look has the form closed, the second has it open, and so on.
  drawLooks("commands", 2400, [&](const testing::pageLook&) {
    if ((form = !form)) resetCommandForm(*a);
    else editCommand(*a, *a->store->Command("db-activity"));
    // Set after the reset or edit, so each picture has the message whatever those calls do to the
    // note.
    a->cmdForm.note = "数据库活动进度：执行成功（12 ms）";
    a->cmdForm.noteAt = "card:db-activity";
  });
}

}  // namespace
}  // namespace vf

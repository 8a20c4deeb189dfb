/*
 * Drives the cmd_* tools by name through call() and checks the text or JSON they answer. Each test
 * builds its own Fixture, whose folder holds the store, so tasks and history do not leak from one
 * test to another. Where a test prepares state directly, it opens the store on that same folder,
 * writes, and lets the handle go before the next tool call. Within a test the calls build on one
 * another: later expectations rely on the records, styles and change counts that earlier calls
 * left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/cmdrun/cmdrun.h"
#include "internal/mcpsvc/testutil_test.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Writes the permission straight into the store in the fixture's folder, where the server finds
// it. The settings are read first and written back whole, so the other fields keep their values.
void setAllowExec(const Fixture& f, bool on) {
  auto st = Must(store::Store::Open(f.dir.path(), nullptr));
  auto s = st->Settings();
  s.AllowExec = on;
  Must(st->SetSettings(s));
}

// Puts a secret and a plain env value side by side, plus a password parameter with a default, so
// that one save shows both what masking hides and what it leaves readable.
const Json secretTask = {
    {"id", "deploy"},
    {"name", "Deploy"},
    {"command", "echo hi"},
    {"env", {{"API_TOKEN", "t0ps3cret"}, {"REGION", "eu"}}},
    {"params", Json::array({{{"Key", "pw"}, {"type", "password"}, {"default", "hunter2"}}})},
};

TEST(CommandTools, ListGetAndMasking) {
  Fixture f;
  EXPECT_EQ(call(f.srv, "cmd_list").text, "[]");
  auto r = call(f.srv, "cmd_save", secretTask);
  ASSERT_TRUE(r.ok) << r.text;
  // The task gave neither a shell nor an interval, so sh and 0 seconds here are the defaults
  // filled in by the save.
  EXPECT_EQ(r.text, "已保存命令 deploy（Deploy，shell=sh，every=0s，params=1，extract=0）");

  Json list = call(f.srv, "cmd_list").json();
  ASSERT_EQ(list.size(), 1u);
  // The nine-character token is hidden whole. maskValue would have shown two characters at each
  // end of a value this long, so a task's env does not follow that format.
  EXPECT_EQ(list[0]["spec"]["env"]["API_TOKEN"], "***");
  EXPECT_EQ(list[0]["spec"]["env"]["REGION"], "eu");
  EXPECT_EQ(list[0]["spec"]["params"][0]["key"], "pw");  // "Key" read without regard to case
  EXPECT_EQ(list[0]["spec"]["params"][0]["default"], "***");
  EXPECT_EQ(list[0]["historyCount"], 0);
  // Before the first run the list leaves "latest" out altogether, while cmd_get below returns the
  // key with null. A reader of both tools has to handle both forms.
  EXPECT_FALSE(list[0].contains("latest"));
  EXPECT_EQ(call(f.srv, "cmd_list", {{"includeSecrets", true}}).json()[0]["spec"]["env"]["API_TOKEN"], "t0ps3cret");
  // Only a JSON boolean unmasks: the text "true" counts as not asked, so a loosely typed argument
  // cannot reveal a secret.
  EXPECT_EQ(call(f.srv, "cmd_list", {{"includeSecrets", "true"}}).json()[0]["spec"]["env"]["API_TOKEN"], "***");

  Json got = call(f.srv, "cmd_get", {{"id", "  deploy "}}).json();
  EXPECT_EQ(got["historyCount"], 0);
  EXPECT_TRUE(got["latest"].is_null());
  EXPECT_EQ(got["spec"]["env"]["API_TOKEN"], "***");
  // An id that is not a string is treated like an empty one, and not turned into the text "5".
  EXPECT_EQ(call(f.srv, "cmd_get", {{"id", 5}}).text, "id 不能为空");
  EXPECT_EQ(call(f.srv, "cmd_get", {{"id", "nope"}}).text, "没有命令 \"nope\"");
}

TEST(CommandTools, SaveRules) {
  Fixture f;
  const Json base = {{"id", "t1"}, {"name", "T"}, {"command", "true"}};
  // Both values lie between 0 and 10, where no interval is allowed. 9.9 shows that a fraction is
  // not rounded up to the limit.
  for (const Json& every : {Json(5), Json(9.9)}) {
    Json a = base;
    a["every"] = every;
    EXPECT_EQ(call(f.srv, "cmd_save", a).text, "定时间隔需为 0（仅手动）或不少于 10 秒");
  }
  Json bad = base;
  // These braces build a single object, {"key": "host"}, and not an array holding one, which is
  // why parsing the params fails.
  bad["params"] = {{"key", "host"}};
  EXPECT_THAT(call(f.srv, "cmd_save", bad).text, StartsWith("params 解析失败："));
  // None of the three refused saves may announce a change.
  EXPECT_EQ(f.changes, 0);

  // A saved style survives a save without "display"; null removes it; fields
  // left out are cleared.
  Json styled = base;
  styled["description"] = "first";
  styled["timeout"] = 300;
  styled["display"] = {{"variant", "Badge"}};
  ASSERT_TRUE(call(f.srv, "cmd_save", styled).ok);
  Json spec = call(f.srv, "cmd_get", {{"id", "t1"}}).json()["spec"];
  // The variant was sent as "Badge"; it is stored in lower case.
  EXPECT_EQ(spec["display"]["variant"], "badge");
  EXPECT_EQ(spec["timeout"], 300);
  ASSERT_TRUE(call(f.srv, "cmd_save", base).ok);
  spec = call(f.srv, "cmd_get", {{"id", "t1"}}).json()["spec"];
  EXPECT_EQ(spec["display"]["variant"], "badge");
  EXPECT_FALSE(spec.contains("description"));
  Json cleared = base;
  // A JSON null is a present key, so the save can tell it from the missing "display" in base,
  // which kept the style.
  cleared["display"] = nullptr;
  ASSERT_TRUE(call(f.srv, "cmd_save", cleared).ok);
  EXPECT_FALSE(call(f.srv, "cmd_get", {{"id", "t1"}}).json()["spec"].contains("display"));
}

TEST(CommandTools, BuiltinTrustAndRunPermission) {
  Fixture f;
  {
    // The store handle lives only in this block and is gone before the first tool call.
    auto st = Must(store::Store::Open(f.dir.path(), nullptr));
    Must(st->SaveCommand(cmdrun::BuiltinPingSpec()));
    Must(st->SaveCommand(Must(cmdrun::Spec::fromJson({{"id", "plain"}, {"name", "P"}, {"command", "echo ok"}}))));
  }
  // Renamed but otherwise unchanged, the shipped task stays trusted.
  Json ping = call(f.srv, "cmd_get", {{"id", "net-ping"}}).json()["spec"];
  ping["name"] = "Ping!";
  // With the flag taken out of the arguments, the true read back below cannot have come from the
  // caller.
  ping.erase("builtin");
  ASSERT_TRUE(call(f.srv, "cmd_save", ping).ok);
  EXPECT_EQ(call(f.srv, "cmd_get", {{"id", "net-ping"}}).json()["spec"]["builtin"], true);

  // Command execution is off: an ordinary task is refused before anything runs.
  auto r = call(f.srv, "cmd_run", {{"id", "plain"}});
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.text, HasSubstr("本机命令执行未开启"));
  // The refusal leaves no record. A run that fails on its parameters does leave one, as the next
  // test shows.
  EXPECT_EQ(call(f.srv, "cmd_history", {{"id", "plain"}}).json()["count"], 0);

  // Any env entry ends the trust.
  ping["env"] = {{"X", "1"}};
  ASSERT_TRUE(call(f.srv, "cmd_save", ping).ok);
  EXPECT_FALSE(call(f.srv, "cmd_get", {{"id", "net-ping"}}).json()["spec"].contains("builtin"));
}

TEST(CommandTools, RunTestAndHistory) {
  Fixture f;
  setAllowExec(f, true);
  // The command prints the same parameter by its three routes: the first positional argument and
  // two environment names. "count" is declared first, so it is $1, and its default is the text
  // "3".
  ASSERT_TRUE(call(f.srv, "cmd_save",
                   {{"id", "echo"},
                    {"name", "Echo"},
                    {"command", "printf '%s|%s|%s' \"$1\" \"$VF_PARAM_COUNT\" \"$PARAM_COUNT\""},
                    {"params", Json::array({{{"key", "count"}, {"default", "3"}},
                                            {{"key", "need"}, {"required", true}}})}})
                  .ok);
  // The save above has already announced a change, so the run is measured against this starting
  // value.
  const int before = f.changes;

  // A required parameter given empty: the run fails inside its record, which is stored.
  Json rec = call(f.srv, "cmd_run", {{"id", "echo"}, {"params", {{"need", ""}}}}).json();
  EXPECT_EQ(rec["ok"], false);
  EXPECT_EQ(rec["error"], "缺少必填参数 \"need\"");
  EXPECT_EQ(rec["trigger"], "mcp");
  EXPECT_EQ(f.changes, before + 1);

  rec = call(f.srv, "cmd_run", {{"id", "echo"}, {"params", {{"need", "y"}, {"count", 1000000}}}}).json();
  EXPECT_EQ(rec["ok"], true) << rec.dump();
  // A JSON number is turned into text in the short floating form, so 1000000 arrives as 1e+06, the
  // same by all three routes.
  EXPECT_EQ(rec["stdout"], "1e+06|1e+06|1e+06");
  rec = call(f.srv, "cmd_run", {{"id", "echo"}, {"params", {{"need", "y"}, {"count", nullptr}}}}).json();
  // A null value counts as not given, so the default 3 is used. This is the third recorded run.
  EXPECT_EQ(rec["stdout"], "3|3|3");

  // The limit is cut to a whole number: 1.9 gives one record, not two.
  Json hist = call(f.srv, "cmd_history", {{"id", "echo"}, {"limit", 1.9}}).json();
  EXPECT_EQ(hist["count"], 1);
  EXPECT_EQ(hist["records"][0]["stdout"], "3|3|3");  // newest first
  // A negative limit is not an error and does not empty the answer; all three runs come back.
  EXPECT_EQ(call(f.srv, "cmd_history", {{"id", "echo"}, {"limit", -3}}).json()["count"], 3);
  EXPECT_EQ(call(f.srv, "cmd_history", {{"id", "Bad_Id"}}).text, "命令 id 不合法：\"Bad_Id\"");
  Json none = call(f.srv, "cmd_history", {{"id", "never-ran"}}).json();
  // A well-formed id without any runs gets an empty array, neither null nor an error, even though
  // no such task was saved.
  EXPECT_EQ(none["records"], Json::array());

  // Inline test: undeclared params reach the environment but not the arguments.
  rec = call(f.srv, "cmd_test",
             {{"command", "printf '%s|%s|%s' \"$VF_PARAM_HOST\" \"$PARAM_HOST\" \"$#\""},
              {"params", {{"host", "x"}}}})
            .json();
  // The name "host" is put in upper case for both variables, and $# is 0 because only declared
  // parameters become arguments.
  EXPECT_EQ(rec["stdout"], "x|x|0");
  EXPECT_EQ(rec["trigger"], "test");
  EXPECT_EQ(call(f.srv, "cmd_test", Json::object()).text, "执行命令不能为空");
  // A saved id wins over inline fields.
  EXPECT_EQ(call(f.srv, "cmd_test", {{"id", "echo"}, {"command", "echo inline"}, {"params", {{"need", "n"}}}})
                .json()["stdout"],
            "3|3|3");
  EXPECT_EQ(call(f.srv, "cmd_history", {{"id", "echo"}}).json()["count"], 3);  // tests are not recorded

  EXPECT_EQ(call(f.srv, "cmd_history_clear", {{"id", "echo"}}).text, "已清空命令历史 echo");
  EXPECT_EQ(call(f.srv, "cmd_history", {{"id", "echo"}}).json()["count"], 0);

  EXPECT_EQ(call(f.srv, "cmd_delete", {{"id", "nope"}}).text, "没有命令 \"nope\"");
  EXPECT_EQ(call(f.srv, "cmd_delete", {{"id", "echo"}, {"deleteHistory", true}}).text, "已删除命令 echo");
  EXPECT_EQ(call(f.srv, "cmd_list").text, "[]");
}

TEST(CommandTools, StyleSet) {
  Fixture f;
  // The field "latency" carries a variant and animation of its own beside a unit, so the merge
  // below has something to remove and something to keep.
  ASSERT_TRUE(call(f.srv, "cmd_save",
                   {{"id", "lat"},
                    {"name", "Latency"},
                    {"command", "echo 1"},
                    {"display",
                     {{"primaryField", "latency"},
                      {"color", "accent"},
                      {"fields", {{"latency", {{"variant", "dot"}, {"animation", "pulse"}, {"unit", "ms"}}}}}}}})
                  .ok);
  EXPECT_EQ(call(f.srv, "cmd_style_set", {{"id", "lat"}}).text,
            "请提供 preset、display 或样式参数（variant / animation / color / unit / fields / thresholds）");
  EXPECT_THAT(call(f.srv, "cmd_style_set", {{"id", "lat"}, {"preset", "sparkle"}}).text, StartsWith("未知样式预设 \"sparkle\""));

  // Merging a variant thins the primary field's own variant and animation.
  Json out = call(f.srv, "cmd_style_set", {{"id", "lat"}, {"variant", "Badge"}}).json();
  EXPECT_EQ(out["display"]["variant"], "badge");
  EXPECT_EQ(out["display"]["color"], "accent");
  // This refers into out, so it must not be used after out is assigned again below.
  const Json& field = out["display"]["fields"]["latency"];
  EXPECT_FALSE(field.contains("variant"));
  EXPECT_FALSE(field.contains("animation"));
  EXPECT_EQ(field["unit"], "ms");
  EXPECT_EQ(out["builtin"], false);
  // Keys come out sorted, so "builtin" stands before "display".
  EXPECT_EQ(out.begin().key(), "builtin");

  // A preset in capitals, with a shorthand laid over it.
  out = call(f.srv, "cmd_style_set", {{"id", "lat"}, {"preset", "PULSE"}, {"dotSize", 12}, {"merge", false}}).json();
  EXPECT_EQ(out["display"]["animation"], "pulse");
  EXPECT_EQ(out["display"]["dotSize"], 12);
  EXPECT_FALSE(out["display"].contains("color"));  // replaced whole

  // "merge" as a text still merges; an empty display object passes.
  out = call(f.srv, "cmd_style_set", {{"id", "lat"}, {"display", Json::object()}, {"merge", "false"}}).json();
  // The text "false" is not the JSON false, so the empty object is merged in and the preset's
  // animation stays.
  EXPECT_EQ(out["display"]["animation"], "pulse");
  out = call(f.srv, "cmd_style_set", {{"id", "lat"}, {"display", Json::object()}, {"merge", false}}).json();
  // Replacing with an empty object still leaves an object. Only the reset below gives null.
  EXPECT_TRUE(out["display"].is_object());

  out = call(f.srv, "cmd_style_set", {{"id", "lat"}, {"reset", true}, {"variant", "bar"}}).json();
  // The reset wins over the variant sent in the same call, which is not applied to the cleared
  // style.
  EXPECT_TRUE(out["display"].is_null());

  EXPECT_THAT(call(f.srv, "cmd_style_set", {{"id", "lat"}, {"dotCount", 40}}).text, HasSubstr("dotCount"));
}

}  // namespace
}  // namespace vf::mcpsvc

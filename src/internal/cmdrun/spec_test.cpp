/*
 * Pins the observable rules of command specs, down to the exact wording of the messages.
 * Validation is table driven: a valid spec is changed in one respect and the resulting message
 * compared. The other tests cover limits, environment names, parameter resolution, masking,
 * cloning and the JSON round trip, most of them by comparing whole maps or lists so that an
 * unexpected extra entry fails too.
 */
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"

namespace vf::cmdrun {
namespace {

// Passes validation as it stands, so an error in a test comes from that test's own change.
Spec validSpec() {
  Spec s;
  s.ID = "disk-free";
  s.Name = "Disk";
  s.Command = "df -h";
  return s;
}

// Takes the spec by value because Validate may modify it. An empty result stands for valid.
std::string validationError(Spec s) {
  auto r = s.Validate();
  return r ? std::string() : r.error().Message();
}

TEST(SpecValidate, RulesInOrder) {
  struct Case {
    const char* what;
    std::function<void(Spec&)> change;
    std::string want;  // empty: valid
  };
  // The message up to the quoted id; the cases append the id in quotes and the closing bracket.
  const std::string idMsg = "命令 id 只能用小写字母、数字和连字符，2 到 40 个字符（当前 ";
  const Case cases[] = {
      {"two chars", [](Spec& s) { s.ID = "ab"; }, ""},
      {"forty chars", [](Spec& s) { s.ID = std::string(40, 'a'); }, ""},
      {"one char", [](Spec& s) { s.ID = "a"; }, idMsg + "\"a\"）"},
      {"leading hyphen", [](Spec& s) { s.ID = "-ab"; }, idMsg + "\"-ab\"）"},
      {"upper case", [](Spec& s) { s.ID = "Ab"; }, idMsg + "\"Ab\"）"},
      {"41 chars", [](Spec& s) { s.ID = std::string(41, 'a'); }, idMsg + "\"" + std::string(41, 'a') + "\"）"},
      {"id not trimmed", [](Spec& s) { s.ID = " ab"; }, idMsg + "\" ab\"）"},
      {"blank name before blank command",
       [](Spec& s) {
         // Name and command are both blank, and the expected message shows that the name is
         // checked first.
         s.Name = " \t";
         s.Command = "  ";
       },
       "命令需要一个名称"},
      {"blank command", [](Spec& s) { s.Command = " \n"; }, "执行命令不能为空"},
      {"exec unclosed quote",
       [](Spec& s) {
         // Blanks and upper case around the shell word still select the exec rules, so the open
         // quote is noticed.
         s.Shell = " EXEC ";
         s.Command = "echo \"x";
       },
       "exec 命令解析失败：引号或转义符未闭合"},
      {"exec one empty word",
       [](Spec& s) {
         // The two quotes are not blank text, and they split into one empty word, so the word list
         // is not empty either.
         s.Shell = "exec";
         s.Command = "\"\"";
       },
       ""},
      {"every 10", [](Spec& s) { s.Every = 10; }, ""},
      {"every 3600", [](Spec& s) { s.Every = 3600; }, ""},
      {"every 9", [](Spec& s) { s.Every = 9; }, "定时间隔需为 0（仅手动）或不少于 10 秒"},
      {"every 1", [](Spec& s) { s.Every = 1; }, "定时间隔需为 0（仅手动）或不少于 10 秒"},
      {"every -1", [](Spec& s) { s.Every = -1; }, "定时间隔需为 0（仅手动）或不少于 10 秒"},
      {"timeout -1", [](Spec& s) { s.Timeout = -1; }, "超时时间不能为负数"},
      {"blank param key", [](Spec& s) { s.Params = {{.Key = " "}}; }, "参数 key 不能为空"},
      {"duplicate key after trimming", [](Spec& s) { s.Params = {{.Key = "host"}, {.Key = " host "}}; },
       "重复的参数 key \"host\""},
      {"select without options", [](Spec& s) { s.Params = {{.Key = "n", .Type = "Select "}}; },
       "下拉参数 \"n\" 至少需要一个选项"},
      {"unknown param type", [](Spec& s) { s.Params = {{.Key = "d", .Type = "date"}}; }, "不支持的参数类型 \"date\""},
      {"password type any case", [](Spec& s) { s.Params = {{.Key = "p", .Type = " PASSWORD"}}; }, ""},
      {"blank rule name", [](Spec& s) { s.Extract = {{.Name = " ", .Kind = "raw"}}; }, "提取字段名不能为空"},
      {"duplicate rule", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "raw"}, {.Name = "a ", .Kind = "raw"}}; },
       "重复的提取字段 \"a\""},
      {"kind upper case", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "JSON", .Path = "x"}}; },
       "提取规则 \"a\" 的方式无效：\"JSON\"（可用 json / regex / line / raw）"},
      {"json without path", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "json", .Path = " "}}; },
       "提取规则 \"a\" 的 JSON 路径不能为空"},
      {"line 0", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "line"}}; }, "提取规则 \"a\" 的行号不能为 0"},
      {"line -1", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "line", .Line = -1}}; }, ""},
      {"regex blank", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "regex", .Pattern = " "}}; },
       "提取规则 \"a\" 的正则表达式不能为空"},
      {"bad rule type", [](Spec& s) { s.Extract = {{.Name = "a", .Kind = "raw", .Type = "int"}}; },
       "提取规则 \"a\" 的类型无效：\"int\""},
      {"display checked last",
       [](Spec& s) {
         s.Display = DisplayStyle{};
         // The expected text lists the allowed words in the order in which they are declared.
         s.Display->Variant = "pill";
       },
       "display.variant 无效：\"pill\"（可选 default/dot/dots/badge/matrix/bar）"},
  };
  for (const Case& c : cases) {
    Spec s = validSpec();
    c.change(s);
    EXPECT_EQ(validationError(s), c.want) << c.what;
  }
}

TEST(SpecValidate, BadRegexWrapsCompileErrorAndStyleIsNormalised) {
  Spec s = validSpec();
  // An unclosed group, which RE2 refuses to compile. Only the start of the message is compared, as
  // the rest is the library's wording.
  s.Extract = {{.Name = "a", .Kind = "regex", .Pattern = "("}};
  auto r = s.Validate();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("提取规则 \"a\" 正则有误："));
  // The compile error must stay reachable as the cause, not just as text in the message.
  ASSERT_NE(r.error().Cause(), nullptr);

  Spec t = validSpec();
  t.Display = DisplayStyle{};
  // Validation is expected to store the trimmed lower-case word, not merely accept this one.
  t.Display->Variant = " Dot ";
  ASSERT_TRUE(t.Validate());
  EXPECT_EQ(t.Display->Variant, "dot");
}

TEST(Spec, LimitsAndDefaults) {
  Spec s;
  // Zero and a negative number fall back to 15, 500 is capped, and 120 sits exactly on the cap.
  for (auto [in, want] : {std::pair{0, 15}, {-3, 15}, {60, 60}, {500, 120}, {120, 120}}) {
    s.Timeout = in;
    EXPECT_EQ(s.TimeoutDuration(), std::chrono::seconds(want)) << in;
  }
  // Unlike the timeout, the history limit has no upper bound: 100000 comes back unchanged.
  for (auto [in, want] : {std::pair<int64_t, int64_t>{0, 200}, {-5, 200}, {100000, 100000}, {1, 1}}) {
    s.MaxHistory = in;
    EXPECT_EQ(s.MaxHistoryOrDefault(), want) << in;
  }
}

TEST(Spec, ParamEnvKey) {
  // In "a . . b" the five characters between the letters collapse into one underscore. Non-ASCII
  // letters are kept, with "ä" turned into its upper case.
  const std::pair<const char*, const char*> cases[] = {
      {"host", "VF_PARAM_HOST"},       {"max-count", "VF_PARAM_MAX_COUNT"},
      {"a . . b", "VF_PARAM_A_B"},     {"--", "VF_PARAM_ARG"},
      {"", "VF_PARAM_ARG"},            {"_x__y_", "VF_PARAM_X_Y"},
      {"my key", "VF_PARAM_MY_KEY"},   {"städte", "VF_PARAM_STÄDTE"},
      {"主机 名", "VF_PARAM_主机_名"}, {"v2.1", "VF_PARAM_V2_1"},
  };
  for (auto [key, want] : cases) EXPECT_EQ(ParamEnvKey(key), want) << key;
}

TEST(Spec, ResolveParams) {
  // A required parameter with a default, a select without one, and a password whose type is
  // written with a capital.
  const std::vector<Param> params = {
      {.Key = "n", .Default = "3", .Required = true},
      {.Key = "pick", .Type = "select", .Options = {"1", "3", "5"}},
      {.Key = "pw", .Type = "Password", .Default = "s3cret"},
  };
  // The given blank replaces the default "3" and then fails the required check.
  auto r = ResolveParams(params, {{"n", " "}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "缺少必填参数 \"n\"");

  // Here n falls back to "3" and passes, so the error comes from the second parameter.
  r = ResolveParams(params, {{"pick", "4"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "参数 \"pick\" 的值 \"4\" 不在可选项内");

  r = ResolveParams(params, {});
  ASSERT_TRUE(r);
  // The empty pick is not among the options but is allowed, because the parameter is not required.
  // Only Display hides the password.
  EXPECT_EQ(r->Values, (StringMap{{"n", "3"}, {"pick", ""}, {"pw", "s3cret"}}));
  EXPECT_EQ(r->Display, (StringMap{{"n", "3"}, {"pick", ""}, {"pw", "***"}}));
  EXPECT_EQ(r->Positional, (std::vector<std::string>{"3", "", "s3cret"}));

  // An empty given value counts as given; extras are unmasked and not positional.
  r = ResolveParams(params, {{"pw", ""}, {"pick", "5"}, {"extra", "x"}, {" ", "dropped"}});
  ASSERT_TRUE(r);
  // The blank key is gone, and the given empty password has replaced the default.
  EXPECT_EQ(r->Values, (StringMap{{"extra", "x"}, {"n", "3"}, {"pick", "5"}, {"pw", ""}}));
  EXPECT_EQ(r->Display.at("pw"), "");
  EXPECT_EQ(r->Display.at("extra"), "x");
  // The extra value is missing here: positions belong to declared parameters.
  EXPECT_EQ(r->Positional, (std::vector<std::string>{"3", "5", ""}));

  // Only the exact type "select" is checked against its options.
  r = ResolveParams({{.Key = "k", .Type = "Select", .Options = {"a"}}}, {{"k", "zzz"}});
  EXPECT_TRUE(r);
}

TEST(Spec, MaskSpecSecretsAndCloneShareNothing) {
  Spec s = validSpec();
  // Covers a match in mixed case, an empty value, a word that merely contains KEY, and a name
  // without any match.
  s.Env = {{"API_KEY", "k"}, {"ApiToken", ""}, {"MONKEY", "m"}, {"PATH", "/bin"}};
  s.Params = {{.Key = "pw", .Type = "PASSWORD", .Default = "x", .Options = {"a"}}, {.Key = "p2", .Type = " password", .Default = "y"}};
  s.Display = DisplayStyle{};
  s.Display->Unit = "ms";

  Spec m = MaskSpecSecrets(s);
  EXPECT_EQ(m.Env, (StringMap{{"API_KEY", "***"}, {"ApiToken", "***"}, {"MONKEY", "***"}, {"PATH", "/bin"}}));
  EXPECT_EQ(m.Params[0].Default, "***");
  EXPECT_EQ(m.Params[1].Default, "y");  // the type is compared untrimmed
  // Masking must not reach back into the source spec.
  EXPECT_EQ(s.Env.at("API_KEY"), "k");
  EXPECT_EQ(s.Params[0].Default, "x");

  // Changes a map, a list inside a parameter and the optional style of the clone, since a shallow
  // copy of any of them would show in s.
  Spec c = s.Clone();
  c.Env["NEW"] = "1";
  c.Params[0].Options.push_back("b");
  c.Display->Unit = "s";
  EXPECT_FALSE(s.Env.contains("NEW"));
  EXPECT_EQ(s.Params[0].Options.size(), 1u);
  EXPECT_EQ(s.Display->Unit, "ms");
}

TEST(Spec, JsonRoundTripKeepsKeysAndOmitsEmpty) {
  Spec s = BuiltinPingSpec();
  Json j = s.toJson();
  EXPECT_EQ(j["id"], "net-ping");
  // An empty field leaves out its key altogether instead of writing an empty value.
  EXPECT_FALSE(j.contains("workDir"));
  EXPECT_FALSE(j.contains("env"));
  EXPECT_EQ(j["params"][1]["options"], Json::array({"1", "3", "5"}));
  EXPECT_EQ(j["display"]["fields"]["lossPct"]["decimals"], 0);  // present zero is written

  // Goes through text and back, so number types and escaping are exercised too.
  auto back = Spec::fromJson(Must(json::Parse(json::Dump(j))));
  ASSERT_TRUE(back);
  // The built-in must still be recognised after the trip, or the gate would refuse a reloaded ping
  // task.
  EXPECT_TRUE(IsTrustedBuiltin(*back));
  EXPECT_EQ(json::Dump(back->toJson()), json::Dump(j));

  Json minimal = {{"id", "ab"}, {"name", "n"}, {"command", "c"}};
  // Comparing text pins the key order as well as the absence of the unset fields.
  EXPECT_EQ(json::Dump(Must(Spec::fromJson(minimal)).toJson()), R"({"id":"ab","name":"n","command":"c"})");
}

}  // namespace
}  // namespace vf::cmdrun

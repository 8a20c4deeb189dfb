/*
 * Checks the built-in ping task from its trust test through parameter checks, output extraction
 * and display to real runs. Most cases take a fresh BuiltinPingSpec, change one aspect and watch
 * the effect, so no state carries over between them. Extraction is fed canned ping output, which
 * makes those results independent of the machine. The script and loopback cases start real
 * processes and therefore need sh and a ping that may reach 127.0.0.1.
 */
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/runner.h"

namespace vf::cmdrun {
namespace {

TEST(BuiltinPing, Trust) {
  EXPECT_TRUE(IsTrustedBuiltin(BuiltinPingSpec()));

  // Each entry changes a single property of a fresh spec, so a failure names the comparison that
  // let it through. The script case flips one bit in the middle byte: the length stays equal and
  // only a comparison of the content notices.
  const std::pair<const char*, std::function<void(Spec&)>> untrusted[] = {
      {"shell upper case", [](Spec& s) { s.Shell = "SH"; }},
      {"shell with blank", [](Spec& s) { s.Shell = " sh"; }},
      {"extra env", [](Spec& s) { s.Env["X"] = "1"; }},
      {"work dir", [](Spec& s) { s.WorkDir = "/tmp"; }},
      {"not builtin", [](Spec& s) { s.Builtin = false; }},
      {"other id", [](Spec& s) { s.ID = "net-ping2"; }},
      {"script changed", [](Spec& s) { s.Command[s.Command.size() / 2] ^= 1; }},
  };
  for (const auto& [what, change] : untrusted) {
    Spec s = BuiltinPingSpec();
    change(s);
    EXPECT_FALSE(IsTrustedBuiltin(s)) << what;
  }

  // The counterpart: changes that do not affect the command being run must keep the trust, and the
  // edited spec must still validate.
  Spec s = BuiltinPingSpec();
  s.Name = "mine";
  s.Every = 300;
  s.Extract = {{.Name = "x", .Kind = "raw"}};
  s.Display.reset();
  EXPECT_TRUE(IsTrustedBuiltin(s));
  EXPECT_TRUE(s.Validate());
}

TEST(BuiltinPing, ParamCheck) {
  // 253 characters is the longest accepted host; the refused list below holds the 254 case.
  const std::string long253 = std::string(253, 'a');
  for (const std::string& host : {std::string("1.2.3.4"), std::string("fe80::1"), std::string("example.com"),
                                  std::string("my_host"), std::string(" 10.0.0.1 "), long253}) {
    EXPECT_TRUE(ValidateBuiltinPingParams({{"host", host}})) << host;
  }
  // "-c1" and "::1" fail on the first character, "a b" and "a;b" on a later one.
  for (const std::string& host : {std::string("-c1"), std::string("::1"), std::string("a b"), std::string("a;b"),
                                  std::string(""), std::string(254, 'a')}) {
    auto r = ValidateBuiltinPingParams({{"host", host}});
    // Must be an ASSERT, since the next line reads the error of a failed result.
    ASSERT_FALSE(r) << host;
    EXPECT_TRUE(r.error().Message().starts_with("目标主机格式无效：\"")) << host;
  }
  // An empty count means the default applies, and blanks around a number are trimmed before
  // parsing.
  for (const char* count : {"", "1", "10", "+5", " 3 "}) {
    EXPECT_TRUE(ValidateBuiltinPingParams({{"host", "h"}, {"count", count}})) << count;
  }
  // "abc" and "++1" fail to parse, while "0", "11" and "-1" parse but lie outside 1 to 10. Both
  // routes give the same message.
  for (const char* count : {"0", "11", "abc", "-1", "++1"}) {
    auto r = ValidateBuiltinPingParams({{"host", "h"}, {"count", count}});
    ASSERT_FALSE(r) << count;
    EXPECT_EQ(r.error().Message(), std::string("发包数必须在 1 到 10 之间（当前 \"") + count + "\"）");
  }
}

TEST(BuiltinPing, RefusedValuesStartNoProcess) {
  // The spec is unchanged and so still trusted, which brings in the parameter check. Exit code -1
  // with a duration of 0 shows that nothing was started, and the record still keeps the refused
  // host.
  Record r = Execute(Context::Background(), {{"host", "-f"}}, "manual", SystemClock().Now(), BuiltinPingSpec());
  EXPECT_EQ(r.Error, "目标主机格式无效：\"-f\"");
  EXPECT_EQ(r.ExitCode, -1);
  EXPECT_EQ(r.DurationMs, 0);
  EXPECT_EQ(r.Params.at("host"), "-f");

  // 10 is not among the options, so resolution refuses it first.
  r = Execute(Context::Background(), {{"host", "h"}, {"count", "10"}}, "manual", SystemClock().Now(),
              BuiltinPingSpec());
  EXPECT_EQ(r.Error, "参数 \"count\" 的值 \"10\" 不在可选项内");
}

TEST(BuiltinPing, ExtractsPingOutput) {
  const Spec s = BuiltinPingSpec();
  // Linux form of the output, with "rtt" and "mdev"; jitterMs is the fourth number of that line.
  const char* linuxOut = "PING target.example (10.0.0.1) 56(84) bytes of data.\n"
                      "64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=1.1 ms\n\n"
                      "--- target.example ping statistics ---\n"
                      "3 packets transmitted, 3 received, 0% packet loss, time 2003ms\n"
                      "rtt min/avg/max/mdev = 1.1/2.2/3.3/0.4 ms\n";
  Extraction ex = ExtractAll(linuxOut, s.Extract);
  EXPECT_FALSE(ex.Err);
  EXPECT_EQ(ex.Values.at("lossPct"), Json(0.0));
  EXPECT_EQ(ex.Values.at("minMs"), Json(1.1));
  EXPECT_EQ(ex.Values.at("avgMs"), Json(2.2));
  EXPECT_EQ(ex.Values.at("maxMs"), Json(3.3));
  EXPECT_EQ(ex.Values.at("jitterMs"), Json(0.4));
  EXPECT_EQ(ex.Values.at("resolvedIp"), Json("10.0.0.1"));

  // Feeds the extracted values into the spec's own display style: 2.2 is at most 50, so the first
  // latency threshold applies. The percent sign follows its number without a space, unlike "ms".
  Record rec{.CommandID = "net-ping", .OK = true, .Extracted = ex.Values};
  ResolvedCommand rc = ResolveRecord(&*s.Display, rec);
  EXPECT_EQ(rc.PrimaryField, "avgMs");
  ASSERT_TRUE(rc.Primary);
  EXPECT_EQ(rc.Primary->Color, "success");
  EXPECT_EQ(rc.Primary->StatusLabel, "极速");
  EXPECT_EQ(rc.Primary->FormattedValue, "2.2 ms");
  EXPECT_EQ(rc.Fields.at("lossPct").FormattedValue, "0%");

  // With no replies there is no round-trip line, so just two of the six rules find a value.
  // "100.0" also exercises the optional decimals in the loss pattern.
  const char* bsdLoss = "PING h (10.0.0.2): 56 data bytes\n\n--- h ping statistics ---\n"
                        "3 packets transmitted, 0 packets received, 100.0% packet loss\n";
  ex = ExtractAll(bsdLoss, s.Extract);
  EXPECT_EQ(ex.Values.size(), 2u);
  EXPECT_EQ(ex.Values.at("lossPct"), Json(100.0));
  EXPECT_EQ(ex.Values.at("resolvedIp"), Json("10.0.0.2"));
  rec = {.CommandID = "net-ping", .OK = false, .Extracted = ex.Values};
  rc = ResolveRecord(&*s.Display, rec);
  EXPECT_EQ(rc.Fields.at("lossPct").Color, "danger");
  EXPECT_EQ(rc.Fields.at("lossPct").Animation, "blink");
  // The primary field is resolved even when the run did not extract it, so Primary is set here.
  EXPECT_EQ(rc.Primary->FormattedValue, "--");  // avgMs is missing
}

TEST(BuiltinPing, ScriptChecksItsOwnInputs) {
  // An untrusted copy skips the parameter check; the script still refuses
  // a host that ping would read as an option, and clamps the count.
  Spec s = BuiltinPingSpec();
  // Clearing the flag makes IsTrustedBuiltin false while the command text stays the same.
  s.Builtin = false;
  // Params[1] is the count. As a plain string it has no option list to satisfy, so "000" can get
  // as far as the script.
  s.Params[1].Type = "string";
  Record r = Execute(Context::Background(), {{"host", "-c9"}}, "manual", SystemClock().Now(), s);
  // 2 is the script's own exit code for a bad host. Its message goes to stderr, which is why
  // stdout stays empty.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Error.starts_with("invalid host")) << r.Error;
  EXPECT_TRUE(r.Stdout.empty());

  // The script strips "000" to nothing, sets it to 0 and raises it to 1, so ping reports one
  // packet.
  r = Execute(Context::Background(), {{"host", "127.0.0.1"}, {"count", "000"}}, "manual", SystemClock().Now(), s);
  EXPECT_TRUE(r.OK) << r.Error;
  EXPECT_NE(r.Stdout.find("1 packets transmitted"), std::string::npos) << r.Stdout;
}

// If two specs shared their lists, b would show four options and no thresholds after the edits to
// a.
TEST(BuiltinPing, SpecsAreIndependent) {
  Spec a = BuiltinPingSpec(), b = BuiltinPingSpec();
  a.Params[1].Options.push_back("7");
  (*a.Display->Fields)["avgMs"].Thresholds->clear();
  EXPECT_EQ(b.Params[1].Options.size(), 3u);
  EXPECT_EQ((*b.Display->Fields)["avgMs"].Thresholds->size(), 3u);
}

TEST(BuiltinPing, PingsLoopbackEvenWithExecOff) {
  Runner runner;
  // The false argument stands for command execution being switched off. The user's command is then
  // refused with errExecDisabled, while the built-in one passes the same callback.
  runner.AllowExec = [](const Spec& s) { return AllowCommandExec(s, false); };
  Spec user;
  user.ID = "mine";
  user.Name = "mine";
  user.Command = "echo hi";
  auto refused = runner.Run(Context::Background(), user, {}, "manual");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), errExecDisabled));

  auto r = runner.Run(Context::Background(), BuiltinPingSpec(), {{"host", "127.0.0.1"}, {"count", "1"}}, "manual");
  ASSERT_TRUE(r) << r.error().Message();
  // Prints both output streams on failure, because the cause may lie in the machine's ping and not
  // in this code.
  ASSERT_TRUE(r->OK) << r->Error << "\n" << r->Stdout << "\n" << r->Stderr;
  EXPECT_EQ(r->Extracted.at("lossPct"), Json(0.0));
  EXPECT_EQ(r->Extracted.at("resolvedIp"), Json("127.0.0.1"));
  EXPECT_TRUE(r->Extracted.contains("avgMs"));

  // A named spec keeps Display alive while ResolveRecord reads it through the pointer.
  Spec s = BuiltinPingSpec();
  ResolvedCommand rc = ResolveRecord(&*s.Display, *r);
  ASSERT_TRUE(rc.Primary);
  EXPECT_EQ(rc.PrimaryField, "avgMs");
  // Relies on loopback answering within 50 ms, the limit of the first threshold.
  EXPECT_EQ(rc.Primary->Color, "success");
  EXPECT_EQ(rc.Primary->StatusLabel, "极速");
  EXPECT_EQ(rc.Primary->Variant, "dot");
  EXPECT_EQ(rc.Primary->Animation, "ripple");
}

}  // namespace
}  // namespace vf::cmdrun

/*
 * Runs real shell commands through Execute and checks the record that comes back: values and
 * environment reaching the process, output caps, failure messages, extraction, time limit and
 * cancellation. Most tests build a task with shellTask, adjust its fields and pass it to run. The
 * tests need a POSIX shell with bash and the usual tools, and one reads /proc. One test also
 * writes records through HistoryStore to see that broken bytes survive the round trip.
 */
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/cmdrun_internal.h"
#include "internal/cmdrun/history.h"

namespace vf::cmdrun {
namespace {

namespace fs = std::filesystem;

// The smallest task that passes Validate. An empty shell makes buildCmd choose sh.
Spec shellTask(std::string command, std::string shell = "") {
  Spec s;
  s.ID = "t1";
  s.Name = "t";
  s.Shell = std::move(shell);
  s.Command = std::move(command);
  return s;
}

// The background context sets no deadline, so only the task's own time limit applies.
Record run(const Spec& s, const StringMap& given = {}) {
  return Execute(Context::Background(), given, "manual", SystemClock().Now(), s);
}

TEST(Execute, PositionalValuesOnlyForScriptShells) {
  // The script prints its first argument and the argument count. A count of 1 shows that "--"
  // became $0 and that the value, semicolon included, stayed one argument.
  Spec s = shellTask("printf '%s|%s' \"$1\" \"$#\"");
  s.Params = {{.Key = "v"}};
  Record r = run(s, {{"v", "x; echo injected"}});
  EXPECT_TRUE(r.OK) << r.Error;
  EXPECT_EQ(r.Stdout, "x; echo injected|1");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Trigger, "manual");
  EXPECT_EQ(r.CommandID, "t1");

  // "exec" splits the command line itself and passes no positional values.
  Spec e = shellTask("sh -c 'printf %s \"$#\"' zero", "exec");
  // "zero" fills $0 of the inner sh, so $# is 0 unless the default "d" were passed as an argument.
  e.Params = {{.Key = "v", .Default = "d"}};
  r = run(e);
  EXPECT_TRUE(r.OK) << r.Error;
  EXPECT_EQ(r.Stdout, "0");

  // The spaces around the shell name are trimmed before the program is chosen.
  Spec b = shellTask("printf '%s' \"$1\"", " bash ");
  b.Params = {{.Key = "v"}};
  r = run(b, {{"v", "via bash"}});
  EXPECT_EQ(r.Stdout, "via bash");
}

TEST(Execute, EnvironmentOfParamsAndSpec) {
  // "my key" is undeclared, yet it still arrives, folded to MY_KEY. The password is exported only
  // under its prefixed names, so plain PW prints "unset".
  Spec s = shellTask("printf '%s,%s,%s,%s,%s,%s' \"$VF_PARAM_HOST\" \"$PARAM_HOST\" \"$VF_PARAM_MY_KEY\" "
                "\"$PARAM_MY_KEY\" \"$FOO\" \"${PW-unset}\"");
  s.Params = {{.Key = "host"}, {.Key = "pw", .Type = "password"}};
  s.Env = {{"FOO", "bar"}, {" ", "blank"}};
  Record r = run(s, {{"host", "1.2.3.4"}, {"my key", "v"}, {"pw", "hunter2"}});
  EXPECT_TRUE(r.OK) << r.Error;
  EXPECT_EQ(r.Stdout, "1.2.3.4,1.2.3.4,v,v,bar,unset");
  EXPECT_EQ(r.Params, (StringMap{{"host", "1.2.3.4"}, {"my key", "v"}, {"pw", "***"}}));

  // PATH can be set three times here: inherited, cleaned and from the task. One entry must remain,
  // holding the task's value.
  auto env = buildEnv({{" ", "blank"}, {"PATH", "/only/here"}}, {});
  int paths = 0;
  for (const auto& [k, v] : env) {
    EXPECT_NE(k, " ");
    if (k == "PATH") {
      ++paths;
      EXPECT_EQ(v, "/only/here");
    }
  }
  EXPECT_EQ(paths, 1);
}

TEST(Execute, WorkDirAndMissingProgram) {
  files::TempDir dir("cmdrun");
  Spec s = shellTask("pwd");
  s.WorkDir = dir.path().string();
  Record r = run(s);
  // Both sides are made canonical because the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(fs::canonical(r.Stdout), fs::canonical(dir.path()));

  // No process starts, so there is no exit status and the message comes from the error that
  // proc::Run returned.
  Record missing = run(shellTask("no-such-program-here x", "exec"));
  EXPECT_FALSE(missing.OK);
  EXPECT_EQ(missing.ExitCode, -1);
  EXPECT_NE(missing.Error.find("no-such-program-here"), std::string::npos) << missing.Error;
  EXPECT_TRUE(missing.Stdout.empty());
}

TEST(Execute, OutputCapsAndFailures) {
  // 100000 bytes are cut to 64 * 1024 = 65536, and reaching the cap does not count as a failure.
  Record big = run(shellTask("head -c 100000 /dev/zero | tr '\\0' 'a'"));
  EXPECT_TRUE(big.OK);
  EXPECT_EQ(big.Stdout.size(), 65536u);

  // Writes 2000 * 10 + 3 = 20003 bytes to stderr, more than the 16384 kept.
  Record err = run(shellTask("i=0; while [ $i -lt 2000 ]; do printf '0123456789' >&2; i=$((i+1)); done; "
                        "printf 'END' >&2; exit 3"));
  EXPECT_FALSE(err.OK);
  EXPECT_EQ(err.ExitCode, 3);
  EXPECT_EQ(err.Stderr.size(), 16384u);
  // The error is the tail of what was kept.
  EXPECT_EQ(err.Error, err.Stderr.substr(err.Stderr.size() - 240));

  Record quiet = run(shellTask("echo out; exit 1"));
  EXPECT_EQ(quiet.ExitCode, 1);
  EXPECT_EQ(quiet.Error, "exit status 1");
  EXPECT_EQ(quiet.Stdout, "out");

  // $$ is the shell's own process id, so the shell ends by signal and has no exit code.
  Record killed = run(shellTask("kill -TERM $$"));
  EXPECT_EQ(killed.ExitCode, -1);
  EXPECT_EQ(killed.Error, "signal: terminated");
}

TEST(Execute, RefusalsStartNothing) {
  Spec bad = shellTask("echo hi");
  // The id pattern wants 2 to 40 characters with no capitals, so Validate refuses "X" before the
  // parameters are resolved.
  bad.ID = "X";
  Record r = run(bad);
  EXPECT_EQ(r.ExitCode, -1);
  EXPECT_EQ(r.DurationMs, 0);
  EXPECT_TRUE(r.Params.empty());
  EXPECT_TRUE(r.Error.starts_with("命令 id"));

  Spec req = shellTask("echo hi");
  req.Params = {{.Key = "k", .Required = true}};
  r = run(req);
  EXPECT_EQ(r.Error, "缺少必填参数 \"k\"");
  EXPECT_TRUE(r.Stdout.empty());
}

TEST(Execute, ExtractionOnSuccessAndFailure) {
  Spec s = shellTask("echo '{\"v\": \"12\", \"ok\": \"yes\"}'");
  // The output holds both values as text; the rule types turn "12" into a number and "yes" into
  // true.
  s.Extract = {{.Name = "v", .Kind = "json", .Path = "v", .Type = "number"},
               {.Name = "ok", .Kind = "json", .Path = "ok", .Type = "bool"}};
  Record r = run(s);
  ASSERT_TRUE(r.OK);
  ASSERT_TRUE(r.JSON);
  EXPECT_EQ(r.Extracted.at("v"), Json(12.0));
  EXPECT_EQ(r.Extracted.at("ok"), Json(true));
  EXPECT_TRUE(r.Error.empty());

  // JSON output whose rules find nothing: ok, JSON kept, no "extracted" key.
  Spec none = shellTask("echo '[]'");
  // Path "0" asks for the first element of an empty list.
  none.Extract = {{.Name = "z", .Kind = "json", .Path = "0"}};
  r = run(none);
  EXPECT_TRUE(r.OK);
  Json j = r.toJson();
  EXPECT_TRUE(j.contains("json"));
  EXPECT_FALSE(j.contains("extracted"));

  // Extraction still applies to a failed run.
  Spec failing = shellTask("echo 'n=5'; exit 2");
  failing.Extract = {{.Name = "n", .Kind = "regex", .Pattern = "n=(\\d+)", .Type = "number"}};
  r = run(failing);
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Extracted.at("n"), Json(5.0));
}

// Signal 0 delivers nothing and only tests whether the process can be signalled. A zombie still
// passes that test, so its state is read from /proc as well.
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  // Reparented children may linger as zombies until init reaps them.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may contain ")" itself, so the last one is
  // searched. In "12 (sleep) Z 1" the state letter is two places after it.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(Execute, TimeLimitKillsTheWholeGroup) {
  files::TempDir dir("cmdrun");
  const fs::path pidFile = dir.path() / "child.pid";
  // The background sleep is a child of the shell, and its id is saved to a file. wait keeps the
  // shell running until the limit strikes.
  Spec s = shellTask("sleep 30 & echo $! > \"$PIDFILE\"; echo started; wait");
  s.Env = {{"PIDFILE", pidFile.string()}};
  s.Timeout = 1;
  s.Extract = {{.Name = "first", .Kind = "line", .Line = 1}};

  const auto t0 = std::chrono::steady_clock::now();
  Record r = run(s);
  const auto took = std::chrono::steady_clock::now() - t0;

  EXPECT_EQ(r.Error, "执行超时（>1s）");
  EXPECT_EQ(r.ExitCode, -1);
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Stdout, "started");  // output so far is kept and extracted
  EXPECT_EQ(r.Extracted.at("first"), Json("started"));
  // Well under the 30 seconds of sleep, with room for a slow machine beyond the 1 second limit.
  EXPECT_LT(took, std::chrono::seconds(4));

  pid_t child = 0;
  std::ifstream(pidFile) >> child;
  // Stops here if no id was read, since kill with pid 0 addresses the test's own process group.
  ASSERT_GT(child, 0);
  // SIGKILL is delivered at once but the exit itself takes a moment under load.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!gone(child) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone(child)) << "child " << child << " survived";
}

TEST(Execute, CallerCancelStopsTheProcess) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancelled before Execute is called, so the 30 second sleep must not be waited for.
  cancel();
  Record r = Execute(ctx, {}, "manual", SystemClock().Now(), shellTask("sleep 30"));
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.ExitCode, -1);
  EXPECT_FALSE(r.Error.empty());
}

TEST(Execute, BrokenOutputBytesKeepTheHistoryReadable) {
  files::TempDir dir("cmdrun");
  HistoryStore store(dir.path());
  // A cut multi-byte character, a NUL and stray high bytes on both streams.
  Spec s = shellTask("printf 'ok \\344\\275 \\000 \\377\\376 end'; printf '\\344\\275\\240\\344' >&2; exit 1");
  // (?s) lets the dot match line breaks too.
  s.Extract = {{.Name = "all", .Kind = "regex", .Pattern = "(?s)ok(.*)end"}};
  Record r = run(s);
  ASSERT_FALSE(r.OK);
  ASSERT_TRUE(store.Append("t1", r, 10));
  ASSERT_TRUE(store.Append("t1", run(shellTask("echo fine")), 10));

  auto recs = store.Recent("t1", 0);
  ASSERT_TRUE(recs);
  ASSERT_EQ(recs->size(), 2u);
  // Recent gives the newest record first, so the broken one, appended first, is at index 1.
  const Record& back = (*recs)[1];
  EXPECT_TRUE(text::ValidUTF8(back.Stdout));
  // The two bytes \344\275 begin a three-byte character that never ends; they come back as U+FFFD,
  // which is EF BF BD in UTF-8.
  EXPECT_TRUE(back.Stdout.starts_with("ok \xEF\xBF\xBD"));
  EXPECT_TRUE(back.Extracted.contains("all"));
  EXPECT_TRUE(text::ValidUTF8(back.Error));
  EXPECT_EQ((*recs)[0].Stdout, "fine");
}

TEST(Execute, RecordIDs) {
  const auto t = FromUnixMs(1'700'000'000'123);
  // The same instant gives the same prefix, so only the 8 hex digits keep the ids apart.
  std::string a = newRecordID(t), b = newRecordID(t);
  EXPECT_EQ(a.size(), std::string("1700000000123-").size() + 8);
  EXPECT_TRUE(a.starts_with("1700000000123-"));
  EXPECT_NE(a, b);
  Record r = Execute(Context::Background(), {}, "test", t, shellTask("true"));
  EXPECT_EQ(r.T, 1'700'000'000'123);
  EXPECT_TRUE(r.ID.starts_with("1700000000123-"));
}

}  // namespace
}  // namespace vf::cmdrun

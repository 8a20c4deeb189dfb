#include "internal/proc/proc.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/base/files.h"

namespace vf::proc {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Output mustRun(const Command& cmd, const Context& ctx = Context::Background()) {
  auto r = proc::Run(ctx, cmd);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : Output{};
}

Command shell(std::string line) {
  Command c;
  c.Shell = std::move(line);
  return c;
}

// Writes a file with the given mode into a test folder.
fs::path writeFile(const files::TempDir& dir, const std::string& name, const std::string& body, fs::perms perms) {
  fs::path p = dir.path() / name;
  std::ofstream(p) << body;
  fs::permissions(p, perms);
  return p;
}

constexpr auto kExec = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
constexpr auto kPlain = fs::perms::owner_read | fs::perms::owner_write;

// Living (not zombie) processes in the group; a zombie waits for whoever
// inherited it, which is not ours to hurry.
int liveMembers(pid_t pgid) {
  int n = 0;
  std::error_code ec;  // entries vanish while we read
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends between the listing and the read fails the read.
    auto read = files::ReadFile(e.path() / "stat");
    if (!read) continue;
    const std::string& stat = *read;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == pgid && state != 'Z' && state != 'X') ++n;
  }
  return n;
}

// Waits briefly for SIGKILL to take effect on the members we did not reap.
bool groupGone(pid_t pgid) {
  auto until = std::chrono::steady_clock::now() + 3s;
  while (liveMembers(pgid) > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int openFds() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(Run, ExitAndCapture) {
  struct Case {
    const char* name;
    Command cmd;
    int exit;
    int signal;
    std::string out, err;
  } cases[] = {
      {"zero", shell("true"), 0, 0, "", ""},
      {"code", shell("exit 3"), 3, 0, "", ""},
      {"streams", shell("printf out; printf err >&2; exit 1"), 1, 0, "out", "err"},
      {"signal", shell("kill -TERM $$"), -1, SIGTERM, "", ""},
      {"argv keeps spaces", Command{.Argv = {"printf", "[%s]", "a b", "", "c  d"}}, 0, 0, "[a b][][c  d]", ""},
      {"shell line is not an argument", Command{.Argv = {"echo", "$HOME;", "x"}}, 0, 0, "$HOME; x\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Output o = mustRun(c.cmd);
    EXPECT_EQ(o.ExitCode, c.exit);
    EXPECT_EQ(o.Signal, c.signal);
    EXPECT_EQ(o.Stdout, c.out);
    EXPECT_EQ(o.Stderr, c.err);
    EXPECT_FALSE(o.TimedOut || o.Canceled);
    EXPECT_GT(o.Pid, 0);
    EXPECT_GT(o.Duration.count(), 0);
  }
}

TEST(Run, Stdin) {
  // Larger than a pipe's buffer both ways, so input and output must flow together.
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  Command cat{.Argv = {"cat"}, .Stdin = big, .MaxStdout = 0};
  EXPECT_EQ(mustRun(cat).Stdout, big);

  // A child that never reads: the write fails with EPIPE instead of a SIGPIPE
  // taking this process down.
  Output o = mustRun(Command{.Argv = {"true"}, .Stdin = big});
  EXPECT_EQ(o.ExitCode, 0);

  // No input: the child reads EOF at once rather than waiting on our stdin.
  EXPECT_EQ(mustRun(Command{.Argv = {"wc", "-c"}}).Stdout.find('0') != std::string::npos, true);
}

TEST(Run, Environment) {
  ::setenv("VF_PROC_OUTER", "outer", 1);
  struct Case {
    const char* name;
    bool inherit;
    std::vector<std::pair<std::string, std::string>> env;
    std::string want;
  } cases[] = {
      {"inherited", true, {}, "outer|"},
      {"added", true, {{"VF_PROC_INNER", "in"}}, "outer|in"},
      {"overridden, later wins", true, {{"VF_PROC_OUTER", "a"}, {"VF_PROC_OUTER", "b"}}, "b|"},
      {"not inherited", false, {{"VF_PROC_INNER", "in"}}, "|in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Command cmd = shell("printf '%s|%s' \"$VF_PROC_OUTER\" \"$VF_PROC_INNER\"");
    cmd.InheritEnv = c.inherit;
    cmd.Env = c.env;
    EXPECT_EQ(mustRun(cmd).Stdout, c.want);
  }
  ::unsetenv("VF_PROC_OUTER");

  // Only the given entries reach the child; the program is still found on
  // this process's PATH.
  Output o = mustRun(Command{.Argv = {"env"}, .Env = {{"A", "1"}, {"B", "2"}, {"A", "3"}}, .InheritEnv = false});
  EXPECT_EQ(o.Stdout, "A=3\nB=2\n");
}

TEST(Run, WorkingFolderAndProgramLookup) {
  files::TempDir dir("vf-proc");
  writeFile(dir, "tool", "#!/bin/sh\necho tool in \"$(pwd)\"\n", kExec);
  const std::string real = fs::canonical(dir.path()).string();

  EXPECT_EQ(mustRun(Command{.Shell = "pwd", .Dir = dir.path().string()}).Stdout, real + "\n");
  // A relative path with "/" is taken from Dir.
  EXPECT_EQ(mustRun(Command{.Argv = {"./tool"}, .Dir = dir.path().string()}).Stdout,
            "tool in " + real + "\n");
  // The child's own PATH finds programs.
  Output o = mustRun(Command{.Argv = {"tool"}, .Env = {{"PATH", dir.path().string()}}});
  EXPECT_EQ(o.ExitCode, 0);

  auto missingDir = proc::Run(Context::Background(), Command{.Argv = {"true"}, .Dir = (dir.path() / "nope").string()});
  ASSERT_FALSE(missingDir);
  EXPECT_FALSE(Is(missingDir.error(), ErrNotFound));

  auto missing = proc::Run(Context::Background(), Command{.Argv = {"vf-no-such-program"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrNotFound));
  EXPECT_EQ(missing.error().Message(), "exec: \"vf-no-such-program\": executable file not found in $PATH");

  auto missingPath = proc::Run(Context::Background(), Command{.Argv = {(dir.path() / "nope").string()}});
  ASSERT_FALSE(missingPath);
  EXPECT_TRUE(Is(missingPath.error(), ErrNotFound));

  EXPECT_FALSE(proc::Run(Context::Background(), Command{}));
}

TEST(Run, OutputCapKeepsDraining) {
  Command c = shell("head -c 5000000 /dev/zero; head -c 3000000 /dev/zero >&2; echo done >&2");
  c.MaxStdout = 1000;
  c.MaxStderr = 3000005;
  c.Timeout = 60s;  // a child blocked on a full pipe fails here instead of hanging
  Output o = mustRun(c);
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_FALSE(o.TimedOut);
  EXPECT_EQ(o.Stdout, std::string(1000, '\0'));
  EXPECT_TRUE(o.StdoutTruncated);
  EXPECT_EQ(o.Stderr.size(), 3000005u);  // exactly the cap is not truncated
  EXPECT_EQ(o.Stderr.substr(3000000), "done\n");
  EXPECT_FALSE(o.StderrTruncated);
}

TEST(Run, LimitKillsTheWholeGroup) {
  struct Case {
    const char* name;
    std::string line;
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds ctxTimeout;
    int exit;
  } cases[] = {
      {"timeout", "sleep 30 & wait", 300ms, 0ms, -1},
      {"context deadline", "sleep 30 & wait", 0ms, 300ms, -1},
      // The shell exits at once, but its child holds the output open.
      {"child holds the pipes", "sleep 30 & exit 4", 300ms, 0ms, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Command cmd = shell(c.line);
    cmd.Timeout = c.timeout;
    Context ctx = c.ctxTimeout.count() ? WithTimeout(Context::Background(), c.ctxTimeout) : Context::Background();
    Output o = mustRun(cmd, ctx);
    EXPECT_TRUE(o.TimedOut);
    EXPECT_FALSE(o.Canceled);
    EXPECT_EQ(o.ExitCode, c.exit);
    if (c.exit < 0) {
      EXPECT_EQ(o.Signal, SIGKILL);
    }
    EXPECT_LT(o.Duration, 10s);
    EXPECT_TRUE(groupGone(o.Pid));
  }
}

TEST(Run, CancelFromAnotherThread) {
  files::TempDir dir("vf-proc");
  const fs::path started = dir.path() / "started";
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&, cancel = cancel] {
    while (!fs::exists(started)) std::this_thread::sleep_for(5ms);
    cancel();
  });
  Output o = mustRun(shell("touch '" + started.string() + "'; sleep 30 & wait"), ctx);
  EXPECT_TRUE(o.Canceled);
  EXPECT_FALSE(o.TimedOut);
  EXPECT_EQ(o.Signal, SIGKILL);
  EXPECT_TRUE(groupGone(o.Pid));

  // A context that is already done starts nothing.
  auto r = proc::Run(ctx, shell("true"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), Canceled));
}

TEST(Run, ConcurrentRunsLeakNothing) {
  const int before = openFds();
  std::vector<std::jthread> threads;
  std::atomic<int> good = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &good] {
      for (int i = 0; i < 10; ++i) {
        std::string want = std::to_string(t) + "-" + std::to_string(i);
        auto r = proc::Run(Context::Background(), Command{.Argv = {"cat"}, .Stdin = want});
        if (r && r->Stdout == want && r->ExitCode == 0) ++good;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(good, 80);
  EXPECT_EQ(openFds(), before);
  int status;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left unreaped
  EXPECT_EQ(errno, ECHILD);
}

TEST(LookPath, Cases) {
  files::TempDir a("vf-proc"), b("vf-proc");
  const std::string aTool = writeFile(a, "tool", "#!/bin/sh\n", kExec).string();
  writeFile(b, "tool", "#!/bin/sh\n", kExec);
  const std::string bOnly = writeFile(b, "only-b", "#!/bin/sh\n", kExec).string();
  const std::string plain = writeFile(a, "plain", "", kPlain).string();
  fs::create_directory(a.path() / "folder");

  const char* old = ::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", ("/vf/none:" + a.path().string() + ":" + b.path().string()).c_str(), 1);

  struct Case {
    std::string name;
    std::string want;  // empty: fails
    bool notFound;
  } cases[] = {
      {"tool", aTool, false},  // first entry wins
      {"only-b", bOnly, false},
      {"plain", "", true},  // not executable
      {"folder", "", true},
      {"missing", "", true},
      {"", "", true},
      {aTool, aTool, false},  // with "/": checked as given
      {plain, "", false},     // exists but cannot run
      {(a.path() / "missing").string(), "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = LookPath(c.name);
    if (!c.want.empty()) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(Is(r.error(), ErrNotFound), c.notFound) << r.error().Message();
    }
  }

  // An empty entry means the current folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(b.path());
  ::setenv("PATH", "/vf/none::/vf/other", 1);
  auto dot = LookPath("only-b");
  fs::current_path(cwd);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(dot);
  EXPECT_EQ(*dot, "./only-b");
}

}  // namespace
}  // namespace vf::proc

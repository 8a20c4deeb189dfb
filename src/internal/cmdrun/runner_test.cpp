/*
 * Exercises the runner with real shell commands, a temporary history directory and a fake clock,
 * so schedule times can be checked to the second. The tests follow the permission gate, the
 * recording of a run, the refusal of overlapping runs, the choice of due tasks and the worker
 * pool. Threads are steered by a fifo and a condition variable instead of sleeps.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "internal/base/files.h"
#include "internal/cmdrun/runner.h"

namespace vf::cmdrun {
namespace {

using namespace std::chrono_literals;

Spec task(std::string id, std::string command, int64_t every = 0) {
  Spec s;
  s.ID = std::move(id);
  s.Name = "t";
  s.Command = std::move(command);
  s.Every = every;
  return s;
}

// The runner holds plain pointers to history and clock, so it is declared after them and destroyed
// first; the directory likewise outlives the history store. The gate admits everything unless a
// test replaces it.
struct Fixture {
  files::TempDir dir{"cmdrun"};
  HistoryStore history{dir.path()};
  FakeClock clock;
  Runner runner;
  Fixture() {
    runner.History = &history;
    runner.Now = &clock;
    runner.AllowExec = [](const Spec&) { return true; };
  }
};

TEST(Runner, PermissionGate) {
  Runner bare;  // no gate: only the trusted built-in task
  const Spec user = task("user-task", "true");
  auto r = bare.Run(Context::Background(), user, {}, "manual");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), errExecDisabled));
  EXPECT_EQ(r.error().Message(), "本机命令执行未开启，请先在「设置 → 数据源」或「命令任务」中开启允许本机命令执行");
  EXPECT_TRUE(Is(bare.Test(Context::Background(), user, {}).error(), errExecDisabled));

  // With a gate, its answer alone decides, even for the built-in task.
  Runner gated;
  // Counts the gate calls, to show that a refused run asks exactly once.
  int asked = 0;
  gated.AllowExec = [&](const Spec&) {
    ++asked;
    return false;
  };
  auto ping = gated.Run(Context::Background(), BuiltinPingSpec(), {{"host", "127.0.0.1"}}, "manual");
  ASSERT_FALSE(ping);
  EXPECT_TRUE(Is(ping.error(), errExecDisabled));
  EXPECT_EQ(asked, 1);

  EXPECT_TRUE(AllowCommandExec(BuiltinPingSpec(), false));
  EXPECT_FALSE(AllowCommandExec(user, false));
  EXPECT_TRUE(AllowCommandExec(user, true));
  // The built-in spec with one added variable no longer counts as the built-in, so the setting
  // decides.
  Spec altered = BuiltinPingSpec();
  altered.Env["X"] = "1";
  EXPECT_FALSE(AllowCommandExec(altered, false));

  // Validation comes before the gate and records nothing.
  Fixture f;
  // Upper case makes the id invalid. Every is 60 so that a wrongly recorded run would show up in
  // NextRun.
  Spec invalid = task("BAD", "true", 60);
  auto v = f.runner.Run(Context::Background(), invalid, {}, "manual");
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().Message().starts_with("命令 id"));
  EXPECT_EQ(f.runner.NextRun("BAD"), Clock::time_point{});
}

TEST(Runner, RunRecordsHistoryScheduleAndLastError) {
  Fixture f;
  const auto t0 = f.clock.Now();
  // The shell's exit status is that of the comparison: "ok" gives 0 and any other first argument
  // gives 1.
  Spec s = task("job", "echo \"$1\"; [ \"$1\" = ok ]", 60);
  s.Params = {{.Key = "v", .Default = "ok"}};
  s.MaxHistory = 2;

  EXPECT_EQ(f.runner.LastError("job"), "");
  auto bad = f.runner.Run(Context::Background(), s, {{"v", "no"}}, "manual");
  ASSERT_TRUE(bad);  // a failed command is still a run
  EXPECT_FALSE(bad->OK);
  EXPECT_EQ(bad->T, UnixMs(t0));
  EXPECT_EQ(f.runner.LastError("job"), "exit status 1");
  // Failed runs move the schedule as well.
  EXPECT_EQ(f.runner.NextRun("job"), t0 + 60s);

  f.clock.Advance(5s);
  auto good = f.runner.Run(Context::Background(), s, {}, "script");
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->OK);
  EXPECT_EQ(f.runner.LastError("job"), "");
  // This run started at t0 + 5 s, and 5 + 60 is 65.
  EXPECT_EQ(f.runner.NextRun("job"), t0 + 65s);  // manual runs push the schedule on too

  // "test" as a trigger records the outcome but appends nothing.
  f.clock.Advance(5s);
  ASSERT_TRUE(f.runner.Run(Context::Background(), s, {{"v", "no"}}, "test"));
  EXPECT_EQ(f.runner.LastError("job"), "exit status 1");
  auto hist = f.history.Recent("job", 0);
  ASSERT_TRUE(hist);
  // MaxHistory is 2, so the size alone would not reveal a third append; the triggers below do, as
  // the newest would then be "test".
  ASSERT_EQ(hist->size(), 2u);
  EXPECT_EQ((*hist)[0].Trigger, "script");
  EXPECT_EQ((*hist)[1].Trigger, "manual");

  // Test: no history, no outcome.
  auto trial = f.runner.Test(Context::Background(), s, {});
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->Trigger, "test");
  EXPECT_EQ(f.runner.LastError("job"), "exit status 1");
  EXPECT_EQ(f.history.Count("job"), 2);
}

TEST(Runner, OneRunPerTaskAtATime) {
  Fixture f;
  const std::string fifo = (f.dir.path() / "gate").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Blocks until the test opens the fifo for writing, unless told to pass.
  Spec s = task("slow", "[ -n \"$VF_PARAM_PASS\" ] || cat \"$GATE\" >/dev/null; echo done");
  s.Env = {{"GATE", fifo}};

  // Run blocks, so it needs its own thread. The loop below waits for the busy mark, without which
  // the second call could claim the task first.
  auto first = std::async(std::launch::async, [&] { return f.runner.Run(Context::Background(), s, {}, "manual"); });
  while (!f.runner.IsBusy("slow")) std::this_thread::yield();

  auto second = f.runner.Run(Context::Background(), s, {}, "manual");
  ASSERT_FALSE(second);
  EXPECT_TRUE(Is(second.error(), errCommandBusy));
  // Goes through while the first run still holds the mark, since Test never looks at it.
  auto trial = f.runner.Test(Context::Background(), s, {{"pass", "1"}});
  ASSERT_TRUE(trial);
  EXPECT_TRUE(trial->OK);

  // Opening a fifo for writing blocks until a reader has it open. Closing it again gives cat end
  // of file, and the command goes on to its echo.
  int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the first run's reader
  ASSERT_GE(fd, 0);
  ::close(fd);
  auto done = first.get();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->Stdout, "done");
  EXPECT_FALSE(f.runner.IsBusy("slow"));

  auto again = f.runner.Run(Context::Background(), s, {{"pass", "1"}}, "manual");
  ASSERT_TRUE(again);
  // The first run and this one; the refused call and the trial left no line.
  EXPECT_EQ(f.history.Count("slow"), 2);
}

TEST(Runner, Due) {
  Fixture f;
  const Spec every60 = task("sixty", "true", 60);
  const Spec manual = task("manual", "true", 0);
  const Spec refused = task("refused", "true", 60);
  // Due does not validate, so this spec is listed although Run will refuse it.
  const Spec invalid = task("invalid", "", 60);  // blank command
  f.runner.AllowExec = [](const Spec& s) { return s.ID != "refused"; };
  const std::vector<Spec> all = {every60, manual, refused, invalid};

  auto dueIDs = [&] {
    std::vector<std::string> out;
    for (const Spec& s : f.runner.Due(all)) out.push_back(s.ID);
    return out;
  };
  EXPECT_EQ(dueIDs(), (std::vector<std::string>{"sixty", "invalid"}));

  const auto t = f.clock.Now();
  ASSERT_TRUE(f.runner.Run(Context::Background(), every60, {}, "schedule"));
  EXPECT_FALSE(f.runner.Run(Context::Background(), invalid, {}, "schedule"));
  f.clock.Advance(59s);
  // At 59 s the first task still has a second to wait, while the invalid one never got a next
  // time.
  EXPECT_EQ(dueIDs(), (std::vector<std::string>{"invalid"}));  // refused runs record nothing
  f.clock.Set(t + 60s);
  // Exactly 60 s after the start counts as due.
  EXPECT_EQ(dueIDs(), (std::vector<std::string>{"sixty", "invalid"}));
}

// Counts the worker threads that PollDue uses: every callback waits until
// `expected` callbacks are running at once, so a pool of that size is
// observed in full and never exceeded.
struct WorkerProbe {
  explicit WorkerProbe(size_t expected) : expected(expected) {}
  void operator()(const Spec&, const Record& r) {
    std::unique_lock lock(mu);
    EXPECT_EQ(r.Trigger, "schedule");
    threads.insert(std::this_thread::get_id());
    ++calls;
    // Once set, released stays set, so callbacks after the first full group do not wait. With 5
    // tasks and 4 workers, four meet here and the fifth passes straight through.
    if (++active >= expected) released = true;
    cv.notify_all();
    // Waiting frees the mutex, which lets the other workers in. The time limit turns a pool that
    // is too small into a failed expectation instead of a hang.
    cv.wait_for(lock, 30s, [&] { return released; });
    --active;
  }
  size_t expected;
  std::mutex mu;
  std::condition_variable cv;
  size_t active = 0, calls = 0;
  bool released = false;
  std::set<std::thread::id> threads;
};

TEST(Runner, PollDueWorkers) {
  struct Case {
    size_t tasks;
    int workers;
    size_t want;
  };
  // The cases cover a pool smaller than the list, one capped by the single due task, and the
  // default of 2 for zero and for a negative count.
  for (const Case& c : {Case{5, 4, 4}, Case{1, 4, 1}, Case{3, 0, 2}, Case{3, -1, 2}}) {
    Fixture f;
    std::vector<Spec> specs;
    for (size_t i = 0; i < c.tasks; ++i) specs.push_back(task("job-" + std::to_string(i), "true", 60));
    // Never due, so it must not add to the number of calls.
    specs.push_back(task("manual", "true", 0));
    WorkerProbe probe(c.want);
    // std::function copies its target and the probe holds a mutex, so it is passed by reference.
    f.runner.PollDue(Context::Background(), specs, c.workers, std::ref(probe));
    EXPECT_EQ(probe.calls, c.tasks) << c.tasks << "/" << c.workers;
    EXPECT_EQ(probe.threads.size(), c.want) << c.tasks << "/" << c.workers;
    EXPECT_EQ(f.history.Count("job-0"), 1);
    // The fake clock has not moved, so all the tasks that ran are now 60 s away from their next
    // turn.
    EXPECT_TRUE(f.runner.Due(specs).empty());
  }
}

TEST(Runner, PollDueStopsHandingOutAfterCancel) {
  Fixture f;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::vector<Spec> specs;
  for (int i = 0; i < 4; ++i) specs.push_back(task("job-" + std::to_string(i), "true", 60));
  // A plain int is enough: one worker writes it, and PollDue joins that worker before returning.
  int calls = 0;
  f.runner.PollDue(ctx, specs, 1, [&](const Spec&, const Record&) {
    ++calls;
    cancel();  // the one worker finishes this run and takes no more
  });
  EXPECT_EQ(calls, 1);
  // The three specs never handed out have no next time and remain due.
  EXPECT_EQ(f.runner.Due(specs).size(), 3u);
}

}  // namespace
}  // namespace vf::cmdrun

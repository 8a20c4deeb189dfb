// The board at rest. BM_IdleMinute runs the 13 built-in cards and the ping
// component on simulated time (the injected clock, the app's loop and its
// background loops, the frames a 1180x760 window would draw, animations
// paced by real time) for one idle minute after two minutes of warm-up, and
// reports the frames that change the picture (what a window shows), those
// off the clocks' minute ticks, all frames drawn, the wake-ups of the
// interface thread and the CPU time of that thread and of the process.
// BM_ProgramIdle starts the program itself on the display of the run
// (xvfb-run -a -s "-screen 0 1400x900x24"), lets it settle for a minute and reads the next
// minute of its VELLUMFIELD_FRAME_STATS lines and of its CPU time in /proc
// (VF_IDLE_PROGRAM names another build to measure). Argument 0: the network
// unreachable (the test upstream on a port nobody listens on); 1: every card
// answered by the loopback fake of the recorded answers.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "app/idle_sim.h"
#include "internal/base/files.h"
#include "internal/cred/vault.h"
#include "internal/net/server.h"
#include "internal/proc/proc.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"
#include "scripts/fixture_upstream.h"

namespace vf {
namespace {

using namespace std::chrono_literals;

// The test upstream for argument `fake`: the fixture server, or a dead port.
std::string upstream(bool fake) {
  static std::unique_ptr<net::LoopbackServer> server = scripts::StartFixtureUpstream();
  // Port 9 (discard) has no listener on a loopback of this kind: refused at once.
  return fake ? server->BaseURL() : "http://127.0.0.1:9";
}

std::filesystem::path tempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() /
           (std::string("vf-idle-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  return d;
}

double cpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_IdleMinute(benchmark::State& state) {
  ui::EnsureGuiApp();
  (void)registerPixelFont();
  ::setenv("VELLUMFIELD_TEST_UPSTREAM", upstream(state.range(0) == 1).c_str(), 1);
  const auto dir = tempDir("sim");
  for (auto _ : state) {
    testing::simClock sim(Clock::time_point(std::chrono::milliseconds(1'700'000'000'000)));
    auto a = Must(newApp(dir, {.clock = &sim.clock, .secrets = std::make_shared<cred::MemoryBackend>(),
                               .wait = sim.Wait()}));
    setLang("zh");
    setSkin("");
    setThemeMode("light");
    // The ping component pings this machine.
    a->set.ScriptVars["vf-ping"]["host"] = "127.0.0.1";
    a->saveSettings();
    testing::simBoard board(*a, sim, {1180, 760});
    // The ping card's spinner turns while the ping runs, for real.
    board.realTimeAnimations = true;
    board.Settle();
    board.Run(2min);
    const size_t from = board.Frames().size(), shownFrom = board.Shown().size();
    const uint64_t wakes = a->wakes();
    const double thread = cpuMs(RUSAGE_THREAD), process = cpuMs(RUSAGE_SELF);
    board.Run(1min);
    state.counters["frames_drawn"] = double(board.Frames().size() - from);
    state.counters["frames"] = double(board.Shown().size() - shownFrom);
    int offTick = 0;
    for (size_t i = shownFrom; i < board.Shown().size(); ++i) offTick += UnixMs(board.Shown()[i]) % 60'000 >= 1000;
    state.counters["frames_off_tick"] = offTick;
    state.counters["wakeups"] = double(a->wakes() - wakes);
    state.counters["ui_cpu_ms"] = cpuMs(RUSAGE_THREAD) - thread;
    state.counters["cpu_ms"] = cpuMs(RUSAGE_SELF) - process;
    a.reset();
    std::filesystem::remove_all(dir);
  }
  ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
}
BENCHMARK(BM_IdleMinute)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ProgramIdle(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  const char* other = std::getenv("VF_IDLE_PROGRAM");
  const std::string program = other ? other : VF_PROGRAM;
  const auto dir = tempDir("program");
  for (auto _ : state) {
    // CPU ticks of the process after 60 s and after 120 s, then the frame stats lines.
    auto out = proc::Run(
        Context::Background(),
        {.Shell = "'" + program + "' 2>\"$VELLUMFIELD_DATA.err\" & p=$!; sleep 60; awk '{print $14+$15}' /proc/$p/stat; "
                  "sleep 60.5; awk '{print $14+$15}' /proc/$p/stat; kill $p; wait $p; "
                  "grep 'frame stats' \"$VELLUMFIELD_DATA.err\" | sed -n '5,8p'",
         .Env = {{"VELLUMFIELD_DATA", dir.string()},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"VELLUMFIELD_FRAME_STATS", "15"},
                 {"VELLUMFIELD_TEST_UPSTREAM", upstream(state.range(0) == 1)}},
         .Timeout = 160s});
    if (!out || out->Stdout.empty()) {
      state.SkipWithError("the program did not run");
      break;
    }
    std::istringstream in(out->Stdout);
    double t0 = 0, t1 = 0;
    in >> t0 >> t1;
    state.counters["cpu_ms"] = (t1 - t0) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    // "... frame stats: F frames shown of D drawn, W wake-ups, interface thread T ms CPU, ..."
    double frames = 0, drawn = 0, wakes = 0, ui = 0;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find("frame stats: ");
      if (at == std::string::npos) continue;
      double f = 0, d = 0, w = 0, t = 0;
      if (std::sscanf(line.c_str() + at, "frame stats: %lf frames shown of %lf drawn, %lf wake-ups, interface thread %lf",
                      &f, &d, &w, &t) == 4) {
        frames += f;
        drawn += d;
        wakes += w;
        ui += t;
      }
    }
    state.counters["frames"] = frames;
    state.counters["frames_drawn"] = drawn;
    state.counters["wakeups"] = wakes;
    state.counters["ui_cpu_ms"] = ui;
  }
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir.string() + ".err");
}
BENCHMARK(BM_ProgramIdle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vf

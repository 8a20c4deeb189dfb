// The board at rest, on simulated time: the real view, the app's loop and
// its background loops, every frame a window would draw counted with its
// time. Nothing on screen changes between the clocks' minute ticks, so no
// frame is drawn there; a changed answer draws only its own frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/drawn_test_fixture.h"
#include "app/idle_sim.h"
#include "commands/commands.h"
#include "internal/cred/vault.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {
namespace {

using namespace std::chrono_literals;
using testing::fakeServer;
using testing::simBoard;
using testing::simClock;

// 2023-11-14 22:13:20 UTC: 40 s before a minute tick.
const Clock::time_point start = FromUnixMs(1'700'000'000'000);

// How far t lies past the last minute tick.
std::chrono::milliseconds pastTick(Clock::time_point t) {
  return std::chrono::milliseconds(UnixMs(t) % 60'000);
}

class IdleBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureGuiApp();
    static bool font = [] { return registerPixelFont().has_value(); }();
    ASSERT_TRUE(font);
    // The built-in cards reach nothing: their sources fail at once.
    ::setenv("VELLUMFIELD_TEST_UPSTREAM", "http://127.0.0.1:9", 1);
    dir_ = std::filesystem::temp_directory_path() / ("vf-idle-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    a = Must(newApp(dir_, {.clock = &sim.clock,
                           .secrets = std::make_shared<cred::MemoryBackend>(),
                           .wait = sim.Wait()}));
    setLang("zh");
    setSkin("");
    setThemeMode("light");
    // The ping component pings for real on its own clock: off the board and
    // out of the menu bar (the idle bench keeps it).
    store::Script ping = *a->store->Script("vf-ping");
    ping.Home = false;
    Must(a->store->SaveScript(ping));
    a->set.BarPlacements["vf-ping"] = store::BarPlacement{.Enabled = false};
    a->saveSettings();
  }
  void TearDown() override {
    board.reset();
    a.reset();
    ::unsetenv("VELLUMFIELD_TEST_UPSTREAM");
    std::filesystem::remove_all(dir_);
  }
  // A live card of one source "v" at url, run every 5 s.
  void addLive(const std::string& id, const std::string& url, bool home = true) {
    Must(a->store->SaveScript({.ID = id, .Name = id,
                               .Source = testing::sourceScript(url, "live: {sources: ['v'], every: 5}"),
                               .Home = home, .Origin = "user"}));
  }
  void runUntil(Clock::time_point t) { board->Run(t - sim.clock.Now()); }
  // The times of the frames from index `from` on, in ms of the simulation, for messages.
  std::string framesText(size_t from) {
    std::string out;
    for (size_t i = from; i < board->Frames().size(); ++i) out += std::to_string(UnixMs(board->Frames()[i]) - UnixMs(start)) + " ";
    return out;
  }
  // Frames drawn from index `from` on, with their distance past the last tick.
  std::vector<std::chrono::milliseconds> framesFrom(size_t from) {
    std::vector<std::chrono::milliseconds> out;
    for (size_t i = from; i < board->Frames().size(); ++i) out.push_back(pastTick(board->Frames()[i]));
    return out;
  }

  simClock sim{start};
  std::filesystem::path dir_;
  std::unique_ptr<app> a;
  std::unique_ptr<simBoard> board;
  fakeServer server;
};

// Minute clocks (the world clock, also live), the year countdown, live
// cards answering the same, a failing live card and the failed built-ins:
// after the first answers, frames fall only on the minute ticks.
TEST_F(IdleBoard, DrawsOnlyOnTheMinuteTicks) {
  server.answer("/same", R"({"value": 7})");
  std::atomic<int> downHits{0};
  server.route("/down", [&](int) {
    ++downHits;
    return std::pair{503, std::string("{}")};
  });
  addLive("steady", server.url("/same"));
  addLive("down", server.url("/down"));
  board = std::make_unique<simBoard>(*a, sim, ui::Size{1280, 3200});
  board->Settle();
  runUntil(start + 110s);  // 10 s past the second tick: every card has answered at least twice

  const size_t from = board->Frames().size();
  const auto waitsBefore = sim.Waits();
  const int hitsBefore = downHits.load();
  board->Run(3min);
  std::vector<std::chrono::milliseconds> frames = framesFrom(from);
  SCOPED_TRACE("frames at " + framesText(from));
  // No background loop polls: the busiest wakes for the steady card's runs,
  // every 5 s, and once more when the check it posted has planned the next.
  for (const auto& [thread, n] : sim.Waits()) {
    auto before = waitsBefore.find(thread);
    EXPECT_LE(n - (before == waitsBefore.end() ? 0 : before->second), 3u * 26) << "waits of one loop in 3 min";
  }
  int onTicks = 0, between = 0;
  for (std::chrono::milliseconds past : frames) (past < 1s ? onTicks : between)++;
  EXPECT_GE(onTicks, 3) << "the clocks' ticks";
  EXPECT_LE(onTicks, 12) << "at most four frames per tick";
  // Nothing changes between the ticks; a rare frame at a loop's pass under
  // load stays within the budget of two a minute.
  EXPECT_LE(between, 2) << "frames between the ticks";
  // A failed live run is like any other: the failing card keeps its 5 s,
  // and its failures, alike, draw nothing (the frames above).
  EXPECT_GE(downHits.load() - hitsBefore, 3 * 12 - 2);
  EXPECT_LE(downHits.load() - hitsBefore, 3 * 12 + 1);
}

// One row per cause found of frames at rest: each acts between two ticks
// and gives the frames the act may draw before the next tick.
TEST_F(IdleBoard, EachCauseOfAFrameAtRestDrawsOnlyWhatChanged) {
  std::atomic<int> value{7};
  server.route("/v", [&](int) { return std::pair{200, "{\"value\": " + std::to_string(value.load()) + "}"}; });
  addLive("steady", server.url("/v"));
  // Only in the tray: the main window never draws it, so its runs start
  // from the content they replace and compare against that.
  addLive("tray-only", server.url("/v"), false);
  a->set.MenuBar = {"tray-only"};
  board = std::make_unique<simBoard>(*a, sim, ui::Size{1280, 3200});
  board->Settle();
  runUntil(start + 110s);  // 10 s past a tick

  struct row {
    const char* cause;
    std::function<void()> act;
    size_t fewest, most;  // frames drawn before the next tick
  };
  const row rows[] = {
      // The live loop posted a check every second and each post drew; a live
      // run's answer drew even when it equalled the one shown.
      {"a live card on screen and one in the tray, their checks and equal answers", [] {}, 0, 0},
      // The tray loop drew after each pass; a tray script's run drew.
      {"a script in the tray", [&] { a->set.MenuBar = {"steady"}; }, 0, 0},
      // A command's run reloaded its history and drew, off its page too.
      {"a command task's run", [&] { refreshCommandConsumers(*a, "net-ping"); }, 0, 0},
      // A new answer draws its change and the number's move (350 ms).
      {"a changed answer", [&] { value = 9; }, 1, 30},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cause);
    const size_t from = board->Frames().size();
    r.act();
    board->Run(45s);  // 55 s past the tick
    std::vector<std::chrono::milliseconds> frames = framesFrom(from);
    SCOPED_TRACE("frames at " + framesText(from));
    EXPECT_GE(frames.size(), r.fewest);
    // (one more: the budget's rare frame at a loop's pass under load)
    EXPECT_LE(frames.size(), r.most + 1);
    // A changed answer's frames fall within the number's move of its run.
    if (r.fewest > 0 && frames.size() > 1) {
      EXPECT_LT(frames[frames.size() - 2] - frames.front(), 400ms);
    }
    board->Run(15s);  // the tick, then 10 s past it
  }
}

// A live answer that differs only where no card draws (here the time in
// its tray tooltip) draws a frame to find out, and puts nothing on screen;
// a changed value does.
TEST_F(IdleBoard, AnAnswerThatLooksTheSamePutsNothingOnScreen) {
  std::atomic<int> value{7};
  server.route("/v", [&](int) { return std::pair{200, "{\"value\": " + std::to_string(value.load()) + "}"}; });
  Must(a->store->SaveScript(
      {.ID = "stamped", .Name = "stamped",
       .Source = "export function meta() { return {name: 'S', sources: {v: '" + server.url("/v") +
                 "'}, live: {sources: ['v'], every: 5}, menubar: true}; }\n"
                 "export function render(ctx) {\n"
                 "  const v = ctx.sources.v;\n"
                 "  return {big: String(v && v.value), menubar: {title: 'S', tooltip: 'at ' + ctx.now}};\n"
                 "}\n",
       .Home = true, .Origin = "user"}));
  board = std::make_unique<simBoard>(*a, sim, ui::Size{1280, 3200});
  board->Settle();
  runUntil(start + 110s);  // 10 s past a tick

  size_t drawn = board->Frames().size(), shown = board->Shown().size();
  board->Run(45s);
  SCOPED_TRACE("frames at " + framesText(drawn));
  EXPECT_GE(board->Frames().size() - drawn, 5u) << "each answer is drawn";
  EXPECT_EQ(board->Shown().size() - shown, 0u) << "none is shown";

  board->Run(15s);  // the tick, then 10 s past it
  value = 9;
  drawn = board->Frames().size();
  shown = board->Shown().size();
  board->Run(45s);
  EXPECT_GE(board->Shown().size() - shown, 1u) << "the new value is shown";
  EXPECT_LE(board->Shown().size() - shown, 30u) << "with its number's move";
}

}  // namespace
}  // namespace vf

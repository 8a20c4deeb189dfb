#pragma once
// Simulated time for an app with its event loop and background loops, for
// the at-rest test and benchmark: a fake clock the loops' tickers wait on,
// timers on that clock, and the frames a window would draw (the view's own
// requests and the app's redraws), each counted with its time. Interface
// thread; needs a Qt application.

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/ticker.h"
#include "internal/base/clock.h"
#include "internal/ui/headless.h"

namespace vf::testing {

// A fake clock whose waits the simulation releases: the background loops
// block in Wait until the clock reaches their tick.
class simClock {
 public:
  explicit simClock(Clock::time_point start) : clock(start) {}

  ticker::waitFunc Wait() {
    return [this](const Context& ctx, Clock::time_point until) {
      std::unique_lock lock(mu_);
      ++waits_[std::this_thread::get_id()];
      auto it = untils_.insert(until);
      cv_.notify_all();
      while (clock.Now() < until) {
        if (ctx.Done()) {
          untils_.erase(it);
          cv_.notify_all();
          return false;
        }
        cv_.wait_for(lock, std::chrono::milliseconds(5));
      }
      untils_.erase(it);
      cv_.notify_all();
      return true;
    };
  }
  // Moves the clock to t and waits (up to 10 s) until `loops` loops wait again for later ticks.
  void AdvanceTo(Clock::time_point t, size_t loops) {
    std::unique_lock lock(mu_);
    if (t > clock.Now()) clock.Set(t);
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(10),
                 [&] { return untils_.size() >= loops && *untils_.begin() > clock.Now(); });
  }
  // The earliest tick a loop waits for; max when none waits.
  Clock::time_point NextTick() {
    std::lock_guard lock(mu_);
    return untils_.empty() ? Clock::time_point::max() : *untils_.begin();
  }
  // How many waits each loop's thread began so far.
  std::map<std::thread::id, size_t> Waits() {
    std::lock_guard lock(mu_);
    return waits_;
  }

  FakeClock clock;

 private:
  std::mutex mu_;  // guards untils_, waits_ and moves of the clock
  std::condition_variable cv_;
  std::multiset<Clock::time_point> untils_;
  std::map<std::thread::id, size_t> waits_;
};

// The four background loops that wait on ticks: the components' and tray
// scripts' one, feeds, commands and live cards.
inline constexpr size_t simLoops = 4;

// Runs an app's board through simulated time. Make the app with
// `.clock = &sim.clock` and `.wait = sim.Wait()`, then hand it here before
// anything else attaches it.
class simBoard {
 public:
  simBoard(app& a, simClock& sim, ui::Size size)
      : a_(a), sim_(sim), h_({.size = size, .clock = &sim.clock, .compare = true}) {
    a_.startTimer = [this](std::chrono::milliseconds d, std::function<void()> fn) {
      timers_.push_back({sim_.clock.Now() + d, std::move(fn)});
    };
    a_.attachHeadless([this] { redraw_ = true; });
    sim_.AdvanceTo(sim_.clock.Now(), simLoops);
    view_ = a_.mainView();
  }

  // Runs simulated time forward by d, drawing what a window would draw.
  void Run(std::chrono::nanoseconds d) {
    const Clock::time_point end = sim_.clock.Now() + std::chrono::duration_cast<Clock::time_point::duration>(d);
    for (;;) {
      settleNow();
      const Clock::time_point now = sim_.clock.Now();
      if (now >= end) return;
      Clock::time_point next = std::min(end, sim_.NextTick());
      const double delay = h_.host().NextFrameDelay();
      bool animating = false;
      if (delay >= 0) {
        // as the window's timer: whole milliseconds; at once is a display refresh later
        const auto ms = delay == 0 ? 16 : std::max<int64_t>(1, int64_t(std::ceil(delay * 1000)));
        if (now + std::chrono::milliseconds(ms) < next) animating = ms < 100;
        next = std::min(next, now + std::chrono::milliseconds(ms));
      }
      for (const timer& t : timers_) next = std::min(next, std::max(t.at, now));
      // An animation that lasts as long as real work (a spinner while a
      // process runs) draws on simulated time as fast as frames can be
      // drawn; paced, it draws the frames a window would.
      if (realTimeAnimations && animating) std::this_thread::sleep_for(next - now);
      sim_.AdvanceTo(next, simLoops);
    }
  }

  // Frames until the board is still and every run has answered.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      settleNow();
      if (h_.host().NextFrameDelay() != 0 && a_.tasksRunning() == 0) break;
      sim_.AdvanceTo(sim_.clock.Now() + std::chrono::milliseconds(16), simLoops);
    }
  }

  // Lets the animations' frames take real time (for a benchmark of a board
  // whose components run real processes; tests leave it off).
  bool realTimeAnimations = false;

  // The times of the frames drawn so far.
  const std::vector<Clock::time_point>& Frames() const { return frames_; }
  // The times of those that changed the picture: what a window shows.
  const std::vector<Clock::time_point>& Shown() const { return shown_; }
  ui::Headless& headless() { return h_; }
  const ui::View& view() const { return view_; }

 private:
  struct timer {
    Clock::time_point at;
    std::function<void()> fn;
  };

  // Delivers posts, answers of runs and due timers, and draws the frames
  // they and the view ask for at the current time.
  void settleNow() {
    int atInstant = 0;
    for (int guard = 0; guard < 200; ++guard) {
      pump();
      bool fired = false;
      const Clock::time_point now = sim_.clock.Now();
      for (size_t i = 0; i < timers_.size();) {
        if (timers_[i].at > now) {
          ++i;
          continue;
        }
        auto fn = std::move(timers_[i].fn);
        timers_.erase(timers_.begin() + std::ptrdiff_t(i));
        fn();
        redraw_ = true;  // as the loop's timers do
        fired = true;
      }
      // Time stands still here: a view that asks again at once (a number
      // on the move) gets its next frame a display refresh later.
      const bool due = redraw_ || (h_.host().NextFrameDelay() == 0 && atInstant < 8) || frames_.empty();
      if (!due) {
        if (!fired && a_.tasksRunning() == 0) return;
        continue;
      }
      redraw_ = false;
      ++atInstant;
      h_.Frame(view_);
      frames_.push_back(now);
      if (h_.Changed()) shown_.push_back(now);
    }
  }

  // Runs the Qt event loop until every run and task has answered (up to 10 s).
  void pump() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (a_.tasksRunning() == 0) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  app& a_;
  simClock& sim_;
  ui::Headless h_;
  ui::View view_;
  bool redraw_ = false;
  std::vector<timer> timers_;
  std::vector<Clock::time_point> frames_, shown_;
};

}  // namespace vf::testing

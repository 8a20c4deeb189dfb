#include "app/live.h"

#include <algorithm>
#include <map>

#include "app/app.h"
#include "internal/platform/window.h"

namespace vf {

namespace {

int64_t nanosOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Clock::time_point timeOf(int64_t nanos) {
  return Clock::time_point(std::chrono::duration_cast<Clock::time_point::duration>(std::chrono::nanoseconds(nanos)));
}

}  // namespace

void app::watchLive(const std::string& id, const engine::Meta& meta) {
  if (!meta.Live) return;
  const Clock::time_point now = clock.Now();
  auto [it, fresh] = live.seen.try_emplace(id, now);
  // Newly on screen: the next tick checks, whatever the last check planned.
  const bool again = fresh || now - it->second > liveSeenFor;
  if (again) live.nextCheck = 0;
  it->second = now;
  if (framing) live.drawing.insert(id);
  if (!live.on.exchange(true) || again) wakeLive();
}

void app::wakeLive() {
  std::lock_guard lock(live.wakeMu);
  if (live.wake) live.wake();
}

void app::liveLoop() {
  if (!hasLoop()) return;  // without a loop there is no background task to run it
  loop_.spawn([this](const Context& ctx) {
    ticker t(clock, std::chrono::seconds(1), wait_);
    bool waiting = false;  // for the check this loop posted
    uint64_t posted = 0;   // the checks done when it posted it
    while (!ctx.Done()) {
      auto [nap, cancel] = WithCancel(ctx);
      {
        std::lock_guard lock(live.wakeMu);
        live.wake = cancel;
      }
      // Read after the wake is in place, so a change from now on ends the nap.
      const int64_t at = live.nextCheck;
      const Clock::time_point now = clock.Now();
      Clock::time_point until = now + std::chrono::hours(1);
      // A check posted and not yet done wakes the loop when it is.
      const bool checking = waiting && live.checks == posted;
      if (live.on && !checking) until = at == 0 ? now : timeOf(at);
      if (!t.NextAt(nap, until)) continue;
      posted = live.checks;
      waiting = liveTick(t.Taken());
    }
    std::lock_guard lock(live.wakeMu);
    live.wake = nullptr;
  });
  ++loops_;
}

bool app::liveTick(Clock::time_point tick) {
  if (!live.on || nanosOf(clock.Now()) < live.nextCheck) return false;
  postQuiet([this, tick] { liveCheck(tick); });
  return true;
}

bool liveDue(Clock::time_point now, Clock::time_point seen, Clock::time_point at, std::chrono::nanoseconds interval) {
  if (seen == Clock::time_point{} || now - seen > liveSeenFor) return false;
  if (at == Clock::time_point{}) return true;
  return now - at >= interval;
}

void app::liveCheck(std::optional<Clock::time_point> tick) {
  live.on = false;
  live.nextCheck = 0;
  // The loop waits for this check, or may have read the marks midway: it
  // looks again once they are set.
  struct wakeAfter {
    app& a;
    ~wakeAfter() {
      ++a.live.checks;
      a.wakeLive();
    }
  } wake{*this};
  if (set.Offline) return;
  const Clock::time_point now = clock.Now();
  // Runs keep to the ticks' grid: timed from the moment the check ran, "every
  // 5 s" would fall due just after a tick and wait for the next one (6 s).
  const Clock::time_point ranAt = std::min(tick.value_or(now), now);
  // The scripts the main window still shows were drawn by its last frame:
  // they count as seen now, as the tray's do.
  const bool shown = !win || win->Shown();
  Clock::time_point next = Clock::time_point::max();
  for (const store::Script& s : store->Scripts()) {
    if (s.IsTable() || s.IsBar()) continue;  // never live
    // Lent, not copied: this runs every second over every script.
    const metaEntry& entry = scriptMeta(s);
    const engine::Meta& meta = entry.meta;
    if (entry.err || !meta.Live) continue;
    const bool tray = std::find(set.MenuBar.begin(), set.MenuBar.end(), s.ID) != set.MenuBar.end();
    if (tray || (shown && live.onScreen.contains(s.ID))) {
      live.seen[s.ID] = now;
      live.on = true;
    }
    auto lookup = [&](const std::map<std::string, Clock::time_point>& m) {
      auto it = m.find(s.ID);
      return it == m.end() ? Clock::time_point{} : it->second;
    };
    const Clock::time_point seen = lookup(live.seen);
    if (seen == Clock::time_point{} || now - seen > liveSeenFor) continue;
    const std::chrono::nanoseconds wait = engine::LiveEvery(meta);
    Clock::time_point at = lookup(live.at);
    // A script whose live block names no source runs again only for the
    // texts it derives from the time: its runs keep to the clock's grid of
    // the interval (whole minutes for 15 or 60 s), so a new minute lands
    // with the clocks' own tick instead of in a frame of its own.
    if (meta.Live->Sources.empty() && at != Clock::time_point{}) {
      at -= std::chrono::duration_cast<Clock::time_point::duration>(at.time_since_epoch() % wait);
    }
    if (!liveDue(ranAt, seen, at, wait)) {
      next = std::min(next, at + std::chrono::duration_cast<Clock::time_point::duration>(wait));
      continue;
    }
    auto [idx, values] = viewOf(s.ID, meta.Dims);
    const std::string key = runKeyOf(s.ID, values, s, meta);
    if (auto it = runs.find(key); it != runs.end() && (it->second.loading || it->second.updating)) {
      next = std::min(next, now);  // under way: the next tick looks again
      continue;
    }
    invalidate(s.ID);
    ensure(key, values, s);
    live.at[s.ID] = ranAt;
    next = std::min(next, ranAt + std::chrono::duration_cast<Clock::time_point::duration>(wait));
  }
  // Until the earliest run that may fall due, ticks post nothing; a script
  // drawn anew resets this (watchLive).
  if (next != Clock::time_point::max()) live.nextCheck = nanosOf(next);
}

}  // namespace vf

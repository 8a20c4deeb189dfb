// Live cards (scripts that run again every few seconds while someone looks)
// and number ticks (a changed number runs to its new value).

#include <algorithm>
#include <cmath>
#include <map>

#include <re2/re2.h>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/ui/ui.h"

namespace vf {

void app::watchLive(const std::string& id, const engine::Meta& meta) {
  if (!meta.Live) return;
  live.seen[id] = clock.Now();
  live.on = true;
}

void app::liveLoop() {
  if (!hasLoop()) return;  // without a loop there is no background task to run it
  loop_.spawn([this](const Context& ctx) {
    while (!ctx.WaitFor(std::chrono::seconds(1))) {
      if (live.on) post([this] { liveCheck(); });
    }
  });
}

bool liveDue(Clock::time_point now, Clock::time_point seen, Clock::time_point at, std::chrono::nanoseconds interval) {
  if (seen == Clock::time_point{} || now - seen > liveSeenFor) return false;
  if (at == Clock::time_point{}) return true;
  return now - at >= interval;
}

void app::liveCheck() {
  live.on = false;
  if (set.Offline) return;
  const Clock::time_point now = clock.Now();
  for (const store::Script& s : store->Scripts()) {
    auto [meta, err] = metaOf(s);
    if (err || !meta.Live) continue;
    if (std::find(set.MenuBar.begin(), set.MenuBar.end(), s.ID) != set.MenuBar.end()) watchLive(s.ID, meta);
    auto lookup = [&](const std::map<std::string, Clock::time_point>& m) {
      auto it = m.find(s.ID);
      return it == m.end() ? Clock::time_point{} : it->second;
    };
    if (!liveDue(now, lookup(live.seen), lookup(live.at), engine::LiveEvery(meta))) continue;
    auto [idx, values] = viewOf(s.ID, meta.Dims);
    const std::string key = runKeyOf(s.ID, values, s, meta);
    if (auto it = runs.find(key); it != runs.end() && (it->second.loading || it->second.updating)) continue;
    live.at[s.ID] = now;
    invalidate(s.ID);
    ensure(key, values, s);
  }
}

// ---- number ticks ----

namespace {

struct tickState {
  double from = 0, to = 0, shown = 0;
  double start = 0;  // frame time (seconds) the current animation began
};

constexpr double tickSeconds = 0.350;

// One table for the process; interface thread only.
std::map<std::string, tickState, std::less<>>& ticks() {
  static std::map<std::string, tickState, std::less<>> table;
  return table;
}

const RE2& numberPattern() {
  static const RE2 re(R"(^([^0-9+\-]*)([+-]?[0-9][0-9,]*(?:\.[0-9]+)?)(.*)$)");
  return re;
}

}  // namespace

double tickNumberAt(double now, const std::string& key, double v, bool* again) {
  auto& table = ticks();
  auto it = table.find(key);
  if (it == table.end()) {
    table.emplace(key, tickState{v, v, v, now});
    return v;
  }
  tickState& t = it->second;
  if (!(v == t.to)) {  // a NaN always differs
    t.from = t.shown;
    t.to = v;
    t.start = now;
  }
  const double progress = (now - t.start) / tickSeconds;
  if (progress >= 1) {
    t.shown = v;
    return v;
  }
  const double rest = 1 - progress;
  t.shown = t.from + (t.to - t.from) * (1 - rest * rest * rest);
  if (again) *again = true;
  return t.shown;
}

double tickNumber(ui::Frame* f, const std::string& key, double v) {
  bool again = false;
  const double shown = tickNumberAt(f ? f->Now() : 0, key, v, &again);
  if (again && f) f->RequestFrameIn(0);
  return shown;
}

std::string tickTextAt(double now, const std::string& key, std::string_view text, bool* again) {
  std::string before, number, after;
  if (!RE2::FullMatch(text, numberPattern(), &before, &number, &after)) return std::string(text);
  std::string digits;
  for (char c : number) {
    if (c != ',') digits += c;
  }
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size()) return std::string(text);
  const size_t point = number.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
  return before + FormatFloatF(tickNumberAt(now, key, v, again), decimals) + after;
}

std::string tickText(ui::Frame* f, const std::string& key, std::string_view text) {
  bool again = false;
  std::string out = tickTextAt(f ? f->Now() : 0, key, text, &again);
  if (again && f) f->RequestFrameIn(0);
  return out;
}

}  // namespace vf

#include "app/live.h"

#include <algorithm>
#include <map>

#include "app/app.h"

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

}  // namespace vf

// Refresh states (one per refresh key, shown for a while after they finish)
// and the manual refresh of a widget script.

#include "app/refresh.h"

#include "app/app.h"
#include "app/inputs.h"
#include "internal/base/format.h"

namespace vf {

// Replaces whatever state the key had, finished or running. The new generation makes an expiry
// timer left by an earlier finish miss, and a step count below 1 becomes 1 so that total is never
// zero.
void app::beginRefresh(const std::string& key, int64_t steps) {
  ++refreshGen;
  refreshing[key] = true;
  refreshStates[key] = refreshState{
      .phase = refreshPhase::running,
      .step = 0,
      .total = steps > 0 ? steps : 1,
      .startedAt = clock.Now(),
      .gen = refreshGen,
  };
  redrawFlyouts();
}

// A step that arrives after the refresh finished or was cleared changes nothing. The first error
// text stays; later ones are ignored.
void app::advanceRefresh(const std::string& key, int64_t step, const std::string& errText) {
  auto it = refreshStates.find(key);
  if (it == refreshStates.end() || it->second.phase != refreshPhase::running) return;
  refreshState& st = it->second;
  st.step = std::min(step, st.total);
  if (!errText.empty() && st.feedErr.empty()) st.feedErr = errText;
  redrawFlyouts();
}

// Works without a matching beginRefresh too: total then falls back to 1. The state is rebuilt
// rather than edited, so feedErr is not carried over and msg is the error that remains.
void app::finishRefresh(const std::string& key, bool ok, const std::string& msg) {
  refreshing.erase(key);
  refreshState old;
  if (auto it = refreshStates.find(key); it != refreshStates.end()) old = it->second;
  const uint64_t gen = ++refreshGen;
  const int64_t total = old.total > 0 ? old.total : 1;
  refreshStates[key] = refreshState{
      .phase = ok ? refreshPhase::succeeded : refreshPhase::failed,
      .step = total,
      .total = total,
      .startedAt = old.startedAt,
      .doneAt = clock.Now(),
      .errMsg = msg,
      .gen = gen,
  };
  redrawFlyouts();
  // Without a loop nothing could fire a timer; refreshStateOf hides the
  // state after the same delay anyway.
  if (hasLoop() && startTimer) {
    // The timer carries the generation of this finish. If this one is 5 and a new refresh begins
    // as 6, the timer finds 6 and leaves the running state alone.
    startTimer(ok ? refreshShowOK : refreshShowFailed, [this, key, gen] { clearExpiredRefresh(key, gen); });
  }
}

void app::clearExpiredRefresh(const std::string& key, uint64_t gen) {
  auto it = refreshStates.find(key);
  if (it == refreshStates.end() || it->second.gen != gen) return;  // begun or finished again since
  refreshStates.erase(it);
  redrawFlyouts();
}

// Returns a copy, and an empty state once the stored one is too old. Nothing is erased here, so
// the answer is right even when no timer ever fires.
refreshState app::refreshStateOf(const std::string& key) const {
  auto it = refreshStates.find(key);
  if (it == refreshStates.end()) return {};
  const refreshState& st = it->second;
  // Means something only for the finished phases; a running state has no doneAt yet and is
  // measured from startedAt.
  const auto age = clock.Now() - st.doneAt;
  switch (st.phase) {
    case refreshPhase::succeeded:
      return age < refreshShowOK ? st : refreshState{};
    case refreshPhase::failed:
      return age < refreshShowFailed ? st : refreshState{};
    case refreshPhase::running:
      // A refresh whose run never came back must not block the next one.
      return clock.Now() - st.startedAt < refreshLimit ? st : refreshState{};
    default:
      return st;
  }
}

bool app::isRefreshing(const std::string& key) const {
  auto st = refreshStates.find(key);
  // Tested before the refreshing map, whose entry stays true until finishRefresh runs: a run that
  // never finished would otherwise block its key for good.
  const bool overdue = st != refreshStates.end() && st->second.phase == refreshPhase::running &&
                       clock.Now() - st->second.startedAt >= refreshLimit;
  if (overdue) return false;
  if (auto it = refreshing.find(key); it != refreshing.end() && it->second) return true;
  return refreshStateOf(key).phase == refreshPhase::running;
}

void app::redrawFlyouts() {
  if (hooks.redrawFlyouts) hooks.redrawFlyouts();
}

void app::refreshScript(const store::Script& s) {
  if (isRefreshing(s.ID)) return;  // one manual refresh per script at a time
  auto [meta, metaErr] = metaOf(s);
  if (metaErr) {
    // Begun and failed at once, so that the error is shown for a while like that of any failed
    // refresh.
    beginRefresh(s.ID, 1);
    finishRefresh(s.ID, false, metaErr->Message());
    return;
  }
  // Feeds follow the order in the script's meta. A name that matches no stored feed is skipped
  // here, and so is an unknown command below, so neither counts as a step.
  std::vector<feed::Source> feeds;
  const std::vector<feed::Source> allFeeds = store->Feeds();
  for (const std::string& name : meta.Feeds) {
    for (const feed::Source& f : allFeeds) {
      if (f.ID == name) feeds.push_back(f);
    }
  }
  std::vector<cmdrun::Spec> commands;
  for (const std::string& name : meta.Commands) {
    if (auto c = store->Command(name)) commands.push_back(c->Clone());
  }
  const bool offline = store->Settings().Offline;
  // The extra step stands for the script's own run: two feeds and one command give a total of 4,
  // of which the task advances 3. finishRefresh sets the last. Offline, the task advances none.
  beginRefresh(s.ID, static_cast<int64_t>(feeds.size() + commands.size()) + 1);
  const uint64_t gen = refreshStates[s.ID].gen;

  const std::string id = s.ID;
  // The task borrows both runners through plain pointers, so they must outlive it.
  feed::Runner* feedRunner = runner.get();
  cmdrun::Runner* commandRunner = cmdRunner.get();
  // On a task of its own when there is a loop, else at once; the posts of
  // one task arrive in order, so every step lands before the final one.
  // A later refresh of the same script, begun after this one was overdue,
  // runs with another generation: this task's posts then change nothing.
  auto current = [this, id, gen] {
    // Only a running state of another generation makes the task stale; a missing or finished one
    // still lets its posts through.
    auto it = refreshStates.find(id);
    return it == refreshStates.end() || it->second.gen == gen || it->second.phase != refreshPhase::running;
  };
  loop_.spawn([this, id, feeds, commands, offline, feedRunner, commandRunner, script = s, meta,
               current](const Context& parent) {
    // One deadline covers all the polls and commands together, not each of them.
    const Context ctx = WithTimeout(parent, refreshLimit);
    std::string firstErr;
    int64_t step = 0;
    auto advance = [&] {
      ++step;
      // step and firstErr are captured by value, because the task goes on changing them while the
      // post waits in the queue.
      post([this, id, step, firstErr, current] {
        if (current()) advanceRefresh(id, step, firstErr);
      });
    };
    if (!offline) {
      for (const feed::Source& f : feeds) {
        auto r = feedRunner->Poll(ctx, f);
        // A failure does not stop the task: the remaining feeds and commands still run, and the
        // first error is the one reported.
        if (!r && firstErr.empty()) firstErr = r.error().Message();
        advance();
      }
      for (const cmdrun::Spec& c : commands) {
        auto r = commandRunner->Run(ctx, c, {}, "script");
        // A command can fail in two ways: the call gives no result, or the result is not OK. The
        // latter uses its own error text, or else the exit code.
        if (firstErr.empty()) {
          if (!r) {
            firstErr = r.error().Message();
          } else if (!r->OK) {
            firstErr = !r->Error.empty() ? r->Error : format("command %s exited %d", c.ID, r->ExitCode);
          }
        }
        advance();
      }
    }
    post([this, id, firstErr, commands, script, meta, current] {
      // A task overtaken by a newer refresh must not force another run of the script.
      if (!current()) return;
      if (auto it = refreshStates.find(id); it != refreshStates.end() && !firstErr.empty() &&
                                            it->second.feedErr.empty()) {
        it->second.feedErr = firstErr;
      }
      for (const cmdrun::Spec& c : commands) {
        if (hooks.refreshCommandConsumers) hooks.refreshCommandConsumers(c.ID);
      }
      // The force mark, the cleared usage and probe data and the invalidation all come before
      // ensure, so that the run it asks for does not start from the old state.
      forced[id] = true;
      if (!meta.Usage.empty() && usage) usage->clear();
      if (meta.NetProbe && netProbe) netProbe->forgetNetProbe();
      invalidate(id);
      auto [idx, values] = viewOf(id, meta.Dims);
      ensure(runKeyOf(id, values, script, meta), values, script);
    });
  });
}

// Bars go through their hook and are skipped when it is not set. A script already refreshing is
// left alone by refreshScript.
void app::refreshAllHome(const std::vector<store::Script>& scripts) {
  for (const store::Script& s : scripts) {
    if (s.IsBar()) {
      if (hooks.refreshBar) hooks.refreshBar(s.ID);
    } else {
      refreshScript(s);
    }
  }
}

// An overdue refresh does not count, since isRefreshing already treats it as over.
bool app::anyHomeRefreshing(const std::vector<store::Script>& scripts) const {
  for (const store::Script& s : scripts) {
    if (isRefreshing(s.ID)) return true;
  }
  return false;
}

}  // namespace vf

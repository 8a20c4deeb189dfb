/*
 * Takes a command spec from permission check to recorded result. Run works on a validated copy,
 * claims the task id, executes, then stores history and outcome; Test shares the first steps but
 * claims and stores nothing. PollDue takes its list from Due and lets a few threads pull from it,
 * and those go back through Run, so a task that became busy in between is refused there. The busy,
 * next-run and last-error maps share one mutex.
 */
#include "internal/cmdrun/runner.h"

#include <algorithm>
#include <thread>

namespace vf::cmdrun {
namespace {

constexpr int defaultWorkers = 2;

}  // namespace

Clock::time_point Runner::now() const { return Now ? Now->Now() : SystemClock().Now(); }

bool Runner::allowed(const Spec& spec) const {
  if (AllowExec) return AllowExec(spec);
  return IsTrustedBuiltin(spec);
}

bool Runner::begin(const std::string& id) {
  std::lock_guard lock(mu_);
  // For a new id operator[] inserts false, so the test and the claim happen on one entry under one
  // lock.
  bool& busy = busy_[id];
  if (busy) return false;
  busy = true;
  return true;
}

void Runner::end(const std::string& id) {
  std::lock_guard lock(mu_);
  busy_.erase(id);
}

void Runner::recordOutcome(Clock::time_point start, const Spec& spec, const Record& rec) {
  // The interval counts from the start of the run: with Every 60, a run from 12:00:00 to 12:00:20
  // is due again at 12:01:00.
  std::lock_guard lock(mu_);
  // Every run pushes the schedule on, manual ones included.
  if (spec.Every >= 10) nextRun_[spec.ID] = start + std::chrono::seconds(spec.Every);
  if (rec.OK) {
    lastErr_.erase(spec.ID);
  } else {
    lastErr_[spec.ID] = rec.Error;
  }
}

Result<Record> Runner::Run(const Context& ctx, const Spec& original, const StringMap& given,
                           std::string_view trigger) {
  // Validate may rewrite the display style, so it gets a copy and the caller's spec stays as it
  // was.
  Spec spec = original.Clone();
  VF_TRY(spec.Validate());
  if (!allowed(spec)) return errExecDisabled;
  if (!begin(spec.ID)) return errCommandBusy;
  // Declared only after begin succeeded, so a refused call cannot clear the mark of the run in
  // progress. The destructor covers exceptions too.
  struct Release {
    Runner& r;
    const std::string& id;
    ~Release() { r.end(id); }
  } release{*this, spec.ID};

  const Clock::time_point start = now();
  Record rec = Execute(ctx, given, trigger, start, spec);
  if (History && trigger != "test") {
    // A failed append loses only the history line; the caller still gets the run.
    (void)History->Append(spec.ID, rec, spec.MaxHistory >= 1 ? spec.MaxHistory : 200);
  }
  recordOutcome(start, spec, rec);
  return rec;
}

Result<Record> Runner::Test(const Context& ctx, const Spec& original, const StringMap& given) {
  Spec spec = original.Clone();
  VF_TRY(spec.Validate());
  if (!allowed(spec)) return errExecDisabled;
  return Execute(ctx, given, "test", now(), spec);
}

std::vector<Spec> Runner::Due(const std::vector<Spec>& specs) {
  const Clock::time_point t = now();
  std::vector<Spec> due;
  std::lock_guard lock(mu_);
  for (const Spec& s : specs) {
    if (s.Every < 10) continue;
    if (auto it = busy_.find(s.ID); it != busy_.end() && it->second) continue;
    if (!allowed(s)) continue;
    // A task with no entry yet is due at once, and so is one whose time is exactly now.
    if (auto it = nextRun_.find(s.ID); it != nextRun_.end() && t < it->second) continue;
    due.push_back(s.Clone());
  }
  return due;
}

void Runner::PollDue(const Context& ctx, const std::vector<Spec>& specs, int workers, const DoneFunc& done) {
  const std::vector<Spec> due = Due(specs);
  if (due.empty()) return;
  const size_t n = std::min(static_cast<size_t>(workers > 0 ? workers : defaultWorkers), due.size());

  std::mutex nextMu;  // guards next
  size_t next = 0;
  auto work = [&] {
    for (;;) {
      const Spec* spec = nullptr;
      {
        std::lock_guard lock(nextMu);
        if (ctx.Done() || next >= due.size()) return;
        spec = &due[next++];
      }
      auto rec = Run(ctx, *spec, {}, "schedule");
      if (rec && done) done(*spec, *rec);
    }
  };
  // The jthreads join when the pool is destroyed. It is declared last so that this happens before
  // the mutex, index and list they refer to go away.
  std::vector<std::jthread> pool;
  pool.reserve(n);
  for (size_t i = 0; i < n; ++i) pool.emplace_back(work);
}

bool Runner::IsBusy(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = busy_.find(id);
  return it != busy_.end() && it->second;
}

std::string Runner::LastError(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = lastErr_.find(id);
  return it == lastErr_.end() ? std::string() : it->second;
}

Clock::time_point Runner::NextRun(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = nextRun_.find(id);
  return it == nextRun_.end() ? Clock::time_point{} : it->second;
}

}  // namespace vf::cmdrun

#pragma once
// The one door through which command tasks run: a permission gate, one run
// per task id at a time, the history of each run, and the bookkeeping of a
// scheduler (next due time and latest error per task).

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/history.h"

namespace vf::cmdrun {

inline const vf::Error errExecDisabled =
    Sentinel("本机命令执行未开启，请先在「设置 → 数据源」或「命令任务」中开启允许本机命令执行");
inline const vf::Error errCommandBusy = Sentinel("该命令正在运行中，请等待本次执行结束");

// Safe to use from any number of threads. Its lock guards only the per-task
// maps; it is held while AllowExec runs inside Due, never while a process
// runs or the history is written.
class Runner {
 public:
  // Where runs are recorded; nullptr: nowhere.
  HistoryStore* History = nullptr;
  // The permission gate; empty: only the trusted built-in ping task may run.
  // Must not call back into the runner.
  AllowExecFunc AllowExec;
  // The clock of start times and schedules; nullptr: the system clock.
  const Clock* Now = nullptr;

  Runner() = default;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Runs the task once. An error (with no record) only when the run was
  // refused before executing: the validation message, errExecDisabled or
  // errCommandBusy. A failed command is reported inside the record. Blocks.
  Result<Record> Run(const Context& ctx, const Spec& spec, const StringMap& given, std::string_view trigger);
  // A trial run with the trigger "test": not recorded, no busy mark.
  Result<Record> Test(const Context& ctx, const Spec& spec, const StringMap& given);

  // The scheduled specs that are due now, in the given order.
  std::vector<Spec> Due(const std::vector<Spec>& specs);

  using DoneFunc = std::function<void(const Spec&, const Record&)>;
  // Runs the due specs on `workers` threads (2 when 0 or less, never more than
  // there are due specs) with the trigger "schedule", calls done (may be
  // empty) on the worker for each run that was not refused, and returns when
  // all are finished. After ctx ends no further spec is started.
  void PollDue(const Context& ctx, const std::vector<Spec>& specs, int workers, const DoneFunc& done);

  bool IsBusy(std::string_view id) const;
  // The error text of the task's latest failed run, or empty.
  std::string LastError(std::string_view id) const;
  // When the scheduled task is next due; Clock::time_point{} when unknown.
  Clock::time_point NextRun(std::string_view id) const;

 private:
  Clock::time_point now() const;
  bool allowed(const Spec& spec) const;
  bool begin(const std::string& id);
  void end(const std::string& id);
  void recordOutcome(Clock::time_point start, const Spec& spec, const Record& rec);

  mutable std::mutex mu_;  // guards the three maps below
  std::map<std::string, bool, std::less<>> busy_;
  std::map<std::string, Clock::time_point, std::less<>> nextRun_;
  std::map<std::string, std::string, std::less<>> lastErr_;
};

}  // namespace vf::cmdrun

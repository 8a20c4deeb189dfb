#pragma once
// Command tasks in the app: the built-in ping task, the record each widget
// script gets per declared task, the scheduler loop, manual runs with their
// refresh state, the per-card run parameters, and the bridge through which
// menubar components reach tasks.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ticker.h"
#include "internal/bar/instance.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/history.h"
#include "internal/cmdrun/runner.h"
#include "internal/engine/meta.h"
#include "internal/store/store.h"

namespace vf {

class app;

// Seeds "net-ping" when absent, or gives the trusted built-in its display
// style when it has none; any other stored "net-ping" stays as it is.
Result<void> ensureBuiltinCommands(store::Store& st);
// Whether the task may execute: the trusted built-in always, any other only
// while "allowExec" is on in the stored settings. Any thread.
bool allowCommandExec(store::Store& st, const cmdrun::Spec& spec);
// The record of each listed task id, in order (a repeated id again). Any
// thread (the run worker).
std::map<std::string, engine::CommandData> commandInput(store::Store& st, cmdrun::HistoryStore& history,
                                                        cmdrun::Runner& runner, const std::vector<std::string>& ids);
engine::CommandRun commandRunOf(const cmdrun::Record& r);

// One pass of the scheduler: nothing while offline (read through the store)
// or on the mobile platform, else every due task on up to 4 workers; each
// run posts refreshCommandConsumers. Blocks; the loop's task.
void commandPass(app& a, const Context& ctx);
// Passes on every tick until ctx ends. Its own task.
void commandLoop(app& a, const Context& ctx, ticker& t);

// Re-runs or re-renders everything that shows the task. Interface thread.
void refreshCommandConsumers(app& a, const std::string& id);
// A manual run with visible progress under "cmd:<id>"; ignored while one is
// under way. Interface thread.
void runCommandInBackground(app& a, const std::optional<cmdrun::StringMap>& params, const std::string& trigger,
                            const cmdrun::Spec& spec);
// Reads the task's newest runs and their count again off the interface
// thread into cmdForm.history; what was shown stays until then.
void reloadCommandHistory(app& a, const std::string& id);
// Whether the task's manual run is under way.
bool commandBusy(const app& a, const std::string& id);
// The values a card's run button passes; none for a task without parameters.
std::optional<cmdrun::StringMap> collectCardRunParams(app& a, const cmdrun::Spec& spec);
// The shared cells behind a card's parameter inputs.
std::shared_ptr<int64_t> cmdSelectIdxPtr(app& a, const std::string& id, const cmdrun::Param& p);
std::shared_ptr<std::string> cmdRunParamPtr(app& a, const std::string& id, const cmdrun::Param& p);
// Whether the parameter is drawn as a choice.
bool isChoiceParam(const cmdrun::Param& p);

// The command bridge of every component instance the app creates. Called
// from component tasks: it touches only the store, the history store and
// the runner, and posts.
class appCommandBridge : public bar::CommandBridge {
 public:
  explicit appCommandBridge(app& a) : a_(a) {}
  Result<std::vector<cmdrun::Record>> History(std::string_view id, int limit) override;
  Result<std::optional<cmdrun::Record>> Latest(std::string_view id) override;
  Result<cmdrun::Record> Run(const Context& ctx, std::string_view id,
                             const std::map<std::string, std::string>& params) override;
  std::optional<cmdrun::DisplayStyle> Style(std::string_view id) override;

 private:
  app& a_;
};

}  // namespace vf

/*
 * Ties stored command tasks to the runner, the history store and the places that show results.
 * Runs start from the scheduler pass, a card's button or a menu bar component; when one yields a
 * record, refreshCommandConsumers runs on the interface thread to reload the history, invalidate
 * scripts that declared the task and redraw. In the other direction, commandInput turns stored
 * history into the data a script reads. Manual runs are tracked under "cmd:" plus the id, which
 * also blocks a second start. Parameter inputs live in cells in cmdForm, made on first use and
 * read when a run starts.
 */
#include "commands/commands.h"

#include <algorithm>

#include "app/app.h"
#include "internal/bar/bar.h"
#include "internal/base/format.h"
#include "internal/caps/caps.h"
#include "look/tr.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {

namespace {

constexpr int64_t historyForScripts = 50;

}  // namespace

Result<void> ensureBuiltinCommands(store::Store& st) {
  std::optional<cmdrun::Spec> stored = st.Command("net-ping");
  if (!stored) return st.SaveCommand(cmdrun::BuiltinPingSpec());
  // All three conditions guard the write: a style already present is not replaced, and a task that
  // merely reuses the id fails the built-in check. Once a style is stored, later calls write
  // nothing.
  if (stored->Builtin && !stored->Display && cmdrun::IsTrustedBuiltin(*stored)) {
    stored->Display = cmdrun::builtinPingDisplayStyle();
    return st.SaveCommand(*stored);
  }
  return Ok();
}

bool allowCommandExec(store::Store& st, const cmdrun::Spec& spec) {
  return cmdrun::AllowCommandExec(spec, st.Settings().AllowExec);
}

engine::CommandRun commandRunOf(const cmdrun::Record& r) {
  return {.ID = r.ID,
          .T = r.T,
          .Trigger = r.Trigger,
          .Params = r.Params,
          .OK = r.OK,
          .ExitCode = r.ExitCode,
          .DurationMs = r.DurationMs,
          .Extracted = r.Extracted,
          .JSON = r.JSON ? *r.JSON : Json(),
          .Stdout = r.Stdout,
          .Stderr = r.Stderr,
          .Error = r.Error};
}

std::map<std::string, engine::CommandData> commandInput(store::Store& st, cmdrun::HistoryStore& history,
                                                        cmdrun::Runner& runner, const std::vector<std::string>& ids) {
  std::map<std::string, engine::CommandData> out;
  for (const std::string& id : ids) {
    engine::CommandData d;
    std::optional<cmdrun::Spec> spec = st.Command(id);
    if (!spec) {
      // An unknown id still gets an entry, so the script finds an error text under the key it
      // asked for.
      d.ID = d.Name = id;
      d.Error = tr("没有命令任务 ") + id + tr("，请到「设置」→「数据源」→「命令任务」里添加");
      out[id] = std::move(d);
      continue;
    }
    auto recent = history.Recent(id, historyForScripts);
    if (recent) {
      for (const cmdrun::Record& r : *recent) d.History.push_back(commandRunOf(r));
    }
    d.ID = id;
    d.Name = spec->Name;
    if (spec->Display) d.Display = spec->Display->toJson();
    // The newest run comes first, so both front() calls mean the same run. Without a run, Latest,
    // OK and Resolved keep their defaults.
    if (recent && !recent->empty()) {
      const cmdrun::Record& newest = recent->front();
      d.Latest = d.History.front();
      d.OK = newest.OK;
      d.Error = newest.Error;
      d.Resolved = cmdrun::ResolveRecord(spec->Display ? &*spec->Display : nullptr, newest).toJson();
    }
    // Errors are taken in order: the newest run's own, then a failed history read, then the
    // runner's last error for the task.
    if (!recent && d.Error.empty()) d.Error = recent.error().Message();
    if (d.Error.empty()) d.Error = runner.LastError(id);
    out[id] = std::move(d);
  }
  return out;
}

void commandPass(app& a, const Context& ctx) {
  if (a.store->Settings().Offline || caps::Platform() == "mobile") return;
  // The refresh belongs on the interface thread, hence the post; the id is copied because the spec
  // reference need not outlive this callback.
  a.cmdRunner->PollDue(ctx, a.store->Commands(), 4, [&a](const cmdrun::Spec& spec, const cmdrun::Record&) {
    a.postQuiet([&a, id = spec.ID] { refreshCommandConsumers(a, id); });
  });
}

void commandLoop(app& a, const Context& ctx, ticker& t) {
  while (t.Next(ctx)) commandPass(a, ctx);
}

void reloadCommandHistory(app& a, const std::string& id) {
  // Makes an empty entry at once, so cmdCard finds one on its next lookup and does not start
  // another read every frame. An existing entry is left alone.
  a.cmdForm.history.try_emplace(id);
  a.backgroundQuiet(
      [history = a.cmdHistory.get(), id](const Context&) {
        cmdHistoryView v;
        if (auto r = history->Recent(id, 20)) v.recent = std::move(*r);
        v.count = history->Count(id);
        return v;
      },
      [&a, id](cmdHistoryView v) {
        a.cmdForm.history[id] = std::move(v);
        // The history shows on the command tasks page only.
        if (a.mainWindow.drawnPath.starts_with("/commands") || a.settingsWin) a.redraw();
      });
}

void refreshCommandConsumers(app& a, const std::string& id) {
  reloadCommandHistory(a, id);
  refreshBarCommandConsumers(a, id);
  bool consumers = false;
  for (const store::Script& s : a.store->Scripts()) {
    if (s.IsTable() || s.IsBar()) continue;
    auto [meta, err] = a.metaOf(s);
    if (std::find(meta.Commands.begin(), meta.Commands.end(), id) != meta.Commands.end()) {
      a.invalidate(s.ID);
      consumers = true;
    }
  }
  syncMenuBar(a);  // the component items and the floating bar too
  a.redrawFlyouts();
  // Posted quietly: a frame lets the cards that read the command run again.
  if (consumers) a.redraw();
}

bool commandBusy(const app& a, const std::string& id) {
  const std::string key = "cmd:" + id;
  return a.isRefreshing(key) || a.refreshStateOf(key).phase == refreshPhase::running;
}

void runCommandInBackground(app& a, const std::optional<cmdrun::StringMap>& params, const std::string& trigger,
                            const cmdrun::Spec& spec) {
  const std::string key = "cmd:" + spec.ID;
  // Must come before beginRefresh, which marks the key as busy: checked afterwards, the run would
  // block itself.
  if (commandBusy(a, spec.ID)) return;
  a.beginRefresh(key, 1);
  a.background(
      [runner = a.cmdRunner.get(), spec, given = params.value_or(cmdrun::StringMap{}), trigger](const Context& ctx) {
        return runner->Run(ctx, spec, given, trigger);
      },
      [&a, key, id = spec.ID, name = tr(spec.Name)](Result<cmdrun::Record> r) {
        a.cmdForm.noteAt = "card:" + id;
        // An error arrives without a record, so consumers have nothing new to show. A record with
        // OK false is a run that took place and failed, and does refresh them. Each path ends in
        // finishRefresh to close the beginRefresh above.
        if (!r) {
          a.cmdForm.note = name + "：" + trErr(r.error());
          a.finishRefresh(key, false, trErr(r.error()));
          return;
        }
        refreshCommandConsumers(a, id);
        if (r->OK) {
          a.cmdForm.note = format(tr("%s：执行成功（%d ms）"), name, r->DurationMs);
          a.finishRefresh(key, true, "");
          return;
        }
        const std::string why = !r->Error.empty() ? r->Error : format("exit %d", r->ExitCode);
        a.cmdForm.note = format(tr("%s：执行失败（%s）"), name, why);
        a.finishRefresh(key, false, why);
      });
}

bool isChoiceParam(const cmdrun::Param& p) { return p.Type == "select" && !p.Options.empty(); }

// The cell starts at the default's position: options a, b, c with default c give 2, and a default
// that is not listed gives 0. It is set only on creation, so a later change of the default does
// not move an existing choice.
std::shared_ptr<int64_t> cmdSelectIdxPtr(app& a, const std::string& id, const cmdrun::Param& p) {
  std::shared_ptr<int64_t>& cell = a.cmdForm.selectIdx[id][p.Key];
  if (!cell) {
    auto it = std::find(p.Options.begin(), p.Options.end(), p.Default);
    cell = std::make_shared<int64_t>(it == p.Options.end() ? 0 : int64_t(it - p.Options.begin()));
  }
  return cell;
}

std::shared_ptr<std::string> cmdRunParamPtr(app& a, const std::string& id, const cmdrun::Param& p) {
  std::shared_ptr<std::string>& cell = a.cmdForm.runParams[id][p.Key];
  if (!cell) cell = std::make_shared<std::string>(p.Default);
  return cell;
}

std::optional<cmdrun::StringMap> collectCardRunParams(app& a, const cmdrun::Spec& spec) {
  if (spec.Params.empty()) return std::nullopt;
  cmdrun::StringMap out;
  for (const cmdrun::Param& p : spec.Params) {
    if (isChoiceParam(p)) {
      const int64_t idx = *cmdSelectIdxPtr(a, spec.ID, p);
      // The cell outlives edits to the task, so its index may lie past a shortened option list;
      // the key is then left out. The option's text is passed, not its position.
      if (idx >= 0 && idx < int64_t(p.Options.size())) out[p.Key] = p.Options[size_t(idx)];
      continue;
    }
    out[p.Key] = *cmdRunParamPtr(a, spec.ID, p);
  }
  return out;
}

Result<std::vector<cmdrun::Record>> appCommandBridge::History(std::string_view id, int limit) {
  return a_.cmdHistory->Recent(id, limit);
}

Result<std::optional<cmdrun::Record>> appCommandBridge::Latest(std::string_view id) {
  return a_.cmdHistory->Latest(id);
}

Result<cmdrun::Record> appCommandBridge::Run(const Context& ctx, std::string_view id,
                                             const std::map<std::string, std::string>& params) {
  std::optional<cmdrun::Spec> spec = a_.store->Command(id);
  if (!spec) return Error(format("%s: %s", tr("找不到命令"), id));
  auto r = a_.cmdRunner->Run(ctx, *spec, params, "bar");
  // Posted only when a record came back. The id is turned into an owned string because the view
  // may be gone when the post runs.
  if (r) a_.postQuiet([&a = a_, id = std::string(id)] { refreshCommandConsumers(a, id); });
  return r;
}

std::optional<cmdrun::DisplayStyle> appCommandBridge::Style(std::string_view id) {
  std::optional<cmdrun::Spec> spec = a_.store->Command(id);
  if (!spec || !spec->Display) return std::nullopt;
  return spec->Display;
}

}  // namespace vf

// The command tools: list, inspect, save, style, delete, try and run the
// user's command tasks, and read or clear their run history.

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cmdrun/history.h"
#include "internal/cmdrun/runner.h"
#include "internal/cmdrun/style.h"
#include "internal/mcpsvc/mcpsvc_internal.h"
#include "internal/mcpsvc/saved.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

std::string describeType(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::null: return "null";
    default: return "number";
  }
}

// A list argument read into records; absent or null gives none.
template <class T>
Result<std::vector<T>> readList(const Args& args, std::string_view key) {
  std::vector<T> out;
  const Json* v = args.Get(key);
  if (!v || v->is_null()) return out;
  if (!v->is_array()) {
    return Errorf("%s 解析失败：%w", key, Error(format("cannot read a JSON %s as a list", describeType(*v))));
  }
  for (const auto& e : *v) {
    auto r = T::fromJson(e);
    if (!r) return Errorf("%s 解析失败：%w", key, r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// A display style from one JSON value; null gives none.
Result<std::optional<cmdrun::DisplayStyle>> parseDisplayStyleMap(const Json* v) {
  if (!v || v->is_null()) return std::optional<cmdrun::DisplayStyle>();
  if (!v->is_object()) {
    return Errorf("display 解析失败：%w", Error(format("cannot read a JSON %s as an object", describeType(*v))));
  }
  auto r = cmdrun::DisplayStyle::fromJson(*v);
  if (!r) return Errorf("display 解析失败：%w", r.error());
  return std::optional<cmdrun::DisplayStyle>(std::move(*r));
}

const std::vector<std::string>& styleShorthandKeys() {
  static const std::vector<std::string> keys = {
      "primaryField", "variant", "animation", "color",   "unit",  "prefix", "suffix", "format",     "valueMap",
      "fallback",     "decimals", "dotCount", "dotSize", "speed", "min",    "max",    "thresholds", "fields"};
  return keys;
}

// The style that "display" and the shorthand arguments describe, the
// shorthand winning; none when they describe nothing.
Result<std::optional<cmdrun::DisplayStyle>> parseDisplayStyleArgs(const Args& args) {
  std::optional<cmdrun::DisplayStyle> display;
  if (args.HasValue("display")) display = VF_TRY(parseDisplayStyleMap(args.Get("display")));
  Json shorthand = Json::object();
  for (const auto& k : styleShorthandKeys()) {
    if (args.HasValue(k)) shorthand[k] = *args.Get(k);
  }
  std::optional<cmdrun::DisplayStyle> small;
  if (!shorthand.empty()) small = VF_TRY(parseDisplayStyleMap(&shorthand));
  return cmdrun::MergeDisplayStyle(display ? &*display : nullptr, small ? &*small : nullptr);
}

std::string shellOf(const Args& args) {
  std::string sh = args.Trimmed("shell");
  return sh.empty() ? "sh" : sh;
}

Result<cmdrun::Spec> parseCommandSpecArgs(const Args& args) {
  cmdrun::Spec spec;
  spec.ID = args.Trimmed("id");
  spec.Name = args.Trimmed("name");
  spec.Description = args.Trimmed("description");
  spec.Shell = shellOf(args);
  spec.Command = args.Str("command");
  spec.WorkDir = args.Trimmed("workDir");
  spec.Env = toStringMap(args.Get("env")).value_or(cmdrun::StringMap{});
  spec.Params = VF_TRY(readList<cmdrun::Param>(args, "params"));
  spec.Extract = VF_TRY(readList<cmdrun::ExtractRule>(args, "extract"));
  spec.Every = args.Int("every");
  spec.Timeout = args.Int("timeout");
  spec.MaxHistory = args.Int("maxHistory");
  if (args.Has("display")) spec.Display = VF_TRY(parseDisplayStyleMap(args.Get("display")));
  return spec;
}

Result<cmdrun::Spec> parseInlineCommandArgs(const Args& args) {
  cmdrun::Spec spec;
  spec.ID = "inline-test";
  spec.Name = "inline-test";
  spec.Shell = shellOf(args);
  spec.Command = args.Str("command");
  spec.WorkDir = args.Trimmed("workDir");
  spec.Env = toStringMap(args.Get("env")).value_or(cmdrun::StringMap{});
  spec.Extract = VF_TRY(readList<cmdrun::ExtractRule>(args, "extract"));
  spec.Timeout = args.Int("timeout");
  return spec;
}

cmdrun::HistoryStore historyOf(const ToolCall& s) { return s.saved().commandHistory(); }

// The trusted built-in always runs; anything else only while the settings of
// the store opened by this call allow command execution.
cmdrun::AllowExecFunc permission(store::Store* st) {
  const bool allow = st && st->Settings().AllowExec;
  return [allow](const cmdrun::Spec& spec) { return cmdrun::AllowCommandExec(spec, allow); };
}

Json displayOrNull(const std::optional<cmdrun::DisplayStyle>& d) { return d ? d->toJson() : Json(nullptr); }

Result<std::string> cmdList(const ToolCall& s, const Args& args) {
  auto st = VF_TRY(s.saved().store());
  auto hist = historyOf(s);
  const bool secrets = args.Bool("includeSecrets");
  Json out = Json::array();
  for (const auto& c : st->Commands()) {
    const cmdrun::Spec spec = secrets ? c : cmdrun::MaskSpecSecrets(c);
    json::Writer w;
    w.Put("spec", spec.toJson()).Put("historyCount", hist.Count(c.ID));
    auto latest = hist.Latest(c.ID);
    if (latest && *latest) w.Put("latest", (*latest)->toJson());
    out.push_back(std::move(w).Done());
  }
  return indentJSON(out);
}

Result<std::string> cmdGet(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  auto c = st->Command(id);
  if (!c) return Errorf("没有命令 %q", id);
  const cmdrun::Spec spec = args.Bool("includeSecrets") ? *c : cmdrun::MaskSpecSecrets(*c);
  auto hist = historyOf(s);
  auto latest = hist.Latest(id);
  Json latestJSON = (latest && *latest) ? (*latest)->toJson() : Json(nullptr);
  return indentJSON(sortedObject({{"historyCount", hist.Count(id)}, {"latest", latestJSON}, {"spec", spec.toJson()}}));
}

Result<std::string> cmdSave(const ToolCall& s, const Args& args) {
  cmdrun::Spec spec = VF_TRY(parseCommandSpecArgs(args));
  auto st = VF_TRY(s.saved().store());
  if (auto saved = st->Command(spec.ID)) {
    if (!args.Has("display") && saved->Display) spec.Display = saved->Display->Clone();
    // An unchanged script keeps the built-in's trust; any env entry ends it.
    if (saved->Builtin && spec.Shell == saved->Shell && spec.Command == saved->Command &&
        spec.WorkDir == saved->WorkDir && spec.Env.empty()) {
      spec.Builtin = true;
    }
  }
  VF_TRY(spec.Validate());
  VF_TRY(st->SaveCommand(spec));
  s.notifyChange();
  return format("已保存命令 %s（%s，shell=%s，every=%ds，params=%d，extract=%d）", spec.ID, spec.Name, spec.Shell,
                spec.Every, spec.Params.size(), spec.Extract.size());
}

// Clears what a field style sets that would hide the new top-level settings
// on the primary field.
void thin(cmdrun::FieldStyle& fs, const cmdrun::DisplayStyle& ns) {
  if (!ns.Variant.empty() || !ns.Animation.empty()) {
    fs.Variant.clear();
    fs.Animation.clear();
    if (fs.Thresholds) {
      for (auto& t : *fs.Thresholds) t.Animation.clear();
    }
  }
  if (!ns.Color.empty() && (!ns.Thresholds || ns.Thresholds->empty())) {
    fs.Color.clear();
    if (fs.Thresholds) {
      for (auto& t : *fs.Thresholds) t.Color.clear();
    }
  }
  if (!ns.Format.empty()) fs.Format.clear();
  if (ns.ValueMap && !ns.ValueMap->empty()) fs.ValueMap.reset();
  if (!ns.Fallback.empty()) fs.Fallback.clear();
}

Result<std::string> cmdStyleSet(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  auto found = st->Command(id);
  if (!found) return Errorf("没有命令 %q", id);
  cmdrun::Spec spec = std::move(*found);

  if (args.Bool("reset")) {
    if (cmdrun::IsTrustedBuiltin(spec)) {
      spec.Display = cmdrun::BuiltinPingSpec().Display;
    } else {
      spec.Display.reset();
    }
  } else {
    std::optional<cmdrun::DisplayStyle> preset;
    const std::string presetName = args.Trimmed("preset");
    if (!presetName.empty()) {
      preset = cmdrun::PresetDisplayStyle(presetName);
      if (!preset) {
        return Errorf(
            "未知样式预设 %q（可选 default, dot-pulse, dot-ripple, dot-dots, dot-wave, dot-orbit, dot-blink, "
            "dot-matrix, badge, bar）",
            presetName);
      }
    }
    auto fromArgs = VF_TRY(parseDisplayStyleArgs(args));
    auto next = cmdrun::MergeDisplayStyle(preset ? &*preset : nullptr, fromArgs ? &*fromArgs : nullptr);
    if (!next) return Error("请提供 preset、display 或样式参数（variant / animation / color / unit / fields / thresholds）");

    // "merge" is off only when it is the JSON value false.
    const Json* m = args.Get("merge");
    const bool merge = !(m && m->is_boolean() && !m->get<bool>());
    if (!merge) {
      spec.Display = next->Clone();
    } else {
      std::optional<cmdrun::DisplayStyle> base;
      if (spec.Display) base = spec.Display->Clone();
      if (base && base->Fields && !base->Fields->empty()) {
        const std::string primary = next->PrimaryField.empty() ? base->PrimaryField : next->PrimaryField;
        const bool overridden = next->Fields && next->Fields->contains(primary);
        if (!primary.empty() && !overridden) {
          auto it = base->Fields->find(primary);
          if (it != base->Fields->end()) thin(it->second, *next);
        }
      }
      spec.Display = cmdrun::MergeDisplayStyle(base ? &*base : nullptr, &*next);
    }
  }

  VF_TRY(spec.Validate());
  VF_TRY(st->SaveCommand(spec));
  s.notifyChange();
  return indentJSON(sortedObject({{"builtin", cmdrun::IsTrustedBuiltin(spec)},
                                  {"display", displayOrNull(spec.Display)},
                                  {"id", spec.ID},
                                  {"name", spec.Name}}));
}

Result<std::string> cmdDelete(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  if (!st->Command(id)) return Errorf("没有命令 %q", id);
  VF_TRY(st->DeleteCommand(id));
  if (args.Bool("deleteHistory")) {
    auto hist = historyOf(s);
    auto r = hist.Clear(id);
    if (!r) {
      // The task is gone already: the app must still hear of it.
      s.notifyChange();
      return r.error();
    }
  }
  s.notifyChange();
  return "已删除命令 " + id;
}

Result<std::string> cmdTest(const ToolCall& s, const Args& args) {
  auto st = s.saved().store();
  store::Store* store = st ? st->get() : nullptr;
  cmdrun::Spec spec;
  const std::string id = args.Trimmed("id");
  if (!id.empty()) {
    if (!store) return Error("无法读取存储");
    auto c = store->Command(id);
    if (!c) return Errorf("没有命令 %q", id);
    spec = std::move(*c);
  } else {
    spec = VF_TRY(parseInlineCommandArgs(args));
  }
  const auto given = toStringMap(args.Get("params")).value_or(cmdrun::StringMap{});
  cmdrun::Runner runner;
  runner.AllowExec = permission(store);
  auto rec = VF_TRY(runner.Test(Context::Background(), spec, given));
  return indentJSON(rec.toJson());
}

Result<std::string> cmdRun(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto st = VF_TRY(s.saved().store());
  auto c = st->Command(id);
  if (!c) return Errorf("没有命令 %q", id);
  const auto given = toStringMap(args.Get("params")).value_or(cmdrun::StringMap{});
  auto hist = historyOf(s);
  cmdrun::Runner runner;
  runner.History = &hist;
  runner.AllowExec = permission(st.get());
  // A context of its own: a client that gives up does not stop the command.
  auto rec = VF_TRY(runner.Run(Context::Background(), *c, given, "mcp"));
  s.notifyChange();
  return indentJSON(rec.toJson());
}

Result<std::string> cmdHistory(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  int64_t limit = args.Int("limit");
  if (limit <= 0) limit = 20;
  if (limit > 200) limit = 200;
  auto hist = historyOf(s);
  auto records = VF_TRY(hist.Recent(id, limit));
  Json list = Json::array();
  for (const auto& r : records) list.push_back(r.toJson());
  return indentJSON(sortedObject({{"count", records.size()}, {"id", id}, {"records", std::move(list)}}));
}

Result<std::string> cmdHistoryClear(const ToolCall& s, const Args& args) {
  const std::string id = args.Trimmed("id");
  if (id.empty()) return Error("id 不能为空");
  auto hist = historyOf(s);
  VF_TRY(hist.Clear(id));
  s.notifyChange();
  return "已清空命令历史 " + id;
}

}  // namespace

std::vector<Tool> commandTools() {
  const Json objects = Json{{"type", "object"}};
  return {
      tool("cmd_list",
           "List all configured host command tasks (macOS/Linux sh/bash/zsh/pwsh/psh/exec) with schedule interval, "
           "latest run status, and history count.",
           {{"includeSecrets", "boolean", "include password param defaults and sensitive env vars (default false)"}}),
      tool("cmd_get",
           "Inspect one saved command task's script, parameters, extract rules, and latest execution summary.",
           {{"id", "string", "command id"},
            {"includeSecrets", "boolean", "include sensitive env/password defaults (default false)"}},
           {"id"}),
      tool("cmd_save",
           "Create or update a host command task with safe env-passed params, multi-type stdout extraction rules, and "
           "optional schedule.",
           {{"id", "string", "command id (lowercase letters, digits, hyphens, 2..40 chars)"},
            {"name", "string", "display name"},
            {"description", "string", "optional one-line description"},
            {"shell", "string", "interpreter: sh (default), bash, zsh, pwsh, psh, exec, or custom executable path"},
            {"command", "string", "command script (reads parameters safely via VF_PARAM_<KEY> env vars or positional args)"},
            {"workDir", "string", "optional working directory"},
            {"env", "object", "optional static environment variables map"},
            {"params", "array", "optional parameter definitions [{key, label, type, default, placeholder, options, required}]",
             objects},
            {"extract", "array",
             "optional extraction rules [{name, kind (json|regex|line|raw), path, pattern, line, type (string|number|bool)}]",
             objects},
            {"every", "integer", "optional schedule interval in seconds (0 = manual only, >= 10 = scheduled)"},
            {"timeout", "integer", "optional execution timeout in seconds (1..120, default 15)"},
            {"maxHistory", "integer", "optional max persisted history records (default 200)"},
            {"display", "object",
             "optional DisplayStyle for return values (primaryField, variant, animation, color, unit, prefix, suffix, "
             "format, valueMap, fallback, decimals, dotCount, dotSize, speed, thresholds, fields)"}},
           {"id", "name", "command"}),
      tool("cmd_style_set",
           "Customize or reset visual presentation and dot animations (pulse, ripple, dots, wave, orbit, blink, matrix) "
           "for a command's extracted return values.",
           {{"id", "string", "command id"},
            {"preset", "string",
             "optional style preset: default, dot-pulse, dot-ripple, dot-dots, dot-wave, dot-orbit, dot-blink, "
             "dot-matrix, badge, bar"},
            {"display", "object",
             "full or partial DisplayStyle object ({primaryField, variant, animation, color, unit, prefix, suffix, "
             "format, valueMap, fallback, decimals, dotCount, dotSize, speed, min, max, thresholds, fields})"},
            {"primaryField", "string", "shorthand: primary extracted field key to highlight"},
            {"variant", "string", "shorthand variant: default, dot, dots, badge, matrix, bar"},
            {"animation", "string", "shorthand dot animation: none, pulse, ripple, dots, wave, orbit, blink, matrix"},
            {"color", "string", "shorthand color token (success, accent, warning, danger, cyan, purple) or hex/rgb"},
            {"unit", "string", "shorthand display unit (e.g. ms, %, MB)"},
            {"prefix", "string", "shorthand value prefix"},
            {"suffix", "string", "shorthand value suffix"},
            {"format", "string",
             "shorthand custom format template (supports {{value}}, {{raw}}, {{unit}}, {{label}}, {{status}}, "
             "{{field}}, {{<siblingField>}}, {{param.<key>}})"},
            {"valueMap", "object", "shorthand raw value -> custom display text mapping (e.g. {\"0\": \"Healthy\"})"},
            {"fallback", "string", "shorthand fallback text when value is missing (default \"--\")"},
            {"decimals", "integer", "shorthand decimal places (0..6)"},
            {"dotCount", "integer", "shorthand number of dots for dots/wave/orbit/matrix animations (1..12)"},
            {"dotSize", "number", "shorthand dot diameter in DIP (4..16)"},
            {"speed", "number", "shorthand animation speed multiplier (0.25..4.0)"},
            {"min", "number", "shorthand bar/matrix lower bound"},
            {"max", "number", "shorthand bar/matrix upper bound"},
            {"thresholds", "array", "shorthand threshold rules [{min, max, equals, color, label, animation}]", objects},
            {"fields", "object", "shorthand map of extracted field name -> FieldStyle overrides"},
            {"merge", "boolean", "merge into existing display style instead of replacing it (default true)"},
            {"reset", "boolean", "reset style back to default (or shipped style for built-in net-ping)"}},
           {"id"}),
      tool("cmd_delete", "Delete a saved command task by id (and optionally delete its history file).",
           {{"id", "string", "command id"},
            {"deleteHistory", "boolean", "also remove persisted JSONL execution history (default false)"}},
           {"id"}),
      tool("cmd_test",
           "Dry-run a saved command id or inline shell/command/extract specification without saving or recording "
           "history.",
           {{"id", "string", "saved command id (optional if command is provided)"},
            {"shell", "string", "interpreter: sh (default), bash, zsh, pwsh, psh, exec, or custom path"},
            {"command", "string", "inline command script"},
            {"workDir", "string", "optional working directory"},
            {"env", "object", "optional environment variables map"},
            {"params", "object", "optional runtime parameters map"},
            {"extract", "array", "optional extraction rules", objects},
            {"timeout", "integer", "optional timeout seconds (1..120)"}}),
      tool("cmd_run",
           "Execute a saved command task on demand with optional runtime parameters and persist the record to "
           "execution history.",
           {{"id", "string", "saved command id"}, {"params", "object", "optional runtime parameter overrides"}},
           {"id"}),
      tool("cmd_history", "Read persisted execution history records (newest-first) for a command task.",
           {{"id", "string", "command id"}, {"limit", "integer", "max records to return (default 20, max 200)"}},
           {"id"}),
      tool("cmd_history_clear", "Clear all persisted execution history records for a command task.",
           {{"id", "string", "command id"}}, {"id"}),
  };
}

CallResult callCommand(const ToolCall& s, std::string_view name, const Args& args) {
  if (name == "cmd_list") return cmdList(s, args);
  if (name == "cmd_get") return cmdGet(s, args);
  if (name == "cmd_save") return cmdSave(s, args);
  if (name == "cmd_style_set") return cmdStyleSet(s, args);
  if (name == "cmd_delete") return cmdDelete(s, args);
  if (name == "cmd_test") return cmdTest(s, args);
  if (name == "cmd_run") return cmdRun(s, args);
  if (name == "cmd_history") return cmdHistory(s, args);
  if (name == "cmd_history_clear") return cmdHistoryClear(s, args);
  return std::nullopt;
}

}  // namespace vf::mcpsvc

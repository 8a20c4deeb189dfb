/*
 * Turns the text of the command form into a cmdrun::Spec and back, and saves, tests and deletes
 * commands. The fields live in a.cmdForm, which cmdAddForm draws and edits in place. Saving and
 * testing both go through formCommandSpec, which parses the texts and fills the gaps; editCommand
 * goes the other way and picks texts that read back to the same lists. A failure to parse or save
 * becomes a note on the form, dropped once the inputs differ from those it was written for. A
 * successful save resets the form, then refreshes whatever uses the command.
 */
#include "commands/command_form.h"

#include <charconv>
#include <iterator>
#include <span>

#include "app/app.h"
#include "app/slug.h"
#include "commands/commands.h"
#include "commands/commands_page.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/store/store.h"
#include "internal/feed/feed.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

namespace {

constexpr int64_t maxTimeout = 120;
constexpr int64_t defaultTimeout = 15;

// The non-blank, non-comment lines of a line form, trimmed.
std::vector<std::string> specLines(std::string_view text) {
  std::vector<std::string> out;
  const std::string lf = text::ReplaceAll(text, "\r\n", "\n");
  for (std::string_view line : text::Split(lf, "\n")) {
    std::string t = text::Trimmed(line);
    if (t.empty() || t.starts_with("#")) continue;
    out.push_back(std::move(t));
  }
  return out;
}

// Blank pieces keep their place, so "host | | select" gives "host", "" and "select". There is no
// escape for "|": a value that contains one is split, which is why paramsTextOf and extractTextOf
// check their lines by reading them back.
std::vector<std::string> pieces(std::string_view line) {
  std::vector<std::string> out;
  for (std::string_view p : text::Split(line, "|")) out.push_back(text::Trimmed(p));
  return out;
}

// msg is a format whose %w takes the cause. One item that fails to convert fails the whole list,
// so the caller never gets part of it.
template <class T>
Result<std::vector<T>> parseArray(std::string_view text, const char* msg) {
  auto j = json::Parse(text);
  if (!j) return Errorf(tr(msg), j.error());
  if (!j->is_array()) return Errorf(tr(msg), Error("not an array"));
  std::vector<T> out;
  for (const Json& item : *j) {
    auto v = T::fromJson(item);
    if (!v) return Errorf(tr(msg), v.error());
    out.push_back(std::move(*v));
  }
  return out;
}

template <class T>
Json arrayJson(const std::vector<T>& items) {
  Json arr = Json::array();
  for (const T& it : items) arr.push_back(it.toJson());
  return arr;
}

// The whole text has to be a number: "15s" stops early and is refused, as are an empty text, a
// leading "+" or space and a value beyond int64_t. A leading minus is accepted, so range limits
// are left to the caller.
std::optional<int64_t> decimal(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

// A text that starts with "[" is read as JSON, anything else line by line. "count | N | select | 3
// | 1,3,5" gives key count, default 3 and the options 1, 3 and 5.
Result<std::vector<cmdrun::Param>> parseParamsSpec(std::string_view raw) {
  const std::string_view t = text::TrimSpace(raw);
  if (t.empty()) return std::vector<cmdrun::Param>{};
  if (t.starts_with("[")) return parseArray<cmdrun::Param>(t, "参数 JSON 解析失败：%w");
  std::vector<cmdrun::Param> out;
  for (const std::string& line : specLines(t)) {
    std::vector<std::string> p = pieces(line);
    // Padding lets "host" alone stand for a parameter with a blank label, type and default, and
    // keeps the indexes below in bounds. Pieces after the fifth are ignored.
    p.resize(std::max<size_t>(p.size(), 5));
    cmdrun::Param param{.Key = p[0], .Label = p[1], .Type = p[2], .Default = p[3]};
    for (std::string_view o : text::Split(p[4], ",")) {
      if (!text::TrimSpace(o).empty()) param.Options.push_back(text::Trimmed(o));
    }
    out.push_back(std::move(param));
  }
  return out;
}

std::string formatParamsSpec(const std::vector<cmdrun::Param>& params) {
  std::vector<std::string> lines;
  for (const cmdrun::Param& p : params) {
    std::string line = p.Key + " | " + p.Label + " | " + (p.Type.empty() ? "string" : p.Type) + " | " + p.Default;
    if (!p.Options.empty()) line += " | " + text::Join(p.Options, ",");
    lines.push_back(std::move(line));
  }
  return text::Join(lines, "\n");
}

Result<std::vector<cmdrun::ExtractRule>> parseExtractSpec(std::string_view raw) {
  const std::string_view t = text::TrimSpace(raw);
  if (t.empty()) return std::vector<cmdrun::ExtractRule>{};
  if (t.starts_with("[")) return parseArray<cmdrun::ExtractRule>(t, "提取规则 JSON 解析失败：%w");
  std::vector<cmdrun::ExtractRule> out;
  for (const std::string& line : specLines(t)) {
    std::vector<std::string> p = pieces(line);
    // Name and kind are the minimum; a missing rule counts as blank, which the line kind then
    // refuses because it needs a number.
    if (p.size() < 2) return Error(format(tr("提取规则格式应为「字段名 | json/regex/line/raw | 规则 | 类型」：%s"), line));
    cmdrun::ExtractRule r{.Name = p[0], .Kind = text::ToLower(p[1])};
    const std::string rule = p.size() > 2 ? p[2] : "";
    if (r.Kind == "json") {
      r.Path = rule;
    } else if (r.Kind == "regex") {
      r.Pattern = rule;
    } else if (r.Kind == "line") {
      auto n = decimal(rule);
      if (!n) return Error(format(tr("line 提取规则的行号需为整数：%s"), rule));
      r.Line = *n;
    }
    // The type is the fourth piece for each kind, so raw, which takes no rule, still needs a blank
    // third one: "body | raw | | string".
    if (p.size() > 3) r.Type = p[3];
    out.push_back(std::move(r));
  }
  return out;
}

std::string formatExtractSpec(const std::vector<cmdrun::ExtractRule>& rules) {
  std::vector<std::string> lines;
  for (const cmdrun::ExtractRule& r : rules) {
    const std::string rule = r.Kind == "json"    ? r.Path
                             : r.Kind == "regex" ? r.Pattern
                             : r.Kind == "line"  ? std::to_string(r.Line)
                                                 : "";
    std::string line = r.Name + " | " + r.Kind + " | " + rule;
    if (!r.Type.empty()) line += " | " + r.Type;
    lines.push_back(std::move(line));
  }
  return text::Join(lines, "\n");
}

std::string paramsTextOf(const std::vector<cmdrun::Param>& params) {
  // An empty type reads back as "string": the same parameter.
  auto normal = [](std::vector<cmdrun::Param> ps) {
    for (cmdrun::Param& p : ps) {
      if (p.Type.empty()) p.Type = "string";
    }
    return arrayJson(ps);
  };
  // The lines are shown only if they read back to the same parameters. A default of "a|b" would
  // return as default "a" with option "b", so such a list is shown as JSON.
  const std::string lines = formatParamsSpec(params);
  auto back = parseParamsSpec(lines);
  if (back && normal(*back) == normal(params)) return lines;
  return json::DumpIndent(arrayJson(params));
}

// A rule x with the pattern "a|b" becomes "x | regex | a|b", which reads back as pattern "a" with
// type "b". The lists differ, so the form shows JSON, which parseExtractSpec accepts as well.
std::string extractTextOf(const std::vector<cmdrun::ExtractRule>& rules) {
  const std::string lines = formatExtractSpec(rules);
  auto back = parseExtractSpec(lines);
  if (back && arrayJson(*back) == arrayJson(rules)) return lines;
  return json::DumpIndent(arrayJson(rules));
}

// Builds the spec without changing the form or the store and returns the first problem found. test
// only lifts the check for an id already in use, since testing does not save the spec.
Result<cmdrun::Spec> formCommandSpec(app& a, bool test) {
  const cmdFormState& fm = a.cmdForm;
  std::string name = text::Trimmed(fm.name);
  if (name.empty()) name = tr("命令任务");
  // The id is fixed while editing. A new command without one gets it from its name and the clock
  // in seconds.
  std::string id = !fm.editing.empty() ? fm.editing : text::Trimmed(fm.id);
  if (id.empty()) id = slugOf(name, a.clock.NowMs() / 1000);
  if (!feed::ValidID(id)) return Error(tr("id 只能用小写字母、数字和连字符，2 到 40 个字符"));
  std::optional<cmdrun::Spec> stored = a.store->Command(id);
  if (fm.editing.empty() && !test && stored) return Error(tr("已经有 id 为 ") + id + tr(" 的命令了"));
  std::string shell;
  if (fm.shellIdx >= 0 && fm.shellIdx < int64_t(std::size(cmdShells))) shell = cmdShells[fm.shellIdx];
  else shell = text::TrimSpace(fm.customShell).empty() ? "sh" : fm.customShell;
  auto params = parseParamsSpec(fm.paramsText);
  if (!params) return params.error();
  auto rules = parseExtractSpec(fm.extractText);
  if (!rules) return rules.error();
  // An index outside the list means the interval is not among the choices, and keptEvery carries
  // it through unchanged.
  const int64_t every = fm.everyIdx >= 0 && fm.everyIdx < int64_t(std::size(cmdEveryChoices))
                            ? cmdEveryChoices[fm.everyIdx]
                            : fm.keptEvery;
  const bool editingStored = !fm.editing.empty() && stored;
  int64_t timeout = defaultTimeout;
  // A blank field means 15 seconds, even if 30 was stored, unless the edited command has a stored
  // timeout of zero or less.
  if (const std::string t = text::Trimmed(fm.timeoutText); !t.empty()) {
    auto n = decimal(t);
    if (!n || *n < 1 || *n > maxTimeout) return Error(trCount("超时需在 1 到 %d 秒之间", maxTimeout));
    timeout = *n;
  } else if (editingStored && stored->Timeout <= 0) {
    timeout = stored->Timeout;  // the runner's default, kept as stored
  }

  // Starting from the stored spec keeps what the form does not set, such as a valid MaxHistory.
  cmdrun::Spec spec = editingStored ? *stored : cmdrun::Spec{};
  spec.ID = id;
  spec.Name = name;
  spec.Description = text::Trimmed(fm.desc);
  spec.Shell = shell;
  spec.Command = fm.command;
  spec.WorkDir = text::Trimmed(fm.workDir);
  spec.Params = std::move(*params);
  spec.Extract = std::move(*rules);
  spec.Every = every;
  spec.Timeout = timeout;
  if (spec.MaxHistory < 1) spec.MaxHistory = 200;
  // Checked once the other fields are in place, because it judges the edited spec. The && lets an
  // edit lose the flag but never gain it.
  if (id == "net-ping") spec.Builtin = spec.Builtin && cmdrun::IsTrustedBuiltin(spec);
  if (auto ok = spec.Validate(); !ok) return ok.error();
  return spec;
}

namespace {

// What the form holds, to tell when a message about it has gone stale.
std::string formInputs(const cmdFormState& fm) {
  // The separator keeps neighbouring fields apart, so "ab", "c" and "a", "bc" do not look alike.
  // The list holds the inputs cmdAddForm draws; one added there belongs here too, or changing it
  // would not clear the note.
  return text::Join({fm.name, fm.id, fm.desc, std::to_string(fm.shellIdx), fm.command, fm.paramsText, fm.extractText,
                     std::to_string(fm.everyIdx), fm.timeoutText},
                    "\x1f");
}

// A message about what the form holds, shown beside its buttons.
void formNote(cmdFormState& fm, std::string text) {
  fm.note = std::move(text);
  fm.noteAt = "form";
  fm.noteInputs = formInputs(fm);
}

}  // namespace

void seeGoneCommand(app& a) {
  cmdFormState& fm = a.cmdForm;
  if (fm.open && !fm.editing.empty()) fm.rec.see(a.store->Command(fm.editing).has_value());
}

// With editing and id blank, the text is saved as a new command whose id comes from its name. If
// that fails, the text stays in the form.
void saveCommandAsNew(app& a) {
  cmdFormState& fm = a.cmdForm;
  fm.editing.clear();
  fm.id.clear();
  fm.rec = {};
  saveCommandForm(a);
}

// Clears the fields but carries over what does not depend on them, such as run parameters,
// selections and history. testing is not carried over, so openNewCommandForm saves it first.
void resetCommandForm(app& a) {
  cmdFormState& fm = a.cmdForm;
  cmdFormState fresh;
  // A message about the form goes with it.
  if (fm.noteAt != "form") {
    fresh.note = std::move(fm.note);
    fresh.noteAt = std::move(fm.noteAt);
    fresh.noteDeleted = std::move(fm.noteDeleted);
  }
  fresh.runParams = std::move(fm.runParams);
  fresh.selectIdx = std::move(fm.selectIdx);
  fresh.expandedHist = std::move(fm.expandedHist);
  fresh.expandedRaw = std::move(fm.expandedRaw);
  fresh.history = std::move(fm.history);
  // Assigned in place, so references to a.cmdForm held by callers stay valid and see the blank
  // form.
  fm = std::move(fresh);
}

void openNewCommandForm(app& a) {
  const bool testing = a.cmdForm.testing;  // a test under way still answers
  resetCommandForm(a);
  a.cmdForm.open = true;
  a.cmdForm.timeoutText = "15";
  a.cmdForm.testing = testing;
}

void saveCommandForm(app& a) {
  cmdFormState& fm = a.cmdForm;
  const bool editing = !fm.editing.empty();
  // Gone (deleted, or stored anew elsewhere): the form says so and keeps its text.
  if (editing && !fm.rec.holds(a.store->Command(fm.editing))) return;
  auto spec = formCommandSpec(a, false);
  if (!spec) {
    formNote(fm, spec.error().Message());
    return;
  }
  // Another process may have deleted it since this store last read the file.
  const cmdrun::Spec* was = editing && fm.rec.base ? &*fm.rec.base : nullptr;
  if (auto saved = a.store->SaveCommand(*spec, editing ? store::Add::No : store::Add::Yes, was); !saved) {
    // The command vanished between the check above and the write. Marking it gone lets cmdAddForm
    // offer to save the text as new.
    if (Is(saved.error(), store::ErrGone)) {
      fm.rec.gone = true;
      return;
    }
    formNote(fm, saved.error().Message());
    return;
  }
  fm.runParams.erase(spec->ID);
  fm.selectIdx.erase(spec->ID);
  resetCommandForm(a);
  // Set after the reset and tied to the command's card, so a later reset of the form leaves it
  // standing.
  fm.note = tr("已保存命令 ") + spec->Name + " (" + spec->ID + ")";
  fm.noteAt = "card:" + spec->ID;
  refreshCommandConsumers(a, spec->ID);
}

void testCommandForm(app& a) {
  cmdFormState& fm = a.cmdForm;
  auto spec = formCommandSpec(a, true);
  if (!spec) {
    formNote(fm, spec.error().Message());
    return;
  }
  if (fm.testing) return;
  fm.testing = true;
  // The job runs on its own copy of the spec and leaves the form alone, so editing can go on; only
  // the completion writes to it.
  a.background([runner = a.cmdRunner.get(), spec = *spec](const Context& ctx) { return runner->Test(ctx, spec, {}); },
               [&a](Result<cmdrun::Record> r) {
                 cmdFormState& fm = a.cmdForm;
                 fm.testing = false;
                 // No record came back, so an earlier test result stays. A record with OK false
                 // takes the path below, and its output is still shown.
                 if (!r) {
                   formNote(fm, trErr(r.error()));
                   return;
                 }
                 formNote(fm, r->OK ? format(tr("测试完成（%d ms）"), r->DurationMs) : tr("测试返回错误：") + r->Error);
                 fm.testResult = std::move(*r);
               });
}

void editCommand(app& a, const cmdrun::Spec& spec) {
  resetCommandForm(a);
  cmdFormState& fm = a.cmdForm;
  fm.note.clear();
  fm.noteAt.clear();
  fm.open = true;
  fm.editing = fm.id = spec.ID;
  // saveCommandForm later hands this copy to the store as the state the edit began from.
  fm.rec.open(a.store->Command(spec.ID).value_or(spec));
  fm.name = spec.Name;
  fm.desc = spec.Description;
  fm.workDir = spec.WorkDir;
  fm.command = spec.Command;
  fm.paramsText = paramsTextOf(spec.Params);
  fm.extractText = extractTextOf(spec.Extract);
  // Zero or less shows as blank, which formCommandSpec turns back into the stored value; 300 shows
  // as 120, the most it accepts.
  fm.timeoutText = spec.Timeout <= 0 ? "" : std::to_string(std::min(spec.Timeout, maxTimeout));
  const std::string shell = spec.Shell.empty() ? "sh" : spec.Shell;
  fm.shellIdx = int64_t(std::size(cmdShells));  // none: customShell is used
  for (size_t i = 0; i < std::size(cmdShells); i++) {
    if (text::EqualFold(cmdShells[i], shell)) {
      fm.shellIdx = int64_t(i);
      break;
    }
  }
  if (fm.shellIdx == int64_t(std::size(cmdShells))) fm.customShell = spec.Shell;
  fm.everyIdx = -1;  // an unlisted interval selects none and is kept
  fm.keptEvery = spec.Every;
  for (size_t i = 0; i < std::size(cmdEveryChoices); i++) {
    if (cmdEveryChoices[i] == spec.Every) fm.everyIdx = int64_t(i);
  }
}

void deleteCommand(app& a, const std::string& id) {
  cmdFormState& fm = a.cmdForm;
  if (auto r = a.store->DeleteCommand(id); !r) {
    fm.note = r.error().Message();
    fm.noteAt = "card:" + id;
    return;
  }
  (void)a.cmdHistory->Clear(id);
  // Text being written for another command is kept.
  if (fm.editing == id) resetCommandForm(a);
  fm.note = tr("已删除命令 ") + id;
  fm.noteAt.clear();
  fm.noteDeleted = id;
  refreshCommandConsumers(a, id);
}

void cmdAddForm(ui::Frame& f, app& a, bool compact) {
  cmdFormState& fm = a.cmdForm;
  const palette p = pal(f);
  const float w = compact ? 300 : 400;
  const bool editing = !fm.editing.empty();
  sectionTitle(f, editing ? tr("编辑命令任务") : tr("新建命令任务"));
  skinCard card(f, {.key = "cmd-form", .padding = 18, .gap = 14});
  bool submit = false;  // Return in a field saves, as the button does
  if (fm.rec.gone && goneRecordNote(f, "cmd-gone", fm.editing).saveAsNew) saveCommandAsNew(a);
  field(f, tr("名称"), "", [&] { inputOf(f, w, [&] {
    // The field stands left of || so that it is drawn in each case; the other way round, a submit
    // already set would skip it.
    submit = textField(f, "name", fm.name, tr("例如 数据库活动进度")).submitted || submit;
  }); });
  if (editing) {
    field(f, "id", tr("id 创建后不能改，脚本或 .bar 组件用它引用命令"),
          [&] { ui::Text(f, fm.editing, {.size = f.Theme().sizeSmall, .family = "monospace"}); });
  } else {
    field(f, "id", tr("可选，留空自动生成；小写字母、数字和连字符"),
          [&] { inputOf(f, w, [&] { submit = textField(f, "id", fm.id, "db-activity").submitted || submit; }); });
  }
  field(f, tr("说明（可选）"), "", [&] { inputOf(f, w, [&] {
    submit = textField(f, "desc", fm.desc, tr("例如 查询活跃连接与事务进度")).submitted || submit;
  }); });
  field(f, tr("执行方式"), tr("macOS/Linux Shell、PowerShell (pwsh)、PSH 或直接 exec"), [&] {
    std::vector<std::string> shells(std::begin(cmdShells), std::end(cmdShells));
    segmented(f, "shell", fm.shellIdx, shells).el.AlignSelf(ui::Align::Start);
  });
  field(f, tr("命令 / 脚本"), tr("参数会通过环境变量 VF_PARAM_<KEY> 安全传入，禁止直接拼接未校验变量"),
        [&] { textArea(f, "command", fm.command, "printf '{\"status\":\"ok\",\"progress\":85}'", 5); });
  field(f, tr("参数定义（可选）"), tr("每行一个：key | 标签 | string/select/number/password | 默认值 | 选项1,选项2"),
        [&] {
          textArea(f, "params", fm.paramsText,
                   tr("host | 目标主机 | string | 1.1.1.1\ncount | 发包数 | select | 3 | 1,3,5"), 3);
        });
  field(f, tr("字段提取规则（可选）"), tr("每行一个：字段名 | json/regex/line/raw | 规则 | string/number/bool"), [&] {
    textArea(f, "extract", fm.extractText, "status | json | status | string\navgMs | regex | avg=([0-9.]+) | number", 3);
  });
  {
    ui::Row choices(f, {.gap = 20, .wrap = true});
    choices.CrossGap(14);
    field(f, tr("定时触发"), "", [&] { segmented(f, "every", fm.everyIdx, trAll(cmdEveryLabels)).el.AlignSelf(ui::Align::Start); });
    field(f, tr("超时（秒）"), "", [&] { inputOf(f, 96, [&] {
      submit = textField(f, "timeout", fm.timeoutText, "15").submitted || submit;
    }); });
  }
  {
    ui::Row actions(f, {.gap = 8, .wrap = true});
    actions.CrossGap(8);
    if (primaryBtn(f, "save", tr("保存")).clicked || submit) saveCommandForm(a);
    if (btn(f, "test", fm.testing ? tr("测试中…") : tr("测试运行")).clicked && !fm.testing) testCommandForm(a);
    if (btn(f, "cancel", tr("取消")).clicked) resetCommandForm(a);
  }
  // Compared on each draw, so a note on the form goes once an input changes, while notes tied to a
  // card are not touched.
  if (fm.noteAt == "form" && fm.noteInputs != formInputs(fm)) {
    fm.note.clear();  // it spoke of inputs that are no longer there
    fm.noteAt.clear();
  }
  noteHere(f, fm.note, fm.noteAt, "form");
  if (fm.testResult) {
    // A copy, because cmdTestPreview gets the whole app and could replace the stored result while
    // drawing from it.
    const cmdrun::Record rec = *fm.testResult;
    cmdTestPreview(f, a, rec);
  }
  ui::Text(f, tr("「测试运行」只执行一次并展示提取字段和原始输出，不会保存或写入历史。"),
           {.size = f.Theme().sizeSmall, .color = p.muted});
}

}  // namespace vf

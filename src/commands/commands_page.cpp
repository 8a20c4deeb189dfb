/*
 * Draws the command tasks page anew each frame from the stored tasks and the state in cmdForm.
 * commandsPage lists the tasks through cmdCard, which shows parameter inputs, the latest run and,
 * on request, raw output and older runs. Both the cards and the test preview pass a record through
 * renderCommandExtracted, which resolves its display style and draws each visible field. Clicks
 * are handled while drawing, so code that clears or deletes data either returns at once or waits
 * until the frame is over. History is read in the background and appears once cmdForm has it.
 */
#include "commands/commands_page.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/refresh_controls.h"
#include "commands/command_form.h"
#include "commands/commands.h"
#include "feeds/feeds_page.h"
#include "internal/barui/barui.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/cmdrun/runner.h"
#include "internal/cmdrun/style.h"
#include "internal/colortheme/colortheme.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"

namespace vf {

namespace {

// Matches the 20 runs reloadCommandHistory asks for; raising this number alone shows no more rows.
constexpr int histRows = 20;

// The plain form of a value: numbers shortest, booleans as words, text as it is.
std::string plainValue(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_float()) return format("%v", v.get<double>());
  if (v.is_null()) return "<nil>";
  return json::Dump(v);
}

// A status-dot animation, painted every frame by the component renderer's painter.
void dotAnimation(ui::Frame& f, const cmdrun::ResolvedFieldStyle& fs, ui::Color c) {
  const int count = int(fs.DotCount);
  const float size = float(fs.DotSize), speed = float(fs.Speed);
  // The box is measured first so that the layout reserves the room the painter will fill. The
  // painter holds copies of all it needs, since the style passed in may be a temporary, as in the
  // matrix variant.
  const ui::Size box = barui::DotAnimationBoxSize(fs.Animation, count, size);
  ui::Canvas(f, {.width = box.w, .height = box.h, .shrink = 0}, [=, name = fs.Animation](ui::Painter& pt, ui::Rect r) {
    barui::PaintDotAnimation(pt, name, count, true, r, size, speed, c);
  });
}

// T and A come from the same colour role and differ only in their fallback: T falls back to the
// text colour, A to the accent. Badges and bars use A so they stand out even without a colour;
// plain values use T so they read as ordinary text. An unknown variant is drawn as a plain value.
void fieldValue(ui::Frame& f, const palette& p, const cmdrun::ResolvedFieldStyle& fs, ui::Color T, ui::Color A) {
  const bool anim = !fs.Animation.empty() && fs.Animation != "none";
  const std::string& v = fs.FormattedValue;
  if (fs.Variant == "badge") {
    ui::Row pill(f, {.padding = {4, 10}, .gap = 6, .align = ui::Align::Center, .background = A.Alpha(0.14f),
                     .radius = 999});
    if (anim) dotAnimation(f, fs, A);
    ui::Text(f, v, {.size = 14, .weight = 700, .color = A, .tabular = true, .noWrap = true});
  } else if (fs.Variant == "matrix") {
    ui::Row row(f, {.gap = 8, .align = ui::Align::Center});
    // The style is const and may name another animation or none, so a copy is forced to "matrix".
    // The dots take the accent when no colour is set, while the value beside them stays in the
    // text colour.
    cmdrun::ResolvedFieldStyle m = fs;
    m.Animation = "matrix";
    dotAnimation(f, m, A);
    ui::Text(f, v, {.size = 18, .weight = 700, .color = fs.Color.empty() ? T : A, .tabular = true, .noWrap = true});
  } else if (fs.Variant == "bar") {
    ui::Column col(f, {.gap = 4});
    ui::Text(f, v, {.size = 18, .weight = 700, .color = A, .tabular = true, .noWrap = true});
    ui::Stack track(f, {.width = 92, .height = 5, .background = p.chip, .radius = 2.5f, .clip = true});
    // The fraction is clamped so the fill cannot leave the 92-wide track: 0.25 fills 23, and 1.4
    // fills 92.
    ui::Box(f, {.width = float(92 * std::clamp(fs.FillFrac, 0.0, 1.0)), .height = 5, .background = A,
                .radius = 2.5f});
  } else {
    ui::Row row(f, {.gap = 6, .align = ui::Align::Center});
    if (anim) dotAnimation(f, fs, A);
    ui::Text(f, v, {.size = 18, .weight = 700, .color = T, .tabular = true, .noWrap = true});
  }
}

}  // namespace

// Joins both streams, marking stderr only when stdout also has text; stderr alone is returned
// without a heading. The limit counts bytes and the closing mark is added on top of it. With
// maxBytes 4, "ab中d" has its cut inside the three-byte character, so it moves back to 2 and gives
// "ab" plus the mark.
std::string rawOutputText(const cmdrun::Record& rec, size_t maxBytes) {
  std::string t = rec.Stdout;
  if (!rec.Stdout.empty() && !rec.Stderr.empty()) t += "\n[stderr]\n" + rec.Stderr;
  else if (rec.Stdout.empty()) t = rec.Stderr;
  if (t.empty()) return tr("（无输出）");
  if (t.size() <= maxBytes) return t;
  // Back off continuation bytes so no character is split.
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) cut--;
  return t.substr(0, cut) + "\n…";
}

// Names are matched after trimming and lowering, so " OK " equals "ok". In this palette p.down is
// the colour of success and p.up that of failure, which is why "down" stands with "green" and "up"
// with "red"; swapping them would turn good results into bad ones on screen.
ui::Color cmdResolveColor(std::string_view role, const palette& p, ui::Color fallback) {
  const std::string r = text::ToLower(text::TrimSpace(role));
  if (r.empty()) return fallback;
  if (r == "ok" || r == "green" || r == "success" || r == "down") return p.down;
  if (r == "up" || r == "red" || r == "error" || r == "danger") return p.up;
  if (r == "warn" || r == "amber" || r == "yellow" || r == "warning") return p.warn;
  if (r == "blue" || r == "accent" || r == "primary") return p.accent;
  if (r == "muted" || r == "neutral" || r == "secondary") return p.muted;
  if (r == "text" || r == "foreground") return p.text;
  if (r == "cyan") return barui::ThemeFor(p.dark, false).Cyan;
  if (r == "purple") return barui::ThemeFor(p.dark, false).Purple;
  // For any other name the fallback also selects the role handed on: a fallback equal to p.text
  // asks for the text role, any other for the accent role.
  return parseColorRole(role, fallback == p.text ? colortheme::RoleText : colortheme::RoleAccent, p, fallback);
}

// An animation outranks the variant: first the style's own, then, if that is empty, the one set on
// its primary field. An animation outside the table, such as "none", falls through to the variant,
// which is shown untranslated; an empty or "default" variant gives no label, and cmdCard then
// leaves the chip out.
std::string cmdDisplaySummaryLabel(const cmdrun::DisplayStyle* style) {
  if (!style) return "";
  std::string anim = style->Animation;
  if (anim.empty() && !style->PrimaryField.empty() && style->Fields) {
    if (auto it = style->Fields->find(style->PrimaryField); it != style->Fields->end()) anim = it->second.Animation;
  }
  static const std::pair<const char*, const char*> names[] = {
      {"dots", "多点波浪"}, {"wave", "流光波"},   {"blink", "心跳闪烁"}, {"orbit", "轨道点"},
      {"pulse", "点状脉冲"}, {"matrix", "点阵流光"}, {"ripple", "雷达波纹"}};
  for (const auto& [k, zh] : names) {
    if (anim == k) return tr(zh);
  }
  if (style->Variant.empty() || style->Variant == "default") return "";
  return style->Variant;
}

std::string cmdTriggerText(std::string_view t) {
  if (t == "bar") return tr("菜单栏");
  if (t == "mcp") return "MCP";
  if (t == "test") return tr("测试");
  if (t == "script") return tr("脚本组件");
  if (t == "schedule") return tr("定时");
  // Catches "manual" and every trigger not listed above.
  return tr("手动");
}

// The map iterates in key order, so the text is the same however the parameters were entered: b=2
// and a=1 give "a=1 b=2".
std::string formatParamSummary(const std::map<std::string, std::string>& params) {
  std::vector<std::string> parts;
  for (const auto& [k, v] : params) parts.push_back(k + "=" + v);
  return text::Join(parts, " ");
}

std::string formatExtractedInline(const std::map<std::string, Json>& extracted) {
  std::vector<std::string> parts;
  for (const auto& [k, v] : extracted) parts.push_back(k + "=" + plainValue(v));
  return text::Join(parts, " · ");
}

void cmdRawOutputBlock(ui::Frame& f, const palette& p, const cmdrun::Record& rec) {
  ui::Column box(f, {.key = "raw", .fillWidth = true, .padding = 10, .background = p.chip, .radius = 8});
  ui::Text(f, rawOutputText(rec), {.size = f.Theme().sizeCaption, .color = p.text, .family = "monospace"});
}

// spec may be null, and a task may have no style; the record is then resolved with no style at
// all. Fields appear in the order the resolver gives, and a name without a resolved entry or one
// marked hidden is skipped.
void renderCommandExtracted(ui::Frame& f, const palette& p, const cmdrun::Spec* spec, const cmdrun::Record& rec) {
  const cmdrun::DisplayStyle* style = spec && spec->Display ? &*spec->Display : nullptr;
  const cmdrun::ResolvedCommand rc = cmdrun::ResolveRecord(style, rec);
  // Leaves before the row is opened, so no empty row takes up space in the card.
  if (rc.Order.empty()) return;
  ui::Row row(f, {.key = "fields", .gap = 18, .align = ui::Align::End, .wrap = true});
  row.CrossGap(10);
  for (const std::string& name : rc.Order) {
    auto it = rc.Fields.find(name);
    if (it == rc.Fields.end() || it->second.Hidden) continue;
    const cmdrun::ResolvedFieldStyle& fs = it->second;
    const ui::Color T = cmdResolveColor(fs.Color, p, p.text);
    const ui::Color A = cmdResolveColor(fs.Color, p, p.accent);
    ui::Column cell(f, {.key = name, .gap = 3});
    {
      ui::Row head(f, {.gap = 5, .align = ui::Align::Center});
      ui::Text(f, fs.Label.empty() ? fs.Field : tr(fs.Label),
               {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
      if (!fs.StatusLabel.empty()) chip(f, tr(fs.StatusLabel), A, A.Alpha(0.14f));
    }
    fieldValue(f, p, fs, T, A);
  }
}

namespace {

// The error of a failed run as its line shows it: empty when it only repeats
// the exit status that the run's chip already shows (in the shell's English).
std::string errorLine(const cmdrun::Record& rec) {
  // With exit code 2, the error "exit status 2" is dropped, while any longer or different text is
  // kept.
  if (rec.OK || rec.Error == format("exit status %d", rec.ExitCode)) return "";
  return rec.Error;
}

}  // namespace

void cmdTestPreview(ui::Frame& f, app& a, const cmdrun::Record& rec) {
  cmdFormState& fm = a.cmdForm;
  const palette p = pal(f);
  skinCard card(f, {.key = "cmd-test", .padding = 14, .gap = 8});
  {
    ui::Row head(f, {.gap = 8, .align = ui::Align::Center});
    ui::Text(f, tr("测试运行结果"), {.size = f.Theme().sizeBody, .weight = 700});
    const ui::Color c = rec.OK ? p.down : p.up;
    chip(f, format("exit %d · %d ms", rec.ExitCode, rec.DurationMs), c, c.Alpha(0.14f));
    ui::Spacer(f);
    if (btn(f, "close", tr("关闭")).clicked) {
      // This destroys the stored test result, so the record drawn here must not be a reference
      // into it; commandsPage passes a copy.
      fm.testResult.reset();
      return;
    }
  }
  if (!rec.Extracted.empty()) {
    // A test of the form's content may carry no stored task's id, so the id being edited stands in
    // to find a display style. If that is not stored either, the fields are drawn without a style.
    // The style is the saved one, not what the form currently holds.
    const std::string id = rec.CommandID.empty() || rec.CommandID == "inline-test" ? fm.editing : rec.CommandID;
    std::optional<cmdrun::Spec> spec = a.store->Command(id);
    renderCommandExtracted(f, p, spec ? &*spec : nullptr, rec);
    ui::Text(f, tr("提取字段："), {.size = f.Theme().sizeCaption, .color = p.muted});
    Json m = Json::object();
    for (const auto& [k, v] : rec.Extracted) m[k] = v;
    ui::Text(f, json::DumpIndent(m), {.size = f.Theme().sizeCaption, .family = "monospace"});
  }
  if (const std::string e = errorLine(rec); !e.empty()) ui::Text(f, e, {.size = f.Theme().sizeSmall, .color = p.up});
  cmdRawOutputBlock(f, p, rec);
}

void cmdCard(ui::Frame& f, app& a, bool compact, const cmdrun::Spec& spec) {
  cmdFormState& fm = a.cmdForm;
  const palette p = pal(f);
  const std::string& id = spec.ID;
  const bool busy = commandBusy(a, id);
  skinCard card(f, {.key = "cmd-card:" + id, .padding = 16, .gap = 10});
  {
    // Defined once and called from one of two places: inside the heading row on wide cards, below
    // it on compact ones.
    auto actions = [&] {
      ui::Row row(f, {.key = "actions", .gap = 8, .align = ui::Align::Center});
      // Uses the key that runCommandInBackground begins and finishes, so the icon follows manual
      // runs; scheduled runs do not touch that key.
      refreshIconButton(f, a, "cmd-stat:" + id, "cmd:" + id, tr("执行状态"), false, 26, 14,
                        {.hover = p.hover, .idle = p.muted, .running = p.accent, .success = p.down, .failure = p.up},
                        nullptr);
      if (primaryBtn(f, "run", busy ? tr("执行中…") : tr("立即执行")).clicked && !busy)
        runCommandInBackground(a, collectCardRunParams(a, spec), "manual", spec);
      if (btn(f, "edit", tr("编辑")).clicked) editCommand(a, spec);
      if (!spec.Builtin) {
        // Deletion waits until the frame is over because the rest of this card still draws from
        // the task. The closure holds its own copy of the id for the same reason.
        if (confirmBtn(f, "delete", tr("删除"), tr("确认删除")).step == confirmStep::confirmed)
          f.AfterFrame([&a, id](ui::Frame&) { deleteCommand(a, id); });
      }
    };
    {
      // the buttons go under the names when both do not fit on one line
      ui::Row head(f, {.gap = 10, .align = ui::Align::Center, .wrap = true});
      head.CrossGap(10);
      iconBadge(f, id == "net-ping" ? "activity" : "terminal", 34, p.accent);
      {
        ui::Column names(f, {.minWidth = 0, .grow = 1, .shrink = 1, .basis = 200, .gap = 2});
        {
          ui::Row chips(f, {.gap = 6, .align = ui::Align::Center, .wrap = true});
          chips.CrossGap(4);
          ui::Text(f, tr(spec.Name), {.size = f.Theme().sizeBody, .weight = 700});
          if (spec.Builtin) chip(f, tr("内置"), p.muted, p.chip);
          chip(f, spec.Shell, p.accent, p.accentSoft);
          const std::string style = cmdDisplaySummaryLabel(spec.Display ? &*spec.Display : nullptr);
          if (!style.empty()) chip(f, tr("样式：") + style, p.accent, p.accentSoft);
          // Intervals below 10 count as manual: 0 and 5 both show the manual chip, 10 is the first
          // to show an interval.
          chip(f, spec.Every < 10 ? tr("仅手动") : tr("每 ") + everyText(spec.Every), p.muted, p.chip);
        }
        std::string line = "id " + id;
        if (!spec.Description.empty()) line += " · " + tr(spec.Description);
        ui::Text(f, line, {.size = f.Theme().sizeCaption, .color = p.muted});
      }
      // Narrow cards put the buttons on a line of their own.
      if (!compact) actions();
    }
    if (compact) actions();
  }
  if (!spec.Params.empty()) {
    ui::Row params(f, {.key = "params", .gap = 10, .align = ui::Align::End, .wrap = true});
    params.CrossGap(8);
    const float w = compact ? 140 : 180;
    for (const cmdrun::Param& prm : spec.Params) {
      // The parameter's key names both this column and its cell in cmdForm, so keys must differ
      // within a task; two equal ones would share one value.
      ui::Column col(f, {.key = prm.Key, .width = isChoiceParam(prm) ? ui::Auto : w, .gap = 3});
      ui::Text(f, prm.Label.empty() ? prm.Key : tr(prm.Label), {.size = f.Theme().sizeCaption, .color = p.muted});
      if (isChoiceParam(prm)) {
        // The control edits the shared cell itself, and collectCardRunParams reads the same cell
        // when the run button is pressed, so no separate step hands the choice over.
        std::shared_ptr<int64_t> idx = cmdSelectIdxPtr(a, id, prm);
        segmented(f, "v", *idx, prm.Options);
      } else if (prm.Type == "password") {
        std::shared_ptr<std::string> cell = cmdRunParamPtr(a, id, prm);
        passwordInput(f, "v", *cell, prm.Placeholder);
      } else {
        std::shared_ptr<std::string> cell = cmdRunParamPtr(a, id, prm);
        textInput(f, "v", *cell, prm.Placeholder);
      }
    }
  }
  // noteAt decides where the one shared note appears: "card:" plus the id puts it on this card, an
  // empty place puts it below the list.
  noteHere(f, fm.note, fm.noteAt, "card:" + id);
  auto h = fm.history.find(id);
  if (h == fm.history.end()) {
    // The reload adds an empty entry before it returns, so the second lookup succeeds and h can be
    // dereferenced below. The runs themselves arrive later.
    reloadCommandHistory(a, id);
    h = fm.history.find(id);
  }
  const cmdHistoryView& runs = h->second;
  // An entry still waiting for its first read is empty as well and shows the same hint until the
  // reload fills it.
  if (runs.recent.empty()) {
    hint(f, tr("还没有执行记录"));
    return;
  }
  // Copied so that the rest of the card draws from one record even if the history entry is
  // replaced.
  const cmdrun::Record rec = runs.recent.front();
  const int64_t count = runs.count;
  {
    ui::Row run(f, {.key = "latest", .gap = 8, .align = ui::Align::Center, .wrap = true});
    run.CrossGap(4);
    const ui::Color c = rec.OK ? p.down : p.up;
    chip(f, rec.OK ? format(tr("成功 · %d ms"), rec.DurationMs)
                   : format(tr("失败（exit %d）· %d ms"), rec.ExitCode, rec.DurationMs),
         c, c.Alpha(0.13f));
    chip(f, cmdTriggerText(rec.Trigger), p.muted, p.chip);
    ui::Text(f, fmtTime(rec.T), {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
    if (!rec.Params.empty())
      ui::Text(f, formatParamSummary(rec.Params),
               {.size = f.Theme().sizeCaption, .color = p.faint, .family = "monospace"});
  }
  if (!rec.Extracted.empty()) renderCommandExtracted(f, p, &spec, rec);
  if (const std::string e = errorLine(rec); !e.empty()) ui::Text(f, e, {.size = f.Theme().sizeSmall, .color = p.up});
  // A task seen for the first time gets false, so both sections start closed. These are references
  // into cmdForm: a click below flips the stored flag, and the section opens or closes in the same
  // frame.
  bool& rawOpen = fm.expandedRaw[id];
  bool& histOpen = fm.expandedHist[id];
  {
    ui::Row buttons(f, {.key = "more", .gap = 8, .align = ui::Align::Center, .wrap = true});
    buttons.CrossGap(6);
    if (btn(f, "raw", rawOpen ? tr("收起输出") : tr("原始输出")).clicked) rawOpen = !rawOpen;
    // The number is the count of all stored runs, while the list holds at most 20, so 57 can stand
    // above 20 rows.
    if (btn(f, "hist", histOpen ? tr("收起历史") : format(tr("历史记录 (%d)"), count)).clicked) histOpen = !histOpen;
    // With no runs counted the button is not drawn at all. If clearing fails, the error becomes
    // the card's note and the card goes on drawing the runs it has.
    if (count > 0 && btn(f, "clear", tr("清空历史")).clicked) {
      fm.noteAt = "card:" + id;
      if (auto r = a.cmdHistory->Clear(id); !r) {
        fm.note = r.error().Message();
      } else {
        fm.note = tr("已清空历史记录");
        // Scripts and menu bar components read the same history, so they need refreshing too, not
        // just this card.
        refreshCommandConsumers(a, id);
        return;  // what this frame drew from is gone
      }
    }
  }
  if (rawOpen) cmdRawOutputBlock(f, p, rec);
  if (!histOpen) return;
  const std::vector<cmdrun::Record> recent = runs.recent;
  ui::Column hist(f, {.key = "history", .fillWidth = true, .padding = 8, .gap = 4, .background = p.chip, .radius = 8});
  if (recent.empty()) {
    hint(f, tr("暂无历史记录"));
    return;
  }
  const float cap = f.Theme().sizeCaption;
  for (size_t i = 0; i < recent.size() && i < size_t(histRows); i++) {
    const cmdrun::Record& r = recent[i];
    ui::Row row(f, {.key = "hist-" + id + "-" + std::to_string(i), .gap = 8, .align = ui::Align::Center});
    ui::Text(f, fmtTime(r.T), {.size = cap, .color = p.muted, .family = "monospace", .noWrap = true});
    ui::Text(f, r.OK ? std::string("OK") : format("ERR(%d)", r.ExitCode),
             {.size = cap, .weight = 600, .color = r.OK ? p.down : p.up, .noWrap = true});
    ui::Text(f, format("%dms", r.DurationMs), {.size = cap, .color = p.muted, .tabular = true, .noWrap = true});
    ui::Text(f, cmdTriggerText(r.Trigger), {.size = cap, .color = p.muted, .noWrap = true});
    // Extracted values win over the error text, so a failed run that still yielded fields shows
    // those; its failure remains visible in the ERR column.
    const std::string summary = !r.Extracted.empty() ? formatExtractedInline(r.Extracted) : errorLine(r);
    // Takes whatever width the fixed columns leave and may shrink to nothing, so a long summary
    // does not push the row wider than the card.
    ui::Text(f, summary, {.size = cap, .color = p.text, .singleLine = true}).MinWidth(0).Grow(1).Shrink(1);
  }
}

void commandsPage(ui::Frame& f, app& a, bool compact) {
  cmdFormState& fm = a.cmdForm;
  const palette p = pal(f);
  pageIn(f, compact, false, [&] {
    // The desktop top bar has its own back button.
    pageHead(f, compact ? &a.mainWindow.router : nullptr, tr("命令任务"), tr("执行 macOS / Linux Shell 或 PSH 命令，提取字段、定时追踪并保存历史记录"),
             nullptr, f.Theme().sizePageTitle);
    hint(f, tr("配置有参或无参命令行任务，支持在页面、菜单栏组件和脚本卡片中按需触发或定时运行，并保留历史记录。"));
    if (caps::Platform() == "mobile")
      chip(f, tr("本机命令执行仅支持桌面端"), p.warn, p.warn.Alpha(0.14f)).AlignSelf(ui::Align::Start);
    if (a.set.Offline)
      wrappingChip(f, tr("现在是离线模式，定时命令不会自动执行"), p.warn, p.warn.Alpha(0.14f));
    {
      skinCard perm(f, {.key = "perm", .padding = 14, .gap = 6});
      ui::Row row(f, {.gap = 10, .align = ui::Align::Center});
      {
        ui::Column text(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 2});
        ui::Text(f, tr("允许执行自定义本机命令"), {.size = f.Theme().sizeBody, .weight = 600});
        ui::Text(f, tr("内置网络 Ping 始终可用；自定义 Shell / PSH 命令需开启此开关"),
                 {.size = f.Theme().sizeCaption, .color = p.muted});
      }
      // The switch works on the app's own settings, but allowCommandExec asks the store; saving is
      // what makes the change count for runs.
      if (sw(f, "allow-exec", a.set.AllowExec).el.AccessName(tr("允许执行自定义本机命令")).Clicked())
        a.saveSettings();
    }
    // A run refused while local commands were off says nothing true once they
    // are on, whichever switch turned them on.
    if (a.set.AllowExec && !fm.note.empty() && fm.note.find(trErr(cmdrun::errExecDisabled)) != std::string::npos) {
      // The refusal is looked for inside the note because runCommandInBackground put the task's
      // name in front of it.
      fm.note.clear();
      fm.noteAt.clear();
    }
    // A deletion's note stops being true once the task is stored again.
    if (!fm.noteDeleted.empty() && fm.note == tr("已删除命令 ") + fm.noteDeleted &&
        a.store->Command(fm.noteDeleted))
      fm.note.clear();
    // The list is held for the whole frame, so the references handed to the cards stay valid when
    // a click edits or clears something in between.
    const std::vector<cmdrun::Spec> specs = a.store->Commands();
    if (specs.empty()) {
      skinCard box(f, {.key = "no-commands"});
      empty(f, "terminal", tr("还没有命令任务"), tr("点击下方「+ 新建命令」添加一条 Shell 或 PSH 命令。"));
    }
    {
      ui::Column list(f, {.key = "commands", .gap = 12});
      for (const cmdrun::Spec& s : specs) cmdCard(f, a, compact, s);
    }
    noteHere(f, fm.note, fm.noteAt, "");
    // Beside the form's buttons while the form is open.
    if (fm.testResult && !fm.open) {
      // The copy keeps the preview's record alive when its close button resets testResult.
      const cmdrun::Record rec = *fm.testResult;
      cmdTestPreview(f, a, rec);
    }
    if (fm.open) {
      cmdAddForm(f, a, compact);
    } else {
      ui::Row row(f, {.key = "add-row"});
      if (primaryBtn(f, "add", tr("+ 新建命令")).clicked) openNewCommandForm(a);
    }
  });
}

}  // namespace vf

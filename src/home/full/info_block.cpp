/*
 * Draws the information block, the raw result inspector, the reset controls and the variable row
 * of a component. infoRows, rawJSON and rawSourceLines prepare plain data, and infoBlock and
 * rawInspectorCard lay it out. What lasts between frames sits in the app: the expanded flag, the
 * status line and the id awaiting a reset. Both reset controls pass their confirmation step
 * through resetStep, so they behave alike. Edited variables leave through a.setVar, and only when
 * the value really changed.
 */
#include "home/full/info_block.h"

#include <algorithm>

#include "app/app.h"
#include "app/components.h"
#include "app/spec_view.h"
#include "app/variables.h"
#include "home/full/modes.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/platform/clipboard.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

std::string onOff(bool v) { return v ? tr("是") : tr("否"); }

std::string originText(const store::Script& s, const engine::Meta& m) {
  std::string t = originLabel(originOf(s));
  if (s.ID.starts_with("plugin-")) t += " · " + s.ID;
  if (!m.Version.empty()) t += " · v" + m.Version;
  return t;
}

std::string platformText(const engine::Meta& m) {
  std::string l = platformLabel(specOf(&m));
  return l.empty() ? tr("电脑与手机") : l;
}

// The first four facts are present for every script, even with an empty value such as a missing
// icon. The later ones are added only when the script declares something for them.
std::vector<row> infoRows(app&, const store::Script& s, const engine::Meta& m) {
  std::vector<row> rows;
  const spec::Resolved caps = specOf(&m);
  // Titles are held here in the source language and go through tr in one place, the loop at the
  // end. The values are already in their final form.
  std::vector<std::pair<std::string, std::string>> facts{
      {"来源", originText(s, m)}, {"平台", platformText(m)}, {"图标", m.Icon}, {"首页显示", onOff(s.Home)}};
  if (!caps.Needs.empty()) {
    std::vector<std::string> n;
    for (const std::string& w : caps.Needs) n.push_back(needLabel(w));
    facts.emplace_back("依赖", text::Join(n, "、"));
  }
  if (!m.Dims.empty()) {
    std::vector<std::string> n;
    for (const engine::Dim& d : m.Dims) n.push_back(d.Label);
    facts.emplace_back("可调维度", text::Join(n, "、"));
  }
  if (!m.Sources.empty()) {
    std::vector<std::string> n;
    for (const auto& [name, src] : m.Sources) n.push_back(name);  // byte order
    facts.emplace_back("数据来源", text::Join(n, "、"));
  }
  if (!m.Feeds.empty()) facts.emplace_back("数据源", text::Join(m.Feeds, "、"));
  if (m.NetProbe) {
    // A round count below 1 is shown as 12: Rounds 0 reads as 12 rounds, Rounds 5 as 5.
    facts.emplace_back("网络探测",
                       trCount("%d 轮连通性 + 网站分流", m.NetProbe->Rounds < 1 ? int64_t(12) : m.NetProbe->Rounds));
  }
  for (auto& [title, text] : facts) rows.push_back({.title = tr(title), .note = text});
  // infoBlock finds this row by its title and gives it the reset button, so the title must stay
  // the same in both places.
  rows.push_back({.title = tr("数据"), .note = tr("清空这个脚本取过的数据和历史，下次打开重新取")});
  return rows;
}

void infoBlock(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Meta& m) {
  const palette p = pal(f);
  ui::Column col(f, {.key = "about", .gap = 10});
  {
    ui::Row head(f, {.key = "about-head", .gap = 8, .align = ui::Align::Center});
    label(f, tr("关于"));
    ui::Text(f, originText(s, m) + " · " + platformText(m),
             {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true})
        .MinWidth(0);
    ui::Spacer(f);
    ui::Row link(f, {.key = "about-toggle", .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    ui::Text(f, a.full.aboutOpen ? tr("收起") : tr("展开"),
             {.size = f.Theme().sizeSmall, .color = p.accent, .noWrap = true});
    // The link's text is already drawn when the click flips the flag, but the test below sees the
    // new value. The rows therefore appear or vanish in this frame and the link's wording follows
    // in the next.
    if (link.Clicked()) a.full.aboutOpen = !a.full.aboutOpen;
  }
  if (!a.full.aboutOpen) return;
  // The facts are values in the control column; the last row's note and
  // the reset button are the only note and control.
  std::vector<row> rows;
  // Each row is taken by value, since it is altered and then moved into the list that is drawn.
  for (row r : infoRows(a, s, m)) {
    // Both sides pass through tr, so the match holds in any interface language. A row that fails
    // it gets its note as plain text and no button.
    if (r.title == tr("数据")) {
      // Holds references to the frame, the app and the script, so the control must run before
      // infoBlock returns and must not be stored for later.
      r.control = [&f, &a, &s] { resetButton(f, a, s); };
    } else {
      // The closure takes its own copy of the note, because the note is cleared right below.
      // Without the clearing the fact would be passed on twice, as note and as control.
      r.control = [&f, text = r.note] {
        ui::Text(f, text, {.size = f.Theme().sizeMeta, .color = pal(f).muted, .maxLines = 3}).MinWidth(0);
      };
      r.note.clear();
    }
    rows.push_back(std::move(r));
  }
  group(f, "", compact, rows);
}

// ---- raw inspector ----

std::string rawType(const engine::Result& r) { return baseTypeOf(r); }

// A result without a type gives a dash, otherwise the display name is followed by the type itself
// in brackets.
std::string rawTypeText(const engine::Result& r) {
  const std::string t = rawType(r);
  return t.empty() ? "—" : format("%s (%s)", widgetDisplayName(t), t);
}

std::string rawJSON(const engine::Result& r) {
  // An encoding error must not break the page's drawing, so it becomes an empty string; the
  // inspector then shows an empty box.
  try {
    // shown to a person: "&" reads as itself, not as \u0026
    return json::UnescapeMarkup(json::DumpIndent(r.toJson(), 2));
  } catch (const std::exception&) {
    return "";
  }
}

std::vector<std::string> rawSourceLines(const engine::Meta& m) {
  std::vector<std::string> out;
  for (const auto& [name, src] : m.Sources) {  // the map keeps byte order
    std::string line = format("%s: %s", name, src.URL);
    // Only the main address is spelled out. A source with two fallbacks gets a suffix with the
    // number 2, one without gets none.
    if (!src.Fallbacks.empty()) line += trCount("（+%d 个备选源）", src.Fallbacks.size());
    out.push_back(std::move(line));
  }
  return out;
}

void rawInspectorCard(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Meta& m,
                      const engine::Result& r) {
  const palette p = pal(f);
  // Encoded once per frame and used for both the copy button and the box, so what is copied is
  // what is shown.
  const std::string text = rawJSON(r);
  skinCard card(f, {.key = "raw", .padding = compact ? 14.f : 20.f, .gap = 12});
  {
    ui::Row head(f, {.key = "raw-head", .gap = 10, .align = ui::Align::Center, .wrap = true});
    ui::Text(f, tr("原始数据"), {.size = f.Theme().sizeSection, .weight = 650, .noWrap = true});
    chip(f, rawTypeText(r), p.accent, p.accent.Alpha(0.14f));
    chip(f, r.Stale ? tr("缓存回退") : tr("实时数据"), p.muted, p.chip);
    // A time of zero or less means none was recorded and is not formatted as a date.
    ui::Text(f, tr("数据时间") + " · " + (r.DataAt > 0 ? fmtTime(r.DataAt) : tr("未记录")),
             {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
    ui::Spacer(f);
    if (btn(f, "copy-json", tr("复制 JSON")).clicked) {
      platform::copyToClipboard(text);
      a.status = tr("已复制 JSON");
    }
  }
  // Drawn after the copy button, so the message that button sets shows in the same frame.
  if (!a.status.empty()) ui::Text(f, a.status, {.size = f.Theme().sizeCaption, .color = p.accent});
  if (!m.Sources.empty()) {
    ui::Column box(f, {.key = "raw-sources", .padding = {10, 12}, .gap = 4, .background = p.chip, .radius = 7});
    ui::Text(f, tr("数据来源"), {.size = f.Theme().sizeCaption, .weight = 650, .color = p.muted});
    for (const std::string& line : rawSourceLines(m))
      ui::Text(f, line, {.size = f.Theme().sizeCaption, .color = p.text});
  }
  // The script id in the key gives each script's box its own identity.
  ui::Scroll box(f, {.key = "raw-json:" + s.ID, .height = 360, .padding = 12, .background = p.chip, .radius = 7},
                 ui::ScrollAxis::Both);
  ui::Text(f, text, {.size = f.Theme().sizeCaption, .color = p.text, .family = "monospace"});
}

// ---- reset and variables ----

namespace {

// Arming says on the status line what the next press does; the confirming
// press drops the script's runs, which the page is still drawing, so the data
// is cleared after the frame. A confirmation dropped unconfirmed takes its
// line with it.
void resetStep(ui::Frame& f, app& a, const store::Script& s, confirmStep step) {
  // Kept to recognise the question on the status line later: disarming clears the line only if it
  // still holds exactly this text, so a newer message survives.
  const std::string asked = tr("再点一次「确认重置」才会清空这个脚本的数据");
  switch (step) {
    case confirmStep::armed:
      // Dropping any id left over first makes this press count as the first one, also when another
      // script was awaiting its confirmation.
      a.confirmReset.clear();
      a.clickReset(s);
      break;
    case confirmStep::confirmed:
      f.AfterFrame([&a, s](ui::Frame&) {
        // The id is put back immediately before the call, so clickReset sees a confirmed press
        // whatever happened to the field since arming. The script is captured by copy because this
        // runs after the frame.
        a.confirmReset = s.ID;
        a.clickReset(s);
      });
      break;
    case confirmStep::disarmed:
      // The field is shared by all scripts, so a control clears it only when it holds its own
      // script's id.
      if (a.confirmReset == s.ID) a.confirmReset.clear();
      if (a.status == asked) a.status.clear();
      break;
    case confirmStep::none: break;
  }
}

}  // namespace

void resetButton(ui::Frame& f, app& a, const store::Script& s) {
  resetStep(f, a, s, confirmBtn(f, "reset:" + s.ID, tr("重置数据"), tr("确认重置")).step);
}

// Supplies its own drawing to confirmBtn under the same key, and forces the icon's look while
// armed so that the pending confirmation is visible.
void resetIcon(ui::Frame& f, app& a, const store::Script& s) {
  const std::string key = "reset-icon:" + s.ID;
  resetStep(f, a, s, confirmBtn(f, key, [&](bool armed) {
                       return ghostIconBtn(f, key, icon("rotate-ccw"), tr("重置数据"), {.size = 28, .forced = armed});
                     }).step);
}

void varRow(ui::Frame& f, app& a, const store::Script& s, const engine::Meta& m) {
  if (m.Vars.empty()) return;
  const palette p = pal(f);
  const auto saved = storedVars(a.set, s.ID);
  ui::Row row(f, {.key = "vars", .minWidth = 0, .gap = 14, .align = ui::Align::Center, .wrap = true});
  for (const engine::Var& v : m.Vars) {
    auto it = saved.find(v.Key);
    // A saved value wins over the default even when it is an empty string.
    const std::string cur = it != saved.end() ? it->second : v.Default;
    // the choices go under their label when both do not fit on one line
    ui::Row item(f, {.key = "var:" + s.ID + ":" + v.Key, .gap = 8, .align = ui::Align::Center, .wrap = true});
    item.CrossGap(6);
    ui::Text(f, v.Label.empty() ? v.Key : v.Label, {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
    if (!v.Options.empty()) {
      std::vector<std::string> labels;
      // A current value that matches no option shows the first choice, but nothing is saved until
      // the user picks another. If two options share a value, the later one is shown.
      int64_t idx = 0;
      for (size_t i = 0; i < v.Options.size(); ++i) {
        labels.push_back(v.Options[i].Label.empty() ? v.Options[i].Value : v.Options[i].Label);
        if (v.Options[i].Value == cur) idx = int64_t(i);
      }
      // The control changes idx in place. Comparing with the earlier index keeps setVar from being
      // called on every frame.
      const int64_t before = idx;
      // five options or more take a menu: a row of pills would run past a card
      if (labels.size() >= 5) dropdown(f, "pick", idx, labels);
      else choices(f, "pick", idx, labels, row.LastRect().w);
      if (idx != before && idx >= 0 && idx < int64_t(v.Options.size()))
        a.setVar(v.Key, v.Options[size_t(idx)].Value, s);
    } else {
      // The text being typed has to outlast the frame, so it is kept in the frame's store. It is
      // filled from the current value once only; filling it each time would undo every keystroke.
      std::string& draft = f.Keep<std::string>("draft");
      bool& seeded = f.Keep<bool>("seeded");
      if (!seeded) {
        draft = cur;
        seeded = true;
      }
      ui::Row field(f, {.width = 160});
      const ui::FieldResult r = v.Type == "password" ? passwordInput(f, "text", draft, v.Placeholder)
                                                     : ui::Input(f, draft, {.key = "text", .placeholder = v.Placeholder});
      // Saves on submit or on leaving the field, not per keystroke. The comparison skips a visit
      // that changed nothing.
      if ((r.submitted || r.lostFocus) && draft != cur) a.setVar(v.Key, draft, s);
    }
  }
}

}  // namespace vf

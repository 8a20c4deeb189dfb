/*
 * Draws the visual mode of a component's edit page, rebuilt each frame from the state in a.visual
 * and a.draft. visualScriptEditor is the entry: it syncs a.visual from the draft, then shows
 * either the tabbed form of an editable visual script or the plainer sections for hand-written and
 * read-only ones. Input controls are bound to fields of that state by reference, so a new value is
 * already stored when a control reports a change; the code then calls an apply function to carry
 * it further. Clicks are handled while drawing, so whatever is drawn later in the same frame
 * already sees their effect.
 */
#include "editor/visual_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/spec_view.h"
#include "editor/draft_actions.h"
#include "editor/source_patch.h"
#include "editor/visual_controls.h"
#include "editor/visual_defaults.h"
#include "editor/visual_editor.h"
#include "editor/visual_panels.h"
#include "internal/iconcat/iconcat.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/instances.h"

namespace vf {

namespace {

using sv = std::string_view;

// A type without a template is shown under its own id, so the header chip and the swap buttons
// have a text for an unknown type too.
std::string templateName(sv type) {
  const visualTemplate* t = templateOf(type);
  if (!t) return std::string(type);
  return std::string(currentLang() == "en" ? t->nameEn : t->name);
}

// A template color that does not parse gives the theme's accent; one that does is adapted to the
// dark or light palette, so callers need no check of their own.
ui::Color templateColor(const visualTemplate& t, const palette& p) {
  const std::optional<ui::Color> c = parseCustomColor(t.color);
  return c ? adaptAccentColor(p.dark, *c) : p.accent;
}

void visualTemplateGrid(ui::Frame& f, app& a, bool compact) {
  const palette p = pal(f);
  // Stays empty without a config, so a hand-written script has no card marked as current.
  const std::string current = a.visual.cfg ? a.visual.cfg->Type : "";
  const std::span<const visualTemplate> all = visualTemplates();
  ui::Column grid(f, {.key = "vis-tpl-grid", .fillWidth = true, .gap = 8});
  // Steps by pairs. With eleven templates i runs 0, 2, ... 10, which makes six rows; in the last
  // one j = 10 draws a card and j = 11 is past the end and draws the spacer.
  for (size_t i = 0; i < all.size(); i += 2) {
    ui::Row row(f, {.fillWidth = true, .gap = 8});
    for (size_t j = i; j < i + 2; ++j) {
      if (j >= all.size()) {
        ui::Spacer(f).MinWidth(0).Basis(0);  // the odd last card keeps its width
        break;
      }
      const visualTemplate& t = all[j];
      const ui::Color tone = templateColor(t, p);
      const bool sel = t.type == current;
      // Growing from a basis of 0 splits the row evenly whatever the length of the texts. The
      // spacer of an odd row has to match this basis. The key is the template's type.
      ui::Row card(f, {.key = t.type, .minWidth = 0, .grow = 1, .basis = 0, .padding = {8, 10}, .gap = 8,
                       .align = ui::Align::Center, .background = sel ? tone.Alpha(0.08f) : p.card, .radius = 7,
                       .border = sel ? 1.5f : 1.f, .borderColor = sel ? tone : p.hairline,
                       .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      iconBadge(f, t.icon, 26, tone);
      {
        ui::Column texts(f, {.minWidth = 0, .grow = 1, .gap = 1});
        ui::Text(f, currentLang() == "en" ? t.nameEn : t.name,
                 {.size = f.Theme().sizeSmall, .weight = 600, .singleLine = true});
        if (!compact) {
          ui::Text(f, tr(t.desc), {.size = f.Theme().sizeCaption, .color = p.muted, .lineHeight = 1.25f});
        }
      }
      if (card.Clicked()) {
        // It replaces the draft this page and the preview beside it draw.
        f.AfterFrame([&a, type = std::string(t.type)](ui::Frame&) {
          // The type travels as an owned string because this runs after the grid has returned. The
          // tab goes back to the first one, so the new template opens on its content.
          applyTemplate(a, type);
          a.visual.tab = 0;
        });
      }
    }
  }
}

void iconPickerPanel(ui::Frame& f, app& a) {
  const palette p = pal(f);
  visualEditor& v = a.visual;
  const std::vector<iconcat::Category>& cats = iconcat::Catalog();
  // Passed through iconCategory with the catalog's size and stored back before anything uses it,
  // because the value indexes cats further down.
  v.iconCat = iconCategory(v.iconCat, cats.size());
  const bool en = currentLang() == "en";
  ui::Column panel(f, {.key = "vis-icons", .fillWidth = true, .padding = 12, .gap = 10, .background = p.chip,
                       .radius = 9});
  {
    ui::Row pills(f, {.fillWidth = true, .gap = 6, .wrap = true});
    for (size_t i = 0; i < cats.size(); ++i) {
      const bool sel = int64_t(i) == v.iconCat;
      ui::Row pill(f, {.key = cats[i].Key, .padding = {4, 10}, .background = sel ? p.accent : p.card, .radius = 99,
                       .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      ui::Text(f, en ? cats[i].En : cats[i].Zh,
               {.size = f.Theme().sizeCaption, .weight = sel ? 600 : 400,
                .color = sel ? ui::Color::Hex(0xFFFFFF) : p.muted, .noWrap = true});
      // The icon list below switches in this same frame. The pill just clicked was already drawn
      // with its old look and catches up on the next one. i comes from the loop, so it remains a
      // valid index.
      if (pill.Clicked()) v.iconCat = int64_t(i);
    }
  }
  ui::Row icons(f, {.fillWidth = true, .gap = 6, .wrap = true});
  for (const iconcat::Icon& ic : cats[size_t(v.iconCat)].Icons) {
    const bool sel = ic.Name == v.metaIcon;
    ui::Row b(f, {.key = ic.Name, .padding = {6, 9}, .gap = 6, .align = ui::Align::Center,
                  .background = sel ? p.accentSoft : p.card, .radius = 7, .border = 1,
                  .borderColor = sel ? p.accent : p.hairline, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    ui::Icon(f, icon(ic.Name), {.size = 15, .color = p.text});
    ui::Text(f, en ? ic.En : ic.Zh, {.size = f.Theme().sizeCaption, .noWrap = true});
    // Choosing an icon also folds the picker. The rest of the list is still drawn in this frame,
    // since iconOpen is tested by the caller before the panel starts.
    if (b.Clicked()) {
      applyIconChange(a, ic.Name);
      v.iconOpen = false;
    }
  }
}

void visualBasicFields(ui::Frame& f, app& a, bool readOnly) {
  const palette p = pal(f);
  visualEditor& v = a.visual;
  {
    ui::Row r(f, {.key = "vis-basic", .fillWidth = true, .gap = 12, .align = ui::Align::Start, .wrap = true});
    {
      ui::Column name(f, {.minWidth = 180, .grow = 1});
      field(f, tr("名称"), "", [&] {
        // The input edits draft.Name in place. A visual script keeps a second copy of the name in
        // its config, so that one is updated and applied as well; without a config the edit ends
        // at draft.Name.
        if (textInput(f, "vis-name", a.draft.Name, tr("脚本名称")).changed && !readOnly && v.cfg) {
          v.cfg->Name = a.draft.Name;
          applyVisualConfig(a);
        }
      });
    }
    ui::Column ic(f, {.shrink = 0, .gap = 6});
    label(f, tr("图标"));
    ui::Row row(f, {.height = 32, .gap = 8, .align = ui::Align::Center});
    // The fallback icon is for display only: metaIcon stays empty until the user picks one.
    iconBadge(f, v.metaIcon.empty() ? "sparkles" : v.metaIcon, 30, p.accent);
    // Toggled ahead of the test below, so the picker opens and closes in the frame of the click.
    // That test repeats the read-only condition because iconOpen may be set while the button is
    // hidden.
    if (!readOnly && btn(f, "vis-icon-btn", v.iconOpen ? tr("收起") : tr("更换图标")).clicked) v.iconOpen = !v.iconOpen;
  }
  if (v.iconOpen && !readOnly) iconPickerPanel(f, a);
  homeSwitch(f, "vis-home", a.draft.Home);
}

// Shared by the third tab of the form and the advanced section of hand-written scripts. The
// platform choice and the menu bar switch work on the meta fields of a.visual and need no config;
// the detail panel under them does.
void visualPlatformAndMenubar(ui::Frame& f, app& a) {
  const palette p = pal(f);
  visualEditor& v = a.visual;
  {
    ui::Row r(f, {.key = "vis-plat", .fillWidth = true, .gap = 16, .align = ui::Align::Start, .wrap = true});
    field(f, tr("适用平台"), "", [&] {
      if (segmented(f, "vis-plat-choice", v.metaPlat, trAll({"全部设备", "仅电脑", "仅手机"})).changed) {
        applyPlatformChange(a);
      }
    });
    field(f, tr("允许放进菜单栏"), "", [&] {
      ui::Row s(f, {.height = 28, .align = ui::Align::Center});
      if (sw(f, "vis-menubar", v.metaMenubar).changed) applyMenubarChange(a);
    });
  }
  // The panel edits MenuBarCfg inside the config, so it needs a config that has the menu bar
  // turned on. Hand-written scripts stop here.
  if (!v.cfg || !v.cfg->Menubar) return;
  // Gives the reference below something to point at. Filling in the default is not counted as a
  // change, so opening the panel does not apply anything.
  if (!v.cfg->MenuBarCfg) v.cfg->MenuBarCfg = engine::MenuBar{};
  engine::MenuBar& mb = *v.cfg->MenuBarCfg;
  bool changed = false;
  {
    ui::Column panel(f, {.key = "vis-mb", .fillWidth = true, .padding = {10, 12}, .gap = 8, .background = p.chip,
                         .radius = 7});
    label(f, tr("菜单栏显示配置"));
    ui::Row r(f, {.fillWidth = true, .gap = 12, .align = ui::Align::Start, .wrap = true});
    {
      ui::Column t(f, {.minWidth = 140, .grow = 1});
      field(f, tr("菜单栏短标题"), "", [&] { changed |= textInput(f, "mb-title", mb.Title, tr("最多 12 字")).changed; });
    }
    field(f, tr("点击菜单栏图标"), "", [&] {
      // pos is a local copy, and mb.Click is written only after the user makes a choice. A stored
      // value this control does not offer, such as "x", therefore survives being drawn. Position 1
      // is stored as "open" and position 0 as "menu".
      int64_t pos = trayClickPos(mb.Click);
      if (segmented(f, "mb-click", pos, trAll({"展开菜单", "打开详情"})).changed) {
        mb.Click = pos == 1 ? "open" : "menu";
        changed = true;
      }
    });
    field(f, tr("等宽数字"), "", [&] {
      ui::Row s(f, {.height = 28, .align = ui::Align::Center});
      changed |= sw(f, "mb-mono", mb.Mono).changed;
    });
  }
  // One apply covers all three controls, after their values have landed in the config.
  if (changed) applyVisualConfig(a);
}

// A section that folds: the header turns its chevron and says what a click does.
bool collapsible(ui::Frame& f, const std::string& key, bool& open, sv title, sv caption) {
  const palette p = pal(f);
  ui::Row head(f, {.key = key, .fillWidth = true, .padding = {10, 12}, .gap = 8, .align = ui::Align::Center,
                   .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  if (head.Hovered()) head.Background(p.hover);
  if (open) head.Border({0, 0, 1, 0}, p.hairline);
  ui::Icon(f, icon("chevron-right"), {.size = 11, .color = p.muted}).Rotate(open ? 90.f : 0.f);
  ui::Text(f, title, {.size = f.Theme().sizeSmall, .weight = 550, .noWrap = true});
  {
    ui::Row cap(f, {.minWidth = 0, .grow = 1});
    ui::Text(f, caption, {.size = f.Theme().sizeCaption, .color = p.faint, .singleLine = true});
  }
  ui::Text(f, open ? tr("收起") : tr("展开"), {.size = f.Theme().sizeCaption, .color = p.faint, .noWrap = true});
  // The header above was drawn with the old state, while the returned value is the new one. On a
  // click the body appears or vanishes at once, and the chevron and the fold label follow on the
  // next frame.
  if (head.Clicked()) open = !open;
  return open;
}

// The frame shared by the folding sections. It sets no padding, so the header's hover fill and
// bottom line reach the edges; each body brings its own.
ui::Style sectionStyle(const palette& p) {
  return {.fillWidth = true, .background = p.card, .radius = 12, .border = 1, .borderColor = p.border, .clip = true};
}

// Serves both the style tab of a visual script and the page of a hand-written one. The flags in
// a.visual hold the position of the chosen label, and all changes of a frame go out in a single
// applyLayoutChange.
void visualLayoutControls(ui::Frame& f, app& a) {
  const palette p = pal(f);
  visualEditor& v = a.visual;
  ui::Column sec(f, sectionStyle(p));
  // The summary stays readable while the section is folded: layoutTitle 1 with layoutActions 0
  // gives "固定标题 · 悬浮按钮".
  const std::string caption = (v.layoutTitle == 1 ? tr("固定标题") : tr("悬浮标题")) + " · " +
                              (v.layoutActions == 1 ? tr("常显按钮") : tr("悬浮按钮"));
  // The draft's ID makes the header's key differ from draft to draft, but the open flag itself is
  // the one in a.visual. A folded section ends here, before the widget type is looked up.
  if (!collapsible(f, "vis-layout:" + a.draft.ID, v.layoutOpen, tr("卡片显示"), caption)) return;
  const draftWidget w = draftWidgetType(a);
  bool changed = false;
  {
    ui::Column body(f, {.fillWidth = true, .padding = 12, .gap = 10});
    ui::Row r(f, {.fillWidth = true, .gap = 14, .wrap = true});
    // flag refers to a field of a.visual and segmented stores the picked position in it, so the
    // order of the labels fixes the stored number. For title and actions 0 is the hover choice;
    // for summary and stats 0 is shown and 1 is hidden.
    auto choice = [&](sv key, sv text, int64_t& flag, std::vector<std::string> labels) {
      field(f, tr(text), "", [&] { changed |= segmented(f, key, flag, trAll(labels)).changed; });
    };
    choice("lay-title", "卡片标题行", v.layoutTitle, {"悬浮显示", "固定显示"});
    choice("lay-actions", "操作按钮", v.layoutActions, {"悬浮显示", "常显"});
    // Clock, countdown and calendar widgets are not offered the summary choice, and the stats
    // choice below appears only for a widget that has stats.
    if (w.type != "clock" && w.type != "countdown" && w.type != "calendar") {
      choice("lay-summary", "摘要行", v.layoutSummary, {"显示", "隐藏"});
    }
    if (w.hasStats) choice("lay-stats", "统计块", v.layoutStats, {"显示", "隐藏"});
  }
  if (changed) applyLayoutChange(a);
}

// The advanced section; withCookies puts the cookie panel for sourceURL inside.
void visualCodeAdvancedSection(ui::Frame& f, app& a, const std::optional<Error>& metaErr, const engine::Meta& meta,
                               bool withCookies, const std::string& sourceURL) {
  const palette p = pal(f);
  visualEditor& v = a.visual;
  ui::Column sec(f, sectionStyle(p));
  const std::string caption = withCookies ? tr("平台 / 菜单栏 / Cookie / 模板") : tr("平台 / 菜单栏 / 模板");
  if (!collapsible(f, "vis-adv:" + a.draft.ID, v.advOpen, tr("高级设置"), caption)) return;
  ui::Column body(f, {.fillWidth = true, .padding = 12, .gap = 12});
  visualPlatformAndMenubar(f, a);
  if (withCookies) componentCookiesSection(f, a, a.draft.ID, sourceURL, p);
  // The chips are built from meta, which is used only when there was no metadata error. The
  // controls above and the button below are there either way.
  if (!metaErr) {
    ui::Row chips(f, {.key = "vis-chips", .gap = 6, .align = ui::Align::Center, .wrap = true});
    for (const specChip& c : specInfoChips(a.draft, meta)) specChipView(f, p, c);
  }
  ui::Row r(f, {.gap = 8, .align = ui::Align::Center});
  // The template panel sits higher on the page and was passed before this click is seen, so it
  // opens or closes on the next frame.
  if (btn(f, "vis-adv-tpl", tr("改用可视化模板…")).clicked) v.tplOpen = !v.tplOpen;
}

// The bordered form is drawn whether open or not and folds its own grid. The filled form is for
// hand-written scripts, whose caller draws it only while tplOpen is set.
void templatePanel(ui::Frame& f, app& a, bool compact, sv labelText, bool bordered) {
  const palette p = pal(f);
  ui::Style s{.key = "vis-tpl", .fillWidth = true, .padding = 12, .gap = 8, .radius = 9};
  if (bordered) {
    s.border = 1;
    s.borderColor = p.hairline;
  } else {
    s.background = p.chip;
  }
  ui::Column panel(f, s);
  {
    ui::Row head(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center});
    label(f, tr(labelText));
    ui::Spacer(f);
    // The unbordered panel exists only while open, so its button offers nothing but closing.
    const sv text = a.visual.tplOpen || !bordered ? "收起模板" : "选择模板";
    if (btn(f, "vis-tpl-btn", tr(text)).clicked) a.visual.tplOpen = !a.visual.tplOpen;
  }
  if (a.visual.tplOpen) visualTemplateGrid(f, a, compact);
}

// Needs v.cfg to be set: it is read here without a test, and visualScriptEditor calls this only
// after checking.
void visualComponentEditor(ui::Frame& f, app& a, bool compact) {
  const palette p = pal(f);
  visualEditor& v = a.visual;
  {
    ui::Column head(f, {.key = "vis-head", .fillWidth = true, .padding = {10, 12}, .gap = 8, .background = p.chip,
                        .radius = 9});
    ui::Row r(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center, .wrap = true});
    chip(f, templateName(v.cfg->Type), p.accent, p.accentSoft);
    const std::vector<sv> targets = swapTargets(v.cfg->Type);
    if (!targets.empty()) ui::Text(f, tr("原地转换"), {.size = f.Theme().sizeCaption, .color = p.muted});
    for (sv t : targets) {
      if (btn(f, "vswap:" + std::string(t), tr("转为 ") + templateName(t)).clicked) {
        swapVisualType(a, t);
        break;  // the record changed under the loop
      }
    }
  }
  // Brings a stray value, say 3, back to the first tab before the control and the branches below
  // use it, since the last branch would otherwise catch it.
  if (v.tab < 0 || v.tab > 2) v.tab = 0;
  {
    ui::Row tabs(f, {.gap = 0});
    segmented(f, "vis-tab", v.tab, trAll({"内容", "样式", "更多"}));
  }
  if (v.tab == 0) {
    visualBasicFields(f, a, false);
    const std::string& t = v.cfg->Type;
    // These types get no headline number and summary inputs; the rest edit Big and Sub in place
    // and share one apply.
    if (t != "clock" && t != "countdown" && t != "bento") {
      bool changed = false;
      ui::Row r(f, {.key = "vis-bigsub", .fillWidth = true, .gap = 10, .wrap = true});
      {
        ui::Column c(f, {.minWidth = 140, .grow = 1, .basis = 0});
        field(f, tr("主数值（可选）"), "", [&] { changed |= textInput(f, "vis-big", v.cfg->Big, tr("例如 78%")).changed; });
      }
      {
        ui::Column c(f, {.minWidth = 140, .grow = 1, .basis = 0});
        field(f, tr("摘要文字（可选）"), "",
              [&] { changed |= textInput(f, "vis-sub", v.cfg->Sub, tr("例如 本周目标")).changed; });
      }
      if (changed) applyVisualConfig(a);
    }
    visualComponentContent(f, a, compact);
  } else if (v.tab == 1) {
    visualComponentStyle(f, a, compact);
    visualLayoutControls(f, a);
  } else {
    visualPlatformAndMenubar(f, a);
    templatePanel(f, a, compact, "更换为其他模板", true);
  }
}

}  // namespace

// The conversions are not symmetric. A donut turns into kv or table, but no type turns back into a
// donut, and a progress bar or ring turned into a table can only go on to kv. An unlisted type
// gives an empty list, which also hides the hint in the header.
std::vector<sv> swapTargets(sv type) {
  if (type == "kv") return {"table", "checklist"};
  if (type == "donut") return {"kv", "table"};
  if (type == "table") return {"kv"};
  if (type == "checklist") return {"kv", "table"};
  if (type == "progressBar") return {"progressRing", "table"};
  if (type == "progressRing") return {"progressBar", "table"};
  return {};
}

void visualScriptEditor(ui::Frame& f, app& a, bool compact, const std::optional<Error>& metaErr,
                        const engine::Meta& meta) {
  const palette p = pal(f);
  // Comes first because everything below, including the choice between form and sections, reads
  // a.visual.
  syncVisualFromDraft(a);
  visualEditor& v = a.visual;
  // The ID prefix alone decides this. A read-only draft skips the form even when it has a config,
  // and ends after the basic fields, the placement and any saved cookies.
  const bool readOnly = a.draft.ID.starts_with("plugin-");
  ui::Column page(f, {.key = "vis-page", .fillWidth = true, .gap = 12});
  if (readOnly) {
    ui::Row alert(f, {.key = "vis-ro", .fillWidth = true, .padding = {8, 12},
                      .background = p.warn.Alpha(0.12f), .radius = 8, .border = 1, .borderColor = p.warn.Alpha(0.4f)});
    ui::Text(f, tr("本地插件在插件文件夹里修改，此处仅供查看"), {.size = f.Theme().sizeSmall, .color = p.text});
  }
  // Where the draft shows besides its card, for metadata that compiles and asks for the menu bar.
  auto placement = [&] {
    if (metaErr || !meta.Menubar) return;
    const bool listed = std::find(a.set.MenuBar.begin(), a.set.MenuBar.end(), a.draft.ID) != a.set.MenuBar.end();
    // The same values go into the run key and into ensure, so the result handed to the placement
    // section belongs to the view the draft is drawn with.
    auto [idx, values] = a.viewOf("draft", meta.Dims);
    const runState& st = a.ensure(a.runKeyOf("draft", values, a.draft, meta), values, a.draft);
    scriptMenuPlacementSection(f, a, listed, p, a.draft, st.res, effectiveBarPlacement(a.set, a.draft));
  };
  if (v.cfg && !readOnly) {
    visualComponentEditor(f, a, compact);
    placement();
    return;
  }
  if (!readOnly && v.tplOpen) templatePanel(f, a, compact, "选择组件模板快速开始", false);
  visualBasicFields(f, a, readOnly);
  placement();
  const std::string sourceURL = metaErr ? std::string() : firstSourceURL(meta);
  // Decides where the cookie panel goes, so that it is drawn at most once. With cookies saved it
  // stands here in the open, even for a read-only draft or broken metadata; otherwise it moves
  // into the advanced section, provided the metadata compiles and declares a source. With neither
  // cookies nor sources it is absent.
  const bool cookiesSaved = barCookieCount(a, a.draft.ID) > 0;
  if (cookiesSaved) componentCookiesSection(f, a, a.draft.ID, sourceURL, p);
  if (readOnly) return;
  visualLayoutControls(f, a);
  visualCodeAdvancedSection(f, a, metaErr, meta, !metaErr && !meta.Sources.empty() && !cookiesSaved, sourceURL);
}

}  // namespace vf

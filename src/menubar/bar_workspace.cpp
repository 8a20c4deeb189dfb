// A component's workspace: header, preview stage and inspector.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/refresh_controls.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/menus.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/bar_render.h"
#include "menubar/instances.h"
#include "menubar/tray_preview.h"

namespace vf {

namespace {

// The stage's share of the split in percent; the inspector takes the other 32. It applies until a
// share is chosen, and a double click on the divider restores it.
constexpr float defaultStagePercent = 68;
// The split's first pane holds the stage beside its right padding.
constexpr float stagePanePad = 14, splitDivider = 5;
// Narrower, the inspector's rows cut their choices and break their labels
// inside words (the classic skin's choices show every option side by side).
constexpr float inspectorMinWidth = 240;

}  // namespace

// Tests in order: a running refresh wins outright, while a finished one is reported only for the
// time refreshShowOK or refreshShowFailed allows, counted from doneAt. After that, even a failed
// refresh gives way to the age of the data from updatedAt.
std::string barRefreshStatus(const refreshState& st, Clock::time_point updatedAt, Clock::time_point now) {
  if (st.phase == refreshPhase::running) return tr("刷新中…");
  if (st.phase == refreshPhase::succeeded && now - st.doneAt < refreshShowOK) return tr("已刷新");
  if (st.phase == refreshPhase::failed && now - st.doneAt < refreshShowFailed) return tr("刷新失败");
  return format(tr("更新于 %s"), barRelativeTime(updatedAt, now));
}

// Both callbacks run inside this call, so they may capture the caller's locals by reference.
// trailing draws into the title row just before the "more" button; actions runs only while
// barActionsOpen is set and draws into a wrapping row below.
void barWorkspaceHeader(ui::Frame& f, app& a, const palette& p, const workspaceHead& h,
                        const std::function<void()>& trailing, const std::function<void()>& actions) {
  barPageState& b = a.menubar.page;
  ui::Column head(f, {.key = "bar-ws-head", .fillWidth = true, .padding = {14, 20}, .gap = 8});
  head.Border(ui::Insets(0, 0, 1, 0), p.hairline);
  {
    ui::Row top(f, {.fillWidth = true, .gap = 10, .align = ui::Align::Center});
    ui::Icon(f, icon(h.iconName), {.size = 18, .color = p.accent});
    {
      // A minimum width of 0 lets the names shrink below their text, so a long title gives way
      // instead of pushing the switch and buttons out of the row.
      ui::Column names(f, {.minWidth = 0, .grow = 1, .gap = 2});
      ui::Text(f, h.title, {.key = "bar-ws-title", .size = 15, .weight = 650, .singleLine = true});
      ui::Text(f, h.meta, {.key = "bar-ws-meta", .size = f.Theme().sizeCaption, .color = p.muted, .tabular = true,
                           .singleLine = true});
    }
    trailing();
    if (ghostIconBtn(f, "bar-ws-more", icon("ellipsis"), tr("更多操作"), {.forced = b.barActionsOpen}).clicked)
      b.barActionsOpen = !b.barActionsOpen;
  }
  // The click above has already flipped the flag, so the row appears or goes in the same frame.
  if (!b.barActionsOpen) return;
  ui::Row row(f, {.key = "bar-ws-actions", .fillWidth = true, .padding = {6, 0, 0, 0}, .gap = 8,
                  .align = ui::Align::Center, .wrap = true});
  row.CrossGap(8);
  actions();
}

// Picks one of three layouts: a plain column when compact, one scrolling column when both minimum
// widths do not fit, else a split with a draggable divider. On each path stage runs once and then
// inspector once, so the callbacks may draw keyed elements without clashing.
void barWorkspaceBody(ui::Frame& f, app& a, bool compact, const std::function<void()>& stage,
                      const std::function<void()>& inspector) {
  barPageState& b = a.menubar.page;
  if (compact) {
    ui::Column body(f, {.key = "bar-ws-body", .fillWidth = true, .padding = 14, .gap = 16});
    stage();
    inspector();
    return;
  }
  // While this is still 0 neither width test below applies: the first frame draws the split at the
  // chosen share, and measure then asks for another frame.
  float& room = f.Keep<float>("bar-ws-room");  // the body's inner width in the last frame
  // a body measured at another width decides again at once
  auto measure = [&](float w) {
    // A width of 0 or less means no layout yet. The half pixel of tolerance keeps rounding from
    // requesting frames without end. Both side paddings are taken off, so the columns that are
    // measured must keep barBodyPad on each side.
    if (w <= 0 || std::abs(w - 2 * barBodyPad - room) < 0.5f) return;
    room = w - 2 * barBodyPad;
    f.RequestFrameIn(0);
  };
  // Zero or less stands for "not chosen yet". The share lives in the page state, so it is common
  // to all components.
  if (b.barStagePercent <= 0) b.barStagePercent = defaultStagePercent;
  // A stage pane too narrow for the preview would spill it over the
  // inspector, and an inspector too narrow for its rows cuts them: the
  // chosen share bends so that each keeps its minimum, and the inspector
  // goes under the stage only where both minima cannot meet.
  const float avail = room - splitDivider;
  // Each minimum counts its pane's 14 px of padding; the inspector thus needs 240 + 14 = 254 px.
  const float stageNeed = barStageMinWidth + stagePanePad, inspectorNeed = inspectorMinWidth + stagePanePad;
  // A copy, bent for this frame alone: the chosen share stays in the page state and returns once
  // the body is wide enough again.
  float percent = b.barStagePercent;
  // The test on avail also keeps the lower bound from passing the upper one, which std::clamp
  // requires. With avail at 1000 the inspector's 254 px are 25.4 percent, so a share of 80 is
  // drawn as 74.6 while the default 68 stays.
  if (room > 0 && avail >= stageNeed + inspectorNeed)
    percent = std::clamp(percent, stageNeed * 100 / avail, 100 - inspectorNeed * 100 / avail);
  if (room > 0 && avail < stageNeed + inspectorNeed) {
    ui::Scroll sc(f, {.key = "bar-ws-scroll", .minHeight = 0, .grow = 1, .fillWidth = true});
    ui::Column body(f, {.key = "bar-ws-body", .fillWidth = true, .padding = {16, barBodyPad}, .gap = 16});
    // Measured in this layout too; otherwise a body that grows again would never go back to the
    // split.
    measure(body.LastRect().w);
    stage();
    inspector();
    return;
  }
  ui::Column body(f, {.key = "bar-ws-body", .minHeight = 0, .grow = 1, .fillWidth = true, .padding = {16, barBodyPad}});
  measure(body.LastRect().w);
  ui::Row split(f, {.key = "bar-split", .minHeight = 0, .grow = 1, .fillWidth = true, .align = ui::Align::Stretch});
  // The width from the last frame, not yet known in the first one; the drag below therefore tests
  // it before dividing by it.
  const float total = split.LastRect().w;
  {
    // With a basis of 0 the panes share the width left beside the divider by their grow values
    // alone, percent against 100 - percent, whatever their contents measure.
    ui::Column first(f, {.key = "bar-stage-pane",
                         .minWidth = 0,
                         .grow = percent,
                         .basis = 0,
                         .padding = {0, stagePanePad, 0, 0},
                         .gap = 10});
    stage();
  }
  {
    ui::El div = ui::Box(f, {.key = "bar-split-divider", .width = splitDivider, .shrink = 0, .cursor = ui::Cursor::ResizeH,
                             .sense = ui::Sense::Drag});
    div.Access(ui::Role::Separator);  // a pointer's handle: the keyboard resizes nothing here
    if (div.DoubleClicked()) b.barStagePercent = defaultStagePercent;
    else if (const ui::DragState d = div.Drag(); d.active && total > splitDivider) {
      // dragged no narrower than the preview needs, nor the inspector its
      // rows: the split stays, with its divider
      const float least = (barStageMinWidth + stagePanePad) * 100 / (total - splitDivider);
      // The largest share that leaves the inspector its 254 px: with total at 1005, 100 - 25.4 =
      // 74.6.
      const float most = 100 - (inspectorMinWidth + stagePanePad) * 100 / (total - splitDivider);
      // The floor is 30 percent or the preview's need, whichever is more, but at most 85. Below,
      // the ceiling is raised to lo if it falls under it, so std::clamp gets ordered bounds even
      // in a split too narrow for both.
      const float lo = std::min(std::max(30.f, least), 85.f);
      b.barStagePercent = std::clamp(b.barStagePercent + d.dx / total * 100, lo, std::max(lo, std::min(85.f, most)));
    }
  }
  // The inspector scrolls by itself, so the preview stays in view beside a long list of settings.
  ui::Scroll sc(f, {.key = "bar-inspector", .minWidth = 0, .minHeight = 0, .grow = 100 - percent, .basis = 0});
  ui::Column col(f, {.fillWidth = true, .padding = {0, 0, 16, 14}, .gap = 14});
  inspector();
}

// Stands in an empty spec when the instance has none, so callers can read title, icon or inputs
// without a test. Otherwise the reference points into what bi holds: keep the barStage while using
// it.
const bar::Spec& barStage::spec() const {
  static const bar::Spec none;
  return bi.spec ? *bi.spec : none;
}

// Gathers what one frame draws of a component. If there is no instance but an error, its message
// goes into an otherwise empty snapshot, so the preview reports it by the same path as an error
// from a running component.
barStage barStageOf(ui::Frame& f, app& a, const store::Script& s) {
  barStage out{.id = s.ID, .bi = ensureBarInstance(a, s), .pl = effectiveBarPlacement(a.set, s)};
  if (out.bi.inst) {
    // Follows the preview's theme switch, not the page's own palette, and comes before Snapshot so
    // that the instance knows the theme when the snapshot is taken.
    out.bi.inst->SetAppearance(barThemeFor(f, a.menubar.page.barPreviewTheme).dark ? "dark" : "light", false);
    out.snap = out.bi.inst->Snapshot();
  } else if (out.bi.err) {
    out.snap.Error = out.bi.err->Message();
  }
  return out;
}

// Takes the stage once and hands the same snapshot, spec and placement to header, preview and
// inspector, so they agree within a frame. The references below point into that local and hold
// until the function returns.
void barWorkspace(ui::Frame& f, app& a, bool compact, const palette& p, const store::Script& s) {
  barPageState& b = a.menubar.page;
  const barStage stage = barStageOf(f, a, s);
  const barInstance& bi = stage.bi;
  const bar::Snapshot& snap = stage.snap;
  const bar::Spec& spec = stage.spec();
  const store::BarPlacement& pl = stage.pl;

  workspaceHead h;
  h.iconName = barIconName(spec.Icon);
  h.title = tr(spec.Title.empty() ? s.Name : spec.Title);  // a built-in's title is an interface text
  std::vector<std::string> parts;
  // A category without a label is left out, so the line then starts with the version, as in
  // "v1.0.0 · 刷新中…".
  if (std::string cat = barCategoryLabel(spec.Category); !cat.empty()) parts.push_back(std::move(cat));
  parts.push_back("v" + (spec.Version.empty() ? std::string("1.0.0") : spec.Version));
  parts.push_back(barRefreshStatus(a.refreshStateOf(s.ID), bi.inst ? snap.UpdatedAt : bar::ZeroTime, a.clock.Now()));
  h.meta = text::Join(parts, " · ");

  ui::Column ws(f, {.key = "bar-ws:" + s.ID, .minHeight = 0, .grow = compact ? 0.f : 1.f, .fillWidth = true});
  barWorkspaceHeader(
      f, a, p, h,
      [&] {
        // The switch works on a local copy; nothing is stored unless it is clicked.
        bool on = pl.Enabled;
        if (sw(f, "bar-ws-on", on).el.AccessName(tr("启用菜单栏与停靠能力")).Clicked()) {
          // Starts from the effective placement, so the fields other than Enabled keep the values
          // now in force.
          store::BarPlacement next = pl;
          next.Enabled = on;
          setBarPlacement(a, s.ID, next);
        }
        refreshGhostButton(f, a, "bar-ws-ref:" + s.ID, s.ID, [&] { refreshBar(a, s.ID); });
      },
      [&] {
        if (btn(f, "bar-act-edit", tr("在组件管理中编辑")).clicked) {
          b.barActionsOpen = false;
          a.goTo("/edit/" + s.ID);
        }
        if (btn(f, "bar-act-home", s.Home ? tr("从首页移除") : tr("显示在首页")).clicked) {
          store::Script next = s;
          next.Home = !next.Home;
          (void)a.store->SaveScript(next);
          b.barActionsOpen = false;
        }
        if (btn(f, "bar-act-export", tr("导出 .bar 源码")).clicked) {
          // Export reuses the import dialog: it opens with the component's source as its text, and
          // an error left from an earlier import is cleared so that it does not stand beside it.
          a.menubar.barImportOpen = true;
          a.menubar.barImportText = s.Source;
          a.menubar.barImportErr.clear();
          b.barActionsOpen = false;
        }
        // The origin is tested first, so for a built-in the button is not even drawn.
        if (originOf(s) != "builtin" && btn(f, "bar-act-delete", tr("删除组件")).clicked) {
          b.barActionsOpen = false;
          // The rest of this frame still draws the component.
          f.AfterFrame([&a, id = s.ID](ui::Frame& f) {
            // The callback holds a copy of the id, not s, which is only a reference into the
            // caller's data.
            if (auto r = deleteBarComponent(a, id); !r) ui::ShowToast(f, tr("删除失败：") + r.error().Message());
          });
        }
      });
  barWorkspaceBody(
      f, a, compact, [&] { barPreviewStage(f, a, compact, p, s, spec, snap, pl); },
      [&] { barInspectorSections(f, a, p, s, spec, pl); });
}

// Shows only sections that have something to set; the source section is always there. A component
// without a spec comes with an empty one and so gets no inputs or credentials. Cookies already
// stored keep their section even if the spec asks for no permissions.
void barInspectorSections(ui::Frame& f, app& a, const palette& p, const store::Script& s, const bar::Spec& spec,
                          const store::BarPlacement& pl) {
  if (pl.Enabled) barPlacementSection(f, a, s.ID, p, pl);
  if (!spec.Inputs.empty()) barInputsSection(f, a, s.ID, p, spec);
  if (!spec.Credentials.empty()) barCredentialsSection(f, a, s.ID, p, spec);
  if (!spec.Permissions.empty() || barCookieCount(a, s.ID) > 0) barCookiesSection(f, a, s.ID, p, spec);
  barSourceSection(f, a, p, s, spec);
}

// ---- preview ----

void barThemeSwitcher(ui::Frame& f, app& a, const palette& p) {
  // The values are what barPreviewTheme stores and barThemeFor reads. The labels are translated
  // when drawn, not in this constant table.
  static constexpr struct {
    int value;
    const char* label;
    const char* icon;
  } options[] = {{0, "跟随系统", "theme-system"}, {1, "浅色", "theme-light"}, {2, "深色", "theme-dark"}};
  int& theme = a.menubar.page.barPreviewTheme;
  ui::Row frame(f, {.key = "bar-theme", .padding = 2, .gap = 2, .background = p.chip, .radius = 14, .border = 1,
                    .borderColor = p.border});
  for (const auto& o : options) {
    const std::string label = tr(o.label);
    ui::Row el(f, {.key = "bar-theme-" + label, .width = 24, .height = 22, .align = ui::Align::Center,
                   .justify = ui::Align::Center, .radius = 11, .cursor = ui::Cursor::Pointer,
                   .sense = ui::Sense::Click});
    el.Tooltip(label);
    // Read before the click is handled, so a newly clicked option gets its mark in the next frame.
    const bool selected = o.value == theme;
    if (selected) el.Background(p.rowSel);
    else if (el.Hovered()) el.Background(p.hover);
    if (el.Clicked()) theme = o.value;
    ui::Icon(f, barDrawnIcon(o.icon), {.size = 13, .color = selected ? p.text : p.muted});
  }
}

void barPreviewHeading(ui::Frame& f, app& a, const palette& p) {
  ui::Row head(f, {.key = "bar-preview-head", .fillWidth = true, .align = ui::Align::Center});
  ui::Text(f, tr("预览"), {.size = f.Theme().sizeSmall, .weight = 500, .color = p.muted});
  ui::Spacer(f);
  barThemeSwitcher(f, a, p);
}

// Goes by the page's palette, not the preview theme: a light panel can stand on a dark stage.
ui::Color barStageColor(const palette& p) { return p.dark ? ui::Color::Hex(0x0E1117) : ui::Color::Hex(0xECEFF5); }

// Draws the tray line and the panel as they would look, from the snapshot. Only the panel uses the
// preview theme c; everything around it uses the page's palette.
void barPreviewStage(ui::Frame& f, app& a, bool compact, const palette& p, const store::Script& s,
                     const bar::Spec& spec, const bar::Snapshot& snap, const store::BarPlacement& pl) {
  const barTheme c = barThemeFor(f, a.menubar.page.barPreviewTheme);
  barPreviewHeading(f, a, p);
  // The border of 1 px on each side is the 2 px that the narrow case below takes off along with
  // the preview's width.
  ui::Column stage(f, {.key = "bar-preview", .fillWidth = true, .padding = barStagePad, .align = ui::Align::Center,
                       .background = barStageColor(p), .radius = 16, .border = 1, .borderColor = p.hairline});
  if (!compact) stage.Grow().MinHeight(460);
  // A phone narrower than the preview and its margins: the margins give way
  // at the sides, so the preview stays inside its frame.
  if (const float w = stage.LastRect().w; w > 0 && w < barStageMinWidth)
    stage.Padding({barStagePad, std::max(0.f, (w - barPreviewWidth - 2) / 2)});
  {
    ui::Column col(f, {.key = "bar-preview-card", .width = barPreviewWidth, .gap = 10});
    std::string title = tr(spec.Title), tooltip = tr(spec.Title);
    if (snap.Tray) {
      // A tray title of blanks counts as none, and the spec's title stays. The tooltip follows the
      // same rule.
      if (!text::Trimmed(snap.Tray->Title).empty()) title = snap.Tray->Title;
      if (!text::Trimmed(snap.Tray->Tooltip).empty()) tooltip = snap.Tray->Tooltip;
    }
    renderTrayPreviewBar(f, barIconName(spec.Icon), title, tooltip, !snap.Error.empty(), 0, p);
    // Copied for the callbacks, which may run after this frame, when s need no longer be valid.
    const std::string id = s.ID;
    renderBarPanelInteractive(
        f, spec.Material, [&a, id](const std::string& action) { invokeBarAction(a, id, action); },
        [&a, id](const std::string& action, const Json& v) {
          if (action.empty()) return;
          // The instance is looked up when the action fires, since the one drawn may have been
          // closed or replaced by then.
          if (bar::Instance* inst = liveBarInstance(a, id)) inst->InvokeActionWithArg(action, v);
        },
        barPreviewWidth, snap, c);
  }
  // A disabled component is still previewed in full; the hint tells why it shows nowhere else.
  if (!pl.Enabled)
    ui::Text(f, tr("组件已停用，开启右上角开关后在对应位置显示"),
             {.key = "bar-disabled-hint", .size = f.Theme().sizeCaption, .color = p.muted})
        .Padding(ui::Insets(10, 0, 0, 0));
}

}  // namespace vf

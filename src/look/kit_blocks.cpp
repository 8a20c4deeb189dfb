// The kit's blocks: headings, labelled fields, groups, chips, badges,
// navigation and menu rows, the empty state and the skin's window chrome.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "internal/base/format.h"
#include "look/icons.h"
#include "internal/ui/components.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/row_label.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

namespace {
// One string serves the whole program. It is built on the first call and returned by reference, so
// the rowLabel guards below read and overwrite it in place.
std::string& labelNow() {
  static std::string label;
  return label;
}
}  // namespace

// The initialiser saves the enclosing label before the body overwrites it, so guards nest: a group
// row "B" drawn inside a field "A" reads "B", and "A" is back once the row's guard ends.
rowLabel::rowLabel(std::string_view label) : was_(labelNow()) { labelNow() = label; }
// Restoring is only right when guards end in the reverse order of their creation, which block
// scope gives. A guard kept beyond its block would put a stale label back.
rowLabel::~rowLabel() { labelNow() = std::move(was_); }
// The reference is to the live string, so what it reads changes with the next guard. Copy it to
// keep a label past the current control.
const std::string& rowLabel::current() { return labelNow(); }

// The header is a row holding an optional back button, the titles and the actions. The classic
// skin hands titles and actions to macHeader and leaves titleSize unused. An empty actions
// function is tested here only on the default path; the classic path passes it on as it is.
void pageHead(ui::Frame& f, ui::Router* router, std::string_view title, std::string_view subtitle,
              const std::function<void()>& actions, float titleSize) {
  if (classicSkin()) {
    if (!router) {
      macHeader(f, title, subtitle, actions);
      return;
    }
    ui::Row r(f, {.gap = 8, .align = ui::Align::Center});
    ui::BackButton(f, *router).el.AccessName(tr("返回"));
    // The header needs a growing column of its own here, since the back button already holds the
    // start of the row.
    ui::Column c(f, {.minWidth = 0, .grow = 1});
    macHeader(f, title, subtitle, actions);
    return;
  }
  const palette p = pal(f);
  // The title gives way (its subtitle wraps) so the actions keep to the right.
  ui::Row r(f, {.gap = 12, .align = ui::Align::Center});
  if (router) ui::BackButton(f, *router).el.AccessName(tr("返回"));
  {
    ui::Column c(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 2});
    ui::Text(f, title, {.size = titleSize, .weight = 650, .letterSpacing = -0.4f}).Access(ui::Role::Heading);
    if (!subtitle.empty()) ui::Text(f, subtitle, {.size = f.Theme().sizeMeta, .color = p.muted, .tabular = true});
  }
  ui::Spacer(f);
  if (actions) {
    ui::Row a(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
    actions();
  }
}

ui::El sectionTitle(ui::Frame& f, std::string_view text) {
  return ui::Text(f, text, {.size = f.Theme().sizeSection, .weight = 650}).Access(ui::Role::Heading);
}

ui::El label(ui::Frame& f, std::string_view text) {
  return ui::Text(f, text, {.size = f.Theme().sizeSmall, .weight = 600, .color = pal(f).muted});
}

ui::El hint(ui::Frame& f, std::string_view text) {
  return ui::Text(f, text, {.size = f.Theme().sizeSmall, .color = pal(f).muted});
}

// The label is in force only while control runs, so a control can read labelText through
// rowLabel::current(). The inner block ends the guard before the hint is drawn. Without a control
// the field is just its label and hint.
void field(ui::Frame& f, std::string_view labelText, std::string_view hintText, const std::function<void()>& control) {
  ui::Column c(f, {.gap = 6});
  label(f, labelText);
  if (control) {
    rowLabel named(labelText);
    control();
  }
  if (!hintText.empty()) ui::Text(f, hintText, {.size = f.Theme().sizeCaption, .color = pal(f).muted});
}

// The title sits above the card, and the rows go inside it as one line each, or as title over
// control when stacked. Every control runs under a rowLabel guard with its row's title.
void group(ui::Frame& f, std::string_view title, bool narrow, const std::vector<row>& rows) {
  const palette p = pal(f);
  ui::Column outer(f, {.gap = 8});
  if (!title.empty()) {
    if (classicSkin()) macCategory(f, title);
    else
      ui::Text(f, title, {.size = f.Theme().sizeCaption, .weight = 600, .color = p.muted, .letterSpacing = 0.3f})
          .Padding({0, 4});
  }
  // The padding is 2 above and below and 16 at the sides. Rows add 12 above and below but nothing
  // sideways, so the hairlines between them span the same width as the rows.
  ui::Column card(f, {.padding = {2, 16}});
  if (classicSkin()) {
    card.Radius(0).Background(macPanelFace);
    macBevel(card, false);
  } else {
    card.Radius(12).Background(p.card).Border(1, p.border);
  }
  auto titleBlock = [&](const row& r) {
    ui::Column c(f, {.minWidth = 0, .grow = 1, .gap = 3});
    ui::Text(f, r.title, {.size = f.Theme().sizeBody, .weight = 500});
    if (!r.note.empty()) ui::Text(f, r.note, {.size = f.Theme().sizeSmall, .color = p.muted, .lineHeight = 1.4f});
  };
  for (size_t i = 0; i < rows.size(); i++) {
    const row& r = rows[i];
    // A line goes before each row but the first, so three rows get two lines and a single row gets
    // none.
    if (i > 0) ui::Box(f, {.height = 1, .shrink = 0, .background = p.hairline});
    // Stacking needs all three: the row allows it, the page is narrow and there is a control to
    // move down. A stackable row without a control takes the one-line path below.
    if (r.stack && narrow && r.control) {
      // The title is the row's key, so titles within one group have to differ.
      ui::Column c(f, {.key = r.title, .padding = {12, 0}, .gap = 10});
      {
        // The inner block closes the title's row before the control's row opens; otherwise the
        // control would be nested beside the title instead of under it.
        ui::Row head(f);
        titleBlock(r);
      }
      ui::Row ctl(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
      rowLabel named(r.title);
      r.control();
      continue;
    }
    ui::Row line(f, {.key = r.title, .padding = {12, 0}, .gap = 16, .align = ui::Align::Center});
    titleBlock(r);
    if (r.control) {
      // With shrink 0 the control keeps its width and the title block, whose minimum width is 0,
      // gives up the room.
      ui::Row ctl(f, {.shrink = 0, .gap = 8, .align = ui::Align::Center});
      rowLabel named(r.title);
      r.control();
    }
  }
}

bool pullToRefresh(ui::Frame& f, const ui::El& page, ui::PullRefresh& state) {
  // Both hints are held in named strings so that they last through the toolkit call.
  const std::string pull = tr("下拉刷新"), release = tr("松开刷新");
  return ui::PullToRefresh(f, page, state, {pull, release});
}

// The text does not wrap and the chip does not shrink, so a short line has to make room some other
// way; wrappingChip is the variant for long text.
ui::El chip(ui::Frame& f, std::string_view text, ui::Color textColor, ui::Color background) {
  ui::Row r(f, {.padding = {3, 9}, .align = ui::Align::Center, .background = background, .radius = 99});
  r.Shrink(0);
  ui::Text(f, text, {.size = f.Theme().sizeCaption, .weight = 600, .color = textColor, .noWrap = true});
  return r;
}

// The outer row takes the line, which lets the chip be only as wide as its text. The minimum width
// of 0 is repeated on row, chip and text because one level that refused to shrink would keep the
// text from wrapping. The radius is 10 rather than chip's 99, as the box may be several lines
// high.
void wrappingChip(ui::Frame& f, std::string_view text, ui::Color textColor, ui::Color background) {
  ui::Row outer(f, {.minWidth = 0});
  ui::Row r(f, {.minWidth = 0, .shrink = 1, .padding = {3, 9}, .align = ui::Align::Center, .background = background,
                .radius = 10});
  ui::Text(f, text, {.size = f.Theme().sizeCaption, .weight = 600, .color = textColor}).MinWidth(0);
}

// The row only reports the click and leaves the grant alone: the caller changes it and passes the
// new value of on in a later frame.
bool grantToggleRow(ui::Frame& f, std::string_view key, std::string_view labelText, bool on) {
  const palette p = pal(f);
  // In a narrow column the chip and the button go under the label rather than squeezing it.
  ui::Row row(f, {.key = std::string(key), .fillWidth = true, .gap = 6, .align = ui::Align::Center, .wrap = true});
  row.CrossGap(4);
  ui::Text(f, labelText, {.size = f.Theme().sizeCaption, .color = p.muted}).Grow();
  if (on) chip(f, tr("已授权"), p.down, p.down.Alpha(0.11f));
  else chip(f, tr("未授权"), p.warn, p.warn.Alpha(0.14f));
  // The key stays "toggle" while the label alternates, so it is the same button before and after
  // the grant changes.
  return btn(f, "toggle", on ? tr("撤销") : tr("授权")).clicked;
}

// The place is compared exactly: a note caused at "card:7" shows only where here is "card:7", and
// an empty at matches only an empty here.
void noteHere(ui::Frame& f, std::string_view note, std::string_view at, std::string_view here, bool failed) {
  if (note.empty() || at != here) return;
  const palette p = pal(f);
  // The palette's up colour serves as the error tone here, as it does in goneRecordNote and in the
  // danger rows of popoverMenuRow.
  ui::Row r(f, {.key = "note", .minWidth = 0, .padding = {5, 10}, .align = ui::Align::Center,
                .background = failed ? p.up.Alpha(0.13f) : p.accentSoft, .radius = 8});
  // Aligned to the start, the note is as wide as its text instead of being stretched across a
  // column.
  r.AlignSelf(ui::Align::Start);
  ui::Text(f, note, {.size = f.Theme().sizeCaption, .weight = 600, .color = failed ? p.up : p.accent}).MinWidth(0);
}

// Both results start false and are set by this frame's clicks. Without discard the second button
// is not drawn, so that result stays false. Storing or dropping the record is left to the caller.
goneRecordPress goneRecordNote(ui::Frame& f, std::string_view key, std::string_view name, bool discard) {
  const palette p = pal(f);
  ui::Row r(f, {.key = key, .fillWidth = true, .padding = {8, 12}, .gap = 10, .align = ui::Align::Center,
                .wrap = true, .background = p.up.Alpha(0.13f), .radius = 8});
  // The record's name fills the %s, so each translation of this sentence has to keep it.
  const std::string text = format(tr("%s 已在别处删除或替换，保存不会再写回它；填写的内容还在，可以另存为新的"), name);
  // The text asks for 200 px before it grows, so in a narrow form the buttons wrap below it; the
  // minimum of 0 still lets it go under 200.
  ui::Text(f, text, {.size = f.Theme().sizeSmall, .weight = 600, .color = p.up, .lineHeight = 1.4f})
      .Grow(1)
      .MinWidth(0)
      .Basis(200);
  goneRecordPress out;
  out.saveAsNew = btn(f, "save-as-new", tr("另存为新的")).clicked;
  if (discard) out.discard = btn(f, "discard", tr("放弃这些修改")).clicked;
  return out;
}

// The sign is dropped, so -0.5 gives "0.50%" and the caller shows the direction. Rounding works on
// the binary value: 2.675 is stored slightly below that and gives "2.67%". The buffer limits the
// result to 63 characters.
std::string sign(double pct) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f%%", std::fabs(pct));
  return buf;
}

// When pct is given it alone decides number, arrow and colour, and change is not looked at.
// Without it the plain difference is shown, so 1.4 reads "▲ 1.40" with no percent sign.
ui::El deltaChip(ui::Frame& f, double change, std::optional<double> pct) {
  const palette p = pal(f);
  const double v = pct ? *pct : change;
  const std::string magnitude = pct ? sign(v) : format("%.2f", std::fabs(v));
  std::string text;
  ui::Color fg, bg;
  // 0.005 is half of the last decimal shown. Anything smaller would print as 0.00, so it gets the
  // dash and the muted colour: 0.004 is neutral, while 0.005 already reads "▲ 0.01%".
  if (std::fabs(v) < 0.005) {
    text = "— " + magnitude;
    fg = p.muted;
    bg = p.chip;
  } else if (v > 0) {
    text = "▲ " + magnitude;
    fg = p.up;
    bg = p.up.Alpha(0.09f);
  } else {
    text = "▼ " + magnitude;
    fg = p.down;
    bg = p.down.Alpha(0.09f);
  }
  ui::Row r(f, {.padding = {2, 7}, .align = ui::Align::Center, .background = bg, .radius = 6});
  r.Shrink(0);
  ui::Text(f, text, {.size = f.Theme().sizeCaption, .weight = 550, .color = fg, .tabular = true, .noWrap = true});
  return r;
}

// Icon and corner scale with size: at 40 the default skin draws a 20.8 px icon and a 10.4 px
// radius. The classic skin draws a 22.4 px icon in its own ink and ignores color.
ui::El iconBadge(ui::Frame& f, std::string_view iconName, float size, ui::Color color) {
  if (classicSkin()) {
    ui::Stack b(f, {.width = size, .height = size, .shrink = 0, .align = ui::Align::Center,
                    .justify = ui::Align::Center, .background = macWhite});
    macBevel(b, false);
    ui::Icon(f, icon(iconName), {.size = 0.56f * size, .color = macInk});
    return b;
  }
  ui::Stack b(f, {.width = size, .height = size, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .background = color.Alpha(0.11f), .radius = 0.26f * size});
  ui::Icon(f, icon(iconName), {.size = 0.52f * size, .color = color});
  return b;
}

ui::Control navRow(ui::Frame& f, std::string_view key, std::string_view iconName, std::string_view labelText,
                   bool selected, const std::function<void()>& trailing, float width) {
  if (classicSkin()) return macSidebarItem(f, key, labelText, iconName, selected, width);
  const palette p = pal(f);
  // never wider than the column that holds it (the sidebar's foot is 208 px inside)
  ui::Row r(f, {.key = key, .height = 32, .maxWidth = width, .padding = {0, 10}, .gap = 9, .align = ui::Align::Center,
                .radius = 7, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  r.Access(ui::Role::Button, labelText).AccessStates(ui::ASelected, selected);
  // Selection is tested before hovering, so the selected row looks the same under the pointer.
  if (selected) {
    r.Background(p.rowSel);
    if (!p.dark) r.Border(1, p.hairline);
  } else if (r.Hovered()) {
    r.Background(p.hover);
  }
  ui::Icon(f, icon(iconName), {.size = 15, .color = selected ? p.text : p.muted});
  ui::Text(f, labelText, {.size = f.Theme().sizeBody, .weight = selected ? 600 : 500,
                          .color = selected ? p.text : p.text.Alpha(0.82f), .singleLine = true}).MinWidth(0);
  ui::Spacer(f);
  if (trailing) trailing();
  return {.el = r, .clicked = r.Clicked()};
}

ui::Control popoverMenuRow(ui::Frame& f, std::string_view key, std::string_view labelText, bool selected,
                           bool danger) {
  const palette p = pal(f);
  ui::Row r(f, {.key = key, .height = 28, .fillWidth = true, .padding = {0, 10}, .gap = 8, .align = ui::Align::Center,
                .justify = ui::Align::Start, .radius = 7, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  r.Access(ui::Role::MenuItem, labelText).AccessStates(ui::AChecked, selected);
  if (r.Hovered()) r.Background(p.hover);
  // Danger outranks selection in both colour and weight. A row that is both still shows the check
  // mark, in the accent colour.
  const ui::Color fg = danger ? p.up : selected ? p.accent : p.text;
  const int weight = danger ? 500 : selected ? 600 : 500;
  if (selected) ui::Icon(f, icon("check"), {.size = 13, .color = p.accent});
  else ui::Box(f, {.width = 13, .height = 13, .shrink = 0});
  ui::Text(f, labelText, {.size = 12.5f, .weight = weight, .color = fg, .singleLine = true}).MinWidth(0);
  return {.el = r, .clicked = r.Clicked()};
}

void empty(ui::Frame& f, std::string_view iconName, std::string_view title, std::string_view description) {
  ui::EmptyState(f, icon(iconName), title, description);
}

void sideHead(ui::Frame& f, bool rail, std::string_view name, std::string_view tagline,
              const std::function<void()>& toggle) {
  if (!classicSkin()) return;
  // The rail has no room for mark and name, so the toggle is all that is drawn, and it may be
  // empty here as well as below.
  if (rail) {
    if (toggle) toggle();
    return;
  }
  const palette p = pal(f);
  // 6 px lower than the default skin's first entry: the classic sidebar's top padding is 14
  ui::Row head(f, {.padding = {4, 8, 18, 8}, .gap = 9, .align = ui::Align::Center});
  head.Margin(ui::Insets(6, 0, 0, 0));
  ui::El sq = ui::Box(f, {.width = 10, .height = 10, .shrink = 0, .background = macInk});
  macBevel(sq, false);
  {
    // This column grows, which pushes the toggle to the far end of the row.
    ui::Column names(f, {.minWidth = 0, .grow = 1, .gap = 1});
    ui::Text(f, name, {.size = 15, .weight = 650, .color = p.text, .letterSpacing = -0.35f, .singleLine = true});
    ui::Text(f, tagline, {.size = 10.5f, .color = p.faint, .singleLine = true});
  }
  if (toggle) toggle();
}

// The returned function holds f by reference, so it must run while this frame is alive; the name
// is copied and may go earlier. In the default skin the result is an empty function, which throws
// when called, so test it first.
std::function<void()> menuBarContent(ui::Frame& f, std::string_view name) {
  if (!classicSkin()) return {};
  return [&f, name = std::string(name)] {
    const float size = f.Theme().sizeMeta;
    ui::Text(f, name, {.size = size, .weight = 700, .color = macInk, .noWrap = true}).Padding({0, 8});
    for (const char* title : {"文件", "编辑", "查看", "特殊"})
      ui::Text(f, tr(title), {.size = size, .color = macInk, .noWrap = true}).Padding({0, 8});
  };
}

void infoAlert(ui::Frame& f, std::string_view text) {
  const palette p = pal(f);
  // Aligned to the start, the icon stays beside the first line when the text wraps.
  ui::Row box(f, {.fillWidth = true, .padding = {8, 12}, .gap = 8, .align = ui::Align::Start});
  if (classicSkin()) {
    box.Background(macPanelFace);
    macBevel(box, true);
  } else {
    box.Radius(8).Background(p.accentSoft);
  }
  ui::Icon(f, icon("info"), {.size = 14, .color = p.accent});
  ui::Text(f, text, {.size = f.Theme().sizeSmall, .color = p.text, .lineHeight = 1.4f}).Grow(1).MinWidth(0);
}

// Two strings kept across frames do the bookkeeping: "reveal-asked" limits the extra frames
// requested while there is no layout, and "revealed" limits the scrolling.
void revealTab(ui::Frame& f, ui::Scroll& strip, ui::Rect tab, const std::string& activeID) {
  const ui::Rect box = strip.LastRect();
  if (tab.Empty() || box.Empty()) {
    // not laid out yet: where it lies is known after this frame, so one more
    std::string& asked = f.Keep<std::string>("reveal-asked");
    // One request for each active tab: without this check a strip that never gets a size would ask
    // for a new frame forever.
    if (asked != activeID) {
      asked = activeID;
      f.RequestFrameIn(0);
    }
    return;
  }
  std::string& done = f.Keep<std::string>("revealed");
  // The width is cut to whole pixels, so a change from 300.2 to 300.9 stays "id@300" and does not
  // scroll again, while a real resize does.
  const std::string now = activeID + "@" + std::to_string(int(box.w));
  if (done == now) return;
  // This is stored before the visibility test, so a tab that is already whole counts as revealed
  // and the user's later scrolling is left alone.
  done = now;  // a tab wider than the strip stays at its left edge
  // Half a pixel of slack keeps rounding in the layout from causing a scroll.
  if (tab.x >= box.x - 0.5f && tab.Right() <= box.Right() + 0.5f) return;
  ui::Point at = strip.Offset();
  // For a strip from 0 to 300, a tab from 280 to 360 moves the offset by min(60, 280) = 60, just
  // enough to show its right edge. A tab from 100 to 500 is too wide: min(200, 100) = 100 puts its
  // left edge at the strip's.
  at.x += tab.x < box.x ? tab.x - box.x : std::min(tab.Right() - box.Right(), tab.x - box.x);
  strip.ScrollTo(at);
  f.RequestFrameIn(0);
}

}  // namespace vf

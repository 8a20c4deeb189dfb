/*
 * Draws the classic skin's controls and frames as immediate-mode elements: a call builds its
 * elements on the frame and, for a control, returns the element together with whether it was
 * clicked. Buttons, tabs, check boxes, fields and the close box share one bevel, which takes a
 * flag for raised or sunken. Selection and check state stay with the caller, and only the
 * segmented control and the text field write back through a reference. Containers nest by C++
 * scope, so the lifetime of a local Row or Column decides which elements become its children.
 * Three functions ask for the current skin first, and the rest draw without asking.
 */
#include "look/skin_mac9.h"

#include <cmath>

#include "look/icons.h"
#include "look/palette.h"
#include "look/row_label.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

// Both edges come from two inset shadows shifted by one pixel: the shift (1, 1) uncovers a line
// along the inner top and left, (-1, -1) one along the inner bottom and right. On a 40 px box
// starting at x = 10, ink lies at 10 and 49, and the highlight and shadow at 11 and 48. The same
// el comes back, so calls can be chained.
ui::El& macBevel(ui::El& el, bool sunken) {
  el.Border(1, macInk);
  el.AddShadow({.x = 1, .y = 1, .color = sunken ? macShadow : macWhite, .inset = true});
  el.AddShadow({.x = -1, .y = -1, .color = sunken ? macWhite : macShadow, .inset = true});
  return el;
}

ui::Control macButton(ui::Frame& f, std::string_view key, std::string_view label, bool primary) {
  ui::Row b(f, {.key = key, .padding = {3, 12}, .align = ui::Align::Center, .justify = ui::Align::Center,
                .background = primary ? macAccent : macButtonFace, .radius = 3, .cursor = ui::Cursor::Pointer,
                .sense = ui::Sense::Click});
  b.Shrink(0).Access(ui::Role::Button, label);
  macBevel(b, false);
  ui::Text(f, label, {.size = f.Theme().sizeMeta, .color = primary ? macWhite : macInk, .noWrap = true});
  return {.el = b, .clicked = b.Clicked()};
}

// A selected tab differs in two ways that must stay in step: the colours are inverted to white on
// ink, and the bevel is sunken.
ui::Control macTab(ui::Frame& f, std::string_view key, std::string_view label, bool selected) {
  ui::Row b(f, {.key = key, .padding = {3, 7}, .align = ui::Align::Center, .justify = ui::Align::Center,
                .background = selected ? macInk : macButtonFace, .cursor = ui::Cursor::Pointer,
                .sense = ui::Sense::Click});
  // In a narrow card the tabs give way and cut their labels rather than
  // run past its edge.
  b.MinWidth(0);
  macBevel(b, selected);
  ui::Text(f, label, {.size = f.Theme().sizeMeta, .color = selected ? macWhite : macInk, .singleLine = true});
  return {.el = b, .clicked = b.Clicked()};
}

// The labels double as the tabs' keys, so they must differ from one another. An index outside the
// list selects no tab and stays as it is until a click.
ui::Control macSegmented(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels) {
  ui::Row r(f, {.key = key, .align = ui::Align::Center});
  r.MinWidth(0).Access(ui::Role::RadioGroup);
  ui::Control out{.el = r};
  for (size_t i = 0; i < labels.size(); i++) {
    ui::Control tab = macTab(f, labels[i], labels[i], int64_t(i) == index);
    tab.el.Access(ui::Role::Radio).AccessStates(ui::AChecked | ui::ASelected, int64_t(i) == index);
    // The tab is already drawn when its click is taken in, so its selected look follows in the
    // next frame. A click on the selected tab leaves changed false.
    if (tab.clicked && int64_t(i) != index) {
      index = int64_t(i);
      out.changed = true;
    }
  }
  return out;
}

// The box has a fixed size and does not shrink, so the layout around it stays put when the mark
// appears or goes.
ui::Control macCheck(ui::Frame& f, std::string_view key, bool v) {
  ui::Stack b(f, {.key = key, .width = 15, .height = 15, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .background = macWhite, .cursor = ui::Cursor::Pointer,
                  .sense = ui::Sense::Click});
  macBevel(b, false);
  b.Access(ui::Role::Check).AccessStates(ui::AChecked, v);
  if (v) ui::Text(f, "✓", {.size = f.Theme().sizeCheck, .weight = 700, .color = macInk, .noWrap = true});
  return {.el = b, .clicked = b.Clicked()};
}

ui::FieldResult macField(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder,
                         bool password) {
  ui::Row r(f, {.key = key, .padding = {0, 4}, .align = ui::Align::Center, .background = macWhite});
  macBevel(r, true);
  ui::FieldResult fr = ui::TextField(f, text, {.key = "field", .placeholder = placeholder, .size = f.Theme().sizeBody,
                                               .color = macInk, .placeholderColor = macShadow,
                                               .password = password});
  // The inner input is set up before fr.el is replaced by the bevelled row. After that the
  // caller's layout calls, such as Grow, act on the whole box, while the text results in fr still
  // come from the input.
  fr.el.Grow().MinWidth(0);
  if (!rowLabel::current().empty()) fr.el.AccessName(rowLabel::current());
  fr.el = r;
  return fr;
}

ui::El skinTitleBar(ui::El el) {
  if (!classicSkin()) return el;
  el.Background(macWhite).Border(ui::Insets(0, 0, 2, 0), macInk);
  return el;
}

void macCategory(ui::Frame& f, std::string_view title) {
  ui::Row r(f, {.height = 18, .padding = {0, 8}, .align = ui::Align::Center, .border = 1, .borderColor = macShadow});
  r.Background(ui::Brush::Linear(90, {{0, ui::Color::Hex(0xFFFFFF)}, {1, ui::Color::Hex(0xAAAAAA)}}));
  ui::Text(f, title, {.size = f.Theme().sizeSmall, .weight = 700, .color = macInk, .noWrap = true});
}

void macWindowBar(ui::Frame& f, std::string_view title) {
  ui::Row r(f, {.height = 22, .padding = {0, 6}, .gap = 8, .align = ui::Align::Center, .background = macPanelFace,
                .border = 1, .borderColor = macInk});
  // The stripes run the full width less 2 px at each side. The close box and the title have their
  // own background, which keeps the stripes out of them.
  r.Paint([](ui::Painter& p, ui::Rect rc) {
    // every 2 px from 3 px below the top while above 3 px before the bottom
    for (float y = rc.y + 3; y < rc.Bottom() - 3; y += 2) p.FillRect({rc.x + 2, y, rc.w - 4, 1}, macInk);
  });
  {
    // The close box is an ornament: it senses no clicks. Its block ends before the title is
    // created, which makes the two siblings in the row.
    ui::Stack close(f, {.width = 13, .height = 13, .shrink = 0, .background = macPanelFace});
    macBevel(close, false);
  }
  ui::Row label(f, {.padding = {0, 8}, .align = ui::Align::Center, .background = macWhite, .border = 1,
                    .borderColor = macInk});
  label.Shrink(0);
  ui::Text(f, title, {.size = f.Theme().sizeMeta, .weight = 700, .color = macInk, .noWrap = true})
      .Access(ui::Role::Heading);
}

void macHeader(ui::Frame& f, std::string_view title, std::string_view subtitle, const std::function<void()>& actions) {
  ui::Column c(f, {.gap = 8});
  macWindowBar(f, title);
  // An empty std::function throws when called, so actions is tested here and again before the
  // call. With neither part present the header is the bar alone, with no empty row and gap below
  // it.
  if (subtitle.empty() && !actions) return;
  ui::Row r(f, {.gap = 12, .align = ui::Align::Center, .wrap = true});
  if (!subtitle.empty()) ui::Text(f, subtitle, {.size = f.Theme().sizeMeta, .color = pal(f).muted});
  ui::Spacer(f);
  if (actions) {
    // Whatever actions creates lands in this row, which the spacer pushes to the far end.
    ui::Row a(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
    actions();
  }
}

ui::Control macSidebarItem(ui::Frame& f, std::string_view key, std::string_view label, std::string_view iconName,
                           bool selected, float width) {
  // as wide as the column that holds it, up to width (the sidebar's foot is 208 px inside)
  ui::Row b(f, {.key = key, .maxWidth = width, .fillWidth = true, .padding = {4, 8}, .gap = 8,
                .align = ui::Align::Center, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
  if (selected) b.Background(macSelection);
  b.Access(ui::Role::Button, label).AccessStates(ui::ASelected, selected);
  const float size = f.Theme().sizeBody;
  ui::Icon(f, icon(iconName), {.size = size, .color = macInk});
  ui::Text(f, label, {.size = size, .color = macInk, .singleLine = true}).MinWidth(0);
  return {.el = b, .clicked = b.Clicked()};
}

// The classic skin gets no background here, so whatever lies behind el stays visible.
ui::El skinSurface(ui::Frame& f, ui::El el) {
  if (!classicSkin()) el.Background(pal(f).canvas);
  return el;
}

ui::El skinPlot(ui::El el) {
  if (classicSkin()) el.Background(macWhite);
  return el;
}

void macDesktop(ui::Painter& p, ui::Rect r) {
  p.FillRect(r, macDesktopGrey);
  for (float y = r.y; y < r.y + r.h; y += 4) {
    // The row number comes from the absolute y, not from a loop count, so a rectangle starting at
    // y = 4 begins with a shifted row (k = 1, offset 2). In C++ a negative k gives k % 2 == -1,
    // and adding 2 before the second remainder turns that into 1.
    const int k = int(std::floor(y / 4));
    const float offset = 2.f * float(((k % 2) + 2) % 2);
    for (float x = r.x + offset; x < r.x + r.w; x += 4) p.FillRect({x, y, 1, 1}, macDesktopDot);
  }
}

}  // namespace vf

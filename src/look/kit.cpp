// The kit's controls: the toolkit's components in the default skin, the
// classic controls in the "mac9" skin.
#include "look/kit.h"

#include <charconv>
#include <cmath>
#include <string>

#include "look/palette.h"
#include "look/row_label.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

namespace {

struct flatMetrics {
  float height, padX, radius, font;
};

// Filled swaps the palette's roles: the text colour becomes the ground and the card colour the
// label, so the contrast follows the palette. The classic skin draws its own button and ignores m.
ui::Control flatBtn(ui::Frame& f, std::string_view key, std::string_view text, bool filled, flatMetrics m) {
  if (classicSkin()) return macButton(f, key, text, filled);
  const palette p = pal(f);
  ui::Row b(f, {.key = key, .height = m.height, .padding = {0, m.padX}, .align = ui::Align::Center,
                .justify = ui::Align::Center, .radius = m.radius, .cursor = ui::Cursor::Pointer,
                .sense = ui::Sense::Click});
  b.Shrink(0);
  const bool hover = b.Hovered();
  if (filled) b.Background(hover ? p.text.Alpha(0.88f) : p.text);
  else b.Background(hover ? p.hover : p.card).Border(1, p.border);
  b.Access(ui::Role::Button, text);
  ui::Text(f, text, {.size = m.font, .weight = filled ? 600 : 500, .color = filled ? p.card : p.text, .noWrap = true});
  return {.el = b, .clicked = b.Clicked()};
}

}  // namespace

ui::Control btn(ui::Frame& f, std::string_view key, std::string_view text) {
  if (classicSkin()) return macButton(f, key, text, false);
  return ui::Button(f, text, {.key = key, .variant = ui::ButtonVariant::Default, .size = ui::ControlSize::Small});
}

ui::Control primaryBtn(ui::Frame& f, std::string_view key, std::string_view text) {
  if (classicSkin()) return macButton(f, key, text, true);
  return ui::Button(f, text, {.key = key, .variant = ui::ButtonVariant::Primary, .size = ui::ControlSize::Small});
}

namespace {

// An armed confirmation, kept under its button's key.
struct armedConfirm {
  bool armed = false;
  double at = 0;   // frame time of the arming press
  int shown = 0;   // frames drawn with the armed label
  // the press on it under way: the frame time it began, whether the armed
  // label had shown by then and whether it was a double click's second
  double heldSince = -1;
  // Both mean something only while heldSince is not negative.
  bool heldShown = false, heldSecond = false;
};

}  // namespace

// The key is the same with either label, so arming changes the text of one button rather than
// replacing it by another in the middle of a press.
confirmControl confirmBtn(ui::Frame& f, std::string_view key, std::string_view label, std::string_view armedLabel) {
  return confirmBtn(f, key, [&](bool armed) { return btn(f, key, armed ? armedLabel : label); });
}

// The first click arms, a later one confirms. Each frame runs in a fixed order: expire the old
// state, draw, then judge the input of the control just drawn. A confirming press must have begun
// after the armed label was on screen, at least confirmGuard after the arming, and must not be the
// second of a double click, so a hasty double click arms without confirming.
confirmControl confirmBtn(ui::Frame& f, std::string_view key, const std::function<ui::Control(bool armed)>& draw) {
  const std::string slot = std::string("confirm:").append(key);
  // A reference into state kept between frames, so assigning to c is what carries the state over.
  // The same slot names the button's claim on Escape.
  armedConfirm& c = f.Keep<armedConfirm>(slot);
  const double now = f.Now();
  confirmControl out;
  // Done before drawing, so this frame already shows the plain label. A click arriving in the same
  // frame then arms anew instead of confirming.
  if (c.armed && (f.Escaped(slot) || now - c.at >= confirmHold)) {
    c = {};
    out.step = confirmStep::disarmed;
  }
  out.control = draw(c.armed);
  const ui::El& b = out.control.el;
  const bool held = b.Pressed(), second = b.DoubleClicked(), clicked = out.control.clicked;
  if (!c.armed) {
    if (!clicked) return out;
    // Also resets the frame count and the recorded press. The control was drawn unarmed in this
    // frame, so shown rightly starts at 0.
    c = {.armed = true, .at = now};
    out.step = confirmStep::armed;
    f.ClaimEscape(slot);
    // Without input no frame might come, and the armed label would stay beyond its time.
    f.RequestFrameIn(confirmHold);
    return out;
  }
  // The press belongs elsewhere only if this button shows no sign of it. A quick press and release
  // within one frame arrives as clicked without held, and a press already under way has heldSince
  // set; neither may disarm.
  if (f.PressBegan() && !held && !clicked && !second && c.heldSince < 0) {
    c = {};  // a press elsewhere
    out.step = confirmStep::disarmed;
    // The armed label is already drawn in this frame, so another is needed at once to take it
    // back.
    f.RequestFrameIn(0);
    return out;
  }
  // The click comes only with the release, so the facts are noted when the press begins. Armed at
  // 10.0, pressed at 10.2 and released at 11.0 counts as 0.2 after the arming, not 1.0.
  if (held && c.heldSince < 0) {
    c.heldSince = now;
    c.heldShown = c.shown > 0;
    c.heldSecond = second;
  }
  if (clicked) {
    // A press and release within one frame may leave heldSince unset; the click's own frame then
    // supplies the time, the label count and the double-click flag.
    const bool began = c.heldSince >= 0;  // in an earlier frame
    const double at = began ? c.heldSince : now;
    const bool shown = began ? c.heldShown : c.shown > 0;
    // A click that fails here changes nothing: the button stays armed, and its time still runs
    // from the arming click.
    if (shown && !(began ? c.heldSecond : second) && at - c.at >= confirmGuard) {
      c = {};
      out.step = confirmStep::confirmed;
      return out;
    }
  }
  // Only after the click was judged, which needs the values of the press just released.
  if (!held) c.heldSince = -1;
  // Counted last, so a press that begins in the first armed frame still finds 0 and cannot
  // confirm: its user had not seen the label yet.
  c.shown++;
  f.ClaimEscape(slot);
  // Asks for the time that is left, not the full hold, so frames drawn in between do not extend
  // it.
  f.RequestFrameIn(c.at + confirmHold - now);
  return out;
}

ui::Control segmented(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels) {
  ui::Control c = classicSkin() ? macSegmented(f, key, index, labels)
                                : ui::Segmented(f, index, labels, {.key = key, .size = ui::ControlSize::Small});
  // Within a labelled row the control is announced by the row's label; outside one there is none
  // to give.
  if (!rowLabel::current().empty()) c.el.AccessName(rowLabel::current());
  return c;
}

ui::Control sw(ui::Frame& f, std::string_view key, bool& v) {
  ui::Control c;
  if (!classicSkin()) {
    c = ui::Switch(f, v, key);
  } else {
    c = macCheck(f, key, v);
    if (c.clicked) {
      // The flip comes after macCheck has drawn with the old value, so the new state shows from
      // the next frame on.
      v = !v;
      c.changed = true;
    }
  }
  // a switch shows no label: its row's title names it (callers outside a row name it)
  if (!rowLabel::current().empty()) c.el.AccessName(rowLabel::current());
  return c;
}

// ui::Select works with text values, so the index travels as its decimal text: 2 goes in as "2",
// and picking the first label brings back "0" and sets index to 0.
ui::Control dropdown(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels) {
  if (classicSkin()) return segmented(f, key, index, labels);
  std::vector<std::pair<std::string, std::string>> options;
  for (size_t i = 0; i < labels.size(); i++) options.emplace_back(std::to_string(i), labels[i]);
  std::string value = std::to_string(index);
  ui::Control c = ui::Select(f, value, options, {.key = key, .size = ui::ControlSize::Small});
  if (!rowLabel::current().empty()) c.el.AccessName(rowLabel::current());
  // Set again below only when the index really moves, so picking the current entry is no change.
  c.changed = false;
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Text that is not a number to its end leaves the index as it was.
  if (ec != std::errc() || ptr != value.data() + value.size() || n == index) return c;
  index = n;
  c.changed = true;
  return c;
}

// Draws pills, or a dropdown once they are known to be wider than room. The width is 0 until
// measured, so the first frame draws pills, and a room of 0 or less keeps them. The measured width
// is kept while the dropdown shows, so the pills return when room grows.
ui::Control choices(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels,
                    float room) {
  // The labels are part of the slot, so other labels, such as those of another language, are
  // measured afresh.
  std::string slot = "pills-width:" + std::string(key);
  for (const std::string& l : labels) slot += "\n" + l;
  float& pills = f.Keep<float>(slot);
  // Half a unit of slack absorbs rounding: with a room of 200, pills of 200.4 stay and pills of
  // 201 give way.
  if (pills > 0 && room > 0 && pills > room + 0.5f) return dropdown(f, key, index, labels);
  ui::Control c = segmented(f, key, index, labels);
  // If squeezed to fit, the pills would report the squeezed width below and never seem too wide.
  c.el.Shrink(0);
  if (const float was = c.el.LastRect().w; was > 0 && std::abs(was - pills) > 0.5f) {
    pills = was;
    f.RequestFrameIn(0);  // decide again with the measured width
  }
  return c;
}

ui::Control textInput(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder) {
  ui::FieldResult r = textField(f, key, text, placeholder);
  return {.el = r.el, .changed = r.changed};
}

ui::FieldResult textField(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder) {
  if (classicSkin()) return macField(f, key, text, placeholder, false);
  ui::FieldResult r = ui::Input(f, text, {.key = key, .placeholder = placeholder, .size = ui::ControlSize::Middle});
  if (!rowLabel::current().empty()) r.el.AccessName(rowLabel::current());
  return r;
}

ui::FieldResult passwordInput(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder) {
  if (classicSkin()) return macField(f, key, text, placeholder, true);
  ui::FieldResult r =
      ui::Input(f, text, {.key = key, .placeholder = placeholder, .size = ui::ControlSize::Middle, .password = true});
  if (!rowLabel::current().empty()) r.el.AccessName(rowLabel::current());
  return r;
}

ui::Control textArea(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder, int rows) {
  const palette p = pal(f);
  const float size = f.Theme().sizeSmall;
  const float line = size * 1.5f;
  // The 14 is the padding of 7 above and below the rows: at a text size of 12, four rows take 4 *
  // 18 + 14 = 86.
  ui::Stack area(f, {.key = key, .height = line * float(rows) + 14, .fillWidth = true, .padding = 7,
                     .background = p.card, .radius = classicSkin() ? 0.f : 8.f, .border = 1, .borderColor = p.border,
                     .clip = true});
  // The field draws its placeholder on one line; this one keeps its line breaks.
  if (text.empty()) ui::Text(f, placeholder, {.key = "placeholder", .size = size, .color = p.faint, .family = "monospace"});
  // Has its own key, so it stays the same field when the placeholder before it goes away with the
  // first character typed.
  ui::FieldResult r = ui::TextField(f, text, {.key = "text", .size = size, .family = "monospace", .multiline = true});
  r.el.FillWidth().FillHeight().AccessName(rowLabel::current().empty() ? placeholder : rowLabel::current());
  return {.el = area, .changed = r.changed};
}

ui::Control codeArea(ui::Frame& f, std::string_view key, std::string& text, int rows) {
  const palette p = pal(f);
  // Sets no height, unlike textArea; the row count goes to the editor instead.
  ui::Column area(f, {.key = key, .fillWidth = true, .background = p.card, .radius = classicSkin() ? 0.f : 8.f,
                      .border = 1, .borderColor = p.border, .clip = true});
  ui::FieldResult r = ui::CodeEditor(f, text, {.key = "code", .rows = rows, .size = f.Theme().sizeSmall,
                                                .color = p.text, .gutterColor = p.faint,
                                                .selectionColor = p.accent.Alpha(0.24f)});
  r.el.FillWidth();
  if (!rowLabel::current().empty()) r.el.AccessName(rowLabel::current());
  return {.el = area, .changed = r.changed};
}

// The toolkit's field serves both skins, and the value is handled with two decimals.
ui::Control numberInput(ui::Frame& f, std::string_view key, double& v, double min, double max, double step) {
  ui::Control c = ui::NumberInput(f, v, {.key = key, .min = min, .max = max, .step = step, .decimals = 2});
  // the toolkit's number field takes no name: the box around it carries the row's
  if (!rowLabel::current().empty()) c.el.Access(ui::Role::Group, rowLabel::current());
  return c;
}

ui::Control paperSegmented(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels) {
  if (classicSkin()) return segmented(f, key, index, labels);
  const palette p = pal(f);
  ui::Row bar(f, {.key = key, .padding = 2, .gap = 2, .align = ui::Align::Center, .background = p.chip, .radius = 8});
  bar.Shrink(0).Access(ui::Role::RadioGroup, rowLabel::current());
  ui::Control out{.el = bar};
  for (size_t i = 0; i < labels.size(); i++) {
    const bool sel = int64_t(i) == index;
    // The labels double as keys, so those of one bar must differ.
    ui::Row seg(f, {.key = labels[i], .height = 26, .padding = {0, 10}, .align = ui::Align::Center,
                    .justify = ui::Align::Center, .radius = 6, .cursor = ui::Cursor::Pointer,
                    .sense = ui::Sense::Click});
    seg.Access(ui::Role::Radio, labels[i]).AccessStates(ui::AChecked | ui::ASelected, sel);
    const bool hover = seg.Hovered();
    if (sel) seg.Background(p.dark ? ui::Color::Hex(0x2C2C30) : p.card).Border(1, p.border);
    else if (hover) seg.Background(p.hover);
    ui::Text(f, labels[i], {.size = 12, .weight = sel ? 600 : 500, .color = sel || hover ? p.text : p.muted,
                            .noWrap = true});
    if (seg.Clicked() && !sel) {
      // Written after this segment was drawn, so it looks selected from the next frame on.
      index = int64_t(i);
      out.changed = true;
    }
  }
  return out;
}

ui::Control paperOutlineBtn(ui::Frame& f, std::string_view key, std::string_view text, bool filled) {
  return flatBtn(f, key, text, filled, {.height = 30, .padX = 12, .radius = 8, .font = 12.5f});
}

ui::Control paperToolbarBtn(ui::Frame& f, std::string_view key, std::string_view text, bool filled) {
  return flatBtn(f, key, text, filled, {.height = 28, .padX = 11, .radius = 7, .font = 12});
}

ui::Control ghostIconBtn(ui::Frame& f, std::string_view key, const ui::Svg& icon, std::string_view text,
                         const iconBtnStyle& s) {
  const palette p = pal(f);
  ui::Stack b(f, {.key = key, .width = s.size, .height = s.size, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = s.radius, .cursor = ui::Cursor::Pointer,
                  .sense = ui::Sense::Click});
  // The button shows no text, so the tooltip and the accessible name are the only places that say
  // what it does.
  b.Tooltip(text).Access(ui::Role::Button, text);
  if (s.nav) b.AccessStates(ui::ASelected, s.selected);
  bool strong = s.strong;
  // Selection is tested before forced and hover, so a selected navigation button keeps its ground
  // under the pointer.
  if (s.nav && s.selected) {
    b.Background(p.rowSel);
    if (!classicSkin() && !p.dark) b.Border(1, p.hairline);
    strong = true;
  } else if (s.forced || b.Hovered()) {
    b.Background(p.hover);
  }
  if (s.nav && classicSkin()) strong = true;
  ui::Icon(f, icon, {.size = s.iconSize, .color = strong ? p.text : p.muted});
  return {.el = b, .clicked = b.Clicked()};
}

ui::Control homeSwitch(ui::Frame& f, std::string_view key, bool& v) {
  ui::Row r(f, {.gap = 10, .align = ui::Align::Center});
  const std::string label = tr("显示在首页");
  ui::Text(f, label, {.size = f.Theme().sizeBody}).Grow();
  // Must stay alive until sw has run, since sw reads the current row label; an unnamed temporary
  // would be gone by then.
  rowLabel named(label);
  return sw(f, key, v);
}

void inputOf(ui::Frame& f, float w, const std::function<void()>& input) {
  // as wide as w, never wider than the form that holds it
  ui::Column box(f, {.minWidth = 0, .maxWidth = w, .fillWidth = true});
  // Called while box is still open, so that what it draws lands inside and is bound by its width.
  input();
}

}  // namespace vf

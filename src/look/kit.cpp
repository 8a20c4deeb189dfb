// The kit's controls: the toolkit's components in the default skin, the
// classic controls in the "mac9" skin.
#include "look/kit.h"

#include <charconv>
#include <string>

#include "internal/ui/components.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/skin_mac9.h"
#include "look/tr.h"

namespace vf {

ui::El btn(ui::Frame& f, std::string_view text) {
  if (classicSkin()) return macButton(f, text, false);
  return ui::Button(f, text, {.variant = ui::ButtonVariant::Default, .size = ui::ControlSize::Small});
}

ui::El primaryBtn(ui::Frame& f, std::string_view text) {
  if (classicSkin()) return macButton(f, text, true);
  return ui::Button(f, text, {.variant = ui::ButtonVariant::Primary, .size = ui::ControlSize::Small});
}

ui::El segmented(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels) {
  if (classicSkin()) return macSegmented(f, index, labels);
  return ui::Segmented(f, index, labels, {.size = ui::ControlSize::Small}).el;
}

bool choose(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels) {
  if (classicSkin()) {
    const int64_t before = index;
    macSegmented(f, index, labels);
    return index != before;
  }
  return ui::Segmented(f, index, labels, {.size = ui::ControlSize::Small}).changed;
}

ui::El sw(ui::Frame& f, bool& v) {
  if (classicSkin()) {
    ui::El e = macCheck(f, v);
    if (e.Clicked()) v = !v;
    return e;
  }
  return ui::Switch(f, v).el;
}

bool toggle(ui::Frame& f, bool& v) {
  if (classicSkin()) {
    if (!macCheck(f, v).Clicked()) return false;
    v = !v;
    return true;
  }
  return ui::Switch(f, v).changed;
}

bool dropdown(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels) {
  if (classicSkin()) return choose(f, index, labels);
  std::vector<std::pair<std::string, std::string>> options;
  for (size_t i = 0; i < labels.size(); i++) options.emplace_back(std::to_string(i), labels[i]);
  std::string value = std::to_string(index);
  ui::Select(f, value, options, {.size = ui::ControlSize::Small});
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || ptr != value.data() + value.size() || n == index) return false;
  index = n;
  return true;
}

ui::El textInput(ui::Frame& f, std::string& text, std::string_view placeholder) {
  if (classicSkin()) return macTextInput(f, text, placeholder);
  return ui::Input(f, text, {.placeholder = placeholder, .size = ui::ControlSize::Middle}).el;
}

ui::El numberInput(ui::Frame& f, double& v, double min, double max, double step) {
  return ui::NumberInput(f, v, {.min = min, .max = max, .step = step, .decimals = 2}).el;
}

bool paperSegmented(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels) {
  if (classicSkin()) return choose(f, index, labels);
  const palette p = pal(f);
  bool changed = false;
  ui::Row bar(f, {.padding = 2, .gap = 2, .align = ui::Align::Center, .background = p.chip, .radius = 8});
  bar.Shrink(0);
  for (size_t i = 0; i < labels.size(); i++) {
    const bool sel = int64_t(i) == index;
    ui::Row seg(f, {.key = labels[i], .height = 26, .padding = {0, 10}, .align = ui::Align::Center,
                    .justify = ui::Align::Center, .radius = 6, .cursor = ui::Cursor::Pointer});
    const bool hover = seg.Hovered();
    if (sel) seg.Background(p.dark ? ui::Color::Hex(0x2C2C30) : p.card).Border(1, p.border);
    else if (hover) seg.Background(p.hover);
    ui::Text(f, labels[i], {.size = 12, .weight = sel ? 600 : 500, .color = sel || hover ? p.text : p.muted,
                            .noWrap = true});
    if (seg.Clicked() && !sel) {
      index = int64_t(i);
      changed = true;
    }
  }
  return changed;
}

ui::El paperOutlineBtn(ui::Frame& f, std::string_view text, bool filled) {
  if (classicSkin()) return macButton(f, text, filled);
  const palette p = pal(f);
  ui::Row b(f, {.key = text, .height = 30, .padding = {0, 12}, .align = ui::Align::Center,
                .justify = ui::Align::Center, .radius = 8, .cursor = ui::Cursor::Pointer});
  b.Shrink(0);
  const bool hover = b.Hovered();
  if (filled) b.Background(hover ? p.text.Alpha(0.88f) : p.text);
  else b.Background(hover ? p.hover : p.card).Border(1, p.border);
  ui::Text(f, text, {.size = 12.5f, .weight = filled ? 600 : 500, .color = filled ? p.card : p.text, .noWrap = true});
  return b;
}

ui::El ghostIconBtn(ui::Frame& f, const ui::Svg& icon, std::string_view text, bool forced) {
  const palette p = pal(f);
  ui::Stack b(f, {.key = text, .width = 26, .height = 26, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = 7, .cursor = ui::Cursor::Pointer});
  b.Tooltip(text);
  if (forced || b.Hovered()) b.Background(p.hover);
  ui::Icon(f, icon, {.size = 14, .color = p.muted});
  return b;
}

void homeSwitch(ui::Frame& f, bool& v) {
  ui::Row r(f, {.gap = 10, .align = ui::Align::Center});
  ui::Text(f, tr("显示在首页"), {.size = sizeBody}).Grow();
  sw(f, v);
}

}  // namespace vf

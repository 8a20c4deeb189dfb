#pragma once
// The toolkit's ready-made components, drawn from the design tokens of the
// frame's Theme: buttons, segmented control, switch, select, text and number
// inputs, empty state and a back button bound to a router. Each is one call,
// bound to the caller's variable, takes input from its creation and returns a
// Control that reports a click or a change in the frame in which the user
// acts. Interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/ui/router.h"
#include "internal/ui/ui.h"

namespace vf::ui {

// What a control did this frame.
struct Control {
  El el;
  bool clicked = false;  // activated (buttons); never while disabled
  bool changed = false;  // the bound value changed
};

enum class ButtonVariant : uint8_t { Default, Primary, Text };
enum class ControlSize : uint8_t { Small, Middle };

struct ButtonStyle {
  std::string_view key;
  ButtonVariant variant = ButtonVariant::Default;
  ControlSize size = ControlSize::Small;
  bool disabled = false;
};
// Keyed by the label when no key is given. A disabled button still takes
// the press (nothing under it is clicked) and is never clicked.
Control Button(Frame& f, std::string_view label, const ButtonStyle& s = {});

struct SegmentedStyle {
  std::string_view key;
  ControlSize size = ControlSize::Small;
};
// Writes the clicked segment's position into index.
Control Segmented(Frame& f, int64_t& index, const std::vector<std::string>& labels, const SegmentedStyle& s = {});

struct SliderStyle {
  std::string_view key;
  float width = 160;
  double step = 0;  // 0: continuous
};
// A horizontal slider over [min, max] bound to v: a press or a drag puts the
// value under the pointer (snapped to the step when there is one).
Control Slider(Frame& f, double& v, double min, double max, const SliderStyle& s = {});

// A 36 x 22 switch that flips v on click.
Control Switch(Frame& f, bool& v, std::string_view key = {});

struct SelectStyle {
  std::string_view key;
  ControlSize size = ControlSize::Small;
  float width = Auto;
};
// A drop-down select over (value, text) options, bound to value.
Control Select(Frame& f, std::string& value, const std::vector<std::pair<std::string, std::string>>& options,
               const SelectStyle& s = {});

struct InputStyle {
  std::string_view key;
  std::string_view placeholder;
  ControlSize size = ControlSize::Middle;
  bool password = false;
};
// A bordered single-line input bound to text.
FieldResult Input(Frame& f, std::string& text, const InputStyle& s = {});

struct NumberStyle {
  std::string_view key;
  double min = 0, max = 0;  // equal ends limit nothing
  double step = 1;          // 0 or less counts as 1
  int decimals = 2;
};
// A number input with spin buttons. While unfocused its text follows v with
// the given decimals. Enter or losing focus parses the trimmed text (a
// leading "+" allowed): a finite number is limited to [min, max] (when they
// differ), rounded (halves away from zero) and stored; anything else keeps v. Up, Down and the spin
// buttons add or subtract the step. The text is then rewritten from v.
Control NumberInput(Frame& f, double& v, const NumberStyle& s = {});

// Rounds to the given decimals, halves away from zero.
double RoundTo(double v, int decimals);

struct SplitStyle {
  std::string_view key;
  float reset = 50;     // the share a double click on the divider restores
  float minPane = 240;  // a drag leaves each pane at least this wide
};
// Two panes side by side, drawn by first and second, with a divider between
// them: the first pane takes percent of the width (the divider's aside).
// Dragging the divider moves percent, a double click on it sets reset;
// changed tells when percent changed. The element is the row holding both;
// the panes fill its height.
Control SplitPanes(Frame& f, float& percent, const std::function<void()>& first, const std::function<void()>& second,
                   const SplitStyle& s = {});

// Pull to refresh on a vertical scroll area, called after it is drawn. A
// pull is deliberate: a press on the area's background dragged down while it
// rests at its top and let go once the content came PullDistance down (it
// follows the pointer at PullDragRatio); or the wheel kept pushing past the
// top, without a pause of PullSettle, for PullHold seconds and PullWheelDistance
// pixels, then left alone for PullSettle. A wheel that only overshoots the
// top stops there. It returns true in the frame of the pull and sets
// refreshing; while refreshing is set (the caller clears it) or a pull is under
// way, the content moves down by up to PullBand pixels and an indicator shows
// in the band this opens above it. The band is wide open exactly where a
// drag let go refreshes; beside the indicator a dragging pointer reads
// hints.pull until then and hints.release from there (none when empty).
struct PullRefresh {
  bool refreshing = false;
};
struct PullHints {
  std::string_view pull, release;
};
inline constexpr float PullBand = 48;
inline constexpr float PullDistance = PullBand;
inline constexpr float PullDragRatio = 0.5f;
inline constexpr float PullWheelDistance = 216;
inline constexpr double PullHold = 1.0;
inline constexpr double PullSettle = 0.25;
bool PullToRefresh(Frame& f, const El& scroll, PullRefresh& state, const PullHints& hints = {});

void EmptyState(Frame& f, const Svg& icon, std::string_view title, std::string_view description);

// Goes back one entry (clicked); disabled at the first entry. Its context
// menu (the secondary button) lists up to 15 earlier entries by their titles.
Control BackButton(Frame& f, Router& r, std::string_view key = "back");

}  // namespace vf::ui

/*
 * Builds ready-made controls frame by frame: a call creates its elements, reads the input they
 * received, writes the caller's bound variable and reports what happened. Colours and marks are
 * mostly set before the click is handled, so a changed value usually shows its new look one frame
 * later. What must outlive a frame, such as an open menu or half-typed text, sits in the frame's
 * Keep slots or, for pull to refresh, in the scroll area's store entry. Pointer positions and menu
 * anchors are measured against the rectangle of the last layout, so they have no effect while that
 * rectangle is empty.
 */
#include "internal/ui/components.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "internal/base/text.h"
#include "internal/ui/paint_look.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

struct Metrics {
  float height, padX, font;
};
Metrics metricsOf(ControlSize s) {
  return s == ControlSize::Small ? Metrics{24, 8, 12} : Metrics{32, 15, 14};
}

void chevron(Painter& p, Rect r, Color c, bool left) {
  // The arrow scales with the shorter side: in a 12 x 12 box s is 2.64, so the downward arrow is
  // 5.28 wide and 2.64 high, and the left one has these swapped.
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, s = std::min(r.w, r.h) * 0.22f;
  Path path;
  if (left) path.MoveTo(cx + s / 2, cy - s).LineTo(cx - s / 2, cy).LineTo(cx + s / 2, cy + s);
  else path.MoveTo(cx - s, cy - s / 2).LineTo(cx, cy + s / 2).LineTo(cx + s, cy - s / 2);
  p.StrokePath(path, {.width = 1.6f, .cap = Cap::Round, .join = Join::Round}, Brush::Solid(c));
}

// A decimal number as the platform's float parser reads it: an optional
// sign ("+" included), digits, fraction and exponent. Infinities and NaN
// are refused: no bound number may become one.
std::optional<double> parseNumber(std::string_view t) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed first.
  if (t.starts_with('+')) {
    t.remove_prefix(1);
    // A second sign has to be refused here, or "+-5" would go on to parse as -5.
    if (t.starts_with('-') || t.starts_with('+')) return std::nullopt;
  }
  double x = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  // The end pointer must reach the end of the text, which refuses "12px"; ec catches "1e999",
  // which is out of range; the finite check is needed because from_chars does accept "inf" and
  // "nan".
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::string formatFixed(double v, int decimals) {
  char buf[64];
  // printf treats a negative precision as missing and prints six decimals, so the clamp turns it
  // into none.
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 12), v);
  return buf;
}

}  // namespace

// Scales, rounds to a whole number and scales back: 1.125 with 2 decimals becomes 112.5, then 113,
// then 1.13. Negative decimals round to tens, hundreds and so on.
double RoundTo(double v, int decimals) {
  const double k = std::pow(10.0, decimals);
  return std::round(v * k) / k;
}

Control Button(Frame& f, std::string_view label, const ButtonStyle& s) {
  const Theme& t = f.Theme();
  const Metrics m = metricsOf(s.size);
  // disabled, it still takes the press so that nothing under it is clicked
  Row b(f, {.key = s.key.empty() ? label : s.key, .height = m.height, .padding = {0, m.padX}, .gap = 6,
            .align = Align::Center, .justify = Align::Center, .radius = t.radiusSmall,
            .cursor = s.disabled ? Cursor::Default : Cursor::Pointer, .sense = Sense::Click});
  b.Shrink(0);
  // Both flags are masked while disabled, so a disabled button keeps its resting colours under the
  // pointer.
  const bool hover = !s.disabled && b.Hovered();
  const bool down = !s.disabled && b.Pressed();
  Color fg = t.text;
  switch (s.variant) {
    case ButtonVariant::Primary:
      b.Background(down ? t.primaryActive : hover ? t.primaryHover : t.primary);
      fg = t.textOnPrimary;
      break;
    case ButtonVariant::Default:
      b.Background(t.containerBg).Border(1, hover ? t.primaryHover : t.border);
      // The pressed colour applies only while the pointer is also over the button, unlike Primary,
      // which tests down first.
      if (hover) fg = down ? t.primaryActive : t.primaryHover;
      break;
    case ButtonVariant::Text:
      if (hover) b.Background(t.fillTertiary);
      break;
  }
  if (s.disabled) b.Opacity(0.45f).AccessStates(ADisabled);
  Text(f, label, {.size = m.font, .weight = 500, .color = fg, .noWrap = true});
  // The mask is what keeps a disabled button from reporting a click, since the row itself still
  // senses one.
  return {.el = b, .clicked = !s.disabled && b.Clicked()};
}

Control Segmented(Frame& f, int64_t& index, const std::vector<std::string>& labels, const SegmentedStyle& s) {
  const Theme& t = f.Theme();
  const bool small = s.size == ControlSize::Small;
  const float h = small ? 26 : 32, font = small ? 12 : 14;
  Control r;
  // The outer radius is the segment's radius plus the 2 pixels of padding, which keeps the two
  // curves concentric.
  Row bar(f, {.key = s.key, .padding = 2, .gap = 2, .align = Align::Center, .background = t.fillTertiary,
              .radius = t.radiusSmall + 2});
  bar.Shrink(0).Access(Role::RadioGroup);
  r.el = bar;
  for (size_t i = 0; i < labels.size(); i++) {
    // An index outside the list, such as -1, simply leaves no segment selected. It is compared
    // afresh for each segment, so once an earlier segment has been clicked, the old one is already
    // drawn unselected in the same pass.
    const bool sel = int64_t(i) == index;
    // A segment's identity follows its label, not its position; equal labels would get equal keys.
    Row item(f, {.key = labels[i], .height = h, .padding = {0, 10}, .align = Align::Center,
                 .justify = Align::Center, .radius = t.radiusSmall, .cursor = Cursor::Pointer,
                 .sense = Sense::Click});
    const bool hover = item.Hovered();
    item.Access(Role::Radio).AccessStates(AChecked | ASelected, sel);
    if (sel) {
      item.Background(t.elevatedBg).AddShadow({.y = 1, .blur = 2, .color = Color::Hex(0, t.dark ? 0x40 : 0x14)});
    }
    Text(f, labels[i], {.size = font, .weight = sel ? 600 : 400,
                        .color = sel || hover ? t.text : t.textSecondary, .noWrap = true});
    // A click on the segment already selected reports no change.
    if (item.Clicked() && !sel) {
      index = int64_t(i);
      r.changed = true;
    }
  }
  return r;
}

Control Switch(Frame& f, bool& v, std::string_view key) {
  const Theme& t = f.Theme();
  Control r;
  // The painter captures this copy and not the reference v, so a flip further down doesn't alter
  // what this frame draws.
  const bool on = v;
  El sw = Canvas(f, {.key = key.empty() ? std::string_view("switch") : key, .width = 36, .height = 22,
                     .shrink = 0, .cursor = Cursor::Pointer, .sense = Sense::Click},
                 [on, t](Painter& p, Rect rc) {
                   Path track;
                   track.AddRoundedRect(rc, rc.h / 2);
                   p.Fill(track, Brush::Solid(on ? t.primary : t.textTertiary));
                   // The knob keeps 2 pixels free all round: at height 22 it is 18 across, with
                   // its centre 11 pixels from the left end when off and 11 from the right end
                   // when on.
                   const float d = rc.h - 4;
                   Path knob;
                   knob.AddCircle(on ? rc.Right() - 2 - d / 2 : rc.x + 2 + d / 2, rc.y + rc.h / 2, d / 2);
                   p.Fill(knob, Brush::Solid(Color::Hex(0xFFFFFF)));
                 });
  r.el = sw;
  sw.Access(Role::Switch).AccessStates(AChecked, on);
  if (sw.Clicked()) {
    v = !v;
    r.changed = true;
  }
  return r;
}

// Requests from assistive technology and keys are handled first and end the call; the pointer
// counts only in a frame without them.
Control Slider(Frame& f, double& v, double min, double max, const SliderStyle& s) {
  const Theme& t = f.Theme();
  // An empty or reversed range gets a span of 1, which avoids a division by zero below.
  const double span = max > min ? max - min : 1;
  // Only the drawing is limited: a v outside the range shows at the nearer end but isn't rewritten
  // until the user acts.
  const float frac = float(std::clamp((v - min) / span, 0.0, 1.0));
  constexpr float knob = 14;
  El el = Canvas(f, {.key = s.key.empty() ? std::string_view("slider") : s.key, .width = s.width, .height = 20,
                     .shrink = 0, .cursor = Cursor::Pointer, .sense = Sense::Drag},
                 [frac, t](Painter& p, Rect rc) {
                   // The track is inset by half a knob at both ends so that the knob stays within
                   // the element; a width of 160 leaves 146 of travel.
                   const float x0 = rc.x + knob / 2, w = rc.w - knob, cy = rc.y + rc.h / 2;
                   Path track;
                   track.AddRoundedRect({x0, cy - 2, w, 4}, 2);
                   p.Fill(track, Brush::Solid(t.border));
                   Path done;
                   done.AddRoundedRect({x0, cy - 2, w * frac, 4}, 2);
                   p.Fill(done, Brush::Solid(t.primary));
                   Path k;
                   k.AddCircle(x0 + w * frac, cy, knob / 2);
                   p.Fill(k, Brush::Solid(Color::Hex(0xFFFFFF)));
                   p.StrokePath(k, {.width = 1.5f}, Brush::Solid(t.primary));
                 });
  Control r{.el = el};
  el.Access(Role::Slider).AccessRange(v, min, max);
  // the keyboard and assistive technology move it by a step (a twentieth without one)
  const double keyStep = s.step > 0 ? s.step : span / 20;
  std::optional<double> asked = el.ValueRequested();
  for (Key k : el.FocusKeys()) {
    // Several keys in one frame add up, each starting from the result before it: from 10 with a
    // step of 5, two presses of Right ask for 20.
    const double base = asked ? *asked : v;
    if (k == Key::Left || k == Key::Down) asked = base - keyStep;
    else if (k == Key::Right || k == Key::Up) asked = base + keyStep;
    else if (k == Key::Home) asked = min;
    else if (k == Key::End) asked = max;
  }
  if (asked) {
    // std::clamp needs its bounds in order, so they are sorted in case min is above max.
    double nv = std::clamp(*asked, std::min(min, max), std::max(min, max));
    // Steps are counted from min, not from zero: with min 1 and step 2, 4.2 is 1.6 steps up,
    // rounds to 2 and gives 5.
    if (s.step > 0) nv = min + std::round((nv - min) / s.step) * s.step;
    if (nv != v) {
      v = nv;
      r.changed = true;
    }
    return r;
  }
  const DragState d = el.Drag();
  std::optional<float> x;
  // The frame in which the drag ends still counts, so the value settles where the pointer was let
  // go.
  if (d.active || d.ended) x = d.pos.x;
  else if (el.Pressed()) {
    // The hover position is relative to the element, so its left edge is added to match the drag
    // position.
    if (auto hp = el.HoverPos()) x = el.LastRect().x + hp->x;
  }
  const Rect rc = el.LastRect();
  // A rectangle no wider than the knob has no travel to divide by, which includes an empty one.
  if (x && rc.w > knob) {
    // The exact inverse of the drawing: at width 160 over 0 to 100, a pointer 80 pixels in gives
    // (80 - 7) / 146 = 0.5, so 50.
    double nv = min + double(std::clamp((*x - rc.x - knob / 2) / (rc.w - knob), 0.f, 1.f)) * span;
    if (s.step > 0) nv = min + std::round((nv - min) / s.step) * s.step;
    if (nv != v) {
      v = nv;
      r.changed = true;
    }
  }
  return r;
}

Control SplitPanes(Frame& f, float& percent, const std::function<void()>& first, const std::function<void()>& second,
                   const SplitStyle& s) {
  constexpr float divider = 6;
  const Theme& t = f.Theme();
  Row row(f, {.key = s.key.empty() ? std::string_view("split") : s.key, .minHeight = 0, .align = Align::Stretch});
  Control r{.el = row};
  // Limits the layout only; the caller's percent stays as it is until the divider is used.
  const float pct = std::clamp(percent, 0.f, 100.f);
  {
    // With a basis of 0 the two grow weights alone share out what the divider leaves: in a row of
    // 1006, 30 percent gives panes of 300 and 700. The zero minimum width keeps wide content from
    // upsetting that share.
    Column pane(f, {.key = "first", .minWidth = 0, .minHeight = 0, .grow = pct, .basis = 0});
    if (first) first();
  }
  El bar = Box(f, {.key = "divider", .width = divider, .shrink = 0, .cursor = Cursor::ResizeH, .sense = Sense::Drag});
  bar.Access(Role::Separator);
  const DragState d = bar.Drag();
  if (bar.Hovered() || d.active) {
    bar.Paint([c = t.primary.Alpha(0.6f)](Painter& p, Rect rc) {
      Path line;
      line.AddRect({rc.x + rc.w / 2 - 1, rc.y, 2, rc.h});
      p.Fill(line, Brush::Solid(c));
    });
  }
  {
    Column pane(f, {.key = "second", .minWidth = 0, .minHeight = 0, .grow = 100 - pct, .basis = 0});
    if (second) second();
  }
  const Rect rc = row.LastRect();
  const float span = rc.w - divider;
  // Starting from the unclamped percent means that a frame without input never reports a change.
  float next = percent;
  // Tested before the drag, so a double click wins when both are seen in one frame.
  if (bar.DoubleClicked()) {
    next = s.reset;
  } else if ((d.active || d.ended) && span > 0) {
    // Puts the divider's centre under the pointer: in a row of 1006, a pointer 303 pixels in gives
    // (303 - 3) / 1000, so 30 percent.
    next = (d.pos.x - rc.x - divider / 2) / span * 100;
    // A minPane of 240 in a span of 1000 limits the share to 24 to 76. In a span of 400 it would
    // ask for 60 on both sides; the cap at 50 keeps the clamp's bounds in order and splits the row
    // evenly.
    const float lo = std::min(50.f, s.minPane / span * 100);
    next = std::clamp(next, lo, 100 - lo);
  }
  if (next != percent) {
    // Both panes were laid out above with the old share, so the new one takes effect in the next
    // call.
    percent = next;
    r.changed = true;
  }
  return r;
}

bool PullToRefresh(Frame& f, const El& scroll, PullRefresh& state, const PullHints& hints) {
  FrameState& st = f.state();
  // Without a store entry for the area there is no pull to read yet.
  auto it = st.store.find(scroll.Id());
  if (it == st.store.end()) return false;
  StoreEntry& se = it->second;
  se.pullable = true;
  bool pulled = false;
  // How long the current pull has lasted, from its start to its latest push, not up to now.
  const double held = se.pull > 0 ? se.pullAt - se.pullSince : 0;
  if (se.pullLet) {
    // The release is consumed here, so one release starts at most one refresh. A short pull, or
    // one during a refresh, is just dropped.
    se.pullLet = false;
    if (se.pull >= PullDistance && !state.refreshing) pulled = state.refreshing = true;
    se.pull = 0;
  } else if (se.pull > 0 && !se.pullDrag) {
    // A wheel has no release, so a silence of PullSettle stands for its end.
    const double idle = st.now - se.pullAt;
    if (idle >= PullSettle) {
      // Distance and duration must both be met: 300 pixels pushed within 0.4 seconds do not
      // refresh.
      if (se.pull >= PullWheelDistance && held >= PullHold && !state.refreshing) pulled = state.refreshing = true;
      se.pull = 0;
    } else {
      // No further input may come to cause a frame, so one is requested for the moment the silence
      // will be long enough.
      f.RequestFrameIn(PullSettle - idle);
    }
  }
  const Rect area = se.rect;
  // A wheel's overscroll shows only once it has lasted, so a flick past the
  // top leaves the content where it stopped.
  float progress = 1;
  // A refresh keeps progress at 1. A drag opens the band in step with the pull: 24 of 48 pixels
  // give 0.5.
  if (!state.refreshing && se.pullDrag) progress = std::min(se.pull / PullDistance, 1.f);
  else if (!state.refreshing)
    progress = se.pull <= 0 || held < PullSettle
                   ? 0.f
                   : std::min({se.pull / PullWheelDistance, float(held / PullHold), 1.f});
  // The content moves down to open a band for the indicator instead of
  // being covered by it; the band scrolls with the content.
  const float reveal = PullBand * progress;
  // The area was drawn before this call, so a changed band needs another frame to show.
  if (reveal != se.reveal) f.RequestFrameIn(0);
  se.reveal = reveal;
  if (reveal <= 0 || area.Empty()) return pulled;
  // centred between the area's top and the content's, out of sight once scrolled past
  const float dot = 32;
  // With innerTop and scroll at 0, a full band of 48 puts the 32 pixel dot 8 pixels below the
  // area's top.
  const float top = area.y + (se.innerTop + reveal - dot) / 2 - se.scroll.y;
  // This also hides the indicator while the band is too low for it: with innerTop at 0, a band of
  // 20 gives -6.
  if (top < area.y) return pulled;

  const Theme& t = f.Theme();
  // One turn a second; the remainder is taken in double before narrowing, so the angle stays
  // precise however large the time grows.
  const float spin = state.refreshing ? float(std::fmod(f.Now() * 360.0, 360.0)) : 0.f;
  if (state.refreshing) f.RequestFrames(30);
  Overlay ov(f, {.key = std::string_view("pull-refresh"), .anchor = {area.x, area.y, area.w, 0},
                 .offset = top - area.y},
             {.width = area.w, .align = Align::Center});
  Row line(f, {.gap = 8, .align = Align::Center});
  El spinner = Canvas(f, {.width = dot, .height = dot, .radius = dot / 2},
                      [progress, spin, refreshing = state.refreshing, c = t.primary](Painter& p, Rect rc) {
                        Path arc;
                        // While refreshing, a fixed arc turns; during a pull the arc grows with
                        // progress instead, up to 300 degrees, with a floor of one degree so that
                        // there is something to stroke.
                        const float sweep = refreshing ? 270.f : 300.f * progress;
                        arc.ArcTo(rc.x + rc.w / 2, rc.y + rc.h / 2, 8, spin, std::max(sweep, 1.f));
                        p.StrokePath(arc, {.width = 2, .cap = Cap::Round},
                                     Brush::Solid(c.Alpha(refreshing ? 1.f : 0.4f + 0.6f * progress)));
                      });
  spinner.Background(t.elevatedBg).Border(1, t.borderSecondary);
  spinner.AddShadow({.y = 2, .blur = 6, .color = Color::Hex(0, 0x20)});
  // Only a drag gets a hint, as a wheel has nothing to let go of.
  if (se.pullDrag && !state.refreshing) {
    const std::string_view hint = se.pull >= PullDistance ? hints.release : hints.pull;
    if (!hint.empty())
      Text(f, hint, {.key = std::string_view("pull-hint"), .size = t.sizeSmall, .color = t.textSecondary,
                     .noWrap = true});
  }
  return pulled;
}

Control Select(Frame& f, std::string& value, const std::vector<std::pair<std::string, std::string>>& options,
               const SelectStyle& s) {
  const Theme& t = f.Theme();
  const bool small = s.size == ControlSize::Small;
  Control r;
  std::string shown;
  // A value that matches no option leaves the box's text empty; among options with equal values
  // the last one's text shows.
  for (const auto& [v, text] : options)
    if (v == value) shown = text;
  Row box(f, {.key = s.key, .width = s.width, .minHeight = small ? 24.f : 32.f, .padding = {0, small ? 8.f : 11.f},
              .gap = 6, .align = Align::Center, .radius = small ? t.radiusSmall : t.radius, .cursor = Cursor::Pointer,
              .sense = Sense::Click});
  r.el = box;
  // The open flag is kept by the frame between calls, because the caller binds only the value.
  bool& open = f.Keep<bool>("open");
  box.Access(Role::ComboBox).AccessValue(shown).AccessStates(open ? AExpanded : ACollapsed);
  box.Background(t.containerBg).Border(1, box.Hovered() || open ? t.primaryHover : t.border);
  Text(f, shown, {.size = small ? 12.f : 14.f, .color = t.text, .singleLine = true}).Grow().MinWidth(0);
  Canvas(f, {.width = 12, .height = 12, .shrink = 0}, [c = t.textTertiary](Painter& p, Rect rc) { chevron(p, rc, c, false); });
  // Toggled before the menu is built below, so the menu appears or goes in the frame of the click.
  if (box.Clicked()) open = !open;
  const Rect anchor = box.LastRect();
  // The menu takes its position and minimum width from the box, so it waits until the box has a
  // rectangle.
  if (open && !anchor.Empty()) {
    Overlay ov(f, {.key = std::string_view("select-menu"), .anchor = anchor, .backdrop = true},
               {.minWidth = anchor.w, .padding = 4, .gap = 2});
    ov.Background(t.elevatedBg).Radius(t.radius).Border(1, t.borderSecondary);
    ov.AddShadow({.y = 6, .blur = 16, .color = Color::Hex(0, 0x20)});
    ov.Access(Role::ListBox);
    for (const auto& [v, text] : options) {
      Row item(f, {.key = v, .padding = {5, 12}, .align = Align::Center, .radius = t.radiusSmall,
                   .cursor = Cursor::Pointer, .sense = Sense::Click});
      item.Access(Role::Option).AccessStates(ASelected, v == value);
      if (v == value) item.Background(t.primary.Alpha(0.12f));
      else if (item.Hovered()) item.Background(t.fillTertiary);
      Text(f, text, {.size = small ? 12.f : 14.f, .weight = v == value ? 600 : 400, .color = t.text, .noWrap = true});
      // Picking the current option closes the menu too, but reports no change.
      if (item.Clicked()) {
        if (v != value) {
          value = v;
          r.changed = true;
        }
        open = false;
      }
    }
    if (ov.Dismissed()) open = false;
  }
  return r;
}

FieldResult Input(Frame& f, std::string& text, const InputStyle& s) {
  const Theme& t = f.Theme();
  const bool small = s.size == ControlSize::Small;
  Row box(f, {.key = s.key, .minHeight = small ? 24.f : 32.f, .padding = {small ? 1.f : 4.f, small ? 7.f : 11.f},
              .align = Align::Center, .radius = small ? t.radiusSmall : t.radius, .cursor = Cursor::Text});
  // The returned element is this inner field, not the bordered box around it.
  FieldResult r = TextField(f, text, {.key = "field", .placeholder = s.placeholder, .size = small ? 12.f : 14.f,
                                      .password = s.password});
  r.el.Grow().MinWidth(0);
  // Set after the field is made because the border depends on its focus, which takes precedence
  // over hovering.
  box.Background(t.containerBg).Border(1, r.focused ? t.primary : box.Hovered() ? t.primaryHover : t.border);
  return r;
}

// The text is kept apart from v, so that unfinished input such as "-" or "1." can stand while the
// user types.
Control NumberInput(Frame& f, double& v, const NumberStyle& s) {
  const Theme& t = f.Theme();
  Control r;
  Row box(f, {.key = s.key, .minHeight = 32, .padding = {4, 0, 4, 11}, .gap = 6, .align = Align::Center,
              .radius = t.radius, .cursor = Cursor::Text});
  r.el = box;
  std::string& text = f.Keep<std::string>("text");
  bool& editing = f.Keep<bool>("editing");
  const double step = s.step > 0 ? s.step : 1;
  // Values typed, stepped or requested all pass through here. With limits 0 and 10 and 2 decimals,
  // 12.345 is limited to 10 and shown as "10.00". The text is rewritten even when v stays the
  // same, so "007" becomes "7.00".
  auto store = [&](double x) {
    // Sorting the ends keeps std::clamp valid when min is above max.
    if (s.min != s.max) x = std::clamp(x, std::min(s.min, s.max), std::max(s.min, s.max));
    x = RoundTo(x, s.decimals);
    if (x != v) r.changed = true;
    v = x;
    text = formatFixed(v, s.decimals);
  };
  // Editing still holds the focus of the previous call here. In the frame that loses focus it is
  // therefore still true, and the typed text survives until commit reads it; updating editing
  // before this line would lose the input.
  if (!editing) text = formatFixed(v, s.decimals);
  FieldResult fr = TextField(f, text, {.key = "field", .size = 14});
  fr.el.Grow().MinWidth(0).Access(Role::NumberInput).AccessRange(v, s.min, s.max);
  editing = fr.focused;
  auto commit = [&] {
    // Text that doesn't parse is replaced by the current value, and no change is reported.
    if (auto x = parseNumber(text::TrimSpace(text))) store(*x);
    else text = formatFixed(v, s.decimals);
  };
  if (fr.submitted || fr.lostFocus) commit();
  // A negative arrow raises the value and a positive one lowers it.
  if (fr.arrow != 0) store(v + (fr.arrow < 0 ? step : -step));
  if (auto asked = fr.el.ValueRequested()) store(*asked);
  {
    Column spin(f, {.width = 22, .fillHeight = false, .align = Align::Stretch});
    // The margins of -4 cancel the box's top and bottom padding, so the buttons fill its full
    // height.
    spin.Shrink(0).AlignSelf(Align::Stretch).Margin({-4, 0, -4, 0});
    spin.Border(Insets(0, 0, 0, 1), t.border);
    for (int dir : {1, -1}) {
      Stack b(f, {.key = dir > 0 ? "up" : "down", .grow = 1, .cursor = Cursor::Pointer, .sense = Sense::Click});
      // Up and Down in the field do what these do
      b.MinHeight(0).Access(Role::Hidden);
      if (b.Hovered()) b.Background(t.fillTertiary);
      const bool up = dir > 0;
      Canvas(f, {.grow = 1}, [c = t.textSecondary, up](Painter& p, Rect rc) {
        const float cx = rc.x + rc.w / 2, cy = rc.y + rc.h / 2;
        Path path;
        if (up) path.MoveTo(cx - 3.5f, cy + 1.5f).LineTo(cx, cy - 2).LineTo(cx + 3.5f, cy + 1.5f);
        else path.MoveTo(cx - 3.5f, cy - 1.5f).LineTo(cx, cy + 2).LineTo(cx + 3.5f, cy - 1.5f);
        p.StrokePath(path, {.width = 1.3f, .cap = Cap::Round, .join = Join::Round}, Brush::Solid(c));
      }, PaintLook(t.textSecondary, up));
      if (b.Clicked()) {
        // Typed text is stored before stepping: with "5" typed over an old 1, the up button gives
        // 6, not 2. If the click has already taken the focus, the commit above has done this.
        if (editing) commit();
        store(v + dir * step);
      }
    }
  }
  box.Background(t.containerBg).Border(1, fr.focused ? t.primary : box.Hovered() ? t.primaryHover : t.border);
  box.Clip();
  return r;
}

// The icon is drawn in any case; an empty title or description adds no element, and so no gap
// either.
void EmptyState(Frame& f, const Svg& icon, std::string_view title, std::string_view description) {
  const Theme& t = f.Theme();
  Column c(f, {.padding = {32, 16}, .gap = 8, .align = Align::Center});
  Icon(f, icon, {.size = 40, .color = t.textTertiary});
  if (!title.empty()) Text(f, title, {.size = 14, .weight = 500, .color = t.textSecondary, .align = TextAlign::Center});
  if (!description.empty())
    Text(f, description, {.size = 12, .color = t.textTertiary, .align = TextAlign::Center}).MaxWidth(360);
}

Control BackButton(Frame& f, Router& r, std::string_view key) {
  const Theme& t = f.Theme();
  // Read once before any navigation, so the whole call works with the same answer.
  const bool enabled = r.CanGoBack();
  Control out;
  Stack b(f, {.key = key, .width = 28, .height = 28, .shrink = 0, .radius = 7,
              .cursor = enabled ? Cursor::Pointer : Cursor::Default, .sense = Sense::Click});
  out.el = b;
  bool& menu = f.Keep<bool>("menu");
  if (enabled && b.Hovered()) b.Background(t.fillTertiary);
  if (!enabled) b.Opacity(0.4f).AccessStates(ADisabled);
  Canvas(f, {}, [c = t.text](Painter& p, Rect rc) { chevron(p, rc, c, true); });
  if (b.Clicked() && enabled) {
    r.Back(1);
    out.clicked = true;
  }
  if (b.SecondaryClicked() && enabled) menu = !menu;
  // Closes the menu when there is nothing to go back to, so that it doesn't reappear by itself
  // once there is.
  if (!enabled) menu = false;
  const Rect anchor = b.LastRect();
  if (menu && !anchor.Empty()) {
    Overlay ov(f, {.key = std::string_view("back-menu"), .anchor = anchor, .backdrop = true},
               {.minWidth = 160, .maxWidth = 320, .padding = 4, .gap = 1});
    ov.Background(t.elevatedBg).Radius(t.radius).Border(1, t.borderSecondary);
    ov.AddShadow({.y = 6, .blur = 16, .color = Color::Hex(0, 0x20)});
    ov.Access(Role::Menu);
    const int idx = r.Index();
    // Lists the nearest entry first: at index 20 it runs from 19 down to 5, which is 15 entries;
    // at index 3 it stops at 0.
    for (int k = idx - 1; k >= 0 && k >= idx - 15; k--) {
      const auto& e = r.Entries()[size_t(k)];
      Row item(f, {.key = std::to_string(k), .padding = {5, 10}, .radius = t.radiusSmall, .cursor = Cursor::Pointer,
                   .sense = Sense::Click});
      item.Access(Role::MenuItem);
      if (item.Hovered()) item.Background(t.fillTertiary);
      // An entry without a title shows its path.
      Text(f, e.title.empty() ? e.path : e.title, {.size = 12.5f, .color = t.text, .singleLine = true}).MinWidth(0);
      if (item.Clicked()) {
        // Back takes a number of steps, not a position: from index 5 to entry 2 is 3 steps. The
        // index was saved before the loop, so navigating here doesn't shift the remaining rows.
        r.Back(idx - k);
        out.clicked = true;
        menu = false;
      }
    }
    if (ov.Dismissed()) menu = false;
  }
  return out;
}

}  // namespace vf::ui

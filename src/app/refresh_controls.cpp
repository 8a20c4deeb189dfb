/*
 * Turns a refresh state into what the user sees: texts, an icon, a progress ring or bar, and two
 * kinds of button. The buttons copy the state from the app on each frame and derive everything
 * else from that copy, so no progress is kept here. The card and ghost buttons only fill in keys
 * and colours for refreshIconButton, while the text button reads the state and lays itself out. A
 * click just calls the action, and is dropped while the refresh runs.
 */
#include "app/refresh_controls.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

namespace {

// The one gate for ring, bar and fraction. A single step has nothing between start and end to
// show, and since total is at least 2 past this test, refreshFraction never divides by zero.
bool showsProgress(const refreshState& st) { return st.phase == refreshPhase::running && st.total >= 2; }

// Fixed colours of the classic skin; they don't follow the palette.
constexpr ui::Color macFace = ui::Color::Hex(0xEEEEEE), macInk = ui::Color::Hex(0x111111),
                    macSel = ui::Color::Hex(0x3D4E80), macShadow = ui::Color::Hex(0x888888);

// The icon, turning once every 850 ms while the refresh runs.
void refreshIcon(ui::Frame& f, const refreshState& st, float size, ui::Color c) {
  ui::El i = ui::Icon(f, icon(refreshIconName(st)), {.size = size, .color = c});
  if (st.phase == refreshPhase::running) {
    // The angle comes from the frame clock, so no start time is kept: at 1.275 s the remainder is
    // 0.425 s, half a turn, 180 degrees.
    i.Rotate(float(std::fmod(f.Now(), 0.85) / 0.85 * 360));
    // Asked for only while running: the icon needs new frames to turn, and a finished or idle one
    // doesn't.
    f.RequestFrames(60);
  }
}

}  // namespace

// The caller's label shows only when there is no refresh to tell of. The failure message is told
// here alone; the button label leaves it out.
std::string refreshTooltip(std::string_view label, const refreshState& st) {
  switch (st.phase) {
    case refreshPhase::running:
      return st.total < 2 ? tr("刷新中…") : format(tr("刷新中 %d/%d…"), st.step, st.total);
    case refreshPhase::succeeded: return tr("已刷新");
    case refreshPhase::failed: return st.errMsg.empty() ? tr("刷新失败") : format(tr("刷新失败：%s"), st.errMsg);
    default: return std::string(label);
  }
}

std::string refreshButtonLabel(const refreshState& st) {
  switch (st.phase) {
    case refreshPhase::running: return st.total < 2 ? tr("刷新中…") : format("%d/%d", st.step, st.total);
    case refreshPhase::succeeded: return tr("已刷新");
    case refreshPhase::failed: return tr("刷新失败");
    default: return tr("刷新");
  }
}

std::string_view refreshIconName(const refreshState& st) {
  if (st.phase == refreshPhase::succeeded) return "check";
  if (st.phase == refreshPhase::failed) return "alert-circle";
  return "refresh-cw";
}

// The lower bound keeps a refresh that has just begun visible: 0 of 4 gives 0.15, 1 of 4 gives
// 0.25. The upper bound keeps the bar inside its track.
float refreshFraction(const refreshState& st) {
  if (!showsProgress(st)) return 0;
  return std::clamp(float(st.step) / float(st.total), 0.15f, 1.f);
}

void paintRefreshRing(ui::Painter& p, ui::Rect r, const refreshState& st, ui::Color c) {
  if (!showsProgress(st) || r.w < 10 || r.h < 10) return;
  // The inset leaves room for the stroke, half of which lies outside the radius: a 24 px square
  // gives 10.5, and the 1.5 px line ends 0.75 px from the edge.
  const float radius = std::min(r.w, r.h) / 2 - 1.5f;
  if (radius <= 3) return;
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  ui::Path circle;
  circle.AddCircle(cx, cy, radius);
  p.StrokePath(circle, {.width = 1.5f}, ui::Brush::Solid(c.Alpha(0.2f)));
  const float frac = refreshFraction(st);
  // Reached while still running, when all steps are counted but the refresh has not been finished;
  // the whole circle needs no trim or caps.
  if (frac >= 0.999f) {
    p.StrokePath(circle, {.width = 1.5f}, ui::Brush::Solid(c));
    return;
  }
  ui::Path arc;
  arc.ArcTo(cx, cy, radius, 0, 360);
  // The path is the full turn and the trim picks the part drawn: 3 of 4 keeps the first 0.75 of
  // it.
  p.StrokePath(arc, {.width = 1.5f, .cap = ui::Cap::Round, .trimTo = frac}, ui::Brush::Solid(c));
}

void paintRefreshBar(ui::Painter& p, ui::Rect r, const refreshState& st, ui::Color c) {
  if (!showsProgress(st) || r.w < 12 || r.h < 6) return;
  const float w = std::max(0.f, r.w - 4);
  // Two pixels in from the left, right and nearly the bottom: in a 24 x 24 box the track is 20
  // wide at y 21, and 3 of 4 fills 15 of it.
  const ui::Rect track{r.x + 2, r.Bottom() - 3, w, 2};
  p.FillRect(track, c.Alpha(0.18f));
  p.FillRect({track.x, track.y, w * refreshFraction(st), 2}, c);
}

ui::El refreshIconButton(ui::Frame& f, app& a, std::string_view key, const std::string& refreshKey,
                         std::string_view label, bool enabled, float size, float iconSize, const refreshColors& c,
                         const std::function<void()>& action) {
  // Two keys with different jobs: key names the element in the toolkit, refreshKey picks the
  // state, so several controls can follow one refresh.
  const refreshState st = a.refreshStateOf(refreshKey);
  const bool classic = classicSkin();
  ui::Stack b(f, {.key = key, .width = size, .height = size, .shrink = 0, .align = ui::Align::Center,
                  .justify = ui::Align::Center, .radius = classic ? 0.f : 7.f, .sense = ui::Sense::Click});
  b.Tooltip(refreshTooltip(label, st));
  // A disabled button keeps its place in the layout but turns invisible, and returning here means
  // its click is never looked at.
  if (!enabled) {
    b.Opacity(0);
    return b;
  }
  const bool running = st.phase == refreshPhase::running;
  if (!running) b.SetCursor(ui::Cursor::Pointer);
  ui::Color ink = c.idle;
  switch (st.phase) {
    case refreshPhase::none:
      if (b.Hovered()) b.Background(c.hover);
      break;
    case refreshPhase::running: ink = c.running; break;
    case refreshPhase::succeeded: ink = c.success; break;
    case refreshPhase::failed: ink = c.failure; break;
  }
  if (st.phase != refreshPhase::none) b.Background(ink.Alpha(0.14f));
  // The border is set in every phase and only its colour changes, so its width stays 1 on hover.
  if (classic) b.Border(1, st.phase != refreshPhase::none || b.Hovered() ? macShadow : ui::Color{});
  // The callback takes copies because st is a local of this call.
  if (showsProgress(st)) b.Paint([st, col = c.running](ui::Painter& p, ui::Rect r) { paintRefreshRing(p, r, st, col); });
  refreshIcon(f, st, iconSize, ink);
  if (b.Clicked() && !running && action) action();
  return b;
}

ui::El refreshButton(ui::Frame& f, app& a, bool enabled, const store::Script& s) {
  const palette p = pal(f);
  // The refresh key is the bare script ID. The colours go by position: hover, idle, running,
  // success, failure, so success takes p.down and failure p.up.
  return refreshIconButton(f, a, "card-ref:" + s.ID, s.ID, tr("刷新数据"), enabled, 24, 14,
                           {p.hover, p.muted, p.accent, p.down, p.up}, [&a, s] { a.refreshScript(s); });
}

ui::El refreshGhostButton(ui::Frame& f, app& a, std::string_view key, const std::string& refreshKey,
                          const std::function<void()>& action) {
  const palette p = pal(f);
  return refreshIconButton(f, a, key, refreshKey, tr("刷新"), true, 26, 14, {p.hover, p.muted, p.accent, p.down, p.up},
                           action);
}

ui::El refreshTextButton(ui::Frame& f, app& a, const std::string& refreshKey, const std::function<void()>& action) {
  const refreshState st = a.refreshStateOf(refreshKey);
  const palette p = pal(f);
  const bool classic = classicSkin();
  // A fixed width per language keeps the button from resizing as its label goes from a word to a
  // count and back.
  const float width = currentLang() == "en" ? 114 : 86;
  ui::Row b(f, {.key = "full-ref:" + refreshKey, .width = width, .height = 24, .shrink = 0, .padding = {0, 6},
                .gap = 5, .align = ui::Align::Center, .justify = ui::Align::Center, .sense = ui::Sense::Click});
  b.Tooltip(refreshTooltip(tr("刷新数据"), st));
  const bool running = st.phase == refreshPhase::running;
  if (!running) b.SetCursor(ui::Cursor::Pointer);
  ui::Color ink = p.text;
  if (classic) {
    ink = running ? macSel : st.phase == refreshPhase::succeeded ? p.down : st.phase == refreshPhase::failed ? p.up : macInk;
    b.Background(macFace).Radius(0).Border(1, running ? macShadow : macInk);
  } else {
    // For the none phase this falls through to p.up, but the value is used only in the branch for
    // the other phases.
    const ui::Color phase = running ? p.accent : st.phase == refreshPhase::succeeded ? p.down : p.up;
    b.Radius(f.Theme().radiusSmall);
    if (st.phase == refreshPhase::none) {
      b.Background(b.Hovered() ? p.card.Mix(p.chip, 0.7f) : p.card).Border(1, f.Theme().border);
    } else {
      ink = phase;
      b.Background(phase.Alpha(0.10f)).Border(1, phase.Alpha(0.32f));
    }
  }
  const ui::Color barColor = classic ? macSel : p.accent;
  if (showsProgress(st)) b.Paint([st, barColor](ui::Painter& pt, ui::Rect r) { paintRefreshBar(pt, r, st, barColor); });
  refreshIcon(f, st, classic ? 12 : 12.5f, ink);
  // Tabular digits keep the count from shifting as the steps advance.
  ui::Text(f, refreshButtonLabel(st),
           {.size = 12, .weight = classic ? 400 : 500, .color = ink, .tabular = true, .singleLine = true})
      .MinWidth(0);
  if (b.Clicked() && !running && action) action();
  return b;
}

}  // namespace vf

/*
 * Shows day records as a dot grid in which each column holds seven cells, and lets a click select
 * one. matrixContribView cuts the list down with matrixContribGridOf, resolves a click through
 * contribCellAt, and then gives the grid to paintMatrixContrib. Cell indices count down each
 * column and start at the first kept cell; the selection, the hit test, the painter and the footer
 * share them. The hit test repeats the painter's padding and cell sizes, so the two must change
 * together.
 */
#include "render/led_contrib.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "internal/base/format.h"
#include "look/palette.h"
#include "internal/colortheme/colortheme.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led.h"
#include "render/led_bar.h"
#include "render/led_internal.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"

namespace vf::render {

using colortheme::Parse;

using ui::Color;

namespace {

constexpr uint64_t KindContrib = 21;
// Shared by the painter and the hit test, so a click lands on the dot that is drawn there.
constexpr float PadX = 10, PadY = 8;

// The one place this file asks the toolkit about input: where a click landed
// on el, relative to el's box, this frame.
std::optional<ui::Point> clickedAt(ui::El& el) {
  if (!el.Clicked()) return std::nullopt;
  return el.HoverPos();
}

// Each bound belongs to the lower step: a value of 3 with a maximum of 10 gives 0.3 and the second
// level.
led_internal::level contribLevel(double ratio) {
  if (ratio <= 0.25) return {0.34f, 0};
  if (ratio <= 0.55) return {0.66f, 0};
  if (ratio <= 0.85) return {0.94f, 0.16f};
  return {1.0f, 0.78f};
}

}  // namespace

void paintMatrixContrib(ui::Painter& p, const matrixContribGrid& g, ui::Rect box) {
  const float W = box.w, H = box.h;
  // The divisions below need at least one column here and a g.max above 0 for lit cells.
  if (W <= 8 || H <= 8 || g.columns <= 0) return;
  led_internal::matrixPanel(p, box.x, box.y, W, H, 10, 0.07f);
  p.RequestFrames(AnimationFps);
  const double t = p.FrameTime();
  const double sweep = std::fmod(0.24 * t, 1.5);
  if (W - 2 * PadX <= 4 || H - 2 * PadY <= 4) return;
  const float px = (W - 2 * PadX) / float(g.columns), py = (H - 2 * PadY) / 7;
  const float r = clampF(0.32 * std::min(px, py), 1.6, 5.2);
  const float left = box.x + (W - px * float(g.columns)) / 2, top = box.y + (H - py * 7) / 2;
  // The number of rows is fixed at 7, so the column count alone tells one layout from another.
  const auto& seeds = led_internal::seedsFor(
      led_internal::seedKey(KindContrib, uint64_t(g.columns)), size_t(g.columns) * 7, [](size_t k) {
        const uint64_t i = k / 7, j = k % 7;
        led_internal::dotSeed s;
        s.phase = 2 * std::numbers::pi * ledHash((i * 221568279 + 812417023) ^ (j * 135447641 + 561140227));
        s.speed = 1.2 + 0.8 * ledHash((i * 135447641 + 2321959560) ^ (j * 221568279 + 7237897114));
        return s;
      });
  for (int i = 0; i < g.columns; i++) {
    // Without a colour of its own the grid changes colour every four columns and starts over at
    // column 24.
    const Color c = g.recolour ? matrixPalette[(i / 4) % 6] : g.color;
    const float cx = left + (float(i) + 0.5f) * px;
    for (int j = 0; j < 7; j++) {
      const float cy = top + (float(j) + 0.5f) * py;
      const size_t k = size_t(i) * 7 + size_t(j);
      // The last column may have fewer than seven cells; its missing ones are drawn unlit, like
      // days without a value.
      if (k >= g.values.size() || !(g.values[k] > 0)) {
        paintMatrixUnlit(p, cx, cy, r, 0.06f);
      } else {
        const led_internal::level lv = contribLevel(std::clamp(g.values[k] / g.max, 0.0, 1.0));
        const led_internal::dotSeed& s = seeds[k];
        const double flicker = 0.88 + 0.12 * std::sin(s.phase + s.speed * t);
        // The band's centre starts at -0.22 and leaves past the right edge, and it leans by a
        // tenth of the width from the top row to the bottom row.
        const double d = double(i) / std::max(g.columns - 1, 1) - 0.1 * j / 6 - (sweep - 0.22);
        const double w = std::exp(-d * d / 0.00845);
        const float b = clampF(lv.base * flicker + 0.26 * w, 0.22, 1.18);
        const float m = clampF(0.26 * w + lv.white, 0, 0.92);
        paintMatrixLED(p, cx, cy, r, b, m, 1.05f, float(w), c);
      }
      // a selected day without a value is marked too: its footer names it
      if (int(k) == g.selected) {
        ui::Path ring;
        ring.AddCircle(cx, cy, r + 2.2f);
        p.StrokePath(ring, {.width = 1.5f}, ui::Brush::Solid(Color::Hex(0xFFFFFF).Alpha(0.9f)));
      }
    }
  }
}

// at is relative to the box. In a 540 x 128 box with 52 columns a cell is 10 x 16, so a click at
// (35, 60) gives column 2, row 3 and index 17.
std::optional<int> contribCellAt(ui::Point at, ui::Size box, int columns, size_t cells) {
  const float iw = box.w - 2 * PadX, ih = box.h - 2 * PadY;
  if (!(iw > 4) || !(ih > 4) || columns <= 0) return std::nullopt;
  // Truncation toward zero: up to one cell left of or above the grid still counts as the first.
  const int col = int((at.x - PadX) / (iw / float(columns)));
  const int row = int((at.y - PadY) / (ih / 7));
  if (col < 0 || col >= columns || row < 0 || row >= 7) return std::nullopt;
  const size_t k = size_t(col) * 7 + size_t(row);
  // A click on the empty end of the last column selects nothing.
  if (k >= cells) return std::nullopt;
  return int(k);
}

matrixContribGrid matrixContribGridOf(const engine::ContribSpec& spec, bool full) {
  matrixContribGrid g;
  const size_t n = spec.Cells.size();
  // Without Weeks the count is n / 7 rounded up. The cap of 52 or 20 is applied before the
  // multiplication by 7, so a huge Weeks cannot overflow it.
  const int64_t weeks = std::min<int64_t>(spec.Weeks > 0 ? spec.Weeks : int64_t((n + 6) / 7), full ? 52 : 20);
  const size_t keep = std::min(n, size_t(weeks) * 7);
  // The end of the list is kept: 200 cells in the small view need 29 weeks, get 20, keep 140 and
  // start at cell 60.
  g.first = n - keep;
  g.columns = int((keep + 6) / 7);
  g.color = adaptAccentColor(true, Parse(spec.Color).value_or(Color::Hex(0x22C55E)));
  // The palette is used only from 8 columns on, enough for two full colour groups.
  g.recolour = !isHexColour(spec.Color) && g.columns >= 8;
  double largest = 0;
  g.values.reserve(keep);
  for (size_t k = g.first; k < n; k++) {
    g.values.push_back(spec.Cells[k].Value);
    largest = std::max(largest, spec.Cells[k].Value);
  }
  // The largest value is taken from the kept cells only, so a dropped peak does not dim the rest.
  // The final 1 avoids a division by zero when no cell has a value.
  g.max = spec.Max > 0 ? spec.Max : largest > 0 ? largest : 1;
  return g;
}

// selected may be null; otherwise it holds an index into the kept cells, or -1 for none. The
// result is true only when this call changed it.
bool matrixContribView(ui::Frame& f, const engine::ContribSpec* spec, int* selected, bool full) {
  const palette p = pal(f);
  if (!spec || spec->Cells.empty()) {
    ui::Text(f, tr("暂无打卡记录"), {.size = f.Theme().sizeSmall, .color = p.muted});
    return false;
  }
  matrixContribGrid g = matrixContribGridOf(*spec, full);
  // Count, cells and swatch colour are taken here because g is moved into the paint callback
  // further down.
  const size_t keep = g.values.size();
  const std::span<const engine::ContribCell> kept = std::span(spec->Cells).subspan(g.first);
  const Color swatch = g.color;
  ui::Column col(f, {.gap = 10});
  bool changed = false;
  {
    const bool clickable = full && selected;
    ui::El box = ui::Box(f, {.key = "led-contrib", .height = full ? 128.f : 84.f, .fillWidth = true,
                             .cursor = clickable ? ui::Cursor::Pointer : ui::Cursor::Default,
                             .sense = clickable ? ui::Sense::Click : ui::Sense::None});
    if (clickable) {
      const ui::Rect last = box.LastRect();
      if (auto at = clickedAt(box)) {
        // A click on the selected cell clears the selection; one outside the grid leaves it as it
        // is.
        if (auto k = contribCellAt(*at, {last.w, last.h}, g.columns, keep)) {
          *selected = *selected == *k ? -1 : *k;
          changed = true;
        }
      }
    }
    // Set after the click is handled, so the ring and the footer show the new choice in the same
    // frame. The small view takes no clicks but still marks a selection it is given.
    g.selected = selected ? *selected : -1;
    box.Paint([g = std::move(g)](ui::Painter& pt, ui::Rect r) { paintMatrixContrib(pt, g, r); });
  }
  ui::Row footer(f, {.gap = 6, .align = ui::Align::Center});
  const int sel = selected ? *selected : -1;
  // The range check covers a selection that no longer fits the kept cells, for example after the
  // list got shorter; the footer then shows the summary.
  if (sel >= 0 && size_t(sel) < keep) {
    const engine::ContribCell& c = kept[size_t(sel)];
    const std::string value = c.Value > 0 ? trimNum(c.Value) + spec->Unit : tr("未记录");
    ui::Text(f, vf::format("%s · %s", c.Label.empty() ? c.Date : c.Label, value),
             {.size = f.Theme().sizeSmall, .weight = 600, .noWrap = true})
        .Grow(1)
        .MinWidth(0);
  } else {
    // Counts only the kept cells, so both numbers describe the grid on screen and not the whole
    // record.
    const size_t active = size_t(std::count_if(kept.begin(), kept.end(), [](const auto& c) { return c.Value > 0; }));
    ui::Text(f, trCount("活跃 %d / %d 天", active, keep),
             {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true})
        .Grow(1)
        .MinWidth(0);
  }
  ui::Text(f, tr("少"), {.size = f.Theme().sizeCaption, .color = p.faint});
  // The four steps use the base colour even when the grid itself cycles through the palette.
  for (float a : {0.18f, 0.42f, 0.72f, 1.f})
    ui::Box(f, {.width = 8, .height = 8, .shrink = 0, .background = swatch.Alpha(a), .radius = 4});
  ui::Text(f, tr("多"), {.size = f.Theme().sizeCaption, .color = p.faint});
  return changed;
}

}  // namespace vf::render

/*
 * Turns a wall time into dot columns and paints them as a glowing display. matrixClockView formats
 * the time, converts the text to columns, derives the canvas size from the column count, and gives
 * the columns to paintClock through the canvas callback. Each column is one byte of seven glyph
 * rows plus a flag for colons, and the painter adds an empty row above and below. Brightness
 * combines a moving band, a flicker per dot and, for colons, a slow pulse, all computed from the
 * frame time.
 */
#include "render/led_clock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "internal/base/format.h"
#include "look/palette.h"
#include "internal/colortheme/colortheme.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led.h"
#include "render/led_internal.h"
#include "render/render_internal.h"

namespace vf::render {

using colortheme::Parse;

using ui::Color;

namespace {

constexpr uint64_t KindClock = 31;

// matrixGlyph indexes this table directly, so the digits must stay at 0 to 9 and the colon at 10.
constexpr std::array<std::array<uint8_t, 7>, 11> glyphs = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F},  // 2
    {0x0E, 0x11, 0x01, 0x06, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x04, 0x04, 0x00, 0x04, 0x04, 0x00},  // :
}};
// matrixGlyph returns a reference, so the empty glyph needs static storage too.
constexpr std::array<uint8_t, 7> noGlyph{};

// The dot column of glyph column col (0 leftmost): bit k is row k.
uint8_t glyphColumn(const std::array<uint8_t, 7>& g, int col) {
  // Turns row bytes into a column byte: 0x10 in row 6 has bit 4 set and therefore sets bit 6 of
  // column 0.
  uint8_t bits = 0;
  for (int k = 0; k < 7; k++)
    if (g[size_t(k)] & (1 << (4 - col))) bits |= uint8_t(1 << k);
  return bits;
}

struct clockPaint {
  matrixClockColumns cols;
  Color color;
};

void paintClock(ui::Painter& p, const clockPaint& c, ui::Rect box) {
  const float W = box.w, H = box.h;
  const size_t n = c.cols.bits.size();
  if (W <= 12 || H <= 12 || n == 0) return;
  led_internal::matrixPanel(p, box.x, box.y, W, H, 10, 0.08f);
  p.RequestFrames(AnimationFps);
  const double t = p.FrameTime();
  // Less the 0.25 taken off below, the band's centre runs from -0.25 to 1.3 of the width in about
  // 5.5 seconds and wraps outside the display.
  const double sweep = std::fmod(0.28 * t, 1.55);
  const double blink = std::sin(std::numbers::pi * t);
  if (W - 24 <= 4 || H - 20 <= 4) return;
  // One pitch serves both directions, so the dots stay evenly spaced and the tighter side decides.
  // A box of 348 x 128 with 27 columns gives min(324 / 27, 108 / 9) = 12.
  const float pitch = std::min((W - 24) / float(n), (H - 20) / 9);
  const float r = clampF(0.33 * pitch, 1.4, 4.8);
  const float left = box.x + (W - pitch * float(n)) / 2, top = box.y + (H - pitch * 9) / 2;
  // Dots are numbered column by column, nine to a column, and the loop below must index them the
  // same way. The text plays no part in the hash, so a dot keeps its rhythm when the digits
  // change.
  const auto& seeds = led_internal::seedsFor(led_internal::seedKey(KindClock, n), n * 9, [](size_t k) {
    const uint64_t i = k / 9, j = k % 9;
    led_internal::dotSeed s;
    s.phase = 2 * std::numbers::pi * ledHash((i * 221568279 + 812417023) ^ (j * 135447641 + 561140227));
    s.extra = ledHash((i * 73856093) ^ (j * 19349663));
    return s;
  });
  for (size_t i = 0; i < n; i++) {
    const float cx = left + (float(i) + 0.5f) * pitch;
    const double d = double(i) / double(std::max<size_t>(n - 1, 1)) - (sweep - 0.25);
    const double w = std::exp(-d * d / 0.01125);
    // The pulse takes a colon's base from 0.92 down to about 0.04, but the lower clamp on b keeps
    // it visible at 0.25.
    const double base = c.cols.colon[i] ? 0.92 * (0.52 + 0.48 * blink) : 0.92;
    for (int j = 0; j < 9; j++) {
      const float cy = top + (float(j) + 0.5f) * pitch;
      // Rows 0 and 8 are the empty margin; rows 1 to 7 map to bits 0 to 6.
      const bool lit = j >= 1 && j <= 7 && (c.cols.bits[i] & (1 << (j - 1)));
      if (!lit) {
        paintMatrixUnlit(p, cx, cy, r, 0.055f);
        continue;
      }
      const led_internal::dotSeed& s = seeds[i * 9 + size_t(j)];
      const double flicker = 0.9 + 0.1 * std::sin(s.phase + 1.5 * t);
      const float b = clampF(0.24 * w + base * flicker, 0.25, 1.18);
      // About 22% of the dots are picked to look whiter than the rest.
      const float m = clampF((s.extra > 0.78 ? 0.62 : 0.24) + 0.28 * w, 0, 0.9);
      paintMatrixLED(p, cx, cy, r, b, m, 1.1f, float(w), c.color);
    }
  }
}

}  // namespace

const std::array<uint8_t, 7>& matrixGlyph(char c) {
  if (c >= '0' && c <= '9') return glyphs[size_t(c - '0')];
  if (c == ':') return glyphs[10];
  return noGlyph;
}

matrixClockColumns matrixClockColumnsOf(std::string_view text) {
  matrixClockColumns out;
  // Both vectors grow together, because paintClock reads colon at every index of bits.
  auto push = [&](uint8_t bits, bool colon) {
    out.bits.push_back(bits);
    out.colon.push_back(colon);
  };
  // A blank column opens and closes the text and separates its characters. "12:34" gives 2 + 4 + 4
  // * 5 + 1 = 27 columns; an empty text gives 2.
  push(0, false);
  for (size_t k = 0; k < text.size(); k++) {
    if (k > 0) push(0, false);
    const auto& g = matrixGlyph(text[k]);
    if (text[k] == ':') {
      push(glyphColumn(g, 2), true);
      continue;
    }
    for (int col = 0; col < 5; col++) push(glyphColumn(g, col), false);
  }
  push(0, false);
  return out;
}

std::string matrixClockText(const std::tm& now, bool seconds) {
  if (seconds) return vf::format("%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return vf::format("%02d:%02d", now.tm_hour, now.tm_min);
}

// Height comes first and width follows from the column pitch. For 27 columns and a card height of
// 150, H is 87 and W is 27 * 67 / 9 + 24 = 225. A card only 200 wide sets W to 200 and shrinks H
// to about 78.7. Below 96 the display stops following the card.
ui::Size matrixClockSize(size_t columns, bool full, float width, float height) {
  const float n = float(std::max<size_t>(columns, 1));
  float H = full ? 128 : clampF(0.58 * height, 72, 128);
  float W = clampF(n * (H - 20) / 9 + 24, 180, 540);
  if (!full && width > 0 && width < W) {
    W = std::max(width, 96.f);
    H = clampF((W - 24) / n * 9 + 20, 48, H);
  }
  return {W, H};
}

void matrixClockView(ui::Frame& f, const std::tm& now, bool full, float width, float height,
                     const engine::ClockSpec& spec) {
  const palette p = pal(f);
  clockPaint c;
  // The neon default is used as it is, without adaptation, and a valid hex colour in the spec
  // overrides it.
  if (spec.Neon && !isHexColour(spec.Color)) c.color = Color::Hex(0x00F5D4);
  else c.color = adaptAccentColor(true, Parse(spec.Color).value_or(Color::Hex(0x38BDF8)));
  c.cols = matrixClockColumnsOf(matrixClockText(now, spec.Seconds));
  // The column count must be taken before c is moved into the canvas callback.
  const ui::Size size = matrixClockSize(c.cols.bits.size(), full, width, height);

  ui::Column col(f, {.grow = 1, .padding = full ? ui::Insets(18, 0) : ui::Insets(), .gap = 10,
                     .align = ui::Align::Center, .justify = ui::Align::Center});
  ui::Canvas(f, {.width = size.w, .height = size.h, .shrink = 0},
             [c = std::move(c)](ui::Painter& pt, ui::Rect r) { paintClock(pt, c, r); });
  static const char* const weekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  const std::string date = vf::format("%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  // The clamp keeps an out-of-range tm_wday from indexing past the weekday table.
  ui::Text(f, vf::format("%s · %s", date, tr(weekdays[std::clamp(now.tm_wday, 0, 6)])),
           {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true});
}

}  // namespace vf::render

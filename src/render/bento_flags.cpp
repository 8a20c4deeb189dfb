// Painted country flags: fifteen simplified drawings, a slate badge with the
// code for any other.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/text.h"
#include "internal/ui/paint_look.h"
#include "render/bento.h"

namespace vf::render {

using ui::Color;
using ui::Rect;

namespace {

// With radius 0 the corners are square; discs and dots reuse this with a radius of half the side.
void box(ui::Painter& p, float x, float y, float w, float h, Color c, float radius = 0) {
  ui::Path path;
  path.AddRoundedRect({x, y, w, h}, radius);
  p.Fill(path, ui::Brush::Solid(c));
}

void disc(ui::Painter& p, float cx, float cy, float r, Color c) { box(p, cx - r, cy - r, 2 * r, 2 * r, c, r); }

// The stroke is centred on the segment, so half its width falls on either side of the two points.
void line(ui::Painter& p, float x0, float y0, float x1, float y1, float width, Color c) {
  ui::Path path;
  path.MoveTo(x0, y0).LineTo(x1, y1);
  p.StrokePath(path, {.width = width}, ui::Brush::Solid(c));
}

constexpr Color hex(uint32_t rgb) { return Color::Hex(rgb); }
constexpr Color white = Color::Hex(0xFFFFFF);

// The drawing of a known code inside (x, y, w, h); false for any other code.
bool drawFlag(ui::Painter& p, std::string_view code, float x, float y, float w, float h) {
  // The shorter side m sizes centred shapes such as discs and petals, so they keep their
  // proportions and fit in a wide or a tall box.
  const float cx = x + 0.5f * w, cy = y + 0.5f * h, m = std::min(w, h);
  const Rect r{x, y, w, h};
  if (code == "au") {
    // Later shapes cover earlier ones, so in each branch the ground comes first. The two dots are
    // 2.2 px at any flag size, with a radius of half that to make them round.
    box(p, x, y, w, h, hex(0x012169));
    box(p, x, y, 0.45f * w, 0.5f * h, hex(0xC8102E));
    box(p, x + 0.72f * w, y + 0.28f * h, 2.2f, 2.2f, white, 1.1f);
    box(p, x + 0.8f * w, y + 0.58f * h, 2.2f, 2.2f, white, 1.1f);
  } else if (code == "ca") {
    box(p, x, y, 0.25f * w, h, hex(0xFF0000));
    box(p, x + 0.25f * w, y, 0.5f * w, h, white);
    box(p, x + 0.75f * w, y, 0.25f * w, h, hex(0xFF0000));
    const float d = 0.22f * m;
    ui::Path diamond;
    diamond.MoveTo(cx, cy - d).LineTo(cx + d, cy).LineTo(cx, cy + d).LineTo(cx - d, cy).Close();
    p.Fill(diamond, ui::Brush::Solid(hex(0xFF0000)));
  } else if (code == "cn") {
    box(p, x, y, w, h, hex(0xDE2910));
    const Color star = hex(0xFFDE00);
    paintStar(p, x + 0.21f * w, y + 0.28f * h, 0.16f * h, star);
    // The first entry spells out std::pair so that the element type can be deduced for the bare
    // braces after it. The fractions are of the width and the height, placing the four small stars
    // in an arc right of the large one.
    for (auto [fx, fy] : {std::pair{0.38f, 0.14f}, {0.44f, 0.25f}, {0.44f, 0.39f}, {0.38f, 0.5f}})
      paintStar(p, x + fx * w, y + fy * h, 0.065f * h, star);
  } else if (code == "de") {
    paintHBands(p, hex(0x000000), hex(0xDD0000), hex(0xFFCE00), r);
  } else if (code == "fr") {
    paintVBands(p, hex(0x0055A4), white, hex(0xEF4135), r);
  } else if (code == "gb") {
    box(p, x, y, w, h, hex(0x012169));
    // The diagonals end on the corners, so their stroke spills outside the box and relies on the
    // clip set by paintCountryFlag.
    line(p, x, y, x + w, y + h, 0.18f * h, white);
    line(p, x + w, y, x, y + h, 0.18f * h, white);
    box(p, x + 0.41f * w, y, 0.18f * w, h, white);
    box(p, x, y + 0.38f * h, w, 0.24f * h, white);
    // Painted after the white bars and narrower: red spans 0.44 to 0.56 of the width inside white
    // from 0.41 to 0.59, leaving a white edge of 0.03 on either side.
    box(p, x + 0.44f * w, y, 0.12f * w, h, hex(0xC8102E));
    box(p, x, y + 0.42f * h, w, 0.16f * h, hex(0xC8102E));
  } else if (code == "hk") {
    box(p, x, y, w, h, hex(0xDE2910));
    const float rr = 0.13f * m;
    for (int k = 0; k < 5; k++) {
      // Steps of 72 degrees starting at -90, which points up because y grows downwards. The discs
      // sit 1.5 radii from the centre, so the figure reaches 2.5 * 0.13 = 0.325 of the shorter
      // side.
      const double t = k * 2 * std::numbers::pi / 5 - std::numbers::pi / 2;
      disc(p, cx + 1.5f * rr * float(std::cos(t)), cy + 1.5f * rr * float(std::sin(t)), rr, white);
    }
  } else if (code == "it") {
    paintVBands(p, hex(0x009246), white, hex(0xCE2B37), r);
  } else if (code == "jp") {
    box(p, x, y, w, h, white);
    disc(p, cx, cy, 0.29f * m, hex(0xBC002D));
  } else if (code == "kr") {
    box(p, x, y, w, h, white);
    const float v = 0.25f * m;
    box(p, cx - v, cy - v, 2 * v, v, hex(0xCD2E3A), v);
    box(p, cx - v, cy, 2 * v, v, hex(0x0047A0), v);
    const Color ink = hex(0x111827);
    // Four short corner strokes, whose ends scale with the flag while their width stays at 1.4 px.
    line(p, x + 0.16f * w, y + 0.26f * h, x + 0.26f * w, y + 0.16f * h, 1.4f, ink);
    line(p, x + 0.74f * w, y + 0.16f * h, x + 0.84f * w, y + 0.26f * h, 1.4f, ink);
    line(p, x + 0.16f * w, y + 0.74f * h, x + 0.26f * w, y + 0.84f * h, 1.4f, ink);
    line(p, x + 0.74f * w, y + 0.84f * h, x + 0.84f * w, y + 0.74f * h, 1.4f, ink);
  } else if (code == "nl") {
    paintHBands(p, hex(0xAE1C28), white, hex(0x21468B), r);
  } else if (code == "ru") {
    paintHBands(p, white, hex(0x0039A6), hex(0xD52B1E), r);
  } else if (code == "sg") {
    box(p, x, y, w, 0.5f * h, hex(0xEF3340));
    box(p, x, y + 0.5f * h, w, 0.5f * h, white);
    const float u = 0.16f * h;
    // A crescent from two equal discs: the second has the colour of the band and sits 0.04 of the
    // width further right, so only a white sliver on the left remains.
    disc(p, x + 0.18f * w, y + 0.25f * h, u, white);
    disc(p, x + 0.22f * w, y + 0.25f * h, u, hex(0xEF3340));
  } else if (code == "tw") {
    box(p, x, y, w, h, hex(0xFE0000));
    box(p, x, y, 0.5f * w, 0.52f * h, hex(0x000095));
    disc(p, x + 0.25f * w, y + 0.26f * h, 0.28f * std::min(0.5f * w, 0.52f * h), white);
  } else if (code == "us") {
    box(p, x, y, w, h, white);
    const float s = h / 13;
    // Even k from 0 to 12 gives seven red stripes over the white ground. The extra 0.5 px makes
    // the last one overrun the bottom edge, where the clip cuts it.
    for (int k = 0; k <= 12; k += 2) box(p, x, y + float(k) * s, w, s + 0.5f, hex(0xB22234));
    box(p, x, y, 0.44f * w, 7 * s, hex(0x3C3B6E));
    // Three rows of four dots, centred in cells of 0.11 of the width, a quarter of the 0.44 wide
    // canton. Subtracting 0.8 turns a centre into the corner of a 1.6 px dot.
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++)
        box(p, x + (float(j) + 0.5f) * 0.11f * w - 0.8f, y + (float(i) + 0.5f) * 7 * s / 3 - 0.8f, 1.6f, 1.6f, white,
            0.8f);
  } else {
    // Nothing has been painted at this point, so the caller can draw its badge instead.
    return false;
  }
  return true;
}

}  // namespace

void paintHBands(ui::Painter& p, Color c1, Color c2, Color c3, Rect r) {
  const Color cs[3] = {c1, c2, c3};
  // Each band is 0.5 px taller than a third so that no seam shows, and the next band covers the
  // excess. At height 15 they start at 0, 5 and 10, and the last ends at 15.5, so a caller needing
  // an exact edge must clip.
  for (int k = 0; k < 3; k++) box(p, r.x, r.y + float(k) * r.h / 3, r.w, r.h / 3 + 0.5f, cs[k]);
}

void paintVBands(ui::Painter& p, Color c1, Color c2, Color c3, Rect r) {
  const Color cs[3] = {c1, c2, c3};
  for (int k = 0; k < 3; k++) box(p, r.x + float(k) * r.w / 3, r.y, r.w / 3 + 0.5f, r.h, cs[k]);
}

void paintStar(ui::Painter& p, float cx, float cy, float radius, Color c) {
  ui::Path star;
  // Ten corners 36 degrees apart, beginning at the top: even ones are the tips at the full radius,
  // odd ones the notches at 0.42 of it.
  for (int i = 0; i < 10; i++) {
    const float d = i % 2 == 0 ? radius : 0.42f * radius;
    const double a = i * std::numbers::pi / 5 - std::numbers::pi / 2;
    const float px = cx + d * float(std::cos(a)), py = cy + d * float(std::sin(a));
    if (i == 0) star.MoveTo(px, py);
    else star.LineTo(px, py);
  }
  star.Close();
  p.Fill(star, ui::Brush::Solid(c));
}

void paintCountryFlag(ui::Painter& p, std::string_view code, Rect r) {
  // Skips boxes too small for a flag, including empty and negative ones.
  if (r.w <= 2 || r.h <= 2) return;
  ui::Path outline;
  outline.AddRoundedRect(r, 2);
  p.Save();
  p.ClipPath(outline);
  // Codes are compared in lower case, so callers pass them lower-cased, as flagIcon does; "US"
  // would get the badge.
  if (!drawFlag(p, code, r.x, r.y, r.w, r.h)) {
    box(p, r.x, r.y, r.w, r.h, hex(0x334155));
    // Takes at most the first two bytes: "xyz" becomes "XY", and an empty code becomes "IP".
    std::string letters = code.empty() ? std::string("IP") : text::ToUpper(code.substr(0, std::min<size_t>(2, code.size())));
    // painter text is placed by the top-left of its line box
    p.DrawText(letters, {r.x + 0.22f * r.w, r.y + 0.18f * r.h},
               {.size = std::clamp(0.55f * r.h, 7.f, 10.f), .weight = 600, .color = hex(0xF8FAFC)});
  }
  // The clip has to go before the border is stroked, or the outer half of the line would be cut
  // off.
  p.Restore();
  p.StrokePath(outline, {.width = 0.5f}, ui::Brush::Solid(Color::Hex(0x94A3B8, 82)));
}

ui::El flagIcon(ui::Frame& f, std::string_view code, float width, float height) {
  std::string c = text::ToLower(text::TrimSpace(code));
  // Computed before the code is moved into the painter below; swapping the two would take the look
  // of a moved-from string.
  const uint64_t look = ui::PaintLook(c);
  return ui::Canvas(
      f, {.width = width, .height = height, .shrink = 0},
      [c = std::move(c)](ui::Painter& p, Rect r) { paintCountryFlag(p, c, r); }, look);
}

}  // namespace vf::render

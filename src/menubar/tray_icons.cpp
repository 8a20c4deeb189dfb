/*
 * Draws the tray glyphs into a 32x32 mask, colours the mask and encodes it as PNG. A menubar
 * record is first reduced to a known glyph and a normalised colour, and that pair is the key of a
 * cache guarded by a mutex. The plain black bars bypass the cache and come from a static made on
 * first use.
 */
#include "menubar/tray_icons.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <re2/re2.h>

#include "internal/ui/bitmap.h"

namespace vf {

namespace {

constexpr int side = 32;

// The set pixels of a glyph; anything outside the image is skipped.
struct mask {
  std::array<bool, side * side> on{};
  void set(int x, int y) {
    if (x >= 0 && y >= 0 && x < side && y < side) on[size_t(y * side + x)] = true;
  }
};

mask glyphMask(const std::string& glyph) {
  mask m;
  if (glyph == "up" || glyph == "down") {
    const bool up = glyph == "up";
    for (int y = up ? 6 : 8; y <= (up ? 24 : 26); y++) {
      // Half the row's width, in whole pixels. For "up", y = 6 gives 0, a single pixel, and y = 24
      // gives 180 / 18 = 10, so 21 pixels; "down" mirrors this from 8 to 26.
      const int w = up ? (10 * y - 60) / 18 : (260 - 10 * y) / 18;
      for (int x = 16 - w; x <= 16 + w; x++) m.set(x, y);
    }
  } else if (glyph == "dot" || glyph == "ring") {
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        const double d2 = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5);
        // Squared distances from the centre: the dot has radius 9.5, the ring runs from 7 to 11.5.
        if (glyph == "dot" ? d2 <= 90.25 : d2 >= 49 && d2 <= 132.25) m.set(x, y);
      }
    }
  } else if (glyph == "pulse") {
    const std::array<std::array<int, 2>, 6> pts{{{3, 18}, {9, 18}, {13, 8}, {18, 24}, {22, 14}, {28, 14}}};
    for (size_t s = 0; s + 1 < pts.size(); s++) {
      const auto [x0, y0] = pts[s];
      const auto [x1, y1] = pts[s + 1];
      // Two steps per pixel of the longer extent leave no gaps: (3,18) to (9,18) takes 12.
      int n = 2 * std::max(std::abs(x1 - x0), std::abs(y1 - y0));
      if (n == 0) n = 1;
      for (int j = 0; j <= n; j++) {
        const int cx = x0 + j * (x1 - x0) / n, cy = y0 + j * (y1 - y0) / n;
        for (int dy = -1; dy <= 1; dy++) {
          for (int dx = -1; dx <= 1; dx++) m.set(cx + dx, cy + dy);
        }
      }
    }
  } else {  // bars
    const std::array<int, 3> heights{12, 20, 16};
    for (int i = 0; i < 3; i++) {
      // Columns 5 to 10, 14 to 19 and 23 to 28, all standing on row 27.
      for (int x = 9 * i + 5; x <= 9 * i + 10; x++) {
        for (int y = 28 - heights[size_t(i)]; y <= 27; y++) m.set(x, y);
      }
    }
  }
  return m;
}

std::string drawGlyph(const std::string& glyph, ui::Color c) {
  const mask m = glyphMask(glyph);
  std::vector<ui::Color> px(side * side);
  for (size_t i = 0; i < px.size(); i++) {
    if (m.on[i]) px[i] = c;
  }
  auto png = ui::ImageFromPixels(side, side, px).EncodePNG();
  return png ? *png : std::string();
}

std::mutex glyphMu;  // guards glyphCache
std::map<std::string, std::string> glyphCache;

}  // namespace

menuBarIcon menuBarIconSpec(const std::optional<engine::MenuBar>& mb) {
  if (!mb) return {"bars", ""};
  menuBarIcon out{"bars", ""};
  static const std::array<std::string, 6> known{"up", "dot", "bars", "down", "ring", "pulse"};
  if (std::find(known.begin(), known.end(), mb->Icon) != known.end()) out.glyph = mb->Icon;
  static const RE2 hex("#[0-9a-fA-F]{6}");
  if (RE2::FullMatch(mb->Color, hex)) {
    out.color = mb->Color;
    // Upper case makes "#ff0000" and "#FF0000" share one cache entry.
    std::transform(out.color.begin(), out.color.end(), out.color.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
  }
  return out;
}

const std::string& defaultTrayIconPNG() {
  static const std::string png = drawGlyph("bars", ui::Color{0, 0, 0, 255});
  return png;
}

trayIconImage menuBarIconFor(const std::optional<engine::MenuBar>& mb) {
  const menuBarIcon spec = menuBarIconSpec(mb);
  const bool templ = spec.color.empty();
  if (spec.glyph == "bars" && templ) return {defaultTrayIconPNG(), true};
  const std::string key = spec.glyph + "|" + spec.color;
  {
    std::lock_guard lock(glyphMu);
    if (auto it = glyphCache.find(key); it != glyphCache.end()) return {it->second, templ};
  }
  ui::Color c{0, 0, 0, 255};
  if (!templ) {
    // The pattern has already admitted exactly six hex digits, so stoul cannot throw.
    const uint32_t rgb = uint32_t(std::stoul(spec.color.substr(1), nullptr, 16));
    c = ui::Color::Hex(rgb);
  }
  std::string png = drawGlyph(spec.glyph, c);
  // Two threads may both have drawn this key meanwhile; their images are equal, so overwriting is
  // harmless.
  std::lock_guard lock(glyphMu);
  glyphCache[key] = png;
  return {std::move(png), templ};
}

}  // namespace vf

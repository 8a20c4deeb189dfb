#pragma once
// Small value types of the interface toolkit: colours, geometry, alignment,
// keys. They carry no Qt type so that views and renderers stay Qt-free.

#include <cmath>
#include <cstdint>
#include <limits>

namespace vf::ui {

// 8-bit RGBA, not premultiplied. The zero value is fully transparent.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  // 0xRRGGBB, opaque.
  static constexpr Color Hex(uint32_t rgb) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
  }
  // 0xRRGGBB with the given alpha.
  static constexpr Color Hex(uint32_t rgb, uint8_t alpha) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
  }
  constexpr bool operator==(const Color&) const = default;
  constexpr bool Transparent() const { return a == 0; }

  // The colour at f of its alpha: x = a/255*f in single precision; 0 at or
  // below 0, 255 at or above 1, else int(255*x + 0.5).
  Color Alpha(float f) const {
    const float x = float(a) / 255.0f * f;
    uint8_t na = x <= 0 ? 0 : x >= 1 ? 255 : uint8_t(int(255.0f * x + 0.5f));
    return {r, g, b, na};
  }
  // Every channel (alpha too) as c1*(1-t) + c2*t + 0.5, truncated.
  Color Mix(Color o, float t) const {
    auto ch = [t](uint8_t x, uint8_t y) {
      float v = float(x) * (1 - t) + float(y) * t + 0.5f;
      return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v));
    };
    return {ch(r, o.r), ch(g, o.g), ch(b, o.b), ch(a, o.a)};
  }
};

inline constexpr float Auto = std::numeric_limits<float>::quiet_NaN();
inline constexpr float Infinite = std::numeric_limits<float>::infinity();
inline bool IsAuto(float v) { return std::isnan(v); }

struct Point {
  float x = 0, y = 0;
};

struct Size {
  float w = 0, h = 0;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  float Right() const { return x + w; }
  float Bottom() const { return y + h; }
  bool Contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  bool Empty() const { return w <= 0 || h <= 0; }
  Rect Intersect(const Rect& o) const {
    float l = std::fmax(x, o.x), t = std::fmax(y, o.y);
    float rr = std::fmin(Right(), o.Right()), bb = std::fmin(Bottom(), o.Bottom());
    return {l, t, std::fmax(0.f, rr - l), std::fmax(0.f, bb - t)};
  }
  bool Intersects(const Rect& o) const { return !Intersect(o).Empty(); }
};

// Padding, border widths and insets: top, right, bottom, left. One value sets
// all four; two are vertical then horizontal (the a/b padding notation).
struct Insets {
  float top = 0, right = 0, bottom = 0, left = 0;
  constexpr Insets() = default;
  constexpr Insets(float all) : top(all), right(all), bottom(all), left(all) {}
  constexpr Insets(float v, float h) : top(v), right(h), bottom(v), left(h) {}
  constexpr Insets(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
  constexpr float Horizontal() const { return left + right; }
  constexpr float Vertical() const { return top + bottom; }
  constexpr bool Zero() const { return top == 0 && right == 0 && bottom == 0 && left == 0; }
  constexpr bool Uniform() const { return top == right && right == bottom && bottom == left; }
  constexpr bool operator==(const Insets&) const = default;
  constexpr Insets operator+(const Insets& o) const {
    return {top + o.top, right + o.right, bottom + o.bottom, left + o.left};
  }
};

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Corners {
  float tl = 0, tr = 0, br = 0, bl = 0;
  constexpr Corners() = default;
  constexpr Corners(float all) : tl(all), tr(all), br(all), bl(all) {}
  constexpr Corners(float a, float b, float c, float d) : tl(a), tr(b), br(c), bl(d) {}
  constexpr bool Zero() const { return tl == 0 && tr == 0 && br == 0 && bl == 0; }
  constexpr bool operator==(const Corners&) const = default;
};

enum class Align : uint8_t {
  Auto,  // the container's default: stretch across, start along
  Start,
  Center,
  End,
  Stretch,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly,
};

enum class TextAlign : uint8_t { Start, Center, End };

enum class Cursor : uint8_t { Default, Pointer, Text, Grab, ResizeH, ResizeV };

// Modifier bits of a key or pointer event. Primary is Control here.
enum Mod : uint8_t {
  ModNone = 0,
  ModShift = 1,
  ModCtrl = 2,
  ModAlt = 4,
  ModMeta = 8,
  ModPrimary = ModCtrl,
};

// Keys the toolkit names. Letters and digits use their ASCII upper-case code
// (Key('A'), Key('1')); punctuation its ASCII code (Key(',')).
enum class Key : uint32_t {
  None = 0,
  Escape = 0x1000000,
  Tab,
  Backtab,
  Backspace,
  Return,
  Enter,
  Insert,
  Delete,
  Home = 0x1000010,
  End,
  Left,
  Up,
  Right,
  Down,
  PageUp,
  PageDown,
  F1 = 0x1000030,
  F10 = 0x1000039,
  Menu = 0x1000055,
  Space = 0x20,
};
constexpr Key KeyOf(char c) { return Key(uint32_t(c >= 'a' && c <= 'z' ? c - 32 : c)); }

}  // namespace vf::ui

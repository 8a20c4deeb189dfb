#pragma once
// A painter's look (El::Paint, Canvas): a digest of the values it draws
// from. Two frames that give a painter the same look and box show the same
// pixels there, so the second paints nothing again. Only values go in:
// a pointer says nothing of what it points at.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/ui/types.h"

namespace vf::ui {

namespace lookdetail {

inline uint64_t bytes(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

template <class T>
uint64_t mix(uint64_t h, const T& v);

inline uint64_t mix(uint64_t h, std::string_view s) {
  h = bytes(h, s.data(), s.size());
  const uint64_t n = s.size();
  return bytes(h, &n, sizeof n);
}
inline uint64_t mix(uint64_t h, const std::string& s) { return mix(h, std::string_view(s)); }
inline uint64_t mix(uint64_t h, const char* s) { return mix(h, std::string_view(s)); }
inline uint64_t mix(uint64_t h, Color c) {
  const uint8_t b[4] = {c.r, c.g, c.b, c.a};
  return bytes(h, b, 4);
}
inline uint64_t mix(uint64_t h, Point p) { return bytes(bytes(h, &p.x, 4), &p.y, 4); }
inline uint64_t mix(uint64_t h, const Rect& r) {
  const float v[4] = {r.x, r.y, r.w, r.h};
  return bytes(h, v, sizeof v);
}
inline uint64_t mix(uint64_t h, const Corners& c) {
  const float v[4] = {c.tl, c.tr, c.br, c.bl};
  return bytes(h, v, sizeof v);
}
template <class T>
uint64_t mix(uint64_t h, const std::vector<T>& v) {
  for (const T& x : v) h = mix(h, x);
  const uint64_t n = v.size();
  return bytes(h, &n, sizeof n);
}
template <class T>
uint64_t mix(uint64_t h, const T& v) {
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "a look takes values: numbers, texts, colours, boxes");
  return bytes(h, &v, sizeof v);
}

}  // namespace lookdetail

// Never 0, which means "no look".
template <class... T>
uint64_t PaintLook(const T&... v) {
  uint64_t h = 0xcbf29ce484222325ull;
  ((h = lookdetail::mix(h, v)), ...);
  return h == 0 ? 1 : h;
}

}  // namespace vf::ui

/*
 * Turns a colour text into a ui::Color, or into no value when the text can't be read. Whitespace
 * is dropped and letters are lowercased first; the result is then tried as "transparent", as a
 * name in a fixed table and last as hex digits after a #. The custom-colour entry runs the same
 * parse and drops a colour with zero alpha.
 */
#include "render/colour_stand_in.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace vf::colourStandIn {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<ui::Color> Parse(std::string_view text) {
  std::string s;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) s += char(std::tolower(static_cast<unsigned char>(c)));
  if (s == "transparent") return ui::Color{};
  static const std::pair<std::string_view, uint32_t> names[] = {
      {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xEF4444},    {"green", 0x10B981}, {"blue", 0x2563EB},
      {"yellow", 0xEAB308}, {"orange", 0xF97316}, {"purple", 0x8B5CF6}, {"pink", 0xEC4899},  {"cyan", 0x06B6D4},
      {"teal", 0x14B8A6},  {"lime", 0x22C55E},  {"gold", 0xF59E0B},   {"rose", 0xF43F5E},
  };
  for (const auto& [name, rgb] : names)
    if (s == name) return ui::Color::Hex(rgb);
  if (s.size() < 2 || s[0] != '#') return std::nullopt;
  std::string_view h = std::string_view(s).substr(1);
  if (!std::all_of(h.begin(), h.end(), [](char c) { return hexDigit(c) >= 0; })) return std::nullopt;
  // The check above has ruled out -1, which this cast would turn into 255.
  auto at = [&](size_t i) { return uint8_t(hexDigit(h[i])); };
  switch (h.size()) {
    case 3:
    case 4:
      // A short digit counts double: 8 gives 8 * 17 = 136, the same as 88 in the long form.
      return ui::Color{uint8_t(at(0) * 17), uint8_t(at(1) * 17), uint8_t(at(2) * 17),
                       uint8_t(h.size() == 4 ? at(3) * 17 : 255)};
    case 6:
    case 8:
      return ui::Color{uint8_t(at(0) * 16 + at(1)), uint8_t(at(2) * 16 + at(3)), uint8_t(at(4) * 16 + at(5)),
                       uint8_t(h.size() == 8 ? at(6) * 16 + at(7) : 255)};
    default:
      return std::nullopt;
  }
}

std::optional<ui::Color> parseCustomColor(std::string_view text) {
  auto c = Parse(text);
  if (!c || c->a == 0) return std::nullopt;
  return c;
}

}  // namespace vf::colourStandIn

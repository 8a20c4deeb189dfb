/*
 * Finds embedded SVG text by name and hands out parsed icons, which are cached for the life of the
 * process.
 */
#include "look/icons.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>


namespace vf {

namespace {

bool validName(std::string_view n) {
  if (n.empty() || n.size() > 40) return false;
  auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lowerOrDigit(n[0])) return false;
  return std::all_of(n.begin() + 1, n.end(), [&](char c) { return lowerOrDigit(c) || c == '-'; });
}

std::mutex iconMu;  // guards parsedIcons
std::map<std::string, ui::Svg, std::less<>> parsedIcons;

}  // namespace

std::string_view iconSource(std::string_view name) {
  // Built once, on the first call, even when threads race for it; of two entries with the same
  // name the first wins.
  static const std::unordered_map<std::string_view, std::string_view> byName = [] {
    std::unordered_map<std::string_view, std::string_view> m;
    for (size_t i = 0; i < lucideIconCount; i++) m.emplace(lucideIcons[i].name, lucideIcons[i].svg);
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? std::string_view() : it->second;
}

ui::Svg icon(std::string_view name) {
  // The name is replaced before the cache lookup, so unknown names share one entry instead of
  // adding their own.
  if (!validName(name) || iconSource(name).empty()) name = "chart-line";
  // Held during the parse as well, so two threads wanting the same new icon do not both parse it.
  std::lock_guard lock(iconMu);
  auto it = parsedIcons.find(name);
  if (it != parsedIcons.end()) return it->second;
  auto parsed = ui::ParseSVG(iconSource(name));
  ui::Svg svg = parsed ? *parsed : ui::Svg{};  // an icon Qt cannot draw draws nothing
  parsedIcons.emplace(std::string(name), svg);
  return svg;
}

}  // namespace vf

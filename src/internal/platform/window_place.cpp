// The places of windows kept between runs: one small JSON file of the data
// folder, an object of {x, y, width, height} per state key.
#include <algorithm>
#include <string>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/platform/window.h"

namespace vf::platform {

namespace {

Json readPlaces(const std::filesystem::path& file) {
  auto text = files::ReadFile(file);
  if (!text) return Json::object();
  auto j = json::Parse(*text);
  return j && j->is_object() ? *j : Json::object();
}

}  // namespace

std::optional<WindowPlace> LoadWindowPlace(const std::filesystem::path& file, std::string_view key) {
  const Json places = readPlaces(file);
  auto it = places.find(std::string(key));
  if (it == places.end() || !it->is_object()) return std::nullopt;
  WindowPlace p;
  for (auto [name, field] : {std::pair{"x", &p.x}, {"y", &p.y}, {"width", &p.width}, {"height", &p.height}}) {
    auto v = it->find(name);
    if (v == it->end() || !v->is_number_integer()) return std::nullopt;
    *field = v->get<int>();
  }
  if (p.width <= 0 || p.height <= 0) return std::nullopt;
  return p;
}

Result<void> SaveWindowPlace(const std::filesystem::path& file, std::string_view key, const WindowPlace& place) {
  Json places = readPlaces(file);
  places[std::string(key)] = {{"x", place.x}, {"y", place.y}, {"width", place.width}, {"height", place.height}};
  return files::WriteFileAtomic(file, json::Dump(places), 0644, files::Durability::Volatile);
}

WindowPlace FitPlace(WindowPlace want, const WindowPlace& area, int minWidth, int minHeight) {
  if (area.width <= 0 || area.height <= 0) return want;
  want.width = std::max(std::min(want.width, area.width), minWidth);
  want.height = std::max(std::min(want.height, area.height), minHeight);
  // Past the right or bottom edge first, so a window larger than the area keeps its top-left corner on it.
  want.x = std::max(std::min(want.x, area.x + area.width - want.width), area.x);
  want.y = std::max(std::min(want.y, area.y + area.height - want.height), area.y);
  return want;
}

}  // namespace vf::platform

/*
 * Keeps a page history as a list of entries with an index to the current one, and matches paths
 * against patterns. Back only moves the index, so entries ahead stay until the next Push cuts them
 * off. The list starts with one entry and no method empties it, so the current entry can be read
 * without a check.
 */
#include "internal/ui/router.h"

namespace vf::ui {

Router::Router(std::string initial) { entries_.push_back({std::move(initial), "", {}}); }

void Router::Push(std::string path) {
  // Tested before the cut, so pushing the current path also keeps the entries ahead.
  if (path == Current()) return;
  entries_.resize(size_t(index_) + 1);
  entries_.push_back({std::move(path), "", {}});
  index_++;
}

void Router::Replace(std::string path) {
  entries_[index_].path = std::move(path);
  entries_[index_].title.clear();
  entries_[index_].scroll = {};
}

bool Router::Back(int n) {
  if (index_ == 0 || n <= 0) return false;
  index_ = std::max(0, index_ - n);
  return true;
}

std::string RouteParams::Get(std::string_view name) const {
  for (const auto& [k, v] : values)
    if (k == name) return v;
  return {};
}

namespace {
// Both "" and "/" give no segments, while "/a/" gives "a" and an empty one, so a trailing slash
// matters.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}
}  // namespace

std::optional<RouteParams> MatchRoute(std::string_view pattern, std::string_view path) {
  const auto ps = segments(pattern), xs = segments(path);
  if (ps.size() != xs.size()) return std::nullopt;
  RouteParams params;
  for (size_t i = 0; i < ps.size(); i++) {
    std::string_view p = ps[i];
    if (p.size() >= 2 && p.front() == '{' && p.back() == '}') {
      // An empty segment binds too: "/x/{id}" matches "/x/" with an empty id.
      params.values.emplace_back(std::string(p.substr(1, p.size() - 2)), std::string(xs[i]));
    } else if (p != xs[i]) {
      return std::nullopt;
    }
  }
  return params;
}

}  // namespace vf::ui

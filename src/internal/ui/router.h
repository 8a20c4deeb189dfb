#pragma once
// A router with history: push, replace, back by a count, entry titles, and
// patterns with "{name}" segments. A plain value owned by the view's state;
// interface thread only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/ui/types.h"

namespace vf::ui {

class Router {
 public:
  struct Entry {
    std::string path;
    std::string title;
    Point scroll;  // where the entry's page was scrolled; a new entry starts at the top
  };

  explicit Router(std::string initial = "/");

  const std::string& Current() const { return entries_[index_].path; }
  // Adds path after the current entry, dropping entries ahead of it. Pushing
  // the path that is already current adds nothing.
  void Push(std::string path);
  void Replace(std::string path);
  // Goes back n entries (clamped to the first); false when already there.
  bool Back(int n = 1);
  bool CanGoBack() const { return index_ > 0; }
  // Title of the current entry, as the route table names it each frame.
  void SetTitle(std::string title) { entries_[index_].title = std::move(title); }
  const std::vector<Entry>& Entries() const { return entries_; }
  // Keeps a scroll position with the entry at index (nothing when there is
  // none), so that going back shows its page where it was left.
  void SetScroll(int index, Point scroll) {
    if (index >= 0 && size_t(index) < entries_.size()) entries_[size_t(index)].scroll = scroll;
  }
  int Index() const { return index_; }

 private:
  std::vector<Entry> entries_;
  int index_ = 0;
};

// Parameters bound by a pattern.
struct RouteParams {
  std::vector<std::pair<std::string, std::string>> values;
  // The value bound to name; empty when absent.
  std::string Get(std::string_view name) const;
};

// Matches path against pattern: the same number of segments, literal
// segments equal, "{name}" binding exactly one segment. "/" matches only
// the root path.
std::optional<RouteParams> MatchRoute(std::string_view pattern, std::string_view path);

}  // namespace vf::ui

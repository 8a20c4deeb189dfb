#pragma once
// Small operations that cards, the full page and the menu bar share: the
// check of an address before the browser opens it and the choice of a view
// dimension's option. Interface thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/meta.h"

namespace vf {

class app;

// The text parses as a URL whose scheme is http or https (any case) and
// whose host is not empty.
bool safeURL(std::string_view text);

// Makes option n of dimension i the chosen one for the script: the stored
// list is brought to one index per dimension (zeros when the lengths
// differ), indexes beyond their options reset to 0, and the script runs
// again. Nothing when i or n is out of range.
void setDimIndex(app& a, const std::string& id, const std::vector<engine::Dim>& dims, int64_t i, int64_t n);

}  // namespace vf

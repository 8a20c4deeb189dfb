#pragma once
// The run pipeline: metadata cache, run keys, run states, ensure and its
// worker, the completion and its identity rule, invalidation. The steps are
// methods of the app; the run key is a plain function of the view.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/meta.h"

namespace vf {

// The run key before the variable suffix: the id, then "key=%g" of every
// dimension, joined by "|".
std::string runKey(std::string_view id, const std::vector<engine::Dim>& dims,
                   const std::map<std::string, double>& values);
// The chosen value of every dimension with options, by key; an index out of
// its options (or missing) is set to the first.
std::map<std::string, double> viewValues(std::vector<int64_t>& idx, const std::vector<engine::Dim>& dims);

}  // namespace vf

#pragma once
// Script variables: their effective values, the templates that put them (and
// the dates of a run) into source declarations, and every combination of the
// choice variables.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/meta.h"
#include "internal/engine/zoned_time.h"

namespace vf::engine {

// The effective value of every declared variable, given the user's values
// (empty when the user set none). A choice takes the user's value, else the
// default, when it is one of its options, else its first option; a free
// variable takes the user's value when there is one, even an empty one.
std::map<std::string, std::string> ResolveVars(const std::vector<Var>& vars,
                                               const std::map<std::string, std::string>& overrides);

// Replaces "{key}" by each value in one pass from left to right (values put
// in are not searched again), then the date templates (Expand).
std::string ExpandVars(std::string_view text, const ZonedTime& now, const std::map<std::string, std::string>& values);

// Replaces "{start}" by the date 30 days before now and "{end}" by the date
// of now, both YYYY-MM-DD in now's zone.
std::string Expand(std::string_view text, const ZonedTime& now);

// Every combination of the choice variables' option values, in declaration
// order, at most 256 (the list is cut as soon as it reaches that many).
std::vector<std::map<std::string, std::string>> Combinations(const std::vector<Var>& vars);

}  // namespace vf::engine

#pragma once
// Script variables: the run key suffix of their values, storing a new value
// and the reset of a script's stored data are methods of the app; the stored
// values are read here.

#include <map>
#include <string>

#include "internal/store/settings.h"

namespace vf {

// The values stored for a script's variables, by key; empty when none are.
std::map<std::string, std::string> storedVars(const store::Settings& set, const std::string& id);

}  // namespace vf

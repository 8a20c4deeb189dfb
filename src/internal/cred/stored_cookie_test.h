#pragma once
// A StoredCookie builder for tests. Included by tests only.

#include <string>
#include <utility>

#include "internal/cred/cred.h"

namespace vf::cred::testing {

inline StoredCookie cookie(std::string name, std::string value, std::string domain = "", std::string path = "") {
  StoredCookie c;
  c.Name = std::move(name);
  c.Value = std::move(value);
  c.Domain = std::move(domain);
  c.Path = std::move(path);
  return c;
}

}  // namespace vf::cred::testing

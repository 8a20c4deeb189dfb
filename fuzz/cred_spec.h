#pragma once
// The credential specs the credential import targets read input against.

#include <string>
#include <string_view>

#include "internal/cred/cred.h"

namespace vf::fuzz {

// A normalised spec of the given type for origin; "header" names its header.
inline cred::Spec CredSpec(std::string_view type, std::string_view origin) {
  cred::Spec s;
  s.ID = "fuzz";
  s.Type = std::string(type);
  s.Origin = std::string(origin);
  s.Domains = {"example.com"};
  if (type == "header") s.HeaderName = "X-Api-Key";
  return s.Normalized();
}

}  // namespace vf::fuzz

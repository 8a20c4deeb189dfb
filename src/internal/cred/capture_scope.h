#pragma once
// What a browser cookie capture of a credential reads, as a consent to it is
// kept: the user allows a component's captures for this much and no more.
// Pure values; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cred/cred.h"

namespace vf::cred {

// The DevTools endpoint a capture asks when the credential names none.
inline constexpr std::string_view DefaultCDPEndpoint = "http://127.0.0.1:9222";

struct CaptureScope {
  std::string ID;
  std::string Provider;  // "cdp" or "ego"
  std::string Endpoint;  // the DevTools endpoint asked (the default when none is named)
  std::string Origin;    // normalised; may be empty
  std::vector<std::string> Domains;  // lower-cased, no leading dot, sorted, no repeats

  // The scope of a capture of spec as the manager runs it (spec is the
  // effective one: its provider and endpoint are those of the call).
  static CaptureScope Of(const Spec& spec);
  // Whether a consent given for this scope covers a capture of other: the
  // same credential, provider and endpoint, and no site this one does not
  // read (its origin is this one's or none, its domains are among these). A
  // scope without any site covers only another without any.
  bool Covers(const CaptureScope& other) const;
  // The sites to name to the user: the origin's host, then the domains.
  std::vector<std::string> Sites() const;

  // The stored form, one JSON object on a line; Parse reads it back and
  // refuses anything else (a bare credential id, as grants were once kept).
  std::string Key() const;
  static std::optional<CaptureScope> Parse(std::string_view key);

  bool operator==(const CaptureScope&) const = default;
};

}  // namespace vf::cred

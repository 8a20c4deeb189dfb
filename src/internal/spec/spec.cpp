/*
 * Works out where a script can run by intersecting two sets: the systems its platforms list
 * claims, and those left once its usage providers and needs have narrowed the full list. Resolve
 * does this in one pass over the metadata and carries on after a bad word, a broken credential or
 * a contradiction, noting each in Problems. The Resolved queries read just the finished result,
 * and words shortens its OS list. Vocabulary, grouping and output order come from the caps tables,
 * not from the order in the script.
 */
#include "internal/spec/spec.h"

#include <algorithm>
#include <optional>
#include <set>

#include "internal/base/format.h"
#include "internal/caps/caps.h"
#include "internal/cred/cred.h"
#include "internal/usage/usage.h"

namespace vf::spec {
namespace {

// Whether meta carries the list: a present list counts even when empty.
bool carries(const std::optional<std::vector<std::string>>& l) { return l.has_value(); }
// The static empty list gives an absent list something to refer to after the return; a present
// list is returned by reference into the metadata, which must outlive it.
const std::vector<std::string>& items(const std::optional<std::vector<std::string>>& l) {
  static const std::vector<std::string> none;
  return l ? *l : none;
}

// Reads the raw JSON because a credential that failed to decode has no Spec to ask; a missing or
// non-string id gives "credentials (): ...".
std::string credentialID(const Json& j) {
  const Json* id = json::Field(j, "id");
  return id && id->is_string() ? id->get<std::string>() : "";
}

}  // namespace

bool Resolved::SupportsOS(std::string_view os) const { return caps::contains(OS, os); }

bool Resolved::only(std::string_view group) const {
  // all_of holds on an empty range, so without this a script that runs nowhere would count as both
  // desktop-only and mobile-only.
  if (OS.empty()) return false;
  return std::all_of(OS.begin(), OS.end(), [&](const std::string& os) { return caps::GroupOf(os) == group; });
}

bool Resolved::PlatformDependent() const {
  return std::any_of(Needs.begin(), Needs.end(),
                     [](const std::string& n) { return caps::contains(caps::DesktopNeeds, n); });
}

Resolved Resolve(const engine::Meta& m) {
  Resolved r;
  r.Declared = carries(m.Platforms) || carries(m.Needs);

  std::set<std::string> used;
  // Credentials count as network use before they are validated, so a broken one still adds the
  // need.
  if (!m.Sources.empty() || !m.Feeds.empty() || m.NetProbe || !m.Credentials.empty()) used.insert("network");
  if (!m.Commands.empty()) used.insert("exec");

  for (const Json& j : m.Credentials) {
    auto spec = cred::Spec::fromJson(j);
    if (!spec) {
      r.Problems.push_back(format("credentials (%s): %v", credentialID(j), spec.error()));
    } else if (auto valid = spec->Validate(); !valid) {
      r.Problems.push_back(format("credentials (%s): %v", spec->ID, valid.error()));
    }
  }

  // Starts with every system and can only shrink: each provider with a platform list is
  // intersected with what the earlier ones left.
  std::set<std::string> allowed(caps::OSNames.begin(), caps::OSNames.end());
  for (const std::string& id : m.Usage) {
    usage::Caps c = usage::CapsOf(id);
    used.insert(c.Needs.begin(), c.Needs.end());
    if (c.Platforms.empty()) continue;  // no platform list: any OS
    std::set<std::string> reach;
    for (const std::string& w : c.Platforms) {
      for (std::string& os : caps::Expand(w)) reach.insert(std::move(os));
    }
    std::erase_if(allowed, [&](const std::string& os) { return !reach.contains(os); });
  }

  std::set<std::string> declared;
  for (const std::string& w : items(m.Needs)) {
    if (caps::ValidNeed(w)) {
      declared.insert(w);
    } else {
      r.Problems.push_back(format("needs: %q is not one of %v", w, caps::NeedWords));
    }
  }
  std::set<std::string> all = declared;
  all.insert(used.begin(), used.end());
  // Only a script that gives a list is held to it: an absent list accepts used needs silently, an
  // empty one makes each of them a problem.
  if (carries(m.Needs)) {
    for (const std::string& n : used) {
      if (!declared.contains(n)) r.Problems.push_back(format("needs: %q is used but not declared", n));
    }
  }

  // Declaring a desktop need is enough to lose the mobile systems, even if nothing uses it. This
  // has to precede the platforms check, which compares claims with allowed.
  if (std::any_of(all.begin(), all.end(), [](const std::string& n) { return caps::contains(caps::DesktopNeeds, n); })) {
    for (const std::string& os : caps::Expand("mobile")) allowed.erase(os);
  }

  std::set<std::string> claimed;
  const std::vector<std::string>& platforms = items(m.Platforms);
  if (platforms.empty()) {
    claimed.insert(caps::OSNames.begin(), caps::OSNames.end());
  } else {
    for (const std::string& w : platforms) {
      std::vector<std::string> oses = caps::Expand(w);
      if (oses.empty()) {
        r.Problems.push_back(format("platforms: %q is not one of %v", w, caps::PlatformWords));
        continue;
      }
      claimed.insert(oses.begin(), oses.end());
      // One unreachable system reports the whole word, but the others it covers stay claimed: if
      // only macos is allowed, "desktop" is reported and OS still gets macos.
      if (std::any_of(oses.begin(), oses.end(), [&](const std::string& os) { return !allowed.contains(os); })) {
        r.Problems.push_back(format("platforms: claims %q but what it uses cannot run there", w));
      }
    }
  }

  // Walks the table because the sets iterate alphabetically, which would put android first.
  for (const std::string& os : caps::OSNames) {
    if (claimed.contains(os) && allowed.contains(os)) r.OS.push_back(os);
  }
  r.Platforms = words(r.OS);
  for (const std::string& n : caps::NeedWords) {
    if (all.contains(n)) r.Needs.push_back(n);
  }
  std::sort(r.Problems.begin(), r.Problems.end());
  return r;
}

std::vector<std::string> words(const std::vector<std::string>& oses) {
  std::set<std::string> left(oses.begin(), oses.end());
  std::vector<std::string> out;
  for (const std::string group : {"desktop", "mobile"}) {
    const std::vector<std::string>& members = caps::PlatformOS.at(group);
    if (std::all_of(members.begin(), members.end(), [&](const std::string& os) { return left.contains(os); })) {
      out.push_back(group);
      for (const std::string& os : members) left.erase(os);
    }
  }
  for (const std::string& os : caps::OSNames) {
    if (left.contains(os)) out.push_back(os);
  }
  return out;
}

}  // namespace vf::spec

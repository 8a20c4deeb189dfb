#pragma once
// What a widget script's metadata says about where it can run: the OSs it
// may run on, the needs it declares or visibly uses, and every contradiction
// between the two. Pure functions of the metadata: nothing here looks at the
// machine, does I/O or takes a lock.

#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/meta.h"

namespace vf::spec {

struct Resolved {
  std::vector<std::string> OS;         // in the order of caps::OSNames; may be empty
  std::vector<std::string> Platforms;  // OS in platform words (words below)
  std::vector<std::string> Needs;      // in the order of caps::NeedWords
  bool Declared = false;               // meta carries a platforms or a needs list
  std::vector<std::string> Problems;   // English, sorted by byte order

  bool SupportsOS(std::string_view os) const;
  // OS is not empty and every name in it belongs to the group.
  bool only(std::string_view group) const;
  bool DesktopOnly() const { return only("desktop"); }
  bool MobileOnly() const { return only("mobile"); }
  // Some need can only be met by a computer.
  bool PlatformDependent() const;
};

// Weighs what the script declares (platforms, needs) against what it uses
// (sources, feeds, network probe, credentials, commands, usage providers).
// Never fails: every fault becomes a line of Problems.
Resolved Resolve(const engine::Meta& m);

// The shortest wording of a set of OS names: whole families as "desktop" or
// "mobile", then the remaining names in the order of caps::OSNames.
std::vector<std::string> words(const std::vector<std::string>& oses);

}  // namespace vf::spec

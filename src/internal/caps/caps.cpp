/*
 * Decides which system the program acts as and answers name questions against the constant tables
 * of the header. OS() hands two environment variables and the compiled-in system name to
 * resolveOS, and Platform() maps that answer to its family through GroupOf.
 */
#include "internal/caps/caps.h"

#include <algorithm>
#include <cstdlib>

#include "internal/base/text.h"
#include "internal/caps/caps_internal.h"

namespace vf::caps {
namespace {

constexpr std::string_view nativeOS =
#if defined(_WIN32)
    "windows";
#elif defined(__APPLE__)
    "macos";
#else
    "linux";
#endif

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable reads as empty text, since a string_view must not be built from a null
  // pointer.
  return v ? v : "";
}

}  // namespace

std::string resolveOS(std::string_view osVar, std::string_view platformVar, std::string_view native) {
  // Lower-cased but not trimmed: " ios" names no OS.
  std::string os = text::ToLower(osVar);
  if (contains(OSNames, os)) return os;
  std::string platform = text::ToLower(platformVar);
  // A family word changes the result only when the native system lies outside that family:
  // "mobile" on windows gives android, on ios it keeps ios.
  if (platform == "mobile" && GroupOf(native) != "mobile") return "android";
  if (platform == "desktop" && GroupOf(native) != "desktop") return "macos";
  return std::string(native);
}

std::string OS() { return resolveOS(env("VELLUMFIELD_OS"), env("VELLUMFIELD_PLATFORM"), nativeOS); }

std::string Platform() { return GroupOf(OS()); }

std::string GroupOf(std::string_view name) {
  for (const auto& [group, oses] : PlatformOS) {
    if (contains(oses, name)) return group;
  }
  return "";
}

std::vector<std::string> Expand(std::string_view word) {
  if (auto it = PlatformOS.find(std::string(word)); it != PlatformOS.end()) return it->second;
  if (contains(OSNames, word)) return {std::string(word)};
  return {};
}

bool ValidNeed(std::string_view word) { return contains(NeedWords, word); }

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace vf::caps

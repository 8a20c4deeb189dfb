#pragma once
// The systems and device families widget scripts can target, the needs a
// script can declare, and which system this program acts as.
//
// VELLUMFIELD_OS (an OS name, any case) and VELLUMFIELD_PLATFORM ("desktop"
// or "mobile", any case) make the program act as another system; both are
// read afresh on every call. Every function here may be called from any
// thread; the tables never change.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vf::caps {

// Every OS name a script can meet, in the order resolved OS lists are given.
inline const std::vector<std::string> OSNames = {"macos", "windows", "linux", "android", "ios"};
// The two device families and their OSs ("desktop" first).
inline const std::map<std::string, std::vector<std::string>> PlatformOS = {
    {"desktop", {"macos", "windows", "linux"}},
    {"mobile", {"android", "ios"}},
};
// The words a script may write in its platforms list.
inline const std::vector<std::string> PlatformWords = {"desktop", "mobile", "macos", "windows",
                                                       "linux",   "android", "ios"};
// The words a script may write in its needs list.
inline const std::vector<std::string> NeedWords = {"network", "files", "exec", "key"};
// Needs only a computer can meet.
inline const std::vector<std::string> DesktopNeeds = {"files", "exec"};
// Needs the user must grant before a script may use them. "cookies" is no
// script's need word: a component or script whose credential is read from
// the user's browser needs it.
inline const std::vector<std::string> GrantNeeds = {"files", "exec", "key", "cookies"};

// The OS name this program acts as; always one of OSNames.
std::string OS();
// The family of OS(): "desktop" or "mobile".
std::string Platform();
// The family whose OS list holds name; "" when none does.
std::string GroupOf(std::string_view name);
// A family's OSs in table order, an OS name alone, or nothing for any other word.
std::vector<std::string> Expand(std::string_view word);
bool ValidNeed(std::string_view word);
// Exact, case-sensitive membership.
bool contains(const std::vector<std::string>& list, std::string_view s);

}  // namespace vf::caps

#pragma once
// The view state a phone platform saves and hands back at the next start,
// and the phone-only services (haptics, system bars, share sheet), which do
// nothing on this desktop build. Interface thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vf {

class app;

struct savedMobileState {
  std::string Path;         // "path"
  std::string SettingsTab;  // "settingsTab"
  int64_t EditTab = 0;      // "editTab": the phone editor's tab, 0 to 2
};

// Compact JSON, each field left out when empty or 0.
std::string encodeMobileState(const savedMobileState& s);
// The app's current view state, encoded.
std::optional<std::string> encodeAppState(const app& a);
// Applies a saved state; bytes that are not a state object change nothing.
void restoreAppState(app& a, std::string_view bytes);
bool isValidRestorableRoute(std::string_view path);

// No haptics engine and no system bars on the desktop.
void hapticMedium(app& a);
void hapticSuccess(app& a);
void hapticError(app& a);
void syncSystemBars(app& a, bool dark);

// There is no share sheet on this platform: the status line says the share
// failed with "unsupported operation".
void shareContent(app& a, const std::string& text, const std::string& url, double x, double y,
                  const std::string& note, const std::vector<std::string>& files = {});

}  // namespace vf

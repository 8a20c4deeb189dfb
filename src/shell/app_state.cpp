/*
 * Turns the current route, settings tab and editor tab into a JSON string and applies such a
 * string back to the app. Restoring checks each field separately, so one rejected value does not
 * stop the others. The phone services are empty here, except that sharing reports failure in the
 * status line.
 */
#include "shell/app_state.h"

#include "app/app.h"
#include "internal/base/json.h"
#include "look/tr.h"
#include "shell/settings_page.h"

namespace vf {

namespace {

// Shared by writing and reading, so the keys of both directions cannot drift apart.
constexpr auto stateFields = [](auto& c, auto& x) {
  c.Field("path", x.Path, json::OmitEmpty).Field("settingsTab", x.SettingsTab, json::OmitEmpty)
      .Field("editTab", x.EditTab, json::OmitEmpty);
};

}  // namespace

std::string encodeMobileState(const savedMobileState& s) { return json::Dump(json::Write(s, stateFields)); }

std::optional<std::string> encodeAppState(const app& a) {
  return encodeMobileState(
      {.Path = a.mainWindow.router.Current(), .SettingsTab = a.settingsTab, .EditTab = a.tables.editTab});
}

bool isValidRestorableRoute(std::string_view path) {
  for (std::string_view exact : {"/edit", "/bar", "/feeds", "/commands", "/community", "/settings"}) {
    if (path == exact) return true;
  }
  // Only the prefix is checked, not the id after it: "/edit/weather" passes, while "/" and
  // "/feeds/x" match neither list.
  for (std::string_view prefix : {"/edit/", "/bar/", "/full/"}) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

void restoreAppState(app& a, std::string_view bytes) {
  auto j = json::Parse(bytes);
  if (!j) return;
  auto state = json::Read<savedMobileState>(*j, "savedMobileState", stateFields);
  if (!state) return;
  const savedMobileState& s = *state;
  if (!s.SettingsTab.empty()) a.settingsTab = settingsTabByKey(s.SettingsTab).key;
  // A saved 3 or -1 leaves the current tab as it is.
  if (s.EditTab >= 0 && s.EditTab <= 2) a.tables.editTab = s.EditTab;
  if (isValidRestorableRoute(s.Path)) a.mainWindow.router.Replace(s.Path);
}

void hapticMedium(app&) {}
void hapticSuccess(app&) {}
void hapticError(app&) {}
void syncSystemBars(app&, bool) {}

void shareContent(app& a, const std::string&, const std::string&, double, double, const std::string&,
                  const std::vector<std::string>&) {
  a.status = tr("分享失败：") + "unsupported operation";
  hapticError(a);
}

}  // namespace vf

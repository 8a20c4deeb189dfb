#pragma once
// The menu components page ("/bar", "/bar/{id}"): the catalogue rail, the
// import box, and the workspace of the selected entry (a component's or a
// widget script's). Views run on the interface thread every frame and keep
// nothing but the page's fields (app::barPage) and the toolkit's keyed state.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/refresh.h"
#include "internal/bar/bar.h"
#include "internal/bar/snapshot.h"
#include "internal/base/clock.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"
#include "menubar/instances.h"

namespace vf {

class app;


// The display label of a component category: the known ones translated
// (blanks and case ignored), anything else exactly as given.
std::string barCategoryLabel(std::string_view category);
// The age of t at now: "未更新" for a zero t, "刚刚" under a minute (the
// future included), then whole minutes, then whole hours.
std::string barRelativeTime(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now);

// The entries that stay under the rail's search (order kept).
std::vector<store::Script> barFilter(app& a, const std::vector<store::Script>& list, std::string_view search);
// The panel state of one component (actions row, placement group, source
// details, cookie form) starts afresh.
void resetBarPanelState(app& a);
// Selects id and resets the per-component panel state when it differs from
// the selection.
void selectBarEntry(app& a, const std::string& id);

void barView(ui::Frame& f, app& a, bool compact);
void barRail(ui::Frame& f, app& a, const std::vector<store::Script>& entries, size_t total, bool compact,
             const palette& p);
void barImportBox(ui::Frame& f, app& a, const palette& p);
// Over the whole window while an import waits to replace a stored component
// (menubarState::replaceAsk): names it, shows what the new bundle declares
// and takes the answer. Esc or a click beside it cancels.
void barReplacePrompt(ui::Frame& f, app& a, const palette& p);

// ---- shared by the component and script workspaces ----

// The refresh status of a workspace header: running, just refreshed, just
// failed, else the age of the last update.
std::string barRefreshStatus(const refreshState& st, Clock::time_point updatedAt, Clock::time_point now);
struct workspaceHead {
  std::string iconName, title, meta;
};
// The header: identity, then trailing (switch, refresh), the more-actions
// button and, while open, the row that actions draws.
void barWorkspaceHeader(ui::Frame& f, app& a, const palette& p, const workspaceHead& h,
                        const std::function<void()>& trailing, const std::function<void()>& actions);
// A preview's width on its stage, and the stage's margin around it.
inline constexpr float barPreviewWidth = 300, barStagePad = 24;
// The narrowest stage that holds the preview within its margins and border.
inline constexpr float barStageMinWidth = barPreviewWidth + 2 * barStagePad + 2;
// The body's margin at each side.
inline constexpr float barBodyPad = 20;

// The preview beside the inspector (split by barStagePercent), or stacked
// when compact or when the split's stage could not hold the preview.
void barWorkspaceBody(ui::Frame& f, app& a, bool compact, const std::function<void()>& stage,
                      const std::function<void()>& inspector);
void barPreviewHeading(ui::Frame& f, app& a, const palette& p);
// The stage follows the application's mode, never the preview theme.
ui::Color barStageColor(const palette& p);

// A section's title and its card's style.
void barSectionTitle(ui::Frame& f, std::string_view title, const palette& p);
ui::Style barSectionCard(const palette& p, float padding, float gap);

// How the inputs section reads saved values: a switch is on for "true" in
// any case or "1"; a select shows the last option with the value, else the first.
bool barInputOn(std::string_view v);
int64_t barSelectIndex(const bar::InputSpec& in, std::string_view v);
// The cookie form's default target: the first network permission without
// its first "*.".
std::string barDefaultCookieURL(const bar::Spec& spec);
// A widget script's: the trimmed URL of its first declared source (in key
// order) that has one.
std::string firstSourceURL(const engine::Meta& meta);
// A network permission as the source section lists it: its host when it
// parses as a URL with one, else as written.
std::string barPermissionLabel(const std::string& perm);

// What a component's preview stage and inspector show this frame: the live
// instance for s's source (built or rebuilt by ensureBarInstance), its
// snapshot in the preview theme's appearance (only the error without an
// instance) and the placement in force.
struct barStage {
  std::string id;
  barInstance bi;
  bar::Snapshot snap;
  store::BarPlacement pl;
  // The parsed bundle; an empty one when it does not parse.
  const bar::Spec& spec() const;
};
barStage barStageOf(ui::Frame& f, app& a, const store::Script& s);

// The workspace of a component and its inspector.
void barWorkspace(ui::Frame& f, app& a, bool compact, const palette& p, const store::Script& s);
void barInspectorSections(ui::Frame& f, app& a, const palette& p, const store::Script& s, const bar::Spec& spec,
                          const store::BarPlacement& pl);
void barInputsSection(ui::Frame& f, app& a, const std::string& id, const palette& p, const bar::Spec& spec);
void barCredentialsSection(ui::Frame& f, app& a, const std::string& id, const palette& p, const bar::Spec& spec);
void barCookiesSection(ui::Frame& f, app& a, const std::string& id, const palette& p, const bar::Spec& spec);
void componentCookiesSection(ui::Frame& f, app& a, const std::string& id, const std::string& defaultURL,
                             const palette& p);
void barSourceSection(ui::Frame& f, app& a, const palette& p, const store::Script& s, const bar::Spec& spec);

// The preview heading and stage, and the light/dark/system switch.
void barPreviewStage(ui::Frame& f, app& a, bool compact, const palette& p, const store::Script& s,
                     const bar::Spec& spec, const bar::Snapshot& snap, const store::BarPlacement& pl);
void barThemeSwitcher(ui::Frame& f, app& a, const palette& p);

// Where a component or script is shown.
void barPlacementSection(ui::Frame& f, app& a, const std::string& id, const palette& p, store::BarPlacement pl);
void barPlacementRow(ui::Frame& f, const ui::Svg& icon, std::string_view label, bool divider,
                     const std::function<void()>& trailing, const palette& p);
void barSecondaryPlacements(ui::Frame& f, app& a, const std::string& id, bool gate,
                            const std::function<void()>& extra, const palette& p, store::BarPlacement pl);
void barDisplayRow(ui::Frame& f, app& a, const std::string& id, const std::function<void()>& extra,
                   const palette& p, store::BarPlacement pl);

// The workspace of a widget script that declares a menu, and its
// display-locations section (the listed flag: the script is in the menu bar list).
void scriptMenuWorkspace(ui::Frame& f, app& a, bool compact, const palette& p, const store::Script& s);
void scriptMenuPlacementSection(ui::Frame& f, app& a, bool listed, const palette& p, const store::Script& s,
                                const engine::Result& res, const store::BarPlacement& pl);

// The drawn icons of the page (24 x 24 strokes): the placement rows'
// "menubar", "display", "dock-left", "dock-right", "dock-bottom",
// "shortcut", and the preview themes' "theme-system", "theme-light",
// "theme-dark".
ui::Svg barDrawnIcon(std::string_view name);

}  // namespace vf

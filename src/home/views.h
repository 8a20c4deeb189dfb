#pragma once
// Home views and size presets: the built-in views, the active view, preset
// switching and resetting, the cards of the active view and the names of
// views, presets and scripts. Operations on the app's settings copy; those
// that change it save through the store (a failed save reloads the copy).
// Interface thread only.

#include <string>
#include <string_view>
#include <vector>

#include "internal/store/settings.h"
#include "internal/store/store.h"

namespace vf {

class app;

// "small", "medium" or "large" of a preset (any other value is medium).
std::string_view presetName(int64_t preset);
// A stored size mode as a preset: 0, 1 or 2, anything else 1.
int64_t presetOf(int64_t sizeMode);

// Creates the overview and (once) the network view, fixes the active view
// and sets cardSize; saves when anything changed.
void ensureHomeViews(app& a);
// The index of the active view in homeViews; -1 when there is none.
int activeHomeViewIndex(app& a);
// The active view, or null.
store::HomeView* activeHomeView(app& a);
void selectHomeView(app& a, std::string_view id);
void switchSizePreset(app& a, int64_t preset);
void resetActivePresetSizes(app& a);
// The cards of the active view, in board order.
std::vector<store::Script> activeHomeScripts(app& a);
// An unused view id made from a name.
std::string uniqueHomeViewID(app& a, std::string_view name);
std::string homeViewTitle(const store::HomeView& v);
std::string sizePresetLabel(int64_t preset);
std::string scriptDisplayName(app& a, const store::Script& s);
// The icon a view shows: its own, else "activity" for the network view,
// else "layout-grid".
std::string homeViewIconName(const store::HomeView& v);
// The script runs here (its metadata's platforms include this system).
bool scriptSupported(app& a, const store::Script& s);
// Saves the settings copy; a failed save replaces it by the store's.
void saveHomeSettings(app& a);

}  // namespace vf

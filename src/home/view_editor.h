#pragma once
// Home view tabs and the home view editor: switching views, their menus,
// deleting a view, and the panel that creates or changes one. Interface
// thread only.

#include <string_view>

#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// The strip of view tabs with the new-view and manage buttons; topBar makes
// it lower and scrolling instead of wrapping.
void homeViewTabs(ui::Frame& f, app& a, bool topBar, const palette& p);
// Deletes a view (never the overview) and saves.
void deleteHomeView(app& a, std::string_view id);

// Opens the editor on a view ("" : the active one); an unknown id leaves it.
void openEditHomeViewEditor(app& a, std::string_view id);
void openNewHomeViewEditor(app& a);
void homeViewEditorPanel(ui::Frame& f, app& a, bool compact);
// Checks and applies the editor's form.
void saveHomeViewEditor(app& a);
// Marks the editor gone once the view it edits is no longer stored,
// whichever page or process deleted it: it keeps what was chosen and
// refuses to save.
void seeGoneHomeView(app& a);

}  // namespace vf

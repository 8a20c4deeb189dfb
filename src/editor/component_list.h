#pragma once
// The list of every stored component at "/edit": search, kind filter,
// category groups that fold, cards that open the editor and a context menu
// on each. Interface thread only.

#include <string>
#include <vector>

#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

struct scriptGroup {
  std::string key;
  std::string label;  // Chinese; translated when drawn
  std::vector<store::Script> scripts;
};

// The stored scripts that pass the kind filter and the search, in stored order.
std::vector<store::Script> filteredComponents(app& a);
// "custom", "finance", "life", "network" or "tables".
std::string scriptCategoryKey(app& a, const store::Script& s);
// The non-empty groups in their fixed order, members in input order.
std::vector<scriptGroup> categorizeScripts(app& a, const std::vector<store::Script>& scripts);
// The list's ways into the editor: a stored component, a new script or a
// new table opened on its page, and the import panel opened empty.
void openFromList(app& a, const std::string& id);
void openNewScript(app& a);
void openNewTable(app& a);
void openImportPanel(app& a);
// The card of a draft that lives only in the editor (draftOnlyHere), to go
// back to it.
void unsavedDraftCard(ui::Frame& f, app& a, const palette& p);
// Cards per row in a main window this wide.
int listColumns(float windowWidth, bool sidebarCollapsed);

void componentListPage(ui::Frame& f, app& a, bool compact);

}  // namespace vf

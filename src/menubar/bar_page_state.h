#pragma once
// The menu components page. A member of menubarState (app::menubar).
// Interface thread only; none of it is saved. The import box lives in
// menubarState (file imports land there), the selection and the route id in
// mainWindowState, the cookie form's fields in editorState (the editor's
// component page shares them), the input drafts in app::barInputDrafts.

#include <map>
#include <string>

namespace vf {

struct barPageState {
  std::string barSearch;
  // Open state of each rail section by key; an absent key means open.
  std::map<std::string, bool> barCatOpen;
  float barRailWidth = 0;  // 0 or less: the default width

  float barStagePercent = 0;  // share of the workspace given to the preview; 0 or less: the default
  int barPreviewTheme = 0;    // 0 follows the application, 1 light, 2 dark

  // Per-component panel state, reset by a change of selection.
  bool barActionsOpen = false;
  bool barSourceOpen = false;
  // One flag for every component and script: the secondary places are expanded.
  bool barPlacementsMoreOpen = false;
};

}  // namespace vf

#pragma once
// The component editor's fields beside the draft (app::draft): which
// component is open, the page's modes and the list's filters. One member of
// the app (app::editor); interface thread only, never saved. The route id
// lives in mainWindowState, the armed delete and the paste panel in
// tablesState, the status line in app::status: the table editor shares them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vf {

struct editorState {
  // The component last opened, made or copied into the draft; opening it
  // again keeps the unsaved edits.
  std::string editorID;
  // A new draft as it was made (its JSON): one that differs holds typing, and
  // the list offers it until it is saved or replaced.
  std::string newDraftBase;
  int64_t editMode = 0;      // 0 visual editor, 1 source editor
  int64_t barDetailTab = 0;  // menubar form: 0 basics, 1 source, 2 preview
  bool editorMoreOpen = false;
  float editorFormPercent = 0;  // the form's share of the split, in percent; 0 or less: 64
  // Whether the last frame of a script's detail page was the phone editor:
  // a change of layout carries the visual or source choice across.
  std::optional<bool> phoneLayout;
  // The list page: search text, kind filter and the open state of each
  // category group (absent: open).
  std::string editorSearch;
  int64_t editorKind = 0;  // 0 all, 1 widget scripts, 2 data tables, 3 menubar components
  std::map<std::string, bool> editorCatOpen;
  // Open flags of the cards' context menus ("edit:" + id).
  std::map<std::string, bool> cardMenus;
  // The cookie box of the menubar component inspector.
  bool barCookieOpen = false;
  std::string barCookieURL, barCookieInput;
  std::string barCookieNote;
};

}  // namespace vf

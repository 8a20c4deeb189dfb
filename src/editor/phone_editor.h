#pragma once
// The editor of one script or data table in the phone layout: the page head
// with save, the status line, a tab choice and the tab's body. Menubar
// components keep the detail page's own form. Interface thread.

#include <functional>
#include <string>
#include <vector>

#include "internal/ui/ui.h"

namespace vf {

class app;

// The tab labels for a table draft or a script draft, untranslated.
std::vector<std::string> phoneTabs(bool table);
// editTab brought into the tabs of the draft's kind (out of range: the first).
int64_t phoneTab(int64_t tab, bool table);

// preview draws the live preview of the draft.
void phoneEditor(ui::Frame& f, app& a, const std::function<void()>& preview);
// The source tab of a script.
void phoneScript(ui::Frame& f, app& a);
// The action row of a script, then the import and export panel.
void phoneScriptActions(ui::Frame& f, app& a);

}  // namespace vf

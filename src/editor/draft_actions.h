#pragma once
// The draft's action buttons that the desktop page and the phone layout
// share: copy, export, restore and the two-press delete. Each reports its
// outcome in the status line (and a toast for what the user should notice).
// Interface thread only.

#include "app/spec_view.h"
#include "internal/engine/meta.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// Stores a copy of the draft and continues with it. True when it was made.
bool copyDraftButton(ui::Frame& f, app& a);
// Puts the draft's share document into the export panel.
void exportDraftButton(ui::Frame& f, app& a);
// Built-ins only: the shipped source back, saved.
void restoreDraftButton(ui::Frame& f, app& a);
// The delete button of the editor's draft, shown for user and community
// scripts (components and tables among them): a confirming button
// (confirmBtn) that deletes it through deleteDraft once the frame is done,
// since the page pressing it still draws it. key names the button
// ("ed-del:<id>" when empty).
void deleteButton(ui::Frame& f, app& a, const store::Script& draft, std::string key = {});

// One chip of a script's spec in its tone's colours.
ui::El specChipView(ui::Frame& f, const palette& p, const specChip& c);
// The alerts of a script's spec: a row per need to grant (its chip and the
// button that turns it), the unsupported warning and the problems.
void specAlertsView(ui::Frame& f, app& a, const store::Script& s, const engine::Meta& meta);

}  // namespace vf

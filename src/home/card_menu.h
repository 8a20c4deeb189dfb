#pragma once
// What a user changes on a card without opening it: the context menu
// (sizes, legend, menu bar, widget swap), the dimension pickers, the remove
// button of edit mode and the removal itself, and the phone action sheet.
// Views and operations on the app; interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/engine/widgets.h"
#include "internal/store/store.h"
#include "internal/ui/menus.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// One entry of the card menu; a separator has no text.
struct cardMenuEntry {
  std::string text;
  bool selected = false;
  bool separator = false;
  std::function<void()> act;
};
// The entries of a script card's menu, in order. cls is the card's size class.
std::vector<cardMenuEntry> cardMenuEntries(app& a, const runState& st, const store::Script& s,
                                           const engine::Meta& meta, const engine::Result& r,
                                           const engine::WidgetSpec& spec, int cls);
void cardContextMenu(ui::Frame& f, app& a, const runState& st, const ui::El& card, const store::Script& s,
                     const engine::Meta& meta, const engine::Result& r, const engine::WidgetSpec& spec);
// Draws the popup frame of a card menu around the entries (shared with
// component cards).
void cardMenuPopup(ui::Frame& f, const ui::El& card, bool& open, const std::vector<cardMenuEntry>& entries,
                   float minWidth = 172);

// A segmented picker per dimension, bound to idx[i].
void dimRow(ui::Frame& f, std::vector<int64_t>& idx, const std::vector<engine::Dim>& dims);
void removeRow(ui::Frame& f, app& a, const store::Script& s);
// Drops the card from the active custom view, or clears its home flag.
void removeFromHome(app& a, const store::Script& s);
// "从首页移除", or "从当前视图移除" in a custom view.
std::string removeText(app& a);

// The size class after cls: small, medium, large, wide, mini, small.
int nextSizeClass(int cls);
// The option after current among options (wrapping), the first when current
// is not among them.
std::string nextSwapType(const std::vector<std::string>& options, const std::string& current);
// The rows of the action sheet of sheetScriptID; empty (and the sheet
// closed) when the script is gone.
std::vector<ui::SheetRow> cardSheetRows(app& a);
void cardActionSheet(ui::Frame& f, app& a);
// A long press on a card outside edit mode opens its sheet.
void openCardSheet(app& a, const std::string& id);

// The share sheet with the script's share document.
void shareCardScript(app& a, const store::Script& s);

}  // namespace vf

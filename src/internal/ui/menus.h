#pragma once
// Menus, gestures and page keys of the toolkit: a context menu bound to an
// open flag, a long press, a phone-style action sheet and page shortcuts. Each is one call per
// frame; the open flags belong to the caller. Interface thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/ui.h"

namespace vf::ui {

// The open flag of an overlay that the caller keeps in its own state (a
// menu, pop-over, sheet or dialog), under key in the current scope. Call it
// in every frame the overlay's owner is drawn, open or not, before drawing
// the overlay: it answers whether the overlay shows. A flag found set when it
// was not asked about in the frame before was left by an owner that went away
// (its page left, its card was not drawn) and is cleared: an overlay closes
// with its page and never comes back by itself.
bool OverlayOpen(Frame& f, std::string_view key, bool& open);

// Shift+F10 or the Menu key while target has the focus: the keyboard's way
// to target's context menu, as the platforms' own controls take it.
bool MenuKey(Frame& f, const El& target);

// The context menu of target, bound to open (see OverlayOpen: call it in
// every frame target is drawn): a secondary click on target sets open and
// places the menu at the pointer, MenuKey sets it and places it at target; while open, content builds the menu inside
// an overlay styled by box. Esc or a press outside clears open; content
// clears it to close after an entry acted. Keyed by key within the current scope.
void ContextMenu(Frame& f, std::string_view key, const El& target, bool& open, const Style& box,
                 const std::function<void()>& content, std::optional<Shadow> shadow = std::nullopt);

// What a press held on an element did this frame.
struct LongPressState {
  bool fired = false;         // the press has just lasted long enough
  bool swallowClick = false;  // the release of a fired press: its click is not a tap
};
// A press on el held for seconds without dragging. Keyed by key within the
// current scope; el must take clicks or drags.
LongPressState LongPress(Frame& f, std::string_view key, const El& el, double seconds = 0.5);

struct SheetRow {
  std::string text;
  bool destructive = false;
  bool disabled = false;
  std::function<void()> onTap;
};
struct SheetColors {
  Color background, text, muted, danger, hairline, backdrop;
};
// An action sheet along the bottom of the window while open is set (see
// OverlayOpen: call it in every frame its page is drawn): title, message,
// the rows and a cancel row. A tap on a row clears open and runs its handler
// after the frame; cancel, Esc and a tap outside clear open.
void ActionSheet(Frame& f, std::string_view key, bool& open, std::string_view title, std::string_view message,
                 std::string_view cancel, const std::vector<SheetRow>& rows, const SheetColors& c);

// A short message over the bottom of the window for a few seconds; a new
// one replaces the last. Drawn by Toasts, which the window's root view calls
// once per frame after its content.
void ShowToast(Frame& f, std::string_view text, double seconds = 2);
void Toasts(Frame& f, Color background, Color text);

// A window shortcut without modifiers that a focused text field takes first:
// true when key was pressed this frame and no text field has the focus.
bool PageShortcut(Frame& f, Key key);

}  // namespace vf::ui

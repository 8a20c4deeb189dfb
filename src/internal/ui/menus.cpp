/*
 * Draws the layers that come and go above a page (a context menu, an action sheet, a toast) and
 * holds the press timing and key checks used with them. The functions are called again in each
 * frame: the caller owns the open flag of a menu or sheet, while state that must outlast a frame
 * is kept under the caller's key. Menu and sheet pass their flag through OverlayOpen before they
 * draw. The toast is one record for the program, which ShowToast fills and Toasts draws and
 * expires, so a message appears only where Toasts is called.
 */
#include "internal/ui/menus.h"

#include <algorithm>

#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

// Where the menu was opened, kept so that it stays put while the pointer moves on.
struct menuAt {
  Point at;
};

// Kept while the owner of an overlay's flag draws it, frame after frame.
struct overlayBinding {
  bool seen = false;
};

// The toast on show: interface thread only, one for the program.
struct toastState {
  // Empty means no toast is showing.
  std::string text;
  // On the clock of Frame::Now, in seconds.
  double until = 0;
};
toastState& toast() {
  static toastState t;
  return t;
}

// One press being timed; since counts only while down is set, and fired stops a held press from
// firing twice.
struct pressClock {
  bool down = false;
  bool fired = false;
  double since = 0;
};

}  // namespace

// The first call under a key clears the flag, so one left true by an owner that was away does not
// reopen its overlay. A caller must therefore set the flag after this call, not before.
bool OverlayOpen(Frame& f, std::string_view key, bool& open) {
  overlayBinding& b = f.Keep<overlayBinding>(key);
  if (!b.seen) {
    b.seen = true;
    open = false;
  }
  return open;
}

void ContextMenu(Frame& f, std::string_view key, const El& target, bool& open, const Style& box,
                 const std::function<void()>& content, std::optional<Shadow> shadow) {
  Keyed scope(f, key);
  menuAt& at = f.Keep<menuAt>("at");
  // Comes before the click check, or a click in the first frame would be cleared again.
  OverlayOpen(f, "open", open);
  const bool keyed = MenuKey(f, target);
  if (target.SecondaryClicked() || keyed) {
    open = true;
    const Rect r = target.LastRect();
    const Point mid{r.x + r.w / 2, r.y + r.h / 2};
    // A key press opens at the target's middle, as the pointer may be elsewhere: a rect at 100,40
    // of 80 by 20 gives 140,50.
    at.at = keyed ? mid : f.Pointer().value_or(mid);
  }
  if (!open) return;
  Overlay pop(f, {.key = "menu", .anchor = {at.at.x, at.at.y, 0, 0}, .placement = Placement::At, .backdrop = true},
              box);
  if (shadow) pop.AddShadow(*shadow);
  pop.Access(Role::Menu);
  if (pop.Dismissed()) {
    open = false;
    return;
  }
  content();
}

bool MenuKey(Frame& f, const El& target) {
  return target.Focused() && (f.Shortcut(Key::F10, ModShift) || f.Shortcut(Key::Menu));
}

// With seconds at 0.5, a press first seen at 10.0 and drawn at 10.2 asks for a frame in 0.3 and
// fires once at 10.5 or later.
LongPressState LongPress(Frame& f, std::string_view key, const El& el, double seconds) {
  pressClock& c = f.Keep<pressClock>(key);
  LongPressState out;
  if (el.Pressed() && !el.Drag().active) {
    const double now = f.Now();
    if (!c.down) {
      c = {.down = true, .fired = false, .since = now};
    }
    if (!c.fired) {
      if (now - c.since >= seconds) {
        c.fired = true;
        out.fired = true;
      } else {
        f.RequestFrameIn(seconds - (now - c.since));
      }
    }
    return out;
  }
  // released (or dragged away): a fired press swallows the click it ends
  out.swallowClick = c.down && c.fired;
  // Clearing the clock makes swallowClick true for a single call.
  c = {};
  return out;
}

void ActionSheet(Frame& f, std::string_view key, bool& open, std::string_view title, std::string_view message,
                 std::string_view cancel, const std::vector<SheetRow>& rows, const SheetColors& c) {
  Keyed scope(f, key);
  if (!OverlayOpen(f, "open", open)) return;
  const Size win = f.WindowSize();
  // Leaves 8 at each side until the cap: a window 400 wide gives 384, one 1000 wide gives 520
  // starting at 240.
  const float w = std::min(win.w - 16, 520.f);
  Overlay sheet(f,
                {.key = "sheet", .anchor = {(win.w - w) / 2, win.h - 8, w, 0}, .placement = Placement::Above,
                 .offset = 0, .backdrop = true, .backdropColor = c.backdrop},
                {.width = w, .gap = 8});
  sheet.Access(Role::Menu, title);
  if (sheet.Dismissed()) {
    open = false;
    return;
  }
  std::function<void()> run;
  {
    Column group(f, {.key = "rows", .background = c.background, .radius = 14, .clip = true});
    if (!title.empty() || !message.empty()) {
      Column head(f, {.padding = {12, 16}, .gap = 3, .align = Align::Center});
      if (!title.empty()) Text(f, title, {.size = 13, .weight = 600, .color = c.muted, .align = TextAlign::Center});
      if (!message.empty()) Text(f, message, {.size = 12, .color = c.muted, .align = TextAlign::Center});
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const SheetRow& r = rows[i];
      // The first row gets a line only when a heading stands above it.
      if (i > 0 || !title.empty() || !message.empty()) Box(f, {.height = 1, .shrink = 0, .background = c.hairline});
      Row row(f, {.key = std::to_string(i), .height = 52, .align = Align::Center, .justify = Align::Center,
                  .cursor = r.disabled ? Cursor::Default : Cursor::Pointer, .sense = Sense::Click});
      row.Access(Role::MenuItem).AccessStates(ADisabled, r.disabled);
      Text(f, r.text,
           {.size = 16, .color = r.disabled ? c.muted : r.destructive ? c.danger : c.text, .singleLine = true});
      // Copied, since the action runs after the frame, when rows may be gone.
      if (row.Clicked() && !r.disabled) run = r.onTap;
      if (row.Clicked() && !r.disabled) open = false;
    }
  }
  Row cancelRow(f, {.key = "cancel", .height = 52, .align = Align::Center, .justify = Align::Center,
                    .background = c.background, .radius = 14, .cursor = Cursor::Pointer, .sense = Sense::Click});
  cancelRow.Access(Role::MenuItem);
  Text(f, cancel, {.size = 16, .weight = 600, .color = c.text});
  if (cancelRow.Clicked()) open = false;
  // A row may remove what the frame still draws (a card taken off the board).
  if (run) f.AfterFrame([run = std::move(run)](Frame&) { run(); });
}

// Replaces a toast still on show and restarts its time.
void ShowToast(Frame& f, std::string_view text, double seconds) {
  toast() = {std::string(text), f.Now() + seconds};
  f.RequestFrameIn(0);
}

void Toasts(Frame& f, Color background, Color text) {
  toastState& t = toast();
  if (t.text.empty()) return;
  const double left = t.until - f.Now();
  if (left <= 0) {
    t = {};
    return;
  }
  // Wakes the interface when the time is up, so the toast goes away without any input.
  f.RequestFrameIn(left);
  const Size win = f.WindowSize();
  Overlay o(f, {.key = "__toast", .anchor = {0, win.h - 72, win.w, 0}, .placement = Placement::Above, .offset = 0},
            {.width = win.w, .align = Align::Center});
  o.Access(Role::Status);
  Row pill(f, {.maxWidth = std::min(win.w - 32, 420.f), .padding = {9, 16}, .background = background, .radius = 10});
  Text(f, t.text, {.size = 13, .color = text, .maxLines = 2});
}

// Leaves the key alone while the focused element holds field state, so typing does not set off
// page shortcuts.
bool PageShortcut(Frame& f, Key key) {
  const FrameState& st = f.state();
  auto it = st.store.find(st.focusId);
  if (st.focusId && it != st.store.end() && it->second.field) return false;
  return f.Shortcut(key);
}

}  // namespace vf::ui

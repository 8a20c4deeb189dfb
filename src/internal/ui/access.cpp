// The keyboard's focus and what a frame shows assistive technology: Tab
// order, keyboard activation, arrows inside composite controls, the focus
// going into an overlay and back, the ring, the description of a frame and
// the actions assistive technology asks for.
#include <algorithm>

#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

// Tells Describer which elements end the structure. Texts inside a leaf are gathered into its
// name, while the roles listed here keep their contents as described children. A role not listed
// counts as a leaf.
bool leafRole(Role r) {
  switch (r) {
    case Role::Group: case Role::RadioGroup: case Role::TabList: case Role::ListBox: case Role::Menu:
    case Role::List: case Role::ListItem: case Role::Dialog:
      return false;
    default:
      return true;
  }
}

// The roles whose items the arrow keys step through. Group, ListItem and Dialog are containers as
// well but not listed, so groupOf climbs past them to the list or menu around them.
bool groupRole(Role r) {
  switch (r) {
    case Role::RadioGroup: case Role::TabList: case Role::ListBox: case Role::Menu: case Role::List:
      return true;
    default:
      return false;
  }
}

// Follows the parents up to the outermost hit, whose id tells which overlay, if any, the hit lies
// in. The index must be valid; None is not checked for.
uint32_t rootOf(const FrameState& st, uint32_t h) {
  while (st.hits[h].parentHit != None) h = st.hits[h].parentHit;
  return h;
}

// Starts at the parent, so a scroll area does not count as lying inside itself.
bool inScroll(const FrameState& st, uint32_t h) {
  for (uint32_t p = st.hits[h].parentHit; p != None; p = st.hits[p].parentHit)
    if (st.hits[p].flags & (FScrollV | FScrollH)) return true;
  return false;
}

bool takesInput(uint32_t flags) { return flags & (FClickable | FFocusable); }

// A stop of the Tab order: a control that shows (or lies in a scroll area,
// which brings it into view), inside the topmost overlay over a backdrop.
bool tabStop(const FrameState& st, uint32_t k) {
  const Hit& h = st.hits[k];
  if (!takesInput(h.flags) || (h.flags & FNoTab) || (h.states & ADisabled)) return false;
  if (h.role == Role::Hidden || h.role == Role::Separator || h.role == Role::Tooltip) return false;
  if (h.rect.Empty() && !inScroll(st, k)) return false;
  if (st.modalId && st.hits[rootOf(st, k)].id != st.modalId) return false;
  return true;
}

// The result is in ascending hit order, which is both the Tab order and what the binary search in
// FocusKey depends on.
std::vector<uint32_t> tabStops(const FrameState& st) {
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < st.hits.size(); k++)
    if (tabStop(st, k)) out.push_back(k);
  return out;
}

// The composite control a stop lies in (a segmented control, a menu, a
// list), or the open overlay it lies in; None for neither.
uint32_t groupOf(const FrameState& st, uint32_t k) {
  // The nearest ancestor wins, so a menu inside a modal overlay is the group of its items, and the
  // overlay is the group of stops outside such a control. The overlay is recognised as a root hit
  // that carries modalId.
  for (uint32_t p = st.hits[k].parentHit; p != None; p = st.hits[p].parentHit) {
    if (groupRole(st.hits[p].role)) return p;
    if (st.hits[p].parentHit == None && st.hits[p].id == st.modalId && st.modalId) return p;
  }
  return None;
}

// Moves the scroll areas around hit k until its element shows.
void reveal(FrameState& st, uint32_t k) {
  // Works from the stored rect, because the hit's own rect may be empty: tabStop accepts such hits
  // inside a scroll area.
  auto self = st.store.find(st.hits[k].id);
  if (self == st.store.end()) return;
  Rect r = self->second.rect;
  // Goes from the innermost scroll area outwards, so each outer one sees the element where the
  // inner scrolling has put it.
  for (uint32_t p = st.hits[k].parentHit; p != None; p = st.hits[p].parentHit) {
    const Hit& h = st.hits[p];
    if (!(h.flags & (FScrollV | FScrollH))) continue;
    auto it = st.store.find(h.id);
    if (it == st.store.end()) continue;
    StoreEntry& se = it->second;
    const Rect area = se.rect;
    const Size view = ScrollView(se);
    // The view is taken as centred in the area: an area 100 high with a view of 80 starts its view
    // 10 below its top.
    const float top = area.y + (area.h - view.h) / 2, left = area.x + (area.w - view.w) / 2;
    Point before = se.scroll;
    if (h.flags & FScrollV) {
      float dy = 0;
      // An element that starts above the view or is taller than it is aligned with the top; one
      // that ends below it moves by just the overhang. With a view from 0 to 100, an element from
      // 90 to 130 scrolls by 30.
      if (r.h > view.h || r.y < top) dy = r.y - top;
      else if (r.Bottom() > top + view.h) dy = r.Bottom() - (top + view.h);
      // The inner max keeps the upper bound from going below zero when the content is smaller than
      // the view, since std::clamp needs its bounds in order.
      se.scroll.y = std::clamp(se.scroll.y + dy, 0.f, std::max(0.f, se.content.h - view.h));
    }
    if (h.flags & FScrollH) {
      float dx = 0;
      if (r.w > view.w || r.x < left) dx = r.x - left;
      else if (r.Right() > left + view.w) dx = r.Right() - (left + view.w);
      se.scroll.x = std::clamp(se.scroll.x + dx, 0.f, std::max(0.f, se.content.w - view.w));
    }
    // Shifts the element by what was really scrolled after clamping, not by the distance asked
    // for.
    r.x -= se.scroll.x - before.x;
    r.y -= se.scroll.y - before.y;
    if (se.scroll.x != before.x || se.scroll.y != before.y) se.movedAt = st.now;
  }
}

// With visible false the flag keeps its value, so a ring already showing is not switched off here.
void focusOn(FrameState& st, uint32_t k, bool visible) {
  st.focusId = st.hits[k].id;
  if (visible) st.focusVisible = true;
  reveal(st, k);
}

}  // namespace

// The order of the checks decides. A role set by the view wins over the kind and the flags, and a
// field is tested before the input flags because it would otherwise come out as a button.
Role RoleOf(const FrameState& st, const Node& n) {
  if (n.access >= 0 && st.access[size_t(n.access)].role != Role::None) return st.access[size_t(n.access)].role;
  if (n.kind == Kind::Backdrop || (n.flags & FNoHit)) return Role::None;
  if (n.kind == Kind::Field) return Role::TextInput;
  if (takesInput(n.flags)) return Role::Button;
  if (n.kind == Kind::Text) return Role::Text;
  if (n.kind == Kind::Image) return Role::Image;
  return Role::None;
}

bool TabMovesFocus(const FrameState& st, const InputEvent& e) {
  if (e.type != InputEvent::Type::Key || (e.key != Key::Tab && e.key != Key::Backtab)) return false;
  // a code editor indents with Tab; Ctrl+Tab leaves it
  return !(e.mods & (ModAlt | ModMeta)) && ((e.mods & ModCtrl) || !CodeEditorFocused(st));
}

// Returns whether the key was used up here; on false it is left to the caller.
bool FocusKey(FrameState& st, const InputEvent& e) {
  const uint8_t mods = e.mods & (ModShift | ModCtrl | ModAlt | ModMeta);
  if (e.key == Key::Tab || e.key == Key::Backtab) {
    if (!TabMovesFocus(st, e)) return false;
    const bool back = e.key == Key::Backtab || (mods & ModShift);
    const std::vector<uint32_t> stops = tabStops(st);
    // Tab counts as used even when there is nowhere to go.
    if (stops.empty()) return true;
    // An index equal to the size means that the focus is not on a stop. Tab then starts at the
    // first stop and backwards at the last. Otherwise it wraps: with three stops, going back from
    // 0 gives (0 + 3 - 1) % 3 = 2, and adding the size first keeps the unsigned index from going
    // below zero.
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); i++)
      if (st.hits[stops[i]].id == st.focusId) at = i;
    size_t next = 0;
    if (at == stops.size()) next = back ? stops.size() - 1 : 0;
    else next = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    focusOn(st, stops[next], true);
    return true;
  }
  if (!st.focusId || mods) return false;
  uint32_t k = None;
  const Hit* h = FindHit(st, st.focusId, &k);
  // fields and elements that take the focus themselves (a chart) keep their keys
  if (!h || (h->flags & FFocusable)) return false;
  switch (e.key) {
    case Key::Return: case Key::Enter: case Key::Space:
      if (!(h->flags & FClickable) || (h->states & ADisabled)) return false;
      // Recorded by id in the interaction state, the same mark that a Press from assistive
      // technology leaves in AccessInput.
      st.interact[h->id].clicked = true;
      st.focusVisible = true;
      return true;
    case Key::Left: case Key::Right: case Key::Up: case Key::Down: case Key::Home: case Key::End: {
      const uint32_t group = groupOf(st, k);
      if (group == None) return false;
      // the arrows step from item to item: a control inside an item (a
      // card's own buttons) steps as its item does
      const std::vector<uint32_t> stops = tabStops(st);
      // Climbs towards the group and keeps the outermost ancestor that is itself a stop: for a
      // button in a card in a list this gives the card, and for the card itself the card.
      auto itemOf = [&](uint32_t s) {
        uint32_t item = s;
        for (uint32_t p = st.hits[s].parentHit; p != None && p != group; p = st.hits[p].parentHit)
          if (std::binary_search(stops.begin(), stops.end(), p)) item = p;
        return item;
      };
      // Keeps the stops that are items themselves and whose nearest group is this one, so controls
      // inside items and the items of a nested group are left out.
      std::vector<uint32_t> peers;
      for (uint32_t s : stops)
        if (groupOf(st, s) == group && itemOf(s) == s) peers.push_back(s);
      auto it = std::find(peers.begin(), peers.end(), itemOf(k));
      // Reached, for example, when the focused control has been disabled and is no longer a stop;
      // the key is then left unused.
      if (it == peers.end() || peers.empty()) return false;
      size_t i = size_t(it - peers.begin());
      // Steps wrap at both ends: with three items, Up from the first goes to the last and Down
      // from the last to the first.
      if (e.key == Key::Home) i = 0;
      else if (e.key == Key::End) i = peers.size() - 1;
      else if (e.key == Key::Left || e.key == Key::Up) i = i == 0 ? peers.size() - 1 : i - 1;
      else i = (i + 1) % peers.size();
      focusOn(st, peers[i], true);
      return true;
    }
    default:
      return false;
  }
}

void AccessInput(FrameState& st, const InputEvent& e) {
  uint32_t k = None;
  const Hit* h = FindHit(st, e.target, &k);
  if (!h) return;  // gone since the frame assistive technology read
  // A text field is known by the field state in its store entry, not by its role, which the view
  // can override.
  const bool field = [&] {
    auto it = st.store.find(h->id);
    return it != st.store.end() && it->second.field != nullptr;
  }();
  switch (e.action) {
    case AccessAction::Press:
      // Pressing a field moves the focus into it and records no click.
      if (field) focusOn(st, k, true);
      else if ((h->flags & FClickable) && !(h->states & ADisabled)) st.interact[h->id].clicked = true;
      break;
    case AccessAction::Focus:
      if (takesInput(h->flags)) focusOn(st, k, true);
      break;
    case AccessAction::SetText: {
      if (!field) break;
      // The events queued below name no field, so the focus has to be on the right one first.
      focusOn(st, k, true);
      // as the user would: select everything, then type the new text over it
      st.fieldEvents.push_back({.type = InputEvent::Type::Key, .mods = ModCtrl, .key = Key('A')});
      // Backspace deletes the selection, because with empty text there is nothing to type over it.
      if (e.text.empty()) st.fieldEvents.push_back({.type = InputEvent::Type::Key, .key = Key::Backspace});
      else st.fieldEvents.push_back({.type = InputEvent::Type::Ime, .text = e.text});
      break;
    }
    case AccessAction::SetValue:
      st.interact[h->id].value = e.value;
      break;
    case AccessAction::ScrollIntoView:
      reveal(st, k);
      break;
  }
}

// Keeps a stack of open modal overlays, each with the focus at the time it appeared. Closed ones
// are taken off and give the focus back, then a new one is put on and may take the focus in.
void FollowOverlays(FrameState& st) {
  const uint64_t was = st.focusId;
  // Works through its destructor so that each of the returns below asks for another frame if the
  // focus changed.
  struct settle {
    FrameState& st;
    uint64_t was;
    // a focus moved here shows (ring, description) in the next frame
    ~settle() {
      if (st.focusId != was) st.requestAt(st.now);
    }
  } settleFocus{st, was};
  // closed overlays give the focus back to what opened them
  while (!st.opened.empty()) {
    const FrameState::Opened& top = st.opened.back();
    bool shown = false;
    for (uint32_t o : st.overlays)
      if (st.nodes[o].id == top.overlay) shown = true;
    if (shown) break;
    // Copied before the pop, since top refers into the element being removed.
    const uint64_t opener = top.opener;
    const uint64_t overlay = top.overlay;
    st.opened.pop_back();
    // The focus goes back only if it was unset, its element is gone, or it lay in the closed
    // overlay; a focus that has moved elsewhere stays. If a dialog and a menu opened from it close
    // together, the loop hands the focus down twice. An opener that no longer exists leaves no
    // focus.
    bool inside = !st.focusId || !st.store.contains(st.focusId);
    uint32_t k = None;
    if (!inside && FindHit(st, st.focusId, &k)) inside = st.hits[rootOf(st, k)].id == overlay;
    if (inside) st.focusId = opener && st.store.contains(opener) ? opener : 0;
  }
  // An overlay already on top of the stack was handled in an earlier frame; pushing it again would
  // record a focus inside it as its opener.
  if (!st.modalId || (!st.opened.empty() && st.opened.back().overlay == st.modalId)) return;
  // Has to come before focusOn, which overwrites the focus being remembered.
  st.opened.push_back({st.modalId, st.focusId});
  // the keyboard's user goes on inside it: the option shown, else the first control
  if (!st.focusVisible) return;
  // With modalId set, tabStops returns stops inside this overlay alone.
  const std::vector<uint32_t> stops = tabStops(st);
  if (stops.empty()) return;
  uint32_t pick = stops.front();
  for (uint32_t s : stops)
    if (st.hits[s].states & ASelected) {
      pick = s;
      break;
    }
  focusOn(st, pick, true);
}

void FocusRing(Frame& f) {
  FrameState& st = f.state();
  if (!st.focusVisible || !st.focusId) return;
  const Hit* h = FindHit(st, st.focusId);
  if (!h || h->rect.Empty()) return;
  const Rect r = h->rect;
  const Theme& t = st.theme();
  // The ring stands 3 outside the element on each side: for an element from 10 to 60 it starts at
  // 7 and is 56 wide, ending at 63. The corner radius grows by the same 3.
  Overlay ring(f, {.key = "__focus-ring", .anchor = {r.x - 3, r.y - 3, 0, 0}, .placement = Placement::At, .offset = 0},
               {.width = r.w + 6, .height = r.h + 6});
  ring.Border(2, t.primary).Radius(t.radiusSmall + 3);
  // Must be set while the ring is still the open element on the stack. The flag also makes
  // Describer pass over it, so it is not read out.
  st.nodes[st.stack.back()].flags |= FNoHit;
}

namespace {

// Walks the node tree depth first and appends to out and gathered in step, so one index serves
// both. A node that is not described hands its children to the nearest described ancestor.
struct Describer {
  FrameState& st;
  std::vector<AccessNode>& out;
  std::vector<std::string> gathered;  // by described index: texts of a leaf

  std::string_view str(int32_t i) const { return i >= 0 ? std::string_view(st.strings[size_t(i)]) : ""; }

  // The parent and leaf arguments are indexes into out, -1 for none; clip is the part of the
  // window still visible at this node. Returning early leaves out the whole subtree.
  void node(uint32_t i, int32_t parent, int32_t leaf, Rect clip) {
    const Node& n = st.nodes[i];
    if (n.kind == Kind::Backdrop || (n.flags & FNoHit)) return;
    const Rect vis = n.rect.Intersect(clip);
    const Role role = RoleOf(st, n);
    if (role == Role::Hidden) return;
    const bool interactive = takesInput(n.flags) || n.kind == Kind::Field;
    // inside a leaf, texts name it and only controls are described apart
    if (leaf >= 0 && n.kind == Kind::Text && n.text >= 0 && (n.access < 0 || st.access[size_t(n.access)].role == Role::None)) {
      std::string& g = gathered[size_t(leaf)];
      const std::string_view t = str(n.text);
      if (!t.empty()) {
        if (!g.empty()) g += ' ';
        g += t;
      }
      return;
    }
    int32_t me = -1;
    // Inside a leaf, an element such as a plain image is skipped unless it takes input or the view
    // attached access data to it.
    const bool describe = role != Role::None && (leaf < 0 || interactive || n.access >= 0);
    if (describe) {
      me = int32_t(out.size());
      out.emplace_back();
      gathered.emplace_back();
      // Valid only until out grows, which the recursion below can cause; the name step at the end
      // therefore looks the entry up again by index.
      AccessNode& a = out.back();
      a.id = n.id;
      a.role = role;
      a.parent = parent;
      // An element clipped away entirely keeps its full rect, so it still has a position, and is
      // marked off-screen further down.
      a.rect = vis.Empty() ? n.rect : vis;
      if (n.access >= 0) {
        const AccessExtra& x = st.access[size_t(n.access)];
        a.name = str(x.name);
        a.value = str(x.value);
        a.description = str(x.description);
        a.states = x.states;
        a.hasRange = x.hasRange;
        a.num = x.num;
        a.numMin = x.numMin;
        a.numMax = x.numMax;
      }
      if (a.name.empty() && n.kind == Kind::Text) a.name = str(n.text);
      if (n.kind == Kind::Field) {
        a.states |= AEditable;
        if (n.flags & FMultiline) a.states |= AMultiLine;
        // The text typed into a password field is not copied into the description; other fields
        // give theirs when the view set no value.
        if (n.flags & FPassword) a.states |= APassword;
        else if (a.value.empty() && n.field) a.value = n.field->text.toStdString();
        if (a.name.empty()) a.name = str(n.text);  // the placeholder
        a.actions |= ActionBit(AccessAction::SetText);
      }
      if (interactive && !(n.flags & FNoTab)) a.states |= AFocusable;
      if (n.id == st.focusId && st.focusId) a.states |= AFocused;
      if (n.id == st.pressedId && st.pressedId) a.states |= APressed;
      if (vis.Empty()) a.states |= AOffscreen;
      if (n.flags & FClickable) a.actions |= ActionBit(AccessAction::Press);
      if (interactive) a.actions |= ActionBit(AccessAction::Focus);
      if (a.hasRange) a.actions |= ActionBit(AccessAction::SetValue);
      a.actions |= ActionBit(AccessAction::ScrollIntoView);
      if (parent >= 0) out[size_t(parent)].children.push_back(me);
    }
    const Rect inner = (n.flags & FClip) ? clip.Intersect(n.rect) : clip;
    const int32_t under = me >= 0 ? me : parent;
    // A described container clears the leaf, so texts below it become entries of their own; a
    // described leaf takes over from the one around it, so a button inside a card gathers its own
    // label.
    const int32_t leafNow = me >= 0 ? (leafRole(role) ? me : -1) : leaf;
    for (uint32_t c = n.first; c != None; c = st.nodes[c].next) node(c, under, leafNow, inner);
    // The name is settled after the children, because gathered fills up while they are visited. A
    // name set earlier wins, then the gathered texts, then the tooltip.
    if (me >= 0) {
      AccessNode& a = out[size_t(me)];
      if (a.name.empty()) a.name = std::move(gathered[size_t(me)]);
      if (a.name.empty()) a.name = str(n.tooltip);
    }
  }
};

}  // namespace

void DescribeFrame(FrameState& st) {
  st.described.clear();
  if (st.nodes.empty()) return;
  Describer d{st, st.described, {}};
  const Rect win{0, 0, st.size.w, st.size.h};
  d.node(0, -1, -1, win);
  // Overlays are walked after the main tree as roots of their own, without a parent and clipped by
  // the window alone.
  for (uint32_t o : st.overlays) {
    Node& n = st.nodes[o];
    // an overlay over a backdrop is a dialog unless its view says what it is
    if ((n.flags & FModal) && RoleOf(st, n) == Role::None) {
      if (n.access < 0) {
        st.access.emplace_back();
        n.access = int32_t(st.access.size() - 1);
      }
      // Set before the walk, since node asks RoleOf for the role and copies the states from this
      // entry.
      st.access[size_t(n.access)].role = Role::Dialog;
      st.access[size_t(n.access)].states |= AModal;
    }
    d.node(o, -1, -1, win);
  }
}

}  // namespace vf::ui

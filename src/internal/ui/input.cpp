// Input routing: the events that arrived since the last frame are matched
// against the last frame's hit list (what the user saw) before the view runs.
#include <algorithm>
#include <cmath>

#include "internal/ui/components.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

std::vector<uint32_t> HitChain(const FrameState& st, Point p) {
  std::vector<uint32_t> chain;
  for (size_t k = st.hits.size(); k-- > 0;) {
    if (!st.hits[k].rect.Contains(p)) continue;
    for (uint32_t h = uint32_t(k); h != None; h = st.hits[h].parentHit) chain.push_back(h);
    break;
  }
  return chain;
}

namespace {

constexpr float DragThreshold = 3;

bool fieldWants(const FrameState& st, const InputEvent& e) {
  const bool ctrl = e.mods & (ModCtrl | ModMeta);
  switch (e.key) {
    case Key::Tab: case Key::Backtab:
      // a code editor indents with Tab; elsewhere it stays a shortcut
      return !ctrl && !(e.mods & ModAlt) && CodeEditorFocused(st);
    case Key::Left: case Key::Right: case Key::Up: case Key::Down:
    case Key::Home: case Key::End: case Key::Backspace: case Key::Delete:
    case Key::Return: case Key::Enter: case Key::PageUp: case Key::PageDown:
      return !(e.mods & ModAlt);
    default: break;
  }
  if (ctrl) {
    switch (uint32_t(e.key)) {
      case 'A': case 'C': case 'X': case 'V': case 'Z': case 'Y':
        return !(e.mods & ModAlt);
      default: return false;
    }
  }
  if (e.mods & ModAlt) return false;
  if (e.text.empty()) return false;
  // printable text only; control characters are shortcuts
  return static_cast<unsigned char>(e.text[0]) >= 0x20 && e.text[0] != 0x7f;
}

}  // namespace

bool CodeEditorFocused(const FrameState& st) {
  auto it = st.store.find(st.focusId);
  return it != st.store.end() && it->second.field && it->second.field->code;
}

Size ScrollView(const StoreEntry& se) {
  return se.view.w > 0 || se.view.h > 0 ? se.view : Size{se.rect.w, se.rect.h};
}

const Hit* FindHit(const FrameState& st, uint64_t id, uint32_t* at) {
  for (uint32_t k = 0; k < st.hits.size(); k++) {
    if (st.hits[k].id != id) continue;
    if (at) *at = k;
    return &st.hits[k];
  }
  return nullptr;
}

uint64_t ScrollBarAt(const FrameState& st, Point p) {
  for (uint32_t h : HitChain(st, p)) {
    const Hit& hit = st.hits[h];
    if (!(hit.flags & FScrollV)) continue;
    auto it = st.store.find(hit.id);
    if (it == st.store.end() || it->second.content.h <= ScrollView(it->second).h + 0.5f) continue;
    return p.x >= it->second.rect.Right() - 10 ? hit.id : 0;
  }
  return 0;
}

namespace {

bool takesKeys(const FrameState& st) {
  const Hit* h = FindHit(st, st.focusId);
  return h && (h->flags & FFocusable);
}

// How long after its last step a wheel motion still keeps to the area it scrolls.
constexpr double WheelLatch = 0.3;

void wheel(FrameState& st, const InputEvent& e) {
  std::vector<uint32_t> chain = HitChain(st, e.pos);
  if (st.now - st.wheelLatchAt < WheelLatch && !(e.mods & ModCtrl)) {
    auto latched = std::find_if(chain.begin(), chain.end(), [&](uint32_t h) { return st.hits[h].id == st.wheelLatchId; });
    if (latched != chain.end()) {
      chain.erase(chain.begin(), latched);
      st.wheelLatchAt = st.now;  // held to the end of the motion, even where it cannot move
    }
  }
  for (uint32_t h : chain) {
    const Hit& hit = st.hits[h];
    if ((hit.flags & FZoomWheel) && (e.mods & ModCtrl)) {
      Interact& in = st.interact[hit.id];
      in.wheel += e.dy;
      in.wheelPos = e.pos;
      return;
    }
    if (!(hit.flags & (FScrollV | FScrollH))) continue;
    auto it = st.store.find(hit.id);
    if (it == st.store.end()) continue;
    StoreEntry& se = it->second;
    Point before = se.scroll;
    float dx = e.dx, dy = e.dy;
    // Shift turns the wheel sideways where the area scrolls both ways
    if ((e.mods & ModShift) && (hit.flags & FScrollV) && (hit.flags & FScrollH) && dx == 0) std::swap(dx, dy);
    // a vertical wheel scrolls a horizontal-only area sideways
    if (!(hit.flags & FScrollV) && dx == 0) std::swap(dx, dy);
    if (hit.flags & FScrollV)
      se.scroll.y = std::clamp(se.scroll.y + dy, 0.f, std::max(0.f, se.content.h - ScrollView(se).h));
    if (hit.flags & FScrollH)
      se.scroll.x = std::clamp(se.scroll.x + dx, 0.f, std::max(0.f, se.content.w - ScrollView(se).w));
    if (se.scroll.x != before.x || se.scroll.y != before.y) {
      se.movedAt = st.now;
      st.wheelLatchId = hit.id;
      st.wheelLatchAt = st.now;
      return;
    }
    // past the top of an area with pull to refresh: the wheel pulls instead,
    // but only once the area has rested at its top, so that a wheel which
    // carried the content up to the top does not run on into a refresh; a
    // pause of PullSettle ends one overscroll, and the next begins afresh
    if (se.pullable && (hit.flags & FScrollV) && se.scroll.y <= 0 && (dy < 0 || se.pull > 0)) {
      if (se.pullDrag) return;
      if (se.pull <= 0 && st.now - se.movedAt < PullSettle) {
        se.movedAt = st.now;
        return;
      }
      if (se.pull > 0 && st.now - se.pullAt >= PullSettle) se.pull = 0;
      if (se.pull <= 0) se.pullSince = st.now;
      se.pull = std::max(0.f, se.pull - dy);
      se.pullAt = st.now;
      return;
    }
  }
}

// The area a press on its background pulls, while the press lasts.
StoreEntry* pullArea(FrameState& st) {
  if (!st.pullDragId) return nullptr;
  auto it = st.store.find(st.pullDragId);
  return it == st.store.end() ? nullptr : &it->second;
}

// A press on nothing that takes it, inside an area with pull to refresh
// that rests at its top, begins a pull by dragging the content down.
void startPullDrag(FrameState& st, const std::vector<uint32_t>& chain, Point pos) {
  for (uint32_t h : chain) {
    const Hit& hit = st.hits[h];
    if (!(hit.flags & FScrollV)) continue;
    auto it = st.store.find(hit.id);
    if (it == st.store.end()) return;
    StoreEntry& se = it->second;
    if (!se.pullable || se.scroll.y > 0 || se.pull > 0) return;
    st.pullDragId = hit.id;
    st.pressPos = pos;
    se.pullDrag = true;
    return;
  }
}

}  // namespace

void ProcessInput(FrameState& st) {
  st.interact.clear();
  st.released.reset();
  st.keys.clear();
  st.fieldEvents.clear();
  st.hadInput = !st.queue.empty();
  st.prevFocusId = st.focusId;
  st.escapedId = 0;
  st.escClaimed = false;
  size_t done = 0;
  for (; done < st.queue.size(); done++) {
    InputEvent& e = st.queue[done];
    // What was typed reaches its field before anything moves the focus
    // away: the rest waits for the next frame.
    if (!st.fieldEvents.empty() &&
        (e.type == InputEvent::Type::Down || e.type == InputEvent::Type::Access || TabMovesFocus(st, e)))
      break;
    switch (e.type) {
      case InputEvent::Type::Move: {
        st.pointer = e.pos;
        if (st.pullDragId) {
          if (StoreEntry* se = pullArea(st)) {
            se->pull = std::max(0.f, (e.pos.y - st.pressPos.y) * PullDragRatio);
            se->pullAt = st.now;
          }
          break;
        }
        if (st.scrollDragId) {
          auto it = st.store.find(st.scrollDragId);
          if (it != st.store.end()) {
            StoreEntry& se = it->second;
            float track = se.rect.h;
            float ratio = se.content.h > 0 ? track / se.content.h : 1;
            float dy = (e.pos.y - st.pressPos.y) / std::max(ratio, 0.01f);
            st.pressPos = e.pos;
            se.scroll.y = std::clamp(se.scroll.y + dy, 0.f, std::max(0.f, se.content.h - ScrollView(se).h));
          }
          break;
        }
        if (!st.pressedId) break;
        Interact& in = st.interact[st.pressedId];
        const Hit* h = FindHit(st, st.pressedId);
        const bool draggable = h && (h->flags & (FDraggable | FFocusable));
        if (!st.dragging && draggable &&
            std::hypot(e.pos.x - st.pressPos.x, e.pos.y - st.pressPos.y) > DragThreshold) {
          st.dragging = true;
          in.drag.started = true;
        }
        if (st.dragging) {
          in.drag.active = true;
          in.drag.start = st.pressPos;
          in.drag.dx += e.pos.x - st.dragLast.x;
          in.drag.dy += e.pos.y - st.dragLast.y;
          in.drag.pos = e.pos;
          st.dragLast = e.pos;
        }
        break;
      }
      case InputEvent::Type::Down: {
        st.pointer = e.pos;
        auto chain = HitChain(st, e.pos);
        // a press on a scroll area's bar drags the bar
        if (e.button == 1) {
          if (uint64_t bar = ScrollBarAt(st, e.pos)) {
            st.scrollDragId = bar;
            st.pressPos = e.pos;
          }
        }
        if (st.scrollDragId) break;
        const Hit* target = nullptr;
        bool dragWindow = false;
        for (uint32_t h : chain) {
          const Hit& hit = st.hits[h];
          if (!target && (hit.flags & (FClickable | FDraggable | FFocusable))) target = &hit;
          if (hit.flags & FDragWindow) dragWindow = true;
        }
        if (e.button == 1) st.focusId = (target && (target->flags & FFocusable)) ? target->id : 0;
        st.focusVisible = false;
        if (target) {
          st.pressedId = target->id;
          st.pressedButton = uint8_t(e.button);
          st.pressPos = e.pos;
          st.dragLast = e.pos;
          st.dragging = false;
          Interact& in = st.interact[target->id];
          in.justPressed = true;
          in.pressPos = e.pos;
          in.pressMods = e.mods;
          in.pressButton = uint8_t(e.button);
          in.pressClicks = e.clicks;
          in.drag.pos = e.pos;
          if (e.clicks >= 2 && e.button == 1) in.dbl = true;
        } else if (dragWindow && e.button == 1) {
          st.windowDragRequested = true;
        } else if (e.button == 1) {
          startPullDrag(st, chain, e.pos);
        }
        break;
      }
      case InputEvent::Type::Up: {
        st.pointer = e.pos;
        if (st.scrollDragId) {
          st.scrollDragId = 0;
          break;
        }
        if (st.pullDragId) {
          if (StoreEntry* se = pullArea(st)) {
            se->pullDrag = false;
            se->pullLet = true;
          }
          st.pullDragId = 0;
          break;
        }
        if (!st.pressedId || e.button != st.pressedButton) break;
        Interact& in = st.interact[st.pressedId];
        if (st.dragging) {
          in.drag.ended = true;
          in.drag.active = false;
          in.drag.pos = e.pos;
          if (st.carrierId == st.pressedId && st.carried.has_value()) {
            st.released = std::move(st.carried);
            st.releasedAt = e.pos;
          }
        } else {
          for (uint32_t h : HitChain(st, e.pos)) {
            if (st.hits[h].id != st.pressedId) continue;
            if (e.button == 1) in.clicked = true;
            else if (e.button == 2) in.secondary = true;
            break;
          }
        }
        st.pressedId = 0;
        st.pressedButton = 0;
        st.dragging = false;
        st.carried.reset();
        break;
      }
      case InputEvent::Type::Leave:
        st.pointer.reset();
        break;
      case InputEvent::Type::Wheel:
        wheel(st, e);
        break;
      case InputEvent::Type::Key:
        // the first Esc closes the overlay on top, else goes to what claimed
        // it (an armed confirmation), and does nothing else
        if (e.key == Key::Escape && !(e.mods & (ModShift | ModCtrl | ModAlt | ModMeta)) && !st.escapedId &&
            !st.escClaimed) {
          if (st.modalId) {
            st.escapedId = st.modalId;
            break;
          }
          if (!st.escClaims.empty()) {
            st.escClaimed = true;
            break;
          }
        }
        if (FocusKey(st, e)) break;
        // a control the keyboard reached leaves its keys to the shortcuts;
        // an element that takes the focus itself (a field, a chart) keeps them
        if (st.focusId && takesKeys(st) && fieldWants(st, e)) st.fieldEvents.push_back(e);
        else st.keys.push_back(e);
        break;
      case InputEvent::Type::Access:
        AccessInput(st, e);
        break;
      case InputEvent::Type::Ime:
        if (st.focusId) st.fieldEvents.push_back(e);
        break;
      case InputEvent::Type::FocusOut:
        if (StoreEntry* se = pullArea(st)) {
          se->pullDrag = false;
          se->pull = 0;
        }
        st.pullDragId = 0;
        st.pressedId = 0;
        st.dragging = false;
        st.carried.reset();
        st.scrollDragId = 0;
        break;
    }
  }
  st.queue.erase(st.queue.begin(), st.queue.begin() + ptrdiff_t(done));
  if (st.pressedId && st.dragging) {
    Interact& in = st.interact[st.pressedId];
    in.drag.active = true;
    in.drag.start = st.pressPos;
    if (st.pointer) in.drag.pos = *st.pointer;
  }
  st.hoverChain.clear();
  if (st.pointer) {
    for (uint32_t h : HitChain(st, *st.pointer)) st.hoverChain.push_back(st.hits[h].id);
  }
}

}  // namespace vf::ui

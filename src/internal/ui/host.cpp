/*
 * Turns queued input and a view function into frames over one FrameState. The input methods only
 * append events; RunFrame copies the window's facts in, lets the view build its elements, adds the
 * focus ring and tooltip, lays out, paints or marks, and then runs the deferred actions. Queries
 * such as the drag region, the cursor and the key rectangles read what the last frame left in that
 * state, so input still queued doesn't show in them. Further frames are asked for as times on the
 * host's clock, which NextFrameDelay turns into a wait.
 */
#include "internal/ui/host.h"

#include <QPainter>

#include <atomic>
#include <chrono>

#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {
constexpr double TooltipDelay = 0.6;

// Relaxed order is enough: it is a bare count, and no other data is published through it.
std::atomic<uint64_t> framesRun{0};
// A count and not a flag, so that when one view runs another host's frame, the end of the inner
// build doesn't hide the outer one.
thread_local int viewsBuilding = 0;

// Counted from the clock's own epoch, so times compare only with others from the same clock.
double seconds(const vf::Clock& c) {
  return std::chrono::duration<double>(c.Now().time_since_epoch()).count();
}
}  // namespace

// The clock is held by reference and must outlive the host.
Host::Host(const vf::Clock& clock) : clock_(clock), st_(std::make_unique<FrameState>()) {}
Host::~Host() = default;

void Host::PointerMove(Point p, uint8_t mods) {
  st_->queue.push_back({.type = InputEvent::Type::Move, .pos = p, .mods = mods});
}
void Host::PointerDown(Point p, int button, uint8_t mods, int clicks) {
  st_->queue.push_back({.type = InputEvent::Type::Down, .pos = p, .button = button, .clicks = clicks, .mods = mods});
}
void Host::PointerUp(Point p, int button, uint8_t mods) {
  st_->queue.push_back({.type = InputEvent::Type::Up, .pos = p, .button = button, .mods = mods});
}
void Host::PointerLeave() { st_->queue.push_back({.type = InputEvent::Type::Leave}); }
void Host::Wheel(Point p, float dx, float dy, uint8_t mods) {
  st_->queue.push_back({.type = InputEvent::Type::Wheel, .pos = p, .mods = mods, .dx = dx, .dy = dy});
}
void Host::KeyDown(Key key, uint8_t mods, std::string text, bool repeat) {
  st_->queue.push_back(
      {.type = InputEvent::Type::Key, .mods = mods, .key = key, .text = std::move(text), .repeat = repeat});
}
void Host::InputMethod(std::string commit, std::string preedit, int preeditCursor, int replaceStart,
                       int replaceLength) {
  InputEvent e{.type = InputEvent::Type::Ime, .text = std::move(commit)};
  e.preedit = std::move(preedit);
  e.preeditCursor = preeditCursor;
  e.replaceStart = replaceStart;
  e.replaceLength = replaceLength;
  st_->queue.push_back(std::move(e));
}
void Host::Act(uint64_t id, AccessAction action, std::string text, double value) {
  InputEvent e{.type = InputEvent::Type::Access, .text = std::move(text)};
  e.target = id;
  e.action = action;
  e.value = value;
  st_->queue.push_back(std::move(e));
}
void Host::SetDescribing(bool on) {
  st_->describing = on;
  // Dropping the nodes keeps Description from answering with a stale frame. After switching on, it
  // stays empty until the next RunFrame.
  if (!on) st_->described.clear();
}
bool Host::Describing() const { return st_->describing; }
const std::vector<AccessNode>& Host::Description() const { return st_->described; }
uint64_t Host::FocusedId() const { return st_->focusId; }
bool Host::FocusVisible() const { return st_->focusVisible && st_->focusId != 0; }
void Host::FocusOut() { st_->queue.push_back({.type = InputEvent::Type::FocusOut}); }
bool Host::HasPendingInput() const { return !st_->queue.empty(); }

bool Host::IsDragRegion(Point p) const {
  bool drag = false;
  // A control anywhere in the chain wins over a drag region, so finding a region doesn't end the
  // loop: a button inside a draggable title bar still gives false.
  for (uint32_t h : HitChain(*st_, p)) {
    const Hit& hit = st_->hits[h];
    if (hit.flags & (FClickable | FDraggable | FFocusable)) return false;
    if (hit.flags & FDragWindow) drag = true;
  }
  return drag;
}

bool Host::IsScrollBar(Point p) const { return ScrollBarAt(*st_, p) != 0; }

void Host::tooltip(Frame& f) {
  FrameState& st = *st_;
  uint64_t id = 0;
  int32_t tip = -1;
  // No tip shows while something is pressed. Otherwise the first element of the chain that has a
  // tooltip supplies it.
  if (st.pointer && !st.pressedId) {
    for (uint32_t h : HitChain(st, *st.pointer)) {
      if (st.hits[h].tooltip >= 0) {
        id = st.hits[h].id;
        tip = st.hits[h].tooltip;
        break;
      }
    }
  }
  // The wait restarts when the element with the tip changes, also when it changes to none; moving
  // about within the same element keeps the time running.
  if (id != tipId_) {
    tipId_ = id;
    tipSince_ = st.now;
  }
  if (!id || tip < 0 || size_t(tip) >= st.hitStrings.size()) return;
  if (st.now - tipSince_ < TooltipDelay) {
    // A resting pointer sends no events, so the frame that shows the tip must be asked for: an
    // element entered at 10.0 s gets one at 10.6 s.
    st.requestAt(tipSince_ + TooltipDelay);
    return;
  }
  const std::string text = st.hitStrings[size_t(tip)];
  const Theme& th = st.theme();
  // An id other than 0 was found through st.pointer, so it is set here. The offset places the tip
  // below and to the right of the pointer.
  Overlay ov(f, {.key = "__tooltip", .anchor = {st.pointer->x + 10, st.pointer->y + 18, 0, 0},
                 .placement = Placement::At});
  ov.Access(Role::Tooltip);
  ov.Padding({4, 8}).Radius(6).Background(th.dark ? th.elevatedBg : Color::Hex(0x1F1F1F, 0xF0)).MaxWidth(320);
  Text(f, text, {.size = 12, .color = th.dark ? th.text : Color::Hex(0xFFFFFF)});
}

// The actions of the frame just ended; one may ask for more (a confirmation
// that opens another), which wait for the next frame like any other.
void Host::runAfterFrame(Frame& f) {
  FrameState& st = *st_;
  if (st.afterFrame.empty()) return;
  std::vector<std::function<void(Frame&)>> actions;
  // Swapped out before running, since an action that appends to afterFrame would otherwise
  // invalidate the iterators of this loop.
  actions.swap(st.afterFrame);
  for (std::function<void(Frame&)>& fn : actions) fn(f);
  // The frame just painted was built before these actions ran, so another is wanted to show what
  // they changed.
  st.requestAt(seconds(clock_));
}

bool ViewUnderWay() { return viewsBuilding > 0; }

uint64_t Host::FramesRun() { return framesRun.load(std::memory_order_relaxed); }

void Host::RunFrame(const FrameInfo& info, const View& view, QPainter* p) {
  framesRun.fetch_add(1, std::memory_order_relaxed);
  FrameState& st = *st_;
  st.size = info.size;
  st.scale = info.scale;
  st.systemDark = info.systemDark;
  st.safeArea = info.safeArea;
  st.vibrancy = info.vibrancy;
  // Read once, so everything timed by st.now within this frame agrees.
  st.now = seconds(clock_);
  BeginFrame(st);
  ui::Frame f(st);
  {
    // The block ends root before the focus ring and tooltip are added, so they come after the
    // view's own content.
    Stack root(f, {.width = info.size.w, .height = info.size.h});
    root.Clip();
    // The destructor lowers the count even if the view throws; otherwise ViewUnderWay would stay
    // true on this thread.
    struct building {
      building() { ++viewsBuilding; }
      ~building() { --viewsBuilding; }
    } b;
    view(f);
  }
  FocusRing(f);
  tooltip(f);
  LayoutFrame(st);
  // A painter takes precedence over mark. With neither, the frame is only built and laid out.
  if (p) PaintFrame(st, *p, info.clear, info.kept);
  else if (info.mark) MarkFrame(st, info.scale, info.clear, info.kept);
  // input changes state that views read before it changed: settle it
  if (st.hadInput) st.requestAt(st.now);
  EndFrame(st);
  // (after the focus followed the overlays)
  if (st.describing) DescribeFrame(st);
  runAfterFrame(f);
}

// Builds and lays out nothing: it paints from the state the last RunFrame left, such as one run
// without a painter and with mark set.
void Host::Paint(QPainter& p, const std::vector<Rect>& parts, bool clear, const QImage* target) {
  PaintParts(*st_, p, clear, parts, target);
}

double Host::NextFrameDelay() const {
  // An overdue frame gives 0, because a negative result means none is wanted: wanted at 12.0 and
  // asked at 12.5, the answer is 0, not -0.5.
  if (st_->nextFrameAt < 0) return -1;
  return std::max(0.0, st_->nextFrameAt - seconds(clock_));
}

Cursor Host::CurrentCursor() const {
  // The hover chain's order decides, not that of the hits. An element with the default cursor
  // passes the choice on to the next in the chain.
  for (uint64_t id : st_->hoverChain) {
    for (const Hit& h : st_->hits) {
      if (h.id == id && h.cursor != Cursor::Default) return h.cursor;
    }
  }
  return Cursor::Default;
}

// Reading clears the request, so one request starts one window drag.
bool Host::TakeWindowDrag() {
  bool d = st_->windowDragRequested;
  st_->windowDragRequested = false;
  return d;
}

ImeState Host::Ime() const {
  ImeState s;
  auto it = st_->store.find(st_->focusId);
  // focusable elements other than text fields take no text input
  if (!st_->focusId || it == st_->store.end() || !it->second.field) return s;
  s.enabled = true;
  s.caret = FocusedCaret(*st_, &s.surrounding, &s.cursor, &s.anchor);
  return s;
}

const std::vector<LaidText>& Host::Texts() const { return st_->laid; }

const std::vector<Rect>& Host::Repainted() const { return st_->repainted; }

std::optional<Rect> Host::RectOfKey(std::string_view key) const {
  std::vector<Rect> all = RectsOfKey(key);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<Rect> Host::RectsOfKey(std::string_view key) const {
  std::vector<Rect> out;
  for (const Node& n : st_->nodes) {
    // A node's key is an index into strings, negative when it has none. Elements sharing a key
    // each add a rectangle, in node order, and RectOfKey takes the first.
    if (n.key >= 0 && st_->strings[size_t(n.key)] == key) out.push_back(n.rect);
  }
  return out;
}

}  // namespace vf::ui

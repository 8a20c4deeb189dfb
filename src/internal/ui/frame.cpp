// Building the element tree of a frame: identities, containers, leaves,
// setters and the keyed store.
#include <algorithm>
#include <cassert>
#include <functional>
#include <string_view>
#include <utility>

#include "internal/ui/ui.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

// Folds the string to 64 bits and hands it to the integer overload. std::hash may differ between
// runs and libraries, so ids built on this must not be saved.
uint64_t HashMix(uint64_t seed, std::string_view s) {
  // The library's string hash takes eight bytes a step; labels and texts
  // are hashed for every node of every frame.
  return HashMix(seed, uint64_t(std::hash<std::string_view>{}(s)));
}

size_t TextKeyHash::operator()(const TextKey& k) const {
  uint64_t h = HashMix(RootId, k.text);
  h = HashMix(h, k.family);
  // Fractions are hashed in steps of 1/64: size 13.5 becomes 864. Keys that differ by less can
  // share a hash, so equality has to tell them apart.
  h = HashMix(h, uint64_t(k.size * 64) ^ (uint64_t(k.weight) << 20) ^ (uint64_t(k.flags) << 32));
  // The 4096 keeps modest negative spacings above zero before the unsigned cast: -0.5 becomes
  // 4064.
  h = HashMix(h, uint64_t(k.spacing * 64 + 4096) ^ (uint64_t(k.lineHeight * 64) << 16) ^
                     (uint64_t(k.maxLines) << 40));
  return size_t(h);
}

// The base theme, which stays at the bottom of the stack: BeginFrame shrinks back to it and
// ThemeScope does not pop it.
FrameState::FrameState() { themes.emplace_back(); }
FrameState::~FrameState() = default;

namespace {

uint64_t scopeId(const FrameState& st) { return st.scopes.empty() ? RootId : st.scopes.back().id; }

// Appends a node, derives its id, links it into the tree and looks up its store entry. The id is a
// hash of the innermost scope and either the key or a position, so an element keeps its state
// between frames only while those stay the same.
uint32_t addNode(Frame& f, Kind kind, Dir dir, std::string_view key, bool overlay) {
  FrameState& st = f.state();
  const uint32_t idx = uint32_t(st.nodes.size());
  st.nodes.emplace_back();
  Node& n = st.nodes.back();
  n.kind = kind;
  n.dir = dir;
  const uint32_t parent = st.stack.empty() ? None : st.stack.back();
  const uint64_t sid = scopeId(st);
  // positions count within the innermost scope, so a Keyed scope keeps its
  // unkeyed elements' identities wherever it moves
  uint32_t pos = uint32_t(st.overlays.size()) + 0x10000;
  // Keyed elements use up a position too, so inserting one still shifts the ids of the unkeyed
  // siblings after it.
  if (!st.scopes.empty()) pos = st.scopes.back().count++;
  if (!key.empty()) {
    n.id = HashMix(sid, key);
    n.key = int32_t(st.addString(key));
  } else {
    n.id = HashMix(sid, uint64_t(pos) | (1ull << 63));
  }
  if (overlay || parent == None) {
    // roots: the first node of the frame, overlays and backdrops
    n.parent = None;
    // The owner remembers where an overlay was opened, although it is not linked among that node's
    // children.
    n.owner = parent;
    if (overlay) st.overlays.push_back(idx);
  } else {
    n.parent = parent;
    Node& p = st.nodes[parent];
    // Children form a singly linked list in the order they are emitted; p.last makes appending
    // possible without walking it.
    if (p.first == None) p.first = idx;
    else st.nodes[p.last].next = idx;
    p.last = idx;
  }
  // EndFrame erases the entries that were not seen in the current frame, so this lookup happens
  // for every node, with or without state.
  st.entry(n.id);
  return idx;
}

// The two stacks have separate jobs: stack decides the parent of the next node, scopes its
// identity. A container pushes to both, a Keyed scope only to scopes.
void openScope(FrameState& st, uint32_t idx) {
  st.stack.push_back(idx);
  st.scopes.push_back({.id = st.nodes[idx].id, .node = idx});
}

// Drag and Focus include FClickable, because interactOf answers only for nodes with that flag.
uint32_t senseFlags(Sense s) {
  switch (s) {
    case Sense::None: return 0;
    case Sense::Click: return FClickable;
    case Sense::Drag: return FClickable | FDraggable;
    case Sense::Focus: return FClickable | FFocusable;
  }
  return 0;
}

}  // namespace

// Nodes added from here on become children of this one until CloseNode gets the returned index;
// the Container destructor takes care of that.
uint32_t OpenNode(Frame& f, Kind kind, Dir dir, std::string_view key) {
  uint32_t idx = addNode(f, kind, dir, key, false);
  openScope(f.state(), idx);
  return idx;
}

void CloseNode(Frame& f, uint32_t n) {
  FrameState& st = f.state();
  // Containers close in reverse order by construction; tolerate a stray one.
  while (!st.stack.empty()) {
    uint32_t top = st.stack.back();
    st.stack.pop_back();
    if (top == n) break;
  }
  // Popped separately because Keyed scopes exist only here. Any still open inside the container
  // are dropped with it, as their node is None and does not match.
  while (!st.scopes.empty()) {
    const uint32_t top = st.scopes.back().node;
    st.scopes.pop_back();
    if (top == n) break;
  }
}

// Opens no scope, so whatever is emitted next becomes a sibling.
uint32_t LeafNode(Frame& f, Kind kind, std::string_view key) {
  return addNode(f, kind, Dir::Column, key, false);
}

// Plain fields are overwritten, while flags are only added and percentages and borders written
// only when set. It therefore has to run before any El setter whose value should stay.
void ApplyStyle(Node& n, FrameState& st, const Style& s) {
  n.width = s.width;
  n.height = s.height;
  n.minW = s.minWidth;
  n.minH = s.minHeight;
  n.maxW = s.maxWidth;
  n.maxH = s.maxHeight;
  n.grow = s.grow;
  n.shrink = s.shrink;
  n.basis = s.basis;
  if (s.fillWidth) n.wPct = 100;
  if (s.fillHeight) n.hPct = 100;
  n.padding = s.padding;
  n.gap = s.gap;
  n.align = s.align;
  n.justify = s.justify;
  if (s.wrap) n.flags |= FWrap;
  n.bg = s.background;
  n.radius = s.radius;
  if (s.border > 0) {
    n.borderW = Insets(s.border);
    n.borderColor = s.borderColor;
  }
  n.opacity = s.opacity;
  if (s.clip) n.flags |= FClip;
  n.cursor = s.cursor;
  n.flags |= senseFlags(s.sense);
  (void)st;
}

// Empties everything that belongs to a single frame, so node, string, shadow and painter indices
// from the last frame are no longer valid. The store is kept; it is what carries state from frame
// to frame.
void BeginFrame(FrameState& st) {
  st.frameNo++;
  st.nodes.clear();
  st.strings.clear();
  st.brushes.clear();
  st.shadows.clear();
  st.painters.clear();
  st.painterLooks.clear();
  st.svgs.clear();
  st.images.clear();
  st.access.clear();
  st.stack.clear();
  st.scopes.clear();
  st.overlays.clear();
  st.themes.resize(1);
  st.laid.clear();
  // Frame requests do not carry over; whoever animates has to ask again while building this frame.
  st.nextFrameAt = -1;
  st.fps = 0;
  // a ShedCaches call since the last frame: this one shows the new look
  if (const uint32_t n = Sheds(); n != st.shedSeen) {
    // Remembering the counter makes a shed take effect once, not on every later frame.
    st.shedSeen = n;
    st.shedTexts = true;
  }
  st.pressBegan = false;
  for (const InputEvent& e : st.queue) st.pressBegan = st.pressBegan || e.type == InputEvent::Type::Down;
  // Input comes before any element is built, because the elements answer questions such as Clicked
  // while they are being emitted.
  ProcessInput(st);
}

// Runs after the tree is built: it drops stale state first, then settles focus, the modal overlay
// and the Escape claims, and finally discards this frame's input.
void EndFrame(FrameState& st) {
  // Release the state of elements that were not emitted this frame.
  for (auto it = st.store.begin(); it != st.store.end();) {
    if (it->second.seen != st.frameNo) it = st.store.erase(it);
    else ++it;
  }
  // The focused element is gone, so nothing may keep receiving its keys.
  if (st.focusId && !st.store.contains(st.focusId)) st.focusId = 0;
  st.modalId = 0;
  // Walks from the last overlay opened to the first, so the topmost modal one wins. The decrement
  // inside the condition also handles an empty list with an unsigned index.
  for (size_t k = st.overlays.size(); k-- > 0;) {
    const Node& n = st.nodes[st.overlays[k]];
    if (n.flags & FModal) {
      st.modalId = n.id;
      break;
    }
  }
  // Claims made while building this frame become the ones Escaped checks in the next, and the
  // collecting list starts empty again.
  st.escClaims = std::exchange(st.escClaimsNext, {});
  FollowOverlays(st);
  // Interactions and keys last for one frame; keeping them would report the same click again.
  st.interact.clear();
  st.keys.clear();
  st.fieldEvents.clear();
  // A request to drag the window survives only if no element holds the press.
  st.windowDragRequested = st.windowDragRequested && st.pressedId == 0;
  PruneTexts(st);
}

// ---- Frame ----

Frame::Frame(FrameState& st) : st_(st) {}
ui::Size Frame::WindowSize() const { return st_.size; }
float Frame::Scale() const { return st_.scale; }
Insets Frame::SafeArea() const { return st_.safeArea; }
bool Frame::SystemDark() const { return st_.systemDark; }
bool Frame::Vibrancy() const { return st_.vibrancy; }
double Frame::Now() const { return st_.now; }

void Frame::AfterFrame(std::function<void(Frame&)> fn) {
  // An empty function is ignored, so the queue holds only callable ones.
  if (fn) st_.afterFrame.push_back(std::move(fn));
}

// The highest rate asked for in a frame wins. The next frame is also requested directly: 60 asks
// for one at now + 1/60. Zero and negative rates do nothing.
void Frame::RequestFrames(float fps) {
  if (fps <= 0) return;
  if (fps > st_.fps) st_.fps = fps;
  st_.requestAt(st_.now + 1.0 / fps);
}

// A negative delay counts as zero.
void Frame::RequestFrameIn(double seconds) { st_.requestAt(st_.now + (seconds > 0 ? seconds : 0)); }

bool Frame::Shortcut(Key key, uint8_t mods) {
  const uint8_t mask = ModShift | ModCtrl | ModAlt | ModMeta;
  for (const InputEvent& e : st_.keys) {
    // The four modifiers must match exactly: Ctrl+Shift+S does not trigger a shortcut for Ctrl+S.
    // Other bits in mods are ignored.
    if (e.key == key && (e.mods & mask) == (mods & mask)) return true;
  }
  return false;
}

std::optional<Point> Frame::Pointer() const { return st_.pointer; }
bool Frame::PressBegan() const { return st_.pressBegan; }

namespace {
// The salt keeps a claim apart from an element or kept value with the same key in the same scope.
uint64_t escClaimId(const FrameState& st, std::string_view key) { return HashMix(HashMix(scopeId(st), "esc:"), key); }
}  // namespace

// A claim counts for one frame and has to be renewed in each. It is tied to the scope, so Escaped
// must be called from the same scope with the same key to find it.
void Frame::ClaimEscape(std::string_view key) { st_.escClaimsNext.push_back(escClaimId(st_, key)); }

bool Frame::Escaped(std::string_view key) const {
  // Looks at the claims of the previous frame, the ones in force when the key arrived.
  return st_.escClaimed && std::ranges::find(st_.escClaims, escClaimId(st_, key)) != st_.escClaims.end();
}
const ui::Theme& Frame::Theme() const { return st_.theme(); }
// Replaces the innermost theme. Inside a ThemeScope the change ends with that scope; at the base
// it also holds for later frames.
void Frame::SetTheme(const ui::Theme& t) { st_.themes.back() = t; }

// Gives access to a value that survives from frame to frame under the current scope and key. The
// caller has to fill an empty slot itself. Asking with another type discards the old value, so two
// types must not share a key in one scope.
std::any& Frame::keepSlot(std::string_view key, const std::type_info& type) {
  uint64_t id = HashMix(HashMix(scopeId(st_), "keep:"), key);
  StoreEntry& e = st_.entry(id);
  if (e.keepType && *e.keepType != type) e.keep.reset();
  // Keeping the address is enough, as type_info objects live until the program ends.
  e.keepType = &type;
  return e.keep;
}

// The depth is taken before the scope is pushed, so the destructor can cut back to exactly the
// state found here.
Keyed::Keyed(Frame& f, std::string_view key) : f_(f), depth_(f.state().scopes.size()) {
  FrameState& st = f.state();
  // salted apart from a sibling element with the same key, whose children
  // would otherwise share identities with this scope's; an empty key scopes
  // by position, as an unkeyed element is identified
  const uint64_t salted = HashMix(scopeId(st), "keyed:");
  uint64_t id = 0;
  if (!key.empty()) id = HashMix(salted, key);
  else id = HashMix(salted, uint64_t(st.scopes.empty() ? 0 : st.scopes.back().count++));
  // No node belongs to this scope; elements inside it still become children of the container
  // around it.
  st.scopes.push_back({.id = id, .node = None});
}

Keyed::~Keyed() {
  auto& scopes = f_.state().scopes;
  // An enclosing container may have closed first and removed this scope already; then there is
  // nothing left to cut.
  if (scopes.size() > depth_) scopes.resize(depth_);
}

ThemeScope::ThemeScope(Frame& f, const Theme& t) : f_(f) { f.state().themes.push_back(t); }
ThemeScope::~ThemeScope() {
  auto& th = f_.state().themes;
  // Leaves the base theme in place, which theme lookups and SetTheme rely on.
  if (th.size() > 1) th.pop_back();
}

// ---- containers ----

Container::~Container() {
  // Elements emitted while the container object lives become its children, so its C++ scope is its
  // extent in the tree.
  if (f_) CloseNode(*f_, n_);
}

Row::Row(Frame& f, const Style& s) : Container(f, OpenNode(f, Kind::Box, Dir::Row, s.key)) {
  ApplyStyle(f.state().nodes[n_], f.state(), s);
}

Column::Column(Frame& f, const Style& s) : Container(f, OpenNode(f, Kind::Box, Dir::Column, s.key)) {
  ApplyStyle(f.state().nodes[n_], f.state(), s);
}

Stack::Stack(Frame& f, const Style& s) : Container(f, OpenNode(f, Kind::Box, Dir::Stack, s.key)) {
  ApplyStyle(f.state().nodes[n_], f.state(), s);
}

// Scrolling in both directions lays the content out as a column; only a purely horizontal one
// becomes a row. Clipping is forced on, whatever the style says.
Scroll::Scroll(Frame& f, const Style& s, ScrollAxis axis)
    : Container(f, OpenNode(f, Kind::Box, axis == ScrollAxis::Horizontal ? Dir::Row : Dir::Column,
                            s.key)) {
  Node& n = f.state().nodes[n_];
  ApplyStyle(n, f.state(), s);
  n.flags |= FClip;
  if (axis != ScrollAxis::Horizontal) n.flags |= FScrollV;
  if (axis != ScrollAxis::Vertical) n.flags |= FScrollH;
}

Point Scroll::Offset() const {
  const FrameState& st = f_->state();
  auto it = st.store.find(st.nodes[n_].id);
  return it == st.store.end() ? Point{} : it->second.scroll;
}

void Scroll::ScrollTo(Point offset) {
  FrameState& st = f_->state();
  // Writes straight to the store, and the offset is not limited to the content here.
  st.entry(st.nodes[n_].id).scroll = offset;
}

namespace {
// With a backdrop, the backdrop is the node just before the overlay's.
uint32_t openOverlay(Frame& f, const OverlayStyle& s) {
  FrameState& st = f.state();
  // Taken before anything is added, so that the backdrop's id is built on the scope the overlay is
  // opened in.
  uint64_t pid = scopeId(st);
  if (s.backdrop) {
    uint32_t b = addNode(f, Kind::Backdrop, Dir::Stack, "", true);
    Node& bn = st.nodes[b];
    // Replaces the positional id from addNode with one derived from the overlay's key, so the
    // backdrop keeps its identity when other elements come or go.
    bn.id = HashMix(HashMix(pid, s.key.empty() ? std::string_view("overlay") : s.key), "backdrop");
    // addNode looked up an entry for the id just replaced; the new id needs its own.
    st.entry(bn.id);
    bn.flags |= FClickable | FOverlay | FNoTab;
    bn.bg = s.backdropColor;
  }
  uint32_t idx = addNode(f, Kind::Box, Dir::Column, s.key, true);
  Node& n = st.nodes[idx];
  n.flags |= FOverlay | (s.backdrop ? FModal : 0u);
  // The anchor goes into the absolute fields; layout places the overlay.
  n.absL = s.anchor.x;
  n.absT = s.anchor.y;
  n.pctL = s.anchor.w;
  n.pctT = s.anchor.h;
  n.absR = float(int(s.placement));
  n.absB = s.offset;
  openScope(st, idx);
  return idx;
}
}  // namespace

Overlay::Overlay(Frame& f, const OverlayStyle& s, const Style& box) : Container(f, openOverlay(f, s)) {
  // (set here: a member's initializer runs after the base is built, and
  // would undo what building the base wrote into it)
  if (s.backdrop) backdrop_ = n_ - 1;
  ApplyStyle(f.state().nodes[n_], f.state(), box);
}

bool Overlay::Dismissed() {
  FrameState& st = f_->state();
  // An overlay without a backdrop does not report Escape here either.
  if (!backdrop_) return false;
  if (st.escapedId && st.escapedId == st.nodes[n_].id) return true;
  auto it = st.interact.find(st.nodes[backdrop_].id);
  // Either mouse button on the backdrop dismisses.
  return it != st.interact.end() && (it->second.clicked || it->second.secondary);
}

// ---- leaves ----

El Text(Frame& f, std::string_view text, const TextStyle& s) {
  FrameState& st = f.state();
  uint32_t idx = LeafNode(f, Kind::Text, s.key);
  Node& n = st.nodes[idx];
  // Nodes hold an index into the frame's string table, so the caller's text need not outlive this
  // call.
  n.text = int32_t(st.addString(text));
  n.fontSize = s.size;
  n.weight = int16_t(s.weight);
  n.color = s.color ? *s.color : st.theme().text;
  if (!s.family.empty()) n.family = int32_t(st.addString(s.family));
  if (s.tabular) n.flags |= FTabular;
  n.letterSpacing = s.letterSpacing;
  n.talign = s.align;
  if (s.singleLine) n.flags |= FSingleLine;
  if (s.noWrap) n.flags |= FNoWrap;
  if (s.italic) n.flags |= FItalic;
  n.maxLines = int16_t(s.maxLines);
  n.lineHeight = s.lineHeight;
  if (s.shadow) {
    n.flags |= FTextShadow;
    // Shares the list with the box shadows but keeps its own index. This can separate an element's
    // box shadows, which AddShadow handles.
    st.shadows.push_back(*s.shadow);
    n.shadowText = int32_t(st.shadows.size() - 1);
  }
  return El(&f, idx);
}

El Icon(Frame& f, const Svg& svg, const IconStyle& s) {
  FrameState& st = f.state();
  uint32_t idx = LeafNode(f, Kind::Icon, s.key);
  Node& n = st.nodes[idx];
  st.svgs.push_back(svg);
  n.res = int32_t(st.svgs.size() - 1);
  n.width = n.height = s.size;
  n.fontSize = s.size;
  n.color = s.color ? *s.color : st.theme().text;
  // Keeps the icon at its full width when the row runs out of room.
  n.shrink = 0;
  return El(&f, idx);
}

El ImageView(Frame& f, const Image& img, const ImageStyle& s) {
  FrameState& st = f.state();
  uint32_t idx = LeafNode(f, Kind::Image, s.key);
  Node& n = st.nodes[idx];
  st.images.push_back(img);
  n.res = int32_t(st.images.size() - 1);
  n.width = s.width;
  n.height = s.height;
  n.fit = s.fit;
  n.radius = s.radius;
  return El(&f, idx);
}

El Canvas(Frame& f, const Style& s, std::function<void(Painter&, Rect)> paint, uint64_t look) {
  FrameState& st = f.state();
  uint32_t idx = LeafNode(f, Kind::Canvas, s.key);
  Node& n = st.nodes[idx];
  ApplyStyle(n, st, s);
  st.painters.push_back(std::move(paint));
  // Pushed together with the painter, so that one index serves both lists; Paint has to do the
  // same.
  st.painterLooks.push_back(look);
  n.paint = int32_t(st.painters.size() - 1);
  return El(&f, idx);
}

El Spacer(Frame& f, float grow) {
  uint32_t idx = LeafNode(f, Kind::Box, "");
  Node& n = f.state().nodes[idx];
  n.grow = grow;
  // With a minimum of 0 the spacer can disappear entirely when space is short.
  n.minW = 0;
  n.minH = 0;
  return El(&f, idx);
}

El Box(Frame& f, const Style& s) {
  uint32_t idx = LeafNode(f, Kind::Box, s.key);
  ApplyStyle(f.state().nodes[idx], f.state(), s);
  return El(&f, idx);
}

// ---- El ----

#define VF_NODE (f_->state().nodes[n_])

// An El is a frame and a node index, so each setter looks the node up again and the last value
// written wins. It is usable only until BeginFrame clears the nodes.
El& El::Width(float w) { VF_NODE.width = w; return *this; }
El& El::Height(float h) { VF_NODE.height = h; return *this; }
El& El::MinWidth(float w) { VF_NODE.minW = w; return *this; }
El& El::MinHeight(float h) { VF_NODE.minH = h; return *this; }
El& El::MaxWidth(float w) { VF_NODE.maxW = w; return *this; }
El& El::MaxHeight(float h) { VF_NODE.maxH = h; return *this; }
El& El::WidthPercent(float p) { VF_NODE.wPct = p; return *this; }
El& El::HeightPercent(float p) { VF_NODE.hPct = p; return *this; }
El& El::Grow(float g) { VF_NODE.grow = g; return *this; }
El& El::Shrink(float s) { VF_NODE.shrink = s; return *this; }
El& El::Basis(float b) { VF_NODE.basis = b; return *this; }
El& El::FillWidth() { VF_NODE.wPct = 100; return *this; }
El& El::FillHeight() { VF_NODE.hPct = 100; return *this; }
El& El::Padding(Insets p) { VF_NODE.padding = p; return *this; }
El& El::Margin(Insets m) { VF_NODE.margin = m; return *this; }
El& El::Gap(float g) { VF_NODE.gap = g; return *this; }
El& El::CrossGap(float g) { VF_NODE.crossGap = g; return *this; }
El& El::AlignItems(Align a) { VF_NODE.align = a; return *this; }
El& El::Justify(Align a) { VF_NODE.justify = a; return *this; }
El& El::AlignSelf(Align a) { VF_NODE.self = a; return *this; }
El& El::Wrap(bool on) {
  if (on) VF_NODE.flags |= FWrap;
  else VF_NODE.flags &= ~FWrap;
  return *this;
}
El& El::Background(Color c) {
  VF_NODE.bg = c;
  // A brush set earlier is dropped, so the plain color takes effect.
  VF_NODE.brush = -1;
  return *this;
}
El& El::Background(Brush b) {
  auto& st = f_->state();
  st.brushes.push_back(std::move(b));
  VF_NODE.brush = int32_t(st.brushes.size() - 1);
  return *this;
}
El& El::Radius(Corners r) { VF_NODE.radius = r; return *this; }
El& El::Border(Insets w, Color c) {
  VF_NODE.borderW = w;
  VF_NODE.borderColor = c;
  return *this;
}
El& El::DashedBorder(bool on) {
  if (on) VF_NODE.flags |= FDashed;
  else VF_NODE.flags &= ~FDashed;
  return *this;
}
El& El::AddShadow(Shadow s) {
  auto& st = f_->state();
  Node& n = VF_NODE;
  // Shadows of one element are contiguous: copy earlier ones when another
  // element added shadows in between.
  if (n.shadowFirst >= 0 && n.shadowFirst + n.shadowCount != int32_t(st.shadows.size())) {
    // Goes through a separate vector, because inserting a vector's own range into itself is not
    // allowed.
    std::vector<Shadow> mine(st.shadows.begin() + n.shadowFirst,
                             st.shadows.begin() + n.shadowFirst + n.shadowCount);
    n.shadowFirst = int32_t(st.shadows.size());
    st.shadows.insert(st.shadows.end(), mine.begin(), mine.end());
  }
  if (n.shadowFirst < 0) n.shadowFirst = int32_t(st.shadows.size());
  st.shadows.push_back(s);
  n.shadowCount++;
  return *this;
}
El& El::Opacity(float o) { VF_NODE.opacity = o; return *this; }
El& El::Clip(bool on) {
  if (on) VF_NODE.flags |= FClip;
  else VF_NODE.flags &= ~FClip;
  return *this;
}
El& El::SetCursor(Cursor c) { VF_NODE.cursor = c; return *this; }
El& El::Tooltip(std::string_view text) {
  if (!text.empty()) VF_NODE.tooltip = int32_t(f_->state().addString(text));
  return *this;
}
El& El::Rotate(float deg) { VF_NODE.rotate = deg; return *this; }

namespace {
AccessExtra& accessOf(Frame* f, uint32_t n) {
  FrameState& st = f->state();
  Node& node = st.nodes[n];
  // The record is created on first use, so only elements with accessibility data pay for one; a
  // negative index means none yet.
  if (node.access < 0) {
    st.access.emplace_back();
    node.access = int32_t(st.access.size() - 1);
  }
  return st.access[size_t(node.access)];
}
}  // namespace

El& El::Access(Role role, std::string_view name) {
  accessOf(f_, n_).role = role;
  // An empty name leaves one set earlier unchanged.
  if (!name.empty()) AccessName(name);
  if (role == Role::Separator || role == Role::Tooltip) VF_NODE.flags |= FNoTab;
  return *this;
}
El& El::AccessName(std::string_view name) {
  accessOf(f_, n_).name = int32_t(f_->state().addString(name));
  return *this;
}
El& El::AccessValue(std::string_view value) {
  accessOf(f_, n_).value = int32_t(f_->state().addString(value));
  return *this;
}
El& El::AccessDescription(std::string_view text) {
  accessOf(f_, n_).description = int32_t(f_->state().addString(text));
  return *this;
}
El& El::AccessStates(uint16_t states, bool on) {
  AccessExtra& a = accessOf(f_, n_);
  // The operators widen to int, hence the casts back to 16 bits. With on false only the given bits
  // are cleared.
  a.states = on ? uint16_t(a.states | states) : uint16_t(a.states & ~states);
  return *this;
}
El& El::AccessRange(double value, double min, double max) {
  AccessExtra& a = accessOf(f_, n_);
  a.num = value;
  a.numMin = min;
  a.numMax = max;
  // Tells a real range apart from the default numbers, even when all three values are 0.
  a.hasRange = true;
  return *this;
}
El& El::NoTabStop() {
  VF_NODE.flags |= FNoTab;
  return *this;
}
El& El::FontFamily(std::string_view families) {
  VF_NODE.family = int32_t(f_->state().addString(families));
  return *this;
}
El& El::Absolute(float top, float right, float bottom, float left) {
  Node& n = VF_NODE;
  n.flags |= FAbsolute;
  n.absT = top;
  n.absR = right;
  n.absB = bottom;
  n.absL = left;
  return *this;
}
// Writes the same wPct and hPct as WidthPercent and FillWidth, so the later call wins. The
// arguments go by axis: left and width, then top and height.
El& El::PercentBox(float leftPct, float widthPct, float topPct, float heightPct) {
  Node& n = VF_NODE;
  n.pctL = leftPct;
  n.wPct = widthPct;
  n.pctT = topPct;
  n.hPct = heightPct;
  return *this;
}
El& El::DragWindow() { VF_NODE.flags |= FDragWindow; return *this; }
El& El::Paint(std::function<void(Painter&, Rect)> fn, uint64_t look) {
  auto& st = f_->state();
  st.painters.push_back(std::move(fn));
  st.painterLooks.push_back(look);
  VF_NODE.paint = int32_t(st.painters.size() - 1);
  return *this;
}

namespace {
// Answers only for elements that take input this frame: one that stopped
// taking it since the press was routed is not clicked.
const Interact* interactOf(Frame* f, uint32_t n) {
  auto& st = f->state();
  if (!(st.nodes[n].flags & FClickable)) return nullptr;
  auto it = st.interact.find(st.nodes[n].id);
  return it == st.interact.end() ? nullptr : &it->second;
}
}  // namespace

bool El::Clicked() const {
  const Interact* i = interactOf(f_, n_);
  return i && i->clicked;
}
bool El::SecondaryClicked() const {
  const Interact* i = interactOf(f_, n_);
  return i && i->secondary;
}
bool El::DoubleClicked() const {
  const Interact* i = interactOf(f_, n_);
  return i && i->dbl;
}
bool El::Pressed() const {
  const auto& st = f_->state();
  // Reads the live press instead of the interaction record, so it stays true for as long as the
  // primary button holds this element.
  return (VF_NODE.flags & FClickable) && st.pressedId == VF_NODE.id && st.pressedButton == 1;
}
bool El::Hovered() const {
  const auto& st = f_->state();
  uint64_t id = st.nodes[n_].id;
  // A match anywhere in the chain counts, not just at one of its ends.
  for (uint64_t h : st.hoverChain)
    if (h == id) return true;
  return false;
}
DragState El::Drag() const {
  // An element that stopped being draggable reports no drag, even if one is still recorded for it.
  if (!(VF_NODE.flags & FDraggable)) return {};
  const Interact* i = interactOf(f_, n_);
  return i ? i->drag : DragState{};
}
El& El::carry(std::any payload) {
  auto& st = f_->state();
  // Only the element being dragged may set the payload; in other frames the argument is simply
  // discarded. Its id is stored so that it is not offered its own payload.
  if ((VF_NODE.flags & FDraggable) && st.dragging && st.pressedId == VF_NODE.id) {
    st.carrierId = VF_NODE.id;
    st.carried = std::move(payload);
  }
  return *this;
}
// Serves both halves of drag and drop: a payload hovering over this element, or one released on
// it. The returned pointer refers to frame state, so it must not be kept.
const std::any* El::payloadHere(bool released) const {
  const auto& st = f_->state();
  const uint64_t id = VF_NODE.id;
  if (released) {
    if (!st.released.has_value() || st.carrierId == id) return nullptr;
    // Tests the point of release, as the pointer may have moved on or left since.
    return LastRect().Contains(st.releasedAt) ? &st.released : nullptr;
  }
  if (!st.dragging || !st.carried.has_value() || st.carrierId == id || !st.pointer) return nullptr;
  return LastRect().Contains(*st.pointer) ? &st.carried : nullptr;
}
std::optional<double> El::ValueRequested() const {
  const Interact* i = interactOf(f_, n_);
  if (!i) {
    // a text field takes input without a sense of its own
    const auto& st = f_->state();
    auto it = st.interact.find(VF_NODE.id);
    // Repeats the lookup without the FClickable test that interactOf applies.
    i = it == st.interact.end() ? nullptr : &it->second;
  }
  return i ? i->value : std::nullopt;
}
std::vector<Key> El::FocusKeys() const {
  std::vector<Key> out;
  if (!Focused()) return out;
  // keys a text field would take arrive in fieldEvents, the rest in keys
  const auto& st = f_->state();
  // Keys from the first list come before those from the second, whatever order they were pressed
  // in.
  for (const auto* list : {&st.fieldEvents, &st.keys})
    for (const InputEvent& e : *list)
      if (e.type == InputEvent::Type::Key) out.push_back(e.key);
  return out;
}
bool El::Focused() const {
  const auto& st = f_->state();
  // The test for 0 matters because 0 stands for no focus.
  return st.focusId != 0 && st.focusId == st.nodes[n_].id;
}
std::optional<Point> El::HoverPos() const {
  if (!Hovered()) return std::nullopt;
  const auto& st = f_->state();
  if (!st.pointer) return std::nullopt;
  Rect r = LastRect();
  // Relative to the element's corner: a pointer at (120, 50) over a rectangle at (100, 40) gives
  // (20, 10).
  return Point{st.pointer->x - r.x, st.pointer->y - r.y};
}
// The tree being built has no positions yet, so this reads the rectangle remembered in the store.
// Hit tests on it lag behind an element that moves in this frame.
Rect El::LastRect() const {
  const auto& st = f_->state();
  auto it = st.store.find(st.nodes[n_].id);
  return it == st.store.end() ? Rect{} : it->second.rect;
}
uint64_t El::Id() const { return f_->state().nodes[n_].id; }

#undef VF_NODE

}  // namespace vf::ui

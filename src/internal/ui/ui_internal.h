#pragma once
// Inside the toolkit: the per-frame element arena, the keyed store that
// survives frames, input queues and the text cache. Only ui/*.cpp include it.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/ui/ui.h"

class QPainter;

namespace vf::ui {

inline constexpr uint32_t None = 0xFFFFFFFFu;

enum class Kind : uint8_t { Box, Text, Icon, Image, Canvas, Field, Backdrop };
enum class Dir : uint8_t { Row, Column, Stack };

enum NodeFlag : uint32_t {
  FClickable = 1u << 0,
  FDraggable = 1u << 1,
  FFocusable = 1u << 2,
  FScrollV = 1u << 3,
  FScrollH = 1u << 4,
  FDragWindow = 1u << 5,
  FAbsolute = 1u << 6,
  FClip = 1u << 7,
  FDashed = 1u << 8,
  FWrap = 1u << 9,
  FOverlay = 1u << 10,
  FFillW = 1u << 11,
  FFillH = 1u << 12,
  FTabular = 1u << 13,
  FSingleLine = 1u << 14,
  FNoWrap = 1u << 15,
  FItalic = 1u << 16,
  FTextShadow = 1u << 17,
  FMultiline = 1u << 18,
  FPassword = 1u << 19,
  FZoomWheel = 1u << 20,  // takes the wheel with Ctrl (zoom areas)
  FCode = 1u << 21,       // a code editor (CodeEditor)
  FModal = 1u << 22,      // an overlay over a backdrop: it takes Esc and presses outside it
  FNoTab = 1u << 23,      // not a stop of the keyboard's Tab order
  FNoHit = 1u << 24,      // drawn only: never hit, described or laid out for input (the focus ring)
};

// What a view said of an element for assistive technology (El::Access);
// nodes point into FrameState::access.
struct AccessExtra {
  Role role = Role::None;
  uint16_t states = 0;
  int32_t name = -1, value = -1, description = -1;  // indexes into strings
  double num = 0, numMin = 0, numMax = 0;             // a range's value (hasRange)
  bool hasRange = false;
};

struct TextEntry;
struct FieldState;

// An open identity scope: what is built inside it hashes its key or its
// position (count, the elements so far) with id.
struct IdScope {
  uint64_t id;
  uint32_t count = 0;
  uint32_t node;  // the container that opened it; None for Keyed
};

struct Node {
  Kind kind = Kind::Box;
  Dir dir = Dir::Column;
  uint32_t flags = 0;
  uint32_t parent = None, first = None, last = None, next = None;
  uint32_t owner = None;  // overlays: the container they were declared in
  uint64_t id = 0;

  float width = Auto, height = Auto;
  float minW = Auto, minH = Auto, maxW = Infinite, maxH = Infinite;
  float wPct = Auto, hPct = Auto;
  float grow = 0, shrink = 1, basis = Auto;
  Insets padding, margin, borderW;
  float gap = 0, crossGap = Auto;
  Align align = Align::Auto, justify = Align::Auto, self = Align::Auto;
  Color bg, borderColor;
  int32_t brush = -1;
  Corners radius;
  int32_t shadowFirst = -1;
  int32_t shadowCount = 0;
  float opacity = 1, rotate = 0;
  Cursor cursor = Cursor::Default;
  int32_t tooltip = -1, family = -1, text = -1, key = -1, res = -1, paint = -1;
  // absolute placement (FAbsolute)
  float absT = Auto, absR = Auto, absB = Auto, absL = Auto;
  float pctL = Auto, pctT = Auto;

  // text, icon, image, field
  float fontSize = 13;
  int16_t weight = 400;
  TextAlign talign = TextAlign::Start;
  Fit fit = Fit::Contain;
  int16_t maxLines = 0;
  float letterSpacing = 0, lineHeight = 0;
  Color color;   // text or tint colour
  Color color2;  // placeholder colour (fields)
  Color color3;  // selection colour (fields)
  int32_t shadowText = -1;
  int32_t access = -1;  // index into FrameState::access

  // layout results
  Rect rect;           // border box in window coordinates
  Size content;        // size of the content (scroll areas)
  float memoW = Auto, memoH = 0;
  float maxC = Auto, minC = Auto;
  TextEntry* te = nullptr;
  FieldState* field = nullptr;
  int32_t effFamily = -1;  // inherited font family (string index)
};

// One hit-testable element of the last frame, in paint order.
struct Hit {
  uint64_t id;
  Rect rect;  // visible part
  uint32_t parentHit;
  uint32_t flags;
  Cursor cursor;
  int32_t tooltip;  // index into hitStrings
  Role role;        // as described (the default for what it takes and is)
  uint16_t states;  // AccessState bits the view gave
};

struct InputEvent {
  enum class Type : uint8_t { Move, Down, Up, Leave, Wheel, Key, Ime, FocusOut, Access };
  Type type = Type::Move;
  Point pos;
  int button = 1;  // 1 primary, 2 secondary, 3 middle
  int clicks = 1;
  uint8_t mods = 0;
  float dx = 0, dy = 0;
  Key key = Key::None;
  std::string text;  // key text, or the IME commit string
  bool repeat = false;
  std::string preedit;
  int preeditCursor = -1;
  int replaceStart = 0, replaceLength = 0;
  // Access: what assistive technology asked of the element target
  uint64_t target = 0;
  AccessAction action = AccessAction::Press;
  double value = 0;
};

// Results of this frame's input for one element.
struct Interact {
  bool clicked = false, secondary = false, dbl = false;
  bool justPressed = false;
  Point pressPos;
  uint8_t pressMods = 0;
  uint8_t pressButton = 0;
  int pressClicks = 0;
  DragState drag;
  float wheel = 0;  // Ctrl+wheel taken by a zoom area: the vertical sum
  Point wheelPos;
  std::optional<double> value;  // assistive technology set the value
};

// One change of a code editor's text: at pos, removed replaced by inserted.
struct CodeEdit {
  int pos = 0;
  QString removed, inserted;
};
// One undo step: its changes in order and the selection around them.
struct CodeStep {
  std::vector<CodeEdit> edits;
  int cursorBefore = 0, anchorBefore = 0, cursorAfter = 0, anchorAfter = 0;
  bool typing = false;  // plain typing, which later typing at its end joins
};

// What a code editor keeps beside its field state.
struct CodeState {
  std::vector<int> starts{0};  // where each line begins
  float columns = 0;            // the widest line, in columns (CJK two)
  std::vector<CodeStep> undo, redo;
  bool joinTyping = false;  // the last step was typing and nothing moved since
  float wantX = -1;         // Up and Down keep to this x
  bool reveal = false;      // scroll the caret into view
  float rowH = 17, charW = 7, gutterW = 0;
};

// Editing state of one text field, kept under its identity.
struct FieldState {
  QString text;           // mirror of the bound text
  std::string synced;     // the bound text as last seen or written
  int cursor = 0, anchor = 0;
  QString preedit;
  int preeditCursor = 0;
  float scrollX = 0, scrollY = 0;
  double blinkEpoch = 0;
  bool focused = false;
  std::vector<std::pair<QString, int>> undo;
  // filled when painted
  Rect textRect;
  Rect caretRect;
  float lineH = 16;
  std::unique_ptr<CodeState> code;  // code editors only
};

struct StoreEntry {
  uint32_t seen = 0;  // frame number it was last emitted in
  Rect rect;
  Point scroll;
  Size content;  // scroll areas: size of the content
  Size view;     // scroll areas: the box the content shows in (inside padding and border)
  double hoverSince = -1;
  // pull to refresh (vertical scroll areas that asked for it): how far the
  // wheel or a drag pulled past the top; for the wheel, when its overscroll
  // began and when it last pushed; whether a drag holds the pull and whether
  // one let go of it; when the wheel last moved the content; the band opened
  // above the content for the indicator, and the content's top in the area
  // (from the last layout)
  bool pullable = false;
  float pull = 0;
  double pullSince = 0, pullAt = 0;
  bool pullDrag = false, pullLet = false;
  double movedAt = -1e9;
  float reveal = 0;
  float innerTop = 0;
  std::unique_ptr<FieldState> field;
  std::any keep;
  const std::type_info* keepType = nullptr;
};

// Shaped text: measurements and lines, cached by text and style.
struct TextEntry {
  QString qtext;
  QFont font;
  bool tabular = false;  // draw digits in fixed cells
  float digitW = 0;
  float maxC = 0, minC = 0;  // max-content and min-content widths
  float lineH = 0, ascent = 0;
  // the last layout
  float layoutW = -1;
  float height = 0;
  std::unique_ptr<QTextLayout> layout;
  QString shown;  // the text laid out (elided)
  // where the glyphs of the last layout reach, per line, from the line's
  // origin; and of the whole text from the baseline (tabular figures)
  std::vector<QRectF> lineInk;
  std::optional<QRectF> tabularInk;
  uint32_t used = 0;
  // Kept paintings of the text, one per way it was painted (colour, width,
  // alignment, fraction of a device pixel, scale, opacity); see
  // PaintTextEntry.
  struct Raster {
    QRgb color = 0;
    float w = 0, fx = 0, fy = 0, scale = 1, opacity = 1;
    TextAlign align = TextAlign::Start;
    uint32_t used = 0;
    bool measured = false;
    QRect area;      // device pixels from the text's own; empty: not kept
    QRect underAt;   // where on the target it was last painted
    QImage under;    // the pixels it was last painted over there
    QImage painted;  // and what painting made of them
  };
  std::vector<Raster> rasters;
  uint32_t paints = 0;
};

struct TextKey {
  std::string text;
  std::string family;
  float size;
  int weight;
  float spacing;
  float lineHeight;
  uint32_t flags;
  int maxLines;
  bool operator==(const TextKey&) const = default;
};
struct TextKeyHash {
  size_t operator()(const TextKey& k) const;
};

struct FrameState {
  explicit FrameState();
  ~FrameState();

  // inputs of the frame
  ui::Size size{800, 600};
  float scale = 1;
  Insets safeArea;
  bool systemDark = false;
  bool vibrancy = false;
  double now = 0;
  uint32_t frameNo = 0;

  // the arena of this frame
  std::vector<Node> nodes;
  std::vector<std::string> strings;
  std::vector<Brush> brushes;
  std::vector<Shadow> shadows;
  std::vector<std::function<void(Painter&, Rect)>> painters;
  std::vector<uint64_t> painterLooks;  // by painter: its look, 0 for none
  std::vector<Svg> svgs;
  std::vector<Image> images;
  std::vector<AccessExtra> access;
  std::vector<uint32_t> stack;     // open containers
  std::vector<IdScope> scopes;     // open identity scopes: containers and Keyed
  std::vector<uint32_t> overlays;  // roots drawn above the tree
  std::vector<ui::Theme> themes;   // theme stack
  std::vector<Key> shortcutKeys;   // unused
  std::vector<InputEvent> keys;    // key presses offered to shortcuts this frame
  std::vector<InputEvent> fieldEvents;  // key and IME events for the focused field
  std::vector<LaidText> laid;

  // keyed store
  std::unordered_map<uint64_t, StoreEntry> store;
  std::unordered_map<uint64_t, Interact> interact;

  // input
  std::vector<InputEvent> queue;
  std::optional<Point> pointer;
  uint64_t pressedId = 0;
  uint8_t pressedButton = 0;
  Point pressPos;
  Point dragLast;
  bool dragging = false;
  uint64_t dragId = 0;
  // The payload of the drag under way, set by its source while it is drawn,
  // and the one released this frame with the release position.
  uint64_t carrierId = 0;
  std::any carried;
  std::any released;
  Point releasedAt;
  uint64_t focusId = 0, prevFocusId = 0;
  // The keyboard moved the focus since the last press of the pointer: the
  // focus ring shows.
  bool focusVisible = false;
  // Overlays over a backdrop that are open, outermost first, each with the
  // element that had the focus when it opened: it gets the focus back.
  struct Opened {
    uint64_t overlay, opener;
  };
  std::vector<Opened> opened;
  // Describing frames for assistive technology (Host::SetDescribing), and
  // the last frame's description.
  bool describing = false;
  std::vector<AccessNode> described;
  // The topmost overlay over a backdrop in the last frame, and the one that
  // took this frame's Esc: the user saw it, so the key closes it and reaches
  // nothing else (no shortcut, no focused element).
  uint64_t modalId = 0;
  uint64_t escapedId = 0;
  // What claimed the next Esc last frame (Frame::ClaimEscape) and what claims
  // it this frame; escClaimed: this frame's Esc went to the claims. An open
  // overlay's claim comes first.
  std::vector<uint64_t> escClaims, escClaimsNext;
  bool escClaimed = false;
  uint64_t scrollDragId = 0;  // scrollbar thumb being dragged
  uint64_t pullDragId = 0;    // area whose content a press on its background pulls down
  // the area the wheel scrolled last and when: the wheel keeps to it for the
  // rest of the motion instead of passing to an area nested in it that comes
  // under the pointer
  uint64_t wheelLatchId = 0;
  double wheelLatchAt = -1e9;
  std::vector<uint64_t> hoverChain;  // deepest first
  std::vector<Hit> hits;
  std::vector<std::string> hitStrings;
  bool windowDragRequested = false;
  bool hadInput = false;
  bool pressBegan = false;  // a pointer button went down this frame, on anything or nothing

  // What the last painted frame drew, node by node in paint order: a digest
  // of each node's paint and where its ink reaches (see PaintFrame).
  struct PaintMark {
    uint64_t id;    // the node's identity, which frames share
    uint64_t look;  // and the identity of the node painted before it
    Rect ink;
  };
  std::vector<PaintMark> marks;
  std::unordered_map<uint64_t, uint32_t> markAt;  // by id: its index in marks
  bool marksUnique = false;                       // no id twice in marks
  std::vector<uint8_t> markSeen;                  // kept: the marks a frame matched
  uint64_t marksLook = 0;
  // kept from frame to frame so a frame allocates nothing for them: the
  // marks being made, and per node its ink and clip shape (see TreePainter)
  std::vector<PaintMark> nextMarks;
  std::vector<Rect> inkOf;
  std::vector<uint8_t> roundedOf;
  std::vector<Rect> repainted;  // where the last PaintFrame painted; empty: nowhere

  // frame requests
  double nextFrameAt = -1;  // absolute time; -1 none
  float fps = 0;

  // Actions a view asked to run once its frame is done (Frame::AfterFrame).
  std::vector<std::function<void(Frame&)>> afterFrame;

  // text cache
  std::unordered_map<TextKey, std::unique_ptr<TextEntry>, TextKeyHash> texts;
  uint32_t textGen = 0;
  uint32_t shedSeen = 0;   // the ShedCaches call this window has answered
  bool shedTexts = false;  // this frame's end drops the texts it did not use

  // helpers
  StoreEntry& entry(uint64_t id) {
    StoreEntry& e = store[id];
    e.seen = frameNo;
    return e;
  }
  uint32_t addString(std::string_view s) {
    strings.emplace_back(s);
    return uint32_t(strings.size() - 1);
  }
  const ui::Theme& theme() const { return themes.back(); }
  void requestAt(double t) {
    if (nextFrameAt < 0 || t < nextFrameAt) nextFrameAt = t;
  }
};

uint64_t HashMix(uint64_t seed, std::string_view s);
// Inline: a frame mixes a few dozen values into the look of every node.
inline uint64_t HashMix(uint64_t seed, uint64_t v) {
  uint64_t x = seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}
inline constexpr uint64_t RootId = 0x9E3779B97F4A7C15ull;

// frame.cpp
uint32_t OpenNode(Frame& f, Kind kind, Dir dir, std::string_view key);
void CloseNode(Frame& f, uint32_t n);
uint32_t LeafNode(Frame& f, Kind kind, std::string_view key);
void ApplyStyle(Node& n, FrameState& st, const Style& s);
void BeginFrame(FrameState& st);
void EndFrame(FrameState& st);

// input.cpp
void ProcessInput(FrameState& st);
std::vector<uint32_t> HitChain(const FrameState& st, Point p);  // indexes into hits, deepest first
// The last frame's hit of the element id (its index in at), or null.
const Hit* FindHit(const FrameState& st, uint64_t id, uint32_t* at = nullptr);
// The focused element is a code editor (which takes Tab itself).
bool CodeEditorFocused(const FrameState& st);
// The box a scroll area's content shows in; areas that lay themselves out
// (code editors) keep only their rectangle.
Size ScrollView(const StoreEntry& se);
// The innermost scrolling area whose bar lies under p (its key), or 0.
uint64_t ScrollBarAt(const FrameState& st, Point p);

// text.cpp
TextEntry* ShapeText(FrameState& st, const Node& n);
float TextHeightAt(TextEntry& te, const Node& n, float width);
// The text as drawn in a box this wide (cut with "…" where it is cut) and
// where each of its lines starts in it.
QString LaidLines(TextEntry& te, const Node& n, float width, std::vector<int>* starts);
void PaintTextEntry(QPainter& p, TextEntry& te, const Node& n, const Rect& box);
// Where PaintTextEntry's glyphs reach for the same arguments.
QRectF TextInk(TextEntry& te, const Node& n, const Rect& box);
QFont MakeFont(std::string_view families, float size, int weight, bool italic, float spacing);
void PruneTexts(FrameState& st);
// paint.cpp: drops the box pictures and tinted icons.
void ShedPictures();
float FontLineHeight(const QFont& f);

// layout.cpp
void LayoutFrame(FrameState& st);

// access.cpp
// The role an element reads as: the view's, else what it takes and is.
Role RoleOf(const FrameState& st, const Node& n);
// Builds st.described from the laid-out frame.
void DescribeFrame(FrameState& st);
// The keyboard's part of input: Tab and Shift+Tab, Enter and Space on a
// control, arrows inside composite controls, and what assistive technology
// asked. True when the event was taken.
bool FocusKey(FrameState& st, const InputEvent& e);
bool TabMovesFocus(const FrameState& st, const InputEvent& e);
void AccessInput(FrameState& st, const InputEvent& e);
// After layout: the focus goes into an overlay that opened and back to its
// opener when it closed.
void FollowOverlays(FrameState& st);
// The ring around the focused element, while the keyboard moves the focus.
void FocusRing(Frame& f);

// paint.cpp
// clear: the target's pixels are left from before and must start transparent
// where the frame paints nothing opaque. kept: the target still holds what
// this state painted last, so only what looks different is painted again.
void PaintFrame(FrameState& st, QPainter& p, bool clear = false, bool kept = false);
// PaintFrame in two steps, for a target painted later: MarkFrame leaves in
// st.repainted where the frame differs from the one marked before (the whole
// window unless kept); PaintParts paints the frame marked last within parts.
// target: the pixels p paints, for the paint check (else p's own image).
void MarkFrame(FrameState& st, float dpr, bool clear, bool kept);
void PaintParts(FrameState& st, QPainter& p, bool clear, const std::vector<Rect>& parts,
                const QImage* target = nullptr);
// VELLUMFIELD_PAINT_CHECK=1: every frame painted in part is painted again
// whole beside it, and a pixel that differs stops the program. Texts are
// then drawn afresh each time: a kept painting of one carries the clip it
// was painted under.
bool PaintCheck();
// Off: the picture of a box is blended whole, its opaque middle too (tests
// compare the two ways).
void SetFilledMiddles(bool on);

// field.cpp
QFont FieldFont(FrameState& st, const Node& n);
void PaintField(QPainter& p, FrameState& st, Node& n);
Size FieldContentSize(FrameState& st, Node& n, float width);
Rect FocusedCaret(const FrameState& st, std::string* surrounding, int* cursor, int* anchor);

// Shared by the text fields and the code editor: an input method's commit
// (replacing the range it names, through insert) and pre-edit; the focus
// flags of the frame; the caret's blink.
void ImeEdit(FieldState& fs, const InputEvent& e, const std::function<void(const QString&)>& insert);
void FieldFocus(FrameState& st, uint64_t id, FieldState& fs, FieldResult& r);
void FieldBlink(FrameState& st, const FieldState& fs);
bool FieldBlinkOn(const FrameState& st, const FieldState& fs);

// code_editor.cpp
void PaintCode(QPainter& p, FrameState& st, Node& n);
// After layout: the extent a code editor scrolls over, and the numbers and
// lines in view as laid-out texts.
void PlaceCode(FrameState& st, const Node& n, Rect visible);
// The caret line and the caret within it, for input methods.
void CodeSurrounding(const FieldState& fs, std::string* line, int* cursor, int* anchor);

// Default font families of the toolkit (CJK-capable).
std::string_view DefaultFamilies();
// Logical dots per inch of the screen; paint devices are set to the same.
double LogicalDpi();

}  // namespace vf::ui

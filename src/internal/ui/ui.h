#pragma once
// The immediate-mode interface toolkit.
//
// A view is a plain function of app state that runs on every frame:
//
//   void feedsView(ui::Frame& f, app& a) {
//     ui::Column list(f, {.gap = 8});
//     for (const auto& fd : a.feeds()) {
//       ui::Row row(f, {.key = fd.ID, .padding = 12, .sense = ui::Sense::Click});
//       ui::Text(f, fd.Name, {.weight = 700});
//       if (row.Clicked()) a.openFeed(fd.ID);
//     }
//   }
//
// Rules of the toolkit:
//  1. Each element is one call. Containers are scoped objects: the constructor
//     opens the element, the destructor closes it, so nesting always pairs.
//  2. An element's identity is its key (or, without one, its position in its
//     scope) scoped by the identity of the enclosing container or Keyed
//     scope. Give a key to every element that has state or takes input; keys
//     are domain ids, never list indexes of lists that can reorder, never
//     addresses. Keyed sets an identity for what it encloses without adding
//     an element.
//  3. An element that takes input says so when it is created (Style::sense).
//     Such an element is a press target whether or not the view asks about
//     it in a frame: a press on it, or on a child that takes no input, goes
//     to it and never to an element under it. A control that is disabled is
//     still a press target; it answers "not clicked".
//  4. Interaction is answered by the element: El::Clicked(), Pressed(),
//     Drag(), Hovered(). Input that arrived since the last frame is matched
//     against the layout the user saw (the last frame's), so the answers are
//     final at once. An element that takes no input is never clicked.
//  5. Ready-made controls (components.h) return one shape, Control: the
//     element, whether it was clicked and whether its bound value changed.
//  6. State that must outlive a frame (hover, press, focus, scroll offsets,
//     caret, open menus) lives in the toolkit under the element's identity and
//     is dropped when the element is not emitted in a frame. Frame::Keep gives
//     views the same storage for their own short-lived interface state.
//  7. Everything here runs on the interface thread. Nothing blocks; callbacks
//     given to an element (Canvas painters) live until that frame is painted.
//  8. Sizes are device-independent pixels; width and height are border-box
//     sizes. Layout follows flexbox: rows and columns with grow, shrink, basis,
//     min/max, wrap, gaps, alignment; an item's automatic minimum is its
//     content's minimum (set minWidth/minHeight 0 to let it shrink further);
//     scroll areas and clipped elements have an automatic minimum of 0.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "internal/ui/image.h"
#include "internal/ui/painter.h"
#include "internal/ui/types.h"

namespace vf::ui {

class Frame;
struct FrameState;

// Design tokens of the ready-made components (components.h), the default
// text colour and the type scale that views read. A window activates one set
// per frame (Frame::SetTheme); ThemeScope changes it for a subtree.
struct Theme {
  bool dark = false;
  Color layoutBg = Color::Hex(0xF5F5F5);
  Color containerBg = Color::Hex(0xFFFFFF);
  Color elevatedBg = Color::Hex(0xFFFFFF);
  Color border = Color::Hex(0x000000, 0x26);
  Color borderSecondary = Color::Hex(0x000000, 0x0F);
  Color text = Color::Hex(0x000000, 0xE0);
  Color textSecondary = Color::Hex(0x000000, 0xA6);
  Color textTertiary = Color::Hex(0x000000, 0x73);
  Color fillTertiary = Color::Hex(0x000000, 0x0A);
  Color fillQuaternary = Color::Hex(0x000000, 0x05);
  Color primary = Color::Hex(0x1677FF);
  Color primaryHover = Color::Hex(0x4096FF);
  Color primaryActive = Color::Hex(0x0958D9);
  Color textOnPrimary = Color::Hex(0xFFFFFF);
  Color success = Color::Hex(0x52C41A);
  Color warning = Color::Hex(0xFAAD14);
  Color error = Color::Hex(0xFF4D4F);
  float radius = 8, radiusLarge = 12, radiusSmall = 6, radiusXS = 4;
  // The type scale: text sizes by role, in pixels.
  float sizePageTitle = 22, sizeSection = 15, sizeBody = 13.5f, sizeSmall = 12, sizeCaption = 11, sizeMeta = 12,
        sizeCheck = 12, sizeSubPageTitle = 18, sizeDisplay = 20;
};

struct Shadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  Color color;
  bool inset = false;
};

// The input an element takes, given when it is created (see rule 3).
enum class Sense : uint8_t {
  None,
  Click,  // presses and clicks, primary and secondary
  Drag,   // as Click; moving the pointer while pressed drags it
  Focus,  // as Click; a press takes the keyboard focus until another press
};

// What an element is to assistive technology (El::Access). Elements that
// take input without a role read as buttons; texts read as text; other
// elements without one are left out and their content goes to the nearest
// described element around them.
enum class Role : uint8_t {
  None,
  Group,       // a card, a section: its content stays beneath it
  Button,
  Toggle,      // a button that stays pressed (Checked)
  Switch,
  Check,
  Radio,       // one segment of a segmented control
  RadioGroup,  // a segmented control: arrows move among its segments
  Tab,
  TabList,
  Link,
  ComboBox,    // a select: its value is the option shown
  ListBox,     // a select's open list
  Option,
  Menu,
  MenuItem,
  TextInput,
  NumberInput,
  Slider,
  List,
  ListItem,
  Dialog,
  Alert,
  Status,      // a line whose changes are announced (toasts, a chart's readout)
  Image,
  Chart,
  Heading,
  Text,
  Separator,
  Tooltip,
  Hidden,      // left out of the description and of the Tab order
};

// States an element shows to assistive technology besides those the toolkit
// knows itself (focused, pressed, editable).
enum AccessState : uint16_t {
  AChecked = 1u << 0,
  ASelected = 1u << 1,
  ADisabled = 1u << 2,
  AExpanded = 1u << 3,
  ACollapsed = 1u << 4,  // can expand, and is not
  ABusy = 1u << 5,
  AStale = 1u << 6,
  AReadOnly = 1u << 7,
  AInvalid = 1u << 8,
  AModal = 1u << 9,
};

// States the toolkit knows itself, beside AccessState in AccessNode::states.
enum AccessOwnState : uint32_t {
  AFocusable = 1u << 16,
  AFocused = 1u << 17,
  APressed = 1u << 18,
  AEditable = 1u << 19,
  AOffscreen = 1u << 20,
  AMultiLine = 1u << 21,
  APassword = 1u << 22,
};

// What assistive technology can ask of an element.
enum class AccessAction : uint8_t {
  Press,           // as a click (a toggle flips, a select opens)
  Focus,           // takes the keyboard focus
  SetText,         // a text field's whole text becomes the given text, as if typed
  SetValue,        // a slider's or number input's value
  ScrollIntoView,  // the scroll areas around it move until it shows
};
// Actions an element takes, as bits of 1 << AccessAction.
inline constexpr uint8_t ActionBit(AccessAction a) { return uint8_t(1u << uint8_t(a)); }

// One element of a frame as assistive technology sees it (Host::Description).
struct AccessNode {
  uint64_t id = 0;  // the element's identity: the same element across frames
  Role role = Role::None;
  std::string name, value, description;
  uint32_t states = 0;  // AccessState and AccessOwnState bits
  uint8_t actions = 0;  // ActionBit of each action it takes
  double num = 0, numMin = 0, numMax = 0;  // a range's value (hasRange)
  bool hasRange = false;
  Rect rect;  // window rectangle
  int32_t parent = -1;  // index of the described element it lies in; -1: the window
  std::vector<int32_t> children;
};

// Options of a container element. Every field has a fluent setter on El too.
// key is hashed at once and not kept.
struct Style {
  std::string_view key;
  float width = Auto, height = Auto;
  float minWidth = Auto, minHeight = Auto;
  float maxWidth = Infinite, maxHeight = Infinite;
  float grow = 0, shrink = 1, basis = Auto;
  bool fillWidth = false, fillHeight = false;
  Insets padding;
  float gap = 0;
  Align align = Align::Auto;    // children across the main axis
  Align justify = Align::Auto;  // children along the main axis
  bool wrap = false;
  Color background;
  Corners radius;
  float border = 0;
  Color borderColor;
  float opacity = 1;
  bool clip = false;
  Cursor cursor = Cursor::Default;
  Sense sense = Sense::None;
};

// What a drag gesture did this frame.
struct DragState {
  bool active = false;   // a drag is under way (the pointer moved past the threshold)
  bool started = false;  // it started this frame
  bool ended = false;    // it ended this frame (button released)
  Point start;           // window position of the press
  Point pos;             // current pointer position
  float dx = 0, dy = 0;  // movement since the last frame
};

// A handle to one element of the frame being built. Setters change the
// element until its frame ends; queries answer for this frame.
class El {
 public:
  El() = default;
  El(Frame* f, uint32_t node) : f_(f), n_(node) {}

  El& Width(float w);
  El& Height(float h);
  El& Size(float w, float h) { return Width(w).Height(h); }
  El& MinWidth(float w);
  El& MinHeight(float h);
  El& MaxWidth(float w);
  El& MaxHeight(float h);
  El& WidthPercent(float p);
  El& HeightPercent(float p);
  El& Grow(float g = 1);
  El& Shrink(float s);
  El& Basis(float b);
  El& FillWidth();
  El& FillHeight();
  El& Fill() { return FillWidth().FillHeight(); }
  El& Padding(Insets p);
  El& Margin(Insets m);
  El& Gap(float g);
  El& CrossGap(float g);
  El& AlignItems(Align a);
  El& Justify(Align a);
  El& AlignSelf(Align a);
  El& Wrap(bool on = true);
  El& Background(Color c);
  El& Background(Brush gradient);  // a linear or sweep gradient fill
  El& Radius(Corners r);
  El& Border(float width, Color c) { return Border(Insets(width), c); }
  El& Border(Insets widths, Color c);
  El& DashedBorder(bool on = true);
  El& AddShadow(Shadow s);
  El& Opacity(float o);
  El& Clip(bool on = true);
  El& SetCursor(Cursor c);
  El& Tooltip(std::string_view text);
  El& Rotate(float deg);
  El& FontFamily(std::string_view families);  // comma-separated; inherited by texts inside
  // Takes the element out of the flow: placed in its parent's padding box by
  // the insets (Auto leaves a side free) and the percentages of the parent.
  El& Absolute(float top = Auto, float right = Auto, float bottom = Auto, float left = Auto);
  El& PercentBox(float leftPct, float widthPct, float topPct, float heightPct);
  // Pressing here (outside any press target) moves the window.
  El& DragWindow();
  // Paints after the background and before the children. look: a digest of
  // everything fn draws from besides its box (PaintLook), so a frame that
  // gives the same look paints nothing again there; 0: fn is run anew in
  // every frame (it reads the time, or what it reads has no digest).
  El& Paint(std::function<void(Painter&, Rect)> fn, uint64_t look = 0);

  // How assistive technology sees the element: its role and name (the
  // visible label where the element shows none, else left out: the element's
  // texts, then its tooltip, name it), a value (an input's, a chart's
  // readout, a card's main number), a description and states. An element
  // that takes input without a role reads as a button.
  El& Access(Role role, std::string_view name = {});
  El& AccessName(std::string_view name);
  El& AccessValue(std::string_view value);
  El& AccessDescription(std::string_view text);
  El& AccessStates(uint16_t states, bool on = true);
  // A slider's or number input's value and bounds.
  El& AccessRange(double value, double min, double max);
  // Left out of the keyboard's Tab order (it still takes the pointer).
  El& NoTabStop();

  // Answers for elements created with a sense; false (or an idle drag) for others.
  bool Clicked() const;           // primary button pressed and released on it
  bool SecondaryClicked() const;  // secondary button (context menu)
  bool DoubleClicked() const;
  bool Pressed() const;  // the primary button is held on it
  bool Hovered() const;  // the pointer is over it or over a child
  DragState Drag() const;
  // Drag and drop with a typed payload. A drag of this element (created with
  // Sense::Drag) carries payload; a target asks for the type it takes and gets
  // the payload released over it this frame (never its own), or sees one of
  // that type held over it.
  template <class T>
  El& DragSource(T payload) {
    return carry(std::any(std::move(payload)));
  }
  template <class T>
  std::optional<T> DropTarget() const {
    const std::any* v = payloadHere(true);
    const T* t = v ? std::any_cast<T>(v) : nullptr;
    return t ? std::optional<T>(*t) : std::nullopt;
  }
  template <class T>
  bool DragOver() const {
    const std::any* v = payloadHere(false);
    return v && std::any_cast<T>(v);
  }
  // Assistive technology set the element's value this frame (a slider, a
  // number input): the value it asked for.
  std::optional<double> ValueRequested() const;
  // Keys pressed while the element had the keyboard focus, in order of
  // arrival (a text field's or a control's reached by Tab); empty for others.
  std::vector<Key> FocusKeys() const;
  bool Focused() const;
  // The pointer position relative to the element's last rectangle, when over it.
  std::optional<Point> HoverPos() const;
  Rect LastRect() const;  // window rectangle of the last frame; empty before
  uint64_t Id() const;
  bool Valid() const { return f_ != nullptr; }

 protected:
  Frame* f_ = nullptr;
  uint32_t n_ = 0;

 private:
  El& carry(std::any payload);
  // The payload released over this element this frame (released) or held over it.
  const std::any* payloadHere(bool released) const;
};

// Containers. Each opens on construction and closes when it goes out of scope.
class Container : public El {
 public:
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  ~Container();

 protected:
  Container(Frame& f, uint32_t node) : El(&f, node) {}
};

class Row : public Container {
 public:
  Row(Frame& f, const Style& s = {});
};

class Column : public Container {
 public:
  Column(Frame& f, const Style& s = {});
};

// Children share the element's content box, painted in order.
class Stack : public Container {
 public:
  Stack(Frame& f, const Style& s = {});
};

enum class ScrollAxis : uint8_t { Vertical, Horizontal, Both };

// A scroll area: its content is a column (a row for Horizontal) that may be
// larger than the area. The offset is kept under the element's identity.
class Scroll : public Container {
 public:
  Scroll(Frame& f, const Style& s = {}, ScrollAxis axis = ScrollAxis::Vertical);
  Point Offset() const;
  void ScrollTo(Point offset);
};

enum class Placement : uint8_t { Below, Above, Right, Left, Center, At };

struct OverlayStyle {
  std::string_view key;
  Rect anchor;  // window rectangle the overlay attaches to
  Placement placement = Placement::Below;
  float offset = 4;       // distance from the anchor
  bool backdrop = false;  // a full-window layer under it catches outside clicks
  Color backdropColor;
};

// A layer above the whole window (menus, pop-overs, tooltips, overlays). Its
// content is a column placed by the anchor and moved inside the window.
class Overlay : public Container {
 public:
  Overlay(Frame& f, const OverlayStyle& s, const Style& box = {});
  // A press outside it this frame, or Esc while it was the topmost overlay
  // the last frame drew (Esc then reaches nothing else).
  bool Dismissed();

 private:
  uint32_t backdrop_ = 0;
};

// An identity scope without an element: what is built inside it (elements,
// Frame::Keep slots) is identified under key, as inside a keyed container,
// and the layout is as if the scope were not there.
class Keyed {
 public:
  Keyed(Frame& f, std::string_view key);
  ~Keyed();
  Keyed(const Keyed&) = delete;
  Keyed& operator=(const Keyed&) = delete;

 private:
  Frame& f_;
  size_t depth_;
};

// Activates another token set for everything built inside it.
class ThemeScope {
 public:
  ThemeScope(Frame& f, const Theme& t);
  ~ThemeScope();
  ThemeScope(const ThemeScope&) = delete;
  ThemeScope& operator=(const ThemeScope&) = delete;

 private:
  Frame& f_;
};

struct TextStyle {
  std::string_view key;
  float size = 13;
  int weight = 400;
  std::optional<Color> color;  // default: the theme's text colour
  std::string_view family;     // default: inherited, else the toolkit's
  bool tabular = false;        // tabular figures ("tnum")
  float letterSpacing = 0;
  TextAlign align = TextAlign::Start;
  bool singleLine = false;  // one line, cut with "…"
  bool noWrap = false;      // one line, not cut
  int maxLines = 0;         // >0: at most that many lines, the last one cut with "…"
  float lineHeight = 0;     // multiple of the font's line height; 0: the font's own
  bool italic = false;
  std::optional<Shadow> shadow;  // glyph shadow
};

El Text(Frame& f, std::string_view text, const TextStyle& s = {});
// The width of text on one line at this size and weight in the toolkit's
// default families, for views that decide how much fits (axis labels).
float TextWidth(std::string_view text, float size, int weight = 400);

struct IconStyle {
  std::string_view key;
  float size = 16;
  std::optional<Color> color;  // default: the theme's text colour
};
// An SVG drawn size x size, tinted with the colour. An empty Svg draws an
// empty box of that size.
El Icon(Frame& f, const Svg& svg, const IconStyle& s = {});

enum class Fit : uint8_t { Contain, Cover, Fill };
struct ImageStyle {
  std::string_view key;
  float width = Auto, height = Auto;  // Auto: from the picture (keeping its aspect)
  Fit fit = Fit::Contain;
  Corners radius;
};
El ImageView(Frame& f, const Image& img, const ImageStyle& s = {});

// An element drawn by a painter callback, called when the frame is painted;
// look as for El::Paint.
El Canvas(Frame& f, const Style& s, std::function<void(Painter&, Rect)> paint, uint64_t look = 0);

// A flexible empty element that takes a share of the free space.
El Spacer(Frame& f, float grow = 1);
// A fixed empty box.
El Box(Frame& f, const Style& s = {});

struct FieldStyle {
  std::string_view key;
  std::string_view placeholder;
  float size = 13;
  int weight = 400;
  std::optional<Color> color;
  std::optional<Color> placeholderColor;
  std::optional<Color> selectionColor;
  std::string_view family;
  bool multiline = false;
  bool password = false;
  float lineHeight = 0;
};

struct FieldResult {
  El el;
  bool changed = false;    // the bound text changed this frame
  bool submitted = false;  // Return pressed (single-line fields)
  bool focused = false;    // has the keyboard focus now
  bool gainedFocus = false;
  bool lostFocus = false;
  int arrow = 0;  // -1 Up, +1 Down pressed this frame (single-line fields)
};

// A text field bound to the caller's text. Editing uses Qt's text engine:
// cursor moves by grapheme and word, selection with Shift and the mouse,
// Ctrl+A/C/X/V/Z, and input methods (pre-edit shown at the caret).
FieldResult TextField(Frame& f, std::string& text, const FieldStyle& s = {});

struct CodeStyle {
  std::string_view key;
  int rows = 24;          // exactly this many lines high
  float size = 12;        // text size in pixels
  float rowHeight = 17;   // pixels per line
  std::string_view family;  // default: a monospace family in which CJK is two columns
  std::optional<Color> color;           // text; default the theme's text colour
  std::optional<Color> gutterColor;     // line numbers; default the theme's tertiary text
  std::optional<Color> selectionColor;  // default the primary colour at 28 %
  float padY = 6;         // above the first and below the last row
};

// A code editor bound to the caller's text: a line-number gutter, no soft
// wrap (the view scrolls both ways, by wheel and by keeping the caret in
// view), selection by mouse and keyboard, clipboard, undo and redo (Ctrl+Z,
// Ctrl+Shift+Z or Ctrl+Y), Tab and Shift+Tab indenting by two spaces, and
// input methods. Only the lines in view are shaped, so a long source costs
// what its visible part does. The result's el fills what the caller gives it
// across; its height is the rows.
FieldResult CodeEditor(Frame& f, std::string& text, const CodeStyle& s = {});

// Text laid out in a frame, for tests and the headless preview.
struct LaidText {
  std::string text;
  Rect rect;
  float size = 0;
  Color color;
};

class Frame {
 public:
  explicit Frame(FrameState& st);
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  ui::Size WindowSize() const;
  float Scale() const;
  Insets SafeArea() const;
  bool SystemDark() const;
  // The window being built shows a translucent system backdrop.
  bool Vibrancy() const;
  // Wall time of this frame in seconds since the Unix epoch.
  double Now() const;
  // Keep producing frames at least fps times a second (animation).
  void RequestFrames(float fps);
  // Produce another frame after the given delay (0: as soon as possible).
  void RequestFrameIn(double seconds);

  // Runs fn once this frame is built, laid out and painted (with the frame,
  // for a toast), then builds another frame. A click that deletes, replaces
  // or resets what the frame draws goes through here, so no code of the
  // frame reads what it freed. Actions run in the order they were asked for.
  void AfterFrame(std::function<void(Frame&)> fn);

  // A window-wide shortcut: true when its key was pressed this frame with
  // exactly these modifiers (Shift, Ctrl, Alt, Meta compared as a set).
  bool Shortcut(Key key, uint8_t mods = ModNone);
  // The pointer position in window coordinates; none when outside.
  std::optional<Point> Pointer() const;
  // A pointer button went down in the window this frame, on an element or on
  // nothing (a confirmation drops its arming on a press elsewhere).
  bool PressBegan() const;
  // Claims the window's next Esc for what is under key in the current scope
  // (an armed confirmation), asked again each frame it still wants it. After
  // an open overlay's, the first Esc of a frame goes to the claims of the
  // frame before and to nothing else: no shortcut, no focused element.
  void ClaimEscape(std::string_view key);
  // This frame's Esc went to the claim made under key last frame.
  bool Escaped(std::string_view key) const;

  const ui::Theme& Theme() const;
  void SetTheme(const ui::Theme& t);

  // Keyed state of the view: the value under key in the current scope,
  // default-constructed the first time; released when not asked for in a frame.
  template <class T>
  T& Keep(std::string_view key) {
    std::any& slot = keepSlot(key, typeid(T));
    if (!slot.has_value()) slot.emplace<T>();
    return *std::any_cast<T>(&slot);
  }

  FrameState& state() { return st_; }

 private:
  std::any& keepSlot(std::string_view key, const std::type_info& type);
  FrameState& st_;
};

// After a change of look (skin, theme, language) that leaves most cached
// pictures and shaped texts unused for good: the box pictures and tinted icons
// go now, and each window keeps only the texts its next frame shows.
// Interface thread, outside painting.
void ShedCaches();
// How many times ShedCaches was called: a picture cache outside the kit
// empties when this changes.
uint32_t Sheds();

}  // namespace vf::ui

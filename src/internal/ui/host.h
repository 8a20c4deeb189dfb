#pragma once
// Drives the frames of one window: queues input in our own terms, builds the
// view, lays it out and paints it. The platform window feeds it Qt's events;
// Headless (headless.h) drives it without a screen. Interface thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/ui/ui.h"

class QImage;
class QPainter;

namespace vf::ui {

using View = std::function<void(Frame&)>;

struct FrameInfo {
  ui::Size size;
  float scale = 1;
  bool systemDark = false;
  Insets safeArea;
  bool vibrancy = false;  // the window shows a translucent system backdrop
  bool clear = false;     // the target holds the last frame: clear what the frame leaves uncovered
  bool kept = false;      // and that frame is the last this host painted: paint only what changed
  // With no painter: mark the frame against the one before (Repainted says
  // where they differ, as kept allows) for Paint to paint later.
  bool mark = false;
};

// A fault of the last frame's layout found by Host::AuditLayout.
struct LayoutFinding {
  std::string kind;     // "spill", "overlap", "broken word", "cut", "hidden"
  std::string element;  // its key, else its text; an overlap names both
  std::string path;     // the keys of the keyed elements around it, outermost first, joined by "/"
  Rect box;
  std::string detail;
  std::string Describe() const;
};

// What input methods ask of the focused text field.
struct ImeState {
  bool enabled = false;
  Rect caret;
  std::string surrounding;
  int cursor = 0, anchor = 0;
};

// Whether a view of any window is being built on this thread. What a view
// took a reference to must outlive it: an owner that frees state while one
// is under way keeps it until the view is done.
bool ViewUnderWay();

class Host {
 public:
  explicit Host(const vf::Clock& clock = vf::SystemClock());
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Input in window coordinates; it takes effect in the next frame.
  void PointerMove(Point p, uint8_t mods = 0);
  void PointerDown(Point p, int button = 1, uint8_t mods = 0, int clicks = 1);
  void PointerUp(Point p, int button = 1, uint8_t mods = 0);
  void PointerLeave();
  void Wheel(Point p, float dx, float dy, uint8_t mods = 0);
  void KeyDown(Key key, uint8_t mods = 0, std::string text = {}, bool repeat = false);
  // An input-method event: commit replaces [cursor+replaceStart, +replaceLength)
  // (or the selection), then preedit is shown at the caret.
  void InputMethod(std::string commit, std::string preedit = {}, int preeditCursor = -1,
                   int replaceStart = 0, int replaceLength = 0);
  void FocusOut();
  bool HasPendingInput() const;
  // True when a press at p would land on a window drag region (and on no
  // control) in the last frame's layout.
  bool IsDragRegion(Point p) const;
  // True when a press at p would grab a scroll area's bar.
  bool IsScrollBar(Point p) const;

  // Assistive technology: while describing, every frame leaves a
  // description of what it shows (Description), in reading order, the
  // overlays last. Off, a frame builds none.
  void SetDescribing(bool on);
  bool Describing() const;
  const std::vector<AccessNode>& Description() const;
  // An action assistive technology asks of an element of the last frame. It
  // takes effect in the next frame as the user's own input would; on an
  // element that is gone by then it does nothing. text: SetText's;
  // value: SetValue's.
  void Act(uint64_t id, AccessAction action, std::string text = {}, double value = 0);
  // The element with the keyboard focus (0: none), and whether the keyboard
  // moved it there (the focus ring shows).
  uint64_t FocusedId() const;
  bool FocusVisible() const;

  // Runs one frame. p may be null: build and lay out only (and mark, when
  // info.mark asks).
  void RunFrame(const FrameInfo& info, const View& view, QPainter* p);
  // Paints the last frame within parts (window coordinates) over what p's
  // target holds; target: its pixels, for the paint check.
  void Paint(QPainter& p, const std::vector<Rect>& parts, bool clear, const QImage* target = nullptr);
  // Frames run by every host of the process so far (any thread may read it):
  // what the at-rest measures count.
  static uint64_t FramesRun();

  // After a frame:
  double NextFrameDelay() const;  // seconds until another frame is wanted; <0: none
  Cursor CurrentCursor() const;
  bool TakeWindowDrag();
  ImeState Ime() const;
  const std::vector<LaidText>& Texts() const;
  // Where the last frame painted, or was marked to differ (window
  // coordinates); empty when it found nothing that looks different from the
  // frame before.
  const std::vector<Rect>& Repainted() const;
  // Window rectangle of the first element with this key in the last frame.
  std::optional<Rect> RectOfKey(std::string_view key) const;
  // Window rectangles of every element with this key in the last frame.
  std::vector<Rect> RectsOfKey(std::string_view key) const;
  // Layout faults of the last frame, for headless runs and tests (a walk of
  // the whole tree, never part of a frame): an element past its parent's box,
  // a clip or the window; interactive elements or texts over each other; a
  // word broken across lines; a text cut to "…" and a stub of two characters
  // at most; a field's placeholder cut; content past the edge of a sideways
  // scroll area, which shows no bar.
  std::vector<LayoutFinding> AuditLayout() const;
  const vf::Clock& clock() const { return clock_; }

 private:
  void tooltip(Frame& f);
  void runAfterFrame(Frame& f);
  const vf::Clock& clock_;
  std::unique_ptr<FrameState> st_;
  uint64_t tipId_ = 0;
  double tipSince_ = 0;
};

}  // namespace vf::ui

#pragma once
// Frames without a display: renders any view into an image, with input
// helpers for tests and for the headless preview. Interface thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/ui/host.h"
#include "internal/ui/image.h"
#include "internal/ui/ui.h"

namespace vf::ui {

// Makes sure a Qt GUI application exists (offscreen when there is no
// display). Call from the thread that will draw, before any text is shaped.
void EnsureGuiApp();

struct HeadlessOptions {
  ui::Size size{800, 600};
  float scale = 1;
  bool dark = false;  // the system's dark flag seen by views
  Insets safeArea;
  const vf::Clock* clock = nullptr;  // default: the system clock
  bool compare = false;              // tell frames that change the picture (Changed)
  bool whole = false;                // paint every frame whole, as over a new picture
};

class Headless {
 public:
  explicit Headless(HeadlessOptions o = {});
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // One frame, painted into the picture.
  void Frame(const View& view);
  // Whether the last frame's picture differs from the one before, as a
  // window would put it on screen (only with HeadlessOptions::compare).
  bool Changed() const;
  // Where the last frame painted; empty when nothing looked different.
  const std::vector<Rect>& Repainted() const;
  // Frames until none is wanted at once (at most maxFrames); returns how many ran.
  int Settle(const View& view, int maxFrames = 8);
  void Resize(ui::Size size);
  void SetDark(bool dark);

  Image Picture() const;
  const std::vector<LaidText>& Texts() const;
  std::optional<LaidText> FindText(std::string_view text) const;
  std::optional<Rect> RectOf(std::string_view key) const;
  std::vector<Rect> RectsOf(std::string_view key) const { return host_.RectsOfKey(key); }
  std::vector<LayoutFinding> AuditLayout() const { return host_.AuditLayout(); }

  // Input; takes effect at the next frame.
  void Click(Point p, int button = 1, uint8_t mods = 0);
  void Move(Point p);
  void Press(Point p, int button = 1, uint8_t mods = 0, int clicks = 1);
  void Release(Point p, int button = 1, uint8_t mods = 0);
  void KeyPress(Key key, uint8_t mods = 0, std::string text = {});
  void Type(std::string_view text);  // one key event per character
  Host& host() { return host_; }

 private:
  HeadlessOptions o_;
  Host host_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vf::ui

#pragma once
// Inside the renderers: the holders threaded through one call, placement of
// markers and labels around a point, and the views that call each other.

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/numeric.h"
#include "internal/engine/result.h"
#include "internal/ui/painter.h"
#include "internal/ui/ui.h"
#include "look/palette.h"
#include "render/chart.h"

namespace vf::render {

// The caller's holders for the duration of one public call; null: no holder.
struct holdersRef {
  int* sel = nullptr;
  int* pin = nullptr;
  std::string readout;
  bool announce = false;
};

// Runs a view against local copies of the holders and reports the changes.
outcome withHolders(const chartArgs& a, const std::function<ui::El(holdersRef&)>& view);

// Builds content around a point of the enclosing box given in percent of it:
// centred on it vertically; horizontally centred (Align::Center), ending at it
// (Align::End) or starting at it (Align::Start). The anchor takes no space.
void anchored(ui::Frame& f, float xPct, float yPct, ui::Align h, const std::function<void()>& content);

ui::El chartWithIn(ui::Frame& f, const engine::Chart* c, std::string_view style, float height, holdersRef& h,
                   bool interactive, double now);
// An element of the given height for types whose views are not built yet.
ui::El placeholder(ui::Frame& f, float height);
ui::El mutedText(ui::Frame& f, std::string_view text, float height);

// Half away from zero, as the percent texts want (printf rounds halves to even).
inline double roundHalfAway(double x) { return std::round(x); }

// The text is "#" and six hexadecimal digits.
inline bool isHexColour(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char c : s.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A filled disc of radius q centred on (cx, cy); nothing when q or the alpha is 0.
void disc(ui::Painter& p, float cx, float cy, float q, ui::Color c);

// How many rows of a card's list to draw so that none is cut at the bottom of
// room, the height the card gives the list's view (0: no bound, all of want).
// n counts every row: while some are left out, the line that says so is kept
// room for. Heights are those of the last frame, kept per list; the header
// and rows report their elements as they are drawn; a height that changed
// asks for another frame. At least one row shows.
class rowFit {
 public:
  rowFit(ui::Frame& f, size_t want, size_t n, float room, float gap);
  size_t shown() const { return shown_; }
  void head(const ui::El& el);  // drawn above the rows, always
  void row(size_t i, const ui::El& el);
  void more(const ui::El& el);  // the line that counts the rows left out

 private:
  struct kept {  // heights; -1: not measured yet
    float head = -1, more = -1;
    std::vector<float> rows;
  };
  void measured(float& h, const ui::El& el);
  ui::Frame* f_ = nullptr;
  kept* k_ = nullptr;
  size_t shown_ = 0;
};

// Animated painters ask the toolkit for at least this many frames a second.
inline constexpr float AnimationFps = 30;

inline const ui::Color White = ui::Color::Hex(0xFFFFFF);

// kinds.cpp
ui::El gaugeViewWith(ui::Frame& f, const engine::Chart& c, std::string_view style, float height);
ui::El barhView(ui::Frame& f, const engine::Chart& c, float height);
ui::El comboView(ui::Frame& f, const engine::Chart& c, std::string_view style, holdersRef& h, bool interactive,
                 float height, double now);
ui::El heatView(ui::Frame& f, const engine::Chart& c, holdersRef& h);
ui::El panelsView(ui::Frame& f, const engine::Chart& c, std::string_view style, holdersRef& h, bool interactive,
                  float height, double now);

}  // namespace vf::render

#include "look/number_ticks.h"

#include <cstdlib>

#include <re2/re2.h>

#include "internal/base/format.h"

namespace vf {

namespace {

constexpr double tickSeconds = 0.350;

const RE2& numberPattern() {
  static const RE2 re(R"(^([^0-9+\-]*)([+-]?[0-9][0-9,]*(?:\.[0-9]+)?)(.*)$)");
  return re;
}

tickState& stateOf(ui::Frame& f, std::string_view key) {
  std::string slot = "tick:";
  slot += key;
  return f.Keep<tickState>(slot);
}

}  // namespace

double tickNumberAt(double now, tickState& t, double v, bool* again) {
  if (!t.seen) {
    t = tickState{.seen = true, .from = v, .to = v, .shown = v, .start = now};
    return v;
  }
  if (!(v == t.to)) {  // a NaN always differs
    t.from = t.shown;
    t.to = v;
    t.start = now;
  }
  const double progress = (now - t.start) / tickSeconds;
  if (progress >= 1) {
    t.shown = v;
    return v;
  }
  const double rest = 1 - progress;
  t.shown = t.from + (t.to - t.from) * (1 - rest * rest * rest);
  if (again) *again = true;
  return t.shown;
}

std::string tickTextAt(double now, tickState& t, std::string_view text, bool* again) {
  std::string before, number, after;
  if (!RE2::FullMatch(text, numberPattern(), &before, &number, &after)) return std::string(text);
  std::string digits;
  for (char c : number) {
    if (c != ',') digits += c;
  }
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size()) return std::string(text);
  const size_t point = number.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
  return before + FormatFloatF(tickNumberAt(now, t, v, again), decimals) + after;
}

// A moving number's frames come at a display's rate, not as fast as frames
// can be drawn.
constexpr float numberFps = 60;

double tickNumber(ui::Frame& f, std::string_view key, double v) {
  bool again = false;
  const double shown = tickNumberAt(f.Now(), stateOf(f, key), v, &again);
  if (again) f.RequestFrames(numberFps);
  return shown;
}

std::string tickText(ui::Frame& f, std::string_view key, std::string_view text) {
  bool again = false;
  // Asked for even when the text holds no number, so a card that shows "--"
  // for a while keeps its last number to run from.
  std::string out = tickTextAt(f.Now(), stateOf(f, key), text, &again);
  if (again) f.RequestFrames(numberFps);
  return out;
}

}  // namespace vf
